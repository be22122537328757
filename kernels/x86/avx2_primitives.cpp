// Search primitives for AVX2; this file alone is built with -mavx2.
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

// The byte form of the lane interface the search templates take: 32 unsigned 8-bit lanes per
// vector, each operation one or a few AVX2 instructions, and masks held as all-ones or all-zero
// lanes.
struct Avx2Bytes {
  using T = uint8_t;
  using vec = __m256i;
  using mask = __m256i;
  static constexpr int lanes = 32;
  static constexpr T max_value = 0xFF;
  static vec load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static vec load_t(const T* p) { return load(p); }
  static void store_t(T* p, vec a) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a); }
  static vec set1(int v) { return _mm256_set1_epi8(static_cast<char>(v)); }
  // One of the two saturating differences is zero, so OR gives |a - b|: a = 10, b = 3 gives 7 | 0
  // = 7.
  static vec absdiff(vec a, vec b) { return _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a)); }
  // Lanes one sample right of `left`, from it and `right` (one sample right
  // of them), where every 128 bits hold neighbouring samples.
  static vec middle(vec left, vec right) { return _mm256_alignr_epi8(_mm256_bsrli_epi128(right, 14), left, 1); }
  static vec adds(vec a, vec b) { return _mm256_adds_epu8(a, b); }
  static vec min(vec a, vec b) { return _mm256_min_epu8(a, b); }
  static mask eq(vec a, vec b) { return _mm256_cmpeq_epi8(a, b); }
  static mask gt(vec a, vec b) { return _mm256_cmpgt_epi8(a, b); }  // small values only
  // blendv takes its second operand where the mask lane's top bit is set, so the arguments are
  // swapped to give a where m holds.
  static vec select(mask m, vec a, vec b) { return _mm256_blendv_epi8(b, a, m); }
  static vec bor(vec a, vec b) { return _mm256_or_si256(a, b); }
  static vec bxor(vec a, vec b) { return _mm256_xor_si256(a, b); }
  // Unsigned a < b from a signed compare, since flipping the top bit of both keeps their order: a
  // = 200, b = 10 become 72 and -118, -118 > 72 fails, so 200 is not below 10.
  static mask below(vec a, vec b) {
    const vec bias = set1(0x80);
    return _mm256_cmpgt_epi8(_mm256_xor_si256(b, bias), _mm256_xor_si256(a, bias));
  }
  static mask mand(mask a, mask b) { return _mm256_and_si256(a, b); }
  static mask mor(mask a, mask b) { return _mm256_or_si256(a, b); }
  // andnot complements its first operand, so the arguments are swapped to give a and not b.
  static mask mandn(mask a, mask b) { return _mm256_andnot_si256(b, a); }
  // avg_epu8 rounds halves up, (a + b + 1) >> 1; subtracting the low bit of a ^ b, which is set
  // just when a + b is odd, rounds down instead: 3 and 4 give 4 - 1 = 3.
  static vec avg_down(vec a, vec b) {
    return _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), set1(1)));
  }
  // AVX2 has no 8-bit shift: the 16-bit shift moves each upper byte's low bit into the byte below,
  // and the 0x7F mask clears it.
  static vec halve(vec a) { return _mm256_and_si256(_mm256_srli_epi16(a, 1), set1(0x7F)); }
  static bool all_zero(vec a) { return _mm256_testz_si256(a, a) != 0; }
  // Lanes 0 .. 15 take values[0] and 16 .. 31 take values[1]; blend mask 0xF0 picks the upper four
  // 32-bit lanes from the second.
  static vec set_groups(const uint8_t* values) { return _mm256_blend_epi32(set1(values[0]), set1(values[1]), 0xF0); }
  // Each 16 lanes moved by s samples (|s| < 16) from `block`, filled from
  // the 16 lanes before or after it.
  template <int s>
  static vec shifted(vec before, vec block, vec after) {
    if constexpr (s < 0) {
      // alignr joins block above before in each 128-bit half and takes 16 bytes from byte 16 + s:
      // for s = -3, lanes 0 .. 2 get lanes 13 .. 15 of before and lane 3 gets lane 0 of block.
      return _mm256_alignr_epi8(block, before, 16 + s);
    } else if constexpr (s == 0) {
      return block;
    } else {
      return _mm256_alignr_epi8(after, block, s);
    }
  }
  static vec load_groups(const uint8_t* const* p) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p[0]))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[1])), 1);
  }
  static PresearchMatch first_minimum(const T* measures, const T* lines, int r) {
    return first_minimum16(measures, lines, r);
  }
  // The held walk over 16-bit tile arrays: measures and values narrowed to
  // bytes (saturating) and widened back, displacement codes kept in 16 bits,
  // lanes 0 .. 15 in `lo` and 16 .. 31 in `hi`.
  struct Wide {
    struct vec {
      __m256i lo, hi;
    };
    // packus reads its inputs as signed, so a word at 32768 or more would pack to 0; taking the
    // min with 255 first makes every word above 255 pack to 255.
    static __m256i narrow(const uint16_t* p) {
      const __m256i top = _mm256_set1_epi16(0xFF);
      const __m256i lo = _mm256_min_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), top);
      const __m256i hi = _mm256_min_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16)), top);
      // packus interleaves per 128-bit half, leaving 64-bit groups lo 0 .. 7, hi 0 .. 7, lo 8 ..
      // 15, hi 8 .. 15; permute 0xD8 puts them in the order 0, 2, 1, 3 so the byte lanes follow
      // word order.
      return _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
    }
    static void widen(uint16_t* p, __m256i v) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 16), _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1)));
    }
    static vec load(const uint16_t* p) {
      return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16))};
    }
    static void store(uint16_t* p, vec v) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v.lo);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 16), v.hi);
    }
    static vec set1(int v) {
      const __m256i all = _mm256_set1_epi16(static_cast<short>(v));
      return {all, all};
    }
    template <bool indexed>
    static void keep_held(__m256i& best, __m256i& value, vec& index, __m256i measure, __m256i outside, vec order,
                          __m256i centre) {
      // A lane moves only where measure ORed with outside is strictly below best: kept is set
      // where the minimum equals the old best, so ties keep the held value and index.
      const __m256i lowest = _mm256_min_epu8(best, _mm256_or_si256(measure, outside));
      const __m256i kept = _mm256_cmpeq_epi8(lowest, best);
      best = lowest;
      value = _mm256_blendv_epi8(centre, value, kept);
      if constexpr (indexed) {
        // Sign-extending the byte mask turns each 0xFF into 0xFFFF, a whole-word mask for the
        // 16-bit index lanes; index takes order where the value moved.
        index.lo = _mm256_blendv_epi8(order.lo, index.lo, _mm256_cvtepi8_epi16(_mm256_castsi256_si128(kept)));
        index.hi = _mm256_blendv_epi8(order.hi, index.hi, _mm256_cvtepi8_epi16(_mm256_extracti128_si256(kept, 1)));
      }
    }
  };
};

