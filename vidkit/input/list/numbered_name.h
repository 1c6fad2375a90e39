// Numbered names: '?' marks that stand for the digits of a number, with an optional "*first" and
// "-last" after the last mark ("x??.tga*5-20", "x??*5-20.tga", "x??*-4.tga").
#pragma once

#include <cstdint>
#include <string>

namespace vidkit::list {

struct NumberedName {
  std::string pattern;  // the name with the '*', its digits and "-digits" cut out
  bool has_first = false;
  uint32_t first = 0;
  bool has_last = false;
  uint32_t last = 0;
};

// Splits a name holding '?' marks. The asterisk is the first '*' after the last '?'; numbers
// larger than 32 bits are taken as 4294967295.
NumberedName parse_numbered_name(const std::string& name);

}  // namespace vidkit::list
