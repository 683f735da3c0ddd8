// Places of the blocks of statements, checked when compiling: each probe is
// compiled alone (platform_check/compile_probe.cmake) and names constant
// places of the exchanger's blocks of places, where the code names them.
#include "exchanger/main/statements.h"

// The hot half's part of the solids statements, which its blocks of places
// lie in.
constexpr kv::Block kHotSolids = korvel::HalfPart(korvel::kSolidsStatements, korvel::Half::Hot);

#if defined(QV_PROBE_PLACES_INSIDE)
// The last place of a block and its last three places as a run; the last
// place of a block as a statement of its part.
int Probe() {
    return korvel::kNcOutlets.At(9) + korvel::kNcBothHoldups.Rows(41, 3).first +
           korvel::kNcOutlets.In(kHotSolids).At(9);
}
#elif defined(QV_PROBE_PLACE_PAST_ITS_BLOCK)
// The place after the last: the first of the next block.
int Probe() { return korvel::kNcOutlets.At(10); }
#elif defined(QV_PROBE_ROWS_PAST_THEIR_BLOCK)
// A run whose last place is past the block's end.
int Probe() { return korvel::kNcBothHoldups.Rows(42, 3).first; }
#elif defined(QV_PROBE_PLACE_PAST_ITS_BLOCK_IN_ITS_PART)
// The place after the last, as a statement of its part.
int Probe() { return korvel::kNcOutlets.In(kHotSolids).At(10); }
#endif
