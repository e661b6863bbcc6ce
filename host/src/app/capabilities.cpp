/*
 * Decides whether a page's call may go ahead. build_capability_table flattens the grant list into
 * keys such as "plugin:event|emit", each open to local pages in the window "main".
 * check_capability then looks a call up, denials first, and returns either nullopt or the refusal
 * text. A key found in neither map is refused, except for the program's own commands from a local
 * page while app_command_check is off.
 */
#include "app/capabilities.hpp"

#include <fnmatch.h>

#include <array>
#include <stdexcept>

namespace halvesta::app {
namespace {

// One plugin may have several grants, as "window" does, but an operation may appear in only one of
// them, since the combined keys must be unique.
struct PluginGrant {
  std::string_view plugin;
  std::vector<std::string_view> operations;
};

// Operation names as the bridge sends them, per plugin. The window plugin's
// second list is the eight extra permissions on top of its default set.
const std::array<PluginGrant, 10>& granted_operations() {
  // Built on the first call and kept until exit; the views point at string literals, so they stay
  // valid as long.
  static const std::array<PluginGrant, 10> grants = {{
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
        "toolkit_version", "version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
        "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
        "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
        "text"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
        "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
        "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
        "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
        "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
        "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"}},
      {"window",
       {"center", "close", "minimize", "set_min_size", "set_resizable", "set_size", "start_dragging",
        "toggle_maximize"}},
  }};
  return grants;
}

constexpr std::string_view kPluginPrefix = "plugin:";
constexpr std::string_view kMainWindow = "main";

// fnmatch needs a terminated string, hence the copy of the label. An empty pattern list matches
// nothing.
bool matches_any(const std::vector<std::string>& patterns, std::string_view label) {
  const std::string text(label);
  for (const auto& pattern : patterns)
    if (fnmatch(pattern.c_str(), text.c_str(), 0) == 0) return true;
  return false;
}

// The origins must be equal: an entry with local_origin false admits remote pages only, not both
// kinds.
bool admits(const GrantEntry& entry, bool local_origin) { return entry.local_origin == local_origin; }

}  // namespace

CapabilityTable build_capability_table() {
  CapabilityTable table;
  // The webview list stays empty, so these grants rest on the window label alone.
  const GrantEntry entry{true, {std::string(kMainWindow)}, {}};
  for (const auto& grant : granted_operations()) {
    for (auto operation : grant.operations) {
      std::string key = std::string(kPluginPrefix) + std::string(grant.plugin) + "|" + std::string(operation);
      // emplace leaves an existing key untouched and reports false, which turns a duplicate in the
      // list above into an exception instead of a silently dropped entry.
      if (!table.allowed.emplace(std::move(key), std::vector<GrantEntry>{entry}).second)
        throw std::logic_error("capability granted twice");
    }
  }
  return table;
}

std::optional<std::string> check_capability(const CapabilityTable& table, std::string_view key,
                                            std::string_view window_label, std::string_view webview_label,
                                            bool local_origin) {
  // substr shortens itself to the key's length, so a key shorter than the prefix simply counts as
  // an own command.
  const bool own_command = key.substr(0, kPluginPrefix.size()) != kPluginPrefix;
  if (own_command && local_origin && !table.app_command_check) return std::nullopt;

  std::string refusal = "Command " + std::string(key) + " not allowed by ACL";
  // A denial is matched on origin alone, whatever the window, and wins over a permission for the
  // same key. The built table contains none.
  if (auto denied = table.denied.find(key); denied != table.denied.end())
    for (const auto& entry : denied->second)
      if (admits(entry, local_origin)) return refusal;

  // One matching entry is enough, and within it either the window label or the webview label may
  // match.
  if (auto allowed = table.allowed.find(key); allowed != table.allowed.end())
    for (const auto& entry : allowed->second)
      if (admits(entry, local_origin) &&
          (matches_any(entry.window_patterns, window_label) || matches_any(entry.webview_patterns, webview_label)))
        return std::nullopt;
  return refusal;
}

}  // namespace halvesta::app
