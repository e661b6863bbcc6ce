// The names that differ between the editions of the program.
#pragma once

#include <string_view>

namespace halvesta::app {

struct Edition {
  std::string_view label;         // last part of the identifier: vendor, developer, all
  std::string_view product_name;  // "Halvesta 厂商"
  std::string_view window_title;  // "Halvesta 厂商工具"
};

// The edition this program was built as.
const Edition& built_edition();

// An edition by its label; unknown labels offer both logins, as "all" does.
const Edition& edition_named(std::string_view label);

}  // namespace halvesta::app
