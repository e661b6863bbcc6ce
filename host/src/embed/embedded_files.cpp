/*
 * Turns a request path into one of the compiled-in files and its MIME type. serve normalises the
 * path and tries several keys; each goes through EmbeddedFiles::get, which searches the sorted
 * table and inflates the match. A key that is absent and a stream that does not decode look the
 * same to serve, which then moves on to the next candidate. The object holds only views, so the
 * tables must outlive it.
 */
#include "embed/embedded_files.hpp"

#include <algorithm>

#include <brotli/decode.h>

namespace halvesta::embed {

EmbeddedFiles::EmbeddedFiles(std::span<const Entry> entries, std::span<const std::string_view> script_digests)
    : entries_(entries), script_digests_(script_digests) {}

namespace {

std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> stored) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::vector<std::uint8_t> out;
  const std::uint8_t* next_in = stored.data();
  std::size_t avail_in = stored.size();
  // Starting value that only lets the loop run its first pass.
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  std::uint8_t chunk[16384];
  // Each pass yields up to 16 KiB. All input is supplied at the start, so a request for more input
  // means a truncated stream and also ends the loop.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::uint8_t* next_out = chunk;
    std::size_t avail_out = sizeof chunk;
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.insert(out.end(), chunk, next_out);
  }
  BrotliDecoderDestroyInstance(state);
  // A stream that ends early, carries junk or trailing bytes counts as missing.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Malformed escapes stay as written.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a trailing "%4" is copied unchanged. For "%20", hi
    // is 2 and lo is 0, giving byte 32; i skips the two digits and the loop steps past the rest.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> EmbeddedFiles::get(std::string_view key) const {
  // Binary search: a table out of key order would make existing files unfindable. It gives the
  // first key not less than the wanted one, hence the equality test below.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const Entry& e, std::string_view k) { return e.key < k; });
  if (it == entries_.end() || it->key != key) return std::nullopt;
  return decompress(it->stored);
}

std::vector<std::string> EmbeddedFiles::digests_for_page(std::string_view) const {
  return {script_digests_.begin(), script_digests_.end()};
}

std::string content_type_for(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},       {".css", "text/css"},          {".js", "text/javascript"},
      {".mjs", "text/javascript"},  {".svg", "image/svg+xml"},     {".md", "text/markdown"},
      {".json", "application/json"}, {".png", "image/png"},        {".ico", "image/x-icon"},
      {".txt", "text/plain"},
  };
  // The match is case-sensitive, and a key with no listed extension gets the generic binary type.
  for (const auto& [ext, type] : kTypes)
    if (ends_with(key, ext)) return std::string(type);
  return "application/octet-stream";
}

ServedFile serve(const EmbeddedFiles& files, std::string_view request_path) {
  std::string_view raw = request_path;
  // Done before decoding, so an encoded slash at the end is kept.
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  std::string path = percent_decode(raw);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  // "/docs/" becomes "docs" and tries "/docs", "/docs.html", "/docs/index.html" and then
  // "/index.html". An unknown path therefore gets the index page, and the returned key names the
  // file actually served.
  const std::string candidates[] = {path, path + ".html", path + "/index.html", "index.html"};
  for (const auto& candidate : candidates) {
    std::string key = "/" + candidate;
    if (auto bytes = files.get(key)) return {key, std::move(*bytes), content_type_for(key)};
  }
  // Reached only if the index page itself cannot be loaded; the reply then has no bytes.
  return {"/index.html", {}, "text/html"};
}

}  // namespace halvesta::embed
