#include "shell/gtk_window_surface.hpp"

#include <algorithm>
#include <cmath>

namespace halvesta::shell {
namespace {

int px(double logical) { return static_cast<int>(std::lround(logical)); }

GdkDevice* pointer_of(GtkWidget* widget) {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
  return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

Rect rect_of(const GdkRectangle& r) { return {r.x, r.y, r.width, r.height}; }

GdkMonitor* monitor_of(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
  return monitor ? monitor : gdk_display_get_primary_monitor(display);
}

}  // namespace

GtkWindowSurface::GtkWindowSurface(GtkWindow* window, GtkWidget* content)
    : window_(window), move_drag_(window, content) {
  configure_handler_ = g_signal_connect(
      window, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEventConfigure* event, gpointer data) -> gboolean {
        static_cast<GtkWindowSurface*>(data)->on_configure(event->width, event->height);
        return FALSE;
      }),
      this);
  // The window usually goes first (closing it ends the program).
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
}

GtkWindowSurface::~GtkWindowSurface() {
  stop_settling();
  if (window_ == nullptr) return;
  g_signal_handler_disconnect(window_, configure_handler_);
  g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
}

WindowState GtkWindowSurface::state() const {
  WindowState s;
  GtkWidget* widget = GTK_WIDGET(window_);
  const char* title = gtk_window_get_title(window_);
  s.title = title ? title : "";
  gtk_window_get_position(window_, &s.inner.x, &s.inner.y);
  gtk_window_get_size(window_, &s.inner.width, &s.inner.height);
  s.outer = s.inner;
  s.scale = gtk_widget_get_scale_factor(widget);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  const GdkWindowState flags = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
  if (gdk) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    s.outer = rect_of(frame);
  }
  s.maximized = gtk_window_is_maximized(window_);
  s.minimized = flags & GDK_WINDOW_STATE_ICONIFIED;
  s.fullscreen = flags & GDK_WINDOW_STATE_FULLSCREEN;
  s.always_on_top = flags & GDK_WINDOW_STATE_ABOVE;
  s.focused = gtk_window_is_active(window_);
  s.visible = gtk_widget_get_visible(widget) && !s.minimized;
  s.resizable = gtk_window_get_resizable(window_);
  s.decorated = gtk_window_get_decorated(window_);
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  s.dark_theme = dark;
  if (GdkDevice* pointer = pointer_of(widget)) gdk_device_get_position(pointer, nullptr, &s.cursor_x, &s.cursor_y);

  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkMonitor* current = monitor_of(window_);
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    GdkRectangle geometry, work;
    gdk_monitor_get_geometry(m, &geometry);
    gdk_monitor_get_workarea(m, &work);
    const char* model = gdk_monitor_get_model(m);
    s.monitors.push_back({model ? model : "", rect_of(geometry), rect_of(work), gdk_monitor_get_scale_factor(m)});
    if (m == current) s.current_monitor = static_cast<std::size_t>(i);
    if (m == primary) s.primary_monitor = static_cast<std::size_t>(i);
  }
  if (!s.primary_monitor && !s.monitors.empty()) s.primary_monitor = 0;
  return s;
}

void GtkWindowSurface::set_min_size(std::optional<LogicalSize> size) {
  GdkGeometry hints{};
  min_size_.reset();
  if (size) {
    hints.min_width = px(size->width);
    hints.min_height = px(size->height);
    min_size_ = Rect{0, 0, hints.min_width, hints.min_height};
  }
  gtk_window_set_geometry_hints(window_, nullptr, &hints, size ? GDK_HINT_MIN_SIZE : GdkWindowHints(0));
}

