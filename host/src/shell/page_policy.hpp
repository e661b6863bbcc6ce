// The content security policy sent with every page of the program's own
// scheme. The page holds the bridge and shows text that vendors, the server
// and the AI service wrote; escaping keeps that text inert, and the policy is
// the second line: injected markup can run no script and reach no other host.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace halvesta::shell {

class PolicySettingError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The origin of an http or https address as a policy source: scheme and host
// lower-cased, the port kept when the address gives one, path dropped.
// Throws PolicySettingError for anything a policy cannot name exactly.
std::string policy_origin(std::string_view address);

// The header text for the built settings: the API server's origin (pages,
// images, media, connections) and the chat service's base (connections).
std::string page_policy(std::string_view server, std::string_view ai_base);

}  // namespace halvesta::shell
