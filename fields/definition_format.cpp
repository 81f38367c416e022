#include "fields/definition_format.h"

namespace fields {

std::string DefinitionTitleLine(std::string_view ascii_name) {
  std::string line = "Definition file for: ";
  line += ascii_name;
  line += ".  Use with LOADTAB to create dBase files.";
  return line;
}

}  // namespace fields
