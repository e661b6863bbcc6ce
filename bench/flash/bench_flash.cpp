// Flashes images into the simulated module with its line paced like a real
// UART (115200 baud until the loader switches to 921600) and prints the
// effective rate against the line's limit of baud/10 bytes per second.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "esp/flash_job.hpp"
#include "serial/port.hpp"
#include "sim_process.hpp"
#include "test_images.hpp"

namespace {

using namespace halvesta;

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool run(const char* name, const std::vector<std::uint8_t>& image, double target) {
  const esp::FlashSettings settings;
  testing::SimProcess sim({"--baud", "115200"});
  const esp::FlashLine line{[](const std::string&) { return serial::UsbIds{}; }, serial::open_port};

  const double cpu_before = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  const auto result = esp::flash_image(sim.port(), image, line, settings);
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  const double cpu = cpu_seconds() - cpu_before;

  if (!result.ok) {
    std::printf("%-28s FAILED: %s\n", name, result.text.c_str());
    return false;
  }
  const double rate = static_cast<double>(image.size()) / wall.count();
  const double line_limit = settings.flash_baud / 10.0;
  std::printf("%-28s %8zu bytes  %6.2f s  %9.0f B/s  %5.2f x line (target >= %.2f)  host CPU %.2f s\n", name,
              image.size(), wall.count(), rate, rate / line_limit, target, cpu);
  return rate / line_limit >= target;
}

}  // namespace

int main() {
  std::printf("flash through the ROM loader at 921600 baud (line limit %.0f B/s), whole job from reset to reset\n",
              921600 / 10.0);
  constexpr std::size_t kMiB = 1024 * 1024;
  bool met = run("factory image 4 MiB", testing::factory_image(4 * kMiB, 3 * kMiB / 2), 2.0);
  met = run("incompressible 1 MiB", testing::factory_image(kMiB, kMiB, 2), 0.90) && met;
  std::printf(met ? "targets met\n" : "targets NOT met\n");
  return 0;
}
