// WebKit opens an unauthenticated inspector socket on loopback when its
// debugging variables are set, and any process that reaches it can run
// script in the page, bridge included. Only the end-to-end test build may be
// driven that way.
#pragma once

#include <array>
#include <string_view>

namespace halvesta::shell {

inline constexpr std::array<std::string_view, 2> remote_debugging_variables = {"WEBKIT_INSPECTOR_SERVER",
                                                                                "WEBKIT_INSPECTOR_HTTP_SERVER"};

// Removes those variables from the environment. Call before GTK or WebKit
// starts a thread or creates a web context.
void refuse_remote_debugging();

}  // namespace halvesta::shell
