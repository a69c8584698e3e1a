#include "browser/preview.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "browser/image_decoder.h"
#include "sysutils/utf8.h"

namespace tamwick::browser {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
constexpr char32_t kReplacement = 0xFFFD;

bool StartsWith(std::string_view bytes, std::string_view start) {
  return bytes.substr(0, start.size()) == start;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

std::uint32_t Le16(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

// A picture's signature: PNG, JPEG, GIF, and BMP with a header size one of its versions uses.
bool HasImageSignature(std::string_view head) {
  if (StartsWith(head, "\x89PNG\r\n\x1A\n") || StartsWith(head, "\xFF\xD8\xFF") ||
      StartsWith(head, "GIF87a") || StartsWith(head, "GIF89a")) {
    return true;
  }
  if (!StartsWith(head, "BM") || head.size() < 18) return false;
  const std::uint32_t infoSize = Le16(head, 14) | Le16(head, 16) << 16;
  static constexpr std::array<std::uint32_t, 6> kInfoSizes{12, 40, 52, 56, 108, 124};
  return std::find(kInfoSizes.begin(), kInfoSizes.end(), infoSize) != kInfoSizes.end();
}

// A TGA header whose fields make sense together: a known image type, a colour map only where the
// type has one, sides and a pixel depth that a TGA can have.
bool LooksLikeTga(std::string_view head) {
  if (head.size() < 18) return false;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(head[at]); };
  const unsigned mapType = byte(1);
  const unsigned imageType = byte(2);
  const bool mapped = imageType == 1 || imageType == 9;
  const bool known =
      mapped || imageType == 2 || imageType == 3 || imageType == 10 || imageType == 11;
  if (!known || mapType > 1 || (mapped && mapType != 1)) return false;
  if (mapType == 1) {
    const unsigned mapDepth = byte(7);
    if (mapDepth != 15 && mapDepth != 16 && mapDepth != 24 && mapDepth != 32) return false;
  }
  const unsigned depth = byte(16);
  if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return false;
  return Le16(head, 12) > 0 && Le16(head, 14) > 0;
}

std::uint32_t Be16(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) << 8 | static_cast<unsigned char>(bytes[at + 1]);
}

// Why the decoder this program is built with (stb_image 2.27, as Debian ships it) must not be
// given a JPEG, or nothing. It writes past a Huffman table's end when a table holds more than
// 256 codes, before it looks at anything else; its progressive decoding reads outside its tables
// on some coded data; and a scan that names a table no segment before it defined is decoded
// with tables that were never built. Walks the markers the way the decoder finds them, its
// headers and the coded data between them alike, and looks into every table segment as far as
// its length says, reading zeros past the end as the decoder does.
const char* JpegRefusal(std::string_view jpeg) {
  constexpr unsigned kHuffmanTables = 0xC4;
  constexpr unsigned kProgressiveFrame = 0xC2;
  constexpr unsigned kStartOfScan = 0xDA;
  constexpr unsigned kEndOfImage = 0xD9;
  std::array<bool, 8> defined{};  // DC tables 0 to 3, then AC tables 0 to 3
  const auto byte = [&](std::size_t i) -> unsigned {
    return i < jpeg.size() ? static_cast<unsigned char>(jpeg[i]) : 0;
  };
  std::size_t at = 2;
  while (at + 4 <= jpeg.size()) {
    const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
    // Coded data, a stuffed zero, fill bytes and the markers without a length are passed over.
    if (static_cast<unsigned char>(jpeg[at]) != 0xFF || marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == kEndOfImage) return nullptr;
    if (marker == kProgressiveFrame) return "a progressive JPEG, which the preview does not decode";
    const std::size_t end = at + 2 + Be16(jpeg, at + 2);
    for (std::size_t table = at + 4; marker == kHuffmanTables && table < end;) {
      const unsigned kind = byte(table);
      if ((kind >> 4) <= 1 && (kind & 15) <= 3) defined[(kind >> 4) * 4 + (kind & 15)] = true;
      std::size_t codes = 0;
      for (std::size_t i = 1; i <= 16; ++i) codes += byte(table + i);
      if (codes > 256) return "a Huffman table of more than 256 codes";
      table += 17 + codes;
    }
    for (unsigned i = 0; marker == kStartOfScan && i < byte(at + 4); ++i) {
      const unsigned tables = byte(at + 6 + 2 * i);
      if (!defined[(tables >> 4) & 3] || !defined[4 + (tables & 3)]) {
        return "a scan that uses a Huffman table the picture does not define";
      }
    }
    at = std::max(end, at + 4);
  }
  return nullptr;
}

std::uint32_t Be32(std::string_view bytes, std::size_t at) {
  return Be16(bytes, at) << 16 | Be16(bytes, at + 2);
}

// A PNG without its empty IDAT chunks, which add nothing to the picture; nothing when it has
// none. The decoder copies an empty first IDAT from a null buffer, which C does not allow.
std::optional<std::string> PngWithoutEmptyData(std::string_view png) {
  constexpr std::size_t kSignature = 8;
  constexpr std::size_t kChunkFrame = 12;  // length, type, and the CRC after the data
  std::optional<std::string> kept;
  std::size_t copied = 0;
  // A chunk counts from its length and type on, as the decoder reads them; its CRC may be cut.
  for (std::size_t at = kSignature; at + 8 <= png.size();) {
    const std::uint64_t length = Be32(png, at);
    if (length == 0 && png.substr(at + 4, 4) == "IDAT") {
      if (!kept) kept.emplace();
      kept->append(png.substr(copied, at - copied));
      copied = std::min(at + kChunkFrame, png.size());
    }
    if (length > png.size()) break;
    at += kChunkFrame + static_cast<std::size_t>(length);
  }
  if (kept) kept->append(png.substr(std::min(copied, png.size())));
  return kept;
}

std::uint32_t Le32(std::string_view bytes, std::size_t at) {
  return Le16(bytes, at) | Le16(bytes, at + 2) << 16;
}

// The fewest bytes a picture of these sides can be stored in, in the format its header names,
// and with the depth and the kind of coding it gives; 0 where this does not know. Exact for the
// formats that store pixels as they are, a floor set by the coding's best case for the others:
// deflate makes no more than 1032 bytes of one, a JPEG's block takes two bits at least.
std::uint64_t LeastBytes(std::string_view bytes, std::uint64_t width, std::uint64_t height) {
  const auto byte = [&](std::size_t at) -> unsigned {
    return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0;
  };
  const std::uint64_t pixels = width * height;
  if (StartsWith(bytes, "\x89PNG") && bytes.size() >= 29) {
    static constexpr std::array<unsigned, 7> kChannels{1, 0, 3, 1, 2, 0, 4};
    const unsigned channels = byte(25) < kChannels.size() ? kChannels[byte(25)] : 0;
    const std::uint64_t row = (width * channels * byte(24) + 7) / 8 + 1;
    return row * height / 1032;
  }
  if (StartsWith(bytes, "\xFF\xD8")) return pixels / 256;
  if (StartsWith(bytes, "BM") && bytes.size() >= 30) {
    const std::uint64_t header = Le32(bytes, 14);
    const std::uint64_t depth = header == 12 ? Le16(bytes, 24) : Le16(bytes, 28);
    const std::uint64_t row = (width * depth + 31) / 32 * 4;
    const std::uint64_t start = std::max<std::uint64_t>(Le32(bytes, 10), 14 + header);
    return start + row * (height - 1) + (width * depth + 7) / 8;
  }
  if (StartsWith(bytes, "GIF")) return 0;
  // A TGA: its pixels after the header, the picture's name and the colour map.
  const std::uint64_t start =
      18 + byte(0) + (byte(1) == 1 ? Le16(bytes, 5) * ((byte(7) + 7) / 8) : 0);
  const std::uint64_t pixelBytes = (byte(16) + 7) / 8;
  // Run-length coded: a packet of up to 128 pixels in a byte and one pixel at the least.
  if (byte(2) >= 9) return start + (pixels + 127) / 128 * (1 + pixelBytes);
  return start + pixels * pixelBytes;
}

// The pixels of a picture, `channels` bytes each, as RGBA at `shownWidth` x `shownHeight`:
// each kept pixel the mean of the box of `factor` x `factor` pixels it stands for (cut at the
// right and bottom edges).
std::shared_ptr<const std::uint8_t> ShrunkToRgba(const std::uint8_t* pixels, std::uint32_t width,
                                                 std::uint32_t height, int channels,
                                                 std::uint32_t factor, std::uint32_t shownWidth,
                                                 std::uint32_t shownHeight) {
  const std::size_t rowBytes = std::size_t{4} * shownWidth;
  auto rgba = std::make_shared<std::uint8_t[]>(rowBytes * shownHeight);
  std::vector<std::uint64_t> sums(rowBytes);
  const bool grey = channels < 3;
  const bool alpha = channels == 2 || channels == 4;
  for (std::uint32_t shownY = 0; shownY < shownHeight; ++shownY) {
    std::fill(sums.begin(), sums.end(), 0);
    const std::uint32_t top = shownY * factor;
    const std::uint32_t rows = std::min(factor, height - top);
    for (std::uint32_t y = top; y < top + rows; ++y) {
      const std::uint8_t* p = pixels + std::size_t{y} * width * channels;
      for (std::uint32_t x = 0; x < width; ++x, p += channels) {
        std::uint64_t* sum = &sums[std::size_t{4} * (x / factor)];
        sum[0] += p[0];
        sum[1] += p[grey ? 0 : 1];
        sum[2] += p[grey ? 0 : 2];
        sum[3] += alpha ? p[channels - 1] : 255;
      }
    }
    std::uint8_t* out = rgba.get() + rowBytes * shownY;
    for (std::uint32_t shownX = 0; shownX < shownWidth; ++shownX) {
      const std::uint64_t count = std::uint64_t{rows} * std::min(factor, width - shownX * factor);
      for (int c = 0; c < 4; ++c) {
        const std::uint64_t sum = sums[std::size_t{4} * shownX + c];
        out[4 * shownX + c] = static_cast<std::uint8_t>((sum + count / 2) / count);
      }
    }
  }
  return std::shared_ptr<const std::uint8_t>(rgba, rgba.get());
}

// Whether `bytes` is UTF-8; a character cut by the end counts as one where a limit cut it.
bool IsUtf8(std::string_view bytes, bool cutByLimit) {
  char32_t cp;
  bool cut;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = DecodeUtf8(bytes, i, cp, &cut);
    if (cut) return cutByLimit;
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// A NUL is shown as the replacement character, so that no text ends early where it is shown.
void AppendShown(char32_t cp, std::string& out) {
  AppendCodePoint(cp == 0 ? kReplacement : cp, out);
}

void Utf8Text(std::string_view bytes, bool cutByLimit, std::string& out) {
  char32_t cp;
  bool cut;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = DecodeUtf8(bytes, i, cp, &cut);
    if (cut && cutByLimit) return;
    AppendShown(length == 0 ? kReplacement : cp, out);
    i += std::max<std::size_t>(length, 1);
  }
}

void Utf16Text(std::string_view bytes, bool bigEndian, bool cutByLimit, std::string& out) {
  const auto unit = [&](std::size_t at) -> char32_t {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    return bigEndian ? (first << 8 | second) : (second << 8 | first);
  };
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t u = unit(2 * i);
    const bool high = u >= 0xD800 && u <= 0xDBFF;
    if (high && i + 1 == units && cutByLimit) return;
    if (high && i + 1 < units) {
      const char32_t low = unit(2 * i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendShown(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), out);
        ++i;
        continue;
      }
    }
    AppendShown(u >= 0xD800 && u <= 0xDFFF ? kReplacement : u, out);
  }
  if (bytes.size() % 2 != 0 && !cutByLimit) AppendShown(kReplacement, out);
}

