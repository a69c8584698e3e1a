#include "tests/support/sample_images.h"

#include <array>
#include <utility>

namespace tamwick::testing {
namespace {

using Pixel = std::array<std::uint8_t, 3>;
constexpr std::array<Pixel, 4> kPixels{{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}};

void Le16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8 & 0xFF);
}
void Le32(std::string& out, std::uint32_t v) {
  Le16(out, v & 0xFFFF);
  Le16(out, v >> 16);
}
void Be32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift & 0xFF);
}

std::vector<std::uint8_t> Rgba() {
  std::vector<std::uint8_t> rgba;
  for (const Pixel& p : kPixels) rgba.insert(rgba.end(), {p[0], p[1], p[2], 255});
  return rgba;
}

std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  return ~crc;
}

void PngChunk(std::string& png, const std::string& type, const std::string& data) {
  Be32(png, static_cast<std::uint32_t>(data.size()));
  png += type + data;
  Be32(png, Crc32(type + data));
}

// Rows of RGBA with filter 0, in one stored (uncompressed) deflate block.
std::string Png() {
  std::string raw;
  for (int row = 0; row < 2; ++row) {
    raw += '\0';
    for (int col = 0; col < 2; ++col) {
      const Pixel& p = kPixels[2 * row + col];
      raw += {static_cast<char>(p[0]), static_cast<char>(p[1]), static_cast<char>(p[2]),
              static_cast<char>(255)};
    }
  }
  std::string zlib = "\x78\x01";
  zlib += '\x01';  // the last block, stored
  Le16(zlib, static_cast<std::uint32_t>(raw.size()));
  Le16(zlib, ~static_cast<std::uint32_t>(raw.size()) & 0xFFFF);
  zlib += raw;
  std::uint32_t a = 1, b = 0;
  for (const char c : raw) {
    a = (a + static_cast<unsigned char>(c)) % 65521;
    b = (b + a) % 65521;
  }
  Be32(zlib, b << 16 | a);
  std::string header;
  Be32(header, 2);
  Be32(header, 2);
  header += {8, 6, 0, 0, 0};  // 8 bits, RGBA, deflate, filter 0, no interlace
  std::string png = "\x89PNG\r\n\x1A\n";
  PngChunk(png, "IHDR", header);
  PngChunk(png, "IDAT", zlib);
  PngChunk(png, "IEND", "");
  return png;
}

// 24 bits, rows bottom up, each padded to four bytes.
std::string Bmp() {
  std::string pixels;
  for (int row = 1; row >= 0; --row) {
    for (int col = 0; col < 2; ++col) {
      const Pixel& p = kPixels[2 * row + col];
      pixels += {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0])};
    }
    pixels += std::string(2, '\0');
  }
  std::string bmp = "BM";
  Le32(bmp, static_cast<std::uint32_t>(14 + 40 + pixels.size()));
  Le32(bmp, 0);
  Le32(bmp, 14 + 40);
  Le32(bmp, 40);
  Le32(bmp, 2);
  Le32(bmp, 2);
  Le16(bmp, 1);
  Le16(bmp, 24);
  for (int i = 0; i < 6; ++i) Le32(bmp, 0);
  return bmp + pixels;
}

// Four colours; every code follows a clear code, so that the code size never grows.
std::string Gif() {
  std::string gif = "GIF89a";
  Le16(gif, 2);
  Le16(gif, 2);
  gif += {static_cast<char>(0x81), 0, 0};  // a global table of 4 colours
  for (const Pixel& p : kPixels) {
    gif += {static_cast<char>(p[0]), static_cast<char>(p[1]), static_cast<char>(p[2])};
  }
  gif += ',';
  Le16(gif, 0);
  Le16(gif, 0);
  Le16(gif, 2);
  Le16(gif, 2);
  gif += '\0';
  gif += '\2';  // minimum code size: codes of 3 bits, clear 4, end 5
  std::uint32_t bits = 0;
  int count = 0;
  std::string data;
  const auto put = [&](std::uint32_t code) {
    bits |= code << count;
    count += 3;
    while (count >= 8) {
      data += static_cast<char>(bits & 0xFF);
      bits >>= 8;
      count -= 8;
    }
  };
  for (std::uint32_t i = 0; i < 4; ++i) {
    put(4);
    put(i);
  }
  put(5);
  if (count > 0) data += static_cast<char>(bits & 0xFF);
  gif += static_cast<char>(data.size());
  gif += data;
  gif += '\0';
  gif += ';';
  return gif;
}

