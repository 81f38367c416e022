// LOADTAB's side of the field editor: the import on every save.
#pragma once

#include "editor/host.h"
#include "loadtab/program.h"

namespace loadtab {

class LoadtabHost final : public editor::Host {
 public:
  explicit LoadtabHost(Program& program) : editor::Host(program.context), program(program) {}

  // Imports the program's ASCII file into its table; errors on the message row.
  void RunConversion() override;
  // LOADTAB writes no definition file; the editor never asks it to.
  void WriteDefinitionFile() override {}

 private:
  Program& program;
};

}  // namespace loadtab
