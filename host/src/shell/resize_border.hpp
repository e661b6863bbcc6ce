// The frameless window's edges: with no system frame and the web view
// covering the whole window, nothing else would let the user resize it.
#pragma once

#include <gtk/gtk.h>

namespace halvesta::shell {

// The outermost pixels of each edge and corner, where a press resizes.
inline constexpr int resize_border_px = 5;
// How far a corner's grip reaches along each of its two edges, so a corner
// is as easy to take as in a system frame.
inline constexpr int resize_corner_px = 16;

// Puts `content` into `window` under a thin border of grips along its edges
// and corners: each shows its edge's resize cursor, and a primary press on
// it starts the window manager's resize of that edge. The border is there
// only while the window is resizable, frameless and neither maximised nor
// full screen; inside it, and whenever it is gone, the content gets every
// event.
void add_with_resize_border(GtkWindow* window, GtkWidget* content);

}  // namespace halvesta::shell
