// The sounds the preview plays: WAV (PCM of 8, 16, 24 or 32 bits, 32-bit float, IMA ADPCM and
// Microsoft ADPCM) and Ogg Vorbis (stb_vorbis, on an allocator of a fixed size), decoded from
// an entry's held bytes a block at a time into 16-bit samples, one or two channels interleaved.
// The bytes are the archive's, so every size and count in them is checked against what is held:
// a sound cut short plays as far as it goes and says so; one that makes no sense is refused with
// the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tamwick::browser {

struct SoundLimits {
  std::int64_t seconds = 3 * 60 * 60;   // a longer sound is refused
  std::size_t vorbisMemory = 16 << 20;  // what stb_vorbis may take, its tables and buffers
};

class SoundDecoder {
 public:
  virtual ~SoundDecoder() = default;

  int rate() const { return rate_; }
  int channels() const { return channels_; }       // 1 or 2: how the samples Read gives interleave
  std::int64_t length() const { return length_; }  // frames that can be played
  std::int64_t position() const { return position_; }
  const std::string& format() const { return format_; }  // "PCM 16-bit", "IMA ADPCM", "Vorbis"
  // Why the sound plays less than it says it holds, or stopped part way: "cut short" when the
  // entry ends early, else what the decoder met; "" while nothing is wrong.
  const std::string& problem() const { return problem_; }

  // Decodes up to `frames` frames from the position on into `samples` (room for frames *
  // channels()); the frames given, 0 at the end or at a fault that `problem` then names.
  virtual std::size_t Read(std::int16_t* samples, std::size_t frames) = 0;
  // Moves to `frame` (clamped to the length); false when the decoder cannot go there.
  virtual bool Seek(std::int64_t frame) = 0;

 protected:
  int rate_ = 0;
  int channels_ = 0;
  std::int64_t length_ = 0;
  std::int64_t position_ = 0;
  std::string format_;
  std::string problem_;
};

struct OpenedSound {
  std::unique_ptr<SoundDecoder> decoder;  // null when refused
  std::string problem;                    // why it was refused
};

// Whether the bytes begin as a WAV or an Ogg file does.
bool LooksLikeSound(std::string_view head);

// A decoder over `bytes`, which must outlive it.
OpenedSound OpenSound(std::string_view bytes, const SoundLimits& limits = {});

}  // namespace tamwick::browser
