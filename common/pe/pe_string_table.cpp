/*
 * Finds string-table resources in a PE32 or PE32+ image held in memory and reports where each
 * string's length word and characters sit, so they can be read or overwritten in place.
 * PeFile::open must run first: it checks the headers, locates the section table and maps the
 * resource directory's address to a Span, the resource root, which every later offset is checked
 * against. directory_entries and find_subdirectory walk the type, block and language levels from
 * that root. find_in_table and table_slots then map a language's data entry back to file bytes and
 * step through its length-prefixed strings. image_extent reads the headers by itself, without
 * PeFile.
 */
#include "common/pe/pe_string_table.h"

#include <algorithm>

namespace pe {

namespace {

constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint32_t kResourceDirectory = 2;  // index among the optional header's data directories
constexpr uint32_t kSubdirectory = 0x80000000;
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kDirectoryHeaderSize = 16;
constexpr size_t kDirectoryEntrySize = 8;
constexpr size_t kDataEntrySize = 16;
constexpr uint32_t kStringsPerBlock = 16;

uint16_t le16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
// Assembles four bytes low byte first, so bytes 78 56 34 12 give 0x12345678; the top byte is
// widened to uint32 before its shift, so that shift is done unsigned.
uint32_t le32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0] | at[1] << 8 | at[2] << 16) | static_cast<uint32_t>(at[3]) << 24;
}

// A window of the file: offsets inside it are checked against its length.
struct Span {
  size_t start = 0;
  size_t length = 0;
  // Tested as offset <= length and then count <= length - offset, so no sum can wrap: with length
  // 100, offset 90 and count 16 the second test sees 16 > 10 and fails.
  bool holds(uint64_t offset, uint64_t count) const { return offset <= length && count <= length - offset; }
};

class PeFile {
 public:
  PeFile(const uint8_t* file, size_t size) : file_(file), size_(size) {}

  std::string open() {
    if (size_ < 0x40 || file_[0] != 'M' || file_[1] != 'Z') return "Not a Windows program.";
    uint64_t pe = le32(file_ + 0x3C);
    // Checking 24 bytes from the signature covers the 20-byte file header after it, so the two
    // 16-bit reads below stay inside the buffer.
    if (!whole().holds(pe, 24) || le32(file_ + pe) != 0x00004550) return "Not a Windows program.";
    size_t coff = static_cast<size_t>(pe) + 4;
    section_count_ = le16(file_ + coff + 2);
    size_t optional_size = le16(file_ + coff + 16);
    size_t optional = coff + 20;
    if (!whole().holds(optional, optional_size) || optional_size < 2) return "Not a Windows program.";
    uint16_t magic = le16(file_ + optional);
    size_t count_at, directories_at;
    // The two formats keep the data-directory count and the directory array at different offsets
    // in the optional header; any other magic is rejected.
    if (magic == kPe32Magic) {
      count_at = 92;
      directories_at = 96;
    } else if (magic == kPe32PlusMagic) {
      count_at = 108;
      directories_at = 112;
    } else {
      return "Not a Windows program.";
    }
    sections_ = optional + optional_size;
    if (!whole().holds(sections_, uint64_t{section_count_} * kSectionHeaderSize)) return "Not a Windows program.";
    // Each directory is 8 bytes, address then size, so the resource entry sits 16 bytes into the
    // array: at 112 for PE32 and at 128 for PE32+.
    size_t resource_entry = directories_at + 8 * kResourceDirectory;
    // The count word and the entry must both lie inside the declared optional header, and the
    // count must exceed the resource index; otherwise the program counts as having no resources
    // rather than as malformed.
    if (count_at + 4 > optional_size || le32(file_ + optional + count_at) <= kResourceDirectory ||
        resource_entry + 8 > optional_size)
      return "The program has no resources.";
    resource_rva_ = le32(file_ + optional + resource_entry);
    // On success resources_ runs to the end of that section's stored data, not to the directory's
    // declared size.
    if (resource_rva_ == 0 || !at_rva(resource_rva_, &resources_)) return "The program has no resources.";
    return "";
  }

