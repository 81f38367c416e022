#include "loadtab/make_definition.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ascii/item_reader.h"
#include "definition/columns.h"
#include "fields/field_table.h"
#include "fields/text.h"
#include "inference/inference.h"
#include "loadtab/import.h"
#include "platform/files/files.h"
#include "platform/staging/file_calls.h"
#include "platform/staging/staging.h"
#include "platform/tablelib/names.h"
#include "platform/tablelib/tablelib.h"

namespace loadtab {

namespace {

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// Longer items are read cut: beyond this no value is a number, a date or a
// logical, and a text is an M field whatever its exact width.
constexpr std::size_t ItemKept = 4096;

// The delimiter is judged on the file's first bytes.
constexpr std::size_t SampleSize = 64 * 1024;

void Say(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

// The first bytes of the file, a UTF-8 byte-order mark left out.
std::string Sample(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string sample(SampleSize, '\0');
  file.read(sample.data(), static_cast<std::streamsize>(sample.size()));
  sample.resize(static_cast<std::size_t>(file.gcount()));
  if (sample.starts_with("\xEF\xBB\xBF")) sample.erase(0, 3);
  return sample;
}

std::string DelimiterName(char delimiter) {
  switch (delimiter) {
    case ',':
      return "commas";
    case ';':
      return "semicolons";
    case '\t':
      return "tabs";
    case '|':
      return "pipes";
    default:
      return std::string("\"") + delimiter + "\"";
  }
}

// The word after --delimiter, as a shell reads it back.
std::string DelimiterWord(char delimiter) {
  if (delimiter == '\t') return "tab";
  const std::string plain = "+-./:=@^_~%#";
  const bool safe =
      (delimiter >= 'a' && delimiter <= 'z') || (delimiter >= 'A' && delimiter <= 'Z') ||
      (delimiter >= '0' && delimiter <= '9') || plain.find(delimiter) != std::string::npos;
  if (safe) return std::string(1, delimiter);
  if (delimiter == '\'') return "\"'\"";
  return "'" + std::string(1, delimiter) + "'";
}

// A word of the command line as a shell reads it back.
std::string ShellWord(const std::string& word) {
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                              "0123456789+-./:=@_%,") == std::string::npos)
    return word;
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

const char* OrderName(typed::DateOrder order) {
  switch (order) {
    case typed::DateOrder::Dmy:
      return "DMY";
    case typed::DateOrder::Mdy:
      return "MDY";
    case typed::DateOrder::Ymd:
      return "YMD";
    case typed::DateOrder::Iso:
      break;
  }
  return "";
}

typed::DateOrder OrderOf(const std::string& name) {
  if (name == "DMY") return typed::DateOrder::Dmy;
  if (name == "MDY") return typed::DateOrder::Mdy;
  if (name == "YMD") return typed::DateOrder::Ymd;
  return typed::DateOrder::Iso;
}

bool HasDefinitionExtension(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = fields::UpperCase(path.substr(path.size() - 4));
  return tail == ".DEF";
}

// Writes text to path through a staged file renamed over it, so that a
// failure leaves any old file as it was; returns 0 or the errno number.
int WriteReplacing(const std::string& path, const std::string& text, bool sync) {
  staging::Stage stage("loadtab");
  int error = stage.Add(path);
  if (error != 0) return error;
  staging::FileCalls& calls = staging::Calls();
  const int fd = staging::OpenTemporary(stage.file(0).temp_path, O_WRONLY);
  if (fd < 0) return errno;
  std::size_t done = 0;
  while (error == 0 && done < text.size()) {
    const ssize_t n = calls.write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n < 0 ? errno : ENOSPC;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (calls.close(fd) != 0 && error == 0) error = errno;
  std::string failed;
  return error != 0 ? error : stage.Commit(sync, failed);
}

}  // namespace

int MakeDefinition(const fields::CommandLine& line) {
  const std::string& ascii_path = line.Name(0);
  const std::string& definition_path = line.Name(1);
  if (ascii_path.empty() || definition_path.empty() || line.names.size() > 2) {
    Say("loadtab: --make-definition needs two names: the ASCII file and the definition file.");
    Say("Try 'loadtab --help'.");
    return ExitUsage;
  }
  // No screen: the messages name the files as typed.
  const std::string ascii_name = fields::ShownName(ascii_path, true);
  const std::string definition_name = fields::ShownName(definition_path, true);
  const bool standard_input = ascii_path == StandardInputName;
  if (!standard_input && files::FileExists(ascii_path) == 0) {
    Say("I can't find " + ascii_name + ".");
    return ExitFailure;
  }
  // The definition file replaces only a plain file that is not the input;
  // an existing one that is no definition file while the input is one
  // means the two names were swapped.
  const staging::Target target =
      staging::CheckTarget(definition_path, {standard_input ? std::string() : ascii_path});
  const std::string refusal =
      staging::TargetRefusal(target, definition_name, "", {"the ASCII file " + ascii_name},
                             line.overwrite, "Use --overwrite to replace it.");
  if (!refusal.empty()) {
    Say(refusal);
    return ExitFailure;
  }
  if (target.kind == staging::TargetKind::File && HasDefinitionExtension(ascii_path) &&
      !HasDefinitionExtension(definition_path)) {
    Say(definition_name + " exists and " + ascii_name +
        " looks like a definition file: the ASCII file comes first, then the definition file.");
    return ExitFailure;
  }
  // The delimiter given, or the one the file's first lines show; standard
  // input cannot be read twice.
  char delimiter = line.delimiter;
  const bool looked_for = !line.delimiter_given && !standard_input;
  if (looked_for) delimiter = inference::FindDelimiter(Sample(ascii_path));
  ascii::ItemReader reader;
  reader.SetDelimiter(delimiter);
  int error = standard_input ? reader.OpenStandardInput() : reader.Open(ascii_path);
  inference::DefinitionInference inference(line.header, fields::MaxFieldsLimit);
  static char item[ItemKept];
  std::size_t column = 0;
  while (error == 0 && !reader.AtEnd()) {
    inference.Item(column++, std::string_view(item, reader.Read(item, sizeof item)));
    if (reader.LineEnded() || reader.AtEnd()) {
      inference.RecordEnd();
      column = 0;
    }
  }
  if (error == 0) error = reader.Error();
  if (error != 0) {
    Say("I can't read " + ascii_name + ".  " + std::strerror(error) + ".");
    return ExitFailure;
  }
  // The dialect the values show, where the command line does not give it.
  inference::FoundDialect found = inference.Dialect();
  const bool order_given = !line.date_order.empty();
  if (line.decimal_comma) found.dialect.decimal_comma = true;
  if (order_given) found.dialect.date_order = OrderOf(line.date_order);
  std::vector<inference::InferredField> fields = inference.Fields(found.dialect);
  if (fields.empty()) {
    Say(ascii_name + " holds no columns: no definition file written.");
    return ExitFailure;
  }
  if (!line.columns.empty()) {
    std::vector<std::string> names;
    for (const inference::InferredField& field : fields) names.push_back(field.name);
    const std::vector<std::string> headers = inference.Headers();
    const definition::ColumnPick pick = definition::PickColumns(line.columns, names, headers);
    if (!pick.error.empty()) {
      Say(pick.error);
      return ExitUsage;
    }
    // A column not picked is read and thrown away by the import.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (pick.stored[i]) continue;
      fields[i].width = -1;
      fields[i].decimals = 0;
    }
  }
  error = WriteReplacing(
      definition_path, inference::DefinitionText(fields, fields::UpperCase(ascii_path)), line.sync);
  if (error != 0) {
    Say("I can't write " + definition_name + ".  " + std::strerror(error) + ".");
    return ExitFailure;
  }
  if (inference.TooManyColumns())
    Say("Columns after the first " + std::to_string(fields::MaxFieldsLimit) + " were left out.");
  int field_count = 0;
  bool converted = false;  // a field of N, D or L, which --typed converts
  for (const inference::InferredField& field : fields) {
    if (field.width < 0) continue;
    ++field_count;
    converted = converted || field.type == 'N' || field.type == 'D' || field.type == 'L';
  }
  const std::string count = std::to_string(field_count);
  // Every column the inference keeps is a field LOADTAB creates.
  static_assert(fields::MaxFieldsLimit <= tablelib::MaxCreatedFields);
  if (field_count > fields::DefaultMaxFields) {
    Say("The definition has " + count + " fields: load it with --max-fields " + count + ".");
  }
  const long long records = inference.Records();
  Say(definition_name + " written: " + count + (field_count == 1 ? " field" : " fields") +
      " from " + std::to_string(records) + (records == 1 ? " record." : " records."));

