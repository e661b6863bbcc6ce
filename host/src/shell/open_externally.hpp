// Links to the web leave the program: the desktop's handler for the address
// opens them. When it has none, or the handler cannot be started, the page
// that asked is told so (the shell shows it), never left with nothing.
#pragma once

#include <webkit2/webkit2.h>

namespace halvesta::shell {

// Opens an http or https address outside the program; anything else stays
// shut. A failure reaches `view`'s page as the window event
// "halvesta:open-failed" with `detail.message`, if the view and one of the
// program's own pages are still there.
void open_externally(WebKitWebView* view, const char* uri);

}  // namespace halvesta::shell
