/* The floor for the start-up benchmark: a bare GTK window with a WebKit web
 * view that loads one page from a file and reports, like the program's
 * benchmark build, the monotonic time at which loading finished. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <time.h>

#include "bare-view.h"

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  printf("load-finished %lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
  fflush(stdout);
  gtk_main_quit();
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s file:///path/index.html\n", argv[0]);
    return 2;
  }
  WebKitSettings *settings = webkit_settings_new();
  /* Module scripts next to the page load from file: as they would from the scheme. */
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
  WebKitWebView *view = bare_view_new(settings);
  g_object_unref(settings);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  webkit_web_view_load_uri(view, argv[1]);
  bare_view_run(view);
  return 0;
}
