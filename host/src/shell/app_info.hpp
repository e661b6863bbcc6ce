// The application's identity as the shell reports it to the page.
#pragma once

#include <string>

namespace halvesta::shell {

struct AppInfo {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string toolkit_version;  // the web view runtime's version
};

}  // namespace halvesta::shell
