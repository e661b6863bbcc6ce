// What the window operations act on: the real GTK window, or a test double.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace halvesta::shell {

// Logical (device-independent) pixels, the unit the page speaks.
struct LogicalSize {
  double width = 0;
  double height = 0;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Monitor geometry in logical pixels, as GDK reports it.
struct MonitorInfo {
  std::string name;
  Rect geometry;
  Rect work_area;
  int scale = 1;
};

// A snapshot of the window for the read-only queries, in logical pixels.
struct WindowState {
  std::string title;
  Rect inner;  // position and size of the content area
  Rect outer;  // including any frame
  int scale = 1;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool focused = false;
  bool visible = false;
  bool resizable = true;
  bool decorated = false;
  bool always_on_top = false;
  bool dark_theme = false;
  int cursor_x = 0;
  int cursor_y = 0;
  std::vector<MonitorInfo> monitors;
  std::optional<std::size_t> current_monitor;
  std::optional<std::size_t> primary_monitor;
};

class WindowSurface {
 public:
  virtual ~WindowSurface() = default;
  virtual WindowState state() const = 0;
  // nullopt removes the minimum.
  virtual void set_min_size(std::optional<LogicalSize> size) = 0;
  virtual void set_size(LogicalSize size) = 0;
  virtual void set_resizable(bool resizable) = 0;
  virtual void center() = 0;
  virtual void minimize() = 0;
  virtual void maximize(bool on) = 0;
  virtual void close() = 0;
  virtual void start_dragging() = 0;
};

}  // namespace halvesta::shell
