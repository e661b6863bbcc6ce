// A failure inside one exchange with the ROM loader; what() is the inner text
// the job puts after its step's prefix.
#pragma once

#include <stdexcept>

namespace halvesta::esp {

class LoaderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace halvesta::esp
