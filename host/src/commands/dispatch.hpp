// The native host's one command handler.
#pragma once

#include "ipc/command_request.hpp"

namespace halvesta::commands {

// Takes list_ports, queue_read, queue_write, write_secret and flash_factory
// (exact bytes) and replies to each exactly once; false for any other name,
// without replying. Called on the main thread.
bool dispatch_command(ipc::CommandRequest request);

}  // namespace halvesta::commands
