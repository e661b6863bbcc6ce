/*
 * Computes an MD5 digest with GLib, feeding the range in pieces; an empty range yields the digest
 * of no bytes.
 */
#include "esp/md5.hpp"

#include <glib.h>

#include <memory>

namespace halvesta::esp {

std::string md5_hex(std::span<const std::uint8_t> bytes) {
  std::unique_ptr<GChecksum, decltype(&g_checksum_free)> checksum(g_checksum_new(G_CHECKSUM_MD5), g_checksum_free);
  // g_checksum_update takes a signed length: feed large ranges in pieces.
  constexpr std::size_t kPiece = 1 << 30;
  for (std::size_t offset = 0; offset < bytes.size(); offset += kPiece) {
    const auto piece = bytes.subspan(offset, std::min(kPiece, bytes.size() - offset));
    g_checksum_update(checksum.get(), piece.data(), static_cast<gssize>(piece.size()));
  }
  // GLib owns this text, so it is copied into the result before the checksum is freed.
  return g_checksum_get_string(checksum.get());
}

}  // namespace halvesta::esp
