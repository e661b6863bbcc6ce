#include "shell/window_move_drag.hpp"

#include <cmath>

namespace halvesta::shell {
namespace {

constexpr guint primary = 1;

int drag_threshold(GtkWidget* widget) {
  int threshold = 8;
  g_object_get(gtk_widget_get_settings(widget), "gtk-dnd-drag-threshold", &threshold, nullptr);
  return threshold;
}

ScreenPoint root_point(double x, double y) {
  return {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
}

}  // namespace

WindowMoveDrag::WindowMoveDrag(GtkWindow* window, GtkWidget* content)
    : window_(window), content_(content), arm_(drag_threshold(content)) {
  // Before the page's own handlers, which see every event as before.
  handlers_[0] = g_signal_connect(content, "button-press-event", G_CALLBACK(on_button), this);
  handlers_[1] = g_signal_connect(content, "button-release-event", G_CALLBACK(on_button), this);
  handlers_[2] = g_signal_connect(content, "motion-notify-event", G_CALLBACK(on_motion), this);
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  g_object_add_weak_pointer(G_OBJECT(content_), reinterpret_cast<gpointer*>(&content_));
}

WindowMoveDrag::~WindowMoveDrag() {
  if (content_ != nullptr) {
    for (gulong handler : handlers_) g_signal_handler_disconnect(content_, handler);
    g_object_remove_weak_pointer(G_OBJECT(content_), reinterpret_cast<gpointer*>(&content_));
  }
  if (window_ != nullptr) g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
}

void WindowMoveDrag::start() {
  if (auto from = arm_.arm()) begin_move(*from, gtk_get_current_event_time());
}

gboolean WindowMoveDrag::on_button(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<WindowMoveDrag*>(data);
  if (event->button != primary) return FALSE;
  // The second press of a double click comes as a press, then a double press.
  if (event->type == GDK_BUTTON_PRESS)
    self->arm_.press(root_point(event->x_root, event->y_root));
  else if (event->type == GDK_BUTTON_RELEASE)
    self->arm_.release();
  return FALSE;
}

gboolean WindowMoveDrag::on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
  auto* self = static_cast<WindowMoveDrag*>(data);
  if ((event->state & GDK_BUTTON1_MASK) == 0) {
    self->arm_.release();
    return FALSE;
  }
  if (auto from = self->arm_.motion(root_point(event->x_root, event->y_root))) self->begin_move(*from, event->time);
  return FALSE;
}

// The event that got here may be old: a busy loop, or a quick flick, lets
// the X server see the release before this runs, and a move started then
// would leave the window manager moving the window with the bare pointer.
// The server is asked for the button as it is now.
bool WindowMoveDrag::primary_held_now() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  GdkWindow* root = gdk_screen_get_root_window(gtk_widget_get_screen(GTK_WIDGET(window_)));
  if (pointer == nullptr || root == nullptr) return false;
  GdkModifierType mask{};
  gdk_window_get_device_position(root, pointer, nullptr, nullptr, &mask);
  return (mask & GDK_BUTTON1_MASK) != 0;
}

void WindowMoveDrag::begin_move(ScreenPoint from, guint32 time) {
  if (window_ == nullptr || !primary_held_now()) return;
  gtk_window_begin_move_drag(window_, primary, from.x, from.y, time);
}

}  // namespace halvesta::shell
