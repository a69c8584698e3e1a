// Small pictures of every format the browser's preview decodes, written in code: 2 x 2 pixels of
// red, green, blue and white (top left, top right, bottom left, bottom right), or, for JPEG, 8 x 8
// pixels of middle grey. For the preview's tests and its fuzzer's seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tamwick::testing {

struct SampleImage {
  std::string name;  // with the format's extension
  std::string bytes;
  std::uint32_t width;
  std::uint32_t height;
  std::vector<std::uint8_t> rgba;  // what a decoder makes of it
};

// PNG (RGBA), BMP (24 bits), GIF (4 colours), TGA (24 bits, and the same run-length coded) and
// JPEG (baseline, grey).
std::vector<SampleImage> SampleImages();

// A grey PNG of `width` x `height` black pixels that holds them all, deflated about 160 to 1.
std::string BlackPng(std::uint32_t width, std::uint32_t height);

}  // namespace tamwick::testing
