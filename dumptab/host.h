// DUMPTAB's side of the field editor: the export, the definition file and a
// message row that is blanked after each message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "editor/host.h"

namespace dumptab {

class DumptabHost : public editor::Host {
 public:
  // batch: no screen and no keys; messages go to stderr as console lines.
  DumptabHost(fields::Context& context, bool batch) : editor::Host(context), batch(batch) {}

  // The base's cell write, then MessageLine back to 70 blanks.
  void ShowMessage() override;
  // Exports the table to the ASCII file; errors on the message row.
  void RunConversion(const std::string& source, const std::string& target) override;
  // Writes the definition file of the columns just exported.
  void WriteDefinitionFile(const std::string& name) override;

  const bool batch;
  // What the last export and definition write did, for the batch summary.
  bool failed = false;
  std::int64_t records_written = 0;
  std::string definition_path;

 private:
  // Puts text on the message row and waits for a key; with alarm it adds
  // "  Press a key." and beeps first. In batch mode the text is printed
  // instead. Either way the run counts as failed.
  void ReportError(std::string_view text, bool alarm);
  // The file behind a name the editor hands back: the typed path of
  // SourceFileName or TargetFileName, else the name itself.
  const std::string& PathOf(const std::string& name) const;
};

}  // namespace dumptab
