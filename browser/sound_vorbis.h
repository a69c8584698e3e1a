// Ogg Vorbis under the sound decoder: stb_vorbis, kept apart so that no other file sees its
// macros.
#pragma once

#include <string>
#include <string_view>

#include "browser/sound_decoder.h"

namespace tamwick::browser::sound_vorbis {

// "a sound longer than 3 hours": why a sound past the limits is refused.
std::string TooLong(const SoundLimits& limits);

OpenedSound Open(std::string_view bytes, const SoundLimits& limits);

}  // namespace tamwick::browser::sound_vorbis