// Control characters a text file does not hold, beside the zero byte, which no text holds.
bool IsBinaryControl(unsigned char c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1B) || c == 0x7F;
}

// Decodes a picture whose header is read and within the limits, and keeps it shrunk to
// limits.shownSide; the decoder's allocations and the kept picture share limits.imageMemory.
ImagePreview Decoded(const std::uint8_t* data, int size, int width, int height,
                     const PreviewLimits& limits) {
  // One picture at a time in the whole program: a decoding no longer awaited (the browser went
  // on to another entry) runs on to its end, and the memory cap holds for all of them at once.
  static std::mutex oneAtATime;
  const std::scoped_lock decoding(oneAtATime);
  ImagePreview image;
  const std::uint32_t side = std::max<std::uint32_t>(limits.shownSide, 1);
  const std::uint32_t factor =
      (static_cast<std::uint32_t>(std::max(width, height)) + side - 1) / side;
  const std::uint32_t shownWidth = (static_cast<std::uint32_t>(width) + factor - 1) / factor;
  const std::uint32_t shownHeight = (static_cast<std::uint32_t>(height) + factor - 1) / factor;
  const std::size_t kept = std::size_t{4} * shownWidth * shownHeight;
  const char* reason = "";
  int channels = 0;
  int decodedWidth = 0;
  int decodedHeight = 0;
  bool ranOut = false;
  std::uint8_t* pixels =
      kept < limits.imageMemory
          ? image_decoder::Decode(data, size, limits.imageMemory - kept, decodedWidth,
                                  decodedHeight, channels, ranOut, reason)
          : nullptr;
  if (pixels != nullptr && (decodedWidth != width || decodedHeight != height)) {
    image_decoder::Free(pixels);
    pixels = nullptr;
  }
  if (pixels == nullptr) {
    image.problem = "the picture cannot be decoded";
    if (reason != nullptr && *reason != '\0') image.problem += std::string(" (") + reason + ")";
    return image;
  }
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.shownWidth = shownWidth;
  image.shownHeight = shownHeight;
  image.cut = ranOut;
  image.rgba =
      ShrunkToRgba(pixels, image.width, image.height, channels, factor, shownWidth, shownHeight);
  image_decoder::Free(pixels);
  return image;
}

}  // namespace

