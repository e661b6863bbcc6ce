// A command body's failure; what() is the rejection text the page receives.
#pragma once

#include <stdexcept>

namespace halvesta::commands {

class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace halvesta::commands
