// Search primitives for AVX-512 BW; this file alone is built with -mavx512bw.
#if defined(__x86_64__)
#include <immintrin.h>

#include <bit>
#include <cstring>

#include "kernels/fast/block_staging.h"
#include "kernels/fast/fetch_ahead.h"
#include "kernels/fast/search_primitives.h"
#include "kernels/fast/tile_decision.h"
#include "kernels/fast/tile_search.h"
#include "kernels/x86/change_table.h"
#include "kernels/x86/first_minimum.h"

namespace brisen::fast {
namespace {

// 16 bytes from each of p[0] and p[1], side by side.
__m256i load_pair(const uint8_t* const* p) {
  // Casting the low half leaves the upper 128 bits undefined until the insert fills them. Both
  // loads are unaligned, so p[0] and p[1] each need 16 readable bytes but may sit at any address.
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p[0]))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[1])), 1);
}

// Lane policy for the templated searches: 64 unsigned byte lanes in one zmm register, with one
// mask bit per lane (bit i for byte i). Its arithmetic saturates at 0 and 0xFF instead of
// wrapping.
struct Avx512Bytes {
  using T = uint8_t;
  using vec = __m512i;
  using mask = __mmask64;
  static constexpr int lanes = 64;
  static constexpr T max_value = 0xFF;
  // The load is unaligned, so p needs 64 readable bytes. load and load_t coincide here because the
  // element type is already a byte.
  static vec load(const uint8_t* p) { return _mm512_loadu_si512(p); }
  static vec load_t(const T* p) { return load(p); }
  static void store_t(T* p, vec a) { _mm512_storeu_si512(p, a); }
  // Only the low byte of v is used, so set1(0x1FF) fills every lane with 0xFF.
  static vec set1(int v) { return _mm512_set1_epi8(static_cast<char>(v)); }
  // Subtracting the smaller from the larger keeps the difference unsigned without wrapping: a = 3,
  // b = 10 gives 10 - 3 = 7 in either order.
  static vec absdiff(vec a, vec b) { return _mm512_sub_epi8(_mm512_max_epu8(a, b), _mm512_min_epu8(a, b)); }
  // Lanes one sample right of `left`, from it and `right` (one sample right
  // of them), where every 128 bits hold neighbouring samples.
  static vec middle(vec left, vec right) { return _mm512_alignr_epi8(_mm512_bsrli_epi128(right, 14), left, 1); }
  // Saturating: 200 + 100 gives 0xFF, which then compares as the largest measure.
  static vec adds(vec a, vec b) { return _mm512_adds_epu8(a, b); }
  static vec min(vec a, vec b) { return _mm512_min_epu8(a, b); }
  static mask eq(vec a, vec b) { return _mm512_cmpeq_epi8_mask(a, b); }
  static mask gt(vec a, vec b) { return _mm512_cmpgt_epu8_mask(a, b); }
  // The blend takes its second source where the mask bit is set, so passing b then a gives a on
  // lanes in m and b elsewhere.
  static vec select(mask m, vec a, vec b) { return _mm512_mask_blend_epi8(m, b, a); }
  static vec bor(vec a, vec b) { return _mm512_or_si512(a, b); }
  static vec bxor(vec a, vec b) { return _mm512_xor_si512(a, b); }
  static mask below(vec a, vec b) { return _mm512_cmplt_epu8_mask(a, b); }
  static mask mand(mask a, mask b) { return a & b; }
  static mask mor(mask a, mask b) { return a | b; }
  // Gives a with the lanes of b removed; the operand order is the reverse of the x86 andn
  // instructions, which clear with their first operand.
  static mask mandn(mask a, mask b) { return a & ~b; }
  static vec avg_down(vec a, vec b) {
    // The hardware average rounds up, (a + b + 1) >> 1. Subtracting the low bit of a ^ b, which is
    // set just when a + b is odd, turns it into the floor: a = 3, b = 4 gives 4 - 1 = 3, and a =
    // 2, b = 4 gives 3 - 0 = 3.
    return _mm512_sub_epi8(_mm512_avg_epu8(a, b), _mm512_and_si512(_mm512_xor_si512(a, b), set1(1)));
  }
  // There is no byte shift, so each 16-bit word is shifted and the bit that falls from the high
  // byte into bit 7 of the low byte is masked off. For example, word 0x0301 becomes 0x0180, then
  // 0x0100, which is bytes 3/2 = 1 and 1/2 = 0.
  static vec halve(vec a) { return _mm512_and_si512(_mm512_srli_epi16(a, 1), set1(0x7F)); }
  // The byte test sets a mask bit for every nonzero byte, so the mask is zero only when the whole
  // register is.
  static bool all_zero(vec a) { return _mm512_test_epi8_mask(a, a) == 0; }
  // Puts four values in the register, one per 128-bit block of 16 lanes, for four groups searched
  // side by side; exactly four bytes are read from values.
  static vec set_groups(const uint8_t* values) {
    uint32_t packed;
    // memcpy reads the four bytes at any alignment; on little-endian x86, values[0] lands in byte
    // 0 of the dword.
    std::memcpy(&packed, values, 4);
    // Byte g of each dword, in every byte of the g-th 128 bits.
    const __m512i group = _mm512_set_epi64(0x0303030303030303, 0x0303030303030303, 0x0202020202020202,
                                           0x0202020202020202, 0x0101010101010101, 0x0101010101010101, 0, 0);
    // Every dword of the broadcast is the same, so the in-block shuffle index g picks values[g] in
    // each block, whichever dword it falls in.
    return _mm512_shuffle_epi8(_mm512_set1_epi32(static_cast<int32_t>(packed)), group);
  }
  // Each 16 lanes moved by s samples (|s| < 16) from `block`, filled from
  // the 16 lanes before or after it.
  template <int s>
  static vec shifted(vec before, vec block, vec after) {
    // alignr works inside each 128-bit block on the pair (high, low), shifted right by bytes, so
    // lane j gets sample j + s of the sequence before, block, after. With s = -3, lanes 0 .. 2
    // take bytes 13 .. 15 of before and lane 3 takes byte 0 of block.
    if constexpr (s < 0) {
      return _mm512_alignr_epi8(block, before, 16 + s);
    } else if constexpr (s == 0) {
      return block;
    } else {
      // With s = 2, lanes 0 .. 13 take bytes 2 .. 15 of block, and lanes 14 and 15 take bytes 0
      // and 1 of after.
      return _mm512_alignr_epi8(after, block, s);
    }
  }
  // 32 bytes from each of p[0] and p[1], and values[g] in each 32 lanes.
  static vec load_halves(const uint8_t* const* p) {
    // The first insert goes into a zeroed register so the upper half is defined before the second
    // insert replaces it; mask 0xFF keeps all eight qwords of each result.
    const __m512i low = _mm512_maskz_inserti64x4(
        0xFF, _mm512_setzero_si512(), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p[0])), 0);
    return _mm512_maskz_inserti64x4(0xFF, low, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p[1])), 1);
  }
  static vec set_halves(const uint8_t* values) {
    // Mask bits 32 .. 63 pick the second source, so lanes 0 .. 31 hold values[0] and lanes 32 ..
    // 63 hold values[1], matching the halves of load_halves.
    return _mm512_mask_blend_epi8(0xFFFFFFFF00000000u, set1(values[0]), set1(values[1]));
  }
  static vec load_groups(const uint8_t* const* p) {
    // Block g (lanes 16g .. 16g + 15) holds the 16 bytes from p[g], for g = 0 .. 3, which is the
    // layout set_groups fills with values[g].
    const __m512i low = _mm512_maskz_inserti64x4(0xFF, _mm512_setzero_si512(), load_pair(p), 0);
    return _mm512_maskz_inserti64x4(0xFF, low, load_pair(p + 2), 1);
  }
  // Masked stores keep the best measures: no blend, no reload of the index.
  static mask inside(vec reach, vec lane_radius) { return _mm512_cmple_epu8_mask(reach, lane_radius); }
  static void keep_lower(T* best, T* index, T* value, vec measure, mask inside, vec order, vec centre) {
    // Only lanes in inside whose measure is strictly below the stored best count, so on a tie the
    // entry already stored stays. best is read before any store, so the comparison sees the old
    // values.
    const mask lower = _mm512_mask_cmplt_epu8_mask(inside, measure, load_t(best));
    _mm512_mask_storeu_epi8(best, lower, measure);
    // A null index skips only the displacement store; best and value are still updated under the
    // same mask.
    if (index != nullptr) _mm512_mask_storeu_epi8(index, lower, order);
    _mm512_mask_storeu_epi8(value, lower, centre);
  }
  // Computes acc | (a ^ b) in one instruction: in truth table 0xF6, every row with acc set gives
  // 1, and the rows with acc clear give a xor b.
  static vec or_xor(vec acc, vec a, vec b) { return _mm512_ternarylogic_epi32(acc, a, b, 0xF6); }
  // The same for bests, values and displacements held in registers.
  template <bool indexed>
  static void keep_held(vec& best, vec& value, vec& index, vec measure, mask inside, vec order, vec centre) {
    // Applies the same strict-below rule as keep_lower to values carried in registers across
    // calls; with indexed false, the index register is left untouched.
    const mask lower = _mm512_mask_cmplt_epu8_mask(inside, measure, best);
    best = _mm512_mask_mov_epi8(best, lower, measure);
    value = _mm512_mask_mov_epi8(value, lower, centre);
    if constexpr (indexed) index = _mm512_mask_mov_epi8(index, lower, order);
  }
  static PresearchMatch first_minimum(const T* measures, const T* lines, int r) {
    // Forwards to first_minimum16 with the same arguments.
    return first_minimum16(measures, lines, r);
  }
  // The held walk over 16-bit tile arrays: measures and values narrowed to
  // bytes (saturating) and widened back, displacement codes kept in 16 bits,
  // lanes 0 .. 31 in `lo` and 32 .. 63 in `hi`.
  struct Wide {
    struct vec {
      __m512i lo, hi;
    };
    // Each 32 words are packed to bytes with unsigned saturation (300 becomes 255), and the two
    // 256-bit results are placed low then high. Byte lane i therefore comes from p[i] for i in 0
    // .. 63.
    static __m512i narrow(const uint16_t* p) {
      const __mmask32 words = 0xFFFFFFFF;
      const __m256i lo = _mm512_maskz_cvtusepi16_epi8(words, _mm512_loadu_si512(p));
      const __m256i hi = _mm512_maskz_cvtusepi16_epi8(words, _mm512_loadu_si512(p + 32));
      return _mm512_maskz_inserti64x4(0xFF, _mm512_maskz_inserti64x4(0xFF, _mm512_setzero_si512(), lo, 0), hi, 1);
    }
    // Inverse of narrow for values up to 255: each 256-bit half is zero-extended to 32 words, and
    // 64 consecutive uint16_t are written in all.
    static void widen(uint16_t* p, __m512i v) {
      _mm512_storeu_si512(p, _mm512_cvtepu8_epi16(_mm512_maskz_extracti64x4_epi64(0xF, v, 0)));
      _mm512_storeu_si512(p + 32, _mm512_cvtepu8_epi16(_mm512_maskz_extracti64x4_epi64(0xF, v, 1)));
    }
    static vec load(const uint16_t* p) { return {_mm512_loadu_si512(p), _mm512_loadu_si512(p + 32)}; }
    static void store(uint16_t* p, vec v) {
      _mm512_storeu_si512(p, v.lo);
      _mm512_storeu_si512(p + 32, v.hi);
    }
    static vec set1(int v) {
      const __m512i all = _mm512_set1_epi16(static_cast<short>(v));
      return {all, all};
    }
    template <bool indexed>
    static void keep_held(__m512i& best, __m512i& value, vec& index, __m512i measure, mask inside, vec order,
                          __m512i centre) {
      // The compare is on bytes over all 64 lanes, but the index is held in 16-bit words. Mask
      // bits 0 .. 31 therefore drive index.lo and bits 32 .. 63 drive index.hi; for example, lane
      // 40 is bit 8 of the shifted mask and word 8 of hi.
      const mask lower = _mm512_mask_cmplt_epu8_mask(inside, measure, best);
      best = _mm512_mask_mov_epi8(best, lower, measure);
      value = _mm512_mask_mov_epi8(value, lower, centre);
      if constexpr (indexed) {
        index.lo = _mm512_mask_mov_epi16(index.lo, static_cast<__mmask32>(lower), order.lo);
        index.hi = _mm512_mask_mov_epi16(index.hi, static_cast<__mmask32>(lower >> 32), order.hi);
      }
    }
  };
};

