/*
 * Builds small WAV files in memory, one byte string each, in PCM, float and two ADPCM codings. The
 * sample list makes raw sample data or hand-laid ADPCM blocks, describes them in a set of format
 * fields, and passes both to one writer that wraps them in RIFF chunks. All numbers go through the
 * little-endian helpers, so the bytes do not depend on the host's byte order.
 */
#include "tests/support/sample_sounds.h"

#include <cmath>
#include <cstring>

namespace tamwick::testing {

// Masking keeps the two's complement bits, so -300 (0xFED4) goes out as D4 FE.
std::string Le16(int value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

std::string Le32(std::uint32_t value) {
  return Le16(static_cast<int>(value & 0xFFFF)) + Le16(static_cast<int>(value >> 16));
}

std::string WaveFile(const WaveFields& f, std::string_view data, long dataSize,
                     std::string_view before) {
  std::string fmt = Le16(f.tag) + Le16(f.channels) + Le32(f.rate) + Le32(f.rate * f.blockAlign) +
                    Le16(f.blockAlign) + Le16(f.bits) + f.extra;
  std::string body = "WAVEfmt " + Le32(static_cast<std::uint32_t>(fmt.size())) + fmt;
  body += before;
  // A negative `dataSize` means the real length; any other value is written as it stands, so a
  // header can disagree with its data.
  const auto size = static_cast<std::uint32_t>(dataSize < 0 ? data.size() : dataSize);
  body += "data" + Le32(size) + std::string(data);
  // RIFF chunks are padded to an even length; the pad counts in the RIFF size but not in the data
  // chunk's own.
  if (data.size() % 2 == 1) body += '\0';
  return "RIFF" + Le32(static_cast<std::uint32_t>(body.size())) + body;
}

std::string MsAdpcmExtra(int framesPerBlock) {
  static const int kCoefficients[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                          {240, 0}, {460, -208}, {392, -232}};
  std::string extra = Le16(framesPerBlock) + Le16(7);
  for (const auto& pair : kCoefficients) extra += Le16(pair[0]) + Le16(pair[1]);
  // The leading count leaves itself out: 2 + 2 + 7 * 4 = 32.
  return Le16(static_cast<int>(extra.size())) + extra;
}

namespace {

// A few cycles of a tone, as bytes of `bits`-bit PCM.
std::string Tone(int frames, int channels, int bits) {
  std::string out;
  for (int i = 0; i < frames * channels; ++i) {
    const auto value = static_cast<int>(20000 * std::sin(i * 0.3));
    // 8-bit WAV samples are unsigned with silence at 128; the wider ones are signed.
    if (bits == 8) out += static_cast<char>((value >> 8) + 128);
    if (bits == 16) out += Le16(value);
    // The tone fills the top 16 bits; the fixed low byte shows up if a reader picks the wrong
    // bytes.
    if (bits == 24) out += '\x5A' + Le16(value);
    if (bits == 32) out += Le16(0x1234) + Le16(value);
  }
  return out;
}

}  // namespace

std::vector<SampleSound> SampleSounds() {
  std::vector<SampleSound> sounds;
  for (const int bits : {8, 16, 24, 32}) {
    for (const int channels : {1, 2}) {
      WaveFields f{1, static_cast<std::uint16_t>(channels), 8000,
                   static_cast<std::uint16_t>(channels * bits / 8),
                   static_cast<std::uint16_t>(bits)};
      sounds.push_back({"pcm" + std::to_string(bits) + "-" + std::to_string(channels) + ".wav",
                        WaveFile(f, Tone(40, channels, bits))});
    }
  }
  std::string floats;
  for (int i = 0; i < 40; ++i) {
    const float value = static_cast<float>(std::sin(i * 0.3));
    std::uint32_t word;
    static_assert(sizeof word == sizeof value);
    std::memcpy(&word, &value, sizeof word);
    floats += Le32(word);
  }
  sounds.push_back({"float.wav", WaveFile({3, 1, 8000, 4, 32}, floats)});
  // Two blocks of IMA ADPCM, stereo: each channel's header, then four bytes a channel in turn.
  std::string ima;
  // A block is 2 * 4 header bytes plus 16 of data, the 24 declared below. Each channel gets 16
  // nibbles and the header's sample: 17 frames.
  for (int block = 0; block < 2; ++block) {
    ima += Le16(100) + '\x10' + '\0' + Le16(-100) + '\x20' + '\0';
    for (int i = 0; i < 16; ++i) ima += static_cast<char>(0x37 + i * 13);
  }
  sounds.push_back({"ima.wav", WaveFile({0x11, 2, 22050, 24, 4, Le16(2) + Le16(17)}, ima)});
  // Two blocks of Microsoft ADPCM, mono.
  std::string ms;
  // 7 header bytes and 9 of data make the declared 16; two header samples plus 18 nibbles give 20
  // frames. The first byte picks a coefficient pair, 0 then 3, and must stay below 7.
  for (int block = 0; block < 2; ++block) {
    ms += std::string(1, static_cast<char>(block * 3)) + Le16(40) + Le16(500) + Le16(-300);
    for (int i = 0; i < 9; ++i) ms += static_cast<char>(0x1F + i * 29);
  }
  sounds.push_back({"msadpcm.wav", WaveFile({2, 1, 11025, 16, 4, MsAdpcmExtra(20)}, ms)});
  return sounds;
}

}  // namespace tamwick::testing
