// read.template operator()<S>() with S the reader's own scan, as a loop built
// once per scan calls ReadWith, ReadViewWith, ReadSpillingWith and
// TakeInBlock: for the item reader's tests.
#pragma once

#include "ascii/item_reader.h"

namespace ascii {

template <typename Read>
auto WithOwnScan(const ItemReader& reader, Read read) {
  switch (reader.ScanKind()) {
    case Scan::Avx2:
      return read.template operator()<Scan::Avx2>();
    case Scan::Sse2:
      return read.template operator()<Scan::Sse2>();
    case Scan::Portable:
      break;
  }
  return read.template operator()<Scan::Portable>();
}

}  // namespace ascii
