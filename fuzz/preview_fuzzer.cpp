// Holds the browser's preview (browser/preview.h) to its promises on any stored bytes. The input
// is a byte of options (bit 0: the entry is named .tga; bit 1: the entry goes on beyond these
// bytes) and then the entry's bytes, handed over in a buffer of exactly their size. Aborts when
// a text is not well-formed UTF-8, when a picture comes back outside the limits or without its
// pixels, when a failure comes without a reason, or when a hex row is not the row its bytes make.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "browser/preview.h"
#include "fuzz/text_check.h"

namespace {

using tamwick::browser::HexView;
using tamwick::browser::PreviewLimits;

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "preview_fuzzer: %s\n", what);
  std::abort();
}

// Small limits, so that a run stays fast and its memory small, and the limits are met often.
PreviewLimits FuzzLimits() {
  PreviewLimits limits;
  limits.textBytes = 4096;
  limits.hexPage = 256;
  limits.imageSide = 1024;
  limits.imageMemory = 32 << 20;
  limits.shownSide = 256;
  return limits;
}

void CheckText(std::string_view bytes, bool more, const PreviewLimits& limits) {
  const auto text = tamwick::browser::DecodeText(bytes, more, limits);
  if (tamwick::fuzzing::Utf8ErrorAt(text.utf8) != std::string_view::npos) {
    Broken("a text that is not UTF-8");
  }
  if (text.cut != (more || bytes.size() > limits.textBytes)) Broken("a cut text not told");
}

void CheckImage(std::string_view bytes, std::string_view extension, const PreviewLimits& limits) {
  const auto image = tamwick::browser::DecodeImage(bytes, extension, limits);
  if (!image.rgba) {
    if (image.problem.empty()) Broken("a picture that failed without a reason");
    return;
  }
  if (!image.problem.empty()) Broken("a picture with a problem");
  if (image.width == 0 || image.height == 0 || image.width > limits.imageSide ||
      image.height > limits.imageSide) {
    Broken("a picture outside the limits");
  }
  if (image.shownWidth == 0 || image.shownHeight == 0 || image.shownWidth > image.width ||
      image.shownHeight > image.height ||
      std::max(image.shownWidth, image.shownHeight) > limits.shownSide) {
    Broken("a picture kept at sides it should not be");
  }
  // Every pixel is read, so that a buffer shorter than its sides say is found.
  unsigned sum = 0;
  const std::size_t size = std::size_t{4} * image.shownWidth * image.shownHeight;
  for (std::size_t i = 0; i < size; ++i) sum += image.rgba.get()[i];
  if (sum == 0xFFFFFFFF) std::printf("%u\n", sum);
}

void CheckHex(std::string_view bytes, const PreviewLimits& limits) {
  HexView view(0x12345678, bytes.size(), limits);
  while (view.HasMore()) {
    const std::size_t before = view.nextOffset();
    view.Append(bytes.substr(before, view.NextSize()));
    if (view.nextOffset() <= before) Broken("a page that adds nothing");
  }
  if (view.rowCount() != (bytes.size() + 15) / 16) Broken("rows that are not the bytes'");
  for (std::size_t row = 0; row < view.rowCount(); ++row) {
    const std::string line = view.Row(row);
    const std::size_t shown = std::min<std::size_t>(16, bytes.size() - 16 * row);
    if (line.size() != 8 + 1 + 16 * 3 + 1 + 2 + shown) Broken("a row of the wrong length");
    for (const char c : line) {
      if (c < 0x20 || c > 0x7E) Broken("a row that is not printable");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t options = data[0];
  const std::string_view extension = options & 1 ? "tga" : "bin";
  const bool more = (options & 2) != 0;
  // The entry's bytes alone in a buffer of their size, as an archive's held part would be.
  const std::size_t length = size - 1;
  const std::unique_ptr<char[]> entry(new char[length]);
  std::copy(data + 1, data + size, entry.get());
  const std::string_view bytes(entry.get(), length);
  const PreviewLimits limits = FuzzLimits();

  const auto kind = tamwick::browser::ClassifyPreview(bytes, extension);
  CheckText(bytes, more, limits);
  if (kind == tamwick::browser::PreviewKind::kImage || options & 4) {
    CheckImage(bytes, extension, limits);
  }
  if (length <= 4096) CheckHex(bytes, limits);
  return 0;
}
