/*
 * Recognises a sound from its first bytes and builds a decoder that hands out 16-bit samples.
 * OpenSound passes Ogg data to sound_vorbis::Open; a WAV goes through FindChunks, ReadFormat and
 * FramesHeld, which settle how many frames can be played before MakeWaveDecoder picks the class. A
 * WaveDecoder keeps a view of the caller's bytes and a position in frames; Read turns the position
 * into a block and an offset, and a subclass decodes from there. The decoders do not check sizes
 * again, so the length given through SetLength must come from FramesHeld or be smaller.
 */
#include "browser/sound_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "browser/sound_vorbis.h"

namespace tamwick::browser {
namespace {

// Put together byte by byte, low byte first, so that neither the host's byte order nor the
// alignment of `p` matters: 34 12 in hex gives 0x1234.
std::uint16_t U16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
// The same two bytes in two's complement: FF FF in hex is -1.
std::int16_t S16(const unsigned char* p) {
  return static_cast<std::int16_t>(U16(p));
}
// The bytes are widened before the shift; as a plain int, p[3] << 24 could reach the sign bit.
std::uint32_t U32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::int16_t Clamp16(int value) {
  return static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
}

// The encodings as the format chunk numbers them. kExtensible is no encoding itself: ReadFormat
// replaces it with the tag inside the sub-format.
enum : std::uint16_t {
  kPcm = 1,
  kMsAdpcm = 2,
  kFloat = 3,
  kImaAdpcm = 0x11,
  kExtensible = 0xFFFE,
};

// Filled by ReadFormat and CheckLayout. For PCM and float framesPerBlock stays 1, so that a block
// is one frame and the same position arithmetic serves every encoding.
struct WaveFormat {
  std::uint16_t tag = 0;
  int channels = 0;
  std::uint32_t rate = 0;
  int blockAlign = 0;
  int bits = 0;
  int framesPerBlock = 1;
  std::vector<std::array<int, 2>> coefficients;  // Microsoft ADPCM's predictors
};

// The RIFF chunks that matter: the format, the data (as far as held), the count of frames.
struct WaveChunks {
  std::string_view format;
  std::string_view data;
  // Set when the data chunk claims more bytes than are held; the sound still plays up to there.
  bool dataCut = false;
  // -1 means that there was no fact chunk, which is not the same as one that says 0.
  std::int64_t factFrames = -1;
};

// Walks the chunks that follow the 12 bytes of RIFF header, which the caller has checked are
// there. The walk ends at the data chunk, so a format chunk behind the data is not found and the
// file is refused.
bool FindChunks(std::string_view bytes, WaveChunks& chunks, std::string& problem) {
  const auto* base = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t at = 12;
  bool dataSeen = false;
  while (bytes.size() - at >= 8 && !dataSeen) {
    const std::string_view id = bytes.substr(at, 4);
    const std::uint32_t size = U32(base + at + 4);
    at += 8;
    // The claimed size is compared with what is left and never added to `at` first, so a size near
    // 4 GiB cannot carry a view past the end.
    const std::size_t held = std::min<std::size_t>(size, bytes.size() - at);
    if (id == "fmt ") {
      // A format chunk held in part is not kept, as its fields could not all be read.
      if (held < size) break;
      chunks.format = bytes.substr(at, size);
    } else if (id == "fact" && held >= 4) {
      chunks.factFrames = U32(base + at);
    } else if (id == "data") {
      chunks.data = bytes.substr(at, held);
      chunks.dataCut = held < size;
      dataSeen = true;
    }
    if (held < size) break;
    // Chunks start at even offsets: one of 5 bytes is followed by a padding byte, and the walk
    // moves on by 6.
    at += held + (size & 1);
    // A file may end without that padding byte. `at` would then lie one past the end, and the
    // unsigned subtraction in the loop's condition would wrap to a huge number.
    at = std::min(at, bytes.size());
  }
  if (chunks.format.empty()) {
    problem = "a WAV file without a whole format chunk";
    return false;
  }
  if (!dataSeen) {
    problem = "a WAV file without a data chunk";
    return false;
  }
  return true;
}

// The table's count is at byte 20 and its pairs of signed 16-bit numbers start at byte 22, four
// bytes a pair: seven predictors need 22 + 28 = 50 bytes.
bool ReadMsAdpcmTable(std::string_view fmt, WaveFormat& f, std::string& problem) {
  const auto* p = reinterpret_cast<const unsigned char*>(fmt.data());
  if (fmt.size() < 22) {
    problem = "a Microsoft ADPCM format without its predictors";
    return false;
  }
  const int count = U16(p + 20);
  // At least one predictor is required because MsAdpcmDecoder falls back on the last one, at
  // size() - 1.
  if (count < 1 || count > 256 || fmt.size() < 22 + 4 * static_cast<std::size_t>(count)) {
    problem = "a Microsoft ADPCM format with a broken table of predictors";
    return false;
  }
  for (int i = 0; i < count; ++i) {
    f.coefficients.push_back({S16(p + 22 + 4 * i), S16(p + 24 + 4 * i)});
  }
  return true;
}

// The block layout each encoding has; false with the reason when the format does not hold up.
bool CheckLayout(std::string_view fmt, WaveFormat& f, std::string& problem) {
  const int ch = f.channels;
  switch (f.tag) {
    case kPcm:
    case kFloat: {
      const bool known = f.tag == kFloat
                             ? f.bits == 32
                             : f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32;
      if (!known) {
        problem = "a WAV of " + std::to_string(f.bits) + "-bit samples";
        return false;
      }
      // PcmDecoder finds a frame by blockAlign but steps through samples by bits / 8, so both must
      // agree: 24-bit stereo has frames of 6 bytes.
      if (f.blockAlign != ch * f.bits / 8) {
        problem = "a WAV whose frame size does not match its samples";
        return false;
      }
      return true;
    }
    case kImaAdpcm:
      // After four header bytes a channel the block must hold whole groups of four bytes a
      // channel, and at least one such group.
      if (f.bits != 4 || f.blockAlign <= 4 * ch || (f.blockAlign - 4 * ch) % (4 * ch) != 0) {
        problem = "an IMA ADPCM WAV with a block size that does not fit its channels";
        return false;
      }
      // Two samples a byte and the one in the header: a mono block of 256 bytes gives 252 * 2 + 1
      // = 505 frames.
      f.framesPerBlock = (f.blockAlign - 4 * ch) * 2 / ch + 1;
      return true;
    case kMsAdpcm:
      if (f.bits != 4 || f.blockAlign < 7 * ch) {
        problem = "a Microsoft ADPCM WAV with a block too small for its header";
        return false;
      }
      // The header itself carries two samples a channel: a mono block of 256 bytes gives 249 * 2 +
      // 2 = 500 frames.
      f.framesPerBlock = (f.blockAlign - 7 * ch) * 2 / ch + 2;
      return ReadMsAdpcmTable(fmt, f, problem);
    default:
      problem = "a WAV of an encoding that is not played (format " + std::to_string(f.tag) + ")";
      return false;
  }
}

// Reads the fixed fields and checks channels and rate before CheckLayout, which divides by the
// channel count.
bool ReadFormat(std::string_view fmt, WaveFormat& f, std::string& problem) {
  const auto* p = reinterpret_cast<const unsigned char*>(fmt.data());
  if (fmt.size() < 16) {
    problem = "a WAV format chunk that is too short";
    return false;
  }
  f.tag = U16(p);
  f.channels = U16(p + 2);
  f.rate = U32(p + 4);
  f.blockAlign = U16(p + 12);
  f.bits = U16(p + 14);
  // The real tag is the first two bytes of the sub-format, at byte 24. If it is kExtensible again,
  // CheckLayout refuses it as unknown.
  if (f.tag == kExtensible) {
    if (fmt.size() < 40) {
      problem = "an extensible WAV format without its sub-format";
      return false;
    }
    f.tag = U16(p + 24);
  }
  // The ADPCM decoders keep their state in arrays of two channels.
  if (f.channels < 1 || f.channels > 2) {
    problem = "a WAV of " + std::to_string(f.channels) + " channels (one or two are played)";
    return false;
  }
  if (f.rate < 1000 || f.rate > 384000) {
    problem = "a WAV at " + std::to_string(f.rate) + " samples a second";
    return false;
  }
  return CheckLayout(fmt, f, problem);
}

class WaveDecoder : public SoundDecoder {
 public:
  WaveDecoder(const WaveFormat& format, std::string_view data) : f_(format), data_(data) {
    rate_ = static_cast<int>(f_.rate);
    channels_ = f_.channels;
  }

