// Holds the sound decoder (browser/sound_decoder.h) to its promises on any stored bytes, handed
// over in a buffer of exactly their size: a sound refused comes with a reason; one taken has one
// or two channels at a rate within bounds, gives exactly the frames its length says (or fewer
// with the reason), keeps its position with what it gave, and seeks within its length.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "browser/sound_decoder.h"

namespace {

using tamwick::browser::SoundDecoder;

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "sound_decoder_fuzzer: %s\n", what);
  std::abort();
}

// Reads on from the position to the end in blocks of `block` frames; the frames given.
std::int64_t ReadToEnd(SoundDecoder& decoder, std::size_t block) {
  std::vector<std::int16_t> samples(block * 2 + 1, 0x5A5A);
  std::int64_t total = 0;
  while (const std::size_t n = decoder.Read(samples.data(), block)) {
    if (n > block) Broken("more frames than asked for");
    total += static_cast<std::int64_t>(n);
    if (decoder.position() > decoder.length()) Broken("a position past the length");
  }
  if (samples.back() != 0x5A5A) Broken("samples written past the room given");
  return total;
}

void Check(SoundDecoder& d) {
  if (d.channels() < 1 || d.channels() > 2) Broken("a sound of neither one nor two channels");
  if (d.rate() < 1000 || d.rate() > 384000) Broken("a rate out of bounds");
  if (d.length() < 0 || d.length() > 2 * std::int64_t{d.rate()}) Broken("a length past the limit");
  if (d.format().empty()) Broken("a sound without its format's name");
  const std::int64_t given = ReadToEnd(d, 1000);
  if (given != d.position()) Broken("a position that is not the frames given");
  if (given < d.length() && d.problem().empty()) Broken("frames missing without a reason");
  if (!d.Seek(d.length() / 2)) return;
  if (d.position() != d.length() / 2) Broken("a seek that went elsewhere");
  const std::int64_t rest = ReadToEnd(d, 333);
  if (d.position() != d.length() / 2 + rest) Broken("a position that is not the frames given");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto copy = std::make_unique<char[]>(size);
  std::copy(data, data + size, copy.get());
  tamwick::browser::SoundLimits limits;
  limits.seconds = 2;  // small, so that a run stays fast and the limit is met often
  limits.vorbisMemory = 4 << 20;
  auto opened = tamwick::browser::OpenSound(std::string_view(copy.get(), size), limits);
  if (!opened.decoder) {
    if (opened.problem.empty()) Broken("a sound refused without a reason");
    return 0;
  }
  Check(*opened.decoder);
  return 0;
}
