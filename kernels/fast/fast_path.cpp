/*
 * Decides whether a call may take the fast kernels and prepares what they share: checks of
 * geometry, maps and depth, the settings searches are remembered under, and the luma planes.
 * fast_path_applies must hold before extract_planes, because it checks that the planes are large
 * enough.
 */
#include "kernels/fast/fast_path.h"

#include "kernels/cleaning_rules.h"
#include "kernels/fast/sample_decision.h"

namespace brisen::fast {

bool fast_path_applies(const FilterState& state, const FrameSet& frames, const KernelWorkspace& workspace) {
  // Luma planes hold one byte per two frame bytes, hence the factor 2: pitch 1440 and height 576
  // give 829440 bytes, which need a capacity of 414720.
  const int64_t pitch = frames.src_pitch;
  return pitch > 0 && pitch % 2 == 0 && frames.row_size > 0 && frames.row_size <= pitch && frames.height > 0 &&
         pitch * frames.height <= 2 * workspace.planes.capacity() && state.map_a != nullptr &&
         state.map_b != nullptr && state.map_a != state.map_b && motion_depth_in_range(state.motion_depth) &&
         frames.row_size / 2 <= workspace.plain.samples_per_line;
}

bool byte_lanes_suffice(const FilterState& state) {
  // motion_depth 6 gives radius 7, a 15 by 15 window of 225 displacements; 7 would give 289, more
  // than a byte holds.
  return state.temp_precision <= 255 && state.spat_precision <= 255 && state.motion_depth <= 6;
}

SearchSettings search_settings(const FilterState& state, bool isse, bool field) {
  // The first entry is 1 for integer-SSE or 3 for portable, plus 1 for a field call.
  return {(isse ? 1 : 3) + (field ? 1 : 0),
          byte_lanes_suffice(state) ? 1 : 2,
          measures_fit_bytes(state.temp_precision),
          state.motion_depth,
          measures_fit_bytes(state.spat_precision),
          state.spat_depth,
          isse ? 16 : 1,
          field};
}

void extract_planes(const SearchPrimitives& simd, const FrameSet& frames, LumaPlanes& planes) {
  // Widened to 64 bits before the multiply so that large frames cannot overflow int.
  const int64_t bytes = int64_t{frames.src_pitch} * frames.height;
  if (!planes.holds(LumaPlanes::src_role)) simd.extract_luma(frames.src, bytes, planes.src());
  if (!planes.holds(LumaPlanes::prev_role)) simd.extract_luma(frames.prev, bytes, planes.prev());
  if (!planes.holds(LumaPlanes::next_role)) simd.extract_luma(frames.next, bytes, planes.next());
  planes.extracted();
}

}  // namespace brisen::fast
