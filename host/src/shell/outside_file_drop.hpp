// Files dragged onto the window from another program. The web view gives a
// page no files for such a drop any more, so the host takes these drags
// over: while one is over the page it tells the page where (the page's drop
// zones mark themselves and say whether they take it), tells it at once
// when the drag is let go there, and then grants exactly the dropped files
// and hands the page their addresses, so the page's own drop handlers run as
// for any file drop. Drags that start in the page, and drags that offer no
// files, stay the web view's.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "shell/dropped_files.hpp"

namespace halvesta::shell {

class OutsideFileDrop {
 public:
  // The view must be alive when this is made; it may go first.
  OutsideFileDrop(WebKitWebView* view, std::shared_ptr<DroppedFiles> files);
  ~OutsideFileDrop();
  OutsideFileDrop(const OutsideFileDrop&) = delete;
  OutsideFileDrop& operator=(const OutsideFileDrop&) = delete;

 private:
  static gboolean on_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer self);
  static void on_leave(GtkWidget*, GdkDragContext* context, guint time, gpointer self);
  static gboolean on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer self);
  static void on_data(GtkWidget*, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint info,
                      guint time, gpointer self);

  void run_in_page(const std::string& script, GAsyncReadyCallback done = nullptr, gpointer data = nullptr);
  void cancel_pending_leave();
  // Whether the page was handed files.
  bool deliver(GtkSelectionData* data);

  WebKitWebView* view_;
  std::shared_ptr<DroppedFiles> files_;
  gulong handlers_[4] = {};
  guint pending_leave_ = 0;
  // The drop whose file list was asked for, and where it landed.
  GdkDragContext* dropping_ = nullptr;
  double drop_x_ = 0;
  double drop_y_ = 0;
};

}  // namespace halvesta::shell
