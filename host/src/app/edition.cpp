/*
 * Looks up the edition's names in a constant table, using the label fixed at build time.
 */
#include "app/edition.hpp"

#include <array>

#ifndef HALVESTA_EDITION
#error "HALVESTA_EDITION must name the edition being built"
#endif

namespace halvesta::app {

const Edition& edition_named(std::string_view label) {
  static constexpr std::array<Edition, 3> editions = {{
      {"vendor", "Halvesta 厂商", "Halvesta 厂商工具"},
      {"developer", "Halvesta 开发者", "Halvesta 开发者工具"},
      {"all", "Halvesta 工具", "Halvesta 工具"},
  }};
  for (const auto& edition : editions)
    if (edition.label == label) return edition;
  // The fallback is the last entry, so "all" must stay at the end of the table.
  return editions.back();
}

const Edition& built_edition() { return edition_named(HALVESTA_EDITION); }

}  // namespace halvesta::app
