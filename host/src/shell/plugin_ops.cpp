/*
 * Dispatches a command key such as "plugin:window|set_size" to a handler in one table and returns
 * its OpResult. run_plugin_op strips the prefix, checks the window label and passes the handler a
 * Call that bundles arguments, window and app data. Queries turn a fresh WindowState into JSON,
 * actions work on the WindowSurface directly, and the setters check their argument before changing
 * the window. Sizes and positions in the state are logical: they are multiplied by the scale on
 * the way out, and physical sizes are divided by it on the way in.
 */
#include "shell/plugin_ops.hpp"

#include <functional>
#include <map>

namespace halvesta::shell {
namespace {

using nlohmann::json;

// Holds a view and references, valid only during the run_plugin_op call that builds it, so a
// handler must not store it.
struct Call {
  std::string_view op;
  const json& args;
  WindowSurface& window;
  const AppInfo& app;
};

using Handler = std::function<OpResult(const Call&)>;

std::string arg_error(std::string_view op, std::string_view key, std::string_view cause) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(op) + "`: " + std::string(cause);
}

// At scale 2 a logical 800 by 600 is reported as 1600 by 1200.
json physical_size(const Rect& r, int scale) { return {{"width", r.width * scale}, {"height", r.height * scale}}; }
json physical_position(const Rect& r, int scale) { return {{"x", r.x * scale}, {"y", r.y * scale}}; }

json monitor_json(const MonitorInfo& m) {
  return {{"name", m.name},
          {"size", physical_size(m.geometry, m.scale)},
          {"position", physical_position(m.geometry, m.scale)},
          {"workArea",
           {{"position", physical_position(m.work_area, m.scale)}, {"size", physical_size(m.work_area, m.scale)}}},
          {"scaleFactor", m.scale}};
}

// Gives JSON null both when no monitor is known and when the index lies past the end of the list.
json monitor_at(const WindowState& s, std::optional<std::size_t> index) {
  if (!index || *index >= s.monitors.size()) return nullptr;
  return monitor_json(s.monitors[*index]);
}

// A size argument: {type: "Logical" | "Physical", width, height}.
std::optional<LogicalSize> size_arg(const json& value, int scale) {
  if (!value.is_object()) return std::nullopt;
  auto w = value.find("width");
  auto h = value.find("height");
  if (w == value.end() || h == value.end() || !w->is_number() || !h->is_number()) return std::nullopt;
  LogicalSize size{w->get<double>(), h->get<double>()};
  // Written as a negated "all hold" test so that NaN fails too. The limits apply to the numbers as
  // sent, before the scale: a physical width of 1 at scale 2 passes and becomes 0.5.
  if (!(size.width > 0 && size.height > 0 && size.width < 1e6 && size.height < 1e6)) return std::nullopt;
  // A missing type counts as Logical. Physical 1600 by 1200 at scale 2 becomes 800 by 600; a type
  // with another name is refused.
  const std::string type = value.value("type", std::string("Logical"));
  if (type == "Physical") {
    size.width /= scale;
    size.height /= scale;
  } else if (type != "Logical") {
    return std::nullopt;
  }
  return size;
}

// Returns a reference, so the fallback must be a static null that outlives the call. Callers
// cannot tell a missing value from an explicit null, nor from arguments that are no object.
const json& value_arg(const json& args) {
  static const json absent;
  if (!args.is_object()) return absent;
  auto it = args.find("value");
  return it == args.end() ? absent : *it;
}

constexpr std::string_view size_cause = "expected a size {type, width, height} with positive width and height";

OpResult set_size(const Call& c) {
  auto size = size_arg(value_arg(c.args), c.window.state().scale);
  if (!size) return OpResult::fail(arg_error(c.op, "value", size_cause));
  c.window.set_size(*size);
  return OpResult::ok();
}

OpResult set_min_size(const Call& c) {
  const json& value = value_arg(c.args);
  // Null or a missing value lifts the minimum. This has to come before size_arg, which would turn
  // null down as a malformed size.
  if (value.is_null()) {
    c.window.set_min_size(std::nullopt);
    return OpResult::ok();
  }
  auto size = size_arg(value, c.window.state().scale);
  if (!size) return OpResult::fail(arg_error(c.op, "value", size_cause));
  c.window.set_min_size(*size);
  return OpResult::ok();
}

OpResult set_resizable(const Call& c) {
  const json& value = value_arg(c.args);
  if (!value.is_boolean()) return OpResult::fail(arg_error(c.op, "value", "expected a boolean"));
  c.window.set_resizable(value.get<bool>());
  return OpResult::ok();
}

// Wraps a function that only acts on the window; the reply carries no data. The parameter is a
// plain function pointer, so the lambdas in the table must not capture anything.
Handler action(void (*fn)(WindowSurface&)) {
  return [fn](const Call& c) {
    fn(c.window);
    return OpResult::ok();
  };
}

// Wraps a function that computes its reply from the window state, read anew for each call. Like
// action, it accepts only lambdas without captures.
Handler query(json (*fn)(const WindowState&)) {
  return [fn](const Call& c) { return OpResult::ok(fn(c.window.state())); };
}

// Finds the monitor that contains a point given in physical pixels, or answers null when none
// does. A missing or non-numeric y is also reported under the key "x"; the message names both.
OpResult monitor_from_point(const Call& c) {
  if (!c.args.is_object() || !c.args.contains("x") || !c.args.contains("y") || !c.args["x"].is_number() ||
      !c.args["y"].is_number())
    return OpResult::fail(arg_error(c.op, "x", "expected the numbers x and y"));
  const WindowState s = c.window.state();
  const double x = c.args["x"].get<double>();
  const double y = c.args["y"].get<double>();
  for (const auto& m : s.monitors) {
    // The state's geometry is logical, so it is scaled by the monitor's own factor before the
    // comparison.
    const Rect g{m.geometry.x * m.scale, m.geometry.y * m.scale, m.geometry.width * m.scale,
                 m.geometry.height * m.scale};
    // Left and top edges belong to a monitor, right and bottom ones do not: with one monitor
    // spanning x 0 to 1920 and the next starting at 1920, x = 1920 falls on the second. Where
    // monitors overlap, the first in the list wins.
    if (x >= g.x && y >= g.y && x < g.x + g.width && y < g.y + g.height) return OpResult::ok(monitor_json(m));
  }
  return OpResult::ok(nullptr);
}

// Built once, on first use. Keys are written without the "plugin:" prefix, which run_plugin_op
// removes, and std::less<> lets find take a string_view without building a string.
const std::map<std::string, Handler, std::less<>>& handlers() {
  static const std::map<std::string, Handler, std::less<>> table = {
      {"window|set_size", set_size},
      {"window|set_min_size", set_min_size},
      {"window|set_resizable", set_resizable},
      {"window|center", action([](WindowSurface& w) { w.center(); })},
      {"window|minimize", action([](WindowSurface& w) { w.minimize(); })},
      {"window|toggle_maximize", action([](WindowSurface& w) { w.maximize(!w.state().maximized); })},
      {"window|internal_toggle_maximize", action([](WindowSurface& w) {
         // Only a resizable window changes; the login window stays as it is.
         const WindowState s = w.state();
         if (s.resizable) w.maximize(!s.maximized);
       })},
      {"window|close", action([](WindowSurface& w) { w.close(); })},
      {"window|start_dragging", action([](WindowSurface& w) { w.start_dragging(); })},
      {"window|title", query([](const WindowState& s) -> json { return s.title; })},
      {"window|inner_size", query([](const WindowState& s) { return physical_size(s.inner, s.scale); })},
      {"window|outer_size", query([](const WindowState& s) { return physical_size(s.outer, s.scale); })},
      {"window|inner_position", query([](const WindowState& s) { return physical_position(s.inner, s.scale); })},
      {"window|outer_position", query([](const WindowState& s) { return physical_position(s.outer, s.scale); })},
      {"window|scale_factor", query([](const WindowState& s) -> json { return s.scale; })},
      {"window|is_maximized", query([](const WindowState& s) -> json { return s.maximized; })},
      {"window|is_minimized", query([](const WindowState& s) -> json { return s.minimized; })},
      {"window|is_fullscreen", query([](const WindowState& s) -> json { return s.fullscreen; })},
      {"window|is_focused", query([](const WindowState& s) -> json { return s.focused; })},
      {"window|is_visible", query([](const WindowState& s) -> json { return s.visible; })},
      {"window|is_resizable", query([](const WindowState& s) -> json { return s.resizable; })},
      {"window|is_decorated", query([](const WindowState& s) -> json { return s.decorated; })},
      {"window|is_always_on_top", query([](const WindowState& s) -> json { return s.always_on_top; })},
      // The window keeps its minimise, maximise and close buttons' abilities.
      {"window|is_maximizable", query([](const WindowState&) -> json { return true; })},
      {"window|is_minimizable", query([](const WindowState&) -> json { return true; })},
      {"window|is_closable", query([](const WindowState&) -> json { return true; })},
      {"window|is_enabled", query([](const WindowState&) -> json { return true; })},
      {"window|theme", query([](const WindowState& s) -> json { return s.dark_theme ? "dark" : "light"; })},
      {"window|cursor_position", query([](const WindowState& s) -> json {
         return {{"x", s.cursor_x * s.scale}, {"y", s.cursor_y * s.scale}};
       })},
      {"window|get_all_windows", query([](const WindowState&) -> json { return json::array({"main"}); })},
      {"window|current_monitor", query([](const WindowState& s) { return monitor_at(s, s.current_monitor); })},
      {"window|primary_monitor", query([](const WindowState& s) { return monitor_at(s, s.primary_monitor); })},
      {"window|available_monitors", query([](const WindowState& s) {
         json list = json::array();
         for (const auto& m : s.monitors) list.push_back(monitor_json(m));
         return list;
       })},
      {"window|monitor_from_point", monitor_from_point},
      {"webview|get_all_webviews", query([](const WindowState&) -> json {
         // The same "main" that run_plugin_op accepts as a label; the two must stay in step.
         return json::array({{{"label", "main"}, {"windowLabel", "main"}}});
       })},
      {"webview|webview_position", query([](const WindowState&) -> json {
         return {{"x", 0}, {"y", 0}};
       })},
      {"webview|webview_size", query([](const WindowState& s) { return physical_size(s.inner, s.scale); })},
      {"app|name", [](const Call& c) { return OpResult::ok(c.app.product_name); }},
      {"app|version", [](const Call& c) { return OpResult::ok(c.app.version); }},
      {"app|identifier", [](const Call& c) { return OpResult::ok(c.app.identifier); }},
      {"app|toolkit_version", [](const Call& c) { return OpResult::ok(c.app.toolkit_version); }},
      // Not installed through a bundle format, and one window only.
      {"app|bundle_type", [](const Call&) { return OpResult::ok(nullptr); }},
      {"app|supports_multiple_windows", [](const Call&) { return OpResult::ok(false); }},
  };
  return table;
}

}  // namespace

// From "plugin:window|set_size" the lookup uses "window|set_size" and error texts use "set_size".
// A key without the prefix finds the same handler, and one without a bar serves as its own op
// name.
OpResult run_plugin_op(std::string_view key, const json& args, WindowSurface& window, const AppInfo& app) {
  static constexpr std::string_view prefix = "plugin:";
  const std::string_view name = key.starts_with(prefix) ? key.substr(prefix.size()) : key;
  const auto bar = name.find('|');
  const std::string_view op = bar == std::string_view::npos ? name : name.substr(bar + 1);

  if (args.is_object()) {
    // A missing label means the one window there is; a label that is present must be the string
    // "main", so null or a number is refused as well.
    if (auto label = args.find("label"); label != args.end() && !(label->is_string() && *label == "main"))
      return OpResult::fail("window not found: " + label->dump());
  }
  auto it = handlers().find(name);
  if (it == handlers().end()) return OpResult::fail(std::string(key) + " is not available in this program");
  return it->second(Call{op, args, window, app});
}

}  // namespace halvesta::shell
