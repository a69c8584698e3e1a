#include "sysutils/batch_turn.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>

#include "tests/support/temp_tree.h"

namespace tamwick {
namespace {

// Whether the turn is free, asked from another thread: a Windows mutex is its owner thread's
// again and again, as a lock is one process's.
bool FreeElsewhere() {
  bool free = false;
  std::thread([&] {
    std::optional<BatchTurn> turn = BatchTurn::Try();
    free = turn.has_value();
  }).join();
  return free;
}

TEST(BatchTurn, IsHeldByOneAtATimeUntilGivenUp) {
#ifndef _WIN32
  // A runtime folder of the test's own: no tamwick running beside it shares the turn.
  testing::TempDir runtime;
  ::setenv("XDG_RUNTIME_DIR", runtime.str().c_str(), 1);
#endif
  std::optional<BatchTurn> first = BatchTurn::Try();
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(FreeElsewhere());
  // Moved, it is held still; given up, the next one takes it.
  BatchTurn moved = std::move(*first);
  first.reset();
  EXPECT_FALSE(FreeElsewhere());
  moved.Release();
  EXPECT_TRUE(FreeElsewhere());
  {
    BatchTurn waited = BatchTurn::Wait();
    EXPECT_FALSE(FreeElsewhere());
  }
  EXPECT_TRUE(FreeElsewhere());
}

}  // namespace
}  // namespace tamwick
