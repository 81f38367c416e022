#include "ascii/export_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ascii {
namespace {

// The record is copied into a buffer of its own length plus the slack, so
// that the sanitizer catches a read past that; the slack holds quotation
// marks and letters, which must not reach the line.
std::string Line(std::string_view record, const std::vector<ColumnSlice>& columns, bool flag,
                 Scan path, char delimiter = ',') {
  std::vector<char> padded(record.begin(), record.end());
  for (std::size_t i = 0; i < RecordSlack; ++i) padded.push_back(i % 2 == 0 ? '"' : 'x');
  std::size_t value_bytes = 1;
  for (const ColumnSlice& c : columns) value_bytes += c.width;
  std::vector<char> out(MaxLineLength(value_bytes, columns.size()), '\xff');
  const LinePlan plan(columns, flag, path, delimiter);
  char* end = BuildLine(out.data(), std::string_view(padded.data(), record.size()), plan);
  return std::string(out.data(), end);
}

TEST(AsciiLine, ColumnsAreQuotedTrimmedAndEscaped) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::string record;
    std::vector<ColumnSlice> columns;
    bool flag;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"three fields",
       " SMITH   "s + "   12.50" + "19920315",
       {{1, 8}, {9, 8}, {17, 8}},
       false,
       "\"SMITH\",\"   12.50\",\"19920315\"\r\n"},
      {"comma kept, trailing blank dropped", " a, b   ", {{1, 7}}, false, "\"a, b\"\r\n"},
      {"leading blanks kept", "    x  ", {{1, 6}}, false, "\"   x\"\r\n"},
      {"trailing NULs and blanks dropped", " ab\0 \0\0"s, {{1, 6}}, false, "\"ab\"\r\n"},
      {"inner NUL kept", " a\0b  "s, {{1, 5}}, false, "\"a\0b\"\r\n"s},
      {"quotation marks doubled", " say \"hi\"", {{1, 8}}, false, "\"say \"\"hi\"\"\"\r\n"},
      {"only a quotation mark", " \"", {{1, 1}}, false, "\"\"\"\"\r\n"},
      {"empty field", "      ", {{1, 5}}, false, "\"\"\r\n"},
      {"unknown name gives an empty column", " ab", {{1, 2}, {0, 0}}, false, "\"ab\",\"\"\r\n"},
      {"flag of a deleted record", "*ab", {{1, 2}}, true, "\"*\",\"ab\"\r\n"},
      {"flag of an active record", " ab", {{1, 2}}, true, "\"\",\"ab\"\r\n"},
      {"a NUL flag marks no deletion", "\0ab"s, {{1, 2}}, true, "\"\",\"ab\"\r\n"},
      {"nor does any other flag byte", "Dab", {{1, 2}}, true, "\"\",\"ab\"\r\n"},
      {"nor a quotation mark", "\"ab", {{1, 2}}, true, "\"\",\"ab\"\r\n"},
      {"columns in any order", " abcd", {{3, 2}, {1, 2}}, false, "\"cd\",\"ab\"\r\n"},
      {"same field twice", " ab", {{1, 2}, {1, 2}}, false, "\"ab\",\"ab\"\r\n"},
      {"no columns, no flag", " ab", {}, false, "\"\"\r\n"},
      {"no columns, flag only", "*ab", {}, true, "\"*\"\r\n"},
      {"other bytes unchanged", " \x1a\r\n\xe9,", {{1, 5}}, false, "\"\x1a\r\n\xe9,\"\r\n"},
  };
  for (const Case& c : cases) {
    for (Scan path : Scans()) {
      EXPECT_EQ(Line(c.record, c.columns, c.flag, path), c.expected)
          << c.what << " path " << static_cast<int>(path);
    }
  }
}

TEST(AsciiLine, AnotherDelimiterSeparatesTheColumns) {
  for (Scan path : Scans()) {
    EXPECT_EQ(Line("*a;b  \"", {{1, 3}, {4, 3}}, true, path, ';'), "\"*\";\"a;b\";\"  \"\"\"\r\n");
    EXPECT_EQ(Line(" ab", {{1, 1}, {2, 1}}, false, path, '\t'), "\"a\"\t\"b\"\r\n");
  }
}

