/* A file manager's drag, as small as it can be: a window at the screen's
 * top-left corner whose whole area offers the URIs given on the command line
 * as text/uri-list, the way file managers offer the files they drag. It
 * prints "ready" once its window is on the screen and "ended" when its drag
 * is over; its window stays, as a file manager's does, until it is ended.
 * With `--hold` first, it is slow to list its files, as a busy file manager
 * is: asked for them, it prints "asked" and answers only once a line comes
 * on its standard input.
 *
 * With `--text TEXT` it drags a text selected in Chromium instead: the
 * targets Chromium on X11 offers, in its order, each text target answered
 * with the text's UTF-8 bytes (none says which code it is in), the markup
 * as UTF-16 with a byte order mark. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

static gchar **uris;
static const gchar *text;
static gboolean hold;

enum { URIS, TEXT, MARKUP, PRIVATE };

static const GtkTargetEntry file_targets[] = {{"text/uri-list", 0, URIS}};
static const GtkTargetEntry text_targets[] = {
    {"UTF8_STRING", 0, TEXT}, {"STRING", 0, TEXT},    {"TEXT", 0, TEXT},
    {"text/plain", 0, TEXT},  {"chromium/x-renderer-taint", 0, PRIVATE},
    {"text/html", 0, MARKUP}, {"chromium/x-drag-id", 0, PRIVATE}};

static void set_markup(GtkSelectionData *data) {
  gchar *escaped = g_markup_escape_text(text, -1);
  gchar *markup = g_strdup_printf("<span style=\"color: rgb(0, 0, 0);\">%s</span>", escaped);
  glong units = 0;
  gunichar2 *utf16 = g_utf8_to_utf16(markup, -1, NULL, &units, NULL);
  GByteArray *bytes = g_byte_array_new();
  static const guint8 bom[] = {0xff, 0xfe};
  g_byte_array_append(bytes, bom, sizeof bom);
  for (glong i = 0; i < units; i++) {
    const guint8 unit[] = {utf16[i] & 0xff, utf16[i] >> 8};
    g_byte_array_append(bytes, unit, sizeof unit);
  }
  gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, bytes->data, bytes->len);
  g_byte_array_unref(bytes);
  g_free(utf16);
  g_free(markup);
  g_free(escaped);
}

static void on_data_get(GtkWidget *widget, GdkDragContext *context, GtkSelectionData *data, guint info, guint time,
                        gpointer user_data) {
  const GdkAtom target = gtk_selection_data_get_target(data);
  switch (info) {
    case URIS:
      if (hold) {
        puts("asked");
        fflush(stdout);
        char line[8];
        if (!fgets(line, sizeof line, stdin)) return;
      }
      gtk_selection_data_set_uris(data, uris);
      break;
    case TEXT:
      gtk_selection_data_set(data, target, 8, (const guchar *)text, strlen(text));
      break;
    case MARKUP:
      set_markup(data);
      break;
    default:
      gtk_selection_data_set(data, target, 8, (const guchar *)"0", 1);
  }
}

static void on_drag_end(GtkWidget *widget, GdkDragContext *context, gpointer user_data) {
  puts("ended");
  fflush(stdout);
}

static gboolean on_mapped(GtkWidget *widget, GdkEvent *event, gpointer user_data) {
  puts("ready");
  fflush(stdout);
  return FALSE;
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  hold = argc > 1 && strcmp(argv[1], "--hold") == 0;
  if (hold) {
    argv++;
    argc--;
  }
  const gboolean text_mode = argc == 3 && strcmp(argv[1], "--text") == 0;
  text = text_mode ? argv[2] : NULL;
  uris = argv + 1;

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag-source");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
  gtk_window_set_default_size(GTK_WINDOW(window), 100, 100);
  gtk_window_move(GTK_WINDOW(window), 0, 0);

  GtkWidget *area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(area), gtk_label_new(text_mode ? "text" : "files"));
  if (text_mode)
    gtk_drag_source_set(area, GDK_BUTTON1_MASK, text_targets, G_N_ELEMENTS(text_targets),
                        GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK);
  else
    gtk_drag_source_set(area, GDK_BUTTON1_MASK, file_targets, 1, GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(on_data_get), NULL);
  g_signal_connect(area, "drag-end", G_CALLBACK(on_drag_end), NULL);
  gtk_container_add(GTK_CONTAINER(window), area);

  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