PreviewKind ClassifyPreview(std::string_view head, std::string_view extension) {
  head = head.substr(0, kClassifyBytes);
  if (StartsWith(head, kUtf8Mark) || StartsWith(head, kUtf16LeMark) ||
      StartsWith(head, kUtf16BeMark)) {
    return PreviewKind::kText;
  }
  if (HasImageSignature(head)) return PreviewKind::kImage;
  if (EqualsIgnoringCase(extension, "tga") && LooksLikeTga(head)) return PreviewKind::kImage;
  if (head.find('\0') != std::string_view::npos) return PreviewKind::kHex;
  const auto controls =
      static_cast<std::size_t>(std::count_if(head.begin(), head.end(), [](char c) {
        return IsBinaryControl(static_cast<unsigned char>(c));
      }));
  return controls * 32 > head.size() ? PreviewKind::kHex : PreviewKind::kText;
}

TextPreview DecodeText(std::string_view bytes, bool more, const PreviewLimits& limits) {
  TextPreview text;
  const bool cutByLimit = bytes.size() > limits.textBytes || more;
  bytes = bytes.substr(0, limits.textBytes);
  text.cut = cutByLimit;
  if (StartsWith(bytes, kUtf8Mark)) {
    Utf8Text(bytes.substr(kUtf8Mark.size()), cutByLimit, text.utf8);
  } else if (StartsWith(bytes, kUtf16LeMark) || StartsWith(bytes, kUtf16BeMark)) {
    const bool bigEndian = StartsWith(bytes, kUtf16BeMark);
    text.encoding = bigEndian ? "UTF-16BE" : "UTF-16LE";
    Utf16Text(bytes.substr(2), bigEndian, cutByLimit, text.utf8);
  } else if (IsUtf8(bytes, cutByLimit)) {
    Utf8Text(bytes, cutByLimit, text.utf8);
  } else {
    text.encoding = "Latin-1";
    for (const char c : bytes) AppendShown(static_cast<unsigned char>(c), text.utf8);
  }
  return text;
}

