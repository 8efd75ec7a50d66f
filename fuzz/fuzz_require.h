// A property every fuzz target checks: a false one ends the run like a crash,
// so libFuzzer keeps the input.
#pragma once

#include <cstdlib>

namespace fuzzsupport {

inline void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace fuzzsupport
