#include "inference/inference.h"

#include <algorithm>
#include <unordered_set>

#include "fields/definition_format.h"
#include "fields/field_table.h"
#include "typed/typed.h"

namespace inference {

namespace {

// A header text longer than this cannot add to a name of 10 characters
// however it is cleaned; the cap keeps one column's memory fixed.
constexpr std::size_t HeaderKept = 256;
constexpr std::size_t MaxCharacterWidth = 254;
constexpr std::size_t MaxNumberWidth = 19;
constexpr std::size_t MaxDecimals = 15;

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

std::string WidthText(const InferredField& field) {
  std::string text = std::to_string(field.width);
  if (field.type == 'N' && field.decimals > 0) {
    text += '.';
    text += std::to_string(field.decimals);
  }
  return std::string(text.size() < 6 ? 6 - text.size() : 0, ' ') + text;
}

}  // namespace

DefinitionInference::DefinitionInference(bool header, std::size_t max_columns)
    : max_columns_(max_columns), in_header_(header) {}

void DefinitionInference::Item(std::size_t column, std::string_view bytes) {
  if (column >= max_columns_) {
    too_many_ = true;
    return;
  }
  if (column >= columns_.size()) columns_.resize(column + 1);
  record_begun_ = true;
  Column& stats = columns_[column];
  if (in_header_) {
    stats.header = typed::TrimmedValue(bytes.substr(0, HeaderKept));
    return;
  }
  std::size_t end = bytes.size();
  while (end > 0 && bytes[end - 1] == ' ') --end;
  stats.widest = std::max(stats.widest, end);
  std::string_view value = typed::TrimmedValue(bytes);
  if (value.empty()) return;
  stats.any = true;
  if (stats.numbers) {
    typed::Number number;
    if (typed::ParseNumber(value, number) && !number.leading_zero) {
      std::size_t integer = std::max<std::size_t>(number.integer.size(), 1);
      stats.integer_width = std::max(stats.integer_width, integer + (number.negative ? 1 : 0));
      stats.decimals = std::max(stats.decimals, number.fraction.size());
    } else {
      stats.numbers = false;
    }
  }
  if (stats.dates) {
    char digits[8];
    stats.dates = typed::ParseDate(value, digits);
  }
  if (stats.logicals) stats.logicals = typed::ParseLogical(value) != 0;
}

void DefinitionInference::RecordEnd() {
  if (in_header_) {
    in_header_ = false;
  } else if (record_begun_) {
    ++records_;
  }
  record_begun_ = false;
}

std::vector<InferredField> DefinitionInference::Fields() const {
  std::vector<InferredField> fields;
  fields.reserve(columns_.size());
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const Column& stats = columns_[i];
    InferredField field;
    field.name = stats.header.empty() ? NumberedName(i) : ValidName(stats.header, i);
    std::size_t number_width = stats.integer_width + (stats.decimals > 0 ? stats.decimals + 1 : 0);
    if (!stats.any) {
      field.type = 'C';
      field.width = 1;
    } else if (stats.numbers && number_width <= MaxNumberWidth && stats.decimals <= MaxDecimals) {
      field.type = 'N';
      field.width = static_cast<int>(number_width);
      field.decimals = static_cast<int>(stats.decimals);
    } else if (stats.dates) {
      field.type = 'D';
      field.width = 8;
    } else if (stats.logicals) {
      field.type = 'L';
      field.width = 1;
    } else if (stats.widest > MaxCharacterWidth) {
      field.type = 'M';
      field.width = 10;
    } else {
      field.type = 'C';
      field.width = static_cast<int>(std::max<std::size_t>(stats.widest, 1));
    }
    fields.push_back(std::move(field));
  }
  MakeUnique(fields);
  return fields;
}

std::string ValidName(std::string_view text, std::size_t column) {
  std::string name;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 && byte < 0xC0) continue;  // inside a UTF-8 character
    char kept = IsLetter(c) || IsDigit(c) ? c : '_';
    if (kept >= 'a' && kept <= 'z') kept = static_cast<char>(kept - 'a' + 'A');
    if (kept == '_' && (name.empty() || name.back() == '_')) continue;
    name += kept;
  }
  DropTrailingUnderscores(name);
  if (name.empty()) return NumberedName(column);
  if (IsDigit(name[0])) {
    std::string prefixed = "F";
    prefixed += name;
    name = std::move(prefixed);
  }
  if (name.size() > fields::NameWidth) name.resize(fields::NameWidth);
  DropTrailingUnderscores(name);
  return name;
}

void MakeUnique(std::vector<InferredField>& fields) {
  std::unordered_set<std::string> taken;
  for (InferredField& field : fields) {
    if (taken.contains(field.name)) {
      for (std::size_t n = 2;; ++n) {
        std::string suffix = "_";
        suffix += std::to_string(n);
        std::string base = field.name.substr(0, fields::NameWidth - suffix.size());
        DropTrailingUnderscores(base);
        if (!taken.contains(base + suffix)) {
          field.name = base + suffix;
          break;
        }
      }
    }
    taken.insert(field.name);
  }
}

std::string DefinitionText(std::span<const InferredField> fields, std::string_view ascii_name) {
  std::string text;
  const std::string title = fields::DefinitionTitleLine(ascii_name);
  for (std::string_view line : {std::string_view(title), fields::DefinitionHeader2,
                                fields::DefinitionHeader3, fields::DefinitionHeader4}) {
    text += line;
    text += fields::LineEnd;
  }
  for (const InferredField& field : fields) {
    text += WidthText(field);
    text += fields::FieldLineSeparator;
    text += field.type;
    text += fields::FieldLineSeparator;
    text += fields::FixedText(field.name, fields::NameWidth);
    text += fields::LineEnd;
  }
  return text;
}

}  // namespace inference
