/* The floor for the upload benchmark: a bare GTK window with a WebKit web
 * view showing one page as if it came from the given origin, for as long as
 * its input stays open. It runs each line of its input as a script in the
 * page, answers the page's file chooser with the given file, and prints
 * "ready" once the page has loaded and every title the page sets that
 * begins with "upload-"; the page does the uploads and times them. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

#include "bare-view.h"

static gboolean on_file_chooser(WebKitWebView *view, WebKitFileChooserRequest *request, gpointer file) {
  (void)view;
  const gchar *files[] = {file, NULL};
  webkit_file_chooser_request_select_files(request, files);
  return TRUE;
}

static void on_title(WebKitWebView *view, GParamSpec *spec, gpointer data) {
  (void)spec;
  (void)data;
  const char *title = webkit_web_view_get_title(view);
  if (!title || strncmp(title, "upload-", strlen("upload-")) != 0) return;
  printf("%s\n", title);
  fflush(stdout);
}

/* A script run from here counts as a user's gesture, which opening the file
 * chooser needs. */
static gboolean on_input(GIOChannel *input, GIOCondition condition, gpointer view) {
  (void)condition;
  gchar *line = NULL;
  GIOStatus status = g_io_channel_read_line(input, &line, NULL, NULL, NULL);
  if (status == G_IO_STATUS_NORMAL)
    webkit_web_view_evaluate_javascript(view, line, -1, NULL, NULL, NULL, NULL, NULL);
  g_free(line);
  if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  GIOChannel *input = g_io_channel_unix_new(0);
  g_io_add_watch(input, G_IO_IN | G_IO_HUP | G_IO_ERR, on_input, view);
  g_io_channel_unref(input);
  printf("ready\n");
  fflush(stdout);
}

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s page.html http://origin/ file < scripts\n", argv[0]);
    return 2;
  }
  gchar *page = NULL;
  GError *error = NULL;
  if (!g_file_get_contents(argv[1], &page, NULL, &error)) {
    fprintf(stderr, "%s\n", error->message);
    return 1;
  }
  WebKitWebView *view = bare_view_new(NULL);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_file_chooser), argv[3]);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), NULL);
  webkit_web_view_load_html(view, page, argv[2]);
  g_free(page);
  bare_view_run(view);
  return 0;
}
