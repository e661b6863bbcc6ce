/*
 * Checks the way a page's message takes into the program. parse_bridge_message turns JSON text
 * into a typed message, route_message picks its destination from key, origin and permission table,
 * and reply_envelope wraps the answer. The parts these rest on are covered too: the origin check,
 * the key's generation and comparison, and the script that embeds the key. The routing cases build
 * their messages directly, so they do not depend on the parser.
 */
#include "shell/bridge_request.hpp"

#include <gtest/gtest.h>

#include "shell/bridge_script.hpp"
#include "shell/invoke_key.hpp"
#include "shell/scheme_path.hpp"

namespace halvesta::shell {
namespace {

using nlohmann::json;

constexpr std::string_view key = "00112233445566778899aabbccddeeff";

BridgeMessage invoke(std::string cmd, std::string message_key = std::string(key)) {
  return BridgeMessage{std::move(message_key), InvokeMessage{std::move(cmd), json::object()}};
}

BridgeMessage credentials() {
  return BridgeMessage{std::string(key), CredentialMessage{CredentialMessage::Op::Get, "n", nullptr}};
}

// Grants only plugin:window|set_size to "main" on the local origin.
std::optional<std::string> table(std::string_view cmd, std::string_view label, bool local) {
  // An empty optional means allowed, and a text is the refusal itself. The label is compared
  // whole, so "main2" gets no share in what "main" may do.
  if (cmd == "plugin:window|set_size" && label == "main" && local) return std::nullopt;
  return not_allowed_text(cmd);
}

TEST(BridgeMessage, ParsesInvokeWithObjectOrBytes) {
  auto object = parse_bridge_message(R"({"key":"k","kind":"invoke","cmd":"queue_write","args":{"text":"x"}})");
  ASSERT_TRUE(object);
  EXPECT_EQ(object->key, "k");
  const auto& call = std::get<InvokeMessage>(object->body);
  EXPECT_EQ(call.cmd, "queue_write");
  EXPECT_EQ(std::get<json>(call.payload), json({{"text", "x"}}));

  auto bytes = parse_bridge_message(R"({"key":"k","kind":"invoke","cmd":"c","bytes":[0,7,255]})");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::get<ipc::Bytes>(std::get<InvokeMessage>(bytes->body).payload), (ipc::Bytes{0, 7, 255}));

