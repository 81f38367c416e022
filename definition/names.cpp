/*
 * Turns free text into field names in two steps: ValidName shapes one name by itself, then
 * UniqueName sets it apart from those in use. UniqueName only reads the set and compares exactly,
 * so the caller must insert each result, in upper case, before asking for the next.
 */
#include "definition/names.h"

#include "fields/field_table.h"

namespace definition {

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Names are built by appending: GCC 12 warns falsely (-Wrestrict) about
// inserting a literal before a string.
std::string NumberedName(std::size_t column) {
  std::string name = "F";
  name += std::to_string(column + 1);
  return name;
}

void DropTrailingUnderscores(std::string& name) {
  while (!name.empty() && name.back() == '_') name.pop_back();
}

}  // namespace

std::string ValidName(std::string_view text, std::size_t column) {
  std::string name;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 && byte < 0xC0) continue;  // inside a UTF-8 character
    char kept = IsLetter(c) || IsDigit(c) ? c : '_';
    if (kept >= 'a' && kept <= 'z') kept = static_cast<char>(kept - 'a' + 'A');
    // Skipping "_" while the name is empty drops the leading ones.
    if (kept == '_' && (name.empty() || name.back() == '_')) continue;
    name += kept;
  }
  DropTrailingUnderscores(name);
  if (name.empty()) return NumberedName(column);
  // Done before the cut, so the "F" counts towards the 10 characters: "2nd floor" becomes
  // F2ND_FLOOR.
  if (IsDigit(name[0])) {
    std::string prefixed = "F";
    prefixed += name;
    name = std::move(prefixed);
  }
  if (name.size() > fields::NameWidth) name.resize(fields::NameWidth);
  // The cut can expose an underscore again: CUSTOMERS_NAME is cut to CUSTOMERS_ and ends as
  // CUSTOMERS.
  DropTrailingUnderscores(name);
  return name;
}

std::string UniqueName(const std::string& name, const std::unordered_set<std::string>& taken) {
  if (!taken.contains(name)) return name;
  for (std::size_t n = 2;; ++n) {
    std::string suffix = "_";
    suffix += std::to_string(n);
    // Room is made for the suffix as it grows: CUSTOMERNO gives CUSTOMER_2, and later CUSTOME_10.
    std::string base = name.substr(0, fields::NameWidth - suffix.size());
    DropTrailingUnderscores(base);
    base += suffix;
    if (!taken.contains(base)) return base;
  }
}

}  // namespace definition
