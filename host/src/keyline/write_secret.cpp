/*
 * Sends a key to a unit over its serial console and waits for the firmware's verdict. The key is
 * trimmed and checked before the port is touched; then the job settles, opens the port, clears old
 * input, sends the line and reads until a marker or the deadline ends it. Failing to open or write
 * ends the job with an error, whereas failures to clear, flush or pulse RTS are ignored. Replies
 * quoted in an error pass through hide_key first.
 */
#include "keyline/write_secret.hpp"

#include <array>
#include <thread>

#include "ipc/error_text.hpp"
#include "keyline/reply_text.hpp"

namespace halvesta::keyline {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kBaud = 115200;
constexpr std::string_view kStored = "出厂密钥已写入";
constexpr std::string_view kRefusals[] = {"拒绝", "ESP_ERR"};

enum class Verdict { Pending, Stored, Refused };

// Stored is tested first, so a reply that holds both a confirmation and a refusal marker counts as
// stored. Pending means that the caller should read on.
Verdict judge(std::string_view reply) {
  if (reply.find(kStored) != std::string_view::npos) return Verdict::Stored;
  for (auto refusal : kRefusals) {
    if (reply.find(refusal) != std::string_view::npos) return Verdict::Refused;
  }
  return Verdict::Pending;
}

// Best effort: a unit that cannot be reset still has its key.
void pulse_rts(serial::Port& port, std::chrono::milliseconds length) {
  try {
    port.set_rts(true);
  } catch (const serial::Error&) {
  }
  // The pause runs even if asserting RTS failed, and the release is still attempted.
  std::this_thread::sleep_for(length);
  try {
    port.set_rts(false);
  } catch (const serial::Error&) {
  }
}

}  // namespace

ipc::JobResult write_secret_with(const std::string& port_name, const std::string& secret_hex, const PortOpener& open,
                                 const KeyLineTimings& timings) {
  const std::string key(trim(secret_hex));
  if (!is_key(key)) return ipc::JobResult::failure("密钥必须是 64 位十六进制");
  // The firmware echoes its console input on some builds: no text shown to
  // the user may carry the key.
  auto shown = [&](std::string_view reply) { return hide_key(std::string(trim(reply)), key); };

  std::this_thread::sleep_for(timings.settle);
  std::unique_ptr<serial::Port> port;
  try {
    port = open(port_name, kBaud);
  } catch (const serial::Error& e) {
    return ipc::JobResult::failure(std::string("打开串口失败：") + e.what());
  }
  // Clearing comes before the key line is sent, so that a confirmation left over from earlier
  // output is not taken for the answer to this key.
  try {
    port->clear_input();
  } catch (const serial::Error&) {
  }
  const std::string line = "key " + key + "\n";
  try {
    port->write_all({reinterpret_cast<const std::uint8_t*>(line.data()), line.size()}, timings.read_timeout);
  } catch (const serial::Error& e) {
    return ipc::JobResult::failure(std::string("写串口失败：") + e.what());
  }
  try {
    port->flush();
  } catch (const serial::Error&) {
  }

  // Markers are looked for in everything received so far, decoded whole, so
  // one split across reads (even inside a character) is still found.
  const auto deadline = Clock::now() + timings.reply_deadline;
  std::string received;
  std::array<std::uint8_t, 256> buffer{};
  for (;;) {
    // The deadline is checked between reads, so a silent unit can overrun it by one read and one
    // pause: with the default timings, about 5000 + 200 + 50 ms.
    if (Clock::now() >= deadline) {
      return ipc::JobResult::failure("等待固件响应超时（收到：" + shown(ipc::lossy_utf8(received)) + "）");
    }
    std::size_t n = 0;
    try {
      n = port->read_some(buffer, timings.read_timeout);
    } catch (const serial::Error&) {
      // A read error is treated as silence and retried, so a port that keeps failing ends in the
      // timeout message, not in its own error text.
      n = 0;
    }
    if (n == 0) {
      std::this_thread::sleep_for(timings.idle_pause);
      continue;
    }
    received.append(reinterpret_cast<const char*>(buffer.data()), n);
    std::string reply = ipc::lossy_utf8(received);
    switch (judge(reply)) {
      case Verdict::Stored:
        pulse_rts(*port, timings.reset_pulse);
        return ipc::JobResult::success();
      case Verdict::Refused:
        return ipc::JobResult::failure("固件拒绝写入：" + shown(reply));
      case Verdict::Pending:
        break;
    }
  }
}

ipc::JobResult write_secret_blocking(const std::string& port, const std::string& secret_hex) {
  return write_secret_with(port, secret_hex, serial::open_port);
}

}  // namespace halvesta::keyline
