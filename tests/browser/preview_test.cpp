#include "browser/preview.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/sample_images.h"

namespace tamwick::browser {
namespace {

using testing::SampleImages;

// Without a dot, rfind gives npos, which plus one wraps to 0, and the whole name is returned.
std::string ExtensionOf(const std::string& name) {
  return name.substr(name.rfind('.') + 1);
}

std::vector<std::uint8_t> PixelsOf(const ImagePreview& image) {
  if (!image.rgba) return {};
  return std::vector<std::uint8_t>(image.rgba.get(),
                                   image.rgba.get() + 4 * image.shownWidth * image.shownHeight);
}

TEST(Preview, DecodesAPictureOfEachFormat) {
  for (const auto& sample : SampleImages()) {
    EXPECT_EQ(ClassifyPreview(sample.bytes, ExtensionOf(sample.name)), PreviewKind::kImage)
        << sample.name;
    const ImagePreview image = DecodeImage(sample.bytes, ExtensionOf(sample.name));
    EXPECT_EQ(image.problem, "") << sample.name;
    EXPECT_EQ(image.width, sample.width) << sample.name;
    EXPECT_EQ(image.height, sample.height) << sample.name;
    const std::vector<std::uint8_t> pixels = PixelsOf(image);
    // Must stop the test on a mismatch, as the loop below indexes both vectors by the size of one.
    ASSERT_EQ(pixels.size(), sample.rgba.size()) << sample.name;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      // JPEG rounds its way to the grey.
      EXPECT_NEAR(pixels[i], sample.rgba[i], 1) << sample.name << " byte " << i;
    }
  }
}

// A PNG that says it is `width` x `height` and holds nothing more: the preview must refuse it
// from its header, before anything is allocated for it.
std::string PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  // In a PNG the width lies at byte 16 and the height at byte 20, highest byte first: 8193 becomes
  // 00 00 20 01. The first 33 bytes are the 8-byte signature and the 25-byte IHDR chunk. The
  // chunk's CRC stays that of the sample, so the expected messages rest on the size being reported
  // in spite of it.
  std::string png = SampleImages()[0].bytes;
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<char>(width >> (24 - 8 * i));
    png[20 + i] = static_cast<char>(height >> (24 - 8 * i));
  }
  return png.substr(0, 33);
}

// The sample PNG with an empty IDAT chunk before its own: the same picture.
TEST(Preview, DecodesAPngWithAnEmptyDataChunk) {
  const std::string png = SampleImages()[0].bytes;
  // A chunk starts with its four-byte length, ahead of the type that find() locates.
  const std::size_t idat = png.find("IDAT") - 4;
  // Zero length, type, and the CRC of the type alone. The explicit 12 is needed because the
  // literal starts with zero bytes.
  const std::string empty("\0\0\0\0IDAT\x35\xAF\x06\x1E", 12);
  const ImagePreview image = DecodeImage(png.substr(0, idat) + empty + png.substr(idat), "png");
  EXPECT_EQ(image.problem, "");
  EXPECT_EQ(PixelsOf(image), SampleImages()[0].rgba);
  // Cut inside the empty chunk's CRC: no picture, and a reason.
  EXPECT_EQ(DecodeImage(png.substr(0, idat) + empty.substr(0, 10), "png").problem,
            "the picture cannot be decoded");
}

