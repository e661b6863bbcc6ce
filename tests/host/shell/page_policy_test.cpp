#include "shell/page_policy.hpp"

#include <gtest/gtest.h>

#include <string>

namespace halvesta::shell {
namespace {

// The whole header for the settings a build takes: release (https, no
// ports), the end-to-end build (loopback with ports, the chat service under
// a path of the stand-in) and a server on a port of its own.
TEST(PagePolicy, HeaderTextForTheBuildSettings) {
  struct Case {
    const char* server;
    const char* ai_base;
    const char* images;   // img-src and media-src sources after 'self'
    const char* connect;  // connect-src sources after 'self'
  } cases[] = {
      {"https://api.halvesta.example", "https://api.deepseek.com", "https://api.halvesta.example",
       "https://api.halvesta.example https://api.deepseek.com"},
      {"http://127.0.0.1:47921", "http://127.0.0.1:47921/ai", "http://127.0.0.1:47921", "http://127.0.0.1:47921"},
      {"https://api.halvesta.example:8443/", "https://ai.example/v1", "https://api.halvesta.example:8443",
       "https://api.halvesta.example:8443 https://ai.example"},
      {"HTTPS://API.Halvesta.Example", "http://localhost:8080/chat/?x=1#y", "https://api.halvesta.example",
       "https://api.halvesta.example http://localhost:8080"},
  };
  for (const auto& c : cases) {
    const std::string media = std::string("'self' ") + c.images + " data: blob:";
    EXPECT_EQ(page_policy(c.server, c.ai_base),
              "default-src 'none'; script-src 'self'; style-src 'self'; style-src-attr 'unsafe-inline'; img-src " +
                  media + "; media-src " + media + "; connect-src 'self' " + c.connect +
                  "; frame-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'self'")
        << c.server << " " << c.ai_base;
  }
}

TEST(PagePolicy, OriginsKeepTheGivenPortAndDropThePath) {
  struct Case {
    const char* address;
    const char* origin;
  } cases[] = {
      {"http://127.0.0.1:47921/ai", "http://127.0.0.1:47921"},
      {"https://api.deepseek.com", "https://api.deepseek.com"},
      {"https://api.deepseek.com/", "https://api.deepseek.com"},
      {"https://Ai.Example:443/v1/", "https://ai.example:443"},
      {"http://localhost:1?q", "http://localhost:1"},
      {"https://a-b.example#frag", "https://a-b.example"},
  };
  for (const auto& c : cases) EXPECT_EQ(policy_origin(c.address), c.origin) << c.address;
}

// An address the policy cannot name exactly fails the start instead of
// widening or breaking the header (a ";" would start a directive of its own).
TEST(PagePolicy, AddressesAPolicyCannotNameAreRefused) {
  for (const char* bad : {"", "api.halvesta.example", "//api.halvesta.example", "ftp://files.example",
                          "javascript://x", "https://", "https://:8443", "https://user:pw@api.example",
                          "https://api.example:", "https://api.example:0", "https://api.example:65536",
                          "https://api.example:80a", "https://[::1]:8080", "https://*.example",
                          "https://api..example", "https://.example", "https://api.example.",
                          "https://a.example; script-src *", "https://a.example'", "https://a b.example"}) {
    EXPECT_THROW(policy_origin(bad), PolicySettingError) << bad;
    EXPECT_THROW(page_policy(bad, "https://api.deepseek.com"), PolicySettingError) << bad;
    EXPECT_THROW(page_policy("https://api.halvesta.example", bad), PolicySettingError) << bad;
  }
}

TEST(PagePolicy, TheRefusalNamesTheAddress) {
  try {
    page_policy("https://api.halvesta.example", "ftp://files.example");
    FAIL() << "accepted";
  } catch (const PolicySettingError& e) {
    EXPECT_EQ(std::string(e.what()), "\"ftp://files.example\" cannot be named in the page policy: only http and "
                                     "https are allowed");
  }
}

}  // namespace
}  // namespace halvesta::shell
