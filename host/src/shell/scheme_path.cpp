/*
 * Cuts a request address down to its path by prefix checks, without decoding or normalising it.
 */
#include "shell/scheme_path.hpp"

namespace halvesta::shell {

std::optional<std::string> scheme_path(std::string_view uri) {
  static constexpr std::string_view origin = "halvesta://localhost";
  if (!uri.starts_with(origin)) return std::nullopt;
  std::string_view rest = uri.substr(origin.size());
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return std::nullopt;
  // "/index.html?reloaded" becomes "/index.html", and "?x" becomes empty and so "/".
  rest = rest.substr(0, rest.find_first_of("?#"));
  return rest.empty() ? std::string("/") : std::string(rest);
}

}  // namespace halvesta::shell
