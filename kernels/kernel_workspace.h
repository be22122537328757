#pragma once

#include <cstdint>

#include "kernels/fast/decision_memory.h"
#include "kernels/fast/isse_scratch.h"
#include "kernels/fast/kept_map_cells.h"
#include "kernels/fast/luma_planes.h"
#include "kernels/fast/plain_scratch.h"
#include "kernels/fast/search_memory.h"
#include "kernels/kernel_table.h"

namespace brisen {

// How the latest kernel call went: whether the fast form ran, and how many of
// its samples it left to the per-sample rules.
struct KernelCallReport {
  bool fast = false;
  int64_t samples_by_rules = 0;
  int64_t rows_taken_whole = 0;  // block rows whose decisions all came from the memory
};

class KernelWorkspace {
 public:
  explicit KernelWorkspace(const FilterState& state)
      : planes(state), isse(state), plain(state), memory(state), decisions(state), kept_cells(state) {}
  LumaPlanes planes;
  IsseScratch isse;
  PlainScratch plain;
  SearchMemory memory;
  DecisionMemory decisions;
  KeptMapCells kept_cells;
  KernelCallReport last_call;
  // The frames of the coming call, for a caller that can tell (see FrameKeys).
  FrameKeys frame_keys;
};

}  // namespace brisen