TEST(AsciiLine, CopyQuotedDoublesEveryMark) {
  for (std::string_view value : {"", "plain", "\"", "a\"\"b\"", "\"\"\""}) {
    // Twice the input is the worst case, reached when each byte is a mark: three marks become six.
    // CopyQuoted adds no enclosing marks and returns the end of what it wrote.
    std::string out(2 * value.size(), '\xff');
    std::string expected;
    for (char c : value) expected += c == '"' ? std::string("\"\"") : std::string(1, c);
    EXPECT_EQ(std::string(out.data(), CopyQuoted(out.data(), value)), expected) << value;
  }
}

// The rule written plainly: trailing blanks and NULs off, quotation marks doubled.
std::string PlainLine(std::string_view record, const std::vector<ColumnSlice>& columns, bool flag) {
  std::vector<std::string> items;
  if (flag) items.push_back(record[0] == '*' ? "*" : "");
  for (const ColumnSlice& c : columns) {
    // substr cuts at the record's end, and the slice {0, 0} of an unknown name yields an empty
    // item.
    std::string value(record.substr(c.offset, c.width));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\0')) value.pop_back();
    items.push_back(value);
  }
  // The opening mark and the closing one are written outside the loop, so an empty item list still
  // gives one empty quoted column.
  std::string line = "\"";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) line += "\",\"";
    for (char ch : items[i]) line += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  }
  return line + "\"\r\n";
}

TEST(AsciiLine, AgreesWithThePlainRuleOnManyRecords) {
  // Bytes chosen to hit the word-at-a-time paths: blanks and NULs around
  // eight-byte boundaries, quotation marks anywhere.
  const char alphabet[] = {' ', ' ', ' ', '\0', '"', 'a', ',', '\x20' | '\x80', '\xdf'};
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  for (int round = 0; round < 3000; ++round) {
    std::vector<ColumnSlice> columns;
    std::size_t length = 1;
    for (std::uint32_t n = next(5); n > 0; --n) {
      std::size_t width = next(40);
      columns.push_back({length, width});
      length += width;
    }
    std::string record(length, ' ');
    record[0] = next(2) ? '*' : ' ';
    for (std::size_t i = 1; i < length; ++i) {
      record[i] = next(3) == 0 ? alphabet[next(sizeof alphabet)] : 'x';
      if (next(4) == 0) record[i] = ' ';
    }
    bool flag = next(2) == 1;
    const std::string plain = PlainLine(record, columns, flag);
    for (Scan path : Scans()) {
      ASSERT_EQ(Line(record, columns, flag, path), plain)
          << round << " path " << static_cast<int>(path);
    }
  }
}

TEST(AsciiLine, AgreesWithThePlainRuleOnEveryWidth) {
  // Each width a table field may have, the value ending at the record's end
  // or followed by other bytes, a quotation mark at each position in turn,
  // and blanks or NULs after the last byte kept.
  std::uint32_t seed = 777;
  auto next = [&seed](std::uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  for (std::size_t width = 1; width <= 255; ++width) {
    for (std::size_t kept = 0; kept <= width; kept += kept < 40 ? 1 : 13) {
      const std::size_t quote_at = next(static_cast<std::uint32_t>(width + 1));
      std::string value(width, '\0');
      for (std::size_t i = 0; i < width; ++i) {
        value[i] = i < kept ? "ab ,\0\xa0"[next(6)] : (next(2) ? ' ' : '\0');
      }
      if (kept > 0) value[kept - 1] = 'z';
      if (quote_at < kept) value[quote_at] = '"';
      const bool at_end = next(2) == 1;
      const std::string record = " " + value + (at_end ? "" : "\"q\" ");
      const std::vector<ColumnSlice> columns = {{1, width}, {0, 0}, {1 + width / 2, width / 2}};
      const bool flag = next(2) == 1;
      const std::string plain = PlainLine(record, columns, flag);
      for (Scan path : Scans()) {
        ASSERT_EQ(Line(record, columns, flag, path), plain)
            << width << " " << kept << " " << quote_at << " " << at_end << " path "
            << static_cast<int>(path);
      }
    }
  }
}

// The options' rule, value by value as the export wrote them before the
// line path took them: a typed value by typed::FromField (an invalid one
// empty and counted), converted text by the converter, then quoted.
struct RuleLine {
  std::string line;
  std::vector<long long> invalid;  // per column
};

RuleLine OptionsLine(std::string_view record, const std::vector<ColumnSlice>& columns, bool flag,
                     encoding::Converter* converter) {
  RuleLine rule{"\"", std::vector<long long>(columns.size(), 0)};
  if (flag) rule.line += record[0] == '*' ? "*\",\"" : "\",\"";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const ColumnSlice& c = columns[i];
    std::string value(record.substr(c.offset, c.width));
    const char type = c.kind == ValueKind::Number    ? 'N'
                      : c.kind == ValueKind::Date    ? 'D'
                      : c.kind == ValueKind::Logical ? 'L'
                                                     : 'C';
    if (type != 'C') {
      std::string out(c.width + 2, '\0');
      bool valid = true;
      out.resize(typed::FromField(type, value, out, valid));
      if (!valid) ++rule.invalid[i];
      value = out;
    } else {
      while (!value.empty() && (value.back() == ' ' || value.back() == '\0')) value.pop_back();
      if (c.kind == ValueKind::Converted && !value.empty()) {
        std::string out(4 * value.size(), '\0');
        out.resize(converter->Convert(value, out).size);
        value = out;
      }
    }
    for (char ch : value) rule.line += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    rule.line += i + 1 < columns.size() ? "\",\"" : "";
  }
  if (flag && columns.empty()) rule.line.resize(rule.line.size() - 3);
  return rule.line += "\"\r\n", rule;
}

