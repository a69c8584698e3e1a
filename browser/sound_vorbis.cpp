/*
 * Opens an Ogg Vorbis file held in memory and plays it through stb_vorbis. Open gives the library
 * one buffer of a fixed size, finds the length, goes back to the start and passes buffer and
 * handle to a VorbisDecoder. WalkPages reads the Ogg pages on its own to tell whether the file is
 * whole, and supplies a length when the library finds none. The file's bytes are not copied here,
 * so they must outlive the decoder.
 */
#include "browser/sound_vorbis.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb/stb_vorbis.h>

namespace tamwick::browser::sound_vorbis {
namespace {

struct PageWalk {
  bool whole = false;            // the pages run whole to the end, and the last ends the stream
  std::int64_t lastGranule = 0;  // the position after the last frame a whole page completes
};

// A file cut short ends part way through a page, or on one that is not the last.
PageWalk WalkPages(std::string_view bytes) {
  PageWalk walk;
  std::size_t at = 0;
  bool last = false;
  while (at < bytes.size()) {
    // 27 bytes are the fixed part of a page header; the last of them counts the segments.
    if (bytes.size() - at < 27 || bytes.substr(at, 4) != "OggS") return walk;
    const auto* page = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    const std::size_t segments = page[26];
    if (bytes.size() - at < 27 + segments) return walk;
    std::size_t size = 27 + segments;
    // The body is as long as the segment table's entries add up to: segments of 255 and 10 make a
    // page of 27 + 2 + 265 = 294 bytes.
    for (std::size_t i = 0; i < segments; ++i) size += page[27 + i];
    if (bytes.size() - at < size) return walk;
    std::uint64_t granule = 0;
    for (int i = 7; i >= 0; --i) granule = granule << 8 | page[6 + i];
    // Ogg marks a page on which no packet ends with all bits set; the bound keeps that and other
    // absurd positions out of the maximum.
    if (granule < (std::uint64_t{1} << 40)) {
      walk.lastGranule = std::max(walk.lastGranule, static_cast<std::int64_t>(granule));
    }
    // Overwritten page by page, so in the end it tells whether the final page carries the
    // end-of-stream flag.
    last = (page[5] & 4) != 0;
    at += size;
  }
  walk.whole = last;
  return walk;
}

struct Closer {
  void operator()(stb_vorbis* v) const { stb_vorbis_close(v); }
};

class VorbisDecoder : public SoundDecoder {
 public:
  VorbisDecoder(std::unique_ptr<char[]> memory, std::unique_ptr<stb_vorbis, Closer> vorbis,
                std::int64_t length, int rate, int channels)
      : memory_(std::move(memory)), vorbis_(std::move(vorbis)) {
    length_ = length;
    rate_ = rate;
    channels_ = channels;
    format_ = "Vorbis";
  }

  std::size_t Read(std::int16_t* samples, std::size_t frames) override {
    // Half of the int range, because the library takes a count of samples, which for two channels
    // is twice the frames.
    const std::int64_t want =
        std::min<std::int64_t>({length_ - position_, static_cast<std::int64_t>(frames),
                                std::numeric_limits<int>::max() / 2});
    if (want <= 0) return 0;
    // Takes a count of samples but returns frames, perhaps fewer than were asked for; the position
    // moves by what came.
    const int given = stb_vorbis_get_samples_short_interleaved(vorbis_.get(), channels_, samples,
                                                               static_cast<int>(want) * channels_);
    // Nothing came although the length promises more. A problem noted at opening is kept.
    if (given <= 0) {
      if (problem_.empty()) problem_ = "cut short";
      return 0;
    }
    position_ += given;
    return static_cast<std::size_t>(given);
  }

  bool Seek(std::int64_t frame) override {
    frame = std::clamp<std::int64_t>(frame, 0, length_);
    // The position changes after the library has moved, so a failed seek leaves it as it was.
    if (stb_vorbis_seek(vorbis_.get(), static_cast<unsigned>(frame)) == 0) return false;
    position_ = frame;
    return true;
  }

  void SetProblem(std::string problem) { problem_ = std::move(problem); }

 private:
  // Declared before vorbis_ so that it is destroyed after it: stb_vorbis_close still works on this
  // memory.
  std::unique_ptr<char[]> memory_;  // every allocation stb_vorbis makes comes from here
  std::unique_ptr<stb_vorbis, Closer> vorbis_;
};

}  // namespace

// Takes the largest unit that divides the limit evenly: 10800 gives "3 hours", 5400 "90 minutes"
// and 3601 "3601 seconds".
std::string TooLong(const SoundLimits& limits) {
  const std::int64_t s = limits.seconds;
  const auto count = [](std::int64_t n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
  };
  const std::string span = s % 3600 == 0 ? count(s / 3600, "hour")
                           : s % 60 == 0 ? count(s / 60, "minute")
                                         : count(s, "second");
  return "a sound longer than " + span;
}

OpenedSound Open(std::string_view bytes, const SoundLimits& limits) {
  OpenedSound opened;
  // stb_vorbis takes the size of its buffer as an int.
  const std::size_t memorySize =
      std::min<std::size_t>(limits.vorbisMemory, std::numeric_limits<int>::max());
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    opened.problem = "an Ogg file too large to play";
    return opened;
  }
  auto memory = std::make_unique_for_overwrite<char[]>(memorySize);
  const stb_vorbis_alloc alloc{memory.get(), static_cast<int>(memorySize)};
  int error = 0;
  std::unique_ptr<stb_vorbis, Closer> vorbis(
      stb_vorbis_open_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                             static_cast<int>(bytes.size()), &error, &alloc));
  if (!vorbis) {
    opened.problem = error == VORBIS_outofmem ? "an Ogg Vorbis file that needs too much memory"
                                              : "not an Ogg Vorbis file that can be decoded";
    return opened;
  }
  const stb_vorbis_info info = stb_vorbis_get_info(vorbis.get());
  if (info.sample_rate < 1000 || info.sample_rate > 384000) {
    opened.problem =
        "an Ogg Vorbis file at " + std::to_string(info.sample_rate) + " samples a second";
    return opened;
  }
  // The last page tells the length; in a file cut short, the last whole one.
  const PageWalk walk = WalkPages(bytes);
  std::int64_t length = stb_vorbis_stream_length_in_samples(vorbis.get());
  // The library reports 0 when it cannot find the length from the end of the file.
  if (length == 0) length = walk.lastGranule;
  if (length == 0) {
    opened.problem = walk.whole ? "an Ogg Vorbis file that holds no sound"
                                : "an Ogg Vorbis file cut short before its sound";
    return opened;
  }
  if (length > limits.seconds * info.sample_rate) {
    opened.problem = TooLong(limits);
    return opened;
  }
  // The length is found from the end; decoding goes on from the start.
  if (stb_vorbis_seek_start(vorbis.get()) == 0) {
    opened.problem = "an Ogg Vorbis file whose start cannot be found again";
    return opened;
  }
  // A file with more channels is asked for as two, the most that SoundDecoder promises.
  auto decoder = std::make_unique<VorbisDecoder>(std::move(memory), std::move(vorbis), length,
                                                 static_cast<int>(info.sample_rate),
                                                 std::min(info.channels, 2));
  if (!walk.whole) decoder->SetProblem("cut short");
  opened.decoder = std::move(decoder);
  return opened;
}

}  // namespace tamwick::browser::sound_vorbis