  // The file bytes from a relative virtual address to the end of its section's stored data.
  bool at_rva(uint32_t rva, Span* span) const {
    for (uint32_t s = 0; s < section_count_; ++s) {
      const uint8_t* header = file_ + sections_ + s * kSectionHeaderSize;
      uint32_t address = le32(header + 12), raw_size = le32(header + 16), raw_at = le32(header + 20);
      // Only raw_size counts, so an address in a part of a section that has no file bytes is not
      // found; subtracting first avoids wrapping address + raw_size.
      if (rva < address || rva - address >= raw_size) continue;
      uint64_t start = uint64_t{raw_at} + (rva - address);
      if (start >= size_) return false;
      span->start = static_cast<size_t>(start);
      // For a section at address 0x1000 with 0x200 raw bytes at 0x400, rva 0x1080 gives start
      // 0x480 and length 0x180, shortened if the file ends sooner.
      span->length = static_cast<size_t>(std::min<uint64_t>(raw_size - (rva - address), size_ - start));
      return true;
    }
    return false;
  }

  const Span& resources() const { return resources_; }
  const uint8_t* bytes() const { return file_; }

 private:
  Span whole() const { return {0, size_}; }

  const uint8_t* file_;
  size_t size_;
  uint32_t section_count_ = 0;
  size_t sections_ = 0;
  uint32_t resource_rva_ = 0;
  Span resources_{};
};

struct DirectoryEntry {
  uint32_t name;
  uint32_t data;
};

// The entries of the resource directory at offset (relative to the resource root).
std::vector<DirectoryEntry> directory_entries(const PeFile& pe, uint32_t offset) {
  const Span& root = pe.resources();
  std::vector<DirectoryEntry> entries;
  if (!root.holds(offset, kDirectoryHeaderSize)) return entries;
  const uint8_t* header = pe.bytes() + root.start + offset;
  // Named and numbered entries follow the header together, so their two 16-bit counts are added.
  uint64_t count = uint64_t{le16(header + 12)} + le16(header + 14);
  // The whole entry array must fit, or no entries are returned at all; 64-bit sums keep offset +
  // header and the product from wrapping.
  if (!root.holds(uint64_t{offset} + kDirectoryHeaderSize, count * kDirectoryEntrySize)) return entries;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* entry = header + kDirectoryHeaderSize + i * kDirectoryEntrySize;
    entries.push_back({le32(entry), le32(entry + 4)});
  }
  return entries;
}

// The subdirectory under the entry with this numeric identifier.
bool find_subdirectory(const PeFile& pe, uint32_t offset, uint32_t id, uint32_t* subdirectory) {
  for (const DirectoryEntry& entry : directory_entries(pe, offset)) {
    if (entry.name == id && (entry.data & kSubdirectory)) {
      *subdirectory = entry.data & ~kSubdirectory;
      return true;
    }
  }
  return false;
}

// The string at position index of one language's string table, if it lies inside the data.
bool find_in_table(const PeFile& pe, uint32_t data_entry, uint32_t index, StringSlot* slot) {
  const Span& root = pe.resources();
  if (!root.holds(data_entry, kDataEntrySize)) return false;
  const uint8_t* entry = pe.bytes() + root.start + data_entry;
  Span table;
  if (!pe.at_rva(le32(entry), &table)) return false;
  // The table is cut to the smaller of its section's remaining data and the size the data entry
  // declares.
  table.length = std::min<size_t>(table.length, le32(entry + 4));
  uint64_t at = 0;
  // Each string is a 16-bit count followed by that many 16-bit characters; for index 2 with
  // earlier counts 0 and 3 the walk reaches offset 2 + 2 + 6 = 10, giving length_at 10 and text_at
  // 12 past the table start. The loop ends only by returning, since at grows until holds fails.
  for (uint32_t i = 0;; ++i) {
    if (!table.holds(at, 2)) return false;
    uint16_t length = le16(pe.bytes() + table.start + at);
    if (!table.holds(at + 2, 2 * uint64_t{length})) return false;
    if (i == index) {
      *slot = {table.start + static_cast<size_t>(at), table.start + static_cast<size_t>(at) + 2, length};
      return true;
    }
    at += 2 + 2 * uint64_t{length};
  }
}

