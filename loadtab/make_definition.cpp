#include "loadtab/make_definition.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ascii/item_reader.h"
#include "fields/field_table.h"
#include "fields/text.h"
#include "inference/inference.h"
#include "loadtab/import.h"
#include "platform/tablelib/tablelib.h"
#include "screen/utilities.h"

namespace loadtab {

namespace {

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// Longer items are read cut: beyond this no value is a number, a date or a
// logical, and a text is an M field whatever its exact width.
constexpr std::size_t ItemKept = 4096;

void Say(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

// Writes text to path through a new file renamed over it, so that a failure
// leaves any old file as it was; returns 0 or the errno number.
int WriteReplacing(const std::string& path, const std::string& text) {
  const std::string temp = path + ".new";
  std::FILE* file = std::fopen(temp.c_str(), "wb");
  if (file == nullptr) return errno;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const bool closed = std::fclose(file) == 0;
  const int error = errno;
  if (written && closed && std::rename(temp.c_str(), path.c_str()) == 0) return 0;
  std::remove(temp.c_str());
  return error != 0 ? error : EIO;
}

}  // namespace

int MakeDefinition(const fields::CommandLine& line) {
  std::array<std::string, 4> words;
  fields::SplitString(line.tail, " ", words);
  const std::string& ascii_path = words[1];
  const std::string& definition_path = words[2];
  if (ascii_path.empty() || definition_path.empty() || !words[3].empty()) {
    Say("loadtab: --make-definition needs two names: the ASCII file and the definition file.");
    Say("Try 'loadtab --help'.");
    return ExitUsage;
  }
  const std::string ascii_name = fields::UpperCase(ascii_path);
  const std::string definition_name = fields::UpperCase(definition_path);
  const bool standard_input = ascii_path == StandardInputName;
  if (!standard_input && screen::FileExists(ascii_path) == 0) {
    Say("I can't find " + ascii_name + ".");
    return ExitFailure;
  }
  if (screen::FileExists(definition_path) != 0 && !line.overwrite) {
    Say(definition_name + " exists.  Use --overwrite to replace it.");
    return ExitFailure;
  }
  ascii::ItemReader reader;
  reader.SetDelimiter(line.delimiter);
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
  const std::vector<inference::InferredField> fields = inference.Fields();
  if (fields.empty()) {
    Say(ascii_name + " holds no columns: no definition file written.");
    return ExitFailure;
  }
  error = WriteReplacing(definition_path, inference::DefinitionText(fields, ascii_name));
  if (error != 0) {
    Say("I can't write " + definition_name + ".  " + std::strerror(error) + ".");
    return ExitFailure;
  }
  if (inference.TooManyColumns())
    Say("Columns after the first " + std::to_string(fields::MaxFieldsLimit) +
        " were left out.");
  const std::string count = std::to_string(fields.size());
  const int field_count = static_cast<int>(fields.size());
  // Every column the inference keeps is a field LOADTAB creates.
  static_assert(fields::MaxFieldsLimit <= tablelib::MaxCreatedFields);
  if (field_count > fields::DefaultMaxFields) {
    Say("The definition has " + count + " fields: load it with --max-fields " + count + ".");
  }
  const long long records = inference.Records();
  Say(definition_name + " written: " + count + (fields.size() == 1 ? " field" : " fields") +
      " from " + std::to_string(records) + (records == 1 ? " record." : " records."));
  return 0;
}

}  // namespace loadtab
