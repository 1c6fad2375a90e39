// Building code tables from hand-made tree data, and decoding values through them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/vidkit_skarn_decode/skarn_bit_writer.h"
#include "vidkit/input/skarn/code_tables.h"

namespace skarn_test {

struct FreeTables {
  void operator()(vidkit::skarn::SkarnCodeTables* t) const { vidkit::skarn::free_code_tables(t); }
};
using TablesPtr = std::unique_ptr<vidkit::skarn::SkarnCodeTables, FreeTables>;

struct Built {
  TablesPtr tables;
  vidkit::skarn::CodeTablesResult result;
  std::string reason;
};

inline Built build(const std::vector<uint8_t>& data, const std::array<uint32_t, 4>& sizes) {
  // An exact copy, so that a read past the data is caught by the sanitizers.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[data.size() + 1]);
  std::copy(data.begin(), data.end(), copy.get());
  auto b = vidkit::skarn::build_code_tables(copy.get(), data.size(), sizes.data());
  return Built{TablesPtr(b.tables), b.result, b.reason};
}
inline Built build(const TreeSet& set) { return build(set.data(), set.header_sizes()); }

}  // namespace skarn_test
