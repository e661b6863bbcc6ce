// Handing work back to the GTK main loop from any thread.
#pragma once

#include <functional>

#include "ipc/command_request.hpp"

namespace halvesta::shell {

// Runs `fn` on the main loop at its next turn (never inline), so replies and
// WebKit calls always happen on the thread that owns the window.
void post_to_main(std::function<void()> fn);

// A reply channel whose `answer` runs on the main loop and is destroyed there
// too, whichever thread replies or drops the last copy: what it holds may be
// WebKit objects, which only that thread may let go of.
ipc::ReplyChannel main_loop_reply_channel(ipc::ReplyChannel::Sink answer);

}  // namespace halvesta::shell