// Offers the same interface for 32 unsigned 16-bit lanes, with one mask bit per word and
// saturation at 0xFFFF; byte input is zero-extended on load.
struct Avx512Words {
  using T = uint16_t;
  using vec = __m512i;
  using mask = __mmask32;
  static constexpr int lanes = 32;
  static constexpr T max_value = 0xFFFF;
  static vec load(const uint8_t* p) {
    return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
  }
  static vec load_t(const T* p) { return _mm512_loadu_si512(p); }
  static void store_t(T* p, vec a) { _mm512_storeu_si512(p, a); }
  static vec set1(int v) { return _mm512_set1_epi16(static_cast<short>(v)); }
  static vec absdiff(vec a, vec b) { return _mm512_sub_epi16(_mm512_max_epu16(a, b), _mm512_min_epu16(a, b)); }
  // Lanes one sample right of `left`, from it and `right` (one sample right
  // of them), where every 128 bits hold neighbouring samples.
  static vec middle(vec left, vec right) { return _mm512_alignr_epi8(_mm512_bsrli_epi128(right, 12), left, 2); }
  static vec adds(vec a, vec b) { return _mm512_adds_epu16(a, b); }
  static vec min(vec a, vec b) { return _mm512_min_epu16(a, b); }
  static mask eq(vec a, vec b) { return _mm512_cmpeq_epi16_mask(a, b); }
  static mask gt(vec a, vec b) { return _mm512_cmpgt_epu16_mask(a, b); }
  static vec select(mask m, vec a, vec b) { return _mm512_mask_blend_epi16(m, b, a); }
  static vec bor(vec a, vec b) { return _mm512_or_si512(a, b); }
  static vec bxor(vec a, vec b) { return _mm512_xor_si512(a, b); }
  static mask below(vec a, vec b) { return _mm512_cmplt_epu16_mask(a, b); }
  static mask mand(mask a, mask b) { return a & b; }
  static mask mor(mask a, mask b) { return a | b; }
  static mask mandn(mask a, mask b) { return a & ~b; }
  static vec avg_down(vec a, vec b) {
    return _mm512_sub_epi16(_mm512_avg_epu16(a, b), _mm512_and_si512(_mm512_xor_si512(a, b), set1(1)));
  }
  // A 16-bit shift exists, so no bit crosses between lanes and no mask is needed.
  static vec halve(vec a) { return _mm512_srli_epi16(a, 1); }
  // Testing bytes rather than words gives the same answer, since the mask is zero only if every
  // bit is.
  static bool all_zero(vec a) { return _mm512_test_epi8_mask(a, a) == 0; }
  // Lanes 0 .. 15 come from p[0] and lanes 16 .. 31 from p[1], zero-extended; set_groups fills the
  // same two groups with values[0] and values[1].
  static vec load_groups(const uint8_t* const* p) { return _mm512_cvtepu8_epi16(load_pair(p)); }
  static vec set_groups(const uint8_t* values) {
    return _mm512_mask_blend_epi16(0xFFFF0000u, set1(values[0]), set1(values[1]));
  }
  // Masked stores keep the best measures: no blend, no reload of the index.
  static mask inside(vec reach, vec lane_radius) { return _mm512_cmple_epu16_mask(reach, lane_radius); }
  static void keep_lower(T* best, T* index, T* value, vec measure, mask inside, vec order, vec centre) {
    const mask lower = _mm512_mask_cmplt_epu16_mask(inside, measure, load_t(best));
    _mm512_mask_storeu_epi16(best, lower, measure);
    if (index != nullptr) _mm512_mask_storeu_epi16(index, lower, order);
    _mm512_mask_storeu_epi16(value, lower, centre);
  }
};

