// Writes a fuzzer's seed corpus into FOLDER: the small archives of tgck_fuzzer, with --large
// the inputs of tgck_large_fuzzer (tests/support/large_input.h), with --listing the same archives
// behind listing_fuzzer's byte of options, each archive with other options; with --images the
// sample pictures behind preview_fuzzer's byte of options; with --sounds the sample WAVs of
// sound_decoder_fuzzer.
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/large_input.h"
#include "tests/support/sample_images.h"
#include "tests/support/sample_sounds.h"
#include "tests/support/seed_archives.h"

namespace {

bool Write(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f)) {
    std::perror(path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool large = argc == 3 && std::strcmp(argv[1], "--large") == 0;
  const bool listing = argc == 3 && std::strcmp(argv[1], "--listing") == 0;
  const bool images = argc == 3 && std::strcmp(argv[1], "--images") == 0;
  const bool sounds = argc == 3 && std::strcmp(argv[1], "--sounds") == 0;
  if (argc != 2 && !large && !listing && !images && !sounds) {
    std::fprintf(stderr, "usage: %s [--large | --listing | --images | --sounds] FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[argc - 1];
  if (images) {
    for (const auto& image : tamwick::testing::SampleImages()) {
      const bool tga = image.name.ends_with(".tga");
      if (!Write(folder + "/" + image.name, (tga ? '\1' : '\0') + image.bytes)) return 1;
    }
    return 0;
  }
  if (sounds) {
    for (const auto& sound : tamwick::testing::SampleSounds()) {
      if (!Write(folder + "/" + sound.name, sound.bytes)) return 1;
    }
    return 0;
  }
  if (large) {
    for (const auto& seed : tamwick::testing::LargeSeedArchives()) {
      if (!Write(folder + "/" + seed.name + ".in", tamwick::testing::CompactLargeInput(seed))) {
        return 1;
      }
    }
    return 0;
  }
  unsigned options = 0;
  for (const auto& [name, bytes] : tamwick::testing::SeedArchives()) {
    const std::string input = listing ? static_cast<char>(options++ * 7 % 64) + bytes : bytes;
    if (!Write(folder + "/" + name + ".rwd", input)) return 1;
  }
  return 0;
}
