/*
 * Checks that sounds held in memory decode to known 16-bit samples, that files cut short still
 * play, and that unusable ones are refused with a set reason. WAV files are built byte by byte
 * from format fields and data; Ogg Vorbis ones come from running the external oggenc, and their
 * test is skipped without it. Each file goes to OpenSound, which gives back either a decoder or a
 * problem text. A helper then drains the decoder block by block into one vector, so that its
 * samples, length, position and closing problem can be compared.
 */
#include "browser/sound_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/support/sample_sounds.h"
#include "tests/support/temp_tree.h"

namespace tamwick::browser {
namespace {

using namespace std::string_literals;
using testing::Le16;
using testing::Le32;
using testing::MsAdpcmExtra;
using testing::WaveFields;
using testing::WaveFile;

// Every frame the decoder gives, read in blocks of `block` frames.
std::vector<std::int16_t> ReadAll(SoundDecoder& decoder, std::size_t block = 7) {
  std::vector<std::int16_t> all;
  // Read counts in frames, but the buffer holds samples, so there is room for two channels; a mono
  // sound fills just the first half.
  std::vector<std::int16_t> buffer(block * 2);
  // A count of 0 ends the loop; a short block before that does not.
  while (const std::size_t n = decoder.Read(buffer.data(), block)) {
    all.insert(all.end(), buffer.begin(), buffer.begin() + n * decoder.channels());
  }
  return all;
}

// Takes ints so that bytes from 0x80 up need no cast at the call, and keeps zero bytes, which a
// plain string literal would end at.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int v : values) out += static_cast<char>(v);
  return out;
}

// The expected samples are interleaved, left before right, so the length in frames is their count
// divided by the channels.
struct DecodeCase {
  const char* name;
  std::string file;
  int channels;
  std::vector<std::int16_t> samples;
};

// The ADPCM values are those of independent decoders on the same blocks: Python's audioop for
// IMA, sox for Microsoft's.
std::vector<DecodeCase> DecodeCases() {
  // IMA takes the low nibble of a byte first. From sample 0 at step 7, the first 7 adds 0 + 1 + 3
  // + 7 = 11; the step grows to 16, and the second 7 adds 2 + 4 + 8 + 16 = 30, giving 41. The
  // header's own sample comes out first, so 8 bytes make 1 + 16 = 17 samples.
  const std::string imaNibbles = Bytes({0x77, 0x0F, 0xC3, 0x19, 0x44, 0x44, 0x88, 0xA2});
  // Each channel has its own four-byte header: first sample, step index, a zero. Four data bytes
  // for the left follow, then four for the right. Both get the same nibbles, so the left repeats
  // the mono case's first nine samples, while the right differs by its start at 1000 and index 40.
  std::string imaStereo = Le16(0) + Bytes({0, 0}) + Le16(1000) + Bytes({40, 0});
  imaStereo += imaNibbles.substr(0, 4) + imaNibbles.substr(0, 4);
  // The header holds predictor, delta, newer sample, then older sample, and the older is played
  // first: -300, 500. The high nibble comes first here: 2 * 500 + 300 predicts 1300, and 7 * 40
  // more gives 1580. Seven header bytes and nine of data make the block of 16, with 2 + 18 = 20
  // samples.
  const std::string msMono = Bytes({1}) + Le16(40) + Le16(500) + Le16(-300) +
                             Bytes({0x7F, 0x08, 0x19, 0xE2, 0x44, 0x90, 0xA5, 0x3C, 0x06});
  // In stereo each header field is given for both channels before the next field, and each data
  // byte holds left in its high nibble, right in its low one. So 0x71 gives the left 1000 + 7 * 16
  // = 1112 and the right -2000 * 240 / 256 + 100 = -1775.
  const std::string msStereo = Bytes({0, 4}) + Le16(16) + Le16(100) + Le16(1000) + Le16(-2000) +
                               Le16(900) + Le16(-1800) +
                               Bytes({0x71, 0x8F, 0x33, 0xC4, 0x0E, 0x5A});
  // Expected values are scaled by 32767 and cut towards zero, so 0.5 gives 16383; 2.0 lies out of
  // range and must be clipped to 32767, not wrap.
  const float floats[] = {0.5F, -1.0F, 2.0F};
  std::string floatBytes;
  for (const float f : floats) floatBytes.append(reinterpret_cast<const char*>(&f), 4);
  // The fields are format, channels, rate, bytes per block, bits and any extra format bytes. 8-bit
  // samples are unsigned around 0x80, so 0xFF becomes 127 * 256 = 32512; 24 and 32-bit ones keep
  // their top 16 bits.
  return {
      {"PCM 8",
       WaveFile({1, 1, 8000, 1, 8}, Bytes({0x80, 0xFF, 0x00, 0x81})),
       1,
       {0, 32512, -32768, 256}},
      {"PCM 16 stereo",
       WaveFile({1, 2, 44100, 4, 16}, Le16(1) + Le16(-2) + Le16(32767) + Le16(-32768)),
       2,
       {1, -2, 32767, -32768}},
      {"PCM 24",
       WaveFile({1, 1, 48000, 3, 24},
                Bytes({0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x99, 0x34, 0x12})),
       1,
       {-32768, 32767, 0x1234}},
      {"PCM 32",
       WaveFile({1, 1, 48000, 4, 32}, Bytes({1, 2, 0x34, 0x12, 0, 0, 0, 0x80})),
       1,
       {0x1234, -32768}},
      {"float", WaveFile({3, 1, 48000, 4, 32}, floatBytes), 1, {16383, -32767, 32767}},
      {"extensible PCM 16",
       WaveFile(
           {0xFFFE, 1, 8000, 2, 16, Le16(22) + Le16(16) + Le32(4) + Le16(1) + std::string(14, 'x')},
           Le16(-5) + Le16(6)),
       1,
       {-5, 6}},
      {"IMA mono",
       WaveFile({0x11, 1, 8000, 12, 4, Le16(2) + Le16(17)}, Le16(0) + Bytes({0, 0}) + imaNibbles),
       1,
       {0, 11, 41, -22, -13, 44, -23, -50, -26, 41, 123, 222, 342, 326, 312, 378, 318}},
      {"IMA stereo",
       WaveFile({0x11, 2, 8000, 16, 4, Le16(2) + Le16(9)}, imaStereo),
       2,
       {0, 1000, 11, 1631, 41, 2988, -22, 78, -13, 493, 44, 3139, -23, 47, -50, -1199, -26, -65}},
      {"Microsoft ADPCM mono",
       WaveFile({2, 1, 8000, 16, 4, MsAdpcmExtra(20)}, msMono),
       1,
       {-300, 500,  1580, 2565, 3550,  3927,  4532,  3709,  1908,  985,
        1638, 4179, 2758, 1337, -7398, -3943, 11197, 12341, 13485, 32767}},
      {"Microsoft ADPCM stereo",
       WaveFile({2, 2, 8000, 20, 4, MsAdpcmExtra(8)}, msStereo),
       2,
       {900, -1800, 1000, -2000, 1112, -1775, 808, -1754, 1150, -1408, 742, -1040, 742, -1141, 1287,
        -1514}},
  };
}

TEST(SoundDecoder, DecodesEachWaveEncodingToItsSamples) {
  for (const auto& c : DecodeCases()) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(LooksLikeSound(c.file));
    OpenedSound opened = OpenSound(c.file);
    ASSERT_TRUE(opened.decoder) << opened.problem;
    SoundDecoder& d = *opened.decoder;
    EXPECT_EQ(d.channels(), c.channels);
    EXPECT_EQ(d.length(), static_cast<std::int64_t>(c.samples.size()) / c.channels);
    // Blocks of three frames do not divide the 17 or 20 frames of the mono ADPCM blocks, so the
    // decoder must carry its place within a block from one Read to the next.
    EXPECT_EQ(ReadAll(d, 3), c.samples);
    EXPECT_EQ(d.position(), d.length());
    EXPECT_EQ(d.problem(), "");
    // Back to a frame part way, the same samples again.
    ASSERT_TRUE(d.Seek(2));
    // An ADPCM sample builds on those before it, so seeking into a block must restore that state.
    // In the cases of two frames, such as PCM 32, frame 2 is the end: the seek must still succeed,
    // and nothing is left to read.
    std::vector<std::int16_t> again = ReadAll(d, 100);
    EXPECT_EQ(again,
              std::vector<std::int16_t>(c.samples.begin() + 2 * c.channels, c.samples.end()));
  }
}

