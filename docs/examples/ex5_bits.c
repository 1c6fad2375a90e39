/* Example 5: bits in and out of a file.

     ex5_bits FILE

   Writes a header byte, then fields of 1 to 32 bits (least significant bit first, as every
   bitstream of the toolkit), noting the position after each; aligns to the byte, appends a
   32-bit trailer; then reads everything back and checks values and positions. */
#include <stdio.h>

#include "vidkit/vidkit.h"

struct Field {
  uint32_t value;
  uint32_t bits;
};

static const struct Field fields[] = {
    {1, 1}, {5, 3}, {0x1F, 5}, {0, 2}, {0xABC, 12}, {0x12345, 17}, {0xDEADBEEF, 32}, {0x3, 2}, {0x7FFFFFF, 27},
};
enum { FIELD_COUNT = sizeof fields / sizeof fields[0] };

/* The position as bits from the start of the file. */
static uint64_t bit_position(QELFile* file) { return QELFileGetPos(file) * 8 + QELFileBitPos(file); }

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: ex5_bits FILE\n");
    return 2;
  }
  uint64_t written_at[FIELD_COUNT];
  QELFile* out = QELFileCreate(4096, argv[1]);
  if (out == NULL) {
    fprintf(stderr, "error: cannot create %s\n", argv[1]);
    return 1;
  }
  QELFilePut8(out, 0x5A);
  for (int i = 0; i < FIELD_COUNT; ++i) {
    QELFilePutBits(out, fields[i].value, fields[i].bits);
    written_at[i] = bit_position(out);
  }
  QELFileByteAlign(out); /* completes the last byte with zero bits */
  uint64_t trailer_at = QELFileGetPos(out);
  QELFilePut32(out, 0xC0FFEE00u);
  QELFileFlush(out, 0);
  int failed = out->write_failed != 0;
  QELFileClose(out);
  if (failed) return 1;

  QELFile* in = QELFileOpen(4096, argv[1], QELFILE_READ_ONLY);
  if (in == NULL) return 1;
  int errors = 0;
  if (QELFileGet8(in) != 0x5A) ++errors;
  for (int i = 0; i < FIELD_COUNT; ++i) {
    uint32_t mask = fields[i].bits == 32 ? 0xFFFFFFFFu : (1u << fields[i].bits) - 1;
    uint32_t value = QELFileGetBits(in, fields[i].bits);
    /* Reading counts positions as writing did: whole bytes and the bits of the next one. */
    uint64_t at = bit_position(in);
    printf("%2u bits: wrote 0x%08X read 0x%08X at bit %llu\n", (unsigned)fields[i].bits,
           (unsigned)(fields[i].value & mask), (unsigned)value, (unsigned long long)at);
    if (value != (fields[i].value & mask) || at != written_at[i]) ++errors;
  }
  QELFileByteAlign(in);
  if (QELFileGetPos(in) != trailer_at || QELFileGet32(in) != 0xC0FFEE00u) ++errors;
  uint64_t size = QELFileSize(in);
  int at_end = (int)QELFileAtEnd(in);
  QELFileClose(in);
  printf("%llu bytes, %s\n", (unsigned long long)size, errors ? "MISMATCH" : "all fields read back");
  return errors == 0 && at_end ? 0 : 1;
}
