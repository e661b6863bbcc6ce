// Plays a unit's firmware console that takes a factory key: opens a pty
// pair, prints the port path (the pty's other end) on its first stdout line,
// waits for the line "key <hex>\n", answers as its scenario says, and exits
// once the port is closed again (or on SIGTERM).
//
//   keyline-sim --scenario NAME [--echo] [--record FILE]
//
// Scenarios: success, refuse, esp-err, boot-noise (boot messages, then
// success), split (the success marker cut inside a character), silence.
// --echo sends the key line back first, as console builds with echo do.
// --record writes the received key line (with its line feed) to FILE.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Step {
  int delay_ms;
  std::string bytes;
};

const std::string kStored = "出厂密钥已写入";

std::map<std::string, std::vector<Step>> scenarios() {
  return {
      {"success", {{0, kStored + "\r\n"}}},
      {"refuse", {{0, "密钥校验失败，拒绝写入\r\n"}}},
      {"esp-err", {{0, "E (5120) factory: nvs_set_blob failed: ESP_ERR_NVS_NOT_ENOUGH_SPACE\r\n"}}},
      {"boot-noise",
       {{0, "ESP-ROM:esp32s3-20210327\r\nrst:0x1 (POWERON),boot:0x8 (SPI_FAST_FLASH_BOOT)\r\n"},
        {300, "I (312) cpu_start: Starting scheduler.\r\nI (420) factory: console ready\r\n"},
        {300, kStored + "\r\n"}}},
      // 10 bytes = three characters and the first byte of the fourth.
      {"split", {{0, kStored.substr(0, 10)}, {300, kStored.substr(10) + "\r\n"}}},
      {"silence", {}},
  };
}

volatile sig_atomic_t stop = 0;
void on_term(int) { stop = 1; }

// Waits up to `ms` for input; false when the other end closed or we stop.
enum class Wait { Data, Idle, Closed };
Wait wait_input(int master, int ms) {
  pollfd p{master, POLLIN, 0};
  int n = poll(&p, 1, ms);
  if (n <= 0) return Wait::Idle;
  if (p.revents & POLLIN) return Wait::Data;
  return Wait::Closed;
}

void send(int master, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

int usage() {
  std::fprintf(stderr, "usage: keyline-sim --scenario NAME [--echo] [--record FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string scenario_name, record_path;
  bool echo = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--scenario" && i + 1 < argc) {
      scenario_name = argv[++i];
    } else if (arg == "--record" && i + 1 < argc) {
      record_path = argv[++i];
    } else if (arg == "--echo") {
      echo = true;
    } else {
      return usage();
    }
  }
  auto all = scenarios();
  auto scenario = all.find(scenario_name);
  if (scenario == all.end()) return usage();

  struct sigaction sa {};
  sa.sa_handler = on_term;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);

  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("posix_openpt");
    return 1;
  }
  std::printf("%s\n", ptsname(master));
  std::fflush(stdout);

  // Collect input until a whole key line is in; the port may also carry an
  // echo of our own bytes from before it was set raw, so look for "key ".
  std::string input, line;
  bool answered = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!stop && std::chrono::steady_clock::now() < deadline) {
    Wait w = wait_input(master, 50);
    if (w == Wait::Closed) {
      if (answered || !input.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // not opened yet, or reopened
      continue;
    }
    if (w == Wait::Idle) continue;
    char buf[256];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) continue;
    input.append(buf, static_cast<std::size_t>(n));
    if (answered) continue;
    auto start = input.find("key ");
    auto end = start == std::string::npos ? std::string::npos : input.find('\n', start);
    if (end == std::string::npos) continue;
    line = input.substr(start, end - start + 1);
    if (!record_path.empty()) std::ofstream(record_path, std::ios::binary) << line;
    if (echo) send(master, line);
    for (const auto& step : scenario->second) {
      std::this_thread::sleep_for(std::chrono::milliseconds(step.delay_ms));
      send(master, step.bytes);
    }
    answered = true;
  }
  close(master);
  return 0;
}