TEST(SoundDecoder, PlaysAWaveCutShortAsFarAsItIsHeld) {
  struct Case {
    const char* name;
    std::string file;
    std::int64_t frames;
  };
  const std::string pcm = Le16(1) + Le16(2) + Le16(3);
  // Two IMA blocks of 9 frames, the second cut within its samples; the fact chunk counts 18.
  const std::string ima = Le16(0) + Bytes({0, 0, 1, 2, 3, 4}) + Le16(0) + Bytes({0, 0, 5});
  // A block of 8 bytes is a 4-byte header and 8 nibbles, hence 9 frames. The second block keeps
  // its header and a single data byte, and counts for the header's sample alone: 9 + 1, whatever
  // the fact chunk says.
  const WaveFields imaFormat{0x11, 1, 8000, 8, 4, Le16(2) + Le16(9)};
  const std::string fact = "fact" + Le32(4) + Le32(18);
  // The sizes 1000 and 16 are what the data chunk claims, beyond the bytes given. In the second
  // case 10 bytes at 4 a frame make 2 whole frames, and the odd 2 bytes are dropped.
  for (const Case& c : {
           Case{"PCM, data said longer than held", WaveFile({1, 1, 8000, 2, 16}, pcm, 1000), 3},
           Case{"PCM, half a frame at the end",
                WaveFile({1, 2, 8000, 4, 16}, pcm + Le16(4) + Le16(5), 1000), 2},
           Case{"IMA, the last block cut", WaveFile(imaFormat, ima, 16, fact), 9 + 1},
       }) {
    SCOPED_TRACE(c.name);
    OpenedSound opened = OpenSound(c.file);
    ASSERT_TRUE(opened.decoder) << opened.problem;
    EXPECT_EQ(opened.decoder->length(), c.frames);
    EXPECT_EQ(ReadAll(*opened.decoder).size(),
              static_cast<std::size_t>(c.frames * opened.decoder->channels()));
    EXPECT_EQ(opened.decoder->problem(), "cut short");
  }
}