// Copies the even bytes of frame (bytes / 2 samples, with an odd last byte ignored) into plane, 64
// at a time and then one by one. For example, samples = 70 gives one vector step and six scalar
// ones.
void extract_luma(const uint8_t* frame, int64_t bytes, uint8_t* plane) {
  const int64_t samples = bytes / 2;
  const __m512i low = _mm512_set1_epi16(0x00FF);
  const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
  int64_t i = 0;
  for (; i + 64 <= samples; i += 64) {
    fetch_ahead(frame + 2 * i);
    fetch_ahead(frame + 2 * i + 64);
    // Masking each word to its low byte keeps it at most 255, so the saturating pack narrows it
    // unchanged.
    const __m512i a = _mm512_and_si512(_mm512_loadu_si512(frame + 2 * i), low);
    const __m512i b = _mm512_and_si512(_mm512_loadu_si512(frame + 2 * i + 64), low);
    // The pack interleaves per 128-bit block, giving qwords a0 b0 a1 b1 a2 b2 a3 b3; the
    // permutation (0, 2, 4, 6, 1, 3, 5, 7) restores a0 .. a3 then b0 .. b3, which is frame order.
    _mm512_storeu_si512(plane + i, _mm512_maskz_permutexvar_epi64(0xFF, order, _mm512_packus_epi16(a, b)));
  }
  for (; i < samples; ++i) plane[i] = frame[2 * i];
}