  // What the file showed, and the command line that reads it so.
  std::string shown = "Items separated by " + DelimiterName(delimiter) +
                      (looked_for             ? " (found)"
                       : line.delimiter_given ? " (given)"
                                              : "");
  if (found.dialect.decimal_comma)
    shown += ", numbers with a decimal comma" +
             std::string(line.decimal_comma ? " (given)" : " (found)");
  if (found.dialect.date_order != typed::DateOrder::Iso)
    shown += std::string(", dates in the order ") + OrderName(found.dialect.date_order) +
             (order_given ? " (given)" : " (found)");
  Say(shown + ".");
  if (found.order_ambiguous && !order_given)
    Say("No day is above 12, so the dates read day first and month first alike: day first was "
        "taken. Give --date-order MDY if the month comes first.");
  const bool ragged = inference.FewestItems() != inference.MostItems();
  if (ragged)
    Say("The records have " + std::to_string(inference.FewestItems()) + " to " +
        std::to_string(inference.MostItems()) +
        " items: --lines reads one record per line, a missing item blank.");
  std::string command = "loadtab --batch";
  if (line.header) command += " --header";
  if (ragged) command += " --lines";
  if (converted) command += " --typed";
  if (delimiter != ',') command += " --delimiter " + DelimiterWord(delimiter);
  if (converted && found.dialect.decimal_comma) command += " --decimal-comma";
  if (converted && found.dialect.date_order != typed::DateOrder::Iso)
    command += std::string(" --date-order ") + OrderName(found.dialect.date_order);
  if (!line.encoding.empty()) command += " --encoding " + ShellWord(line.encoding);
  if (field_count > fields::DefaultMaxFields) command += " --max-fields " + count;
  // The table named after the ASCII file, as a suggestion.
  const std::string table =
      standard_input ? "TABLE.dbf" : ShellWord(tablelib::WithExtension(ascii_path, "dbf"));
  Say("Load it with:  " + command + " " + ShellWord(definition_path) + " " + ShellWord(ascii_path) +
      " " + table);
  return 0;
}

}  // namespace loadtab