ImagePreview DecodeImage(std::string_view bytes, std::string_view extension,
                         const PreviewLimits& limits) {
  ImagePreview image;
  if (!HasImageSignature(bytes) && !(EqualsIgnoringCase(extension, "tga") && LooksLikeTga(bytes))) {
    image.problem = "not a picture in a format the preview knows";
    return image;
  }
  if (bytes.size() > limits.imageBytes || bytes.size() > INT_MAX) {
    image.problem = "the picture is larger than " + std::to_string(limits.imageBytes >> 20) +
                    " MiB, more than the preview decodes";
    return image;
  }
  if (const char* refusal = StartsWith(bytes, "\xFF\xD8") ? JpegRefusal(bytes) : nullptr) {
    image.problem = std::string("the picture cannot be decoded (") + refusal + ")";
    return image;
  }
  std::optional<std::string> png;
  if (StartsWith(bytes, "\x89PNG")) png = PngWithoutEmptyData(bytes);
  if (png) bytes = *png;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const int size = static_cast<int>(bytes.size());
  int width = 0;
  int height = 0;
  if (!image_decoder::Measure(data, size, width, height)) {
    image.problem = "the picture's header cannot be read";
    return image;
  }
  const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) > limits.imageSide ||
      static_cast<std::uint32_t>(height) > limits.imageSide || pixels * 4 > limits.imageMemory) {
    image.problem = "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels, more than the preview shows";
    return image;
  }
  if (LeastBytes(bytes, width, height) > bytes.size()) {
    image.problem = "the picture's header says " + std::to_string(width) + " x " +
                    std::to_string(height) + " pixels, more than its " +
                    std::to_string(bytes.size()) + " bytes can hold";
    return image;
  }
  return Decoded(data, size, width, height, limits);
}

