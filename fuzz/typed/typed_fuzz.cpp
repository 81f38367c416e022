// The typed conversions and the definition inference on any bytes: a field
// written by the typed import holds only what its type allows, is the same
// by the import's conversion into a blank field (and its kernels), reads
// back through the typed export and converts again to the same bytes; the fields
// inferred from items have valid, unique names and store every one of those
// items without a refusal.
//
// Input: byte 0 picks the type (bits 0-1: C, N, D, L), the decimals
// (bits 2-5), a header line for the inference (bit 6) and the dialect of
// decimal commas and day-first dates (bit 7), byte 1 the width (0 counts as
// 1); the rest is records split at LF, items at commas.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "inference/inference.h"
#include "platform/tablelib/names.h"
#include "typed/number_kernel.h"
#include "typed/typed.h"

namespace {

using fuzz::Require;

bool Holds(std::string_view field, std::string_view allowed) {
  return field.find_first_not_of(allowed) == std::string_view::npos;
}

// The import's way, into a blank field with the item followed by a byte it
// stops at (a 0, or what ended the item where it lies), gives ToField's
// bytes and verdict.
void CheckIntoBlank(char type, std::uint8_t decimals, std::string_view item,
                    std::string_view expected, bool expected_stored, char after,
                    typed::Dialect dialect) {
  const std::string terminated = std::string(item) + after;
  const std::string_view value(terminated.data(), item.size());
  std::string field(expected.size(), ' ');
  bool stored = true;
  switch (typed::KindOf(type)) {
    case typed::FieldKind::Number: {
      typed::Dropped dropped = typed::Dropped::Unknown;
      stored = typed::NumberIntoBlank(decimals, value, field, dialect, &dropped);
      // What it tells of the digits rounding dropped is what the number
      // read by the rule has past the decimals.
      typed::Number number;
      if (dropped != typed::Dropped::Unknown) {
        Require(typed::ParseNumber(item, number, dialect.decimal_comma),
                "a number told of is a number");
        const std::string_view past =
            number.fraction.substr(std::min<std::size_t>(decimals, number.fraction.size()));
        Require((dropped == typed::Dropped::Some) ==
                    (past.find_first_not_of('0') != std::string_view::npos),
                "the digits dropped are told as they are");
      }
      // The kernel of one load, the item with digits behind what ended it.
      std::string wide = terminated + std::string(typed::NumberKernelReach, '9');
      std::string wide_field(expected.size(), ' ');
      typed::Dropped wide_dropped = typed::Dropped::Unknown;
      const bool wide_stored = typed::NumberIntoBlankWide(decimals, {wide.data(), item.size()},
                                                          wide_field, dialect, &wide_dropped);
      Require(wide_field == field && wide_stored == stored && wide_dropped == dropped,
              "the kernel of one load agrees with the inline way");
      break;
    }
    case typed::FieldKind::Date:
      stored = typed::DateIntoBlank(value, field, dialect);
      break;
    case typed::FieldKind::Logical:
      stored = typed::LogicalIntoBlank(value, field);
      break;
    case typed::FieldKind::Text:
      return;
  }
  Require(field == expected && stored == expected_stored,
          "the conversion into a blank field agrees with ToField");
}

void CheckField(char type, std::uint8_t decimals, std::string_view item, std::size_t width,
                typed::Dialect dialect) {
  std::string field(width, '#');
  bool stored = typed::ToField(type, decimals, item, field, dialect);
  for (char after : {'\0', ',', '\n', '"', '\x1a'})
    CheckIntoBlank(type, decimals, item, field, stored, after, dialect);
  if (!stored) {
    Require(Holds(field, " "), "a refused value leaves the field blank");
    return;
  }
  if (type == 'C') return;
  if (type == 'N') Require(Holds(field, " -.0123456789"), "a number field holds a number");
  if (type == 'D') Require(Holds(field, " 0123456789"), "a date field holds digits");
  if (type == 'L') Require(Holds(field, " TF"), "a logical field holds T or F");
  std::string text(width + 2, '\0');
  bool valid = false;
  text.resize(typed::FromField(type, field, text, valid));
  Require(valid, "a field the typed import wrote is a valid value of its type");
  std::string again(width, '#');
  // The export writes the forms every dialect reads.
  Require(typed::ToField(type, decimals, text, again, dialect),
          "the exported value converts again");
  Require(again == field, "the exported value converts to the same bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const char type = "CNDL"[data[0] & 3];
  const auto decimals = static_cast<std::uint8_t>((data[0] >> 2) & 15);
  const std::size_t width = data[1] == 0 ? 1 : data[1];
  const typed::Dialect dialect =
      (data[0] & 0x80) != 0 ? typed::Dialect{true, typed::DateOrder::Dmy} : typed::Dialect{};
  std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

  std::vector<std::vector<std::string_view>> records;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    std::vector<std::string_view> items;
    for (std::size_t at = 0; at <= line.size();) {
      std::size_t comma = std::min(line.find(',', at), line.size());
      items.push_back(line.substr(at, comma - at));
      at = comma + 1;
    }
    records.push_back(items);
    start = end + 1;
  }

  for (const auto& items : records)
    for (std::string_view item : items) CheckField(type, decimals, item, width, dialect);

  const bool header = (data[0] & 0x40) != 0;
  inference::DefinitionInference inference(header, 64);
  for (const auto& items : records) {
    for (std::size_t i = 0; i < items.size(); ++i) inference.Item(i, items[i]);
    inference.RecordEnd();
  }
  std::vector<inference::InferredField> fields = inference.Fields(dialect);
  std::unordered_set<std::string> names;
  for (const inference::InferredField& field : fields) {
    Require(tablelib::IsValidFieldName(field.name), "an inferred name is valid");
    Require(names.insert(field.name).second, "inferred names are unique");
    Require(field.width >= 1 && field.width <= 254, "an inferred width is a field width");
    Require(field.type != 'N' || (field.width <= 19 && field.decimals < field.width),
            "an inferred number fits a numeric field");
  }
  std::string record(255, ' ');
  for (std::size_t r = header ? 1 : 0; r < records.size(); ++r) {
    const auto& items = records[r];
    for (std::size_t i = 0; i < items.size() && i < fields.size(); ++i) {
      const inference::InferredField& field = fields[i];
      std::span<char> slot(record.data(), static_cast<std::size_t>(field.width));
      Require(typed::ToField(field.type, static_cast<std::uint8_t>(field.decimals), items[i], slot,
                             dialect),
              "the inferred field stores its column's values");
    }
  }
  return 0;
}
