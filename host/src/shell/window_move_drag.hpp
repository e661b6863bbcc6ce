// Moves the frameless window when the page asks for it (its drag area was
// pressed): watches the primary button on the window's content and starts
// the window manager's move once the pointer leaves the drag threshold,
// only while the button is still down on the X server.
#pragma once

#include <gtk/gtk.h>

#include "shell/drag_arm.hpp"

namespace halvesta::shell {

class WindowMoveDrag {
 public:
  // Both widgets must be alive when this is made; either may go first.
  WindowMoveDrag(GtkWindow* window, GtkWidget* content);
  ~WindowMoveDrag();
  WindowMoveDrag(const WindowMoveDrag&) = delete;
  WindowMoveDrag& operator=(const WindowMoveDrag&) = delete;

  // The page's request for the press it just had.
  void start();

 private:
  static gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer self);
  bool primary_held_now() const;
  void begin_move(ScreenPoint from, guint32 time);

  GtkWindow* window_;
  GtkWidget* content_;
  DragArm arm_;
  gulong handlers_[3] = {};
};

}  // namespace halvesta::shell
