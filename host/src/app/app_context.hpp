// The configuration compiled into the program and the context record the
// shell is built from.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/capabilities.hpp"
#include "embed/embedded_files.hpp"

namespace halvesta::app {

struct SemVer {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned patch = 0;
  std::string pre_release;
  std::string build;
};

// Parses "major.minor.patch[-pre][+build]"; throws std::invalid_argument.
SemVer parse_semver(std::string_view text);

struct WindowSettings {
  std::string label;
  std::string url;
  std::string title;
  int width;
  int height;
  int min_width;
  int min_height;
  bool decorations;
  bool drag_drop_enabled;  // false: dropped files reach the page
};

struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;
  WindowSettings window;
  // Sent with every page; the release and the test builds send the same.
  std::string content_security_policy;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string_view description;
  std::string_view package_name;
};

struct AppContext {
  Config config;
  PackageInfo package;
  std::span<const std::uint8_t> icon_png;  // the default window icon
  CapabilityTable capabilities;
  const embed::EmbeddedFiles* files;
};

// Built once, on the context thread. Throws when a built server address
// cannot be named in the page policy.
AppContext build_app_context(const embed::EmbeddedFiles& files);

}  // namespace halvesta::app
