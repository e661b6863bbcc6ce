/*
 * Assembles the program's fixed configuration from the edition's names, the version text, the
 * window settings and a page policy made from two address macros. The version text also passes
 * through parse_semver, which hands each numeric part to number, so a malformed version stops the
 * build of the context with an exception. The finished context only points to the embedded files,
 * which must outlive it.
 */
#include "app/app_context.hpp"

#include <charconv>
#include <stdexcept>

#include "app/edition.hpp"
#include "app/window_icon.hpp"
#include "shell/page_policy.hpp"

#if !defined(HALVESTA_SERVER) || !defined(HALVESTA_AI_BASE)
#error "HALVESTA_SERVER and HALVESTA_AI_BASE must name the built server addresses"
#endif

namespace halvesta::app {
namespace {

constexpr std::string_view version_text = "0.1.0";
constexpr std::string_view identifier_base = "com.halvesta.tools.";

unsigned number(std::string_view part, std::string_view whole) {
  unsigned value = 0;
  auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  const bool leading_zero = part.size() > 1 && part.front() == '0';
  // from_chars stops at the first non-digit, so the end check refuses "1x"; "0" passes, while "01"
  // is refused.
  if (part.empty() || error != std::errc() || end != part.data() + part.size() || leading_zero)
    throw std::invalid_argument("not a semantic version: " + std::string(whole));
  return value;
}

}  // namespace

SemVer parse_semver(std::string_view text) {
  SemVer out;
  std::string_view core = text;
  // The build part is cut off first because it may contain a dash: "1.2.3+a-b" gives build "a-b"
  // and no pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    out.build = core.substr(plus + 1);
    core = core.substr(0, plus);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    out.pre_release = core.substr(dash + 1);
    core = core.substr(0, dash);
  }
  auto first = core.find('.');
  auto second = first == std::string_view::npos ? first : core.find('.', first + 1);
  if (second == std::string_view::npos) throw std::invalid_argument("not a semantic version: " + std::string(text));
  out.major = number(core.substr(0, first), text);
  out.minor = number(core.substr(first + 1, second - first - 1), text);
  out.patch = number(core.substr(second + 1), text);
  return out;
}

AppContext build_app_context(const embed::EmbeddedFiles& files) {
  const Edition& edition = built_edition();
  Config config{
      std::string(edition.product_name), std::string(version_text),
      std::string(identifier_base) + std::string(edition.label),
      WindowSettings{"main", "index.html", std::string(edition.window_title), 460, 660, 440, 560, false, false},
      shell::page_policy(HALVESTA_SERVER, HALVESTA_AI_BASE)};
  // Copies the product name, so this must come before config is moved into the result.
  PackageInfo package{config.product_name, parse_semver(version_text), "", "Halvesta developer / vendor desktop tool",
                      "halvesta-tools"};
  return AppContext{std::move(config), std::move(package), window_icon_png(), build_capability_table(), &files};
}

}  // namespace halvesta::app
