// Ogg Vorbis under the sound decoder: stb_vorbis, kept apart so that no other file sees its
// macros.
#pragma once

#include <string_view>

#include "browser/sound_decoder.h"

namespace tamwick::browser::sound_vorbis {

OpenedSound Open(std::string_view bytes, const SoundLimits& limits);

}  // namespace tamwick::browser::sound_vorbis