// The strings of one language's string table, up to the first that does not lie inside the data.
std::vector<StringSlot> table_slots(const PeFile& pe, uint32_t data_entry) {
  std::vector<StringSlot> slots;
  const Span& root = pe.resources();
  if (!root.holds(data_entry, kDataEntrySize)) return slots;
  const uint8_t* entry = pe.bytes() + root.start + data_entry;
  Span table;
  if (!pe.at_rva(le32(entry), &table)) return slots;
  table.length = std::min<size_t>(table.length, le32(entry + 4));
  uint64_t at = 0;
  // Stops after 16 strings or at the first whose count or characters leave the table, keeping
  // those already found.
  for (uint32_t i = 0; i < kStringsPerBlock; ++i) {
    if (!table.holds(at, 2)) break;
    uint16_t length = le16(pe.bytes() + table.start + at);
    if (!table.holds(at + 2, 2 * uint64_t{length})) break;
    slots.push_back({table.start + static_cast<size_t>(at), table.start + static_cast<size_t>(at) + 2, length});
    at += 2 + 2 * uint64_t{length};
  }
  return slots;
}

}  // namespace

std::vector<StringSlot> find_string_block(const uint8_t* file, size_t size, uint32_t block) {
  PeFile pe(file, size);
  if (!pe.open().empty()) return {};
  uint32_t names, languages;
  if (!find_subdirectory(pe, 0, kStringResourceType, &names) || !find_subdirectory(pe, names, block, &languages))
    return {};
  for (const DirectoryEntry& language : directory_entries(pe, languages)) {
    if (language.data & kSubdirectory) continue;
    std::vector<StringSlot> slots = table_slots(pe, language.data);
    if (!slots.empty()) return slots;
  }
  return {};
}

uint64_t image_extent(const uint8_t* file, size_t size) {
  // Parses the headers directly with 64-bit offsets, needing only the signature and file header
  // inside size; a section header reaching past size ends the scan.
  if (size < 0x40 || file[0] != 'M' || file[1] != 'Z') return 0;
  uint64_t pe = le32(file + 0x3C);
  if (pe + 24 > size || le32(file + pe) != 0x00004550) return 0;
  uint64_t coff = pe + 4;
  uint32_t section_count = le16(file + coff + 2);
  uint64_t sections = coff + 20 + le16(file + coff + 16);
  uint64_t extent = sections + uint64_t{section_count} * kSectionHeaderSize;
  for (uint32_t s = 0; s < section_count; ++s) {
    uint64_t header = sections + uint64_t{s} * kSectionHeaderSize;
    if (header + kSectionHeaderSize > size) break;
    // Each section ends at raw offset plus raw size, e.g. 0x400 + 0x200 = 0x600; the largest end
    // wins, and it may exceed size.
    extent = std::max(extent, uint64_t{le32(file + header + 20)} + le32(file + header + 16));
  }
  return extent;
}

StringLookup find_string_resource(const uint8_t* file, size_t size, uint32_t id) {
  StringLookup lookup;
  PeFile pe(file, size);
  lookup.error = pe.open();
  if (!lookup.error.empty()) return lookup;
  uint32_t names, languages;
  if (find_subdirectory(pe, 0, kStringResourceType, &names) &&
      find_subdirectory(pe, names, id / 16 + 1, &languages)) {
    // Every language holding the string adds a slot, so one id can yield several slots.
    for (const DirectoryEntry& language : directory_entries(pe, languages)) {
      StringSlot slot;
      if (!(language.data & kSubdirectory) && find_in_table(pe, language.data, id % 16, &slot))
        lookup.slots.push_back(slot);
    }
  }
  if (lookup.slots.empty()) lookup.error = "The program has no string " + std::to_string(id) + ".";
  return lookup;
}

std::string read_string(const uint8_t* file, const StringSlot& slot) {
  std::string text;
  // Takes no size: slot must come from a lookup on this same buffer, whose checks keep its
  // characters inside the data. Characters up to 0xFF keep their low byte, so 0x00E9 becomes byte
  // 0xE9.
  for (uint16_t i = 0; i < slot.length; ++i) {
    uint16_t c = le16(file + slot.text_at + 2 * size_t{i});
    text += c <= 0xFF ? static_cast<char>(c) : '?';
  }
  return text;
}

}  // namespace pe
