/*
 * Sends commands by name into dispatch_command and checks the returned flag and the answer the
 * page would get. The call helpers build each request with a reply channel whose sink fills a
 * shared Reply under its mutex. Port listing and the queue commands have answered by the time call
 * returns, so their tests read the Reply at once, while the serial commands may answer later and
 * need wait first. All tests share the folder tree under home, and the queue tests keep apart by
 * using their own app identifiers.
 */
#include "commands/dispatch.hpp"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "temp_dir.hpp"

namespace halvesta::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// GLib caches the user data folder on first use, so the process's HOME and
// XDG folders are pointed at a temporary folder before any test runs.
struct TemporaryHome {
  // Being a member, the folder exists before the constructor body reads its path. The final 1 in
  // each setenv replaces a value inherited from the environment.
  testing::TempDir dir;
  TemporaryHome() {
    setenv("HOME", dir.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir.path() / "cache").c_str(), 1);
  }
};
TemporaryHome home;

// What the page's promise received.
struct Reply {
  std::mutex mutex;
  std::condition_variable changed;
  // A count rather than a flag, so that a second reply to the same request would show up as 2.
  int count = 0;
  bool ok = false;
  std::string payload;

  // Returns false if no reply arrives within the limit. The predicate covers a reply that came
  // before the wait began as well as spurious wake-ups. It is checked under the mutex the sink
  // holds while writing, so that reply's ok and payload are visible once this returns true.
  bool wait(std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return count > 0; });
  }
};

struct Call {
  std::shared_ptr<Reply> reply = std::make_shared<Reply>();
  bool handled = false;
};

Call call(const std::string& name, ipc::ArgPayload payload, const std::string& identifier) {
  Call c;
  // The sink captures its own shared pointer, so an answer that arrives after the Call is gone
  // still has a Reply to write to.
  auto reply = c.reply;
  ipc::ReplyChannel channel(
      [reply](bool ok, std::string payload) {
        std::lock_guard lock(reply->mutex);
        ++reply->count;
        reply->ok = ok;
        reply->payload = std::move(payload);
        reply->changed.notify_all();
      },
      [](ipc::ReplyChannel::Sink) {});  // holds nothing tied to a thread
  c.handled = dispatch_command({name, std::move(payload), ipc::AppHandle(identifier), channel});
  return c;
}

// Takes JSON text instead of a ready payload; malformed text makes parse throw before anything is
// dispatched. Calls that name no identifier share one app's data folder.
Call call(const std::string& name, const char* json, const std::string& identifier = "dispatch.halvesta.tools.vendor") {
  return call(name, nlohmann::json::parse(json), identifier);
}

// Must match the XDG_DATA_HOME set by TemporaryHome, followed by the app identifier.
fs::path data_dir(const std::string& identifier) { return home.dir.path() / "data" / identifier; }

TEST(Dispatch, MatchesTheFiveNamesByExactBytes) {
  struct Case {
    std::string name;
    bool handled;
  };
  // The near misses differ from a real name by letter case, a space, a missing letter or a
  // trailing NUL. The NUL case needs its explicit length of 11, ten characters plus the zero byte:
  // built from the plain literal, the string would end at the NUL and be the valid name.
  std::vector<Case> cases = {
      {"list_ports", true},     {"List_ports", false},   {"list_ports ", false}, {" list_ports", false},
      {"list_port", false},     {"LIST_PORTS", false},   {"queue_read", true},   {"queue_Read", false},
      {"plugin:window|close", false}, {"", false},       {std::string("list_ports\0", 11), false},
      {"unknown_command", false},
  };
  for (const auto& c : cases) {
    auto result = call(c.name, "{}");
    EXPECT_EQ(result.handled, c.handled) << '[' << c.name << ']';
    // A synchronous command has replied before dispatch returns; others never.
    EXPECT_EQ(result.reply->count, c.handled ? 1 : 0) << c.name;
  }
}

// The ports depend on the machine running the test, so only the shape of the answer is checked and
// an empty array passes.
TEST(Dispatch, ListPortsAnswersAnArrayWhateverTheArguments) {
  std::vector<ipc::ArgPayload> payloads = {nlohmann::json::object(), nlohmann::json::parse(R"({"x":1})"),
                                           ipc::Bytes{1, 2}};
  for (auto& payload : payloads) {
    auto c = call("list_ports", payload, "ports.halvesta.tools.vendor");
    ASSERT_TRUE(c.reply->ok) << c.reply->payload;
    auto ports = nlohmann::json::parse(c.reply->payload);
    ASSERT_TRUE(ports.is_array());
    for (const auto& port : ports) EXPECT_TRUE(port.at("path").is_string() && port.at("label").is_string());
    // The key order has to be checked on the raw text, because nlohmann::json sorts object keys
    // when parsing and would put label before path either way.
    EXPECT_TRUE(ports.empty() || c.reply->payload.starts_with("[{\"path\":"));
  }
}