// All 16 lanes: the masked forms of these intrinsics name their source lanes,
// where the plain ones leave g++ 12 warning about undefined ones.
constexpr __mmask16 all = 0xFFFF;

// count_changes_plain 16 chunks at a time: which of them differ as a mask,
// spread into 16 lanes and summed along the line in four steps. Bytes past
// the line are loaded as zero in both planes, and count as agreeing.
void count_changes(const uint8_t* a, const uint8_t* b, int64_t lines, int64_t stride, uint32_t* changes) {
  // For each line, row entry 1 + j receives the entry above plus the number of differing chunks 0
  // .. j on this line, so row builds a running two-dimensional count. Index 0 of each row is not
  // written here.
  const ChangeTable table(changes, stride);
  const int64_t chunks = table.chunks();
  const __m512i zero = _mm512_setzero_si512();
  const __m512i evens = _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14);
  const __m512i odds = _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15);
  const __m512i last_lane = _mm512_set1_epi32(15);
  for (int64_t y = 0; y < lines; ++y) {
    const auto [la, lb, row, above] = table.line(a, b, y);
    __m512i before = zero;  // changed chunks of the line before this group, in every lane
    for (int64_t c = 0; c < chunks; c += 16) {
      // Each group of 16 chunks starts at byte c * change_chunk and is read as four 64-byte loads.
      const int64_t first = c * change_chunk;
      // Each chunk's two halves, differing bits, in lanes 2k and 2k + 1.
      __m512i halves[4];
      for (int q = 0; q < 4; ++q) {
        const int64_t at = first + 64 * q;
        fetch_ahead(la + at);
        fetch_ahead(lb + at);
        // left is the number of bytes left in the line from at; taking full loads at 64 and above
        // also keeps the shift in the partial mask below 64.
        const int64_t left = stride - at;
        if (left >= 64) {
          halves[q] = _mm512_xor_si512(_mm512_loadu_si512(la + at), _mm512_loadu_si512(lb + at));
        } else {
          // left = 8 gives mask 0xFF, which reads only the line's last 8 bytes; left <= 0 reads
          // nothing and yields zero.
          const __mmask64 bytes = left <= 0 ? 0 : (__mmask64{1} << left) - 1;
          halves[q] =
              _mm512_xor_si512(_mm512_maskz_loadu_epi8(bytes, la + at), _mm512_maskz_loadu_epi8(bytes, lb + at));
        }
      }
      // permutex2var draws indices 0 .. 7 from halves[0] and 8 .. 15 from halves[1], so OR-ing the
      // even and odd qwords folds each chunk's two halves into one qword. low then holds chunks 0
      // .. 7 and high holds chunks 8 .. 15.
      const __m512i low = _mm512_or_si512(_mm512_permutex2var_epi64(halves[0], evens, halves[1]),
                                          _mm512_permutex2var_epi64(halves[0], odds, halves[1]));
      const __m512i high = _mm512_or_si512(_mm512_permutex2var_epi64(halves[2], evens, halves[3]),
                                           _mm512_permutex2var_epi64(halves[2], odds, halves[3]));
      // Yields one bit per chunk, set when any of its bytes differ.
      const auto differ = static_cast<__mmask16>(_mm512_test_epi64_mask(low, low) |
                                                 _mm512_test_epi64_mask(high, high) << 8);
      // Four shift-and-add steps form the inclusive prefix sum: alignr with 15, 14, 12 and 8 moves
      // the lanes up by 1, 2, 4 and 8 with zeros shifted in. For example, flags 1, 0, 1, 1 give 1,
      // 1, 2, 3.
      __m512i on_line = _mm512_maskz_set1_epi32(differ, 1);
      on_line = _mm512_add_epi32(on_line, _mm512_maskz_alignr_epi32(all, on_line, zero, 15));
      on_line = _mm512_add_epi32(on_line, _mm512_maskz_alignr_epi32(all, on_line, zero, 14));
      on_line = _mm512_add_epi32(on_line, _mm512_maskz_alignr_epi32(all, on_line, zero, 12));
      on_line = _mm512_add_epi32(on_line, _mm512_maskz_alignr_epi32(all, on_line, zero, 8));
      // Adds the count of changed chunks from earlier groups of this line.
      on_line = _mm512_add_epi32(on_line, before);
      // The last group may be partial: with 20 chunks, the group at c = 16 has count 4 and lanes
      // mask 0xF, while count 16 gives 0x10000 - 1 = 0xFFFF.
      const int64_t count = chunks - c < 16 ? chunks - c : 16;
      const auto lanes = static_cast<__mmask16>((uint32_t{1} << count) - 1);
      // The masked load and store touch only this group's own entries of above and row.
      _mm512_mask_storeu_epi32(row + 1 + c, lanes,
                               _mm512_add_epi32(on_line, _mm512_maskz_loadu_epi32(lanes, above + 1 + c)));
      // Broadcasts lane 15, the running total after this group, to every lane as the next group's
      // starting count.
      before = _mm512_maskz_permutexvar_epi32(all, last_lane, on_line);
    }
  }
}

