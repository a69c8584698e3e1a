#include "browser/image_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tamwick::browser::image_decoder {
namespace {

// What the decoder in hand may still allocate. Each block carries its size in front, so that a
// block given back returns its bytes to the budget. Every block starts zeroed: the decoder reads
// some of its state before it writes it (the Huffman tables of a JPEG that a scan names and no
// segment defines, the pixels of a TGA or BMP its data does not reach), and what it would read
// is otherwise what the last picture left there. (What a block grows by holds inflated or
// gathered data, read only where written.)
thread_local std::size_t budgetLeft = 0;
constexpr std::size_t kHeader = 16;  // keeps malloc's alignment

void* Allocate(std::size_t size) {
  if (size > budgetLeft) return nullptr;
  // calloc: a large block comes straight from the system, zeroed without being touched.
  auto* block = static_cast<unsigned char*>(std::calloc(1, kHeader + size));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &size, sizeof size);
  budgetLeft -= size;
  return block + kHeader;
}

std::size_t SizeOf(void* p) {
  std::size_t size;
  std::memcpy(&size, static_cast<unsigned char*>(p) - kHeader, sizeof size);
  return size;
}

void Release(void* p) {
  if (p == nullptr) return;
  budgetLeft += SizeOf(p);
  std::free(static_cast<unsigned char*>(p) - kHeader);
}

void* Reallocate(void* p, std::size_t size) {
  if (p == nullptr) return Allocate(size);
  const std::size_t old = SizeOf(p);
  if (size > old && size - old > budgetLeft) return nullptr;
  auto* block = static_cast<unsigned char*>(
      std::realloc(static_cast<unsigned char*>(p) - kHeader, kHeader + size));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &size, sizeof size);
  budgetLeft = budgetLeft + old - size;
  return block + kHeader;
}

}  // namespace
}  // namespace tamwick::browser::image_decoder

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
// An outer bound; the preview holds pictures to its own, smaller limits before decoding.
#define STBI_MAX_DIMENSIONS (1 << 14)
#define STBI_MALLOC(size) tamwick::browser::image_decoder::Allocate(size)
#define STBI_REALLOC(p, size) tamwick::browser::image_decoder::Reallocate(p, size)
#define STBI_FREE(p) tamwick::browser::image_decoder::Release(p)
#include <stb/stb_image.h>

namespace tamwick::browser::image_decoder {

bool Measure(const std::uint8_t* data, int size, int& width, int& height) {
  // Reading a header takes the decoder's state for a JPEG or a GIF, a few dozen KiB.
  budgetLeft = 1 << 20;
  int channels = 0;
  return stbi_info_from_memory(data, size, &width, &height, &channels) != 0;
}

namespace {

// The bytes handed to the decoder through its reading hooks, which tell when it asks for more
// than there is: from memory it would go on reading zeros, and say nothing.
struct Source {
  const std::uint8_t* data;
  int size;
  int at = 0;
  bool ranOut = false;
};

int Read(void* user, char* out, int wanted) {
  auto& source = *static_cast<Source*>(user);
  const int given = std::min(wanted, source.size - source.at);
  if (given <= 0) {
    source.ranOut = true;
    return 0;
  }
  std::memcpy(out, source.data + source.at, static_cast<std::size_t>(given));
  source.at += given;
  return given;
}

void Skip(void* user, int count) {
  auto& source = *static_cast<Source*>(user);
  if (count > source.size - source.at) source.ranOut = true;
  source.at += std::min(count, source.size - source.at);
}

int AtEnd(void* user) {
  const auto& source = *static_cast<Source*>(user);
  return source.at >= source.size;
}

}  // namespace

std::uint8_t* Decode(const std::uint8_t* data, int size, std::size_t budget, int& width,
                     int& height, int& channels, bool& ranOut, const char*& reason) {
  budgetLeft = budget;
  Source source{data, size};
  const stbi_io_callbacks hooks{Read, Skip, AtEnd};
  stbi_uc* pixels = stbi_load_from_callbacks(&hooks, &source, &width, &height, &channels, 0);
  if (pixels == nullptr) reason = stbi_failure_reason();
  ranOut = source.ranOut;
  return pixels;
}

void Free(std::uint8_t* pixels) {
  stbi_image_free(pixels);
}

}  // namespace tamwick::browser::image_decoder
