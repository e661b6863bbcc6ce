// Flashes images into the simulated module with its line paced like a real
// UART (115200 baud until the loader switches to 921600) and prints the
// effective rate against the line's limit of baud/10 bytes per second: for
// the whole job (reset to reset) and for the write itself (erase, blocks and
// MD5 verification), the span flashing tools usually quote.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "esp/chip_facts.hpp"
#include "esp/flash_steps.hpp"
#include "esp/loader_timings.hpp"
#include "serial/port.hpp"
#include "sim_process.hpp"
#include "test_images.hpp"

namespace {

using namespace halvesta;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kFlashBaud = 921600;
constexpr double kLineLimit = kFlashBaud / 10.0;

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double seconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Ratio of the write phase to the line limit, or 0 when the flash failed.
double run(const char* name, const std::vector<std::uint8_t>& image) {
  testing::SimProcess sim({"--baud", "115200"});
  const esp::LoaderTimings timings;
  const double cpu_before = cpu_seconds();
  try {
    const auto start = Clock::now();
    auto port = serial::open_port(sim.port(), esp::chip::kRomBaud);
    esp::PacketLink link(*port);
    esp::RomLoader rom(link, timings);
    esp::connect_to_rom(rom, *port, esp::ResetKind::ClassicBridge, kFlashBaud, image.size());
    esp::read_mac(rom);
    const auto write_start = Clock::now();
    esp::write_image(rom, image);
    const auto write_end = Clock::now();
    esp::hard_reset(*port);
    const auto end = Clock::now();

    const double whole = seconds_between(start, end);
    const double write = seconds_between(write_start, write_end);
    const double write_ratio = image.size() / write / kLineLimit;
    std::printf("%-22s %8zu bytes | whole job %6.2f s %5.2f x line | write %6.2f s %9.0f B/s %5.2f x line | CPU %.2f s\n",
                name, image.size(), whole, image.size() / whole / kLineLimit, write, image.size() / write, write_ratio,
                cpu_seconds() - cpu_before);
    return write_ratio;
  } catch (const std::exception& e) {
    std::printf("%-22s FAILED: %s\n", name, e.what());
    return 0;
  }
}

}  // namespace

int main() {
  std::printf("ROM loader at %u baud, line limit %.0f B/s; targets for the write: factory >= 2.00, incompressible >= 0.90\n",
              kFlashBaud, kLineLimit);
  constexpr std::size_t kMiB = 1024 * 1024;
  const double factory = run("factory image 4 MiB", testing::factory_image(4 * kMiB, 3 * kMiB / 2));
  const double incompressible = run("incompressible 1 MiB", testing::factory_image(kMiB, kMiB, 2));
  std::printf(factory >= 2.0 && incompressible >= 0.90 ? "targets met\n" : "targets NOT met\n");
  return 0;
}