// 24 bits, rows bottom up; `runs` codes each row as one raw packet of two pixels.
std::string Tga(bool runs) {
  std::string tga = {0, 0, static_cast<char>(runs ? 10 : 2), 0, 0, 0, 0, 0};
  Le16(tga, 0);
  Le16(tga, 0);
  Le16(tga, 2);
  Le16(tga, 2);
  tga += {24, 0};
  for (int row = 1; row >= 0; --row) {
    if (runs) tga += '\1';
    for (int col = 0; col < 2; ++col) {
      const Pixel& p = kPixels[2 * row + col];
      tga += {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0])};
    }
  }
  return tga;
}

// One 8 x 8 block of one grey component: every coefficient 0, so that the one Huffman code of
// each table (length 1, "0") says "DC difference 0" and "end of block".
std::string Jpeg() {
  std::string jpeg = "\xFF\xD8";
  jpeg += "\xFF\xDB";  // lengths are big-endian
  jpeg += {0, 67, 0};
  jpeg += std::string(64, '\1');
  jpeg += "\xFF\xC0";
  jpeg += {0, 11, 8, 0, 8, 0, 8, 1, 1, 0x11, 0};
  for (const char tableClass : {'\x00', '\x10'}) {
    jpeg += "\xFF\xC4";
    jpeg += {0, 20, tableClass, 1};
    jpeg += std::string(15, '\0');
    jpeg += '\0';
  }
  jpeg += "\xFF\xDA";
  jpeg += {0, 8, 1, 1, 0, 0, 63, 0};
  jpeg += '\x3F';  // "0" (DC), "0" (end of block), then ones to the byte's end
  jpeg += "\xFF\xD9";
  return jpeg;
}

// Deflate's bits, first bit first; a Huffman code goes out from its top bit.
class BitWriter {
 public:
  void Put(std::uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) Bit(value >> i & 1);
  }
  void PutCode(std::uint32_t code, int bits) {
    for (int i = bits - 1; i >= 0; --i) Bit(code >> i & 1);
  }
  std::string Done() {
    if (count_ > 0) bytes_ += static_cast<char>(byte_);
    return std::move(bytes_);
  }

 private:
  void Bit(std::uint32_t bit) {
    byte_ |= bit << count_;
    if (++count_ == 8) {
      bytes_ += static_cast<char>(byte_);
      byte_ = 0;
      count_ = 0;
    }
  }
  std::string bytes_;
  std::uint32_t byte_ = 0;
  int count_ = 0;
};

}  // namespace

std::string BlackPng(std::uint32_t width, std::uint32_t height) {
  // Every byte of the rows (filter bytes and pixels) is 0: one literal, then copies of 258 bytes
  // from one back, in deflate's fixed codes: 13 bits for each 258 bytes.
  const std::uint64_t total = (std::uint64_t{width} + 1) * height;
  BitWriter bits;
  bits.Put(1, 1);  // the last block
  bits.Put(1, 2);  // fixed codes
  const auto literalZero = [&bits] { bits.PutCode(0x30, 8); };
  literalZero();
  std::uint64_t left = total - 1;
  for (; left >= 258; left -= 258) {
    bits.PutCode(0xC5, 8);  // length 258
    bits.PutCode(0, 5);     // distance 1
  }
  for (; left > 0; --left) literalZero();
  bits.PutCode(0, 7);  // end of block
  std::string zlib = "\x78\x01" + bits.Done();
  Be32(zlib, static_cast<std::uint32_t>(total % 65521) << 16 | 1);
  std::string header;
  Be32(header, width);
  Be32(header, height);
  header += {8, 0, 0, 0, 0};  // 8 bits, grey, deflate, filter 0, no interlace
  std::string png = "\x89PNG\r\n\x1A\n";
  PngChunk(png, "IHDR", header);
  PngChunk(png, "IDAT", zlib);
  PngChunk(png, "IEND", "");
  return png;
}

std::vector<SampleImage> SampleImages() {
  std::vector<SampleImage> images = {
      {"red.png", Png(), 2, 2, Rgba()},      {"red.bmp", Bmp(), 2, 2, Rgba()},
      {"red.gif", Gif(), 2, 2, Rgba()},      {"red.tga", Tga(false), 2, 2, Rgba()},
      {"runs.tga", Tga(true), 2, 2, Rgba()}, {"grey.jpg", Jpeg(), 8, 8, {}},
  };
  for (int i = 0; i < 64; ++i)
    images.back().rgba.insert(images.back().rgba.end(), {128, 128, 128, 255});
  return images;
}

}  // namespace tamwick::testing
