// The program's own origin and the request paths of its custom scheme.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halvesta::shell {

inline constexpr std::string_view scheme_name = "halvesta";
inline constexpr std::string_view start_page = "halvesta://localhost/index.html";
// The start page as loaded again after the page's web process ended; the
// front-end takes the marker out of its address and says why it came back.
inline constexpr std::string_view reloaded_start_page = "halvesta://localhost/index.html?reloaded";

// The raw (still percent-encoded) path of a halvesta://localhost address,
// "/" for the bare origin; nullopt for any other host or scheme.
std::optional<std::string> scheme_path(std::string_view uri);

}  // namespace halvesta::shell
