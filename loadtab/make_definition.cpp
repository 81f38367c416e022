#include "loadtab/make_definition.h"

#include <fcntl.h>
#include <unistd.h>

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
#include "platform/files/files.h"
#include "platform/staging/file_calls.h"
#include "platform/staging/staging.h"
#include "platform/tablelib/tablelib.h"

namespace loadtab {

namespace {

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// Longer items are read cut: beyond this no value is a number, a date or a
// logical, and a text is an M field whatever its exact width.
constexpr std::size_t ItemKept = 4096;

void Say(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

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
  error = WriteReplacing(
      definition_path, inference::DefinitionText(fields, fields::UpperCase(ascii_path)), line.sync);
  if (error != 0) {
    Say("I can't write " + definition_name + ".  " + std::strerror(error) + ".");
    return ExitFailure;
  }
  if (inference.TooManyColumns())
    Say("Columns after the first " + std::to_string(fields::MaxFieldsLimit) + " were left out.");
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
