// The shell: the one window "main" with its web view on the program's own
// scheme, the script bridge and what it reaches.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "ipc/command_request.hpp"
#include "shell/app_info.hpp"
#include "shell/bridge_request.hpp"
#include "shell/scheme_server.hpp"

namespace halvesta::shell {

struct WindowConfig {
  std::string label = "main";
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool decorations = true;
};

struct ShellSetup {
  AppInfo app;
  WindowConfig window;
  CapabilityCheck check;
  FileServer files;
  std::string page_policy;  // the Content-Security-Policy of every page
  std::span<const std::uint8_t> icon_png;  // the window icon, PNG
  // Answers bare command names; until one is set every name is not found.
  ipc::CommandHandler handler = [](ipc::CommandRequest) { return false; };
  // WebDriver drives the window (end-to-end test builds only).
  bool automation = false;
};

class SetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Shell {
 public:
  Shell(ShellSetup setup, std::string invoke_key);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Creates the window and loads the start page; GTK must be initialised.
  // Throws SetupError.
  void open();
  // Runs the main loop until the window is gone.
  void run();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace halvesta::shell