TEST(SoundDecoder, RefusesWhatMakesNoSenseWithTheReason) {
  const std::string pcm = Le16(1) + Le16(2);
  struct Case {
    std::string file;
    const char* problem;
  };
  SoundLimits limits;
  limits.seconds = 1;
  // One 16-bit frame more than a second at 8000 a second, the smallest excess over the limit.
  const std::string oneSecondAndMore(2 * 8001, '\0');
  // The s suffix keeps the zero bytes inside the literals. Cutting at 36 leaves the 12-byte RIFF
  // header and the 24-byte format chunk. The stereo ADPCM blocks just miss: 12 bytes leave 4 after
  // the IMA headers, where two channels need 8, and 13 is one under Microsoft's 14-byte header.
  for (const Case& c : {
           Case{"RIFF\4\0\0\0WAVE"s, "a WAV file without a whole format chunk"},
           Case{"RIFF\0\0\0\0WAVEfmt \x20\0\0\0\1\0"s, "a WAV file without a whole format chunk"},
           Case{WaveFile({1, 1, 8000, 2, 16}, pcm).substr(0, 36),
                "a WAV file without a data chunk"},
           Case{WaveFile({1, 3, 8000, 6, 16}, pcm), "a WAV of 3 channels (one or two are played)"},
           Case{WaveFile({1, 0, 8000, 2, 16}, pcm), "a WAV of 0 channels (one or two are played)"},
           Case{WaveFile({1, 1, 0, 2, 16}, pcm), "a WAV at 0 samples a second"},
           Case{WaveFile({1, 1, 8000, 2, 12}, pcm), "a WAV of 12-bit samples"},
           Case{WaveFile({3, 1, 8000, 8, 64}, pcm), "a WAV of 64-bit samples"},
           Case{WaveFile({1, 1, 8000, 4, 16}, pcm),
                "a WAV whose frame size does not match its samples"},
           Case{WaveFile({0x55, 1, 8000, 1, 0}, pcm),
                "a WAV of an encoding that is not played (format 85)"},
           Case{WaveFile({0x11, 2, 8000, 12, 4}, pcm),
                "an IMA ADPCM WAV with a block size that does not fit its channels"},
           Case{WaveFile({0x11, 1, 8000, 4, 4}, pcm),
                "an IMA ADPCM WAV with a block size that does not fit its channels"},
           Case{WaveFile({2, 2, 8000, 13, 4, MsAdpcmExtra(2)}, pcm),
                "a Microsoft ADPCM WAV with a block too small for its header"},
           Case{WaveFile({2, 1, 8000, 16, 4}, pcm),
                "a Microsoft ADPCM format without its predictors"},
           Case{WaveFile({2, 1, 8000, 16, 4, Le16(4) + Le16(20) + Le16(9)}, pcm),
                "a Microsoft ADPCM format with a broken table of predictors"},
           Case{WaveFile({0xFFFE, 1, 8000, 2, 16, Le16(2) + Le16(16)}, pcm),
                "an extensible WAV format without its sub-format"},
           Case{WaveFile({1, 1, 8000, 2, 16}, oneSecondAndMore), "a sound longer than 1 second"},
           Case{"OggS" + std::string(60, '\0'), "not an Ogg Vorbis file that can be decoded"},
           Case{"ID3\3", "neither a WAV nor an Ogg file"},
       }) {
    SCOPED_TRACE(c.problem);
    const OpenedSound opened = OpenSound(c.file, limits);
    EXPECT_FALSE(opened.decoder);
    EXPECT_EQ(opened.problem, c.problem);
  }
}

