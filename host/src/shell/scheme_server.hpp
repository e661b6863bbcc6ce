// Answers the web view's requests on the program's own scheme from the
// embedded files, looked up and decompressed off the main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/dropped_files.hpp"

namespace halvesta::shell {

struct ServedBytes {
  std::vector<std::uint8_t> bytes;
  std::string content_type;  // MIME type only
};

// Called on a worker thread with the raw request path; always answers.
using FileServer = std::function<ServedBytes(std::string_view path)>;

// Called on the main thread for a request below the dropped-files prefix:
// the chunk of a dropped file to stream, or why there is none.
using DroppedFileServer = std::function<std::variant<DroppedChunk, std::string>(std::string_view path)>;

// Registers the scheme on `context` as secure and CORS-enabled; every page
// (HTML) it answers carries `page_policy` as its content security policy.
// Files dropped onto the window are streamed from disk as they are read.
void register_scheme(WebKitWebContext* context, FileServer files, std::string page_policy, DroppedFileServer dropped);

}  // namespace halvesta::shell
