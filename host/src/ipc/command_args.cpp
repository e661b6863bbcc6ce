/*
 * Extracts one string from a command's payload and words the failure when that is impossible. The
 * checks run in order: a bytes payload, a missing key, then a value of the wrong type, which
 * kind_of describes together with its value where it is a scalar.
 */
#include "ipc/command_args.hpp"

#include <charconv>

namespace halvesta::ipc {

namespace {

// A float as its shortest round-trip text without exponent, always with a
// decimal point ("5.0", "0.0000001").
std::string float_text(double value) {
  // Fixed notation can be long: the largest double has 309 digits before the point, and tiny ones
  // need over 300 zeros after it.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string text = ec == std::errc{} ? std::string(buf, end) : std::to_string(value);
  // The letters n and i catch "nan" and "inf", which must not gain a decimal part. A bare "5"
  // becomes "5.0", and "0.25" stays.
  if (text.find_first_of(".ni") == std::string::npos) text += ".0";
  return text;
}

std::string kind_of(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null: return "null";
    case Type::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Type::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Type::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Type::number_float: return "floating point `" + float_text(value.get<double>()) + "`";
    case Type::array: return "sequence";
    case Type::object: return "map";
    case Type::binary: return "byte array";
    default: return "string";
  }
}

}  // namespace

std::string string_arg(std::string_view command, const ArgPayload& payload, std::string_view key) {
  auto fail = [&](const std::string& cause) {
    return ArgError("invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + cause);
  };
  const auto* json = std::get_if<nlohmann::json>(&payload);
  if (json == nullptr) {
    throw fail("command " + std::string(command) + " expected a value for key " + std::string(key) +
               " but the IPC call used a bytes payload");
  }
  // A payload that is an array or a bare scalar has no members, so it is reported as a missing
  // key.
  auto member = json->is_object() ? json->find(key) : json->end();
  if (!json->is_object() || member == json->end()) {
    throw fail("command " + std::string(command) + " missing required key " + std::string(key));
  }
  // A key present with null fails here, not as missing. The number 5 yields "invalid type: integer
  // `5`, expected a string".
  if (!member->is_string()) throw fail("invalid type: " + kind_of(*member) + ", expected a string");
  return member->get<std::string>();
}

}  // namespace halvesta::ipc