  // Cuts the request at block borders, with one Decode call a block. With 505 frames a block, 10
  // frames from position 500 are 5 from the end of block 0 and 5 from the start of block 1.
  std::size_t Read(std::int16_t* samples, std::size_t frames) override {
    std::size_t given = 0;
    while (given < frames && position_ < length_) {
      const std::int64_t block = position_ / f_.framesPerBlock;
      const int inBlock = static_cast<int>(position_ % f_.framesPerBlock);
      const std::size_t n =
          std::min<std::int64_t>({static_cast<std::int64_t>(frames - given),
                                  f_.framesPerBlock - inBlock, length_ - position_});
      Decode(block, inBlock, static_cast<int>(n), samples + given * channels_);
      given += n;
      position_ += static_cast<std::int64_t>(n);
    }
    return given;
  }

  // Moving the position is enough: a block carries its own starting state, so decoding can begin
  // at any of them.
  bool Seek(std::int64_t frame) override {
    position_ = std::clamp<std::int64_t>(frame, 0, length_);
    return true;
  }

  // To be called before the first Read: until then the length is 0 and Read gives nothing.
  void SetLength(std::int64_t frames) { length_ = frames; }
  void SetProblem(std::string problem) { problem_ = std::move(problem); }
  void SetFormat(std::string name) { format_ = std::move(name); }