// Lanes of index type T widened to 32 bits, 16 at a time.
template <typename T>
__m512i widen(const T* p) {
  // Reads exactly 16 elements (16 or 32 bytes) and zero-extends each to 32 bits.
  if constexpr (sizeof(T) == 1) {
    return _mm512_maskz_cvtepu8_epi32(all, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  } else {
    return _mm512_maskz_cvtepu16_epi32(all, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
  }
}

template <typename T>
void narrow_store(T* p, __m512i v) {
  if constexpr (sizeof(T) == 1) {
    // Each 32-bit lane is truncated, so callers store only values that fit T.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm512_maskz_cvtepi32_epi8(all, v));
  } else {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_maskz_cvtepi32_epi16(all, v));
  }
}

// Byte offsets of 16 displacement codes: (code >> shift) * pitch + 2 * (code & low) - bias * (pitch + 2).
struct WindowOffsets {
  // shift and low split a code into dy (the high bits) and dx (the low code_shift bits), and
  // corner makes the code with dy = dx = code_bias give offset 0. For example, code_shift 4, bias
  // 1, pitch 100 and code 0x23 give dy 2, dx 3 and 200 + 6 - 102 = 104.
  __m128i shift;
  __m512i low, pitch, corner;
  explicit WindowOffsets(const LookupJob& job)
      : shift(_mm_cvtsi32_si128(job.code_shift)),
        low(_mm512_set1_epi32((1 << job.code_shift) - 1)),
        pitch(_mm512_set1_epi32(static_cast<int32_t>(job.pitch))),
        corner(_mm512_set1_epi32(static_cast<int32_t>(job.code_bias * (job.pitch + 2)))) {}
  __m512i operator()(__m512i code) const {
    const __m512i dy = _mm512_maskz_srl_epi32(all, code, shift);
    const __m512i dx = _mm512_maskz_and_epi32(all, code, low);
    // The products are 32-bit, so dy * pitch has to fit in int32 for the offset to hold.
    return _mm512_sub_epi32(_mm512_add_epi32(_mm512_mullo_epi32(dy, pitch), _mm512_add_epi32(dx, dx)), corner);
  }
};

// Whether index = start + lane on every lane of `lanes` (a nonempty set):
// neighbouring entries, one displacement, as is common where the picture is
// still, so that one masked store serves instead of a scatter.
[[gnu::always_inline]] inline bool run_of_lanes(__m512i index, __mmask16 lanes, int32_t& start) {
  // Subtracting the lane number makes a run constant: indexes 40 .. 55 in lanes 0 .. 15 all give
  // base 40, so start is 40 and the masked store at start + j lands on lane j's own index.
  const __m512i iota = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i base = _mm512_sub_epi32(index, iota);
  const __m512i lane = _mm512_set1_epi32(std::countr_zero(static_cast<unsigned>(lanes)));
  const __m512i first = _mm512_maskz_permutexvar_epi32(all, lane, base);
  start = _mm512_cvtsi512_si32(first);
  // A negative start also fails, so a masked store never begins before map_write.
  return _mm512_mask_cmpneq_epi32_mask(lanes, base, first) == 0 && start >= 0;
}

// look_up_matches 16 lanes at a time where all of them have a map index;
// lanes the gather cannot take (no index, a map entry at an odd position) go
// one by one.
template <typename T>
void look_up(const LookupJob& job, TileMatches<T>& m) {
  // Frames of 2^30 positions or more go to look_up_matches; below that, every position and sum
  // formed here fits in a 32-bit lane with room to spare.
  if (job.frame_end >= (int64_t{1} << 30)) {
    look_up_matches(job, m);
    return;
  }
  const __m512i centre_offset = _mm512_set1_epi32(static_cast<int32_t>(job.pitch + 2));
  // A map entry counts only when 0 <= entry < frame_end - (pitch + 2), so its centre entry + pitch
  // + 2 falls before frame_end.
  const __m512i entry_end = _mm512_set1_epi32(static_cast<int32_t>(job.frame_end - (job.pitch + 2)));
  const __m512i zero = _mm512_setzero_si512();
  const __m512i one = _mm512_set1_epi32(1);
  for (int k = 0; k < job.lines; ++k) {
    // Lane l of line k sits at c0 + 2l; t is that position less pitch + 2, and t >> 1 is its map
    // index.
    const int64_t c0 = job.first + k * job.line_distance;
    int l = 0;
    for (; l + 16 <= job.lanes; l += 16) {
      const int64_t c = c0 + 2 * int64_t{l};
      const int64_t t = c - (job.pitch + 2);
      // The vector path reads 16 map entries from t >> 1, so a group whose last entry would fall
      // at or past map_entries, or whose t is below 2, goes lane by lane through look_up_lane.
      if (t < 2 || (t >> 1) + 15 >= job.map_entries) {
        for (int i = l; i < l + 16; ++i) look_up_lane(job, m, k, i, c0 + 2 * int64_t{i});
        continue;
      }
      const __m512i entry = _mm512_loadu_si512(job.map_read + (t >> 1));
      const __mmask16 known = _mm512_cmpge_epi32_mask(entry, zero) & _mm512_cmplt_epi32_mask(entry, entry_end);
      // Unknown lanes get at = 0, which is even and so passes the next test.
      const __m512i at = _mm512_maskz_add_epi32(known, entry, centre_offset);
      // A single known lane with an odd at sends the whole group to look_up_lane.
      if (_mm512_test_epi32_mask(at, one) != 0) {
        for (int i = l; i < l + 16; ++i) look_up_lane(job, m, k, i, c0 + 2 * int64_t{i});
        continue;
      }
      // Each plane byte gathered as the top byte of the four ending there
      // (the planes have guard bytes before them).
      const __m512i sample = _mm512_maskz_srai_epi32(all, at, 1);
      // Unknown lanes are masked out of the gather and keep zero, so their stored value and known
      // flag are both 0. For example, sample 10 reads bytes 7 .. 10 of prev_plane, and byte 10
      // ends up in bits 24 .. 31.
      const __m512i words =
          _mm512_mask_i32gather_epi32(zero, known, _mm512_sub_epi32(sample, _mm512_set1_epi32(3)), job.prev_plane, 1);
      // Shifting by 24 leaves that top byte (0 .. 255), which narrow_store writes into T without
      // loss.
      narrow_store(m.known_value[k] + l, _mm512_maskz_srli_epi32(all, words, 24));
      narrow_store(m.known[k] + l, _mm512_maskz_mov_epi32(known, one));
    }
    for (; l < job.lanes; ++l) look_up_lane(job, m, k, l, c0 + 2 * int64_t{l});
  }
}

// The lanes of `write` whose entries lie in cells the job leaves (see
// left_entry), from the lines and columns of their displacements: the
// caller sees that no window runs past the ends of a line.
class LeftCells {
 public:
  // Broadcasts the job's code fields and grid bounds once; kept_ points at one 32-bit word per
  // cell, which the gather reads with scale 4.
  explicit LeftCells(const LookupJob& job)
      : shift_(_mm_cvtsi32_si128(job.code_shift)),
        low_(_mm512_set1_epi32((1 << job.code_shift) - 1)),
        bias_(_mm512_set1_epi32(job.code_bias)),
        last_band_(_mm512_set1_epi32(job.cells.bands - 1)),
        last_col_(_mm512_set1_epi32(job.cells.cols - 1)),
        cols_(_mm512_set1_epi32(job.cells.cols)),
        kept_(job.kept_cells) {}

  // Lanes from the sample on map line y, column x.
  __mmask16 operator()(__mmask16 write, __m512i code, int64_t y, int64_t x) const {
    // Decodes dy and dx around code_bias, places the displaced sample at line y + 1 + dy and
    // column x + 1 + lane + dx, and clamps its band and column into the grid. A line of -1
    // therefore falls in band 0, and a line past the grid falls in the last band.
    const __m512i zero = _mm512_setzero_si512();
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i dy = _mm512_sub_epi32(_mm512_maskz_srl_epi32(all, code, shift_), bias_);
    const __m512i dx = _mm512_sub_epi32(_mm512_maskz_and_epi32(all, code, low_), bias_);
    const __m512i line = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(y + 1)), dy);
    const __m512i col = _mm512_add_epi32(_mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(x + 1)), lane), dx);
    const __m512i band = _mm512_maskz_min_epi32(
        all, _mm512_maskz_max_epi32(all, _mm512_maskz_srai_epi32(all, line, CellGrid::shift), zero), last_band_);
    const __m512i column = _mm512_maskz_min_epi32(
        all, _mm512_maskz_max_epi32(all, _mm512_maskz_srai_epi32(all, col, CellGrid::shift), zero), last_col_);
    // Cells are numbered band by band: cell = band * cols + column.
    const __m512i cell = _mm512_add_epi32(_mm512_mullo_epi32(band, cols_), column);
    // Only lanes in write are gathered; the rest read as zero.
    const __m512i kept = _mm512_mask_i32gather_epi32(zero, write, cell, kept_, 4);
    // Lanes whose kept word is zero stay in write; any nonzero word drops the lane.
    return write & ~_mm512_test_epi32_mask(kept, kept);
  }

 private:
  __m128i shift_;
  __m512i low_, bias_, last_band_, last_col_, cols_;
  const uint32_t* kept_;
};

