// LOADTAB's side of the field editor: the import on every save.
#pragma once

#include <string>

#include "editor/host.h"
#include "loadtab/program.h"

namespace loadtab {

class LoadtabHost final : public editor::Host {
 public:
  explicit LoadtabHost(Program& program) : editor::Host(program.context) {}

  // The editor passes the names as shown; the files are opened by the
  // names as typed, which the context keeps beside them.
  void RunConversion(const std::string& source, const std::string& target) override;
  void WriteDefinitionFile(const std::string& name) override;
};

}  // namespace loadtab
