// Random sequences of bit-file operations on a memory-backed file, checked after every step
// against a plain model of the bit stream: a byte array and a bit position.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vidkit/files/memory/memory_files.h"
#include "vidkit/util/bit_file.h"
#include "vidkit/vidkit.h"

namespace {

// Prints the failing condition's text and its line, then aborts, so the fuzzer records the input
// as a crash.
[[noreturn]] void fail(const char* what, int line) {
  std::fprintf(stderr, "bit file and model differ, line %d: %s\n", line, what);
  std::abort();
}
// The do/while(0) makes CHECK a single statement, so it stays correct after an unbraced if or
// else.
#define CHECK(condition)                            \
  do {                                              \
    if (!(condition)) fail(#condition, __LINE__);   \
  } while (0)

// The stream as the file should hold it: bytes once pending bits are flushed, how many of them
// the file holds now (a partly written byte counts once it is completed or padded), the bit
// position and the mode.
struct Model {
  // Holds every byte loaded or written, including a byte still being assembled, so it can run one
  // byte past extent.
  std::vector<uint8_t> content;
  // Grows only when a byte's last bit (bit 7) is written or a partial byte is padded, so a
  // half-written byte is not yet part of the file.
  uint64_t extent = 0;
  uint64_t position = 0;  // in bits
  bool writing = false;

  uint64_t byte_position() const { return position / 8; }
  // Takes the larger of the two, so a position past the last completed byte still counts toward
  // the file's size.
  uint64_t size() const { return std::max(extent, byte_position()); }

  // Acts only for a writer inside a byte: that byte starts to count, and the position moves to the
  // next boundary, e.g. bit 13 gives an extent of at least 2 and position 16.
  void pad() {
    if (writing && position % 8) {
      extent = std::max(extent, byte_position() + 1);
      position = (position + 7) / 8 * 8;
    }
  }
  // The partial byte counts in extent, but reading restarts at its first bit, e.g. bit 13 gives an
  // extent of at least 2 and position 8.
  void to_reading() {
    if (!writing) return;
    if (position % 8) {
      extent = std::max(extent, byte_position() + 1);
      position = byte_position() * 8;  // the padded byte is read again
    }
    writing = false;
  }
  // From bit 13 the position drops to 8, and write_bits clears that byte when it writes there.
  void to_writing() {
    if (writing) return;
    position = byte_position() * 8;  // a partly read byte is written over
    writing = true;
  }
  // Bits are numbered from the least significant bit of each byte upward.
  uint32_t bit_at(uint64_t bit) const { return (content[bit / 8] >> (bit % 8)) & 1; }
  // This is zero, not a wrapped value, when the position has passed the extent.
  uint64_t bits_left() const { return extent * 8 > position ? extent * 8 - position : 0; }
  // Builds the value least significant bit first; the caller must make sure count bits lie within
  // content.
  uint64_t read_bits(uint32_t count) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < count; ++i) value |= uint64_t{bit_at(position + i)} << i;
    position += count;
    return value;
  }
  // Writing 3 bits from position 0 leaves extent unchanged; only the eighth bit raises it to 1.
  void write_bits(uint64_t value, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i, ++position) {
      uint64_t index = byte_position();
      if (content.size() <= index) content.resize(index + 1, 0);
      if (position % 8 == 0) content[index] = 0;  // a byte is assembled from zero
      content[index] |= static_cast<uint8_t>(((value >> i) & 1) << (position % 8));
      if (position % 8 == 7) extent = std::max(extent, index + 1);
    }
  }
  // Staying in the same byte changes nothing, so a partial byte keeps its bit offset; any real
  // move pads first.
  void set_byte_position(uint64_t target) {
    if (target == byte_position()) return;
    pad();
    position = target * 8;
  }
};

// The file reports the byte position and the bit within the byte separately, so the model's bit
// position is split to compare them.
void check_position(QELFile* file, const Model& model) {
  CHECK(QELFileGetPos(file) == model.byte_position());
  CHECK(QELFileBitPos(file) == model.position % 8);
}