// record_matches 16 lanes at a time: a scatter writes its lanes in order, so
// of two lanes naming one entry the later one wins, as the rules have it.
template <typename T>
void record(const LookupJob& job, const TileMatches<T>& m) {
  // t_first is split into a line and a sample column; for example, pitch 100 and first 350 give
  // t_first 248, y_first 2 and x_first 24.
  const int64_t t_first = job.first - (job.pitch + 2);
  const int64_t y_first = t_first / job.pitch;
  const int64_t x_first = (t_first - y_first * job.pitch) / 2;
  // True when columns from x_first - code_bias through x_first + lanes + code_bias - 1 all lie
  // within the line's pitch / 2 samples.
  const bool windows_on_line = x_first >= job.code_bias && x_first + job.lanes + job.code_bias <= job.pitch / 2;
  // The vector path needs whole groups of 16 lanes and positions below 2^30. With kept cells, it
  // also needs every window on its line and line_distance a whole number of lines, because line k
  // is found as y_first + k * (line_distance / pitch).
  if (job.frame_end >= (int64_t{1} << 30) || job.map_entries >= (int64_t{1} << 30) || job.lanes % 16 != 0 ||
      (job.kept_cells != nullptr && (!windows_on_line || job.line_distance % job.pitch != 0))) {
    record_matches(job, m);
    return;
  }
  const __m512i steps = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i one = _mm512_set1_epi32(1);
  const __m512i entries = _mm512_set1_epi32(static_cast<int32_t>(job.map_entries));
  const WindowOffsets offset(job);
  const LeftCells left(job);
  // Groups run outer and lines inner; within one scatter the higher lane wins a shared index, and
  // any later store overwrites an earlier one.
  for (int g = 0; g < job.lanes; g += 16) {
    for (int k = 0; k < job.lines; ++k) {
      // t is the position of lane g on line k less pitch + 2; entry adds 2 per lane on top of it.
      const int64_t t = job.first + k * job.line_distance - (job.pitch + 2) + 2 * int64_t{g};
      const __m512i entry = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(t)), steps);
      const __m512i code = widen(m.next_index[k] + g);
      // matched is that position moved by the lane's displacement, and matched >> 1 is the map
      // index it names.
      const __m512i matched = _mm512_add_epi32(entry, offset(code));
      const __m512i index = _mm512_maskz_srai_epi32(all, matched, 1);
      const __m512i wanted = widen(m.record[k] + g);
      // A lane writes when its record flag is nonzero, matched is at least 2 and its index is
      // below map_entries.
      __mmask16 write = _mm512_test_epi32_mask(wanted, wanted) & _mm512_cmpgt_epi32_mask(matched, one) &
                        _mm512_cmplt_epi32_mask(index, entries);
      if (write != 0 && job.kept_cells != nullptr) {
        write = left(write, code, y_first + k * (job.line_distance / job.pitch), x_first + g);
      }
      int32_t run;
      if (write == 0) continue;
      // A run of consecutive indexes becomes one masked store at map_write + run; otherwise the
      // scatter writes each lane's entry position to the 32-bit element at its index.
      if (run_of_lanes(index, write, run)) {
        _mm512_mask_storeu_epi32(job.map_write + run, write, entry);
      } else {
        _mm512_mask_i32scatter_epi32(job.map_write, write, index, entry, 4);
      }
    }
  }
}

