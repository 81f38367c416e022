#include "loadtab/program.h"

#include <algorithm>

#include "screen/utilities.h"

namespace loadtab {

void Signal(const Program& program) {
  if (!program.batch) screen::Beep();
}

std::string TableFileName(std::string_view name) {
  std::size_t slash = name.rfind('/');
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  std::string table(name);
  if (last.find('.') != std::string_view::npos) return table;
  bool lower = std::any_of(last.begin(), last.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  table += lower ? ".dbf" : ".DBF";
  return table;
}

}  // namespace loadtab
