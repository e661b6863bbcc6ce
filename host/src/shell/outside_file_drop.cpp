#include "shell/outside_file_drop.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "shell/bridge_request.hpp"

namespace halvesta::shell {
namespace {

constexpr const char* uri_list = "text/uri-list";
// The bridge's receiver of these drags in the page.
constexpr const char* page_side = "window.__HALVESTA_DROP__";

// A drag from another program (GTK knows no source widget for it) that
// offers a file list, as file managers do.
bool from_outside_with_files(GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context) != nullptr) return false;
  const GdkAtom wanted = gdk_atom_intern_static_string(uri_list);
  for (GList* target = gdk_drag_context_list_targets(context); target != nullptr; target = target->next)
    if (GDK_POINTER_TO_ATOM(target->data) == wanted) return true;
  return false;
}

GdkDragAction copy_or_offered(GdkDragContext* context) {
  return (gdk_drag_context_get_actions(context) & GDK_ACTION_COPY) ? GDK_ACTION_COPY
                                                                     : gdk_drag_context_get_suggested_action(context);
}

// A drag position answered once the page has said whether a zone takes it.
struct PendingStatus {
  GdkDragContext* context;
  guint time;
};

void on_page_status(GObject* view, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingStatus*>(data);
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  const bool taken = value != nullptr && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  if (value != nullptr) g_object_unref(value);
  gdk_drag_status(pending->context, taken ? copy_or_offered(pending->context) : GdkDragAction(0), pending->time);
  g_object_unref(pending->context);
  delete pending;
}

// A call of the page side with JSON arguments.
std::string call(const char* method, const nlohmann::json& args) {
  std::string list;
  for (const auto& arg : args) list += (list.empty() ? "" : ",") + arg.dump();
  return std::string(page_side) + "?." + method + "(" + list + ")";
}

}  // namespace

OutsideFileDrop::OutsideFileDrop(WebKitWebView* view, std::shared_ptr<DroppedFiles> files)
    : view_(view), files_(std::move(files)) {
  // Ahead of the web view's own handlers, which then never see these drags.
  handlers_[0] = g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), this);
  handlers_[1] = g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), this);
  handlers_[2] = g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), this);
  handlers_[3] = g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), this);
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

OutsideFileDrop::~OutsideFileDrop() {
  cancel_pending_leave();
  if (dropping_ != nullptr) g_object_unref(dropping_);
  if (view_ == nullptr) return;
  for (gulong handler : handlers_) g_signal_handler_disconnect(view_, handler);
  g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

void OutsideFileDrop::run_in_page(const std::string& script, GAsyncReadyCallback done, gpointer data) {
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, done, data);
}

void OutsideFileDrop::cancel_pending_leave() {
  if (pending_leave_ != 0) g_source_remove(pending_leave_);
  pending_leave_ = 0;
}

gboolean OutsideFileDrop::on_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* self = static_cast<OutsideFileDrop*>(data);
  if (!from_outside_with_files(context)) return FALSE;
  self->cancel_pending_leave();
  const double zoom = webkit_web_view_get_zoom_level(self->view_);
  auto* pending = new PendingStatus{GDK_DRAG_CONTEXT(g_object_ref(context)), time};
  self->run_in_page(call("over", nlohmann::json::array({x / zoom, y / zoom})) + " === true", on_page_status, pending);
  return TRUE;
}

// GTK sends a leave just before a drop too: the page hears of it only when
// no drop follows at once.
void OutsideFileDrop::on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
  auto* self = static_cast<OutsideFileDrop*>(data);
  if (!from_outside_with_files(context)) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  self->cancel_pending_leave();
  self->pending_leave_ = g_idle_add(
      +[](gpointer d) -> gboolean {
        auto* drop = static_cast<OutsideFileDrop*>(d);
        drop->pending_leave_ = 0;
        drop->run_in_page(call("leave", nlohmann::json::array()));
        return G_SOURCE_REMOVE;
      },
      self);
}

gboolean OutsideFileDrop::on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                                  gpointer data) {
  auto* self = static_cast<OutsideFileDrop*>(data);
  if (!from_outside_with_files(context)) return FALSE;
  self->cancel_pending_leave();
  if (self->dropping_ != nullptr) g_object_unref(self->dropping_);
  self->dropping_ = GDK_DRAG_CONTEXT(g_object_ref(context));
  const double zoom = webkit_web_view_get_zoom_level(self->view_);
  self->drop_x_ = x / zoom;
  self->drop_y_ = y / zoom;
  // The page hears of the drop before the window takes the keys and before
  // the source lists the files, which may take a while: every key typed
  // after the release reaches the page after this, where the drop sends it.
  self->run_in_page(call("dropping", nlohmann::json::array({self->drop_x_, self->drop_y_})));
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(uri_list), time);
  // Forward with the drop's own time, as a desktop program comes forward
  // when it takes a drop: what the drop opens then gets the keys, not the
  // program the files came from.
  if (GtkWidget* window = gtk_widget_get_toplevel(widget); gtk_widget_is_toplevel(window))
    gtk_window_present_with_time(GTK_WINDOW(window), time);
  return TRUE;
}

void OutsideFileDrop::on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                              guint time, gpointer self_data) {
  auto* self = static_cast<OutsideFileDrop*>(self_data);
  if (context != self->dropping_) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  g_object_unref(self->dropping_);
  self->dropping_ = nullptr;
  gtk_drag_finish(context, self->deliver(data), FALSE, time);
}

// The page gets the addresses of exactly the dropped files, or why the drop
// is refused; only one of the program's own pages gets either.
bool OutsideFileDrop::deliver(GtkSelectionData* data) {
  const char* uri = webkit_web_view_get_uri(view_);
  if (uri == nullptr || !is_local_origin(uri)) return false;
  std::vector<std::string> uris;
  if (gchar** list = gtk_selection_data_get_uris(data)) {
    for (gchar** item = list; *item != nullptr; ++item) uris.emplace_back(*item);
    g_strfreev(list);
  }
  auto granted = files_->grant(uris, DroppedFiles::Clock::now());
  if (auto* refusal = std::get_if<std::string>(&granted)) {
    run_in_page(call("refuse", nlohmann::json::array({*refusal})));
    return false;
  }
  nlohmann::json files = nlohmann::json::array();
  for (const DroppedFile& file : std::get<std::vector<DroppedFile>>(granted))
    files.push_back(
        {{"path", file.path}, {"name", file.name}, {"size", file.size}, {"changed", changed_since_dropped(file.name)}});
  run_in_page(call("drop", nlohmann::json::array({drop_x_, drop_y_, files})));
  return true;
}

}  // namespace halvesta::shell