struct Avx2Words {
  using T = uint16_t;
  using vec = __m256i;
  using mask = __m256i;
  static constexpr int lanes = 16;
  static constexpr T max_value = 0xFFFF;
  static vec load(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static vec load_t(const T* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void store_t(T* p, vec a) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a); }
  static vec set1(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
  static vec absdiff(vec a, vec b) { return _mm256_or_si256(_mm256_subs_epu16(a, b), _mm256_subs_epu16(b, a)); }
  // Lanes one sample right of `left`, from it and `right` (one sample right
  // of them), where every 128 bits hold neighbouring samples.
  static vec middle(vec left, vec right) { return _mm256_alignr_epi8(_mm256_bsrli_epi128(right, 12), left, 2); }
  static vec adds(vec a, vec b) { return _mm256_adds_epu16(a, b); }
  static vec min(vec a, vec b) { return _mm256_min_epu16(a, b); }
  static mask eq(vec a, vec b) { return _mm256_cmpeq_epi16(a, b); }
  static mask gt(vec a, vec b) { return _mm256_cmpgt_epi16(a, b); }
  // Each mask word has both of its bytes equal, so the byte blend selects whole words.
  static vec select(mask m, vec a, vec b) { return _mm256_blendv_epi8(b, a, m); }
  static vec bor(vec a, vec b) { return _mm256_or_si256(a, b); }
  static vec bxor(vec a, vec b) { return _mm256_xor_si256(a, b); }
  // Bias 0x8000 flips the top bit, so the signed word compare gives unsigned order.
  static mask below(vec a, vec b) {
    const vec bias = set1(0x8000);
    return _mm256_cmpgt_epi16(_mm256_xor_si256(b, bias), _mm256_xor_si256(a, bias));
  }
  static mask mand(mask a, mask b) { return _mm256_and_si256(a, b); }
  static mask mor(mask a, mask b) { return _mm256_or_si256(a, b); }
  static mask mandn(mask a, mask b) { return _mm256_andnot_si256(b, a); }
  // Rounds down as Avx2Bytes::avg_down does: avg_epu16 rounds up, and the low bit of a ^ b is set
  // just when the sum is odd.
  static vec avg_down(vec a, vec b) {
    return _mm256_sub_epi16(_mm256_avg_epu16(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), set1(1)));
  }
  static vec halve(vec a) { return _mm256_srli_epi16(a, 1); }
  static bool all_zero(vec a) { return _mm256_testz_si256(a, a) != 0; }
};

