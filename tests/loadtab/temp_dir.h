// The LOADTAB tests' name for the shared scratch directory.
#pragma once

#include "tests/support/scratch_dir.h"

namespace loadtab::testing {

using TempDir = testsupport::ScratchDir;

}  // namespace loadtab::testing
