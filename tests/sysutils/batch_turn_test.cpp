#include "sysutils/batch_turn.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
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

#ifndef _WIN32
// Without a runtime folder the turn's file is in the shared temporary folder, where anyone may
// have made it first: a file there that others may write is not waited on, even while held.
TEST(BatchTurn, AFileInTheTemporaryFolderThatIsNotOursAloneIsPassedOver) {
  testing::TempDir temporary, cache;
  const std::string runtime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("TMPDIR", temporary.str().c_str(), 1);
  ::setenv("XDG_CACHE_HOME", cache.str().c_str(), 1);
  const std::string planted = temporary / ("tamwick-batch-" + std::to_string(::getuid()) + ".lock");
  const int fd = ::open(planted.c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(fd, 0);
  ::fchmod(fd, 0666);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);  // held, as by a program of another user
  std::optional<BatchTurn> turn = BatchTurn::Try();
  EXPECT_TRUE(turn.has_value()) << "waited on a file others may write";
  EXPECT_TRUE(std::filesystem::exists(cache / "tamwick-batch.lock"));
  EXPECT_FALSE(FreeElsewhere()) << "held all the same, in the user's own folder";
  turn.reset();
  ::close(fd);
  ::unsetenv("TMPDIR");
  ::unsetenv("XDG_CACHE_HOME");
  if (!runtime.empty()) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}
#endif

}  // namespace
}  // namespace tamwick