void GtkWindowSurface::set_size(LogicalSize size) {
  // Asking for a size means leaving the maximised state; otherwise the window
  // system would keep the new size and any centring for later.
  if (gtk_window_is_maximized(window_)) gtk_window_unmaximize(window_);
  // A window that is not resizable keeps its default size, so move both.
  gtk_window_set_default_size(window_, px(size.width), px(size.height));
  gtk_window_resize(window_, px(size.width), px(size.height));
  // The minimum wins over the size asked for; an unchanged size is answered
  // by no configure event at all.
  Rect target{0, 0, px(size.width), px(size.height)};
  if (min_size_) {
    target.width = std::max(target.width, min_size_->width);
    target.height = std::max(target.height, min_size_->height);
  }
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  pending_centre_.reset();
  if (target.width == width && target.height == height) {
    stop_settling();
    return;
  }
  pending_size_ = target;
  settle_retries_ = 0;
  arm_settle_check();
}

// Runs before GTK's own handler. An answer to an older request (a slow window
// manager still working through several) would become the size GTK asks for
// next, undoing the newer one; asking again for the pending size keeps it.
void GtkWindowSurface::on_configure(int width, int height) {
  if (!pending_size_) return;
  if (pending_size_->width == width && pending_size_->height == height)
    stop_settling();
  else
    gtk_window_resize(window_, pending_size_->width, pending_size_->height);
}

// Once GTK has sent a request it never repeats it, even when the window
// manager let it go; after a while without the size, ask it directly, a few
// times at most so a window manager that refuses is not fought.
gboolean GtkWindowSurface::settle_check(gpointer data) {
  constexpr int kMaxRetries = 5;
  auto* self = static_cast<GtkWindowSurface*>(data);
  int width = 0, height = 0;
  if (self->window_ && self->pending_size_) gtk_window_get_size(self->window_, &width, &height);
  const auto& target = self->pending_size_;
  if (!self->window_ || !target || (target->width == width && target->height == height) ||
      self->settle_retries_ >= kMaxRetries) {
    self->settle_source_ = 0;
    self->pending_size_.reset();
    self->pending_centre_.reset();
    return G_SOURCE_REMOVE;
  }
  ++self->settle_retries_;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(self->window_));
  if (gdk && self->pending_centre_)
    gdk_window_move_resize(gdk, self->pending_centre_->x, self->pending_centre_->y, target->width, target->height);
  else if (gdk)
    gdk_window_resize(gdk, target->width, target->height);
  return G_SOURCE_CONTINUE;
}

void GtkWindowSurface::arm_settle_check() {
  constexpr guint kSettleMs = 250;
  if (settle_source_ == 0) settle_source_ = g_timeout_add(kSettleMs, &GtkWindowSurface::settle_check, this);
}

void GtkWindowSurface::stop_settling() {
  if (settle_source_ != 0) g_source_remove(settle_source_);
  settle_source_ = 0;
  pending_size_.reset();
  pending_centre_.reset();
}

// A window that is not resizable takes its default size, which set_size
// keeps up to date (the current size may still be on its way to the server).
void GtkWindowSurface::set_resizable(bool resizable) { gtk_window_set_resizable(window_, resizable); }

void GtkWindowSurface::center() {
  GdkMonitor* monitor = monitor_of(window_);
  if (!monitor) return;
  GdkRectangle work;
  gdk_monitor_get_workarea(monitor, &work);
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  if (pending_size_) {
    width = pending_size_->width;
    height = pending_size_->height;
  }
  const int x = work.x + (work.width - width) / 2, y = work.y + (work.height - height) / 2;
  if (pending_size_) pending_centre_ = GdkPoint{x, y};
  gtk_window_move(window_, x, y);
}

void GtkWindowSurface::minimize() { gtk_window_iconify(window_); }

void GtkWindowSurface::maximize(bool on) {
  stop_settling();
  if (on)
    gtk_window_maximize(window_);
  else
    gtk_window_unmaximize(window_);
}

void GtkWindowSurface::close() { gtk_window_close(window_); }

void GtkWindowSurface::start_dragging() { move_drag_.start(); }

}  // namespace halvesta::shell