TEST(Preview, RefusesPicturesBeyondItsLimits) {
  const std::string png = SampleImages()[0].bytes;
  PreviewLimits narrow;
  narrow.imageSide = 1;
  PreviewLimits tight;
  tight.imageMemory = 32;  // room for the pixels, none for the decoding
  PreviewLimits small;
  small.imageBytes = 16;
  PreviewLimits memory;
  memory.imageMemory = 64 << 20;
  // The grey JPEG's first Huffman table (its counts from byte 89 on) made to claim 1430 codes.
  std::string crowded = SampleImages().back().bytes;
  ASSERT_EQ(crowded.substr(84, 2), "\xFF\xC4");
  for (int i = 0; i < 10; ++i) crowded[89 + i] = '\x8F';
  // The grey JPEG as a progressive one, by its frame marker.
  std::string progressive = SampleImages().back().bytes;
  ASSERT_EQ(progressive.substr(71, 2), "\xFF\xC0");
  progressive[72] = '\xC2';
  // The same table's counts cut by the file's end, which the decoder reads on as zeros.
  const std::string cutCrowded = crowded.substr(0, 89) + std::string("\x3F\x00\x3F\xFF\xD9", 5);
  const struct {
    std::string what;
    std::string bytes;
    std::string extension;
    PreviewLimits limits;
    std::string problem;
  } kRefused[] = {
      {"wider than the limit",
       PngHeaderOnly(8193, 1),
       "png",
       {},
       "the picture is 8193 x 1 pixels, more than the preview shows"},
      {"more pixels than the memory", PngHeaderOnly(4096, 4097), "png", memory,
       "the picture is 4096 x 4097 pixels, more than the preview shows"},
      {"a picture its header promised",
       PngHeaderOnly(8192, 8192),
       "png",
       {},
       "the picture's header says 8192 x 8192 pixels, more than its 33 bytes can hold"},
      {"a side over a lowered limit", png, "png", narrow,
       "the picture is 2 x 2 pixels, more than the preview shows"},
      {"a decoder that would need more memory", png, "png", tight,
       "the picture cannot be decoded (outofmem)"},
      {"more stored bytes than decoded", png, "png", small,
       "the picture is larger than 0 MiB, more than the preview decodes"},
      {"no picture at all", "hello", "png", {}, "not a picture in a format the preview knows"},
      {"a JPEG table of more codes than a table holds",
       crowded,
       "jpg",
       {},
       "the picture cannot be decoded (a Huffman table of more than 256 codes)"},
      {"a progressive JPEG",
       progressive,
       "jpg",
       {},
       "the picture cannot be decoded (a progressive JPEG, which the preview does not decode)"},
      {"such a table cut by the end of the file",
       cutCrowded,
       "jpg",
       {},
       "the picture cannot be decoded (a Huffman table of more than 256 codes)"},
      {"a TGA by its name only",
       "hello, not a header of a TGA",
       "tga",
       {},
       "not a picture in a format the preview knows"},
      {"a header cut short", png.substr(0, 20), "png", {}, "the picture's header cannot be read"},
  };
  for (const auto& refused : kRefused) {
    const ImagePreview image = DecodeImage(refused.bytes, refused.extension, refused.limits);
    EXPECT_EQ(image.problem, refused.problem) << refused.what;
    EXPECT_FALSE(image.rgba) << refused.what;
  }
}

// A header that claims more pixels than the bytes after it can hold is refused before anything
// is decoded, whatever the decoder would have made of the missing bytes: the counts of stored
// formats are exact, those of coded ones the coding's best case.
TEST(Preview, RefusesPicturesWhosePixelsAreNotInTheirBytes) {
  // The 24-bit TGA (raw or run-length coded) and the BMP with their sides made 1000 x 1000, and
  // 1000 bytes of pixels after the header.
  const auto claiming = [](std::string picture, std::size_t widthAt, std::size_t heightAt) {
    for (const std::size_t at : {widthAt, heightAt}) {
      picture[at] = static_cast<char>(1000 & 0xFF);
      picture[at + 1] = static_cast<char>(1000 >> 8);
    }
    return picture + std::string(1000, '\x55');
  };
  const std::string tga = claiming(SampleImages()[3].bytes.substr(0, 18), 12, 14);
  const std::string runs = claiming(SampleImages()[4].bytes.substr(0, 18), 12, 14);
  const std::string bmp = claiming(SampleImages()[1].bytes.substr(0, 54), 18, 22);
  // The grey JPEG's frame made 4096 x 4096: 64 KiB at the least, two bits a block.
  std::string jpeg = SampleImages().back().bytes;
  ASSERT_EQ(jpeg.substr(71, 2), "\xFF\xC0");
  jpeg[76] = jpeg[78] = '\x10';
  jpeg[77] = jpeg[79] = '\0';
  const struct {
    std::string what, bytes, extension, problem;
  } kRefused[] = {
      {"a TGA", tga, "tga",
       "the picture's header says 1000 x 1000 pixels, more than its 1018 bytes can hold"},
      {"a run-length coded TGA", runs, "tga",
       "the picture's header says 1000 x 1000 pixels, more than its 1018 bytes can hold"},
      {"a BMP", bmp, "bmp",
       "the picture's header says 1000 x 1000 pixels, more than its 1054 bytes can hold"},
      {"a JPEG", jpeg, "jpg",
       "the picture's header says 4096 x 4096 pixels, more than its " +
           std::to_string(jpeg.size()) + " bytes can hold"},
  };
  for (const auto& refused : kRefused) {
    const ImagePreview image = DecodeImage(refused.bytes, refused.extension);
    EXPECT_EQ(image.problem, refused.problem) << refused.what;
    EXPECT_FALSE(image.rgba) << refused.what;
  }
  // A TGA one byte short of its pixels is refused; with them all, it is shown.
  std::string whole = SampleImages()[3].bytes;
  EXPECT_EQ(DecodeImage(whole.substr(0, whole.size() - 1), "tga").problem,
            "the picture's header says 2 x 2 pixels, more than its 29 bytes can hold");
  EXPECT_EQ(DecodeImage(whole, "tga").problem, "");
}

