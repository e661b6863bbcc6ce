// Which of the shell's built-in operations ("plugin:<name>|<operation>") a
// page may call, from which window, and from which origin.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvesta::app {

struct GrantEntry {
  bool local_origin = true;                  // admits pages of the embedded front-end only
  std::vector<std::string> window_patterns;  // glob patterns on the window label
  std::vector<std::string> webview_patterns;
};

struct CapabilityTable {
  std::map<std::string, std::vector<GrantEntry>, std::less<>> allowed;
  std::map<std::string, std::vector<GrantEntry>, std::less<>> denied;
  // Whether the program's own (bare-name) commands are looked up too when a
  // local page calls them.
  bool app_command_check = false;
};

// The fixed grant: the default sets of the nine core plugins plus eight
// window permissions, for the window "main", local origin only.
CapabilityTable build_capability_table();

// nullopt: the call may proceed; otherwise the text the page's promise
// rejects with ("Command {key} not allowed by ACL").
std::optional<std::string> check_capability(const CapabilityTable& table, std::string_view key,
                                            std::string_view window_label, std::string_view webview_label,
                                            bool local_origin);

}  // namespace halvesta::app