// A read that may cross the end: the bit file's position must stay between where it was and the
// end, and the bits it claims to have passed must be the model's.
void check_read_to(QELFile* file, Model& model, uint64_t value, uint32_t bits) {
  uint64_t before = model.position;
  uint64_t after = QELFileGetPos(file) * 8 + QELFileBitPos(file);
  // The file may stop anywhere from its old position to the end of the stream, but never before
  // the first or past the second.
  CHECK(after >= before && after <= std::max(before, model.extent * 8));
  // Only the bits actually passed, and no more than were asked for, are compared with the model.
  uint32_t passed = static_cast<uint32_t>(std::min<uint64_t>(after - before, bits));
  uint64_t expected = model.read_bits(passed);
  // A shift by 64 would be undefined behaviour, so a full mask is used instead.
  uint64_t mask = passed >= 64 ? ~uint64_t{0} : (uint64_t{1} << passed) - 1;
  CHECK((value & mask) == expected);
  // Bits the file did not pass must come back as zero.
  CHECK((value & ~mask) == 0);
  // The model takes the file's stopping point, so later steps start from the same place.
  model.position = after;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Being static, the environment is read once per process rather than on every input.
  static const bool trace = std::getenv("BIT_FILE_FUZZ_TRACE") != nullptr;  // to follow a failing input
  FuzzedDataProvider input(data, size);
  vidkit::MemoryFiles files;
  Model model;
  // Zero and negative buffer sizes are included and passed through unchanged.
  int32_t buffer_size = input.ConsumeIntegralInRange<int32_t>(-300, 300);
  QELFile* file;
  // Either an existing file with random contents opened for reading and writing, with the model
  // reading at bit 0, or a new file, with the model writing.
  if (input.ConsumeBool()) {
    model.content = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 2000));
    model.extent = model.content.size();
    files.put("f", model.content);
    file = vidkit::bit_file_open(files.ops(), buffer_size, "f", QELFILE_READ_WRITE);
  } else {
    file = vidkit::bit_file_create(files.ops(), buffer_size, "f", input.ConsumeBool());
    model.writing = true;
  }
  CHECK(file);

  std::vector<uint8_t> bytes;
  char line[64];
  for (int step = 0; step < 400 && input.remaining_bytes(); ++step) {
    // Recorded before the operation; the raw byte calls are chosen only when the position is on a
    // byte boundary.
    bool aligned = model.position % 8 == 0;
    int operation = input.ConsumeIntegralInRange<int>(0, 14);
    if (trace) std::fprintf(stderr, "step %d: operation %d at bit %llu, %s, extent %llu\n", step, operation,
                            (unsigned long long)model.position, model.writing ? "writing" : "reading",
                            (unsigned long long)model.extent);
    switch (operation) {
      case 0: {
        // Requests above 32 bits are made, but the model expects at most 32.
        uint32_t asked = input.ConsumeIntegralInRange<uint32_t>(0, 40);
        uint32_t bits = std::min(asked, 32u);
        // A zero-bit request does not switch the model to reading.
        if (bits) model.to_reading();
        uint32_t value = QELFileGetBits(file, asked);
        if (model.bits_left() >= bits) {
          CHECK(value == model.read_bits(bits));
        } else {
          // The file ends first: the rest of the stream, and nothing is left.
          CHECK(QELFileGetPos(file) == model.extent && QELFileBitPos(file) == 0);
          check_read_to(file, model, value, bits);
        }
        break;
      }
      case 1: {
        uint32_t value = input.ConsumeIntegral<uint32_t>();
        uint32_t asked = input.ConsumeIntegralInRange<uint32_t>(0, 40);
        QELFilePutBits(file, value, asked);
        // Writing zero bits leaves the mode as it was.
        if (asked) {
          model.to_writing();
          model.write_bits(value, std::min(asked, 32u));
        }
        break;
      }
      case 2:
      case 3: {
        bool raw = input.ConsumeBool() && aligned;
        uint32_t count = input.ConsumeIntegralInRange<uint32_t>(0, 700);
        // The extra byte makes data() non-null even when the count is 0.
        bytes.assign(count + 1, 0xEE);  // never a null destination
        model.to_reading();
        uint64_t before = model.position;
        uint32_t got = raw ? QELFileGetNB(file, bytes.data(), count) : QELFileGet(file, bytes.data(), count);
        // Only whole bytes come back: with 20 bits left, at most 2 bytes.
        CHECK(got == std::min<uint64_t>(count, model.bits_left() / 8));
        for (uint32_t i = 0; i < got; ++i) CHECK(bytes[i] == model.read_bits(8));
        CHECK(model.position == before + 8ull * got);
        break;
      }
      case 4:
      case 5: {
        bool raw = input.ConsumeBool() && aligned;
        uint32_t count = input.ConsumeIntegralInRange<uint32_t>(0, 700);
        bytes = input.ConsumeBytes<uint8_t>(count);
        bytes.resize(count + 1, 0x5A);  // never a null source
        bytes.resize(count);
        bytes.reserve(1);
        uint32_t accepted = raw ? QELFilePutNB(file, bytes.data(), count) : QELFilePut(file, bytes.data(), count);
        CHECK(accepted == count);
        model.to_writing();  // even for no bytes: a write turns the file to writing
        for (uint8_t b : bytes) model.write_bits(b, 8);
        break;
      }
      case 6: {
        // The width is 1, 2 or 4 bytes.
        uint32_t width = 1u << input.ConsumeIntegralInRange<int>(0, 2);
        model.to_reading();
        uint32_t value = width == 1 ? QELFileGet8(file) : width == 2 ? QELFileGet16(file) : QELFileGet32(file);
        if (model.bits_left() >= 8 * width) {
          CHECK(value == model.read_bits(8 * width));
        } else {
          check_read_to(file, model, value, 8 * width);
        }
        break;
      }
      case 7: {
        uint32_t width = 1u << input.ConsumeIntegralInRange<int>(0, 2);
        uint32_t value = input.ConsumeIntegral<uint32_t>();
        if (width == 1) QELFilePut8(file, value);
        if (width == 2) QELFilePut16(file, value);
        if (width == 4) QELFilePut32(file, value);
        model.to_writing();
        model.write_bits(value, 8 * width);
        break;
      }
      case 8: {
        uint64_t target = input.ConsumeIntegralInRange<uint64_t>(0, model.size());
        // The call's result must equal the model's byte position before the move.
        CHECK(QELFileSetPos(file, target) == model.byte_position());
        model.set_byte_position(target);
        break;
      }
      case 9:
        QELFileByteAlign(file);
        if (model.writing) model.pad();
        else model.position = (model.position + 7) / 8 * 8;
        break;
      case 10: {
        uint32_t alignment = input.ConsumeIntegralInRange<uint32_t>(0, 40);
        QELFileAlign(file, alignment);
        if (model.writing) model.pad();
        else model.position = (model.position + 7) / 8 * 8;
        // Alignments of 0 or 1, or a position already aligned, need nothing beyond byte alignment.
        if (alignment <= 1 || model.byte_position() % alignment == 0) break;
        // For example, byte 10 with an alignment of 4 gives a target of 12.
        uint64_t target = model.byte_position() + alignment - model.byte_position() % alignment;
        // A target within the file is a seek; beyond it, the model goes to the end and writes zero
        // bytes up to the target.
        if (target <= model.size()) {
          model.set_byte_position(target);
        } else {
          model.set_byte_position(model.size());
          model.to_writing();
          while (model.byte_position() < target) model.write_bits(0, 8);
        }
        break;
      }
      case 11:
        QELFileFlush(file, input.ConsumeBool());
        if (model.writing) model.pad();
        else model.position = (model.position + 7) / 8 * 8;
        break;
      case 12: {
        // The room ranges from 0 to the full 64-byte buffer.
        uint32_t room = input.ConsumeIntegralInRange<uint32_t>(0, sizeof line);
        CHECK(QELFileGetLine(file, line, room) == line);
        std::string expected;
        // With room under 2, the model neither reads nor changes mode.
        if (room >= 2) {
          model.to_reading();
          // At most room - 1 characters are read, stopping after a newline or when no whole byte
          // remains.
          while (expected.size() < room - 1 && model.bits_left() >= 8) {
            char c = static_cast<char>(model.read_bits(8));
            expected += c;
            if (c == '\n') break;
          }
          while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r')) expected.pop_back();
        }
        // With no room, the buffer may not even hold a terminator, so nothing is compared.
        if (room >= 1) CHECK(std::memcmp(line, expected.c_str(), expected.size() + 1) == 0);
        break;
      }
      case 13:
        CHECK(QELFileSize(file) == model.size());
        // The file is at its end once the byte position reaches the size.
        CHECK(QELFileAtEnd(file) == (model.byte_position() >= model.size()));
        break;
      case 14: {
        // The range goes up to 2 past the size, so positions beyond the file are asked about too.
        uint64_t position = input.ConsumeIntegralInRange<uint64_t>(0, model.size() + 2);
        if (QELFileIsInBuffer(file, position)) {
          // Only a reader may report a position as buffered, and only one inside the extent.
          CHECK(!model.writing && position < model.extent);
        }
        break;
      }
    }
    if (trace) std::fprintf(stderr, "  now bit %llu in the model, %llu.%u in the file\n", (unsigned long long)model.position,
                            (unsigned long long)QELFileGetPos(file), QELFileBitPos(file));
    check_position(file, model);
    // After every step the file must not have recorded a failed write.
    CHECK(file->write_failed == 0);
  }
  QELFileClose(file);
  // Closing completes a final partial byte, so the model pads the same way before the stored
  // length is compared with extent.
  if (model.writing) model.pad();
  std::vector<uint8_t> stored = files.bytes("f");
  CHECK(stored.size() == model.extent);
  CHECK(std::equal(stored.begin(), stored.end(), model.content.begin()));
  return 0;
}
