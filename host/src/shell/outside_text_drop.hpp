// Text dragged onto the window from another program. The web view reads a
// drag's text from "text/plain;charset=utf-8" or, when that is not offered,
// from "text/plain", which GTK decodes as Latin-1 (a text/plain without a
// charset). Web browsers offer no charset target and send UTF-8 bytes under
// every text target, so their texts would arrive garbled. When such a drag
// also offers UTF8_STRING, whose code is fixed, the web view is handed that
// target's text in place of the "text/plain" it asked for.
#pragma once

#include <webkit2/webkit2.h>

#include <deque>
#include <memory>

namespace halvesta::shell {

class OutsideTextDrop {
 public:
  // The view must be alive when this is made; it may go first.
  explicit OutsideTextDrop(WebKitWebView* view);
  ~OutsideTextDrop();
  OutsideTextDrop(const OutsideTextDrop&) = delete;
  OutsideTextDrop& operator=(const OutsideTextDrop&) = delete;

 private:
  static void on_data(GtkWidget*, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint info,
                      guint time, gpointer self);

  // A "text/plain" answer for the web view, held back until the same text
  // comes in UTF-8.
  struct HeldAnswer;

  WebKitWebView* view_;
  gulong handler_ = 0;
  // In the order they were asked for, as the answers come.
  std::deque<std::unique_ptr<HeldAnswer>> held_;
  // While the web view's own handler is given the text.
  bool handing_over_ = false;
};

}  // namespace halvesta::shell
