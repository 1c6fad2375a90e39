/*
 * Builds a minimal PE image: 0x200 bytes of headers, then one .rsrc section at RVA 0x1000 and file
 * offset 0x200. The section holds a three-level resource tree: type 6, then block 2, then one
 * entry for each language. Every language's data entry points at its own copy of the same string
 * table. The section is built first, because the headers record its size. Optional trailing bytes
 * of 0xEE follow the section.
 */
#include "tools/zrvpack/pe_image_builder.h"

#include "decoder/core/movie_format.h"
#include "common/pe/pe_string_table.h"

namespace zrvpack {

using namespace pe;

namespace {

// The headers fill exactly one alignment unit, so the section's raw data starts at file offset
// 0x200.
constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAddress = 0x1000;
// The PE header sits right after the 64-byte DOS header; offset 0x3C points to it.
constexpr uint32_t kHeaderOffset = 0x40;

void put16(std::vector<uint8_t>* out, size_t at, uint32_t value) {
  (*out)[at] = static_cast<uint8_t>(value);
  (*out)[at + 1] = static_cast<uint8_t>(value >> 8);
}
void put32(std::vector<uint8_t>* out, size_t at, uint32_t value) { zerva::store_le32(out->data() + at, value); }

// Appends a resource directory holding the entries (name, data).
size_t put_directory(std::vector<uint8_t>* section, const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
  size_t at = section->size();
  section->resize(at + 16 + 8 * entries.size());
  put16(section, at + 14, static_cast<uint32_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    put32(section, at + 16 + 8 * i, entries[i].first);
    put32(section, at + 16 + 8 * i + 4, entries[i].second);
  }
  return at;
}

}  // namespace

std::vector<uint8_t> build_test_image(const TestImageSpec& recipe) {
  // The resource section: root (type 6), names (block 2), languages, data entries, tables.
  std::vector<uint8_t> section;
  const uint32_t languages = static_cast<uint32_t>(recipe.languages);
  // The root directory is 16 + 8 = 24 bytes, and so is the name directory, so the language
  // directory begins at 48. With two languages the data entries start at 48 + 16 + 16 = 80.
  const size_t names = 24, language_dir = 48;
  const size_t data_entries = language_dir + 16 + 8 * languages;
  put_directory(&section, {{kStringResourceType, 0x80000000u | names}});
  put_directory(&section, {{2, 0x80000000u | language_dir}});
  std::vector<std::pair<uint32_t, uint32_t>> language_entries;
  for (uint32_t l = 0; l < languages; ++l)
    language_entries.push_back({0x409 + l, static_cast<uint32_t>(data_entries + 16 * l)});
  put_directory(&section, language_entries);

  std::vector<uint8_t> table;
  // The block always holds 16 length-prefixed UTF-16 strings; strings not given are empty, just a
  // zero length. Each char is widened through uint8_t, so bytes above 127 become units 128 to 255.
  for (size_t i = 0; i < 16; ++i) {
    std::string text = i < recipe.strings.size() ? recipe.strings[i] : "";
    size_t at = table.size();
    table.resize(at + 2 + 2 * text.size());
    put16(&table, at, static_cast<uint32_t>(text.size()));
    for (size_t c = 0; c < text.size(); ++c) put16(&table, at + 2 + 2 * c, static_cast<uint8_t>(text[c]));
  }
  // Zeroed room for the data entries is made before the tables are appended. Code page and
  // reserved fields therefore stay 0.
  section.resize(data_entries + 16 * languages);
  for (uint32_t l = 0; l < languages; ++l) {
    size_t table_at = section.size();
    section.insert(section.end(), table.begin(), table.end());
    // A data entry holds an RVA: the section's address plus the table's offset within the section.
    put32(&section, data_entries + 16 * l, static_cast<uint32_t>(kSectionAddress + table_at));
    put32(&section, data_entries + 16 * l + 4, static_cast<uint32_t>(table.size()));
  }
  // The unpadded size serves as the virtual size and as the resource directory's size. The raw
  // size is padded to 0x200.
  const uint32_t section_size = static_cast<uint32_t>(section.size());
  section.resize((section.size() + kFileAlignment - 1) / kFileAlignment * kFileAlignment);

  // Headers: DOS stub header, PE signature, COFF header, optional header, one section header.
  const uint32_t optional_size = recipe.pe32_plus ? 240 : 224;
  std::vector<uint8_t> image(kFileAlignment);
  image[0] = 'M';
  image[1] = 'Z';
  put32(&image, 0x3C, kHeaderOffset);
  put32(&image, kHeaderOffset, 0x00004550);
  const size_t coff = kHeaderOffset + 4;
  // Machine 0x14C is i386 and 0x8664 is AMD64. The file has one section, and characteristics
  // 0x0102 mark an executable image for a 32-bit machine.
  put16(&image, coff, recipe.pe32_plus ? 0x8664 : 0x14C);
  put16(&image, coff + 2, 1);
  put16(&image, coff + 16, optional_size);
  put16(&image, coff + 18, 0x0102);
  const size_t optional = coff + 20;
  put16(&image, optional, recipe.pe32_plus ? 0x20B : 0x10B);
  // Data directories start 96 bytes into a PE32 optional header and 112 bytes into a PE32+ one.
  // The count of 16 sits just before them, and the resource directory is entry 2, 16 bytes in.
  const size_t directories = optional + (recipe.pe32_plus ? 112 : 96);
  put32(&image, directories - 4, 16);
  put32(&image, directories + 16, kSectionAddress);
  put32(&image, directories + 20, section_size);
  // The section header follows the optional header: the name zero-padded to 8 bytes, then virtual
  // size, virtual address, raw size and raw offset.
  const size_t header = optional + optional_size;
  const char name[8] = {'.', 'r', 's', 'r', 'c'};
  for (int i = 0; i < 8; ++i) image[header + i] = static_cast<uint8_t>(name[i]);
  put32(&image, header + 8, section_size);
  put32(&image, header + 12, kSectionAddress);
  put32(&image, header + 16, static_cast<uint32_t>(section.size()));
  put32(&image, header + 20, kFileAlignment);

  image.insert(image.end(), section.begin(), section.end());
  // Trailing bytes imitate data appended after the last section.
  image.resize(image.size() + recipe.trailing_bytes, 0xEE);
  return image;
}

}  // namespace zrvpack
