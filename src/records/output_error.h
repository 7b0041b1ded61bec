#pragma once
// The failure of an output: one that cannot be opened, written or put in place.

#include <stdexcept>

namespace tangleburr::records {

// what() names the output and says why, in one line.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tangleburr::records
