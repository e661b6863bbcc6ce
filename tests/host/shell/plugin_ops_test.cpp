/*
 * Drives run_plugin_op with string keys and JSON arguments against a fake window that records what
 * reaches it, so a test can check both the returned value or error and the calls made on the
 * window. Each window test builds its own fake, changes its public state where a case needs it,
 * and goes through one helper that supplies the fixed app facts. The credential name rule is
 * checked at the end without a window.
 */
#include "shell/plugin_ops.hpp"

#include <gtest/gtest.h>

#include "shell/credential_store.hpp"

namespace halvesta::shell {
namespace {

using nlohmann::json;

// Maximize and resizable calls also update `s`, so the next operation sees the new state; that is
// why two toggles in a row give maximize, then unmaximize. A size call keeps its argument but
// leaves `s.inner` alone.
class FakeSurface final : public WindowSurface {
 public:
  WindowState s;
  std::vector<std::string> calls;
  std::optional<LogicalSize> min;
  LogicalSize size;

  FakeSurface() {
    s.title = "Halvesta 厂商工具";
    s.inner = {10, 20, 460, 660};
    s.outer = s.inner;
    s.monitors = {{"A", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1},
                  {"B", {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, 1}};
    // The current and primary monitors differ, so a query that mixed them up would return the
    // wrong name.
    s.current_monitor = 1;
    s.primary_monitor = 0;
  }
  WindowState state() const override { return s; }
  void set_min_size(std::optional<LogicalSize> v) override {
    min = v;
    calls.push_back("set_min_size");
  }
  void set_size(LogicalSize v) override {
    size = v;
    calls.push_back("set_size");
  }
  void set_resizable(bool v) override {
    s.resizable = v;
    calls.push_back(v ? "resizable" : "fixed");
  }
  void center() override { calls.push_back("center"); }
  void minimize() override { calls.push_back("minimize"); }
  void maximize(bool on) override {
    s.maximized = on;
    calls.push_back(on ? "maximize" : "unmaximize");
  }
  void close() override { calls.push_back("close"); }
  void start_dragging() override { calls.push_back("drag"); }
};

const AppInfo app{"Halvesta 厂商", "0.1.0", "com.halvesta.tools.vendor", "2.50.6"};

OpResult run(FakeSurface& w, std::string_view key, json args = json::object()) {
  return run_plugin_op(key, args, w, app);
}

// The unit is free text so that a test can also pass one that must be refused.
json size(double w, double h, const char* type = "Logical") { return {{"type", type}, {"width", w}, {"height", h}}; }

TEST(WindowOps, SizesInLogicalOrPhysicalPixels) {
  FakeSurface w;
  w.s.scale = 2;
  // EXPECT_TRUE asks only whether a value is present. Window actions succeed with JSON null, which
  // still counts as present.
  EXPECT_TRUE(run(w, "plugin:window|set_size", {{"label", "main"}, {"value", size(600, 700)}}).value);
  EXPECT_EQ(w.size.width, 600);
  // Physical pixels are divided by the scale before they reach the window: 1400 / 2 = 700.
  EXPECT_TRUE(run(w, "plugin:window|set_size", {{"value", size(1200, 1400, "Physical")}}).value);
  EXPECT_EQ(w.size.height, 700);
  EXPECT_TRUE(run(w, "plugin:window|set_min_size", {{"value", size(440, 560)}}).value);
  ASSERT_TRUE(w.min);
  EXPECT_EQ(w.min->width, 440);
  EXPECT_TRUE(run(w, "plugin:window|set_min_size", {{"value", nullptr}}).value);
  EXPECT_FALSE(w.min);
}

TEST(WindowOps, BadArgumentsAreRefusedWithTheirKey) {
  const std::vector<std::pair<std::string, json>> cases = {
      {"plugin:window|set_size", json::object()},
      {"plugin:window|set_size", {{"value", size(-1, 10)}}},
      {"plugin:window|set_size", {{"value", size(10, 10, "Inches")}}},
      {"plugin:window|set_size", {{"value", {{"width", "10"}, {"height", 10}}}}},
      {"plugin:window|set_min_size", {{"value", "big"}}},
      {"plugin:window|set_resizable", {{"value", "yes"}}},
  };
  for (const auto& [key, args] : cases) {
    FakeSurface w;
    OpResult r = run(w, key, args);
    EXPECT_FALSE(r.value) << key << args;
    // The error names the command by the part after the bar, such as set_size. Searching back from
    // position 0 matches only at the start of the text, so the cause after the colon may vary.
    const std::string op = key.substr(key.find('|') + 1);
    EXPECT_EQ(r.error.rfind("invalid args `value` for command `" + op + "`: ", 0), 0u) << r.error;
    // Arguments are checked before the window is touched, so a refused call leaves no trace on it.
    EXPECT_TRUE(w.calls.empty());
  }
}

TEST(WindowOps, ActionsReachTheWindow) {
  FakeSurface w;
  for (const char* key : {"plugin:window|center", "plugin:window|minimize", "plugin:window|toggle_maximize",
                          "plugin:window|toggle_maximize", "plugin:window|start_dragging", "plugin:window|close"})
    EXPECT_EQ(run(w, key).value, json(nullptr)) << key;
  EXPECT_EQ(w.calls, (std::vector<std::string>{"center", "minimize", "maximize", "unmaximize", "drag", "close"}));
}

TEST(WindowOps, InternalToggleOnlyOnAResizableWindow) {
  FakeSurface w;
  w.s.resizable = false;
  // On a fixed window the toggle still succeeds; it just does nothing.
  EXPECT_TRUE(run(w, "plugin:window|internal_toggle_maximize").value);
  EXPECT_TRUE(w.calls.empty());
  w.s.resizable = true;
  run(w, "plugin:window|internal_toggle_maximize");
  run(w, "plugin:window|internal_toggle_maximize");
  EXPECT_EQ(w.calls, (std::vector<std::string>{"maximize", "unmaximize"}));
}

TEST(WindowOps, QueriesReportTheWindow) {
  FakeSurface w;
  w.s.scale = 2;
  // Sizes and positions are kept in logical units and reported in physical ones: at scale 2 the
  // inner size 460 by 660 becomes 920 by 1320.
  const std::vector<std::pair<std::string, json>> cases = {
      {"plugin:window|title", "Halvesta 厂商工具"},
      {"plugin:window|inner_size", {{"width", 920}, {"height", 1320}}},
      {"plugin:window|outer_position", {{"x", 20}, {"y", 40}}},
      {"plugin:window|scale_factor", 2},
      {"plugin:window|is_maximized", false},
      {"plugin:window|is_resizable", true},
      {"plugin:window|is_decorated", false},
      {"plugin:window|get_all_windows", {"main"}},
      {"plugin:app|name", "Halvesta 厂商"},
      {"plugin:app|version", "0.1.0"},
      {"plugin:app|identifier", "com.halvesta.tools.vendor"},
      {"plugin:app|toolkit_version", "2.50.6"},
  };
  for (const auto& [key, expected] : cases) EXPECT_EQ(run(w, key).value, expected) << key;
  EXPECT_EQ(run(w, "plugin:window|current_monitor").value->at("name"), "B");
  EXPECT_EQ(run(w, "plugin:window|primary_monitor").value->at("name"), "A");
  EXPECT_EQ(run(w, "plugin:window|available_monitors").value->size(), 2u);
  // Monitor B covers x from 1920 to 3199, so 2000 falls on it. 9000 is beyond both monitors and
  // gives JSON null, not an error.
  EXPECT_EQ(run(w, "plugin:window|monitor_from_point", {{"x", 2000}, {"y", 10}}).value->at("name"), "B");
  EXPECT_EQ(run(w, "plugin:window|monitor_from_point", {{"x", 9000}, {"y", 10}}).value, json(nullptr));
}

TEST(WindowOps, OperationsWithoutMeaningHereAreRefused) {
  for (const char* key : {"plugin:menu|new", "plugin:tray|set_icon", "plugin:event|listen", "plugin:path|join",
                          "plugin:window|activity_name", "plugin:webview|internal_toggle_devtools"}) {
    FakeSurface w;
    OpResult r = run(w, key);
    EXPECT_FALSE(r.value) << key;
    EXPECT_EQ(r.error, std::string(key) + " is not available in this program");
  }
}

TEST(WindowOps, OnlyTheMainWindowIsAddressed) {
  FakeSurface w;
  OpResult r = run(w, "plugin:window|close", {{"label", "other"}});
  EXPECT_EQ(r.error, R"(window not found: "other")");
  EXPECT_TRUE(w.calls.empty());
}

// The function returns an error or nothing, so EXPECT_FALSE means the name is accepted. The limit
// is inclusive: 256 letters pass, 257 do not.
TEST(CredentialNames, MustBeShortNonEmptyText) {
  EXPECT_FALSE(credential_name_error("halvesta_tools_session"));
  EXPECT_TRUE(credential_name_error(""));
  EXPECT_TRUE(credential_name_error(nullptr));
  EXPECT_TRUE(credential_name_error(42));
  EXPECT_TRUE(credential_name_error(std::string(257, 'a')));
  EXPECT_FALSE(credential_name_error(std::string(256, 'a')));
}

}  // namespace
}  // namespace halvesta::shell