// A picture whose coded bytes end before its pixels do, past the least its sides need, is shown
// and said to be cut; the decoder's zeros past the end are not taken for the picture's.
TEST(Preview, TellsAPictureWhoseBytesEndBeforeItsPixels) {
  const std::string runs = SampleImages()[4].bytes;  // each row one packet of two pixels
  const std::string gif = SampleImages()[2].bytes;
  const std::string jpeg = SampleImages().back().bytes;
  const struct {
    std::string what, bytes, extension;
    bool cut;
  } kPictures[] = {
      {"a run-length coded TGA without its last pixel", runs.substr(0, runs.size() - 3), "tga",
       true},
      {"a GIF without its last data byte", gif.substr(0, gif.size() - 3), "gif", true},
      {"the whole TGA", runs, "tga", false},
      {"the whole JPEG", jpeg, "jpg", false},
      {"the whole PNG", SampleImages()[0].bytes, "png", false},
  };
  for (const auto& picture : kPictures) {
    const ImagePreview image = DecodeImage(picture.bytes, picture.extension);
    EXPECT_EQ(image.problem, "") << picture.what;
    EXPECT_TRUE(image.rgba) << picture.what;
    EXPECT_EQ(image.cut, picture.cut) << picture.what;
  }
}

// A scan that names a Huffman table no segment defined would be decoded with tables never
// built, from whatever the memory they are given held before.
TEST(Preview, RefusesAJpegScanOnATableItDoesNotDefine) {
  std::string jpeg = SampleImages().back().bytes;
  const std::size_t scan = jpeg.find("\xFF\xDA");
  ASSERT_EQ(jpeg[scan + 6], '\0');
  for (const char tables : {'\x10', '\x01', '\x33'}) {
    jpeg[scan + 6] = tables;
    EXPECT_EQ(DecodeImage(jpeg, "jpg").problem,
              "the picture cannot be decoded (a scan that uses a Huffman table the picture does "
              "not define)")
        << int(tables);
  }
}

// A picture larger than the side it is kept at is shrunk, each kept pixel the mean of those it
// stands for; its own sides are still told.
TEST(Preview, ShrinksAPictureToTheSideItIsKeptAt) {
  PreviewLimits limits;
  limits.shownSide = 1;
  // The mean of red, green, blue and white, in every format that holds them.
  const std::vector<std::uint8_t> mean{128, 128, 128, 255};
  for (const auto& sample : SampleImages()) {
    if (ExtensionOf(sample.name) == "jpg") continue;
    const ImagePreview image = DecodeImage(sample.bytes, ExtensionOf(sample.name), limits);
    EXPECT_EQ(image.problem, "") << sample.name;
    EXPECT_EQ(image.width, 2u) << sample.name;
    EXPECT_EQ(image.shownWidth, 1u) << sample.name;
    EXPECT_EQ(image.shownHeight, 1u) << sample.name;
    ASSERT_TRUE(image.rgba) << sample.name;
    EXPECT_EQ(std::vector<std::uint8_t>(image.rgba.get(), image.rgba.get() + 4), mean)
        << sample.name;
  }
}

