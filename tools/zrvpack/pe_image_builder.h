// Builds a small PE file whose resources hold one string table (strings 16 to 31) in one or more
// languages: a stand-in for a player program where no Windows compiler runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zrvpack {

struct TestImageSpec {
  std::vector<std::string> strings;  // strings 16, 17, ... of the table
  int languages = 1;
  bool pe32_plus = false;
  size_t trailing_bytes = 0;         // data after the last section
};

std::vector<uint8_t> build_test_image(const TestImageSpec& recipe);

}  // namespace zrvpack