 private:
  // Frames [first, first + count) of block `block` into `out`.
  virtual void Decode(std::int64_t block, int first, int count, std::int16_t* out) = 0;

 protected:
  // substr stops at the end of the data, so the last block may come out shorter than blockAlign. A
  // block that starts past the end would throw, which the length rules out.
  std::string_view Block(std::int64_t block) const {
    const std::size_t at = static_cast<std::size_t>(block) * f_.blockAlign;
    return data_.substr(at, static_cast<std::size_t>(f_.blockAlign));
  }

  WaveFormat f_;
  std::string_view data_;
};

class PcmDecoder : public WaveDecoder {
 public:
  using WaveDecoder::WaveDecoder;

  // Frames lie one after another without headers, so one Decode call covers the whole request
  // where the base class would make one for each frame.
  std::size_t Read(std::int16_t* samples, std::size_t frames) override {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::int64_t>(length_ - position_, frames));
    Decode(position_, 0, static_cast<int>(n), samples);
    position_ += static_cast<std::int64_t>(n);
    return n;
  }

 private:
  // Here a block is one frame: `count` frames from frame `block` on.
  void Decode(std::int64_t block, int, int count, std::int16_t* out) override {
    const auto* p = reinterpret_cast<const unsigned char*>(data_.data()) +
                    static_cast<std::size_t>(block) * f_.blockAlign;
    for (int i = 0; i < count * channels_; ++i, p += f_.bits / 8) out[i] = Sample(p);
  }