// match_entries 16 lanes at a time.
template <typename T>
void entries(const LookupJob& job, const TileMatches<T>& m, int32_t* out, int64_t stride) {
  // Applies the same lane rule as record, but writes the index each lane would store, or -1, to
  // row k of out instead of writing the map.
  if (job.frame_end >= (int64_t{1} << 30) || job.map_entries >= (int64_t{1} << 30)) {
    match_entries(job, m, out, stride);
    return;
  }
  const __m512i steps = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i one = _mm512_set1_epi32(1);
  const __m512i none = _mm512_set1_epi32(-1);
  const __m512i entry_count = _mm512_set1_epi32(static_cast<int32_t>(job.map_entries));
  const WindowOffsets offset(job);
  for (int k = 0; k < job.lines; ++k) {
    const int64_t t0 = job.first + k * job.line_distance - (job.pitch + 2);
    for (int l = 0; l < job.lanes; l += 16) {
      // A partial last group keeps the store inside the row; for example, 20 lanes give mask 0xF
      // at l = 16.
      const __mmask16 lanes = job.lanes - l >= 16 ? all : static_cast<__mmask16>((1u << (job.lanes - l)) - 1);
      const __m512i entry = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(t0 + 2 * l)), steps);
      const __m512i matched = _mm512_add_epi32(entry, offset(widen(m.next_index[k] + l)));
      const __m512i index = _mm512_maskz_srai_epi32(all, matched, 1);
      const __m512i wanted = widen(m.record[k] + l);
      const __mmask16 write = _mm512_test_epi32_mask(wanted, wanted) & _mm512_cmpgt_epi32_mask(matched, one) &
                              _mm512_cmplt_epi32_mask(index, entry_count);
      // Lanes that would not write get -1, which replay skips.
      _mm512_mask_storeu_epi32(out + k * stride + l, lanes, _mm512_mask_blend_epi32(write, none, index));
    }
  }
}

