// What the shell hands to the native command handler for one call from a page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace halvesta::ipc {

using Bytes = std::vector<std::uint8_t>;

// The page's argument object, or raw bytes when it passed a byte buffer.
using ArgPayload = std::variant<nlohmann::json, Bytes>;

// One-shot channel back to the page's promise. Copies share one slot: the
// first reply wins, later ones are dropped. Safe to use from any thread; the
// sink the shell supplies hands the reply to the main loop.
class ReplyChannel {
 public:
  // ok == true: `payload` is JSON text the promise resolves with.
  // ok == false: `payload` is the plain rejection text.
  using Sink = std::function<void(bool ok, std::string payload)>;
  // Receives the sink when the last copy of the channel goes, on whichever
  // thread dropped it, and destroys it where its captures may be let go.
  using Release = std::function<void(Sink)>;

  // Throws std::invalid_argument when `release` is empty.
  ReplyChannel(Sink sink, Release release);

  void resolve_json(std::string json_text);
  void reject(std::string text);
  bool replied() const;

 private:
  struct Slot;
  std::shared_ptr<Slot> slot_;
};

// The shell's handle to the running application: enough to find the
// application data folder.
class AppHandle {
 public:
  explicit AppHandle(std::string identifier);

  const std::string& identifier() const { return identifier_; }
  // $XDG_DATA_HOME/<identifier> (GLib's user data folder); nullopt when the
  // user's data folder cannot be determined.
  std::optional<std::filesystem::path> app_data_dir() const;

 private:
  std::string identifier_;
};

struct CommandRequest {
  std::string name;
  ArgPayload payload;
  AppHandle app;
  ReplyChannel reply;
};

// The one native command handler: true when it took the request (and has
// replied or will reply), false when the name is none of its commands.
using CommandHandler = std::function<bool(CommandRequest)>;

}  // namespace halvesta::ipc
