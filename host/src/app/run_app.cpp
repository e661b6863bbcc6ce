/*
 * Starts the program in a fixed order: the invoke key, the context on its own thread, the
 * environment and GTK, then the shell's window and loop. shell_setup turns the context into plain
 * values and callbacks, so the shell gets its permission check and files through functions.
 * Start-up failures are printed to the error output and become exit code 101.
 */
#include "app/run_app.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <optional>
#include <string>

#include "app/app_context.hpp"
#include "app/context_thread.hpp"
#include "commands/dispatch.hpp"
#include "shell/invoke_key.hpp"
#include "shell/remote_debugging.hpp"
#include "shell/shell.hpp"

namespace halvesta::app {
namespace {

constexpr int startup_failure = 101;
constexpr const char* context_thread_name = "halvesta-context";

// Returns the exit code so that callers can report and leave in one statement.
int fatal(const char* thread, const std::string& message) {
  std::fprintf(stderr, "thread '%s' failed: %s\n", thread, message.c_str());
  return startup_failure;
}

// These functions report the WebKit library loaded at run time, not the headers used for the
// build.
std::string toolkit_version() {
  return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

shell::ShellSetup shell_setup(const AppContext& context, bool automation) {
  const Config& c = context.config;
  shell::ShellSetup setup;
  setup.app = {c.product_name, c.version, c.identifier, toolkit_version()};
  setup.window = {c.window.label,     c.window.title,      c.window.width,      c.window.height,
                  c.window.min_width, c.window.min_height, c.window.decorations};
  // The callbacks keep raw pointers into the context and to the files, so both must outlive the
  // shell.
  const CapabilityTable* table = &context.capabilities;
  setup.check = [table](std::string_view key, std::string_view window_label, bool local_origin) {
    // The same label stands for the window and its webview, so a grant naming either kind of
    // pattern can match.
    return check_capability(*table, key, window_label, window_label, local_origin);
  };
  const embed::EmbeddedFiles* files = context.files;
  setup.files = [files](std::string_view path) {
    embed::ServedFile served = embed::serve(*files, path);
    return shell::ServedBytes{std::move(served.bytes), std::move(served.content_type)};
  };
  setup.page_policy = c.content_security_policy;
  setup.icon_png = context.icon_png;
  setup.handler = commands::dispatch_command;
  setup.automation = automation;
  return setup;
}

}  // namespace

namespace {

int start(LaunchOptions options) {
  std::string invoke_key = shell::new_invoke_key();
  const embed::EmbeddedFiles& files = embed::program_files();
  // Declared before the shell so that it is destroyed after it. It starts empty because the value
  // is filled in on the other thread.
  std::optional<AppContext> context;
  // The lambda may capture locals by reference because the call returns only once the thread has
  // ended.
  std::exception_ptr failed =
      run_on_own_stack(context_thread_name, context_stack_bytes, [&] { context.emplace(build_app_context(files)); });
  // An exception from the context's construction arrives here as a value; a refused thread throws
  // instead and is reported by run_app.
  if (failed) {
    fatal(context_thread_name, describe(failed));
    std::fputs("error: creating the generated application context failed\n", stderr);
    return startup_failure;
  }

  // Only the end-to-end test build may be driven from outside; before GTK
  // starts any thread, so nothing reads the environment meanwhile.
  if (!options.automation) shell::refuse_remote_debugging();
  // The program takes no arguments, and GTK is not given any to parse.
  if (!gtk_init_check(nullptr, nullptr))
    return fatal("main", "error while running Halvesta tools: cannot open the display");

  // The context is certain to hold a value here, since a failed construction has already returned.
  shell::Shell shell(shell_setup(*context, options.automation), std::move(invoke_key));
  // Catches failures of opening the window separately, to give them their own message.
  try {
    shell.open();
  } catch (const std::exception& e) {
    return fatal("main", std::string("Failed to setup app: ") + e.what());
  }
  shell.run();
  return 0;
}

}  // namespace

int run_app(LaunchOptions options) {
  try {
    return start(options);
  } catch (const std::exception& e) {
    // The thread refused, the random source failed, or anything else that
    // escaped start-up.
    return fatal("main", e.what());
  }
}

}  // namespace halvesta::app
