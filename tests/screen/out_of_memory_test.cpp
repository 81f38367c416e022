#include "screen/out_of_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

namespace screen {
namespace {

// An allocation that fails ends the run with the message and status 1,
// where without the handler it would abort (std::bad_alloc with exceptions
// off); the message is the one given, whatever allocated.
TEST(OutOfMemory, AFailedAllocationEndsTheRunWithTheMessage) {
  const std::string message = "^Error 127 occurred\\.  \\(out of memory\\)\n$";
  const auto handler_called = [] {
    EndRunOnOutOfMemory("Error 127 occurred.  (out of memory)");
    std::get_new_handler()();
    std::exit(0);
  };
  EXPECT_EXIT(handler_called(), ::testing::ExitedWithCode(1), message);
#if !defined(__SANITIZE_ADDRESS__)
  // The sanitizer reports such an allocation itself, before any handler.
  const auto allocate_too_much = [] {
    EndRunOnOutOfMemory("Error 127 occurred.  (out of memory)");
    volatile std::size_t size = std::size_t{1} << 62;
    std::string text;
    text.reserve(size);
    std::exit(0);
  };
  EXPECT_EXIT(allocate_too_much(), ::testing::ExitedWithCode(1), message);
#endif
}

}  // namespace
}  // namespace screen