// Copies the first byte of every two-byte sample into plane, bytes / 2 samples, and an odd last
// byte is ignored; 32 samples (64 frame bytes) go per step and the rest one at a time.
void extract_luma(const uint8_t* frame, int64_t bytes, uint8_t* plane) {
  const int64_t samples = bytes / 2;
  const __m256i low = _mm256_set1_epi16(0x00FF);
  int64_t i = 0;
  for (; i + 32 <= samples; i += 32) {
    fetch_ahead(frame + 2 * i);
    // The 0x00FF mask keeps each sample's first byte in a word below 256, so packus never
    // saturates; the permute then undoes its per-half interleave, as in Wide::narrow.
    const __m256i a = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(frame + 2 * i)), low);
    const __m256i b =
        _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(frame + 2 * i + 32)), low);
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(plane + i), packed);
  }
  for (; i < samples; ++i) plane[i] = frame[2 * i];
}

// count_changes_plain two chunks at a time: one comparison of 32 samples
// tells both.
void count_changes(const uint8_t* a, const uint8_t* b, int64_t lines, int64_t stride, uint32_t* changes) {
  const ChangeTable table(changes, stride);
  const int64_t chunks = table.chunks();
  for (int64_t y = 0; y < lines; ++y) {
    const auto [la, lb, row, above] = table.line(a, b, y);
    uint32_t on_line = 0;
    int64_t c = 0;
    // Whole chunks in pairs: the low 16 movemask bits compare the first chunk's bytes and the high
    // 16 the second's, and a chunk counts as changed unless all of its bits are set.
    for (; (c + 2) * change_chunk <= stride; c += 2) {
      const __m256i pa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(la + c * change_chunk));
      const __m256i pb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lb + c * change_chunk));
      const auto same = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(pa, pb)));
      on_line += (same & 0xFFFF) != 0xFFFF;
      // Each entry is the line's running count of changed chunks up to and including chunk c, plus
      // the same entry of above.
      row[c + 1] = above[c + 1] + on_line;
      on_line += (same >> 16) != 0xFFFF;
      row[c + 2] = above[c + 2] + on_line;
    }
    for (; c < chunks; ++c) {
      const int64_t at = c * change_chunk;
      // The rest go chunk by chunk with memcmp, comparing no more than what is left of the line
      // when the last chunk is short.
      const auto n = static_cast<size_t>(stride - at < change_chunk ? stride - at : change_chunk);
      on_line += std::memcmp(la + at, lb + at, n) != 0;
      row[c + 1] = above[c + 1] + on_line;
    }
  }
}

// Lanes of index type T widened to 32 bits, 8 at a time.
template <typename T>
__m256i widen(const T* p) {
  if constexpr (sizeof(T) == 1) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  } else {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
}

// 8 values below 256 into lanes of type T.
template <typename T>
void narrow_store(T* p, __m256i v) {
  // packus_epi32 on the two halves gives v's lanes 0 .. 7 as words in order, saturating; the byte
  // form packs again and stores the low 8 bytes.
  const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  if constexpr (sizeof(T) == 1) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(words, words));
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), words);
  }
}

