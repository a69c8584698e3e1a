// WAV files written in code, field by field, for the sound decoder's tests and its fuzzer's seeds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tamwick::testing {

struct WaveFields {
  std::uint16_t tag = 1;  // 1 PCM, 2 Microsoft ADPCM, 3 float, 0x11 IMA ADPCM, 0xFFFE extensible
  std::uint16_t channels = 1;
  std::uint32_t rate = 8000;
  std::uint16_t blockAlign = 2;
  std::uint16_t bits = 16;
  std::string extra = {};  // after the sixteen bytes every format chunk has (its size first)
};

// Little-endian fields, as a WAV holds them.
std::string Le16(int value);
std::string Le32(std::uint32_t value);

// RIFF/WAVE with a "fmt " chunk of `fields` and a "data" chunk of `data`; `dataSize` is what the
// data chunk says it holds (its size when negative); `before` goes between the two chunks.
std::string WaveFile(const WaveFields& fields, std::string_view data, long dataSize = -1,
                     std::string_view before = "");

// Microsoft ADPCM's format extras: the frames a block holds and the seven usual predictors.
std::string MsAdpcmExtra(int framesPerBlock);

struct SampleSound {
  std::string name;
  std::string bytes;
};

// One small sound of each encoding the decoder plays: PCM of 8, 16, 24 and 32 bits, float, IMA
// and Microsoft ADPCM, mono and stereo.
std::vector<SampleSound> SampleSounds();

}  // namespace tamwick::testing
