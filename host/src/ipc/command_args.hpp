// Taking one named string argument out of a command's payload, with the
// argument error texts the page sees.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "ipc/command_request.hpp"

namespace halvesta::ipc {

// what() is the whole text the page receives:
// "invalid args `{key}` for command `{name}`: {cause}".
class ArgError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The value of `key` in the payload's object, which must be a JSON string
// (taken unchanged). Throws ArgError otherwise.
std::string string_arg(std::string_view command, const ArgPayload& payload, std::string_view key);

}  // namespace halvesta::ipc
