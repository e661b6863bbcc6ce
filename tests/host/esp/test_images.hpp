// Images shaped like the ones a factory line writes.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace halvesta::testing {

// `random_bytes` of pseudo-random data (firmware) followed by erased flash.
inline std::vector<std::uint8_t> factory_image(std::size_t size, std::size_t random_bytes, std::uint32_t seed = 1) {
  std::vector<std::uint8_t> image(size, 0xFF);
  std::mt19937 generator(seed);
  for (std::size_t i = 0; i < random_bytes && i < size; ++i) image[i] = static_cast<std::uint8_t>(generator());
  return image;
}

}  // namespace halvesta::testing
