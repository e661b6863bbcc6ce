// An image as one zlib stream cut into loader blocks, with a bound on how
// many image bytes each block inflates to (the ROM writes them before it
// answers, so the wait for a block grows with that count).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace halvesta::esp {

class DeflatedImage {
 public:
  DeflatedImage(std::span<const std::uint8_t> image, std::size_t block_size);

  std::size_t block_count() const { return output_bound_.size(); }
  std::span<const std::uint8_t> block(std::size_t index) const;
  std::size_t output_bound(std::size_t index) const { return output_bound_[index]; }
  std::size_t stream_size() const { return stream_.size(); }

 private:
  std::size_t block_size_;
  std::vector<std::uint8_t> stream_;
  std::vector<std::size_t> output_bound_;
};

}  // namespace halvesta::esp
