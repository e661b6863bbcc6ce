/*
 * Catches drag-data-received on the web view and swaps a "text/plain" answer for the same drag's
 * UTF8_STRING text. On the first pass on_data holds the answer, stops the signal and asks for the
 * second target; when that arrives, it writes the new bytes into the held answer and emits the
 * signal again for the web view. Drags that start inside the program pass through untouched.
 */
#include "shell/outside_text_drop.hpp"

#include <algorithm>

namespace halvesta::shell {
namespace {

GdkAtom plain_text() { return gdk_atom_intern_static_string("text/plain"); }
GdkAtom utf8_text() { return gdk_atom_intern_static_string("UTF8_STRING"); }

bool offers(GdkDragContext* context, GdkAtom wanted) {
  return g_list_find(gdk_drag_context_list_targets(context), GDK_ATOM_TO_POINTER(wanted)) != nullptr;
}

// GTK hands the widget only answers for targets its drop site lists.
bool site_takes(GtkWidget* widget, GdkAtom target) {
  GtkTargetList* targets = gtk_drag_dest_get_target_list(widget);
  return targets != nullptr && gtk_target_list_find(targets, target, nullptr);
}

}  // namespace

// Keeps what a second emission needs after the first has ended: a reference on the context and its
// own copy of the selection data, which GTK frees once the signal is over.
struct OutsideTextDrop::HeldAnswer {
  GdkDragContext* context;
  GtkSelectionData* data;
  gint x;
  gint y;
  guint info;
  guint time;

  HeldAnswer(GdkDragContext* c, GtkSelectionData* d, gint at_x, gint at_y, guint i, guint t)
      : context(GDK_DRAG_CONTEXT(g_object_ref(c))),
        data(gtk_selection_data_copy(d)),
        x(at_x),
        y(at_y),
        info(i),
        time(t) {}
  ~HeldAnswer() {
    gtk_selection_data_free(data);
    g_object_unref(context);
  }
  HeldAnswer(const HeldAnswer&) = delete;
  HeldAnswer& operator=(const HeldAnswer&) = delete;
};

OutsideTextDrop::OutsideTextDrop(WebKitWebView* view) : view_(view) {
  // Ahead of the web view's own handler.
  handler_ = g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), this);
  // Nulls view_ when the view goes first, which tells the destructor that nothing is left to
  // disconnect.
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

OutsideTextDrop::~OutsideTextDrop() {
  if (view_ == nullptr) return;
  g_signal_handler_disconnect(view_, handler_);
  g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

void OutsideTextDrop::on_data(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* data,
                              guint info, guint time, gpointer self_data) {
  auto* self = static_cast<OutsideTextDrop*>(self_data);
  // The answer emitted again below still has "text/plain" as its target; without handing_over_ it
  // would be held and requested once more, without end.
  if (self->handing_over_ || gtk_drag_get_source_widget(context) != nullptr) return;
  const GdkAtom target = gtk_selection_data_get_target(data);
  if (target == plain_text()) {
    if (!offers(context, utf8_text()) || !site_takes(widget, utf8_text())) return;
    // The web view's answer waits for the same text in UTF-8.
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    self->held_.push_back(std::make_unique<HeldAnswer>(context, data, x, y, info, time));
    gtk_drag_get_data(widget, context, utf8_text(), time);
    return;
  }
  if (target != utf8_text()) return;
  // Takes the oldest held answer of this drag, so repeated requests on one context pair up in
  // order.
  const auto found = std::find_if(self->held_.begin(), self->held_.end(),
                                  [context](const auto& held) { return held->context == context; });
  if (found == self->held_.end()) return;
  // Our own request, which the web view never made.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  const std::unique_ptr<HeldAnswer> held = std::move(*found);
  self->held_.erase(found);
  // GTK reports a failed transfer as length -1; an empty text has length 0 and still replaces the
  // held one.
  gint length = 0;
  const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
  // A source that gave no UTF-8 text leaves the web view its own reading.
  if (length >= 0) gtk_selection_data_set(held->data, utf8_text(), 8, bytes, length);
  self->handing_over_ = true;
  g_signal_emit_by_name(widget, "drag-data-received", held->context, held->x, held->y, held->data, held->info,
                        held->time);
  self->handing_over_ = false;
}

}  // namespace halvesta::shell
