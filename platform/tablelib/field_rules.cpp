#include "platform/tablelib/field_rules.h"

#include <algorithm>
#include <array>

#include "platform/tablelib/dbf_format.h"
#include "platform/tablelib/errors.h"
#include "platform/tablelib/names.h"
#include "platform/tablelib/tablelib.h"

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

// The widths a type takes in a table of a kind other than dBASE III.
struct KindRule {
  char type;
  int least;
  int most;       // least == most: the one width
  bool decimals;  // the field keeps its decimals
};

bool IsMemoLetter(char type) { return type == 'M' || type == 'G' || type == 'W'; }

KindRule KindRuleOf(int kind, char type) {
  const bool fox = kind == TableKindFoxPro || kind == TableKindVisualFoxPro;
  const int memo = MemoWidth(kind);
  switch (type) {
    case 'C':
    case 'V':
    case 'Q':
      return {type, 1, 254, false};
    case 'N':
      return {type, 1, fox ? 20 : 254, true};
    case 'F':
      return {type, 1, 20, true};
    case 'L':
      return {type, 1, 1, false};
    case 'D':
    case 'Y':
    case 'T':
      return {type, 8, 8, false};
    case 'B':
      return {type, 8, 8, true};
    case 'I':
      return {type, 4, 4, false};
    default:
      return {type, memo, memo, false};
  }
}

std::string ListOfTypes(std::string_view types) {
  std::string list;
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i > 0) list += i + 1 == types.size() ? " and " : ", ";
    list += types[i];
  }
  return list;
}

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

std::string_view CreatedTypes(int kind) {
  switch (kind) {
    case TableKindDbase4:
      return "CNFLDM";
    case TableKindFoxPro:
      return "CNFLDMG";
    case TableKindVisualFoxPro:
      return "CNFLDMGWIBYTVQ";
    default:
      return TableTypes;
  }
}

std::string_view KindName(int kind) {
  switch (kind) {
    case TableKindDbase4:
      return "dBASE IV";
    case TableKindFoxPro:
      return "FoxPro 2";
    case TableKindVisualFoxPro:
      return "Visual FoxPro";
    default:
      return "dBASE III";
  }
}

KindFieldRule FieldRuleOf(int kind, char type) {
  if (kind != TableKindDbase3 && CreatedTypes(kind).find(type) != std::string_view::npos) {
    const KindRule rule = KindRuleOf(kind, type);
    return {{type, rule.most, rule.least == rule.most, rule.most}, true};
  }
  const FieldRule* rule = FieldRuleOf(type);
  return rule == nullptr ? KindFieldRule{} : KindFieldRule{*rule, true};
}

int MostDecimalsOf(int kind, char type, int width) {
  if (kind == TableKindDbase3 || CreatedTypes(kind).find(type) == std::string_view::npos ||
      (type != 'F' && type != 'B'))
    return MostDecimalsOf(type, width);
  return type == 'B' ? 18 : std::clamp(width - 1, 0, 19);
}

int MemoWidth(int kind) { return kind == TableKindVisualFoxPro ? 4 : dbf::memo::ReferenceWidth; }

FieldCheck CheckNewField(int kind, std::string_view name, std::string_view type, int width,
                         int decimals, bool nullable) {
  if (kind == TableKindDbase3 && !nullable) return CheckNewField(name, type, width, decimals);
  FieldCheck check = CheckNewField(name, "C", 1, 0);
  if (check.error == InvalidFieldName) return check;
  while (!type.empty() && type.front() == ' ') type.remove_prefix(1);
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  char letter = type.size() == 1 ? type[0] : '\0';
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  check.type = letter;
  check.width = width;
  check.decimals = 0;
  const auto refuse = [&check](int error, std::string words) {
    check.error = error;
    check.words = std::move(words);
    return check;
  };
  const std::string_view types = CreatedTypes(kind);
  const std::string kind_name(KindName(kind));
  if (letter == '\0' || types.find(letter) == std::string_view::npos)
    return refuse(InvalidFieldType, "type " + std::string(type) + " is none of " +
                                        ListOfTypes(types) + ", the types of " + kind_name +
                                        " tables");
  if (nullable && kind != TableKindVisualFoxPro)
    return refuse(InvalidFieldType, "a field of a " + kind_name +
                                        " table cannot be NULL: only Visual FoxPro tables "
                                        "have nullable fields");
  const KindRule rule = KindRuleOf(kind, letter);
  if (IsMemoLetter(letter)) check.width = rule.most;
  const int given = check.width;
  const auto what = [letter, given] { return std::string(1, letter) + " width " + Text(given); };
  if (rule.least == rule.most && given != rule.most)
    return refuse(InvalidFieldWidth, what() + " is not " + Text(rule.most));
  if (given < rule.least) return refuse(InvalidFieldWidth, what() + " is below 1");
  if (given > rule.most) return refuse(InvalidFieldWidth, what() + " is above " + Text(rule.most));
  if (rule.decimals) {
    check.decimals = decimals;
    const int most = letter == 'B' ? 18 : given - 1;
    if (decimals < 0 || decimals > most)
      return refuse(InvalidDecimals, what() + " cannot hold " + Text(decimals) + " decimals");
  }
  return check;
}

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