// Every picture cut at every length: a picture or a reason, and nothing read past the cut
// (the sanitizers watch the copy the decoder is handed, which ends there).
TEST(Preview, TakesEveryCutOfAPicture) {
  for (const auto& sample : SampleImages()) {
    for (std::size_t length = 0; length < sample.bytes.size(); ++length) {
      const std::unique_ptr<char[]> cut(new char[length + 1]);
      std::memcpy(cut.get(), sample.bytes.data(), length);
      const ImagePreview image =
          DecodeImage(std::string_view(cut.get(), length), ExtensionOf(sample.name));
      // Exactly one of the two must hold: pixels with no problem, or a problem with no pixels.
      // Both together or neither fails.
      EXPECT_NE(!image.rgba, image.problem.empty()) << sample.name << " cut at " << length;
    }
  }
}

TEST(Preview, TellsTextFromBinaryAndPictures) {
  // A TGA has no signature at its start, so both the extension and a plausible header are asked
  // for; the rows below take each away in turn.
  std::string tga = SampleImages()[3].bytes;
  std::string badTga = tga;
  badTga[2] = 7;  // no such image type
  // Strings with zero bytes carry an explicit length, or they would end at the first zero. A
  // UTF-16 mark makes zeros acceptable as text, while without one a single zero byte means hex.
  const struct {
    std::string what;
    std::string head;
    std::string extension;
    PreviewKind kind;
  } kHeads[] = {
      {"plain text", "hello,\r\n\tworld\f\x1B[0m", "txt", PreviewKind::kText},
      {"Latin-1 text", "caf\xE9 cr\xE8me", "", PreviewKind::kText},
      {"UTF-16 with a mark, zeros and all", std::string("\xFF\xFEh\0i\0", 6), "",
       PreviewKind::kText},
      {"UTF-8 with a mark", "\xEF\xBB\xBFtext", "", PreviewKind::kText},
      {"an empty file", "", "", PreviewKind::kText},
      {"a zero byte", std::string("MZ\x90\0\3\0", 6), "exe", PreviewKind::kHex},
      {"many control characters", "a\x01\x02\x03\x04\x05", "", PreviewKind::kHex},
      {"a PNG by any name", SampleImages()[0].bytes, "dat", PreviewKind::kImage},
      {"a TGA by its name", tga, "TGA", PreviewKind::kImage},
      {"a TGA header by another name", tga, "dat", PreviewKind::kHex},
      {"a TGA name on a header that is none", badTga, "tga", PreviewKind::kHex},
      {"text that starts like a BMP", "BMW and other cars", "", PreviewKind::kText},
  };
  for (const auto& head : kHeads) {
    EXPECT_EQ(ClassifyPreview(head.head, head.extension), head.kind) << head.what;
  }
}

