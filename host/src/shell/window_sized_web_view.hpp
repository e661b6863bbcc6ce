// The window's web view, which leaves the window's size to the window.
#pragma once

#include <webkit2/webkit2.h>

namespace halvesta::shell {

// A WebKitWebView whose natural size is its minimum. Once its web process
// has ended, WebKit reports the size the view had then as its natural size;
// a window that is not resizable takes its child's natural size, so the
// login window would have kept the work window's size.
GType window_sized_web_view_type();

}  // namespace halvesta::shell
