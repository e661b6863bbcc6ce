/*
 * Registers a WebKitWebView subclass that overrides the two preferred-size methods, so GTK is told
 * a natural size equal to the minimum in both directions.
 */
#include "shell/window_sized_web_view.hpp"

namespace {

struct HalvestaWebView {
  // GObject casts between instance and parent pointers, so the parent must stay the first member.
  WebKitWebView parent;
};

struct HalvestaWebViewClass {
  WebKitWebViewClass parent_class;
};

G_DEFINE_TYPE(HalvestaWebView, halvesta_web_view, WEBKIT_TYPE_WEB_VIEW)

void preferred_width(GtkWidget* widget, gint* minimum, gint* natural) {
  // Goes through the parent class saved by G_DEFINE_TYPE; calling the widget's own class would
  // recurse into this function.
  GTK_WIDGET_CLASS(halvesta_web_view_parent_class)->get_preferred_width(widget, minimum, natural);
  *natural = *minimum;
}

void preferred_height(GtkWidget* widget, gint* minimum, gint* natural) {
  GTK_WIDGET_CLASS(halvesta_web_view_parent_class)->get_preferred_height(widget, minimum, natural);
  *natural = *minimum;
}

void halvesta_web_view_class_init(HalvestaWebViewClass* view_class) {
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(view_class);
  widget_class->get_preferred_width = preferred_width;
  widget_class->get_preferred_height = preferred_height;
}

// G_DEFINE_TYPE refers to this function, so it has to exist even with nothing to set up.
void halvesta_web_view_init(HalvestaWebView*) {}

}  // namespace

namespace halvesta::shell {

GType window_sized_web_view_type() { return halvesta_web_view_get_type(); }

}  // namespace halvesta::shell
