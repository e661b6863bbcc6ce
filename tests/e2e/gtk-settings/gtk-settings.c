// Prints, as one JSON line, the desktop settings a GTK program started in
// this session gets: the GTK settings the pointer tests depend on, the
// monitor's scale and the desktop variables it inherits.
#include <gtk/gtk.h>
#include <stdio.h>

static void print_variable(const char* name, gboolean last) {
  const char* value = g_getenv(name);
  printf("\"%s\":", name);
  if (value == NULL) printf("null");
  else {
    char* quoted = g_strescape(value, NULL);
    printf("\"%s\"", quoted);
    g_free(quoted);
  }
  printf(last ? "" : ",");
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  gint double_click_time, double_click_distance, drag_threshold, dpi;
  gchar* theme;
  gchar* im_module;
  g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &double_click_time, "gtk-double-click-distance",
               &double_click_distance, "gtk-dnd-drag-threshold", &drag_threshold, "gtk-xft-dpi", &dpi, "gtk-theme-name",
               &theme, "gtk-im-module", &im_module, NULL);
  GdkMonitor* monitor = gdk_display_get_monitor(gdk_display_get_default(), 0);
  printf("{\"doubleClickTime\":%d,\"doubleClickDistance\":%d,\"dragThreshold\":%d,\"dpi\":%d,\"theme\":\"%s\",\"imModule\":\"%s\",\"scale\":%d,",
         double_click_time, double_click_distance, drag_threshold, dpi, theme, im_module ? im_module : "",
         gdk_monitor_get_scale_factor(monitor));
  const char* names[] = {"GDK_DPI_SCALE", "GTK_THEME", "GTK_IM_MODULE", "XMODIFIERS", "XDG_CURRENT_DESKTOP"};
  printf("\"env\":{");
  for (size_t i = 0; i < G_N_ELEMENTS(names); i++) print_variable(names[i], i + 1 == G_N_ELEMENTS(names));
  printf("}}\n");
  g_free(theme);
  g_free(im_module);
  return 0;
}
