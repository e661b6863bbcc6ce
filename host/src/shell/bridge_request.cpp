/*
 * Turns a page's JSON text into a typed message, decides where it may go and builds the reply
 * text. Parsing requires a key to be present but does not compare it; route_message does that
 * before it looks at the body. Nothing is executed here: the caller gets a Route value and acts on
 * it.
 */
#include "shell/bridge_request.hpp"

#include "shell/invoke_key.hpp"
#include "shell/scheme_path.hpp"

namespace halvesta::shell {
namespace {

constexpr std::string_view plugin_prefix = "plugin:";

// "bytes" takes precedence, so "args" is ignored when both are present. Missing "args" become an
// empty object, while a malformed "bytes" rejects the whole message.
std::optional<ipc::ArgPayload> payload_of(const nlohmann::json& message) {
  if (auto bytes = message.find("bytes"); bytes != message.end()) {
    if (!bytes->is_array()) return std::nullopt;
    ipc::Bytes out;
    out.reserve(bytes->size());
    for (const auto& b : *bytes) {
      // The type test comes before the conversion: [0, 255] gives two bytes, while -1, 1.5 or 256
      // is turned down instead of being cut to fit.
      if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255) return std::nullopt;
      out.push_back(static_cast<std::uint8_t>(b.get<std::uint64_t>()));
    }
    return ipc::ArgPayload{std::move(out)};
  }
  auto args = message.find("args");
  return ipc::ArgPayload{args == message.end() ? nlohmann::json::object() : *args};
}

std::optional<CredentialMessage::Op> credential_op(const nlohmann::json& op) {
  if (!op.is_string()) return std::nullopt;
  const auto& text = op.get_ref<const std::string&>();
  if (text == "get") return CredentialMessage::Op::Get;
  if (text == "set") return CredentialMessage::Op::Set;
  if (text == "delete") return CredentialMessage::Op::Delete;
  return std::nullopt;
}

}  // namespace

std::optional<BridgeMessage> parse_bridge_message(std::string_view text) {
  // With exceptions switched off, malformed text parses to a discarded value, which is not an
  // object, so the next check covers both cases.
  auto message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object()) return std::nullopt;
  auto key = message.find("key");
  auto kind = message.find("kind");
  if (key == message.end() || !key->is_string() || kind == message.end() || !kind->is_string()) return std::nullopt;

  BridgeMessage out{key->get<std::string>(), {}};
  if (*kind == "invoke") {
    auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string()) return std::nullopt;
    auto payload = payload_of(message);
    if (!payload) return std::nullopt;
    out.body = InvokeMessage{cmd->get<std::string>(), std::move(*payload)};
    return out;
  }
  if (*kind == "credentials") {
    // A missing "op" reads as null and is rejected here. A missing "name" or "value" travels on as
    // null for the store to judge.
    auto op = credential_op(message.value("op", nlohmann::json()));
    if (!op) return std::nullopt;
    out.body =
        CredentialMessage{*op, message.value("name", nlohmann::json()), message.value("value", nlohmann::json())};
    return out;
  }
  return std::nullopt;
}

bool is_local_origin(std::string_view uri) { return scheme_path(uri).has_value(); }

std::string reply_envelope(bool ok, std::string_view payload) {
  // The error text must be valid UTF-8, because dump() throws on other bytes.
  if (!ok) return nlohmann::json{{"ok", false}, {"error", payload}}.dump();
  // The value's own text goes out unchanged, so its members keep their order.
  if (!nlohmann::json::accept(payload))
    return nlohmann::json{{"ok", false}, {"error", "the host sent a malformed reply"}}.dump();
  // Plain joining works because accept() has already passed the payload: 5 becomes
  // {"ok":true,"value":5}, while an empty payload takes the malformed branch above.
  return R"({"ok":true,"value":)" + std::string(payload) + "}";
}

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }
std::string not_allowed_text(std::string_view name) { return "Command " + std::string(name) + " not allowed by ACL"; }

Route route_message(const BridgeMessage& message, std::string_view launch_key, bool local_origin,
                    std::string_view window_label, const CapabilityCheck& check) {
  // A wrong key is dropped without a text, before the kind of message or its origin matters.
  if (!same_key(launch_key, message.key)) return route::Drop{};
  if (std::holds_alternative<CredentialMessage>(message.body)) {
    if (!local_origin) return route::Refuse{"The credential store is only open to the program's own pages"};
    return route::Credentials{};
  }
  const auto& cmd = std::get<InvokeMessage>(message.body).cmd;
  if (cmd.starts_with(plugin_prefix)) {
    // The origin is handed to the check instead of being tested here, so the capability table can
    // admit a plugin command from a foreign page. Bare commands and credentials have no such
    // exception.
    if (auto refusal = check(cmd, window_label, local_origin)) return route::Refuse{std::move(*refusal)};
    return route::Plugin{};
  }
  if (!local_origin) return route::Refuse{not_allowed_text(cmd)};
  return route::Command{};
}

}  // namespace halvesta::shell
