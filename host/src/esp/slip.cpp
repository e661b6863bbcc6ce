/*
 * Wraps packets in SLIP frames and recovers frames from a byte stream that may be cut anywhere.
 * The decoder keeps its state and the partial frame between calls to feed, so a frame or even an
 * escape pair may span two reads.
 */
#include "esp/slip.hpp"

namespace halvesta::esp {
namespace {
constexpr std::uint8_t kEnd = 0xC0;
constexpr std::uint8_t kEsc = 0xDB;
constexpr std::uint8_t kEscEnd = 0xDC;
constexpr std::uint8_t kEscEsc = 0xDD;
}  // namespace

void slip_encode(std::span<const std::uint8_t> packet, std::vector<std::uint8_t>& out) {
  // Leaves room for one escape per 64 bytes plus both delimiters, 1042 for a 1024-byte packet;
  // more escapes merely make the vector grow.
  out.reserve(out.size() + packet.size() + packet.size() / 64 + 2);
  out.push_back(kEnd);
  for (std::uint8_t byte : packet) {
    if (byte == kEnd) {
      out.push_back(kEsc);
      out.push_back(kEscEnd);
    } else if (byte == kEsc) {
      out.push_back(kEsc);
      out.push_back(kEscEsc);
    } else {
      out.push_back(byte);
    }
  }
  out.push_back(kEnd);
}

void SlipDecoder::feed(std::span<const std::uint8_t> bytes, std::vector<std::vector<std::uint8_t>>& frames) {
  for (std::uint8_t byte : bytes) {
    switch (state_) {
      case State::Outside:
        if (byte == kEnd) state_ = State::Inside;
        break;
      case State::Inside:
        if (byte == kEnd) {
          // An empty frame means two delimiters in a row: the second opens the next frame.
          if (frame_.empty()) break;
          frames.push_back(std::move(frame_));
          // A moved-from vector has unspecified contents, so it is emptied explicitly before the
          // next frame.
          frame_.clear();
          state_ = State::Outside;
        } else if (byte == kEsc) {
          state_ = State::Escape;
        } else {
          frame_.push_back(byte);
        }
        break;
      case State::Escape:
        if (byte == kEscEnd) {
          frame_.push_back(kEnd);
          state_ = State::Inside;
        } else if (byte == kEscEsc) {
          frame_.push_back(kEsc);
          state_ = State::Inside;
        } else {
          frame_.clear();
          // If the bad byte is itself a delimiter, it already closes the frame. Otherwise the rest
          // is skipped up to the next one.
          state_ = byte == kEnd ? State::Outside : State::Broken;
        }
        break;
      case State::Broken:
        if (byte == kEnd) state_ = State::Outside;
        break;
    }
  }
}

void SlipDecoder::reset() {
  state_ = State::Outside;
  frame_.clear();
}

}  // namespace halvesta::esp