// Byte offsets of 8 displacement codes: (code >> shift) * pitch + 2 * (code & low) - bias * (pitch + 2).
struct WindowOffsets {
  __m128i shift;
  __m256i low, pitch, corner;
  explicit WindowOffsets(const LookupJob& job)
      : shift(_mm_cvtsi32_si128(job.code_shift)),
        low(_mm256_set1_epi32((1 << job.code_shift) - 1)),
        pitch(_mm256_set1_epi32(static_cast<int32_t>(job.pitch))),
        corner(_mm256_set1_epi32(static_cast<int32_t>(job.code_bias * (job.pitch + 2)))) {}
  __m256i operator()(__m256i code) const {
    // dy and dx are the code's upper and lower bits: with code_shift 4, code_bias 2 and pitch 100,
    // code 0x23 gives 2 * 100 + 2 * 3 - 2 * 102 = 2.
    const __m256i dy = _mm256_srl_epi32(code, shift);
    const __m256i dx = _mm256_and_si256(code, low);
    return _mm256_sub_epi32(_mm256_add_epi32(_mm256_mullo_epi32(dy, pitch), _mm256_add_epi32(dx, dx)), corner);
  }
};

// look_up_matches 8 lanes at a time where all of them have a map index;
// lanes the gather cannot take (no index, a map entry at an odd position) go
// one by one.
template <typename T>
void look_up(const LookupJob& job, TileMatches<T>& m) {
  // Positions go into 32-bit lanes; from 2^30 on, the scalar look_up_matches does the whole job.
  if (job.frame_end >= (int64_t{1} << 30)) {
    look_up_matches(job, m);
    return;
  }
  const __m256i centre_offset = _mm256_set1_epi32(static_cast<int32_t>(job.pitch + 2));
  // An entry counts as known when it is not negative and entry + pitch + 2 stays before frame_end.
  const __m256i entry_end = _mm256_set1_epi32(static_cast<int32_t>(job.frame_end - (job.pitch + 2)));
  const __m256i none = _mm256_set1_epi32(-1);
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i three = _mm256_set1_epi32(3);
  for (int k = 0; k < job.lines; ++k) {
    const int64_t c0 = job.first + k * job.line_distance;
    int l = 0;
    for (; l + 8 <= job.lanes; l += 8) {
      const int64_t c = c0 + 2 * int64_t{l};
      const int64_t t = c - (job.pitch + 2);
      // The map index is t >> 1; t below 2 would read entry 0, the frame tag, and all eight
      // entries must lie below map_entries: with 100 entries, t = 186 reaches index 100 and goes
      // lane by lane.
      if (t < 2 || (t >> 1) + 7 >= job.map_entries) {
        for (int i = l; i < l + 8; ++i) look_up_lane(job, m, k, i, c0 + 2 * int64_t{i});
        continue;
      }
      const __m256i entry = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(job.map_read + (t >> 1)));
      const __m256i known = _mm256_and_si256(_mm256_cmpgt_epi32(entry, none), _mm256_cmpgt_epi32(entry_end, entry));
      // Unknown lanes are zeroed, so only known ones can fail the even test that follows.
      const __m256i at = _mm256_and_si256(_mm256_add_epi32(entry, centre_offset), known);
      if (!_mm256_testz_si256(at, one)) {
        for (int i = l; i < l + 8; ++i) look_up_lane(job, m, k, i, c0 + 2 * int64_t{i});
        continue;
      }
      // Each plane byte gathered as the top byte of the four ending there
      // (the planes have guard bytes before them).
      const __m256i words =
          _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(job.prev_plane),
                                      _mm256_sub_epi32(_mm256_srai_epi32(at, 1), three), known, 1);
      narrow_store(m.known_value[k] + l, _mm256_srli_epi32(words, 24));
      narrow_store(m.known[k] + l, _mm256_and_si256(known, one));
    }
    for (; l < job.lanes; ++l) look_up_lane(job, m, k, l, c0 + 2 * int64_t{l});
  }
}

// Map indices and top-left positions of 8 lanes from lane l of line k, and
// which of them are recorded (bit i for lane i).
struct LaneEntries {
  __m256i code, index, top_left, write_lanes;
  uint32_t write;
};

