// SSE2 median rows: four pixels (sixteen bytes) per step through the same comparator network and
// the same closing formula as the plain row.
#include <emmintrin.h>

#include "vidkit/input/picture/vector_rows.h"

namespace vidkit::picture::sse2 {

namespace {

inline __m128i load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

}  // namespace

void median_row(const uint32_t* above, const uint32_t* row, const uint32_t* below, int32_t count,
                uint32_t* out) {
  if (count <= 0) return;
  out[0] = row[0];
  int32_t x = 1;
  const __m128i c251 = _mm_set1_epi8(char(251)), c252 = _mm_set1_epi8(char(252));
  const __m128i c253 = _mm_set1_epi8(char(253)), c254 = _mm_set1_epi8(char(254));
  for (; x + 4 < count; x += 4) {  // pixels x .. x + 3 and their right neighbours exist
    __m128i v[9] = {load(above + x - 1), load(above + x), load(above + x + 1),
                    load(row + x - 1),   load(row + x),   load(row + x + 1),
                    load(below + x - 1), load(below + x), load(below + x + 1)};
#define VIDKIT_COMPARE(a, b)                      \
  {                                               \
    const __m128i lo = _mm_min_epu8(v[a], v[b]);  \
    v[b] = _mm_max_epu8(v[a], v[b]);              \
    v[a] = lo;                                    \
  }
    VIDKIT_FIVE_OF_NINE_NETWORK(VIDKIT_COMPARE)
#undef VIDKIT_COMPARE
    __m128i r = _mm_min_epu8(v[4], _mm_max_epu8(v[3], c251));
    r = _mm_min_epu8(r, _mm_max_epu8(v[2], c252));
    r = _mm_min_epu8(r, _mm_max_epu8(v[1], c253));
    r = _mm_min_epu8(r, _mm_max_epu8(v[0], c254));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), r);
  }
  // The rest, and the right border pixel, by the plain row over the last pixels.
  if (x < count - 1) {
    // The plain row copies its first pixel, which is pixel x - 1, already done here.
    const uint32_t done = out[x - 1];
    vidkit::picture::median_row(above + x - 1, row + x - 1, below + x - 1, count - x + 1, out + x - 1);
    out[x - 1] = done;
  } else if (count > 1) {
    out[count - 1] = row[count - 1];
  }
}

}  // namespace vidkit::picture::sse2
