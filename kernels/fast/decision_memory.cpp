/*
 * Keeps, for each integer-SSE call, the radius and record flag of every block in a ring of three
 * calls, and for each field and tile the call whose decisions were last kept there. A fast call
 * runs begin_call, then for each row set_radii and set_records_as_before before kept, keep or
 * keep_decided, and end_call last. begin_call tells from the one entry end_call noted in each of
 * the last two maps whether those maps are untouched. kept trusts a tile's stamp only where the
 * flags around it agree, and otherwise compares the entries kept with it.
 */
#include "kernels/fast/decision_memory.h"

#include <algorithm>

namespace brisen {
namespace {

// How far end_call looks for an entry to recognize its map by.
constexpr int64_t entries_looked_at = int64_t{1} << 16;

}  // namespace

// A call's frames hold at most frame_bytes (the fast path sees to that), so
// its blocks, of 16 lines by 32 bytes, number at most frame_bytes / 512: room
// for them all is made here, and no call allocates.
DecisionMemory::DecisionMemory(const FilterState& state)
    : samples_(state.frame_bytes > 0 ? state.frame_bytes / 2 : 0),
      luma_(new uint8_t[static_cast<size_t>(samples_)]),
      records_(new uint8_t[static_cast<size_t>(samples_)]),
      entries_(new int32_t[static_cast<size_t>(samples_)]) {
  // With frame_bytes 1048576, samples_ is 524288 and each vector is reserved for 2049 entries.
  const auto blocks = static_cast<size_t>(samples_ / 256 + 1);
  for (auto& by_field : kept_call_) by_field.reserve(blocks);
  for (CallFacts& f : facts_) {
    f.radius.reserve(blocks);
    f.records.reserve(blocks);
  }
}

void DecisionMemory::begin_call(const DecisionSettings& settings, int field, int age, const int32_t* map_read,
                                const int32_t* map_write, int64_t map_entries) {
  map_read_ = map_read;
  map_entries_ = map_entries;
  // New settings clear every kept stamp and every known call, so nothing decided under other
  // geometry or parameters serves.
  if (!(settings == settings_)) {
    settings_ = settings;
    const auto tiles = static_cast<size_t>(std::max(0, settings.block_rows) * tiles_per_row());
    for (auto& by_field : kept_call_) by_field.assign(tiles, -1);
    for (CallFacts& f : facts_) f.call = -1;
  }
  // map_read counts as left only if the previous call was fast and its map_write is this map_read,
  // with its noted entry unchanged; otherwise the chain restarts at zero.
  const bool map_as_left = last_fast_call_ == call_ - 1 && left_[(call_ - 1) % 2].holds(call_ - 1, map_read);
  maps_chained_ = map_as_left ? maps_chained_ + 1 : 0;
  // Slot call_ % 2 still holds the entry of call_ - 2, whose map_write this map_write must be, and
  // both calls since must still be known.
  write_as_left_ = left_[call_ % 2].holds(call_ - 2, map_write) && known(call_ - 1) != nullptr &&
                   known(call_ - 2) != nullptr;
  last_fast_call_ = call_;
  field_ = field;
  age_ = age;
  CallFacts& now = facts(call_);
  now.call = call_;
  now.field = field;
  // Radius -1 and flag 0 stand until set_radii and set_records_as_before fill the row.
  now.radius.assign(static_cast<size_t>(settings.block_rows) * static_cast<size_t>(settings.block_cols), -1);
  now.records.assign(now.radius.size(), 0);
  // With age 2 this needs three chained fast calls, with age 1 two.
  in_use_ = maps_chained_ >= age + 1;
}

void DecisionMemory::end_call(const int32_t* map_write, int64_t entries, int64_t first_recorded) {
  LeftEntry& left = left_[call_ % 2];
  // Replaces the entry of call_ - 2; if no recorded entry turns up, index stays -1 and holds()
  // fails.
  left = {call_, map_write, -1, -1};
  // The scan starts at index 1 at least and stops after 65536 entries or at the end of the map.
  const int64_t end = std::min(entries, std::max<int64_t>(first_recorded, 1) + entries_looked_at);
  for (int64_t i = std::max<int64_t>(first_recorded, 1); i < end; ++i) {
    if (map_write[i] != -1) {
      left.index = i;
      left.value = map_write[i];
      return;
    }
  }
}

const DecisionMemory::CallFacts* DecisionMemory::known(int64_t call) const {
  if (call < 0) return nullptr;
  const CallFacts& f = facts_[call % ring];
  // A slot answers only for the call it was last filled for, so it gives null after three more
  // calls or a change of settings.
  return f.call == call ? &f : nullptr;
}

void DecisionMemory::set_radii(int32_t row, const int32_t* radius) {
  const auto cols = static_cast<size_t>(settings_.block_cols);
  // Rows count from 1: row r fills entries (r - 1) * block_cols onward.
  std::copy_n(radius, cols, facts(call_).radius.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(row - 1) * cols));
}

const int32_t* DecisionMemory::radii(int32_t row) const {
  return facts_[call_ % ring].radius.data() + static_cast<ptrdiff_t>(row - 1) * settings_.block_cols;
}

