// The definition file written after an export, on request.
#include <algorithm>
#include <vector>

#include "definition/writer.h"
#include "dumptab/column_types.h"
#include "dumptab/host.h"
#include "dumptab/output_file.h"
#include "dumptab/structure.h"
#include "fields/command_line.h"
#include "fields/text.h"
#include "platform/console/console.h"
#include "platform/files/files.h"
#include "platform/staging/staging.h"
#include "platform/tablelib/field_rules.h"
#include "platform/tablelib/names.h"

namespace dumptab {

namespace {

// While it lives, a signal on the screen removes the temporaries: the
// terminal's handlers call the console's hook.
struct RemovalOnSignal {
  RemovalOnSignal() { console::SetInterruptHandler(staging::RemoveTemporariesNow); }
  ~RemovalOnSignal() { console::SetInterruptHandler(nullptr); }
  RemovalOnSignal(const RemovalOnSignal&) = delete;
  RemovalOnSignal& operator=(const RemovalOnSignal&) = delete;
};

}  // namespace

fields::Context DumptabHost::MeasuredEntries() const {
  fields::Context shaped = context;
  for (int e = 2; e <= shaped.FieldCount && e < static_cast<int>(measured.size()); ++e) {
    const MeasuredColumn& m = measured[static_cast<std::size_t>(e)];
    fields::FieldDescriptor& entry = shaped.FieldTable[e];
    // An entry the user gave another type keeps what the user gave it.
    if (!m.seen || entry.type != 'N') continue;
    entry.width = static_cast<std::uint8_t>(std::clamp(m.width, 1, 255));
    entry.decimals =
        static_cast<std::uint8_t>(std::min(m.decimals, tablelib::MostDecimalsOf('N', entry.width)));
  }
  return shaped;
}

namespace {

// The entries of a table LOADTAB rebuilds as its own kind: each entry that
// still has the shape of its table field gets the field's own type, width,
// decimals and NULL bit where the kind creates such a field; one the user
// changed keeps what the user gave it.
void TakeOwnTypes(const fields::Context& context, const OwnStructure& own,
                  fields::Context& shaped) {
  shaped.TableKind = own.kind;
  for (int e = 2; e <= shaped.FieldCount && e < static_cast<int>(shaped.FieldTable.size()); ++e) {
    const fields::FieldDescriptor& entry = context.FieldTable[e];
    const int number = fields::TableField(entry);
    if (number < 1 || number > static_cast<int>(own.fields.size())) continue;
    const OwnField& field = own.fields[static_cast<std::size_t>(number) - 1];
    const ColumnShape shape = ShapeOf(own.kind, field.type, field.width, field.decimals);
    // A type the kind's tables are not created with keeps its shape.
    if (shape.type != entry.type || (!shape.measured && shape.width != entry.width) ||
        field.width > 254 ||
        tablelib::CheckNewField(own.kind, field.name, std::string_view(&field.type, 1), field.width,
                                field.decimals, field.nullable)
                .error != 0)
      continue;
    fields::FieldDescriptor& out = shaped.FieldTable[e];
    out.type = field.type;
    out.width = static_cast<std::uint8_t>(field.width);
    out.decimals = static_cast<std::uint8_t>(std::clamp(field.decimals, 0, 255));
    fields::SetNullable(out, field.nullable);
  }
}

}  // namespace

void DumptabHost::WriteDefinitionFile() {
  definition_path.clear();
  if (definition::EndsInDefinitionExtension(ascii_path)) {
    ReportError("No definition file: it would replace the ASCII file just written.", false);
    return;
  }
  const std::string path = definition::DefinitionFileName(ascii_path);
  if (files::SameFile(path, tablelib::TableFileName(table_path))) {
    ReportError("No definition file: it would replace the dBase file.", false);
    return;
  }
  if (!structure_path.empty() &&
      staging::CheckTarget(path, {structure_path}).kind == staging::TargetKind::Input) {
    ReportError("No definition file: it would replace the structure file.", false);
    return;
  }
  // A field of width 0 (GDAL writes them) exported an empty column, which
  // LOADTAB reads and does not store.
  std::vector<bool> skipped(measured.size());
  for (std::size_t e = 0; e < measured.size(); ++e)
    skipped[e] = measured[e].empty_field && context.FieldTable[e].width == 0;
  fields::Context entries = MeasuredEntries();
  if (own_structure.kind != 0) TakeOwnTypes(context, own_structure, entries);
  const definition::DefinitionText text =
      definition::BuildDefinition(entries, fields::UpperCase(context.TargetFileName), skipped);

  // Built under a temporary name and renamed over the old file once
  // written: with the ASCII file held back, together with it (CommitFiles).
  const RemovalOnSignal removal;
  staging::Stage own(ProgramTag);
  staging::Stage& stage = held_ ? *held_ : own;
  OutputFile out;
  int error = stage.Add(path);
  const bool existed = error == 0 && stage.files().back().replaces;
  if (error == 0) error = out.CreateTemporary(stage.files().back().temp_path);
  if (error == 0) {
    out.Write(text.text);
    error = out.Close();
  }
  std::string failed_path;
  if (error == 0 && !held_) error = own.Commit(options.sync, failed_path);
  if (error != 0) {
    untouched =
        fields::ShownName(path, batch) + (existed ? " was left as it was." : " was not created.");
    if (held_) {
      untouched = context.TargetFileName +
                  (held_existed_ ? " was left as it was.  " : " was not created.  ") + untouched;
      held_.reset();
    }
    ReportError(fields::Wording(fields::SystemError(error), ErrorWords, batch), true);
    return;
  }
  if (text.width_error != 0) {
    ReportError(definition::WidthErrorMessage(text.width_error), false);
  } else if (text.type_error != 0) {
    ReportError(definition::TypeErrorMessage(text.type_error), false);
  } else {
    definition_path = path;
  }
}

}  // namespace dumptab
