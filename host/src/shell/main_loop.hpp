// Handing work back to the GTK main loop from any thread.
#pragma once

#include <functional>

namespace halvesta::shell {

// Runs `fn` on the main loop at its next turn (never inline), so replies and
// WebKit calls always happen on the thread that owns the window.
void post_to_main(std::function<void()> fn);

}  // namespace halvesta::shell