struct EntryLanes {
  explicit EntryLanes(const LookupJob& job)
      : offset(job),
        steps(_mm256_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14)),
        one(_mm256_set1_epi32(1)),
        entries(_mm256_set1_epi32(static_cast<int32_t>(job.map_entries))) {}
  template <typename T>
  LaneEntries operator()(const LookupJob& job, const TileMatches<T>& m, int k, int l) const {
    // Lane l's window top-left lies pitch + 2 before its sample; lanes sit 2 apart, hence steps 0,
    // 2 .. 14.
    const int64_t t = job.first + k * job.line_distance - (job.pitch + 2) + 2 * int64_t{l};
    const __m256i top_left = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(t)), steps);
    const __m256i code = widen(m.next_index[k] + l);
    const __m256i matched = _mm256_add_epi32(top_left, offset(code));
    const __m256i index = _mm256_srai_epi32(matched, 1);
    const __m256i wanted = _mm256_cmpgt_epi32(widen(m.record[k] + l), _mm256_setzero_si256());
    // matched above 1 keeps index at 1 or more, sparing entry 0; index below map_entries keeps the
    // write inside the map.
    const __m256i inside = _mm256_and_si256(_mm256_cmpgt_epi32(matched, one), _mm256_cmpgt_epi32(entries, index));
    const __m256i write = _mm256_and_si256(wanted, inside);
    return {code, index, top_left, write, static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(write)))};
  }
  WindowOffsets offset;
  __m256i steps, one, entries;
};

// Writes the recorded lanes in order: a later lane wins.
[[gnu::always_inline]] inline void write_entries(const LaneEntries& e, int32_t* map_write) {
  alignas(32) int32_t index[8];
  alignas(32) int32_t top_left[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(index), e.index);
  _mm256_store_si256(reinterpret_cast<__m256i*>(top_left), e.top_left);
  if (e.write == 0) return;
  // One displacement for all written lanes (common where the picture is
  // still): their entries lie side by side, one masked store.
  const int first = std::countr_zero(e.write);
  const int32_t start = index[first] - first;
  const __m256i run = _mm256_add_epi32(_mm256_set1_epi32(start), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  // testc holds when no written lane differs from run; start must not be negative for the store
  // pointer.
  if (start >= 0 && _mm256_testc_si256(_mm256_cmpeq_epi32(e.index, run), e.write_lanes)) {
    _mm256_maskstore_epi32(map_write + start, e.write_lanes, e.top_left);
    return;
  }
  // Lanes go in ascending order, so a later lane's write to a shared index is the one kept.
  for (uint32_t rest = e.write; rest != 0; rest &= rest - 1) {
    const int i = std::countr_zero(rest);
    map_write[index[i]] = top_left[i];
  }
}

// Of the lanes an entry names, those whose entry lies in a cell of map_write
// the job leaves (see CellGrid) are not written. The cell follows from the
// match's displacement and the sample's map line and column, where the whole
// window lies on the map line's entries.
class LeftCells {
 public:
  explicit LeftCells(const LookupJob& job)
      : shift_(_mm_cvtsi32_si128(job.code_shift)),
        low_(_mm256_set1_epi32((1 << job.code_shift) - 1)),
        bias_(_mm256_set1_epi32(job.code_bias)),
        last_band_(_mm256_set1_epi32(job.cells.bands - 1)),
        last_col_(_mm256_set1_epi32(job.cells.cols - 1)),
        cols_(_mm256_set1_epi32(job.cells.cols)),
        kept_(reinterpret_cast<const int*>(job.kept_cells)) {}

  // Lanes from the sample on map line y, column x.
  void operator()(LaneEntries& e, int64_t y, int64_t x) const {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // Codes become signed displacements by subtracting the bias, then give the entry's line and
    // column on the grid.
    const __m256i dy = _mm256_sub_epi32(_mm256_srl_epi32(e.code, shift_), bias_);
    const __m256i dx = _mm256_sub_epi32(_mm256_and_si256(e.code, low_), bias_);
    const __m256i line = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(y + 1)), dy);
    const __m256i col = _mm256_add_epi32(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(x + 1)), lane), dx);
    // Lines and columns off the grid clamp to its first or last band and column.
    const __m256i band =
        _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(line, CellGrid::shift), zero), last_band_);
    const __m256i column =
        _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(col, CellGrid::shift), zero), last_col_);
    const __m256i cell = _mm256_add_epi32(_mm256_mullo_epi32(band, cols_), column);
    // Only written lanes are gathered; a cell with a positive entry drops the lane from both
    // write_lanes and write.
    const __m256i kept = _mm256_mask_i32gather_epi32(zero, kept_, cell, e.write_lanes, 4);
    e.write_lanes = _mm256_andnot_si256(_mm256_cmpgt_epi32(kept, zero), e.write_lanes);
    e.write = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(e.write_lanes)));
  }

 private:
  __m128i shift_;
  __m256i low_, bias_, last_band_, last_col_, cols_;
  const int* kept_;
};

