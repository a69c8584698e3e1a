// The copy window that every disk copies stored files through, over an archive in memory that
// counts its reads.
#include "archive/disk/copy_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tamwick::testing {
namespace {

constexpr auto kWindow = static_cast<std::int64_t>(CopyWindow::kSize);
constexpr SystemError kShrank = 1234;

// Bytes that differ from their neighbours' for a long way, so that a byte from the wrong place
// shows.
std::string Numbered(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i ^ (i >> 8) ^ (i >> 16));
  return bytes;
}

class CountedArchive : public ArchiveFile {
 public:
  explicit CountedArchive(std::string bytes) : bytes_(std::move(bytes)) {}

  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }

  ReadResult ReadAt(std::int64_t pos, void* dst, std::size_t size) override {
    ++reads;
    ReadResult result;
    if (pos >= Size()) return result;
    result.got = std::min(size, bytes_.size() - static_cast<std::size_t>(pos));
    std::copy_n(bytes_.data() + pos, result.got, static_cast<char*>(dst));
    return result;
  }

  CopyResult CopyTo(OutputFile&, std::int64_t, std::uint64_t, CopyWatch&) override { return {}; }

  const std::string& bytes() const { return bytes_; }
  int reads = 0;

 private:
  std::string bytes_;
};

class Collected : public OutputFile {
 public:
  SystemError Write(const char* data, std::size_t size) override {
    writes.emplace_back(data, size);
    return 0;
  }
  std::string All() const {
    std::string all;
    for (const std::string& w : writes) all += w;
    return all;
  }
  std::vector<std::string> writes;
};

// Stops the copy once `after` bytes are out; never when it is zero.
class StopAfter : public CopyWatch {
 public:
  explicit StopAfter(std::uint64_t after) : after_(after) {}
  bool Abandon(std::uint64_t copied) override {
    asked.push_back(copied);
    return after_ != 0 && copied >= after_;
  }
  std::vector<std::uint64_t> asked;

 private:
  std::uint64_t after_;
};

struct Copied {
  CopyResult result;
  std::int64_t stoppedAt = 0;
  Collected out;
};

Copied Copy(CopyWindow& window, CountedArchive& archive, std::int64_t start, std::int64_t end,
            CopyWatch& watch) {
  Copied c;
  c.stoppedAt = start;
  window.Copy(archive, c.out, c.stoppedAt, end, watch, c.result);
  return c;
}

// Files copied one after another, as a directory in storage order lists them: each goes out in
// one write when it fits the window, and the archive is read again only where the window does
// not hold a file whole.
TEST(CopyWindow, ReadsOnlyWhereTheWindowDoesNotHoldAFileWhole) {
  struct Case {
    const char* what;
    std::int64_t start, end;
    int reads;  // of the archive, counted from the start of the run
    std::size_t writes;
  } cases[] = {
      {"a first small file fills the window", 10, 110, 1, 1},
      {"the next small file comes out of it", 110, 4000, 1, 1},
      {"a file that the window holds only in part is read from its start", kWindow - 100,
       kWindow + 100, 2, 1},
      {"one that starts in the window it just read comes out of it", kWindow + 100, kWindow + 5000,
       2, 1},
      {"a file larger than the window goes in pieces of it", 2 * kWindow, 3 * kWindow + kWindow / 2,
       4, 2},
  };
  CountedArchive archive(Numbered(4 * CopyWindow::kSize));
  CopyWindow window(kShrank);
  StopAfter never(0);
  for (const Case& c : cases) {
    const Copied copied = Copy(window, archive, c.start, c.end, never);
    const auto size = static_cast<std::size_t>(c.end - c.start);
    EXPECT_EQ(copied.result.error, 0) << c.what;
    EXPECT_EQ(copied.result.copied, size) << c.what;
    EXPECT_EQ(copied.stoppedAt, c.end) << c.what;
    EXPECT_EQ(copied.out.All(), archive.bytes().substr(static_cast<std::size_t>(c.start), size))
        << c.what;
    EXPECT_EQ(archive.reads, c.reads) << c.what;
    EXPECT_EQ(copied.out.writes.size(), c.writes) << c.what;
  }
}

TEST(CopyWindow, AnArchiveThatEndsTooSoonGivesWhatItHoldsAndTheDisksWord) {
  CountedArchive archive(Numbered(CopyWindow::kSize + 300));
  CopyWindow window(kShrank);
  StopAfter never(0);
  const Copied copied = Copy(window, archive, 200, kWindow + 1000, never);
  EXPECT_EQ(copied.result.error, kShrank);
  EXPECT_EQ(copied.result.copied, CopyWindow::kSize + 100);
  EXPECT_EQ(copied.stoppedAt, kWindow + 300);
  EXPECT_EQ(copied.out.All(), archive.bytes().substr(200));
}

TEST(CopyWindow, TheWatchIsAskedBetweenPiecesAndCanStopTheCopy) {
  CountedArchive archive(Numbered(3 * CopyWindow::kSize));
  CopyWindow window(kShrank);
  StopAfter stop(1);
  const Copied copied = Copy(window, archive, 0, 3 * kWindow, stop);
  EXPECT_TRUE(copied.result.abandoned);
  EXPECT_EQ(copied.result.copied, CopyWindow::kSize);
  EXPECT_EQ(stop.asked, std::vector<std::uint64_t>{CopyWindow::kSize});
  EXPECT_EQ(copied.stoppedAt, kWindow);
}

// What the buffer held before it was lent is not copied again from it.
TEST(CopyWindow, ALentBufferIsReadAgainBeforeItsBytesGoOut) {
  CountedArchive archive(Numbered(CopyWindow::kSize));
  CopyWindow window(kShrank);
  StopAfter never(0);
  Copy(window, archive, 0, 100, never);
  const std::span<char> lent = window.Lend();
  EXPECT_EQ(lent.size(), CopyWindow::kSize);
  std::fill(lent.begin(), lent.end(), 'x');
  const Copied copied = Copy(window, archive, 100, 200, never);
  EXPECT_EQ(copied.out.All(), archive.bytes().substr(100, 100));
  EXPECT_EQ(archive.reads, 2);
}

}  // namespace
}  // namespace tamwick::testing