TEST(Dispatch, QueueRoundTripThroughTheHandler) {
  const std::string id = "roundtrip.halvesta.tools.vendor";
  // The first read under a new identifier answers an empty JSON string, hence the two quote
  // characters, and creates the data folder as a side effect.
  auto first = call("queue_read", R"({"ignored":true})", id);
  EXPECT_TRUE(first.reply->ok);
  EXPECT_EQ(first.reply->payload, "\"\"");
  EXPECT_TRUE(fs::is_directory(data_dir(id)));

  auto write = call("queue_write", R"({"text":"[{\"mac\":\"AA-BB\"}]\n"})", id);
  EXPECT_TRUE(write.reply->ok);
  EXPECT_EQ(write.reply->payload, "null");
  // The stored text comes back encoded as a JSON string, so its quotes and line feed are escaped
  // again. A bytes payload is no obstacle, since reading takes no arguments.
  auto read = call("queue_read", ipc::Bytes{7}, id);
  EXPECT_EQ(read.reply->payload, R"("[{\"mac\":\"AA-BB\"}]\n")");
}

TEST(Dispatch, QueueWriteWithABadTextTouchesNothing) {
  struct Case {
    std::string args;
    std::string error;
  };
  const std::string prefix = "invalid args `text` for command `queue_write`: ";
  // Key names are case-sensitive, so Text counts as missing, whereas a null value counts as
  // present with the wrong type.
  std::vector<Case> cases = {
      {"{}", prefix + "command queue_write missing required key text"},
      {R"({"Text":"[]"})", prefix + "command queue_write missing required key text"},
      {R"({"text":null})", prefix + "invalid type: null, expected a string"},
      {R"({"text":5})", prefix + "invalid type: integer `5`, expected a string"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // A new identifier for each case, since a folder left by an earlier case would defeat the
    // check that none was created.
    const std::string fresh = "fresh" + std::to_string(i) + ".halvesta.tools.vendor";
    auto c = call("queue_write", cases[i].args.c_str(), fresh);
    EXPECT_TRUE(c.handled);
    EXPECT_FALSE(c.reply->ok);
    EXPECT_EQ(c.reply->payload, cases[i].error);
    EXPECT_FALSE(fs::exists(data_dir(fresh)));

    const std::string kept = "kept.halvesta.tools.vendor";
    // The same bad arguments are then sent to an app that already has a queue, whose file must
    // keep its text.
    call("queue_write", R"({"text":"[\"before\"]"})", kept);
    auto again = call("queue_write", cases[i].args.c_str(), kept);
    EXPECT_EQ(again.reply->payload, cases[i].error);
    EXPECT_EQ(testing::read_file(data_dir(kept) / "flash-queue.json"), "[\"before\"]");
  }
  auto bytes = call("queue_write", ipc::Bytes{1}, "bytes.halvesta.tools.vendor");
  EXPECT_EQ(bytes.reply->payload,
            "invalid args `text` for command `queue_write`: command queue_write expected a value for key text but the "
            "IPC call used a bytes payload");
}

TEST(Dispatch, SerialCommandsTakeTheirArgumentsInTheTask) {
  struct Case {
    std::string name;
    std::string args;
    std::string error;
  };
  // Arguments are taken in order and the first bad one is reported: with both port and secretHex
  // of the wrong type, only port is named. The secret "abc" is refused for its format although the
  // port does not exist either, so the format is checked before the port is opened.
  std::vector<Case> cases = {
      {"write_secret", "{}", "invalid args `port` for command `write_secret`: command write_secret missing required key port"},
      {"write_secret", R"({"port":"/dev/null"})",
       "invalid args `secretHex` for command `write_secret`: command write_secret missing required key secretHex"},
      {"write_secret", R"({"port":1,"secretHex":2})",
       "invalid args `port` for command `write_secret`: invalid type: integer `1`, expected a string"},
      {"write_secret", R"({"port":"/dev/halvesta-none","secretHex":"abc"})", "密钥必须是 64 位十六进制"},
      {"flash_factory", "{}", "invalid args `port` for command `flash_factory`: command flash_factory missing required key port"},
      {"flash_factory", R"({"port":"/dev/halvesta-none","imageb64":""})",
       "invalid args `imageB64` for command `flash_factory`: command flash_factory missing required key imageB64"},
      {"flash_factory", R"({"port":"/dev/halvesta-none","imageB64":false})",
       "invalid args `imageB64` for command `flash_factory`: invalid type: boolean `false`, expected a string"},
  };
  for (const auto& c : cases) {
    auto result = call(c.name, c.args.c_str());
    EXPECT_TRUE(result.handled);
    ASSERT_TRUE(result.reply->wait()) << c.args;
    EXPECT_FALSE(result.reply->ok);
    EXPECT_EQ(result.reply->payload, c.error);
  }
}

TEST(Dispatch, SerialJobFailureIsTheJobsOwnText) {
  // The secret has 64 hex digits between a leading space and a trailing line feed. Getting as far
  // as the port error shows that this surrounding whitespace is accepted.
  auto result = call("write_secret",
                     R"({"port":"/dev/halvesta-none","secretHex":" 00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\n"})");
  ASSERT_TRUE(result.reply->wait());
  EXPECT_FALSE(result.reply->ok);
  EXPECT_EQ(result.reply->payload, "打开串口失败：No such file or directory (os error 2)");
  // Leaves time for a wrong second reply to arrive before the count is checked.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(result.reply->count, 1);
}

TEST(Dispatch, FlashFactoryRunsTheFlashingJob) {
  // An empty image passes the argument check, being a string, and is refused by the job itself
  // before the missing port matters.
  auto result = call("flash_factory", R"({"port":"/dev/halvesta-none","imageB64":""})");
  ASSERT_TRUE(result.reply->wait());
  EXPECT_FALSE(result.reply->ok);
  EXPECT_EQ(result.reply->payload, "固件镜像是空的");
}

}  // namespace
}  // namespace halvesta::commands