// Random values of each kind: numbers well formed or not, up to 40 bytes
// wide (one block, two, more), dates real and not, logicals of any byte,
// text with blanks, NULs, quotation marks and, in some records, bytes above
// 127 (an ASCII record takes a way of its own).
TEST(AsciiLine, EachKindAgreesWithTheOptionsRuleOnManyRecords) {
  std::mt19937 random(424242);
  const auto pick = [&random](std::string_view bytes) { return bytes[random() % bytes.size()]; };
  for (const char* name : {"cp1252", "cp437", "cp1251"}) {
    std::string error;
    std::optional<encoding::Converter> rule_converter =
        encoding::Converter::Open(name, encoding::Direction::FromTable, error);
    std::optional<encoding::Converter> maker =
        encoding::Converter::Open(name, encoding::Direction::FromTable, error);
    ASSERT_TRUE(rule_converter && maker) << error;
    const std::optional<encoding::ByteTable> table = maker->MakeByteTable();
    ASSERT_TRUE(table) << name;
    for (int round = 0; round < 4000; ++round) {
      const bool ascii = random() % 2 == 0;
      std::vector<ColumnSlice> columns;
      std::string record(1, random() % 2 ? '*' : ' ');
      for (std::uint32_t n = random() % 7; n > 0; --n) {
        const auto kind = static_cast<ValueKind>(random() % 5);
        std::size_t width = 1 + random() % 40;
        if (kind == ValueKind::Date && random() % 8 != 0) width = 8;
        if (kind == ValueKind::Logical && random() % 8 != 0) width = 1;
        std::string value(width, ' ');
        if (kind == ValueKind::Number && random() % 2 == 0) {
          std::string number = std::to_string(random() % 100000);
          if (random() % 2) number.insert(number.size() - random() % number.size(), ".");
          if (random() % 2) number = "-" + number;
          number.resize(std::min(number.size(), width));
          value.replace(width - number.size(), number.size(), number);
        } else if (kind == ValueKind::Date && random() % 2 == 0) {
          const std::string date =
              std::to_string(19000101 + random() % 1300) + std::to_string(random() % 1232);
          value.replace(0, std::min(width, date.size()), date.substr(0, width));
        } else {
          for (char& c : value) {
            c = kind == ValueKind::Number ? pick(std::string_view("0123456789.-  \0e+", 17))
                : kind == ValueKind::Date ? pick("0123456789 ")
                : kind == ValueKind::Logical
                    ? static_cast<char>(random() % 256)
                    : pick(std::string_view("ab \"\0,xyz\x81\xe9\xa0", 13));
            if (ascii && static_cast<unsigned char>(c) > 127) c = 'h';
          }
        }
        // Now and then a column of the record given twice, or none.
        if (random() % 9 == 0 && !columns.empty()) {
          ColumnSlice again = columns[random() % columns.size()];
          again.kind = kind == ValueKind::Converted ? kind : again.kind;
          columns.push_back(again);
          continue;
        }
        columns.push_back({record.size(), width, kind});
        record += value;
      }
      if (random() % 9 == 0) columns.push_back({0, 0, ValueKind::Text});
      const bool flag = random() % 2 == 0;
      const RuleLine expected = OptionsLine(record, columns, flag, &*rule_converter);
      const long long undefined = rule_converter->Invalid();
      rule_converter = encoding::Converter::Open(name, encoding::Direction::FromTable, error);
      std::size_t value_bytes = 1;
      for (const ColumnSlice& c : columns) value_bytes += c.width;
      for (Scan path : Scans()) {
        std::vector<char> padded(record.begin(), record.end());
        for (std::size_t i = 0; i < RecordSlack; ++i) padded.push_back(i % 2 ? '\xe9' : '7');
        std::vector<char> out(MaxLineLength(value_bytes, columns.size(), 4), '\xff');
        const LinePlan plan(columns, flag, path, ',', &*table);
        typed::RefusalTally invalid;
        invalid.Reset(columns.size());
        LineCounts counts{&invalid, 7};
        const char* end =
            BuildLine(out.data(), std::string_view(padded.data(), record.size()), plan, counts);
        ASSERT_EQ(std::string(const_cast<const char*>(out.data()), end), expected.line)
            << name << " round " << round << " path " << static_cast<int>(path);
        EXPECT_EQ(counts.undefined, undefined) << name << " round " << round;
        for (std::size_t i = 0; i < columns.size(); ++i) {
          ASSERT_EQ(invalid.fields[i].count, expected.invalid[i]) << round << " column " << i;
          if (expected.invalid[i] > 0) {
            EXPECT_EQ(invalid.fields[i].first_record, 7);
          }
        }
      }
    }
  }
}

