// A chunk of a dropped file as the page receives it: exactly the bytes
// granted, or a failed read. The stream ends at the chunk's length and fails
// when the file ends early, is no longer the file granted by the end of the
// chunk (device, inode, size, modification time, through both its
// descriptor and its path), or, after its last chunk, holds more; so a file
// cut, grown or replaced while the page reads it never arrives as a file.
#pragma once

#include <gio/gio.h>

#include "shell/dropped_files.hpp"

namespace halvesta::shell {

// A new stream (full reference) reading `chunk`; its `ended` is called once,
// when the read is over or the stream is let go first. Reads may run on any
// thread, one at a time, as for any GInputStream.
GInputStream* dropped_chunk_stream(DroppedChunk chunk);

}  // namespace halvesta::shell