  std::int16_t Sample(const unsigned char* p) const {
    if (f_.tag == kFloat) {
      float value;
      // Copied out because `p` need not be aligned for a float.
      std::memcpy(&value, p, 4);
      // std::clamp lets such a value through, and converting it to int is undefined.
      if (!(value == value)) return 0;  // not a number
      // Full scale is 32767 on both sides, and the fraction is dropped: 0.5 gives 16383 and -1.0
      // gives -32767.
      return Clamp16(static_cast<int>(std::clamp(value, -1.0F, 1.0F) * 32767.0F));
    }
    switch (f_.bits) {
      case 8:
        // 8-bit samples are unsigned with silence at 128: 0 becomes -32768 and 255 becomes 32512.
        return static_cast<std::int16_t>((p[0] - 128) * 256);
      case 16:
        return S16(p);
      default:  // 24 and 32: the top 16 bits
        return S16(p + f_.bits / 8 - 2);
    }
  }
};

// A decoder of whole blocks: decodes the block a read falls in once, then serves from it.
class BlockDecoder : public WaveDecoder {
 public:
  // The buffer holds one whole block with its channels interleaved, whatever the size of the
  // reads.
  BlockDecoder(const WaveFormat& format, std::string_view data)
      : WaveDecoder(format, data),
        frames_(static_cast<std::size_t>(format.framesPerBlock) * format.channels) {}

 private:
  void Decode(std::int64_t block, int first, int count, std::int16_t* out) override {
    if (block != decoded_) {
      // Clears what the block before left, so that frames a short block does not reach are silent.
      std::fill(frames_.begin(), frames_.end(), std::int16_t{0});
      DecodeBlock(Block(block), frames_.data());
      decoded_ = block;
    }
    std::copy_n(frames_.begin() + first * channels_, count * channels_, out);
  }

  // Decodes `block` (its bytes as held: the last may be short) into every frame it yields.
  virtual void DecodeBlock(std::string_view block, std::int16_t* out) = 0;

  std::vector<std::int16_t> frames_;
  // No block has this number, so the first read decodes.
  std::int64_t decoded_ = -1;
};

constexpr std::array<int, 89> kImaSteps = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Looked up by a nibble's low three bits: small differences move to a finer step, large ones to a
// coarser one.
constexpr std::array<int, 8> kImaIndexMove = {-1, -1, -1, -1, 2, 4, 6, 8};

struct ImaChannel {
  int sample = 0;
  int index = 0;

  // The low three bits add shares of the step and bit 8 is the sign. From sample 0 and index 0,
  // nibble 7 gives 0 + 1 + 3 + 7 = 11 with step 7, and the index moves to 8.
  std::int16_t Next(int nibble) {
    const int step = kImaSteps[static_cast<std::size_t>(index)];
    // The shares are rounded down one by one. A single product, 15 * 7 / 8, would give 13 instead
    // of 11, and the difference would carry on through the block.
    int diff = step >> 3;
    if (nibble & 1) diff += step >> 2;
    if (nibble & 2) diff += step >> 1;
    if (nibble & 4) diff += step;
    sample = Clamp16(nibble & 8 ? sample - diff : sample + diff);
    index = std::clamp(index + kImaIndexMove[nibble & 7], 0, 88);
    return static_cast<std::int16_t>(sample);
  }
};

// Each channel's header (its first sample and step), then per channel in turn four bytes of
// eight samples, the low nibble first.
class ImaDecoder : public BlockDecoder {
 public:
  using BlockDecoder::BlockDecoder;

