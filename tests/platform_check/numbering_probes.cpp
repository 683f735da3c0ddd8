// Places of the blocks of statements, checked when compiling: each probe is
// compiled alone (platform_check/compile_probe.cmake) and names constant
// places of the exchanger's blocks of places, where the code names them.
#include "exchanger/main/statements.h"

// The hot half's part of the solids statements, which its blocks of places
// lie in.
constexpr kv::Block kHotSolids = korvel::HalfPart(korvel::kSolidsStatements, korvel::Half::Hot);

// Two runs of a block, as the code of the form that both holdups hold
// writes them: the feed's inflows, then the side's inlet.
constexpr kv::Layout kRuns(korvel::kNcBothHoldups, {{4, 7}, {11, 2}});

#if defined(QV_PROBE_PLACES_INSIDE)
// The last place of a block and its last three places as a run; the last
// place of a block as a statement of its part; a run as listed, a place
// between two runs (At or []), and runs that differ only where two halves
// lay out a block in two ways; a layout of places within a block, as an
// outlet's links are laid out within its run.
int Probe() {
    constexpr kv::Layout last(korvel::kNcBothHoldups, {{41, 3}});
    constexpr auto hot = kRuns.With({{13, 2}}), cold = kRuns.With({{14, 1}});
    constexpr kv::Layout places(kv::Block{0, 7}.Covered(), {{4, 3}});
    return korvel::kNcOutlets.At(9) + last.Rows(41, 3).first + korvel::kNcOutlets.In(kHotSolids).At(9) +
           kRuns.Rows(11, 2).first + kRuns.At(3) + kRuns[13] + hot.Rows(13, 2).first + cold.Rows(14, 1).first +
           places.At(3) + places.Rows(4, 3).In(korvel::kNcOutlets)[2];
}
#elif defined(QV_PROBE_PLACE_PAST_ITS_BLOCK)
// The place after the last: the first of the next block.
int Probe() { return korvel::kNcOutlets.At(10); }
#elif defined(QV_PROBE_ROWS_PAST_THEIR_BLOCK)
// A run whose last place is past the block's end.
int Probe() {
    constexpr kv::Layout past(korvel::kNcBothHoldups, {{42, 3}});
    return past.first;
}
#elif defined(QV_PROBE_RUNS_OVERLAP)
// A run that starts on the last place of the one before it.
int Probe() {
    constexpr kv::Layout overlap(korvel::kNcBothHoldups, {{4, 7}, {10, 2}});
    return overlap.first;
}
#elif defined(QV_PROBE_RUNS_OVERLAP_WITH)
// A run added to a layout over one of its runs.
int Probe() {
    constexpr auto overlap = kRuns.With({{12, 3}});
    return overlap.first;
}
#elif defined(QV_PROBE_RUN_NOT_IN_ITS_LAYOUT)
// A run one longer than the one its layout lists.
int Probe() { return kRuns.Rows(11, 3).first; }
#elif defined(QV_PROBE_PLACE_INSIDE_A_RUN)
// A single place on a place of a run.
int Probe() { return kRuns.At(10); }
#elif defined(QV_PROBE_PLACE_INSIDE_A_RUN_BY_INDEX)
// A single place on a place of a run, by [] where it need not be a
// constant (as a statement handed to an equation is).
int Probe() { return kRuns[12] + 0 * korvel::kNcOutlets[0]; }
#elif defined(QV_PROBE_LAYOUT_AS_A_PLAIN_BLOCK)
// The layout taken as the block it lays out, whose [] does not see the runs.
int Probe() {
    const kv::Block& plain = kRuns;
    return plain[12];
}
#elif defined(QV_PROBE_PLACE_OF_A_COVERED_BLOCK)
// A place of a block that a layout covers, taken from the block itself.
int Probe() { return korvel::kNcBothHoldups.At(12); }
#elif defined(QV_PROBE_LAYOUT_OF_A_BLOCK_NOT_COVERED)
// A layout of a block whose own At would still name the places of its runs.
int Probe() {
    constexpr kv::Layout uncovered(korvel::kNcOutlets, {{0, 2}});
    return uncovered.first;
}
#elif defined(QV_PROBE_PLACE_PAST_ITS_BLOCK_IN_ITS_PART)
// The place after the last, as a statement of its part.
int Probe() { return korvel::kNcOutlets.In(kHotSolids).At(10); }
#endif
