// DUMPTAB's side of the field editor: the export, the definition file and a
// message row that is blanked after each message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "editor/host.h"
#include "fields/result.h"

namespace dumptab {

// DUMPTAB words every error of the export and the definition file as a
// number; batch mode adds the detail.
constexpr fields::ErrorWording ErrorWords{"Error", " occurred.", ""};

class DumptabHost : public editor::Host {
 public:
  // batch: no screen and no keys; messages go to stderr as console lines.
  DumptabHost(fields::Context& context, bool batch) : editor::Host(context), batch(batch) {}

  // The base's cell write, then MessageLine back to 70 blanks.
  void ShowMessage(std::string_view text) override;
  // Exports table_path to ascii_path; errors on the message row.
  void RunConversion() override;
  // Writes the definition file of the columns just exported, named after
  // ascii_path.
  void WriteDefinitionFile() override;

  const bool batch;
  // The files as typed on the command line: the ones opened. The context's
  // SourceFileName and TargetFileName are only their names as shown.
  std::string table_path;
  std::string ascii_path;
  // What the last export and definition write did, for the batch summary.
  bool failed = false;
  std::int64_t records_written = 0;
  std::string definition_path;

 private:
  // Puts text on the message row and waits for a key; with alarm it adds
  // "  Press a key." and beeps first. In batch mode the text is printed
  // instead. Either way the run counts as failed.
  void ReportError(std::string_view text, bool alarm);
};

}  // namespace dumptab
