// The window operations on a real GTK window.
#pragma once

#include <gtk/gtk.h>

#include "shell/window_move_drag.hpp"
#include "shell/window_surface.hpp"

namespace halvesta::shell {

class GtkWindowSurface final : public WindowSurface {
 public:
  // Every operation needs the window alive; the object may outlive it.
  // content: what fills the window, where the page's presses land.
  GtkWindowSurface(GtkWindow* window, GtkWidget* content);
  ~GtkWindowSurface() override;
  GtkWindowSurface(const GtkWindowSurface&) = delete;
  GtkWindowSurface& operator=(const GtkWindowSurface&) = delete;

  WindowState state() const override;
  void set_min_size(std::optional<LogicalSize> size) override;
  void set_size(LogicalSize size) override;
  void set_resizable(bool resizable) override;
  void center() override;
  void minimize() override;
  void maximize(bool on) override;
  void close() override;
  void start_dragging() override;

 private:
  void on_configure(int width, int height);
  void arm_settle_check();
  void stop_settling();
  static gboolean settle_check(gpointer self);

  // The size the window is on its way to: the window system answers a
  // resize later, and centring meanwhile must use the new size.
  std::optional<Rect> pending_size_;
  // Where centring put the window on its way to the pending size.
  std::optional<GdkPoint> pending_centre_;
  guint settle_source_ = 0;
  int settle_retries_ = 0;
  std::optional<Rect> min_size_;
  gulong configure_handler_ = 0;
  GtkWindow* window_;
  WindowMoveDrag move_drag_;
};

}  // namespace halvesta::shell