// Every typed kernel against the rule: each field below is written by a
// plan of that column alone on every path, and the line and the count of
// invalid values must be the rule's. The fields: every string of up to
// four bytes over the bytes that matter to numbers, N fields of 15 to 17
// and 31 to 33 bytes (the kernels' block edges) around those, every byte
// as a logical, and dates of every month and day from 00 to 39 in years
// around the edges, with a byte put wrong at each place.
TEST(AsciiLine, EveryKernelAgreesWithTheRuleOnShortFields) {
  std::vector<std::pair<ValueKind, std::string>> fields;
  const std::string_view number_bytes("0159.-+ \0e\"x", 12);
  std::vector<std::string> shorts = {""};
  for (std::size_t width = 1; width <= 4; ++width) {
    std::vector<std::string> longer;
    for (const std::string& s : shorts) {
      if (s.size() != width - 1) continue;
      for (char b : number_bytes) longer.push_back(s + b);
    }
    shorts.insert(shorts.end(), longer.begin(), longer.end());
  }
  for (const std::string& s : shorts) {
    if (s.empty()) continue;
    fields.emplace_back(ValueKind::Number, s);
    // The same placed in wider fields: right-aligned, left-aligned, centred.
    for (std::size_t width : {15, 16, 17, 31, 32, 33}) {
      if (s.size() % 2 != 0 && width != 16) continue;
      fields.emplace_back(ValueKind::Number, std::string(width - s.size(), ' ') + s);
      fields.emplace_back(ValueKind::Number, s + std::string(width - s.size(), ' '));
      std::string centred(width, ' ');
      centred.replace(width / 2 - s.size() / 2, s.size(), s);
      fields.emplace_back(ValueKind::Number, centred);
    }
  }
  for (const char* number : {"-12345678901234.5", "123456789012345", "1234567890123456",
                             "-0.0000000000001", "12345678901234567890123456789012"}) {
    const std::string text(number);
    for (std::size_t width = text.size(); width <= 34; width += 3)
      fields.emplace_back(ValueKind::Number, std::string(width - text.size(), ' ') + text);
  }
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    fields.emplace_back(ValueKind::Logical, std::string(1, byte));
    fields.emplace_back(ValueKind::Logical, std::string{byte, ' '});
    fields.emplace_back(ValueKind::Logical, std::string{' ', byte});
  }
  for (const char* year : {"0000", "0001", "1899", "1900", "2000", "2023", "2024", "9999"}) {
    for (int month = 0; month <= 13; ++month) {
      for (int day = 0; day <= 39; ++day) {
        char date[9];
        std::snprintf(date, sizeof date, "%s%02d%02d", year, month, day);
        fields.emplace_back(ValueKind::Date, date);
      }
    }
  }
  for (std::size_t at = 0; at < 8; ++at) {
    for (char wrong : {' ', '\0', '/', ':', 'a', '\xb0', '-'}) {
      std::string date = "20240131";
      date[at] = wrong;
      fields.emplace_back(ValueKind::Date, date);
    }
  }
  for (const char* date : {"", "       ", "2024013", "202401311", "2024-01-31"})
    fields.emplace_back(ValueKind::Date, date);
  for (const auto& [kind, field] : fields) {
    const char type = kind == ValueKind::Number ? 'N' : kind == ValueKind::Date ? 'D' : 'L';
    std::string expected(field.size() + 2, '\0');
    bool valid = true;
    expected.resize(typed::FromField(type, field, expected, valid));
    std::string quoted;
    for (char ch : expected) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    std::string line(1, '"');
    line.append(quoted).append("\"\r\n");
    // The bytes after the field are quotation marks and digits, which no
    // kernel may take for the value's.
    std::string record(1, ' ');
    record += field;
    for (std::size_t i = 0; i < RecordSlack; ++i) record += i % 2 == 0 ? '"' : '7';
    const std::vector<ColumnSlice> columns = {{1, field.size(), kind}};
    for (Scan path : Scans()) {
      const LinePlan plan(columns, false, path);
      typed::RefusalTally invalid;
      invalid.Reset(1);
      LineCounts counts{&invalid, 3};
      std::vector<char> out(MaxLineLength(1 + field.size(), 1), '\xff');
      const char* end =
          BuildLine(out.data(), std::string_view(record.data(), 1 + field.size()), plan, counts);
      ASSERT_EQ(std::string(const_cast<const char*>(out.data()), end), line)
          << type << " [" << field << "] path " << static_cast<int>(path);
      ASSERT_EQ(invalid.fields[0].count, valid ? 0 : 1)
          << type << " [" << field << "] path " << static_cast<int>(path);
    }
  }
}

