// The page the window shows when its web process ended again soon after the
// start page was reloaded. The window is frameless, so its one button is the
// user's way back; it works without script.
#pragma once

#include <string>

namespace halvesta::shell {

// A data: address, so the page has an opaque origin of its own: the bridge is
// injected on the program's origin only and answers no other, and the page's
// own policy lets no script run at all.
const std::string& stopped_page_uri();

}  // namespace halvesta::shell
