/* The floors' common part: a bare GTK window of the program's first size
 * holding one WebKit web view and nothing of the program. */
#pragma once
#include <webkit2/webkit2.h>

/* Starts GTK and returns the web view of a window not shown yet; `settings`
 * may be NULL for WebKit's defaults. The caller connects its signals and
 * starts its load, then calls bare_view_run. */
WebKitWebView *bare_view_new(WebKitSettings *settings);

/* Shows the window and runs the main loop until gtk_main_quit(). */
void bare_view_run(WebKitWebView *view);
