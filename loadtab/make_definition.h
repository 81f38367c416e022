// loadtab --make-definition ASCII DEF: a definition file inferred from the
// ASCII file's data, read once and item by item, one record per line, as
// the import reads it. It needs no screen and asks nothing: an existing
// definition file is replaced only with --overwrite.
#pragma once

#include "fields/command_line.h"

namespace loadtab {

// Runs it with the options and words of line; messages on stderr. Returns
// the exit status: 0 written, 1 a file fault, 2 a usage fault.
int MakeDefinition(const fields::CommandLine& line);

}  // namespace loadtab
