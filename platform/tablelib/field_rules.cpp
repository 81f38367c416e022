#include "platform/tablelib/field_rules.h"

#include <algorithm>
#include <array>

#include "platform/tablelib/errors.h"
#include "platform/tablelib/names.h"

namespace tablelib {

namespace {

// A definition file may give an N field as wide as a C field: the width
// byte holds it, and the tables of GIS tools have N 20 to N 24.
constexpr std::array<FieldRule, 14> Rules{{
    {'C', 254, false, 254},
    {'D', 8, true, 8},
    {'N', 19, false, 254},
    {'M', 10, true, 10},
    {'L', 1, true, 1},
    {'c', 32767, false, 32767},
    {'t', 1, false, 1},
    {'i', 2, false, 2},
    {'s', 4, false, 4},
    {'j', 4, false, 4},
    {'l', 4, false, 4},
    {'d', 8, false, 8},
    {'k', 8, false, 8},
    {'$', 8, false, 8},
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

int MostCreatedDecimalsOf(char type, int width) { return type == 'N' ? std::max(width - 1, 0) : 0; }

FieldCheck CheckNewField(std::string_view name, std::string_view type, int width, int decimals) {
  FieldCheck check;
  check.name = NormalisedFieldName(name);
  while (!type.empty() && type.front() == ' ') type.remove_prefix(1);
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  check.type = type.size() == 1 ? type[0] : '\0';
  if (check.type >= 'a' && check.type <= 'z')
    check.type = static_cast<char>(check.type - 'a' + 'A');
  check.width = check.type == 'M' ? 10 : width;
  check.decimals = check.type == 'N' ? decimals : 0;
  const auto refuse = [&check](int error, std::string words) {
    check.error = error;
    check.words = std::move(words);
    return check;
  };
  const std::string& normalised = check.name;
  if (normalised.empty()) return refuse(InvalidFieldName, "the name is empty");
  if (!IsValidFieldName(normalised)) {
    if (normalised.size() > 10)
      return refuse(InvalidFieldName, "name " + normalised + " is longer than 10 characters");
    if (normalised[0] < 'A' || normalised[0] > 'Z')
      return refuse(InvalidFieldName, "name " + normalised + " does not begin with a letter");
    return refuse(InvalidFieldName,
                  "name " + normalised + " holds a character other than A-Z, 0-9 and _");
  }
  const char letter = check.type;
  if (letter == '\0' || TableTypes.find(letter) == std::string_view::npos)
    return refuse(InvalidFieldType, "type " + std::string(type) + " is none of C, N, L, D and M");
  const FieldRule& rule = *FieldRuleOf(letter);
  const int given = check.width;
  const auto what = [letter, given] { return std::string(1, letter) + " width " + Text(given); };
  if (rule.fixed && given != rule.largest)
    return refuse(InvalidFieldWidth, what() + " is not " + Text(rule.largest));
  if (given < 1) return refuse(InvalidFieldWidth, what() + " is below 1");
  if (given > rule.created)
    return refuse(InvalidFieldWidth, what() + " is above " + Text(rule.created));
  if (letter == 'N' &&
      (check.decimals < 0 || check.decimals > MostCreatedDecimalsOf(letter, given)))
    return refuse(InvalidDecimals, what() + " cannot hold " + Text(check.decimals) + " decimals");
  return check;
}

}  // namespace tablelib
