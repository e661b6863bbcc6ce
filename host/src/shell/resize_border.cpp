/*
 * Lays twelve unpainted event boxes over the window's content in a GtkOverlay, each bound to one
 * table entry that says where it sits, which cursor it shows and which edge it resizes. A primary
 * press on one hands the drag over to the window manager. Changes to the window's resizable or
 * decorated property, or to its state, show or hide all the boxes together, and a hidden box
 * leaves its strip to the content.
 */
#include "shell/resize_border.hpp"

namespace halvesta::shell {
namespace {

struct Grip {
  GdkWindowEdge edge;
  GtkAlign halign;
  GtkAlign valign;
  // Along the window's side; -1 fills it.
  int width;
  int height;
  const char* cursor;
};

constexpr int deep = resize_border_px;
// With 16 here and 5 for deep, a corner is a 16 by 5 bar and a 5 by 16 bar that overlap in its
// outermost 5 by 5 square.
constexpr int reach = resize_corner_px;

// Edges first, so the corners lie above them where they meet; each corner is
// an L of two bars, one along each of its edges.
constexpr Grip grips[] = {
    {GDK_WINDOW_EDGE_NORTH, GTK_ALIGN_FILL, GTK_ALIGN_START, -1, deep, "n-resize"},
    {GDK_WINDOW_EDGE_SOUTH, GTK_ALIGN_FILL, GTK_ALIGN_END, -1, deep, "s-resize"},
    {GDK_WINDOW_EDGE_WEST, GTK_ALIGN_START, GTK_ALIGN_FILL, deep, -1, "w-resize"},
    {GDK_WINDOW_EDGE_EAST, GTK_ALIGN_END, GTK_ALIGN_FILL, deep, -1, "e-resize"},
    {GDK_WINDOW_EDGE_NORTH_WEST, GTK_ALIGN_START, GTK_ALIGN_START, reach, deep, "nw-resize"},
    {GDK_WINDOW_EDGE_NORTH_WEST, GTK_ALIGN_START, GTK_ALIGN_START, deep, reach, "nw-resize"},
    {GDK_WINDOW_EDGE_NORTH_EAST, GTK_ALIGN_END, GTK_ALIGN_START, reach, deep, "ne-resize"},
    {GDK_WINDOW_EDGE_NORTH_EAST, GTK_ALIGN_END, GTK_ALIGN_START, deep, reach, "ne-resize"},
    {GDK_WINDOW_EDGE_SOUTH_WEST, GTK_ALIGN_START, GTK_ALIGN_END, reach, deep, "sw-resize"},
    {GDK_WINDOW_EDGE_SOUTH_WEST, GTK_ALIGN_START, GTK_ALIGN_END, deep, reach, "sw-resize"},
    {GDK_WINDOW_EDGE_SOUTH_EAST, GTK_ALIGN_END, GTK_ALIGN_END, reach, deep, "se-resize"},
    {GDK_WINDOW_EDGE_SOUTH_EAST, GTK_ALIGN_END, GTK_ALIGN_END, deep, reach, "se-resize"},
};

gboolean on_grip_press(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  const auto* grip = static_cast<const Grip*>(data);
  // A double click also sends a GDK_2BUTTON_PRESS event; it goes on unhandled like the other
  // buttons, so one click never starts two resizes.
  if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return FALSE;
  GtkWidget* window = gtk_widget_get_toplevel(widget);
  if (!GTK_IS_WINDOW(window)) return FALSE;
  // The window manager takes over the pointer from here, so it needs root coordinates and the time
  // of the press.
  gtk_window_begin_resize_drag(GTK_WINDOW(window), grip->edge, static_cast<gint>(event->button),
                               static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
  return TRUE;
}

// A grip without a window of its own draws in the window the overlay made
// for it, which covers just the grip.
void on_grip_realize(GtkWidget* widget, gpointer data) {
  const auto* grip = static_cast<const Grip*>(data);
  // Null when the cursor theme lacks the name; the grip then shows its parent window's cursor.
  GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(widget), grip->cursor);
  gdk_window_set_cursor(gtk_widget_get_window(widget), cursor);
  if (cursor != nullptr) g_object_unref(cursor);
}

GtkWidget* make_grip(const Grip& grip) {
  GtkWidget* box = gtk_event_box_new();
  // Without a visible window the box only takes input, and the content shows through it.
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
  gtk_widget_set_halign(box, grip.halign);
  gtk_widget_set_valign(box, grip.valign);
  gtk_widget_set_size_request(box, grip.width, grip.height);
  // Shown only as the window's state allows, never by a show_all.
  gtk_widget_set_no_show_all(box, TRUE);
  // The handlers keep a pointer to the entry itself, so `grip` must come from the static table and
  // not from a temporary copy.
  g_signal_connect(box, "button-press-event", G_CALLBACK(on_grip_press), const_cast<Grip*>(&grip));
  // The cursor has to wait for realize: before it the box has no GdkWindow to set it on.
  g_signal_connect(box, "realize", G_CALLBACK(on_grip_realize), const_cast<Grip*>(&grip));
  return box;
}

// A window not yet realized has no GdkWindow and reads as state 0, neither maximised nor full
// screen.
GdkWindowState state_of(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

bool border_wanted(GtkWindow* window, GdkWindowState state) {
  const auto full = GdkWindowState(GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN);
  return gtk_window_get_resizable(window) && !gtk_window_get_decorated(window) && (state & full) == 0;
}

void follow_window(GtkWindow* window, GtkOverlay* overlay, GdkWindowState state) {
  const bool wanted = border_wanted(window, state);
  // The overlay's children include the content itself, which must stay visible when the grips go.
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(overlay));
  GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
  for (GList* child = children; child != nullptr; child = child->next)
    if (child->data != content) gtk_widget_set_visible(GTK_WIDGET(child->data), wanted);
  // Frees only the list; the widgets still belong to the overlay.
  g_list_free(children);
}

}  // namespace

void add_with_resize_border(GtkWindow* window, GtkWidget* content) {
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), content);
  for (const Grip& grip : grips) gtk_overlay_add_overlay(GTK_OVERLAY(overlay), make_grip(grip));
  gtk_container_add(GTK_CONTAINER(window), overlay);

  // Connected on the overlay's behalf: gone with it.
  auto follow = G_CALLBACK(+[](GtkWindow* w, GParamSpec*, gpointer o) { follow_window(w, GTK_OVERLAY(o), state_of(w)); });
  g_signal_connect_object(window, "notify::resizable", follow, overlay, G_CONNECT_AFTER);
  g_signal_connect_object(window, "notify::decorated", follow, overlay, G_CONNECT_AFTER);
  g_signal_connect_object(window, "window-state-event",
                          G_CALLBACK(+[](GtkWindow* w, GdkEventWindowState* event, gpointer o) -> gboolean {
                            // Takes the state the event announces, where the property handlers
                            // have to ask the window for it.
                            follow_window(w, GTK_OVERLAY(o), event->new_window_state);
                            return FALSE;
                          }),
                          overlay, G_CONNECT_AFTER);
  // None of the signals has fired for the settings the window already has, so the first state is
  // applied by hand.
  follow_window(window, GTK_OVERLAY(overlay), state_of(window));
}

}  // namespace halvesta::shell