TEST(AsciiLine, APlanWithoutOptionsIsPlain) {
  const std::vector<ColumnSlice> text = {{1, 3}, {4, 2}};
  EXPECT_TRUE(LinePlan(text, false).plain());
  // Converted without a table has nothing to convert by: it is Text.
  const std::vector<ColumnSlice> converted = {{1, 3, ValueKind::Converted}};
  EXPECT_TRUE(LinePlan(converted, false).plain());
  const std::vector<ColumnSlice> typed = {{1, 3}, {4, 8, ValueKind::Date}};
  EXPECT_FALSE(LinePlan(typed, false).plain());
}

TEST(AsciiLine, EveryPathThisMachineRunsIsTested) {
  const std::vector<Scan>& scans = Scans();
  EXPECT_EQ(scans.front(), FastestScan());
  EXPECT_EQ(scans.back(), Scan::Portable);
  // The widest scan builds lines sixteen bytes at a time.
#ifdef __SSE2__
  EXPECT_EQ(LinePlan({}, false, scans.front()).path(), Scan::Sse2);
#endif
}

TEST(AsciiLine, WorstCaseFitsTheBound) {
  std::string record(1 + 200, '"');
  record[0] = '*';
  std::vector<ColumnSlice> columns = {{1, 100}, {101, 100}, {0, 0}};
  std::string line = Line(record, columns, true, FastestScan());
  EXPECT_LE(line.size(), MaxLineLength(record.size(), columns.size()));
  EXPECT_EQ(line.size(), 1 + 1 + 3 + 200 + 3 + 200 + 3 + 3u);
  // A field exported twice counts twice.
  columns = {{1, 200}, {1, 200}};
  line = Line(record, columns, false, FastestScan());
  EXPECT_LE(line.size(), MaxLineLength(1 + 400, columns.size()));
  EXPECT_EQ(line.size(), 1 + 400 + 3 + 400 + 3u);
}

}  // namespace
}  // namespace ascii
