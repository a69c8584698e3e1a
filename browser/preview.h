// The preview of a stored file: its text, its picture, or its bytes in hexadecimal. The bytes are
// the archive's, so nothing here trusts them: the caller hands over no more than the entry's held
// part, texts and pages are cut to a limit, and a picture is decoded only within limits on its
// sides and on the memory the decoder may take (stb_image, built for PNG, JPEG, BMP, GIF and
// TGA only, on an allocator that counts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tamwick::browser {

struct PreviewLimits {
  std::size_t textBytes = 256 * 1024;   // the start of a text that is shown
  std::size_t hexPage = 64 * 1024;      // the bytes a hex page shows, and each "more" adds
  std::size_t imageBytes = 64 << 20;    // a stored picture larger than this is not decoded
  std::uint32_t imageSide = 8192;       // pixels, either side
  std::size_t imageMemory = 320 << 20;  // what decoding may hold at once, the picture kept too
  std::uint32_t shownSide = 2048;       // pixels a side the picture is kept at, shrunk to fit
};

enum class PreviewKind { kText, kImage, kHex };

// How much of an entry's start ClassifyPreview looks at.
inline constexpr std::size_t kClassifyBytes = 4096;

// The kind of preview an entry calls for, from the first bytes of it (up to kClassifyBytes) and
// its extension (as stored, any case): a picture by its signature (TGA has none: by the
// extension and a header that makes sense), a text by a byte-order mark or by holding no zero
// byte and few control characters, anything else in hexadecimal.
PreviewKind ClassifyPreview(std::string_view head, std::string_view extension);

struct TextPreview {
  std::string utf8;
  const char* encoding = "UTF-8";  // "UTF-8", "UTF-16LE", "UTF-16BE" or "Latin-1"
  bool cut = false;                // the entry holds more than is shown
};

// `bytes` is the entry's start, at most limits.textBytes of it (more is cut off); `more` says
// the entry goes on beyond them. UTF-8 and UTF-16 as their byte-order marks say, else UTF-8 when
// the bytes are UTF-8, else Latin-1. What cannot be decoded (a broken sequence, an unpaired
// surrogate, a zero) becomes U+FFFD; a sequence cut by the limit is left out.
TextPreview DecodeText(std::string_view bytes, bool more, const PreviewLimits& limits = {});

struct ImagePreview {
  std::uint32_t width = 0;  // the picture's sides
  std::uint32_t height = 0;
  // The sides it is kept at: its own, or shrunk to limits.shownSide, each kept pixel the mean
  // of the picture's pixels it stands for.
  std::uint32_t shownWidth = 0;
  std::uint32_t shownHeight = 0;
  // shownWidth * shownHeight pixels of red, green, blue and alpha bytes, top row first; null
  // when the picture could not be decoded, and `problem` then says why.
  std::shared_ptr<const std::uint8_t> rgba;
  std::string problem;
  // The bytes end before the pixels do: the decoder asked for more than there is, and what it
  // shows past them (zeros, as it reads them) is not the picture's.
  bool cut = false;
};

// Decodes a whole stored picture (PNG, JPEG, BMP, GIF's first frame, TGA); `extension` lets a TGA
// be taken for one. A picture whose header claims more pixels than its bytes could hold in its
// format is refused before anything is allocated for it. All that decoding holds at once, the
// picture kept included, stays within limits.imageMemory. Safe to call from any thread; one
// picture is decoded at a time.
ImagePreview DecodeImage(std::string_view bytes, std::string_view extension,
                         const PreviewLimits& limits = {});

// The hex view of one entry: 16 bytes a row, each row headed by the position of its first byte
// in the archive. It shows a page at first and a page more each time it is asked; the caller
// reads the bytes it asks for, from the entry's held part.
class HexView {
 public:
  HexView(std::int64_t archivePosition, std::uint64_t held, const PreviewLimits& limits = {});

  // The part of the entry to read next (offset in the entry, bytes); size 0 once all is shown.
  std::uint64_t nextOffset() const { return bytes_.size(); }
  std::size_t NextSize() const;
  // Adds the bytes read for NextSize(); fewer end the view (the archive could not give more).
  void Append(std::string_view bytes);
  bool HasMore() const { return NextSize() > 0; }

  std::size_t rowCount() const { return (bytes_.size() + rowBytes_ - 1) / rowBytes_; }
  // "0001A2B0  48 65 6C 6C 6F 0A 00 01  02 03 04 05 06 07 08 09  Hello..........."
  std::string Row(std::size_t row) const;
  // Where the two digits of byte `column` (0 to 15) of a row begin in Row's text.
  std::size_t ByteColumn(std::size_t column) const;

  // The bytes a row shows: kRowBytes, or kNarrowRowBytes where a row of all of them has no room.
  std::size_t rowBytes() const { return rowBytes_; }
  void SetRowBytes(std::size_t bytes) {
    rowBytes_ = bytes == kRowBytes ? kRowBytes : kNarrowRowBytes;
  }
  // The characters a row of `bytes` bytes takes.
  std::size_t RowWidth(std::size_t bytes) const { return digits_ + 1 + bytes * 4 + 3; }

  static constexpr std::size_t kRowBytes = 16;
  static constexpr std::size_t kNarrowRowBytes = 8;

 private:
  std::int64_t position_;
  std::uint64_t held_;
  std::size_t page_;
  std::string bytes_;
  bool ended_ = false;
  int digits_;  // of the positions
  std::size_t rowBytes_ = kRowBytes;
};

}  // namespace tamwick::browser
