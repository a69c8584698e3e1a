// The compiled catalogues, as the build embeds them (po/embed.cmake writes their definition).
#pragma once

#include <cstddef>

namespace tamwick::catalogue_data {

struct Compiled {
  const char* language;        // "de", "pt_BR"
  const unsigned char* bytes;  // a GNU .mo file, as msgfmt wrote it
  std::size_t size;
};

extern const Compiled kCompiled[];
extern const std::size_t kCompiledCount;

}  // namespace tamwick::catalogue_data
