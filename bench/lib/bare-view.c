/*
 * Builds an undecorated top-level GTK window around one web view, and later finds that window
 * again from the view, so callers hold only the view pointer.
 */
#include "bare-view.h"

#include <gtk/gtk.h>

WebKitWebView *bare_view_new(WebKitSettings *settings) {
  gtk_init(NULL, NULL);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 460, 660);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  GtkWidget *view = settings ? webkit_web_view_new_with_settings(settings) : webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  return WEBKIT_WEB_VIEW(view);
}

void bare_view_run(WebKitWebView *view) {
  gtk_widget_show_all(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  gtk_main();
}
