/*
 * Builds the stopped page as a single data: address: the HTML is put together around the start
 * page's address, base64-encoded behind its media type, and kept for the life of the program.
 */
#include "shell/stopped_page.hpp"

#include <glib.h>

#include "shell/scheme_path.hpp"

namespace halvesta::shell {
namespace {

// Inline style only: the page is not served by the program's scheme, so it
// brings its own policy.
std::string stopped_page_html() {
  // The raw literal closes inside the href quotes and opens again after start_page, which goes in
  // unescaped and so must hold no double quote.
  return R"(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<title>页面已停止运行</title>
<style>
html, body { height: 100%; margin: 0; }
body { display: flex; flex-direction: column; align-items: center; justify-content: center; gap: 16px;
       font-family: sans-serif; background: #f5f6f8; color: #1f2329; }
h1 { margin: 0; font-size: 20px; font-weight: 600; }
p { margin: 0; font-size: 14px; color: #646a73; }
a { padding: 8px 24px; border-radius: 6px; background: #3370ff; color: #fff; font-size: 14px; text-decoration: none; }
</style>
</head>
<body>
<h1>页面已停止运行</h1>
<p>页面进程接连意外结束，已不再自动重新加载。</p>
<a id="reload" href=")" + std::string(start_page) + R"(">重新加载</a>
</body>
</html>
)";
}

}  // namespace

const std::string& stopped_page_uri() {
  // The first call builds the text and later ones return the same string, so the reference stays
  // valid between calls.
  static const std::string uri = [] {
    const std::string html = stopped_page_html();
    // Without base64, the first '#' of a colour would start the address's fragment and cut the
    // page off. GLib allocates the result, so it is copied into text before g_free.
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(html.data()), html.size());
    std::string text = std::string("data:text/html;charset=utf-8;base64,") + encoded;
    g_free(encoded);
    return text;
  }();
  return uri;
}

}  // namespace halvesta::shell
