#include "loadtab/import_options_loop.h"

namespace loadtab::option_loop {

void OptionRecordsSse2(const Loop& loop) {
  if (loop.storage.options.lines) return OptionRecordsWith<Scan::Sse2, true>(loop);
  OptionRecordsWith<Scan::Sse2, false>(loop);
}

}  // namespace loadtab::option_loop
