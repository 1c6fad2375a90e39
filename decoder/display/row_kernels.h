// Vector row kernels. Each converts the largest multiple of its vector width of count pixels,
// starting at an even column, and answers how many it converted; the wrappers in
// row_vector.cpp convert the rest with the plain twin. Built only into files compiled for their
// instruction set; called only when the processor feature word has it.
//
// The kernel files share no inline helpers through headers: an inline function compiled with
// -mavx2 in one file could be the copy the linker keeps for an SSE2 caller. Each keeps its own
// small helpers in an unnamed namespace.
#pragma once

#include "decoder/display/row_converters.h"

namespace zerva {

using RowKernel = int (*)(const RowSource& in, uint8_t* dst, int count, const RowContext& ctx);
// Many rows, as RowsFunction, each converted as far as the kernel of one row would.
using RowsKernel = int (*)(const RowsSource& in, uint8_t* dst, intptr_t dst_step, int count,
                           int rows, const RowContext* ctx);

#define ZERVA_ROW_KERNELS(ns)                                                          \
  namespace ns {                                                                       \
  int bgr32(const RowSource&, uint8_t*, int, const RowContext&);                       \
  int rgb32(const RowSource&, uint8_t*, int, const RowContext&);                       \
  int bgra32(const RowSource&, uint8_t*, int, const RowContext&);                      \
  int rgba32(const RowSource&, uint8_t*, int, const RowContext&);                      \
  int bgr24(const RowSource&, uint8_t*, int, const RowContext&);                       \
  int rgb24(const RowSource&, uint8_t*, int, const RowContext&);                       \
  int rgb16(const RowSource&, uint8_t*, int, const RowContext&);                       \
  int rgba16(const RowSource&, uint8_t*, int, const RowContext&);                      \
  int palette8(const RowSource&, uint8_t*, int, const RowContext&);                    \
  int yuy2(const RowSource&, uint8_t*, int, const RowContext&);                        \
  int uyvy(const RowSource&, uint8_t*, int, const RowContext&);                        \
  int yuy2_doubled(const RowSource&, uint8_t*, int, const RowContext&);                \
  int uyvy_doubled(const RowSource&, uint8_t*, int, const RowContext&);                \
  }

ZERVA_ROW_KERNELS(sse2)
ZERVA_ROW_KERNELS(avx2)  // without the doubled packed kernels, which SSE2 serves

#undef ZERVA_ROW_KERNELS

namespace avx2 {
int bgr32_rows(const RowsSource&, uint8_t*, intptr_t, int, int, const RowContext*);
int rgb32_rows(const RowsSource&, uint8_t*, intptr_t, int, int, const RowContext*);
int bgra32_rows(const RowsSource&, uint8_t*, intptr_t, int, int, const RowContext*);
int rgba32_rows(const RowsSource&, uint8_t*, intptr_t, int, int, const RowContext*);
int yuy2_rows(const RowsSource&, uint8_t*, intptr_t, int, int, const RowContext*);
int uyvy_rows(const RowsSource&, uint8_t*, intptr_t, int, int, const RowContext*);
}  // namespace avx2

}  // namespace zerva