int32_t DecisionMemory::record_reach(int32_t row, int32_t block) const {
  const auto at = static_cast<size_t>((row - 1) * settings_.block_cols + block);
  const CallFacts* then = known(call_ - 2);
  const int32_t now = facts_[call_ % ring].radius[at];
  if (then == nullptr || now < 0 || then->radius[at] < 0) return settings_.motion_depth + 1;
  // With radius 3 now and 5 two calls back, this returns 5.
  return std::max(now, then->radius[at]);
}

bool DecisionMemory::records_as_two_calls_before(int32_t row, int32_t block) const {
  const auto at = static_cast<size_t>((row - 1) * settings_.block_cols + block);
  if (facts_[call_ % ring].records[at] == 0) return false;
  // With age 2 these lines were last cleaned two calls back, so the flag of this call answers
  // alone.
  if (age_ == 2) return true;
  // One call back each time: now as then, and then as the call before.
  const CallFacts* before = known(call_ - 1);
  return before != nullptr && before->field == field_ && before->records[at] != 0;
}

const int32_t* DecisionMemory::radii_then(int32_t row) const {
  const CallFacts* then = known(call_ - age_);
  // Also null when that call cleaned the other field.
  if (then == nullptr || then->field != field_) return nullptr;
  return then->radius.data() + static_cast<ptrdiff_t>(row - 1) * settings_.block_cols;
}

void DecisionMemory::set_records_as_before(int32_t row, int32_t block, bool same) {
  facts(call_).records[static_cast<size_t>((row - 1) * settings_.block_cols + block)] = same;
}

bool DecisionMemory::kept(int32_t row, int32_t first_block, int32_t count, int32_t tile) const {
  const int32_t cols = settings_.block_cols;
  // Only a stamp of exactly call_ - age counts; decisions kept in any other call do not serve.
  if (!in_use_ || kept_call_[field_][static_cast<size_t>((row - 1) * tiles_per_row() + tile)] != call_ - age_) {
    return false;
  }
  const uint8_t* now = facts_[call_ % ring].records.data() + (row - 1) * cols;
  if (!std::all_of(now + first_block, now + first_block + count, [](uint8_t same) { return same != 0; })) return false;
  // Records land at most motion_depth + 1 <= 11 lines and samples from their
  // sample: in the neighbouring block rows and blocks at most.
  const CallFacts* before = known(call_ - 1);
  if (before == nullptr) return false;
  for (int32_t r = std::max(1, row - 1); r <= std::min(settings_.block_rows, row + 1); ++r) {
    const uint8_t* flags = before->records.data() + (r - 1) * cols;
    // For first_block 4 and count 2 this checks blocks 3 to 6, clamped to the row.
    for (int32_t b = std::max(0, first_block - 1); b <= std::min(cols - 1, first_block + count); ++b) {
      // One neighbour flag of 0 sends the whole tile to the entry comparison.
      if (flags[b] == 0) return entries_as_kept(row, first_block, count);
    }
  }
  return true;
}

void DecisionMemory::keep(int32_t row, int32_t tile) {
  kept_call_[field_][static_cast<size_t>((row - 1) * tiles_per_row() + tile)] = call_;
}

// A sample's entry is that of its neighbourhood's top-left, a line and a
// sample before it.
DecisionMemory::TileEntries DecisionMemory::tile_entries(int32_t row, int32_t first_block, int32_t count) const {
  const int64_t pitch = settings_.pitch;
  // For row 1, block 0, pitch 1280 and no field: top 16, plane_first 10256, to_entry 641, first
  // 9615, step 640.
  const int64_t top = 16 * int64_t{row} + (settings_.field ? field_ : 0);
  const int64_t plane_first = (top * pitch + 32 * int64_t{first_block + 1}) / 2;
  const int64_t to_entry = pitch / 2 + 1;
  return {plane_first - to_entry, (settings_.field ? 2 : 1) * pitch / 2, settings_.field ? 8 : 16, 16 * count,
          to_entry};
}

bool DecisionMemory::inside(const TileEntries& e) const {
  const int64_t last = e.first + (e.lines - 1) * e.step + e.lanes;
  // last is one past the final entry read, and last + to_entry one past the final index where a
  // decision is kept.
  return e.first >= 1 && last <= map_entries_ && last + e.to_entry <= samples_;
}

void DecisionMemory::keep_decided(int32_t row, int32_t first_block, int32_t count, int32_t tile) {
  // The stamp is set even when the entries fall outside and are not stored; entries_as_kept makes
  // the same check before it reads them.
  keep(row, tile);
  const TileEntries e = tile_entries(row, first_block, count);
  if (!inside(e)) return;
  for (int k = 0; k < e.lines; ++k) {
    const int64_t at = e.first + k * e.step;
    std::copy_n(map_read_ + at, e.lanes, entries_.get() + at + e.to_entry);
  }
}

bool DecisionMemory::entries_as_kept(int32_t row, int32_t first_block, int32_t count) const {
  const TileEntries e = tile_entries(row, first_block, count);
  if (!inside(e)) return false;
  for (int k = 0; k < e.lines; ++k) {
    const int64_t at = e.first + k * e.step;
    if (!std::equal(map_read_ + at, map_read_ + at + e.lanes, entries_.get() + at + e.to_entry)) return false;
  }
  return true;
}

}  // namespace brisen
