// Search primitives for the x86-64 baseline.
#if defined(__x86_64__)
#include <emmintrin.h>

#include "kernels/fast/block_staging.h"
#include "kernels/fast/fetch_ahead.h"
#include "kernels/fast/search_primitives.h"
#include "kernels/fast/tile_decision.h"
#include "kernels/fast/tile_search.h"

namespace brisen::fast {
namespace {

// Byte lanes for the search templates, 16 unsigned bytes per vector, built from SSE2 alone;
// comparisons and minimums are made to treat lanes as unsigned where SSE2 offers only signed
// forms.
struct Sse2Bytes {
  using T = uint8_t;
  using vec = __m128i;
  using mask = __m128i;
  static constexpr int lanes = 16;
  static constexpr T max_value = 0xFF;
  static vec load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static vec load_t(const T* p) { return load(p); }
  static void store_t(T* p, vec a) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a); }
  static vec set1(int v) { return _mm_set1_epi8(static_cast<char>(v)); }
  // One of the two saturating differences is always zero, so their OR is |a - b|: a = 10, b = 30
  // gives 0 | 20 = 20.
  static vec absdiff(vec a, vec b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }
  static vec adds(vec a, vec b) { return _mm_adds_epu8(a, b); }
  static vec min(vec a, vec b) { return _mm_min_epu8(a, b); }
  static mask eq(vec a, vec b) { return _mm_cmpeq_epi8(a, b); }
  // The compare is signed, so a lane at 0x80 or above reads as negative.
  static mask gt(vec a, vec b) { return _mm_cmpgt_epi8(a, b); }  // small values only
  static vec select(mask m, vec a, vec b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }
  static vec bor(vec a, vec b) { return _mm_or_si128(a, b); }
  static vec bxor(vec a, vec b) { return _mm_xor_si128(a, b); }
  // Flipping the top bit maps unsigned order onto signed order: 0x10 < 0x90 becomes -112 < 16,
  // which the signed compare gets right.
  static mask below(vec a, vec b) {
    const vec bias = set1(0x80);
    return _mm_cmplt_epi8(_mm_xor_si128(a, bias), _mm_xor_si128(b, bias));
  }
  static mask mand(mask a, mask b) { return _mm_and_si128(a, b); }
  static mask mor(mask a, mask b) { return _mm_or_si128(a, b); }
  // The operands are swapped because _mm_andnot_si128 negates its first argument, giving a AND NOT
  // b.
  static mask mandn(mask a, mask b) { return _mm_andnot_si128(b, a); }
  // _mm_avg_epu8 rounds up; subtracting the low bit of a ^ b (set when a + b is odd) rounds down
  // instead: a = 3, b = 4 gives 4 - 1 = 3.
  static vec avg_down(vec a, vec b) { return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), set1(1))); }
  // SSE2 has no byte shift; the 16-bit shift carries the low bit of each upper byte into bit 7 of
  // the byte below, and the 0x7F mask clears it.
  static vec halve(vec a) { return _mm_and_si128(_mm_srli_epi16(a, 1), set1(0x7F)); }
  // The movemask is 0xFFFF only when every one of the 16 bytes compared equal to zero.
  static bool all_zero(vec a) { return _mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_setzero_si128())) == 0xFFFF; }
  // The held walk over 16-bit tile arrays: measures and values narrowed to
  // bytes (saturating) and widened back, displacement codes kept in 16 bits,
  // lanes 0 .. 7 in `lo` and 8 .. 15 in `hi`.
  struct Wide {
    // Sixteen 16-bit lanes split over two registers, so that one Wide vector lines up with one
    // byte vector.
    struct vec {
      __m128i lo, hi;
    };
    // After the clamp each word is at most 255, so the unsigned-saturating pack only drops the
    // zero high bytes: 300 becomes 300 - 45 = 255, and 100 stays 100.
    static __m128i narrow(const uint16_t* p) {
      // min(x, 255) without the SSE4.1 minimum: x - (x - 255, saturated).
      const __m128i top = _mm_set1_epi16(0xFF);
      const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
      return _mm_packus_epi16(_mm_sub_epi16(lo, _mm_subs_epu16(lo, top)), _mm_sub_epi16(hi, _mm_subs_epu16(hi, top)));
    }
    // Zero-extends the 16 bytes and writes 16 words, p[0] .. p[15].
    static void widen(uint16_t* p, __m128i v) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
    }
    static vec load(const uint16_t* p) {
      return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8))};
    }
    static void store(uint16_t* p, vec v) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v.lo);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8), v.hi);
    }
    static vec set1(int v) {
      const __m128i all = _mm_set1_epi16(static_cast<short>(v));
      return {all, all};
    }
    // Lanes flagged in `outside` become 0xFF and so cannot go below the held best. On a tie `kept`
    // stays set, so the earlier value and index stay held; only a strictly lower measure takes
    // `centre` and `order`. A byte mask unpacked with itself covers both bytes of the matching
    // 16-bit lane.
    template <bool indexed>
    static void keep_held(__m128i& best, __m128i& value, vec& index, __m128i measure, __m128i outside, vec order,
                          __m128i centre) {
      const __m128i lowest = _mm_min_epu8(best, _mm_or_si128(measure, outside));
      const __m128i kept = _mm_cmpeq_epi8(lowest, best);
      best = lowest;
      value = select(kept, value, centre);
      if constexpr (indexed) {
        index.lo = select(_mm_unpacklo_epi8(kept, kept), index.lo, order.lo);
        index.hi = select(_mm_unpackhi_epi8(kept, kept), index.hi, order.hi);
      }
    }
  };
};