 private:
  void DecodeBlock(std::string_view block, std::int16_t* out) override {
    const auto* p = reinterpret_cast<const unsigned char*>(block.data());
    const int ch = channels_;
    std::array<ImaChannel, 2> state;
    for (int c = 0; c < ch; ++c) {
      state[c].sample = S16(p + 4 * c);
      // The byte can say up to 255, but the step table ends at 88.
      state[c].index = std::min<int>(p[4 * c + 2], 88);
      out[c] = static_cast<std::int16_t>(state[c].sample);
    }
    // Counts the groups really held, so a short last block ends early. A block shorter than its
    // header would wrap this subtraction; FramesHeld does not count such a rest.
    const std::size_t groups = (block.size() - 4 * ch) / (4 * ch);
    for (std::size_t g = 0; g < groups; ++g) {
      for (int c = 0; c < ch; ++c) {
        const unsigned char* in = p + 4 * ch + (g * ch + c) * 4;
        for (int i = 0; i < 8; ++i) {
          const int nibble = i % 2 == 0 ? in[i / 2] & 15 : in[i / 2] >> 4;
          // Frame 0 came from the header, hence the 1. In stereo the first sample of the second
          // group for channel 1 goes to (1 + 8) * 2 + 1 = 19.
          out[(1 + g * 8 + i) * ch + c] = state[c].Next(nibble);
        }
      }
    }
  }
};

// Factors in 256ths, looked up by the nibble before its sign is applied: 230 shrinks the step by
// about a tenth, and 768, for nibble 8 (that is, -8), triples it.
constexpr std::array<int, 16> kMsAdaptation = {230, 230, 230, 230, 307, 409, 512, 614,
                                               768, 614, 512, 409, 307, 230, 230, 230};

struct MsChannel {
  int coefficient1 = 0;
  int coefficient2 = 0;
  int delta = 0;
  int sample1 = 0;
  int sample2 = 0;

  // Predicts from the last two samples in 256ths, then corrects by the nibble times the step. With
  // samples 100 and 50, coefficients 512 and -256, and step 16, nibble 15 gives 150 - 16 = 134;
  // the step would fall to 14 and is held at 16.
  std::int16_t Next(int nibble) {
    // 64 bits, as two products of -32768 by -32768 add up to 2^31, one more than an int holds.
    const auto predicted = static_cast<int>(
        (std::int64_t{sample1} * coefficient1 + std::int64_t{sample2} * coefficient2) >> 8);
    const int signedNibble = nibble >= 8 ? nibble - 16 : nibble;
    sample2 = sample1;
    sample1 = Clamp16(predicted + signedNibble * delta);
    // Held where the next product cannot overflow: a run of large steps triples it each time.
    delta = std::clamp(kMsAdaptation[static_cast<std::size_t>(nibble)] * delta / 256, 16,
                       std::numeric_limits<int>::max() / 768);
    return static_cast<std::int16_t>(sample1);
  }
};

// Per channel a predictor's number, then the step, the second and the first sample, each field
// for all channels in turn; then one nibble a sample, channels alternating, the high one first.
class MsAdpcmDecoder : public BlockDecoder {
 public:
  using BlockDecoder::BlockDecoder;

