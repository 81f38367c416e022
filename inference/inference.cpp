#include "inference/inference.h"

#include <algorithm>
#include <unordered_set>

#include "definition/format.h"
#include "definition/names.h"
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
    field.name = definition::ValidName(stats.header, i);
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

void MakeUnique(std::vector<InferredField>& fields) {
  std::unordered_set<std::string> taken;
  for (InferredField& field : fields) {
    field.name = definition::UniqueName(field.name, taken);
    taken.insert(field.name);
  }
}

std::string DefinitionText(std::span<const InferredField> fields, std::string_view ascii_name) {
  std::string text;
  const std::string title = definition::TitleLine(ascii_name);
  for (std::string_view line :
       {std::string_view(title), definition::Header2, definition::Header3, definition::Header4}) {
    text += line;
    text += definition::LineEnd;
  }
  for (const InferredField& field : fields) {
    text += definition::WidthPart(field.width, field.type, field.decimals);
    text += definition::Separator;
    text += field.type;
    text += definition::Separator;
    text += fields::FixedText(field.name, fields::NameWidth);
    text += definition::LineEnd;
  }
  return text;
}

}  // namespace inference
