// The picture decoder under the preview: stb_image, built here for PNG, JPEG, BMP, GIF and TGA
// only, reading from memory through its reading hooks, allocating through a count that refuses what
// would pass a budget. Kept apart so that no other file sees its macros.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tamwick::browser::image_decoder {

// The sides a picture's header gives; false when it is none of the five formats.
bool Measure(const std::uint8_t* data, int size, int& width, int& height);

// The picture's pixels as the picture holds them, `channels` bytes each (grey, grey and alpha,
// RGB or RGBA), top row first, allocating no more than `budget` bytes at once, every block
// zeroed; null when it cannot be decoded, `reason` then set to the decoder's word for why.
// `ranOut` tells that the decoder asked for bytes past the end (and was given none). Freed by
// Free.
std::uint8_t* Decode(const std::uint8_t* data, int size, std::size_t budget, int& width,
                     int& height, int& channels, bool& ranOut, const char*& reason);
void Free(std::uint8_t* pixels);

}  // namespace tamwick::browser::image_decoder
