/* Example 6: a Huffman byte tree and the codes of a text, read back by a few lines of decoding.

     ex6_huffman FILE [TEXT]

   The encoder writes the tree, then each symbol's code, least significant bit first. The tree
   is the decoder's business (a Skarn decoder reads it); this example skips it and decodes the
   codes with the code table the encoder kept after HuffStartEncode: bit by bit, until the bits
   so far are some symbol's code. */
#include <stdio.h>
#include <string.h>

#include "vidkit/vidkit.h"

static const char default_text[] =
    "a tree of the byte values of this text, then the codes of its bytes: frequent bytes get "
    "short codes, rare ones long codes";

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: ex6_huffman FILE [TEXT]\n");
    return 2;
  }
  const char* text = argc == 3 ? argv[2] : default_text;
  size_t length = strlen(text);

  HuffEncoder* encoder = HuffOpen(1); /* a byte encoder */
  QELFile* out = QELFileCreate(4096, argv[1]);
  if (encoder == NULL || out == NULL) return 1;
  HuffInitStats(encoder);
  for (size_t i = 0; i < length; ++i) HuffAddStat(encoder, (uint8_t)text[i]);
  HuffSetOutput(encoder, out);
  int32_t tree_memory = HuffStartEncode(encoder);
  if (tree_memory < 0) return 1; /* a code over 30 bits: the output is not usable */
  uint64_t codes_start = QELFileGetPos(out) * 8 + QELFileBitPos(out);
  for (size_t i = 0; i < length; ++i) HuffEncode(encoder, (uint8_t)text[i]);
  uint32_t code_bits = encoder->bits_written;

  /* The code table, kept before the encoder is closed. */
  uint32_t codes[256];
  uint8_t lengths[256];
  for (int s = 0; s < 256; ++s) {
    codes[s] = encoder->codes[s];
    lengths[s] = encoder->lengths[s];
  }
  HuffClose(encoder);
  QELFileFlush(out, 0);
  int failed = out->write_failed != 0;
  QELFileClose(out);
  if (failed) return 1;
  printf("%u bytes: tree up to bit %llu (the decoder needs %d bytes for it), %u code bits\n", (unsigned)length,
         (unsigned long long)codes_start, (int)tree_memory, (unsigned)code_bits);

  /* Decoding: skip the tree, then gather bits until they are a symbol's code. */
  QELFile* in = QELFileOpen(4096, argv[1], QELFILE_READ_ONLY);
  if (in == NULL) return 1;
  for (uint64_t skip = codes_start; skip > 0;) {
    uint32_t bits = skip > 32 ? 32 : (uint32_t)skip;
    QELFileGetBits(in, bits);
    skip -= bits;
  }
  char decoded[4096];
  size_t count = 0;
  while (count < length && count + 1 < sizeof decoded) {
    uint32_t code = 0, bits = 0;
    int symbol = -1;
    while (symbol < 0 && bits < 31) {
      code |= QELFileGetBits(in, 1) << bits;
      ++bits;
      for (int s = 0; s < 256 && symbol < 0; ++s)
        if (lengths[s] == bits && codes[s] == code) symbol = s;
    }
    if (symbol < 0) break;
    decoded[count++] = (char)symbol;
  }
  decoded[count] = '\0';
  QELFileClose(in);
  int same = count == length && memcmp(decoded, text, length) == 0;
  printf("decoded: %s\n%s\n", decoded, same ? "the text reads back" : "MISMATCH");
  return same ? 0 : 1;
}
