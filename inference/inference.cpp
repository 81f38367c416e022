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
  ++items_;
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
  for (int comma = 0; comma < 2; ++comma) {
    Numbers& numbers = stats.numbers[comma];
    if (!numbers.all) continue;
    typed::Number number;
    if (typed::ParseNumber(value, number, comma == 1) && !number.leading_zero) {
      std::size_t integer = std::max<std::size_t>(number.integer.size(), 1);
      numbers.integer_width = std::max(numbers.integer_width, integer + (number.negative ? 1 : 0));
      numbers.decimals = std::max(numbers.decimals, number.fraction.size());
      numbers.comma = numbers.comma || value.find(',') != std::string_view::npos;
    } else {
      numbers.all = false;
    }
  }
  char digits[8];
  const bool iso = stats.dates[0] && typed::ParseDate(value, digits);
  stats.dates[0] = iso;
  if (!iso) stats.ordered_dates = true;
  for (int order = 1; order < Orders; ++order)
    if (stats.dates[order])
      stats.dates[order] =
          iso || typed::ParseDate(value, digits, static_cast<typed::DateOrder>(order));
  if (stats.logicals) stats.logicals = typed::ParseLogical(value) != 0;
}

void DefinitionInference::RecordEnd() {
  if (in_header_) {
    in_header_ = false;
  } else if (record_begun_) {
    fewest_ = records_ == 0 ? items_ : std::min(fewest_, items_);
    most_ = std::max(most_, items_);
    ++records_;
  }
  record_begun_ = false;
  items_ = 0;
}

FoundDialect DefinitionInference::Dialect() const {
  FoundDialect found;
  bool order_possible[Orders] = {true, true, true, true};
  bool any_ordered = false;
  for (const Column& stats : columns_) {
    if (!stats.any) continue;
    const Numbers& comma = stats.numbers[1];
    if (!stats.numbers[0].all && comma.all && comma.comma) found.dialect.decimal_comma = true;
    bool dates = false;
    for (int order = 1; order < Orders; ++order) dates = dates || stats.dates[order];
    if (!dates || !stats.ordered_dates) continue;
    any_ordered = true;
    for (int order = 1; order < Orders; ++order)
      order_possible[order] = order_possible[order] && stats.dates[order];
  }
  if (!any_ordered) return found;
  using typed::DateOrder;
  const bool dmy = order_possible[static_cast<int>(DateOrder::Dmy)];
  const bool mdy = order_possible[static_cast<int>(DateOrder::Mdy)];
  if (dmy) {
    found.dialect.date_order = DateOrder::Dmy;
    found.order_ambiguous = mdy;
  } else if (mdy) {
    found.dialect.date_order = DateOrder::Mdy;
  } else if (order_possible[static_cast<int>(DateOrder::Ymd)]) {
    found.dialect.date_order = DateOrder::Ymd;
  }
  return found;
}

std::vector<std::string> DefinitionInference::Headers() const {
  std::vector<std::string> headers;
  for (const Column& stats : columns_) headers.push_back(stats.header);
  return headers;
}

char FindDelimiter(std::string_view sample) {
  constexpr char candidates[] = {'\t', ';', '|', ','};
  char best = ',';
  std::size_t best_lines = 0;
  std::size_t best_items = 1;
  for (const char delimiter : candidates) {
    // Items per whole line, quotation marks honoured.
    std::vector<std::size_t> counts;
    std::size_t items = 1;
    bool quoted = false;
    bool line_begun = false;
    for (const char c : sample) {
      if (c == '"') {
        quoted = !quoted;
      } else if (!quoted && c == delimiter) {
        ++items;
      } else if (!quoted && (c == '\n' || c == '\r')) {
        if (line_begun) counts.push_back(items);
        items = 1;
        line_begun = false;
        continue;
      }
      line_begun = true;
    }
    std::sort(counts.begin(), counts.end());
    // The most frequent count above one, and its lines.
    std::size_t lines = 0;
    std::size_t mode = 1;
    for (std::size_t i = 0; i < counts.size();) {
      std::size_t j = i;
      while (j < counts.size() && counts[j] == counts[i]) ++j;
      if (counts[i] > 1 && j - i >= lines) {
        lines = j - i;
        mode = counts[i];
      }
      i = j;
    }
    if (lines > best_lines || (lines == best_lines && lines > 0 && mode > best_items)) {
      best = delimiter;
      best_lines = lines;
      best_items = mode;
    }
  }
  return best;
}

std::vector<InferredField> DefinitionInference::Fields(const typed::Dialect& dialect) const {
  std::vector<InferredField> fields;
  fields.reserve(columns_.size());
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const Column& stats = columns_[i];
    InferredField field;
    field.name = definition::ValidName(stats.header, i);
    const Numbers& numbers = stats.numbers[dialect.decimal_comma ? 1 : 0];
    const bool dates = stats.dates[static_cast<int>(dialect.date_order)];
    std::size_t number_width =
        numbers.integer_width + (numbers.decimals > 0 ? numbers.decimals + 1 : 0);
    if (!stats.any) {
      field.type = 'C';
      field.width = 1;
    } else if (numbers.all && number_width <= MaxNumberWidth && numbers.decimals <= MaxDecimals) {
      field.type = 'N';
      field.width = static_cast<int>(number_width);
      field.decimals = static_cast<int>(numbers.decimals);
    } else if (dates) {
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
