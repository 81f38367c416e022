#include "platform/tablelib/field_rules.h"

#include <algorithm>
#include <array>

#include "platform/tablelib/names.h"

namespace tablelib {

namespace {

constexpr std::array<FieldRule, 14> Rules{{
    {'C', 254, false},
    {'D', 8, true},
    {'N', 19, false},
    {'M', 10, true},
    {'L', 1, true},
    {'c', 32767, false},
    {'t', 1, false},
    {'i', 2, false},
    {'s', 4, false},
    {'j', 4, false},
    {'l', 4, false},
    {'d', 8, false},
    {'k', 8, false},
    {'$', 8, false},
}};

constexpr std::string_view TableTypes = "CNLDM";

std::string Text(int n) { return std::to_string(n); }

}  // namespace

const FieldRule* FieldRuleOf(char type) {
  for (const FieldRule& rule : Rules)
    if (rule.type == type) return &rule;
  return nullptr;
}

int MostDecimalsOf(char type, int width) {
  if (type != 'N') return MostDecimals;
  return std::clamp(width - 1, 0, MostDecimals);
}

std::string BrokenFieldRule(std::string_view name, std::string_view type, int width, int decimals) {
  const std::string normalised = NormalisedFieldName(name);
  if (normalised.empty()) return "the name is empty";
  if (!IsValidFieldName(normalised)) {
    if (normalised.size() > 10) return "name " + normalised + " is longer than 10 characters";
    if (normalised[0] < 'A' || normalised[0] > 'Z')
      return "name " + normalised + " does not begin with a letter";
    return "name " + normalised + " holds a character other than A-Z, 0-9 and _";
  }
  while (!type.empty() && type.front() == ' ') type.remove_prefix(1);
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  char letter = type.size() == 1 ? type[0] : '\0';
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter == '\0' || TableTypes.find(letter) == std::string_view::npos)
    return "type " + std::string(type) + " is none of C, N, L, D and M";
  if (letter == 'M') return "";  // always 10 wide, without decimals
  const FieldRule& rule = *FieldRuleOf(letter);
  const std::string what = std::string(1, letter) + " width " + Text(width);
  if (rule.fixed && width != rule.largest) return what + " is not " + Text(rule.largest);
  if (width < 1) return what + " is below 1";
  if (width > rule.largest) return what + " is above " + Text(rule.largest);
  if (letter == 'N' && (decimals < 0 || decimals > MostDecimalsOf(letter, width)))
    return "N width " + Text(width) + " cannot hold " + Text(decimals) + " decimals";
  return "";
}

}  // namespace tablelib