HexView::HexView(std::int64_t archivePosition, std::uint64_t held, const PreviewLimits& limits)
    : position_(archivePosition), held_(held), page_(std::max<std::size_t>(limits.hexPage, 16)) {
  // Eight digits at least, more where the positions need them.
  const std::uint64_t last =
      static_cast<std::uint64_t>(std::max<std::int64_t>(position_, 0)) + held;
  digits_ = 8;
  while (digits_ < 16 && (last >> (4 * digits_)) != 0) ++digits_;
}

std::size_t HexView::NextSize() const {
  if (ended_ || bytes_.size() >= held_) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(page_, held_ - bytes_.size()));
}

void HexView::Append(std::string_view bytes) {
  const std::size_t asked = NextSize();
  bytes = bytes.substr(0, asked);
  bytes_ += bytes;
  if (bytes.size() < asked) ended_ = true;
}

std::string HexView::Row(std::size_t row) const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const std::size_t start = row * rowBytes_;
  const std::string_view bytes =
      std::string_view(bytes_).substr(std::min(start, bytes_.size()), rowBytes_);
  std::string line;
  const std::uint64_t at = static_cast<std::uint64_t>(position_) + start;
  for (int digit = digits_ - 1; digit >= 0; --digit) line += kDigits[(at >> (4 * digit)) & 0xF];
  line += ' ';
  for (std::size_t i = 0; i < rowBytes_; ++i) {
    line += i == rowBytes_ / 2 ? "  " : " ";
    if (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      line += kDigits[b >> 4];
      line += kDigits[b & 0xF];
    } else {
      line += "  ";
    }
  }
  line += "  ";
  for (const char c : bytes) line += c >= 0x20 && c < 0x7F ? c : '.';
  return line;
}

std::size_t HexView::ByteColumn(std::size_t column) const {
  // The position and a space, then a space before each byte and one more before the row's
  // second half.
  return static_cast<std::size_t>(digits_) + 2 + 3 * column + (column >= rowBytes_ / 2 ? 1 : 0);
}

}  // namespace tamwick::browser
