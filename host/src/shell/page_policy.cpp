#include "shell/page_policy.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

namespace halvesta::shell {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

[[noreturn]] void refuse(std::string_view address, std::string_view why) {
  throw PolicySettingError("\"" + std::string(address) + "\" cannot be named in the page policy: " + std::string(why));
}

// Dot-separated labels of letters, digits and "-", the only hosts a policy
// source can match exactly (no IPv6 literal, no wildcard, no empty label).
bool plain_host(std::string_view host) {
  if (host.empty() || host.front() == '.' || host.back() == '.' || host.find("..") != std::string_view::npos)
    return false;
  return std::all_of(host.begin(), host.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; });
}

bool valid_port(std::string_view port) {
  if (port.empty() || port.size() > 5) return false;
  if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) return false;
  const int value = std::stoi(std::string(port));
  return value >= 1 && value <= 65535;
}

std::string sources(std::initializer_list<std::string_view> list) {
  std::vector<std::string_view> seen;
  std::string out;
  for (std::string_view source : list) {
    if (std::find(seen.begin(), seen.end(), source) != seen.end()) continue;
    seen.push_back(source);
    out += ' ';
    out += source;
  }
  return out;
}

}  // namespace

std::string policy_origin(std::string_view address) {
  const auto separator = address.find("://");
  if (separator == std::string_view::npos) refuse(address, "not an absolute address");
  const std::string scheme = lower(address.substr(0, separator));
  if (scheme != "http" && scheme != "https") refuse(address, "only http and https are allowed");
  std::string_view authority = address.substr(separator + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) refuse(address, "user names have no place in it");
  std::string_view host = authority;
  std::string_view port;
  if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    if (!valid_port(port)) refuse(address, "the port must be a number from 1 to 65535");
  }
  if (!plain_host(host)) refuse(address, "the host must be a plain name or IPv4 address");
  std::string origin = scheme + "://" + lower(host);
  if (!port.empty()) origin += ":" + std::string(port);
  return origin;
}

std::string page_policy(std::string_view server, std::string_view ai_base) {
  const std::string api = policy_origin(server);
  const std::string ai = policy_origin(ai_base);
  // Nothing is allowed unless named: scripts and style sheets come only from
  // the program's own files; style attributes stay, since pages set layout
  // inline; the preview pages are the only frames and only the program
  // frames them; no page submits a form or takes a base address.
  return "default-src 'none'; script-src 'self'; style-src 'self'; style-src-attr 'unsafe-inline'; img-src" +
         sources({"'self'", api, "data:", "blob:"}) + "; media-src" + sources({"'self'", api, "data:", "blob:"}) +
         "; connect-src" + sources({"'self'", api, ai}) +
         "; frame-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'self'";
}

}  // namespace halvesta::shell