// Ogg Vorbis files are made by oggenc (Debian's vorbis-tools, which scripts/deps installs).
std::string OggOf(const std::string& wave, const std::filesystem::path& folder) {
  const auto in = folder / "in.wav";
  const auto out = folder / "out.ogg";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // oggenc reads it.
  std::ofstream(in, std::ios::binary) << wave;
  const std::string command = "oggenc -Q -o '" + out.string() + "' '" + in.string() + "'";
  // An empty string stands for failure; the caller asserts against it.
  if (std::system(command.c_str()) != 0) return "";
  std::ifstream file(out, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

bool HasOggenc() {
  return std::system("oggenc --version >/dev/null 2>&1") == 0;
}

TEST(SoundDecoder, DecodesOggVorbisAndPlaysOneCutShortAsFarAsItIsHeld) {
  if (!HasOggenc()) GTEST_SKIP() << "oggenc (vorbis-tools) is not installed";
  const testing::TempDir dir;
  // Three seconds of a tone, stereo, at 22050 a second: oggenc writes a page of sound every
  // second or so.
  std::string pcm;
  for (int i = 0; i < 3 * 22050; ++i) {
    // A period of 50 samples, about 441 Hz. The right channel is the left negated, so swapped or
    // merged channels would show.
    const int value = i % 50 < 25 ? 8000 : -8000;
    pcm += Le16(value) + Le16(-value);
  }
  const std::string ogg = OggOf(WaveFile({1, 2, 22050, 4, 16}, pcm), dir.path());
  ASSERT_FALSE(ogg.empty());
  ASSERT_TRUE(LooksLikeSound(ogg));
  OpenedSound whole = OpenSound(ogg);
  ASSERT_TRUE(whole.decoder) << whole.problem;
  EXPECT_EQ(whole.decoder->format(), "Vorbis");
  EXPECT_EQ(whole.decoder->rate(), 22050);
  EXPECT_EQ(whole.decoder->channels(), 2);
  EXPECT_EQ(whole.decoder->length(), 3 * 22050);
  const std::vector<std::int16_t> samples = ReadAll(*whole.decoder, 4096);
  EXPECT_EQ(samples.size(), 2u * 3 * 22050);
  EXPECT_EQ(whole.decoder->problem(), "");
  // A lossy code: the square wave comes back near its level, the channels opposed.
  EXPECT_NEAR(samples[2 * 1000 + 10], 8000, 1500);
  // Samples 2010 and 2011 are the left and right of frame 1005, and 1005 % 50 = 5 falls in the
  // high half of the wave.
  EXPECT_NEAR(samples[2 * 1000 + 11], -8000, 1500);
  ASSERT_TRUE(whole.decoder->Seek(22050));
  std::vector<std::int16_t> block(2 * 100);
  ASSERT_EQ(whole.decoder->Read(block.data(), 100), 100u);
  // Compared with the first decoding, not the source, so the tolerance can be far tighter than the
  // lossy one above.
  EXPECT_NEAR(block[20], samples[2 * 22050 + 20], 2);

  // Losing 100 bytes damages the last page, so the length must come from what is still whole.
  const OpenedSound cut = OpenSound(std::string_view(ogg).substr(0, ogg.size() - 100));
  ASSERT_TRUE(cut.decoder) << cut.problem;
  EXPECT_GT(cut.decoder->length(), 0);
  EXPECT_LT(cut.decoder->length(), 3 * 22050);
  EXPECT_EQ(ReadAll(*cut.decoder, 4096).size(), 2u * cut.decoder->length());
  EXPECT_EQ(cut.decoder->problem(), "cut short");

  // Relies on the headers, with their codebooks, leaving no playable sound within the first 4000
  // bytes.
  const OpenedSound headersOnly = OpenSound(std::string_view(ogg).substr(0, 4000));
  EXPECT_FALSE(headersOnly.decoder);
  EXPECT_EQ(headersOnly.problem, "an Ogg Vorbis file cut short before its sound");
}

}  // namespace
}  // namespace tamwick::browser