TEST(Preview, DecodesTextToUtf8) {
  PreviewLimits limits;
  // Eight bytes, counted before decoding and with any mark included. "abcdef" and a two-byte
  // character just fit; after "abcdefg" the limit falls inside the character, which is dropped
  // whole. In the last UTF-16 row it falls between the halves of a pair, and the first half goes
  // too.
  limits.textBytes = 8;
  const struct {
    std::string what;
    std::string bytes;
    // Says that the source continues after these bytes, so the result counts as cut even when they
    // are fewer than the limit.
    bool more;
    // A broken sequence after a UTF-8 mark becomes U+FFFD, whereas without the mark the whole text
    // is taken as Latin-1.
    std::string text;
    std::string encoding;
    bool cut;
  } kTexts[] = {
      {"UTF-8 without its mark", "\xEF\xBB\xBFg\xC3\xBC\xC3\x9F", false, "g\xC3\xBC\xC3\x9F",
       "UTF-8", false},
      {"UTF-8 cut inside a character", "abcdef\xC3\xBC", false, "abcdef\xC3\xBC", "UTF-8", false},
      {"UTF-8 cut by the limit", "abcdefg\xC3\xBCx", false, "abcdefg", "UTF-8", true},
      {"a broken sequence after the mark",
       "\xEF\xBB\xBF"
       "a\xC3(b",
       false, "a\xEF\xBF\xBD(b", "UTF-8", false},
      {"a broken sequence without it", "a\xC3(b", false, "a\xC3\x83(b", "Latin-1", false},
      {"Latin-1", "caf\xE9", false, "caf\xC3\xA9", "Latin-1", false},
      {"UTF-16LE with a pair", std::string("\xFF\xFEh\0\x3D\xD8\x00\xDE", 8), false,
       "h\xF0\x9F\x98\x80", "UTF-16LE", false},
      {"UTF-16BE, an unpaired half, a zero", std::string("\xFE\xFF\xD8\x00\0a\0\0", 8), false,
       "\xEF\xBF\xBD"
       "a\xEF\xBF\xBD",
       "UTF-16BE", false},
      {"UTF-16 cut by the limit inside a pair", std::string("\xFF\xFEh\0i\0\x3D\xD8\x00\xDE", 10),
       false, "hi", "UTF-16LE", true},
      {"a text the entry goes on beyond", "short", true, "short", "UTF-8", true},
  };
  for (const auto& text : kTexts) {
    const TextPreview preview = DecodeText(text.bytes, text.more, limits);
    EXPECT_EQ(preview.utf8, text.text) << text.what;
    // The encoding is a C string, so its characters are compared, not its address.
    EXPECT_STREQ(preview.encoding, text.encoding.c_str()) << text.what;
    EXPECT_EQ(preview.cut, text.cut) << text.what;
  }
}

TEST(Preview, HexViewShowsArchivePositionsPageByPage) {
  PreviewLimits limits;
  // A page of two 16-byte rows, so the 50 bytes arrive as 32 and then 18.
  limits.hexPage = 32;
  std::string bytes = "Hello, world!\n";
  bytes += std::string("\0\x01\x7F\xFF", 4);
  bytes += std::string(50 - bytes.size(), 'z');
  HexView view(0x1234, bytes.size(), limits);
  EXPECT_EQ(view.nextOffset(), 0u);
  EXPECT_EQ(view.NextSize(), 32u);
  view.Append(bytes.substr(0, view.NextSize()));
  EXPECT_EQ(view.rowCount(), 2u);
  EXPECT_EQ(view.Row(0),
            "00001234  48 65 6C 6C 6F 2C 20 77  6F 72 6C 64 21 0A 00 01  Hello, world!...");
  EXPECT_EQ(view.Row(1),
            "00001244  7F FF 7A 7A 7A 7A 7A 7A  7A 7A 7A 7A 7A 7A 7A 7A  ..zzzzzzzzzzzzzz");
  ASSERT_TRUE(view.HasMore());
  EXPECT_EQ(view.nextOffset(), 32u);
  EXPECT_EQ(view.NextSize(), 18u);
  view.Append(bytes.substr(32));
  EXPECT_FALSE(view.HasMore());
  EXPECT_EQ(view.rowCount(), 4u);
  // The row starts at 0x1234 + 48 = 0x1264 and holds the last two bytes; blanks fill the rest so
  // that the text column stays in line.
  EXPECT_EQ(view.Row(3), "00001264  7A 7A                                             zz");

  // A page the archive could not give whole ends the view where it ends.
  HexView broken(0, 100, limits);
  // Three bytes where a page of 32 was due: a short page is taken as the end, although the view
  // was announced with 100.
  broken.Append("abc");
  EXPECT_FALSE(broken.HasMore());
  EXPECT_EQ(broken.rowCount(), 1u);
  // Positions past eight digits get the digits they need.
  HexView far(0x7FFFFFFF, 0x100000000ull, limits);
  // The width follows the last position of the view, 0x17FFFFFFE, not that of the row: the first
  // row would fit in eight digits but gets nine.
  far.Append(std::string(16, 'a'));
  EXPECT_EQ(far.Row(0).substr(0, 10), "07FFFFFFF ");
}

}  // namespace
}  // namespace tamwick::browser
