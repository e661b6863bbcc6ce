/*
 * Compresses an image into a single zlib stream and works out, for each fixed-size block of it, an
 * upper limit on the image bytes it can produce. The constructor does all the work: Deflater
 * appends one segment at a time while the stream end of each is recorded, then every segment's
 * input size is charged to the blocks it touches. block_size must not be zero.
 */
#include "esp/deflated_image.hpp"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace halvesta::esp {
namespace {

// The stream is flushed after every segment, so each stream byte belongs to
// exactly one segment of the image and a block's output is known to within
// the segments it touches.
constexpr std::size_t kSegment = 64 * 1024;

struct Segment {
  std::size_t input_size;
  std::size_t stream_end;
};

class Deflater {
 public:
  Deflater() {
    if (deflateInit(&z_, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("zlib deflateInit failed");
  }
  ~Deflater() { deflateEnd(&z_); }
  // zlib's internal state points back to z_ and must be released once, so copying is ruled out.
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void add(std::span<const std::uint8_t> input, int flush, std::vector<std::uint8_t>& out) {
    z_.next_in = const_cast<Bytef*>(input.data());
    z_.avail_in = static_cast<uInt>(input.size());
    int result;
    do {
      const std::size_t used = out.size();
      out.resize(used + deflateBound(&z_, z_.avail_in) + 64);
      z_.next_out = out.data() + used;
      z_.avail_out = static_cast<uInt>(out.size() - used);
      result = deflate(&z_, flush);
      // Drops the unused tail, so out.size() is the true stream end that the constructor records.
      out.resize(out.size() - z_.avail_out);
      if (result == Z_STREAM_ERROR) throw std::runtime_error("zlib deflate failed");
    } while (z_.avail_in > 0 || (flush == Z_FINISH && result != Z_STREAM_END));
  }

 private:
  z_stream z_{};
};

}  // namespace

DeflatedImage::DeflatedImage(std::span<const std::uint8_t> image, std::size_t block_size) : block_size_(block_size) {
  std::vector<Segment> segments;
  Deflater deflater;
  // The second condition gives an empty image one pass, so the stream still gets its header and
  // trailer and blocks is at least 1 below.
  for (std::size_t offset = 0; offset < image.size() || segments.empty(); offset += kSegment) {
    const auto piece = image.subspan(offset, std::min(kSegment, image.size() - offset));
    const bool last = offset + piece.size() >= image.size();
    deflater.add(piece, last ? Z_FINISH : Z_SYNC_FLUSH, stream_);
    segments.push_back({piece.size(), stream_.size()});
  }

  const std::size_t blocks = (stream_.size() + block_size - 1) / block_size;
  output_bound_.assign(blocks, 0);
  std::size_t segment_start = 0;
  // With 1000-byte blocks and two full segments ending at 1500 and 2500, the first covers blocks
  // 0-1 and the second 1-2, so block 1 is charged 131072 bytes.
  for (const Segment& segment : segments) {
    const std::size_t first = std::min(segment_start / block_size, blocks - 1);
    const std::size_t last = segment.stream_end > segment_start ? (segment.stream_end - 1) / block_size : first;
    for (std::size_t b = first; b <= last; ++b) output_bound_[b] += segment.input_size;
    segment_start = segment.stream_end;
  }
}

// The last block may be shorter. The span points into stream_ and is valid only while this object
// lives.
std::span<const std::uint8_t> DeflatedImage::block(std::size_t index) const {
  const std::size_t start = index * block_size_;
  return std::span(stream_).subspan(start, std::min(block_size_, stream_.size() - start));
}

}  // namespace halvesta::esp
