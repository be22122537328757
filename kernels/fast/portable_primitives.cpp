/*
 * Fills the SearchPrimitives table of the portable kernels with the shared tile and sample
 * templates, instantiated on generic-vector lanes. Byte lanes are one 16-lane vector and 16-bit
 * lanes a LanePair of two 8-lane vectors, so both widths cover 16 samples. The 16-bit tile search
 * also takes the byte lane type.
 */
#include "kernels/fast/portable_lanes.h"
#include "kernels/fast/block_staging.h"
#include "kernels/fast/search_primitives.h"
#include "kernels/fast/tile_decision.h"
#include "kernels/fast/tile_search.h"

namespace brisen::fast {
namespace {

using Lanes8 = PortableLanes<uint8_t, 16>;
using Lanes16 = LanePair<PortableLanes<uint16_t, 8>>;  // 16 lanes as two of 16 bytes

}  // namespace

// The entries fill SearchPrimitives' members in declaration order, so this list must follow that
// order; 16 agrees with the lane count of both lane types.
const SearchPrimitives portable_primitives{16,
                                           &extract_luma_plain<Lanes8>,
                                           &count_changes_plain,
                                           &search_tile<Lanes8>,
                                           &search_tile<Lanes16, Lanes8>,
                                           &presearch<Lanes8>,
                                           &presearch<Lanes16>,
                                           &search_samples<Lanes8>,
                                           &search_samples<Lanes16>,
                                           &look_up_matches<uint8_t>,
                                           &look_up_matches<uint16_t>,
                                           &record_matches<uint8_t>,
                                           &record_matches<uint16_t>,
                                           &match_entries<uint8_t>,
                                           &match_entries<uint16_t>,
                                           &replay_entries,
                                           &want_prev<Lanes8>,
                                           &want_prev<Lanes16>,
                                           &decide_tile<Lanes8>,
                                           &decide_tile<Lanes16>,
                                           &stage_blocks<Lanes8>};

}  // namespace brisen::fast
