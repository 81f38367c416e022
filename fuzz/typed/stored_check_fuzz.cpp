// The import's record kernels on any layout and any records: every kernel,
// each with the shapes it has taken over the records before, gives the
// verdict of a layout that has taken none, and where it takes a record,
// every field it holds is valid by typed::IsValidStored.
//
// Input: byte 0 gives the number of fields (1 to 8); then per field three
// bytes: its type (N, D or L), its width (N 1 to 40, D 8, L 1, and now and
// then another) and the gap before it. The rest is records of the record's
// length, one after another.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "typed/stored_check.h"
#include "typed/typed.h"

namespace {

using fuzz::Require;

std::vector<typed::RecordKernel> Kernels() {
  std::vector<typed::RecordKernel> kernels{typed::CommonRecordWords};
#if defined(__SSE2__)
  kernels.push_back(typed::CommonRecordSse2);
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi"))
    kernels.push_back(typed::CommonRecordAvx2);
#endif
  return kernels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t count = 1 + data[0] % 8;
  if (size < 1 + 3 * count) return 0;
  std::vector<typed::StoredField> fields;
  std::size_t offset = 0;
  for (std::size_t f = 0; f < count; ++f) {
    const std::uint8_t* const described = data + 1 + 3 * f;
    const char type = "NDL"[described[0] % 3];
    std::size_t width = type == 'N' ? 1 + described[1] % 40 : type == 'D' ? 8 : 1;
    if (described[1] >= 240) width = 1 + described[1] % 12;
    offset += described[2] % 48;
    fields.push_back({type, offset, width});
    offset += width;
  }
  std::vector<bool> held;
  const typed::CommonLayout fresh = typed::LayOut(fields, held);
  const std::vector<typed::RecordKernel> kernels = Kernels();
  std::vector<typed::CommonLayout> layouts(kernels.size(), fresh);
  const std::size_t length = offset;
  const char* const records = reinterpret_cast<const char*>(data) + 1 + 3 * count;
  const std::size_t bytes = size - 1 - 3 * count;
  for (std::size_t at = 0; at + length <= bytes; at += length) {
    // The record with the slack its windows may read.
    std::string record(records + at, length);
    record.append(2 * typed::WindowBytes, ' ');
    typed::CommonLayout none = fresh;
    const bool common = typed::CommonRecordWords(none, record.data());
    for (std::size_t k = 0; k < kernels.size(); ++k)
      Require(kernels[k](layouts[k], record.data()) == common,
              "each record kernel gives the verdict of a layout with no shape taken");
    if (!common) continue;
    for (std::size_t f = 0; f < fields.size(); ++f)
      if (held[f])
        Require(typed::IsValidStored(fields[f].type,
                                     {record.data() + fields[f].offset, fields[f].width}),
                "a record the kernels take holds valid values");
  }
  return 0;
}