// 16-bit lanes kept below 0x8000, so that the signed minimum serves.
struct Sse2Words {
  using T = uint16_t;
  using vec = __m128i;
  using mask = __m128i;
  static constexpr int lanes = 8;
  static constexpr T max_value = 0x7FFF;
  // Reads only 8 bytes and zero-extends them to 8 words.
  static vec load(const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
  }
  static vec load_t(const T* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void store_t(T* p, vec a) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a); }
  static vec set1(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
  static vec absdiff(vec a, vec b) { return _mm_or_si128(_mm_subs_epu16(a, b), _mm_subs_epu16(b, a)); }
  static vec adds(vec a, vec b) { return _mm_adds_epu16(a, b); }
  static vec min(vec a, vec b) { return _mm_min_epi16(a, b); }
  static mask eq(vec a, vec b) { return _mm_cmpeq_epi16(a, b); }
  static mask gt(vec a, vec b) { return _mm_cmpgt_epi16(a, b); }
  static vec select(mask m, vec a, vec b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }
  static vec bor(vec a, vec b) { return _mm_or_si128(a, b); }
  static vec bxor(vec a, vec b) { return _mm_xor_si128(a, b); }
  // A plain signed compare, exact while both lanes stay below 0x8000.
  static mask below(vec a, vec b) { return _mm_cmplt_epi16(a, b); }
  static mask mand(mask a, mask b) { return _mm_and_si128(a, b); }
  static mask mor(mask a, mask b) { return _mm_or_si128(a, b); }
  static mask mandn(mask a, mask b) { return _mm_andnot_si128(b, a); }
  static vec avg_down(vec a, vec b) {
    return _mm_sub_epi16(_mm_avg_epu16(a, b), _mm_and_si128(_mm_xor_si128(a, b), set1(1)));
  }
  // A 16-bit shift moves no bits across lanes, so no mask is needed here.
  static vec halve(vec a) { return _mm_srli_epi16(a, 1); }
  // A word is zero exactly when both of its bytes are, so the byte compare serves.
  static bool all_zero(vec a) { return _mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_setzero_si128())) == 0xFFFF; }
};

// Keeps the byte at every even offset of `frame`: masking each little-endian 16-bit pair with
// 0x00FF leaves that byte, and the pack cannot saturate. Each step turns 32 frame bytes into 16
// samples and fetches ahead every second step; the scalar tail finishes, and an odd last byte of
// `frame` is ignored.
void extract_luma(const uint8_t* frame, int64_t bytes, uint8_t* plane) {
  const int64_t samples = bytes / 2;
  const __m128i low = _mm_set1_epi16(0x00FF);
  int64_t i = 0;
  for (; i + 16 <= samples; i += 16) {
    if (i % 32 == 0) fetch_ahead(frame + 2 * i);
    const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(frame + 2 * i)), low);
    const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(frame + 2 * i + 16)), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(plane + i), _mm_packus_epi16(a, b));
  }
  for (; i < samples; ++i) plane[i] = frame[2 * i];
}

using Words = LanePair<Sse2Words>;

}  // namespace

// Byte forms run on Sse2Bytes and word forms on Words; the change count uses count_changes_plain,
// and the word tile search pairs Words with Sse2Bytes.
const SearchPrimitives sse2_primitives{16, &extract_luma, &count_changes_plain,
                                       &search_tile<Sse2Bytes>, &search_tile<Words, Sse2Bytes>,
                                       &presearch<Sse2Bytes>, &presearch<Words>,
                                         &search_samples<Sse2Bytes>, &search_samples<Words>,
                                       &look_up_matches<uint8_t>, &look_up_matches<uint16_t>,
                                       &record_matches<uint8_t>, &record_matches<uint16_t>,
                                       &match_entries<uint8_t>, &match_entries<uint16_t>, &replay_entries,
                                       &want_prev<Sse2Bytes>, &want_prev<Words>,
                                       &decide_tile<Sse2Bytes>, &decide_tile<Words>,
                                       &stage_blocks<Sse2Bytes>};

}  // namespace brisen::fast

#endif