// replay_entries 16 at a time: a scatter writes its lanes in order.
void replay(const int32_t* entries, int32_t count, int64_t t0, int32_t* map_write) {
  // For each nonnegative index, replay writes t0 + 2k (twice the index's position in entries, plus
  // t0) at map_write[index], 16 at a time.
  const __m512i steps = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i zero = _mm512_setzero_si512();
  for (int32_t k = 0; k < count; k += 16) {
    const __mmask16 lanes = count - k >= 16 ? all : static_cast<__mmask16>((1u << (count - k)) - 1);
    const __m512i index = _mm512_maskz_loadu_epi32(lanes, entries + k);
    // Negative indexes and lanes past count are left unwritten.
    const __mmask16 write = _mm512_mask_cmpge_epi32_mask(lanes, index, zero);
    const __m512i top_left = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(t0 + 2 * int64_t{k})), steps);
    int32_t run;
    if (write == 0) continue;
    // Uses the same run shortcut as record, so consecutive indexes cost one masked store.
    if (run_of_lanes(index, write, run)) {
      _mm512_mask_storeu_epi32(map_write + run, write, top_left);
    } else {
      _mm512_mask_i32scatter_epi32(map_write, write, index, top_left, 4);
    }
  }
}

using Words = LanePair<Avx512Words>;

}  // namespace

// Dispatch table: 64 equals Avx512Bytes::lanes, and each operation comes in a byte form and a
// 16-bit form (Words, or uint16_t index arrays), except extract_luma, count_changes, replay and
// stage_blocks.
const SearchPrimitives avx512_primitives{64, &extract_luma, &count_changes,
                                         &search_tile<Avx512Bytes>, &search_tile<Words, Avx512Bytes>,
                                         &presearch<Avx512Bytes>, &presearch<Words>,
                                         &search_samples<Avx512Bytes>, &search_samples<Words>,
                                       &look_up<uint8_t>, &look_up<uint16_t>,
                                         &record<uint8_t>, &record<uint16_t>,
                                         &entries<uint8_t>, &entries<uint16_t>, &replay,
                                         &want_prev<Avx512Bytes>, &want_prev<Words>,
                                         &decide_tile<Avx512Bytes>, &decide_tile<Words>,
                                       &stage_blocks<Avx512Bytes>};

}  // namespace brisen::fast

#endif
