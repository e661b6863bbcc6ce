// The shell's built-in operations ("plugin:<name>|<operation>") after the
// capability check: window operations and queries, app facts. Operations
// that mean nothing in this program are refused with a clear text.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app_info.hpp"
#include "shell/window_surface.hpp"

namespace halvesta::shell {

struct OpResult {
  std::optional<nlohmann::json> value;  // set on success
  std::string error;                    // the rejection text otherwise

  static OpResult ok(nlohmann::json v = nullptr) { return {std::move(v), {}}; }
  static OpResult fail(std::string text) { return {std::nullopt, std::move(text)}; }
};

// `key` is the whole command key, `args` the page's argument object; the
// window named by `label` (absent = the calling window) must be "main".
OpResult run_plugin_op(std::string_view key, const nlohmann::json& args, WindowSurface& window, const AppInfo& app);

}  // namespace halvesta::shell
