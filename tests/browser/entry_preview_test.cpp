/*
 * Builds one archive with an entry for each outcome of PreviewEntry and compares kind, content and
 * note. The archive goes through a real file and ArchiveIndex, so names, offsets and sizes are the
 * ones the index reports.
 */
#include "browser/entry_preview.h"

#include <gtest/gtest.h>

#include "tests/support/sample_images.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace tamwick::browser {
namespace {

using testing::U16;

TEST(EntryPreview, ShowsEachEntryAsItsBytesCallFor) {
  testing::TempDir dir;
  testing::ArchivePlan layout;
  const std::string png = testing::SampleImages()[0].bytes;
  layout.entries = {
      {U16("notes.txt"), "caf\xE9\n"},
      {U16("pic.PNG"), png},
      {U16("data.bin"), std::string("\0\1\2\3", 4)},
      {U16("broken.png"), png.substr(0, 40)},
      {U16("../escape.txt"), "out"},
      {U16("dir/"), ""},
      {U16("cut.txt"), "cut"},
  };
  // The last entry claims 1 MiB but stores three bytes, so it reaches past the end of the archive.
  layout.entries.back().dataSize = 1 << 20;
  const std::string archive = dir / "Data.rwd";
  testing::WriteFile(archive, testing::BuildArchive(layout));
  ArchiveIndex index;
  ASSERT_EQ(index.Open(archive), OpenStatus::kOk);
  // The bytes from the start of entry 6, cut.txt, to the archive's end; computed, because the
  // directory behind the data counts too.
  const auto held = std::to_string(index.archiveSize() - index.Offset(6));

  // One row for each entry of the layout, in the same order, since the entry id is the index here.
  // Add to both together.
  const struct {
    PreviewKind kind;
    std::string shown;  // the text, "WxH" of a picture, or the first hex row's bytes
    std::string note;
  } kPreviews[] = {
      {PreviewKind::kText, "caf\xC3\xA9\n", ""},
      {PreviewKind::kImage, "2x2", ""},
      {PreviewKind::kHex, "00 01 02 03", ""},
      {PreviewKind::kHex, "89 50 4E 47", "the picture cannot be decoded"},
      {PreviewKind::kText, "out", "Refused: the name leads out of the target folder"},
      {PreviewKind::kText, "", "a folder"},
      // What the archive holds from its start: "cut", then the directory, which is no text.
      {PreviewKind::kHex, "63 75 74",
       "Incomplete: the archive holds " + held + " of its 1048576 bytes"},
  };
  for (EntryId id = 0; id < index.entryCount(); ++id) {
    const EntryPreview preview = PreviewEntry(index, id);
    const auto& expected = kPreviews[id];
    EXPECT_EQ(preview.kind, expected.kind) << id;
    // Only the start of the note is compared, so a decoder's reason may follow, and an empty
    // expectation accepts any note.
    EXPECT_EQ(preview.note.substr(0, expected.note.size()), expected.note) << id;
    switch (preview.kind) {
      case PreviewKind::kText:
        EXPECT_EQ(preview.text.utf8, expected.shown) << id;
        break;
      case PreviewKind::kImage:
        EXPECT_EQ(std::to_string(preview.image.width) + "x" + std::to_string(preview.image.height),
                  expected.shown);
        break;
      case PreviewKind::kHex:
        ASSERT_TRUE(preview.hex) << id;
        // A row opens with eight hex digits and two spaces, so the bytes start at column 10.
        EXPECT_EQ(preview.hex->Row(0).substr(10, expected.shown.size()), expected.shown) << id;
        // Rows are headed by archive positions.
        EXPECT_EQ(std::stoll(preview.hex->Row(0).substr(0, 8), nullptr, 16), index.Offset(id));
        break;
    }
  }
}

}  // namespace
}  // namespace tamwick::browser
