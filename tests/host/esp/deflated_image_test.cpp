/*
 * Splits images into compressed blocks with DeflatedImage and inflates them again in order through
 * one zlib stream. The result must equal the image, and no block may produce more output than
 * output_bound promised for it.
 */
#include "esp/deflated_image.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include "test_images.hpp"

namespace halvesta::esp {
namespace {

// Inflates the blocks one by one, checking that none yields more than its bound.
std::vector<std::uint8_t> inflate_checking_bounds(const DeflatedImage& deflated, std::size_t image_size) {
  // One byte more than the image, so that a stream yielding too much leaves a longer vector and
  // fails the comparison instead of being cut to fit.
  std::vector<std::uint8_t> out(image_size + 1);
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int result = Z_OK;
  for (std::size_t i = 0; i < deflated.block_count(); ++i) {
    const auto block = deflated.block(i);
    EXPECT_LE(block.size(), 0x400u);
    // total_out runs on over the whole stream, so a block's own output is the difference across
    // its inflate call.
    const auto before = z.total_out;
    z.next_in = const_cast<Bytef*>(block.data());
    z.avail_in = static_cast<uInt>(block.size());
    result = inflate(&z, Z_NO_FLUSH);
    EXPECT_TRUE(result == Z_OK || result == Z_STREAM_END);
    EXPECT_LE(z.total_out - before, deflated.output_bound(i)) << "block " << i;
  }
  // Only the last block's result matters here: the stream must be finished by then.
  EXPECT_EQ(result, Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

TEST(DeflatedImage, BlocksInflateBackToTheImageWithinTheirBounds) {
  // The cases spread the compression ratio widely. Deflate can expand about 1032 to 1, so a single
  // 1 KiB block of a uniform image may stand for nearly 1 MiB of output.
  const struct {
    const char* name;
    std::vector<std::uint8_t> image;
  } cases[] = {
      {"factory shaped", testing::factory_image(1024 * 1024, 300 * 1024)},
      {"incompressible", testing::factory_image(200 * 1024, 200 * 1024, 3)},
      {"all erased", testing::factory_image(2 * 1024 * 1024, 0)},
      {"one byte", {0x42}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DeflatedImage deflated(c.image, 0x400);
    EXPECT_EQ(inflate_checking_bounds(deflated, c.image.size()), c.image);
  }
}

}  // namespace
}  // namespace halvesta::esp
