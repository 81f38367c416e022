#include "loadtab/import_options_loop.h"

namespace loadtab::option_loop {

#if defined(__SSE2__)
[[gnu::target("avx2")]]
#endif
void OptionRecordsAvx2(const Loop& loop) {
  if (loop.storage.options.lines) return OptionRecordsWith<Scan::Avx2, true>(loop);
  OptionRecordsWith<Scan::Avx2, false>(loop);
}

}  // namespace loadtab::option_loop
