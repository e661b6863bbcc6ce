// What a page's bridge message asks for, and where the shell sends it.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ipc/command_request.hpp"

namespace halvesta::shell {

struct InvokeMessage {
  std::string cmd;
  ipc::ArgPayload payload;
};

struct CredentialMessage {
  enum class Op { Get, Set, Delete };
  Op op;
  nlohmann::json name;   // checked by the store, so a bad name gets its own text
  nlohmann::json value;  // Set only
};

struct BridgeMessage {
  std::string key;
  std::variant<InvokeMessage, CredentialMessage> body;
};

// nullopt for anything that is not a well-formed bridge message; such a
// message is dropped like one without the key.
std::optional<BridgeMessage> parse_bridge_message(std::string_view text);

// True only for the program's own origin, halvesta://localhost.
bool is_local_origin(std::string_view uri);

// nullopt = allowed; otherwise the refusal text.
using CapabilityCheck =
    std::function<std::optional<std::string>(std::string_view key, std::string_view window_label, bool local_origin)>;

namespace route {
struct Drop {};
struct Refuse {
  std::string text;
};
struct Plugin {};
struct Command {};
struct Credentials {};
}  // namespace route
using Route = std::variant<route::Drop, route::Refuse, route::Plugin, route::Command, route::Credentials>;

// The shell's decision for one message: the key first, then the origin and
// the capability table for "plugin:" keys, the origin alone for bare names
// and the credential store.
Route route_message(const BridgeMessage& message, std::string_view launch_key, bool local_origin,
                    std::string_view window_label, const CapabilityCheck& check);

// The text the page's bridge turns back into a resolved or rejected promise:
// ok: `payload` is JSON text; otherwise `payload` is the rejection text.
std::string reply_envelope(bool ok, std::string_view payload);

std::string not_found_text(std::string_view name);
std::string not_allowed_text(std::string_view name);

}  // namespace halvesta::shell
