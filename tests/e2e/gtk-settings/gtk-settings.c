// Prints, as one JSON line, the desktop a GTK program started in this
// session gets: the GTK settings the pointer tests depend on, the monitor's
// scale, the display backend, the locale, whether a held key repeats, and
// the variables named on its command line as it inherits them.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <langinfo.h>
#include <locale.h>
#include <stdio.h>

static void print_string(const char* value) {
  if (value == NULL) {
    printf("null");
    return;
  }
  char* quoted = g_strescape(value, NULL);
  printf("\"%s\"", quoted);
  g_free(quoted);
}

// The X server repeats a held key only while the core keyboard's
// auto-repeat is on: XKB's RepeatKeys control, on by default, repeats
// nothing without it.
static gboolean keys_repeat(GdkDisplay* display) {
  XKeyboardState keyboard;
  XGetKeyboardControl(gdk_x11_display_get_xdisplay(display), &keyboard);
  return keyboard.global_auto_repeat == AutoRepeatModeOn;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  gint double_click_time, double_click_distance, drag_threshold, dpi;
  gchar* theme;
  gchar* im_module;
  g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &double_click_time, "gtk-double-click-distance",
               &double_click_distance, "gtk-dnd-drag-threshold", &drag_threshold, "gtk-xft-dpi", &dpi, "gtk-theme-name",
               &theme, "gtk-im-module", &im_module, NULL);
  GdkDisplay* display = gdk_display_get_default();
  printf("{\"doubleClickTime\":%d,\"doubleClickDistance\":%d,\"dragThreshold\":%d,\"dpi\":%d,\"theme\":\"%s\",\"imModule\":\"%s\",\"scale\":%d,",
         double_click_time, double_click_distance, drag_threshold, dpi, theme, im_module ? im_module : "",
         gdk_monitor_get_scale_factor(gdk_display_get_monitor(display, 0)));
  printf("\"backend\":\"%s\",\"locale\":", GDK_IS_X11_DISPLAY(display) ? "x11" : G_OBJECT_TYPE_NAME(display));
  print_string(setlocale(LC_ALL, NULL));
  printf(",\"codeset\":");
  print_string(nl_langinfo(CODESET));
  printf(",\"keysRepeat\":%s,\"env\":{", GDK_IS_X11_DISPLAY(display) && keys_repeat(display) ? "true" : "false");
  for (int i = 1; i < argc; i++) {
    printf(i > 1 ? ",\"%s\":" : "\"%s\":", argv[i]);
    print_string(g_getenv(argv[i]));
  }
  printf("}}\n");
  g_free(theme);
  g_free(im_module);
  return 0;
}
