// esp32s3-sim: plays an ESP32-S3 waiting in its ROM serial loader on a pty.
// The first stdout line is the path to open; SIGTERM or SIGINT ends it
// (writing the flash dump, if one was asked for).
#include <csignal>
#include <cstdio>
#include <exception>
#include <vector>

#include "esp/slip.hpp"
#include "paced_line.hpp"
#include "rom_device.hpp"
#include "sim_options.hpp"

namespace {

volatile std::sig_atomic_t stop_requested = 0;

void request_stop(int) { stop_requested = 1; }

}  // namespace

int main(int argc, char** argv) {
  using namespace halvesta;
  try {
    const sim::SimOptions options = sim::parse_options(argc, argv);
    sim::PacedLine line(options.baud);
    sim::RomDevice device(options, line);

    struct sigaction action {};
    action.sa_handler = request_stop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    std::printf("%s\n", line.device_path().c_str());
    std::fflush(stdout);

    esp::SlipDecoder decoder;
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<std::uint8_t> buffer(4096);
    while (!stop_requested) {
      const std::size_t count = line.receive(buffer, std::chrono::milliseconds(100));
      decoder.feed(std::span(buffer).first(count), frames);
      for (const auto& frame : frames) device.handle(frame);
      frames.clear();
    }
    device.dump();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "esp32s3-sim: %s\n", e.what());
    return 2;
  }
}