  // With neither args nor bytes the payload is an empty object, and the message is still accepted.
  auto no_args = parse_bridge_message(R"({"key":"k","kind":"invoke","cmd":"c"})");
  ASSERT_TRUE(no_args);
  EXPECT_EQ(std::get<json>(std::get<InvokeMessage>(no_args->body).payload), json::object());
}

TEST(BridgeMessage, ParsesCredentialOps) {
  auto set = parse_bridge_message(R"({"key":"k","kind":"credentials","op":"set","name":"a","value":"b"})");
  ASSERT_TRUE(set);
  const auto& op = std::get<CredentialMessage>(set->body);
  EXPECT_EQ(op.op, CredentialMessage::Op::Set);
  EXPECT_EQ(op.name, "a");
  EXPECT_EQ(op.value, "b");
}

TEST(BridgeMessage, RejectsMalformedMessages) {
  // Each text breaks one rule: it is not JSON or not an object, the key is missing or not a
  // string, the kind or op is unknown, cmd is missing or not a string, or bytes holds 256 or is no
  // array.
  for (const char* text : {
           "not json",
           "[]",
           R"({"kind":"invoke","cmd":"c"})",
           R"({"key":1,"kind":"invoke","cmd":"c"})",
           R"({"key":"k","kind":"other","cmd":"c"})",
           R"({"key":"k","kind":"invoke"})",
           R"({"key":"k","kind":"invoke","cmd":5})",
           R"({"key":"k","kind":"invoke","cmd":"c","bytes":[256]})",
           R"({"key":"k","kind":"invoke","cmd":"c","bytes":"abc"})",
           R"({"key":"k","kind":"credentials","op":"list","name":"a"})",
       }) {
    EXPECT_FALSE(parse_bridge_message(text)) << text;
  }
}

TEST(BridgeRoute, DecidesByKeyOriginAndTable) {
  struct Case {
    BridgeMessage message;
    bool local;
    std::string label;
    std::string expect;  // "drop", "plugin", "command", "credentials" or the refusal text
  };
  // The key is decided first: a wrong or empty one drops the message without a text, even for a
  // command the table grants. A foreign origin is refused next. On the local origin the table
  // limits only the plugin command rows: list_ports is not in it and still routes as a command,
  // and so does "unknown", since routing does not check that a command exists.
  const std::vector<Case> cases = {
      {invoke("plugin:window|set_size", "ffffffffffffffffffffffffffffffff"), true, "main", "drop"},
      {invoke("list_ports", ""), true, "main", "drop"},
      {invoke("plugin:window|set_size"), true, "main", "plugin"},
      {invoke("plugin:window|set_size"), true, "main2", "Command plugin:window|set_size not allowed by ACL"},
      {invoke("plugin:window|set_size"), false, "main", "Command plugin:window|set_size not allowed by ACL"},
      {invoke("plugin:window|maximize"), true, "main", "Command plugin:window|maximize not allowed by ACL"},
      {invoke("list_ports"), true, "main", "command"},
      {invoke("unknown"), true, "main", "command"},
      {invoke("list_ports"), false, "main", "Command list_ports not allowed by ACL"},
      {credentials(), true, "main", "credentials"},
      {credentials(), false, "main", "The credential store is only open to the program's own pages"},
  };
  for (const auto& c : cases) {
    Route r = route_message(c.message, key, c.local, c.label, table);
    std::string got = std::visit(
        [](const auto& v) -> std::string {
          using T = std::decay_t<decltype(v)>;
          // The branches are constexpr because only Refuse is read for its text. A new alternative
          // of Route needs its own branch here, or the lambda would end without returning a value.
          if constexpr (std::is_same_v<T, route::Drop>) return "drop";
          if constexpr (std::is_same_v<T, route::Plugin>) return "plugin";
          if constexpr (std::is_same_v<T, route::Command>) return "command";
          if constexpr (std::is_same_v<T, route::Credentials>) return "credentials";
          if constexpr (std::is_same_v<T, route::Refuse>) return v.text;
        },
        r);
    EXPECT_EQ(got, c.expect) << std::visit([](const auto& b) { return json(sizeof(b)).dump(); }, c.message.body)
                             << " local=" << c.local << " label=" << c.label;
  }
}

TEST(Origin, OnlyTheProgramsOwnHost) {
  // A path comes back only when scheme and host match exactly, so a longer host name or an added
  // port gives nothing. The query and fragment are cut off, and a missing path becomes "/". %2F
  // stays encoded, so it cannot turn into a path separator at this step.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"halvesta://localhost/index.html", "/index.html"},
      {"halvesta://localhost", "/"},
      {"halvesta://localhost/", "/"},
      {"halvesta://localhost/js/app.js?x=1#top", "/js/app.js"},
      {"halvesta://localhost/preview%2Findex.html", "/preview%2Findex.html"},
      {"halvesta://localhost.evil.example/index.html", std::nullopt},
      {"halvesta://localhost:8080/index.html", std::nullopt},
      {"halvesta://other/index.html", std::nullopt},
      {"https://localhost/index.html", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [uri, path] : cases) {
    EXPECT_EQ(scheme_path(uri), path) << uri;
    // Both functions must agree: a URI is local exactly when it yields a path.
    EXPECT_EQ(is_local_origin(uri), path.has_value()) << uri;
  }
}

TEST(ReplyEnvelope, CarriesValueOrPlainText) {
  EXPECT_EQ(json::parse(reply_envelope(true, R"(["a"])")), json({{"ok", true}, {"value", {"a"}}}));
  EXPECT_EQ(json::parse(reply_envelope(true, "null")), json({{"ok", true}, {"value", nullptr}}));
  // Compared as raw text on purpose: nlohmann's default object sorts its keys, so a value parsed
  // and dumped again would come out with label before path.
  EXPECT_EQ(reply_envelope(true, R"({"path":"/dev/ttyUSB0","label":"USB"})"),
            R"({"ok":true,"value":{"path":"/dev/ttyUSB0","label":"USB"}})");
  EXPECT_EQ(json::parse(reply_envelope(false, "Command x not found")),
            json({{"ok", false}, {"error", "Command x not found"}}));
  // A value that is not valid JSON becomes an error reply although the caller passed true, so the
  // envelope itself can still be parsed.
  EXPECT_EQ(json::parse(reply_envelope(true, "{broken")).at("ok"), false);
}

TEST(InvokeKey, IsFreshRandomHex) {
  const std::string a = new_invoke_key();
  const std::string b = new_invoke_key();
  // 32 hex digits carry 128 bits, which makes two equal keys in a row practically impossible.
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  EXPECT_TRUE(same_key(a, a));
  EXPECT_FALSE(same_key(a, b));
  EXPECT_FALSE(same_key(a, a.substr(1)));
  // Two empty keys do not match, so a key that was never set cannot be met by a message with an
  // empty one.
  EXPECT_FALSE(same_key("", ""));
}

TEST(BridgeScript, CarriesTheKeyOnce) {
  const std::string script = bridge_script(key);
  // The key must stand in the script as a quoted string literal, with no placeholder left behind.
  EXPECT_NE(script.find("'" + std::string(key) + "'"), std::string::npos);
  EXPECT_EQ(script.find("${INVOKE_KEY}"), std::string::npos);
  EXPECT_NE(script.find("__HALVESTA__"), std::string::npos);
}

}  // namespace
}  // namespace halvesta::shell
