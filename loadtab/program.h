// One run of LOADTAB: the shared state, the definition file's name and the mode.
#pragma once

#include <string>
#include <string_view>

#include "fields/field_table.h"

namespace loadtab {

struct Program {
  fields::Context context;
  std::string DefinitionFileName;  // as shown: upper-cased
  std::string DefinitionPath;      // as typed: the file opened
  bool batch = false;              // no screen, no questions
  bool overwrite = false;          // batch: an existing table may be replaced
};

// The usage line of the start-up checks.
constexpr std::string_view SyntaxLine =
    "Syntax:  LOADTAB   Definition.Def   Ascii.Fil   dBase.dbf  <cr>";

// The error signal; batch runs stay quiet.
void Signal(const Program& program);

// The name a table gets: ".DBF" added when the last path component holds no
// "." (".dbf" when that component holds a lower-case letter).
std::string TableFileName(std::string_view name);

}  // namespace loadtab