// record_matches 8 lanes at a time, in the rules' visiting order.
template <typename T>
void record(const LookupJob& job, const TileMatches<T>& m) {
  const int64_t t_first = job.first - (job.pitch + 2);
  const int64_t y_first = t_first / job.pitch;
  const int64_t x_first = (t_first - y_first * job.pitch) / 2;
  // The windows of all lanes lie on their map line when they stay code_bias columns away from both
  // ends.
  const bool windows_on_line = x_first >= job.code_bias && x_first + job.lanes + job.code_bias <= job.pitch / 2;
  // Scalar record_matches runs when positions or the map size reach 2^30, when lanes are not a
  // multiple of 16, or when cells are left but the windows leave their line or line_distance is
  // not a whole number of lines.
  if (job.frame_end >= (int64_t{1} << 30) || job.map_entries >= (int64_t{1} << 30) || job.lanes % 16 != 0 ||
      (job.kept_cells != nullptr && (!windows_on_line || job.line_distance % job.pitch != 0))) {
    record_matches(job, m);
    return;
  }
  const EntryLanes lanes(job);
  const LeftCells left(job);
  // Groups of 16 lanes outside and lines inside give the rules' order, which decides which record
  // wins when two share an entry.
  for (int g = 0; g < job.lanes; g += 16) {
    for (int k = 0; k < job.lines; ++k) {
      const int64_t y = y_first + k * (job.line_distance / job.pitch);
      for (int l = g; l < g + 16; l += 8) {
        LaneEntries e = lanes(job, m, k, l);
        if (e.write != 0 && job.kept_cells != nullptr) left(e, y, x_first + l);
        write_entries(e, job.map_write);
      }
    }
  }
}

// match_entries 8 lanes at a time.
template <typename T>
void entries(const LookupJob& job, const TileMatches<T>& m, int32_t* out, int64_t stride) {
  // The same 32-bit limits as record apply; past them the scalar match_entries runs.
  if (job.frame_end >= (int64_t{1} << 30) || job.map_entries >= (int64_t{1} << 30)) {
    match_entries(job, m, out, stride);
    return;
  }
  const EntryLanes lanes(job);
  const __m256i none = _mm256_set1_epi32(-1);
  const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  for (int k = 0; k < job.lines; ++k) {
    int l = 0;
    for (; l + 8 <= job.lanes; l += 8) {
      const LaneEntries e = lanes(job, m, k, l);
      const __m256i lanes_written = _mm256_set1_epi32(static_cast<int32_t>(e.write));
      // Lane i is set where bit i of write is, rebuilding the lane mask from the bits; unwritten
      // lanes get -1.
      const __m256i write = _mm256_cmpeq_epi32(_mm256_and_si256(lanes_written, bit), bit);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k * stride + l), _mm256_blendv_epi8(none, e.index, write));
    }
    if (l < job.lanes) {
      // The last lanes of the line: whole vectors computed, only the lanes
      // of the line kept.
      alignas(32) int32_t index[8];
      const LaneEntries e = lanes(job, m, k, l);
      _mm256_store_si256(reinterpret_cast<__m256i*>(index), e.index);
      for (int i = 0; l + i < job.lanes; ++i) out[k * stride + l + i] = (e.write >> i & 1) != 0 ? index[i] : -1;
    }
  }
}

using Words = LanePair<Avx2Words>;

}  // namespace

// Filled by position, so the entries must follow the member order of SearchPrimitives; byte forms
// take Avx2Bytes and 16-bit forms take Words.
const SearchPrimitives avx2_primitives{32, &extract_luma, &count_changes,
                                       &search_tile<Avx2Bytes>, &search_tile<Words, Avx2Bytes>,
                                       &presearch<Avx2Bytes>, &presearch<Words>,
                                         &search_samples<Avx2Bytes>, &search_samples<Words>,
                                       &look_up<uint8_t>, &look_up<uint16_t>,
                                       &record<uint8_t>, &record<uint16_t>,
                                       &entries<uint8_t>, &entries<uint16_t>, &replay_entries,
                                       &want_prev<Avx2Bytes>, &want_prev<Words>,
                                       &decide_tile<Avx2Bytes>, &decide_tile<Words>,
                                       &stage_blocks<Avx2Bytes>};

}  // namespace brisen::fast

#endif