 private:
  void DecodeBlock(std::string_view block, std::int16_t* out) override {
    const auto* p = reinterpret_cast<const unsigned char*>(block.data());
    const int ch = channels_;
    std::array<MsChannel, 2> state;
    for (int c = 0; c < ch; ++c) {
      // A predictor number past the table takes the last entry.
      const std::size_t predictor = std::min<std::size_t>(p[c], f_.coefficients.size() - 1);
      state[c].coefficient1 = f_.coefficients[predictor][0];
      state[c].coefficient2 = f_.coefficients[predictor][1];
      state[c].delta = S16(p + ch + 2 * c);
      state[c].sample1 = S16(p + 3 * ch + 2 * c);
      state[c].sample2 = S16(p + 5 * ch + 2 * c);
      // sample2 is the older of the two, so it is played first.
      out[c] = static_cast<std::int16_t>(state[c].sample2);
      out[ch + c] = static_cast<std::int16_t>(state[c].sample1);
    }
    const std::size_t nibbles = (block.size() - 7 * ch) * 2;
    for (std::size_t i = 0; i < nibbles; ++i) {
      const unsigned char byte = p[7 * ch + i / 2];
      const int nibble = i % 2 == 0 ? byte >> 4 : byte & 15;
      out[2 * ch + i] = state[i % ch].Next(nibble);
    }
  }
};

// The frames the data holds, the last block counted as far as it is whole enough to decode.
std::int64_t FramesHeld(const WaveFormat& f, std::size_t bytes) {
  // CheckLayout has made sure that blockAlign is not 0.
  const std::int64_t blocks = static_cast<std::int64_t>(bytes / f.blockAlign);
  std::int64_t frames = blocks * f.framesPerBlock;
  const std::size_t rest = bytes % f.blockAlign;
  const std::size_t header = f.tag == kImaAdpcm ? 4u * f.channels : 7u * f.channels;
  // A rest shorter than a block's header holds nothing that can be decoded; for PCM and float a
  // rest is part of a frame and is dropped.
  if ((f.tag == kImaAdpcm || f.tag == kMsAdpcm) && rest >= header) {
    const std::size_t body = rest - header;
    // A mono IMA rest of 13 bytes has a body of 9, two whole groups, so 1 + 16 = 17 frames; a mono
    // Microsoft rest of 10 bytes gives 2 + 6 = 8.
    frames += f.tag == kImaAdpcm ? 1 + static_cast<std::int64_t>(body / (4u * f.channels)) * 8
                                 : 2 + static_cast<std::int64_t>(body * 2 / f.channels);
  }
  return frames;
}

std::unique_ptr<WaveDecoder> MakeWaveDecoder(const WaveFormat& f, std::string_view data) {
  switch (f.tag) {
    case kImaAdpcm:
      return std::make_unique<ImaDecoder>(f, data);
    case kMsAdpcm:
      return std::make_unique<MsAdpcmDecoder>(f, data);
    // PCM and float; CheckLayout has refused every other tag.
    default:
      return std::make_unique<PcmDecoder>(f, data);
  }
}

std::string FormatName(const WaveFormat& f) {
  if (f.tag == kImaAdpcm) return "IMA ADPCM";
  if (f.tag == kMsAdpcm) return "Microsoft ADPCM";
  if (f.tag == kFloat) return "PCM 32-bit float";
  return "PCM " + std::to_string(f.bits) + "-bit";
}

using sound_vorbis::TooLong;

OpenedSound OpenWave(std::string_view bytes, const SoundLimits& limits) {
  OpenedSound opened;
  WaveChunks chunks;
  WaveFormat f;
  if (!FindChunks(bytes, chunks, opened.problem) || !ReadFormat(chunks.format, f, opened.problem)) {
    return opened;
  }
  std::int64_t frames = FramesHeld(f, chunks.data.size());
  const bool compressed = f.tag == kImaAdpcm || f.tag == kMsAdpcm;
  // The last block may be filled up past the sound's end, and the fact chunk tells where that end
  // is. It can shorten the sound but not lengthen it.
  if (compressed && chunks.factFrames >= 0) frames = std::min(frames, chunks.factFrames);
  if (frames > limits.seconds * f.rate) {
    opened.problem = TooLong(limits);
    return opened;
  }
  auto decoder = MakeWaveDecoder(f, chunks.data);
  decoder->SetLength(frames);
  // The data chunk can be whole by its own size and still hold fewer frames than the fact chunk
  // promises.
  const bool shortOfFact = compressed && chunks.factFrames > frames;
  if (chunks.dataCut || shortOfFact) decoder->SetProblem("cut short");
  decoder->SetFormat(FormatName(f));
  opened.decoder = std::move(decoder);
  return opened;
}

}  // namespace

bool LooksLikeSound(std::string_view head) {
  return (head.size() >= 12 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WAVE") ||
         head.substr(0, 4) == "OggS";
}

OpenedSound OpenSound(std::string_view bytes, const SoundLimits& limits) {
  // The 12 bytes asked for here are also what lets FindChunks start its walk at byte 12.
  if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WAVE") {
    return OpenWave(bytes, limits);
  }
  if (bytes.substr(0, 4) == "OggS") return sound_vorbis::Open(bytes, limits);
  return {nullptr, "neither a WAV nor an Ogg file"};
}

}  // namespace tamwick::browser
