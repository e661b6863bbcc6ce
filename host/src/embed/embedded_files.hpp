// The front-end files compiled into the program: each one brotli stream,
// looked up by exact key ("/" + path under src/), decompressed per request.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvesta::embed {

struct Entry {
  std::string_view key;                 // "/js/app.js"
  std::span<const std::uint8_t> stored; // brotli stream of the whole file
};

class EmbeddedFiles {
 public:
  // `entries` sorted by key in ascending byte order; `script_digests` are
  // the scripts' digests in script-source form, sorted. The page policy does
  // not list them: it allows scripts by origin ('self'), and digests there
  // would only let an inline copy of a script run.
  EmbeddedFiles(std::span<const Entry> entries, std::span<const std::string_view> script_digests);

  // The file's plain bytes, or nothing for an unknown key or a stream that
  // does not decode. Caches nothing.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
  std::span<const Entry> list() const { return entries_; }
  // Script digests followed by the page's own digests (there are none).
  std::vector<std::string> digests_for_page(std::string_view page_key) const;

 private:
  std::span<const Entry> entries_;
  std::span<const std::string_view> script_digests_;
};

// The program's own table, generated from src/ at build time.
const EmbeddedFiles& program_files();

struct ServedFile {
  std::string key;
  std::vector<std::uint8_t> bytes;
  std::string content_type;  // MIME type only, e.g. "text/javascript"
};

// Answers a request path of the custom scheme: one trailing "/" removed,
// percent-decoded, then the path, path + ".html", path + "/index.html" and
// finally "index.html" tried in turn.
ServedFile serve(const EmbeddedFiles& files, std::string_view request_path);

// MIME type from a key's file name.
std::string content_type_for(std::string_view key);

}  // namespace halvesta::embed
