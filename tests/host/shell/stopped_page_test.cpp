#include "shell/stopped_page.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "shell/bridge_request.hpp"
#include "shell/scheme_path.hpp"

namespace halvesta::shell {
namespace {

std::string decoded_page(const std::string& uri) {
  const std::string prefix = "data:text/html;charset=utf-8;base64,";
  EXPECT_TRUE(uri.starts_with(prefix)) << uri.substr(0, 60);
  gsize size = 0;
  guchar* bytes = g_base64_decode(uri.substr(prefix.size()).c_str(), &size);
  std::string html(reinterpret_cast<const char*>(bytes), size);
  g_free(bytes);
  return html;
}

// Off the program's origin, so no bridge; no script, so its button is a
// plain link back to the start page.
TEST(StoppedPage, LeadsBackToTheStartPageWithoutScriptOrBridge) {
  const std::string& uri = stopped_page_uri();
  EXPECT_FALSE(scheme_path(uri));
  EXPECT_FALSE(is_local_origin(uri));
  const std::string html = decoded_page(uri);
  EXPECT_NE(html.find("content=\"default-src 'none'; style-src 'unsafe-inline'\""), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_NE(html.find("<a id=\"reload\" href=\"" + std::string(start_page) + "\">重新加载</a>"), std::string::npos);
}

}  // namespace
}  // namespace halvesta::shell
