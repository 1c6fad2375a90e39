// Program files as zrvpack reads them: finding string 16 and rewriting it in place.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/zrvpack/pack_program.h"
#include "common/pe/pe_string_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> program(data, data + size);
  pe::StringLookup lookup = pe::find_string_resource(program.data(), program.size(), 16);
  for (const pe::StringSlot& slot : lookup.slots) pe::read_string(program.data(), slot);
  zrvpack::write_embedded_line(&program, ":123456 /l /r");
  // Other tables walk further through their strings.
  lookup = pe::find_string_resource(program.data(), program.size(), size > 0 ? 16 + data[0] % 64 : 31);
  for (const pe::StringSlot& slot : lookup.slots) pe::read_string(program.data(), slot);
  return 0;
}
