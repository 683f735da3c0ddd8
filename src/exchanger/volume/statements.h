// The numbers of the holdup volume's equations: its blocks of statements in
// the order it writes them, each with the groups its equations take.
// Constants alone, like the exchanger's (exchanger/main/statements.h), so
// that the host and the tests read the numbers the equations are written
// under.
#pragma once
#include "exchanger/moments.h"

namespace exchanger::holdup {

// The polymer's attribute balances, without sites and with them: each
// carries a scalar and a segment attribute, two statements apiece (the
// accumulation and the holdup).
inline constexpr int kBalanceStatements = 2 * 2;

// A Covered block's code takes its places through a kv::Layout of its runs.

inline constexpr kv::Block kSubModelLinks = kv::Block{1, 90}.Covered();  // one group each
inline constexpr kv::Block kBalances = kSubModelLinks.Then(19);  // the total, component and energy balances
inline constexpr kv::Block kPhaseHoldups = kBalances.Then(58).Covered();
inline constexpr kv::Block kOutletStreams = kPhaseHoldups.Then(32).Covered();  // to the catalyst's attributes
inline constexpr kv::Block kPolymerLinks = kOutletStreams.Then(19);  // the sub-model's moments, the distribution
inline constexpr kv::Block kPlainBalances = kPolymerLinks.Then(kBalanceStatements).Covered();
inline constexpr kv::Block kPlainMoments = kPlainBalances.Then(moments::kFormStatements);
inline constexpr kv::Block kSiteBalances = kPlainMoments.Then(kBalanceStatements).Covered();
inline constexpr kv::Block kSiteMoments = kSiteBalances.Then(moments::kFormStatements);
inline constexpr kv::Block kNoSolids = kSiteMoments.Then(3);  // zero solids' volume and holdups
inline constexpr kv::Block kNcSolids = kNoSolids.Then(25);
inline constexpr kv::Block kCiSolids = kNcSolids.Then(32);

// The holdup's numbering, for the tests that hold its equations to it.
inline constexpr kv::EquationBlock kNumbering[] = {
    {"the sub-model links", kSubModelLinks, 220, 309},
    {"the balances", kBalances, 310, 314},
    {"the phase holdups", kPhaseHoldups, 315, 315},
    {"the outlet streams", kOutletStreams, 316, 325},
    {"the polymer links", kPolymerLinks, 326, 326},
    {"the attribute balances without sites", kPlainBalances, 326, 326},
    {"the moments without sites", kPlainMoments, 326, 326},
    {"the attribute balances with sites", kSiteBalances, 326, 326},
    {"the moments with sites", kSiteMoments, 326, 326},
    {"the solids' zeros", kNoSolids, 327, 327},
    {"the NC solids", kNcSolids, 327, 327},
    {"the CI solids", kCiSolids, 327, 327},
};

}  // namespace exchanger::holdup

namespace exchanger::moments {

// A holdup volume's moments, from its outlet: after its attribute balances
// without sites, and after its per-site ones.
inline constexpr Numbers kHoldup{holdup::kPlainMoments, holdup::kSiteMoments};

}  // namespace exchanger::moments
