// The key writer against the simulated firmware on a real pty.
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "keyline/write_secret.hpp"

extern char** environ;

namespace halvesta::keyline {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kKey = "c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00C0FFEE00";

// One run of the simulator; stopped by its pid when the test is done.
class Simulator {
 public:
  Simulator(const std::string& scenario, bool echo) : dir_(make_temp_dir()) {
    std::vector<std::string> args = {HALVESTA_SIM_DIR "/keyline/keyline-sim", "--scenario", scenario, "--record",
                                     record_path()};
    if (echo) args.push_back("--echo");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
      close(out[0]);
      throw std::runtime_error("cannot start keyline-sim");
    }
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') port_ += c;
    close(out[0]);
  }

  ~Simulator() {
    // It exits by itself once the port is closed; otherwise stop it.
    bool exited = false;
    for (int i = 0; i < 40 && !exited; ++i) {
      exited = waitpid(pid_, nullptr, WNOHANG) == pid_;
      if (!exited) std::this_thread::sleep_for(50ms);
    }
    if (!exited) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    fs::remove_all(dir_);
  }

  const std::string& port() const { return port_; }
  std::string record_path() const { return (dir_ / "line").string(); }
  std::string received_line() const {
    std::ifstream in(record_path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  static fs::path make_temp_dir() {
    char tmpl[] = "/tmp/halvesta-keyline-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp");
    return tmpl;
  }

  fs::path dir_;
  pid_t pid_ = -1;
  std::string port_;
};

struct SimCase {
  const char* scenario;
  bool echo;
  bool ok;
  const char* error;
};

void PrintTo(const SimCase& c, std::ostream* out) { *out << c.scenario << (c.echo ? " with echo" : ""); }

class AgainstSimulator : public ::testing::TestWithParam<SimCase> {};

TEST_P(AgainstSimulator, GivesTheExactResult) {
  const auto& c = GetParam();
  Simulator sim(c.scenario, c.echo);
  ASSERT_FALSE(sim.port().empty());
  auto started = std::chrono::steady_clock::now();
  auto result = write_secret_blocking(sim.port(), kKey + "\n");
  auto took = std::chrono::steady_clock::now() - started;

  EXPECT_EQ(result.ok, c.ok);
  EXPECT_EQ(result.text, c.error);
  EXPECT_EQ(result.text.find("c0ffee00"), std::string::npos);
  EXPECT_EQ(sim.received_line(), "key " + kKey + "\n");
  EXPECT_GE(took, 1500ms);
  if (std::string(c.scenario) == "silence") {
    EXPECT_GE(took, 6500ms);
  }
}

const std::string kMaskedLine = "key " + std::string(64, '*');
const std::string kEchoRefused = "固件拒绝写入：" + kMaskedLine + "\n密钥校验失败，拒绝写入";
const std::string kEchoSilent = "等待固件响应超时（收到：" + kMaskedLine + "）";

INSTANTIATE_TEST_SUITE_P(
    Scenarios, AgainstSimulator,
    ::testing::Values(
        SimCase{"success", false, true, ""},
        SimCase{"boot-noise", false, true, ""},
        SimCase{"split", false, true, ""},
        SimCase{"success", true, true, ""},
        SimCase{"refuse", false, false, "固件拒绝写入：密钥校验失败，拒绝写入"},
        SimCase{"esp-err", false, false,
                "固件拒绝写入：E (5120) factory: nvs_set_blob failed: ESP_ERR_NVS_NOT_ENOUGH_SPACE"},
        SimCase{"refuse", true, false, kEchoRefused.c_str()},
        SimCase{"silence", false, false, "等待固件响应超时（收到：）"},
        SimCase{"silence", true, false, kEchoSilent.c_str()}),
    [](const auto& info) {
      std::string name = std::string(info.param.echo ? "echo_" : "") + info.param.scenario;
      for (auto& ch : name) ch = ch == '-' ? '_' : ch;
      return name + "_" + std::to_string(info.index);
    });

TEST(KeyLineOnSimulator, SecondWriterOnTheSamePortFailsToOpen) {
  Simulator sim("silence", false);  // the first writer holds the port for 5 s
  ipc::JobResult second;
  std::thread other([&] {
    std::this_thread::sleep_for(500ms);  // let the first one take the port
    second = write_secret_blocking(sim.port(), kKey);
  });
  auto first = write_secret_blocking(sim.port(), kKey);
  other.join();
  EXPECT_EQ(first.text, "等待固件响应超时（收到：）");
  EXPECT_EQ(second.text, "打开串口失败：Device or resource busy (os error 16)");
}

}  // namespace
}  // namespace halvesta::keyline
