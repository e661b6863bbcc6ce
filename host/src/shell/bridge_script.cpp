/*
 * Replaces the first key placeholder in a copy of the bridge source; a source without one comes
 * back unchanged.
 */
#include "shell/bridge_script.hpp"

#include "shell/bridge_source.hpp"

namespace halvesta::shell {

std::string bridge_script(std::string_view invoke_key) {
  static constexpr std::string_view token = "${INVOKE_KEY}";
  std::string script(bridge_source());
  if (auto at = script.find(token); at != std::string::npos) script.replace(at, token.size(), invoke_key);
  return script;
}

}  // namespace halvesta::shell
