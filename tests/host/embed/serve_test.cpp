/*
 * Checks how request paths are turned into stored files, and that stored Brotli streams come back
 * decoded or not at all. ServeTest builds a small table for serve, which applies the path
 * fallbacks, and for get, which wants the exact key. A last test walks the table built into the
 * program itself.
 */
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "embed/embedded_files.hpp"

namespace halvesta::embed {
namespace {

// The size variable works both ways: it enters as the room in the buffer and leaves as the
// compressed length, to which the buffer is then cut.
std::vector<std::uint8_t> brotli(const std::string& text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
  std::vector<std::uint8_t> out(size);
  BrotliEncoderCompress(9, 22, BROTLI_MODE_GENERIC, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()),
                        &size, out.data());
  out.resize(size);
  return out;
}

// A small table shaped like the real one; keys must stay sorted.
class ServeTest : public ::testing::Test {
 protected:
  // Sorting is by byte value, so README.md comes before index.html because capitals precede small
  // letters. The bytes under /broken are not a valid stream.
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files_ = {
      {"/broken", {0x1b, 0xff, 0x00, 0x42}},
      {"/broken.html", brotli("<p>broken fallback</p>")},
      {"/crlf.js", brotli("a();\r\nb();\r\n")},
      {"/index.html", brotli("<p>index</p>")},
      {"/js/app.js", brotli("export {};")},
      {"/preview/README.md", brotli("# notes")},
      {"/preview/index.html", brotli("<p>preview</p>")},
  };
  std::vector<Entry> entries_;
  std::vector<std::string_view> digests_;

  void SetUp() override {
    for (const auto& [key, stored] : files_) entries_.push_back({key, stored});
  }
  EmbeddedFiles table() const { return EmbeddedFiles(entries_, digests_); }
};

TEST_F(ServeTest, PathRules) {
  // A path is tried as given, then with .html added, then as a folder holding index.html, and
  // otherwise gets the root page. For example, /preview ends at /preview/index.html and
  // /missing.css at /index.html. Letter case matters, a closing slash does not, and %2F counts as
  // a slash.
  struct Case {
    const char* request;
    const char* key;
    const char* type;
  } cases[] = {
      {"", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"/js/app.js", "/js/app.js", "text/javascript"},
      {"/js/app.js/", "/js/app.js", "text/javascript"},
      {"/js%2Fapp.js", "/js/app.js", "text/javascript"},
      {"/js%2fapp.js", "/js/app.js", "text/javascript"},
      {"/preview", "/preview/index.html", "text/html"},
      {"/preview/", "/preview/index.html", "text/html"},
      {"/JS/app.js", "/index.html", "text/html"},
      {"/Index.html", "/index.html", "text/html"},
      {"/missing.css", "/index.html", "text/html"},
      {"/preview/README.md", "/preview/README.md", "text/markdown"},
      {"/broken", "/broken.html", "text/html"},  // undecodable stream counts as missing
      {"/%zz", "/index.html", "text/html"},      // malformed escape stays literal
  };
  auto files = table();
  for (const auto& c : cases) {
    auto served = serve(files, c.request);
    EXPECT_EQ(served.key, c.key) << c.request;
    EXPECT_EQ(served.content_type, c.type) << c.request;
    EXPECT_FALSE(served.bytes.empty()) << c.request;
  }
}

TEST_F(ServeTest, LineEndsAreKept) {
  auto served = serve(table(), "/crlf.js");
  EXPECT_EQ(std::string(served.bytes.begin(), served.bytes.end()), "a();\r\nb();\r\n");
}

TEST_F(ServeTest, GetIsExactAndRejectsBadStreams) {
  auto files = table();
  EXPECT_TRUE(files.get("/js/app.js"));
  // Unlike serve, get applies no fallback: a missing leading slash or a shortened name finds
  // nothing.
  EXPECT_FALSE(files.get("js/app.js"));
  EXPECT_FALSE(files.get("/js/app.j"));
  EXPECT_FALSE(files.get("/broken"));
  // Trailing bytes after a complete stream are corruption too.
  auto padded = brotli("x");
  // The stream for "x" is complete before this extra byte, so a decoder that stopped at the end of
  // the stream would miss it.
  padded.push_back(0);
  std::vector<Entry> one = {{"/x", padded}};
  EXPECT_FALSE(EmbeddedFiles(one, {}).get("/x"));
}

TEST(ProgramFiles, TableIsSortedAndEveryStreamDecodes) {
  const auto& files = program_files();
  auto entries = files.list();
  ASSERT_FALSE(entries.empty());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].key.front(), '/');
    if (i > 0) {
      // Strictly less, so duplicate keys fail as well as unsorted ones.
      EXPECT_LT(entries[i - 1].key, entries[i].key);
    }
    EXPECT_TRUE(files.get(entries[i].key)) << entries[i].key;
  }
  EXPECT_TRUE(files.get("/index.html"));
  for (const auto& digest : files.digests_for_page("/index.html")) {
    // The length is 8 characters of opening quote and prefix, 44 of base64 for a 32-byte hash, and
    // the closing quote.
    EXPECT_EQ(digest.size(), 53u) << digest;
    EXPECT_EQ(digest.rfind("'sha256-", 0), 0u);
  }
}

}  // namespace
}  // namespace halvesta::embed
