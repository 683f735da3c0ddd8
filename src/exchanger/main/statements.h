// The numbers of the exchanger's equations: its blocks of statements in the
// order they are written, and how the two halves share a block. Constants
// alone, so that code outside the library (the host's hooks, the tests)
// reads the numbers the equations are written under rather than copies.
#pragma once
#include "runtime/numbering.h"

namespace korvel {

enum class Half { Hot, Cold };

// A half's attribute statements, as blocks of places counted from its
// first one in kAttributeStatements, each of its own size. A carry chain
// takes kChainSteps statements per kind it carries, the side's moments
// kMomentStatements.
inline constexpr int kChainSteps = 12;
inline constexpr int kMomentStatements = 11;
// The catalyst chain of a feed without polymer, the side's polymer moments,
// the distribution chain, the polymer chain without sites, and the polymer
// and catalyst chain with sites.
inline constexpr kv::Block kCatalystChain{0, 2 * kChainSteps};
inline constexpr kv::Block kMoments = kCatalystChain.Then(kMomentStatements);
inline constexpr kv::Block kDistribution = kMoments.Then(1 * kChainSteps);
inline constexpr kv::Block kPlainChain = kDistribution.Then(2 * kChainSteps);
inline constexpr kv::Block kSiteChain = kPlainChain.Then(4 * kChainSteps);
inline constexpr int kHalfStatements = kSiteChain.End();

// A half's solids statements, as blocks of places counted from its first
// one in kSolidsStatements, each of its own size: the holdups' liquid
// molecular weights, then the non-conventional (NC) substream, its outlets'
// property calls and one form for each case of the half's holdups, then
// the conventional-inert (CI) substream, its properties and one form for
// each case likewise. The forms and the CI properties are Covered: their
// code takes their places through a kv::Layout of its runs.
inline constexpr kv::Block kLiquidWeights{0, 4};
inline constexpr kv::Block kNcOutlets = kLiquidWeights.Then(10);
inline constexpr kv::Block kNcBothHoldups = kNcOutlets.Then(44).Covered();
inline constexpr kv::Block kNcOutletHoldup = kNcBothHoldups.Then(29).Covered();
inline constexpr kv::Block kNcInletHoldup = kNcOutletHoldup.Then(28).Covered();
inline constexpr kv::Block kNcNoHoldup = kNcInletHoldup.Then(20).Covered();
inline constexpr kv::Block kCiProperties = kNcNoHoldup.Then(13).Covered();
inline constexpr kv::Block kCiBothHoldups = kCiProperties.Then(64).Covered();
inline constexpr kv::Block kCiOutletHoldup = kCiBothHoldups.Then(48).Covered();
inline constexpr kv::Block kCiInletHoldup = kCiOutletHoldup.Then(47).Covered();
inline constexpr kv::Block kCiNoHoldup = kCiInletHoldup.Then(32).Covered();
inline constexpr int kHalfSolidsStatements = kCiNoHoldup.End();

// The exchanger's statements (the numbers of its equations), part by part
// in the order they are written. A part that both halves write holds the
// hot half's statements, then the cold half's in the same order (save where
// a block says otherwise): the code names a statement by its hot number,
// and HalfMembers::At gives the cold twin.
inline constexpr kv::Block kSlipStatements{1, 2};
inline constexpr kv::Block kLinkStatements = kSlipStatements.Then(2 * 224);
inline constexpr kv::Block kExchangeStatements = kLinkStatements.Then(65);
inline constexpr kv::Block kAttributeStatements = kExchangeStatements.Then(2 * kHalfStatements);
inline constexpr kv::Block kSolidsWeightStatements = kAttributeStatements.Then(1);
inline constexpr kv::Block kSolidsStatements = kSolidsWeightStatements.Then(2 * kHalfSolidsStatements);

// A half's part of a block of statements that both halves fill alike, the
// hot half's first: the block's first half for the hot half, its second
// half for the cold one.
constexpr kv::Block HalfPart(const kv::Block& both, Half h) {
    return {h == Half::Hot ? both.first : both.first + both.size / 2, both.size / 2};
}

// The exchanger's numbering: its blocks in order, each half's part apart.
// The molecular weights and both halves' solids take one group, yet each is
// a block of its own: what an equation reads (one half, the other, or
// neither) tells which of them it belongs in, where the group cannot.
inline constexpr kv::EquationBlock kNumbering[] = {
    {"the outlets' slip", kSlipStatements, 328, 329},
    {"the hot half's links", HalfPart(kLinkStatements, Half::Hot), 330, 331},
    {"the cold half's links", HalfPart(kLinkStatements, Half::Cold), 332, 333},
    {"the exchange", kExchangeStatements, 334, 352},
    {"the hot half's attributes", HalfPart(kAttributeStatements, Half::Hot), 353, 353},
    {"the cold half's attributes", HalfPart(kAttributeStatements, Half::Cold), 354, 354},
    {"the solids' molecular weights", kSolidsWeightStatements, 355, 355},
    {"the hot half's solids", HalfPart(kSolidsStatements, Half::Hot), 355, 355},
    {"the cold half's solids", HalfPart(kSolidsStatements, Half::Cold), 355, 355},
};

}  // namespace korvel
