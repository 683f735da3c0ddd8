#include "exchanger/main/korvel.h"

#include "boundary/exports.h"
#include "boundary/helpers.h"
#include "exchanger/common.h"
#include "exchanger/main/half.h"
#include "properties/common.h"

#include <cmath>
#include <iterator>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using namespace kv;
using props::Is;

// What the dynamic holdups of a half take from the exchanger in one group
// of statements (AssignHoldupSets): switches turned on, the exchanger's
// sets of the same names, and, where `scales`, the scale factors of the
// names both its and the exchanger's scale sets hold.
struct korvel::HoldupSets {
    std::span<const char* const> switches;
    std::span<const char* const> sets;
    bool scales;
    // One statement for each of them: for the inlet holdup alone, for the
    // outlet holdup alone, then for both in turn, each layout a block of
    // places in the group's.
    constexpr int PerVolume() const { return static_cast<int>(switches.size() + sets.size() + (scales ? 1 : 0)); }
    constexpr Block InletAlone() const { return {0, PerVolume()}; }
    constexpr Block OutletAlone() const { return InletAlone().Then(PerVolume()); }
    constexpr Block Both() const { return OutletAlone().Then(2 * PerVolume()); }
    constexpr int Statements() const { return Both().End(); }
};

// The statements of one solid substream of a side, as blocks of places in
// the side's part: the side's set of the substream, then for each case of
// the holdups the holdups' set-up (kSetUp statements each) and the
// `inflows` statements of the holdup the feed fills (its enthalpy inflow,
// then its sums): both dynamic (the inlet holdup's set-up, its inflows, the
// outlet holdup's set-up); the outlet holdup alone (its set-up, the
// enthalpy inflow of the single outlet, its inflows); the inlet holdup
// alone (its set-up, its inflows).
struct korvel::Substream {
    static constexpr int kSetUp = 4;
    // The places of one case, those it lacks empty: the set-up of the
    // holdup the feed fills, the single outlet's enthalpy inflow, the
    // inflows, the outlet holdup's set-up.
    struct Case {
        Block setUp, single, inflows, outletSetUp;
        constexpr int End() const { return outletSetUp.End(); }
    };
    Block set;
    int inflows;
    // The case from place `first`, with `single` places for the single
    // outlet's enthalpy inflow and `outletSetUp` for the outlet holdup's.
    constexpr Case From(int first, int single, int outletSetUp) const {
        const Block setUp{first, kSetUp}, enthalpy = setUp.Then(single), in = enthalpy.Then(inflows);
        return {setUp, enthalpy, in, in.Then(outletSetUp)};
    }
    constexpr Case Both() const { return From(set.End(), 0, kSetUp); }
    constexpr Case OutletOnly() const { return From(Both().End(), 1, 0); }
    constexpr Case InletOnly() const { return From(OutletOnly().End(), 0, 0); }
    constexpr int End() const { return InletOnly().End(); }
};

using korvel::HoldupSets;
using korvel::Substream;

namespace {

// The attribute sets the outlet ports of a half take: all of them with a
// polymer feed, the catalyst ones alone without.
constexpr const char* kPolymerPortSets[] = {"SEGMENTS", "RSET",        "SITES",   "ATTS",       "SEGATTS",
                                            "SITEATTS", "SITESEGATTS", "CATATTS", "CATSITEATTS"};
constexpr const char* kCatalystPortSets[] = {"CATATTS", "SITES", "CATSITEATTS"};

constexpr const char* kCatalystSwitch[] = {"CATALYSTPROP"};
constexpr const char* kCatalystSets[] = {"SITES", "CATATTS", "CATSITEATTS"};
constexpr const char* kDistributionSets[] = {"RSET"};
constexpr const char* kPolymerSwitch[] = {"POLYMERPROP"};
constexpr const char* kPlainSets[] = {"ATTS", "SEGATTS", "POLSCALESET"};
constexpr const char* kSiteSwitches[] = {"POLYMERPROP", "CATALYSTPROP"};
constexpr const char* kSiteSets[] = {"SITES", "SITEATTS", "SITESEGATTS", "CATATTS", "CATSITEATTS", "POLSCALESET"};
constexpr HoldupSets kCatalystHoldupSets{kCatalystSwitch, kCatalystSets, false};
constexpr HoldupSets kDistributionHoldupSets{{}, kDistributionSets, false};
constexpr HoldupSets kPlainHoldupSets{kPolymerSwitch, kPlainSets, true};
constexpr HoldupSets kSiteHoldupSets{kSiteSwitches, kSiteSets, true};

// One half's attribute wiring, as blocks of places in its part: a feed
// without polymer gives the catalyst sets to the single outlet and then to
// each product connection, and its holdups the catalyst sets; a polymer
// feed gives the polymer sets to the outlets, the polymer switch and
// segments to the side, and its holdups the sample points and the sets
// without or with sites.
constexpr Block kCatalystPorts{0, 2 * static_cast<int>(std::size(kCatalystPortSets))};
constexpr Block kCatalystHoldups = kCatalystPorts.Then(kCatalystHoldupSets.Statements());
constexpr Block kPolymerPorts = kCatalystHoldups.Then(2 * static_cast<int>(std::size(kPolymerPortSets)));
constexpr Block kSidePolymer = kPolymerPorts.Then(1);
constexpr Block kSideSegments = kSidePolymer.Then(1);
constexpr Block kDistributionHoldups = kSideSegments.Then(kDistributionHoldupSets.Statements());
constexpr Block kPlainHoldups = kDistributionHoldups.Then(kPlainHoldupSets.Statements());
constexpr Block kSiteHoldups = kPlainHoldups.Then(kSiteHoldupSets.Statements());
constexpr int kWiringStatements = kSiteHoldups.End();

// One half's holdup phases, as blocks of places in its part: the side's
// inlet values from a dynamic inlet holdup, then the decant switch, of the
// outlet holdup when it is dynamic, else of the side (each for the decant
// port, then for a free-water connection).
constexpr Block kInletValues{0, 17};
constexpr Block kHoldupDecant = kInletValues.Then(2);
constexpr Block kSideDecant = kHoldupDecant.Then(2);
constexpr int kPhasesStatements = kSideDecant.End();

// The NC substream's inflows: enthalpy, components, size intervals and
// five analysis sums; the CI substream's: enthalpy, components, size
// intervals and the ten user-attribute families. The NC substream's
// statements come first in a side's part, then the CI substream's, each
// from the side's set of it.
constexpr int kNcInflows = 8;
constexpr int kCiInflows = 13;
constexpr Substream kNcSubstream{{0, 1}, kNcInflows};
constexpr Substream kCiSubstream{{kNcSubstream.End(), 1}, kCiInflows};
constexpr int kSideSolidsStatements = kCiSubstream.End();

// The settings of the substreams that one port takes, as blocks of places
// in a half's part: its inlet's, its single outlet's, then one block for
// every product connection.
constexpr int kPortSubstreamSettings = 6;
constexpr Block kInletSubstreams{0, kPortSubstreamSettings};
constexpr Block kOutletSubstreams = kInletSubstreams.Then(kPortSubstreamSettings);
constexpr Block kConnectionSubstreams = kOutletSubstreams.Then(kPortSubstreamSettings);

// The exchanger's own statements, after its globals' defaults, in the
// order they run; a block that both halves fill holds the hot half's
// statements, then the cold half's (HalfMembers::Part, At). The table's
// 155 globals take 157 default statements (two give a specification too),
// so these run from 158 to 873.
constexpr Block kIndexSets = Block::After(QV_KORVEL::kGlobalStatements, 5);
constexpr Block kOptions = kIndexSets.Then(25);
constexpr Block kVariables = kOptions.Then(72).Covered();
constexpr Block kPortLists = kVariables.Then(6);
constexpr Block kConnectionLists = kPortLists.Then(2 * 1);  // each half's one, over its connections
constexpr Block kOutletCounts = kConnectionLists.Then(2);
constexpr Block kOutletPhases = kOutletCounts.Then(2 * 1);  // each half's one, over its connections
constexpr Block kSolidsFlags = kOutletPhases.Then(5);
constexpr Block kSides = kSolidsFlags.Then(2 * 4);    // each side's list and three options
constexpr Block kHoldupVolumes = kSides.Then(4 * 3).Covered();  // each holdup's list and two options
constexpr Block kFlowBounds = kHoldupVolumes.Then(4);
constexpr Block kInletReverse = kFlowBounds.Then(2 * 4);  // each inlet's reverse state
constexpr Block kHoldupPhases = kInletReverse.Then(2 * kPhasesStatements);
constexpr Block kHeatTransfer = kHoldupPhases.Then(22);
constexpr Block kAttributeSets = kHeatTransfer.Then(47).Covered();
constexpr Block kAttributeWiring = kAttributeSets.Then(2 * kWiringStatements);
constexpr Block kStreamClass = kAttributeWiring.Then(16);
// Each half's inlet, single outlet and product connections.
constexpr Block kPortSubstreams = kStreamClass.Then(2 * kConnectionSubstreams.End());
constexpr Block kSideSolids = kPortSubstreams.Then(2 * kSideSolidsStatements);

}  // namespace

int QV_KORVEL::DistributionFlag(Assignments& a) {
    if (!Is(a, "On", *DISTRIBUTION.GlobalLink())) return 0;
    return Is(a, "Yes", POLYMER_IN_HOT) || Is(a, "Yes", POLYMER_IN_COLD) ? 1 : 0;
}

// NPTSMWD is read even when the flag is 0.
int QV_KORVEL::DistributionPoints(Assignments& a) {
    const int points = NPTSMWD.GlobalLink()->v();
    return kv::boundedCount(static_cast<long long>(points) * DistributionFlag(a), kv::kMaxDistributionPoints);
}

// A holdup volume exists when its mode is dynamic; RARRAY has one element
// per sample point of the distribution.
void QV_KORVEL::AssignIndexSets(Assignments& a) {
    a.indexSet(kIndexSets[0], QV_HOTINVOL_SET1, Is(a, "Dynamic", HOTINMODE) ? 1 : 0);
    a.indexSet(kIndexSets[1], QV_COLDINVOL_SET1, Is(a, "Dynamic", COLDINMODE) ? 1 : 0);
    a.indexSet(kIndexSets[2], QV_HOTOUTVOL_SET1, Is(a, "Dynamic", HOTOUTMODE) ? 1 : 0);
    a.indexSet(kIndexSets[3], QV_COLDOUTVOL_SET1, Is(a, "Dynamic", COLDOUTMODE) ? 1 : 0);
    a.indexSet(kIndexSets[4], QV_RARRAY_SET1, DistributionPoints(a));
}

void QV_KORVEL::AssignBody(Assignments& a) {
    const HalfMembers hot = korvel::MembersOf(*this, korvel::Half::Hot);
    const HalfMembers cold = korvel::MembersOf(*this, korvel::Half::Cold);
    AssignOptions(a);
    AssignVariables(a);
    AssignPortsAndSides(a);
    AssignHoldupPhases(a, hot, hot.Part(kHoldupPhases));
    AssignHoldupPhases(a, cold, cold.Part(kHoldupPhases));
    AssignHeatTransfer(a);
    AssignAttributeSets(a);
    AssignAttributeWiring(a, hot, hot.Part(kAttributeWiring));
    AssignAttributeWiring(a, cold, cold.Part(kAttributeWiring));
    if (AssignStreamClass(a)) {
        AssignSideSolids(a, hot, hot.Part(kSideSolids));
        AssignSideSolids(a, cold, cold.Part(kSideSolids));
    }
}

void QV_KORVEL::AssignOptions(Assignments& a) {
    a.set(kOptions[0], COLDVALIDPHASES, "Vapor-Liquid");
    a.set(kOptions[1], ENVHTTRANS, "No");
    a.set(kOptions[2], EQHEATCAP, "No");
    a.set(kOptions[3], HOTVALIDPHASES, "Vapor-Liquid");
    a.set(kOptions[4], LMTDFLOWDIR, "Countercurrent");
    a.set(kOptions[5], LMTDMETHOD.VALID(), QV_StrSetValue("AllowT-Crossover\"PreventT-Crossover\""));
    a.set(kOptions[6], LMTDMETHOD, "PreventT-Crossover");
    // The texts the mean-temperature-difference calls receive: with the
    // temperature crossover allowed, each carries the suffix X.
    if (Is(a, "AllowT-Crossover", LMTDMETHOD)) {
        a.set(kOptions[7], *COUNTERCURRENT, "CountercurrentX");
        a.set(kOptions[8], *COCURRENT, "CocurrentX");
        if (Is(a, "Countercurrent", LMTDFLOWDIR))
            a.set(kOptions[9], *LMTDFLOWDIRX, "CountercurrentX");
        else
            a.set(kOptions[10], *LMTDFLOWDIRX, "CocurrentX");
    } else {
        a.set(kOptions[11], *COUNTERCURRENT, "Countercurrent");
        a.set(kOptions[12], *COCURRENT, "Cocurrent");
        const std::string dir(LMTDFLOWDIR.v());
        a.set(kOptions[13], *LMTDFLOWDIRX, dir.c_str());
    }
    a.set(kOptions[14], MODE, "Instantaneous");
    const std::string mode(MODE.v());
    a.set(kOptions[15], HOTINMODE, mode.c_str());
    a.set(kOptions[16], HOTOUTMODE, mode.c_str());
    a.set(kOptions[17], COLDINMODE, mode.c_str());
    a.set(kOptions[18], COLDOUTMODE, mode.c_str());
    a.set(kOptions[19], *PDRIVEN, GLOBALPDRIVEN.GlobalLink()->v());
    a.set(kOptions[20], PRESOPTCOLD, "Fixed");
    a.set(kOptions[21], PRESOPTHOT, "Fixed");
    a.set(kOptions[22], FEEDFLASH, "Yes");
    // The side lists take the name of the exchanger's own list (the
    // platform decides whether a list name takes an assignment).
    const std::string list((*ComponentList()).v());
    a.set(kOptions[23], *HOTSIDECOMPLIST, list.c_str());
    a.set(kOptions[24], *COLDSIDECOMPLIST, list.c_str());
}

void QV_KORVEL::AssignVariables(Assignments& a) {
    // The runs of statements below, each a block of its own, so that a run
    // one longer than its block takes no number of the next statement.
    constexpr kv::Layout variables(kVariables, {{11, 12}, {25, 25}, {54, 8}, {64, 6}});
    a.set(variables.At(0), A_EXCH.SPEC(), kv::kSpecFixed);
    a.set(variables.At(1), (*FT).SPEC(), kv::kSpecFixed);
    a.set(variables.At(2), *FT, 1.0);
    a.set(variables.At(3), (*FT).LOWER(), 0.0);
    a.set(variables.At(4), (*FT).UPPER(), 10.0);
    a.set(variables.At(5), PDROPR_COLD.SPEC(), kv::kSpecFixed);
    a.set(variables.At(6), PDROPR_COLD, 0.0);
    a.set(variables.At(7), PDROPR_HOT.SPEC(), kv::kSpecFixed);
    a.set(variables.At(8), PDROPR_HOT, 0.0);
    a.set(variables.At(9), U, 0.85);
    a.set(variables.At(10), U.LOWER(), 1e-05);
    // Each temperature's bounds, then each holdup volume's specification.
    constexpr Block bounds = variables.Rows(11, 12);
    int k = 0;
    for (QV_REALVARIABLE* t : {&T_IN_COLD, &T_IN_HOT, &T_OUT_COLD, &T_OUT_HOT}) {
        a.set(bounds[k++], t->UPPER(), T_MAX.GlobalLink()->v());
        a.set(bounds[k++], t->LOWER(), T_MIN.GlobalLink()->v());
    }
    for (QV_REALVARIABLE* v : {&VOLINCOLD, &VOLINHOT, &VOLOUTCOLD, &VOLOUTHOT})
        a.set(bounds[k++], v->SPEC(), kv::kSpecFixed);
    a.set(variables.At(23), EQUIPCP.SPEC(), kv::kSpecFixed);
    a.set(variables.At(24), EQUIPCP, 0.5);
    // Each holdup's mass, then the environment's areas, duties and
    // coefficients.
    constexpr Block holdups = variables.Rows(25, 25);
    k = 0;
    for (QV_REALVARIABLE* m : {&MASSINCOLD, &MASSINHOT, &MASSOUTHOT, &MASSOUTCOLD}) {
        a.set(holdups[k++], m->SPEC(), kv::kSpecFixed);
        a.set(holdups[k++], *m, 0.0);
    }
    for (QV_REALVARIABLE* e : {&AENVINCOLD, &AENVINHOT, &AENVOUTCOLD, &AENVOUTHOT})
        a.set(holdups[k++], e->SPEC(), kv::kSpecFixed);
    for (QV_REALVARIABLE* q : {&QENV, &QENVINCOLD, &QENVINHOT, &QENVOUTCOLD, &QENVOUTHOT}) a.set(holdups[k++], *q, 0.0);
    for (QV_REALVARIABLE* u : {&UENVINCOLD, &UENVINHOT, &UENVOUTCOLD, &UENVOUTHOT}) {
        a.set(holdups[k++], u->SPEC(), kv::kSpecFixed);
        a.set(holdups[k++], *u, 0.0005);
    }
    a.set(variables.At(50), D_I.SPEC(), kv::kSpecFixed);
    a.set(variables.At(51), D_I, 0.018823);
    a.set(variables.At(52), D_O.SPEC(), kv::kSpecFixed);
    a.set(variables.At(53), D_O, 0.022225);
    constexpr Block references = variables.Rows(54, 8);
    k = 0;
    using Variables = std::initializer_list<QV_REALVARIABLE*>;
    for (QV_REALVARIABLE* f :
         Variables{&FM_REF, &FM_COLD_REF, &FM_HOT_REF, &F_REF, &F_COLD_REF, &F_HOT_REF, &HTC_COLD_REF, &HTC_HOT_REF})
        a.set(references[k++], f->SPEC(), kv::kSpecFixed);
    a.set(variables.At(62), KW.SPEC(), kv::kSpecFixed);
    a.set(variables.At(63), KW, 45.0);
    // The power-law exponents take the integer 1.
    constexpr Block exponents = variables.Rows(64, 6);
    k = 0;
    for (QV_REALVARIABLE* e : {&UEXP, &UEXP_COLD, &UEXP_HOT}) {
        a.set(exponents[k++], e->SPEC(), kv::kSpecFixed);
        a.set(exponents[k++], *e, 1);
    }
    a.set(variables.At(70), U_REF.SPEC(), kv::kSpecFixed);
    a.set(variables.At(71), U_REF, U.v());
}

// The members of a half: the two halves name theirs alike, HOT or COLD in
// the name of an option, a variable or a holdup, H or C in that of a port.
#define KORVEL_HALF_MEMBERS(HOT, H, IS_HOT)                                                                            \
    {m.HOT##SIDECOMPLIST, m.HOT##VALIDPHASES, m.PRESOPT##HOT,   m.POLYMER_IN_##HOT, m.CATALYST_IN_##HOT,           \
     m.HOT##SIDE,         m.IN_##H,           m.OUT_##H,        m.OUT_##H##WD,      m.OUTS_##H,                     \
     m.HOT##OUTVALIDPHASE, *m.NOUTS##H,       m.HOT##INMODE,    m.HOT##INVOL,       m.QV_##HOT##INVOL_SET1,         \
     m.HOT##OUTMODE,      m.HOT##OUTVOL,      m.QV_##HOT##OUTVOL_SET1,              m.VOLIN##HOT,                   \
     m.MASSIN##HOT,       m.VOLOUT##HOT,      m.MASSOUT##HOT,   m.T_OUT_##HOT,      m.P_OUT_##HOT,                  \
     m.RHOM_NC_##HOT,     m.MW_CI_##HOT,      m.MWIN_CI_##HOT,  m.RHO_CI_##HOT,     IS_HOT}

korvel::HalfMembers korvel::MembersOf(QV_KORVEL& m, Half h) {
    if (h == Half::Hot) return KORVEL_HALF_MEMBERS(HOT, H, true);
    return KORVEL_HALF_MEMBERS(COLD, C, false);
}
#undef KORVEL_HALF_MEMBERS

// The component lists, counts and phases of the ports, the side models'
// options, the holdup volumes' options, and the direction of the port flows.
void QV_KORVEL::AssignPortsAndSides(Assignments& a) {
    const HalfMembers hot = korvel::MembersOf(*this, korvel::Half::Hot);
    const HalfMembers cold = korvel::MembersOf(*this, korvel::Half::Cold);
    auto list = [](QV_COMPONENTLISTNAME& l) { return std::string((*l).v()); };
    a.set(kPortLists[0], *IN_H.ComponentList(), list(HOTSIDECOMPLIST).c_str());
    a.set(kPortLists[1], *OUT_H.ComponentList(), list(HOTSIDECOMPLIST).c_str());
    a.set(kPortLists[2], *OUT_HWD.ComponentList(), list(HOTSIDECOMPLIST).c_str());
    a.set(kPortLists[3], *IN_C.ComponentList(), list(COLDSIDECOMPLIST).c_str());
    a.set(kPortLists[4], *OUT_C.ComponentList(), list(COLDSIDECOMPLIST).c_str());
    a.set(kPortLists[5], *OUT_CWD.ComponentList(), list(COLDSIDECOMPLIST).c_str());
    for (const HalfMembers* s : {&hot, &cold}) {
        const QV_SetValue& names = (*s->outs.ConnectionSet()).v();
        EachName(a, names, [&](const char* k) {
            QV_APPORT* c = s->outs.CONNECTION.Find(k);
            a.set(s->Part(kConnectionLists)[0], c ? &*c->ComponentList() : nullptr, list(s->list).c_str());
        });
    }
    a.set(kOutletCounts[0], *NOUTSH, SetElementCount((*OUTS_H.ConnectionSet()).v()));
    a.set(kOutletCounts[1], *NOUTSC, SetElementCount((*OUTS_C.ConnectionSet()).v()));
    for (const HalfMembers* s : {&hot, &cold}) {
        const QV_SetValue& names = (*s->outs.ConnectionSet()).v();
        EachName(a, names, [&](const char* k) { a.set(s->Part(kOutletPhases)[0], s->outPhases.Find(k), "Mixed"); });
    }
    // The value of the solids option (a string parameter's value is the
    // property the platform assigns).
    a.set(kSolidsFlags[0], SOLIDSPRESENT, "No");
    a.set(kSolidsFlags[1], NC_IN_FEED_HOT, "No");
    a.set(kSolidsFlags[2], CI_IN_FEED_HOT, "No");
    a.set(kSolidsFlags[3], NC_IN_FEED_COLD, "No");
    a.set(kSolidsFlags[4], CI_IN_FEED_COLD, "No");
    for (const HalfMembers* s : {&hot, &cold}) {
        const Block b = s->Part(kSides);
        a.set(b[0], *s->side.ComponentList(), list(s->list).c_str());
        a.set(b[1], s->side.VALIDPHASES, std::string(s->validPhases.v()).c_str());
        a.set(b[2], s->side.PRESOPT, std::string(s->presOpt.v()).c_str());
        a.set(b[3], s->side.MAINMODEL, "Korvel");
    }
    // The holdup volumes that exist, hot inlet, cold inlet, hot outlet, cold
    // outlet, take their side's list and phases and the exchanger's option.
    struct Volume {
        const HalfMembers& side;
        bool outlet;
    };
    const Volume volumes[] = {{hot, false}, {cold, false}, {hot, true}, {cold, true}};
    constexpr kv::Layout runs(kHoldupVolumes, {{0, 3}, {3, 3}, {6, 3}, {9, 3}});
    constexpr Block each[] = {runs.Rows(0, 3), runs.Rows(3, 3), runs.Rows(6, 3), runs.Rows(9, 3)};
    static_assert(std::size(each) == std::size(volumes) && each[3].End() == kHoldupVolumes.End());
    for (size_t i = 0; i < std::size(volumes); ++i) {
        const Volume& v = volumes[i];
        if (QV_KORVELDYNVOL* e = v.outlet ? v.side.outVol(a) : v.side.inVol(a)) {
            a.set(each[i][0], *e->ComponentList(), list(v.side.list).c_str());
            a.set(each[i][1], e->VALIDPHASES, std::string(v.side.validPhases.v()).c_str());
            a.set(each[i][2], e->EQHEATCAP, std::string(EQHEATCAP.v()).c_str());
        }
    }
    // Unless the flowsheet lets a pressure-driven exchanger reverse its
    // flows, the port flows stay non-negative and the matched reverse-flow
    // state of a connected inlet is fixed.
    if (exchanger::ReverseFlow(a, *this)) return;
    a.set(kFlowBounds[0], IN_H.F.LOWER(), 0.0);
    a.set(kFlowBounds[1], IN_C.F.LOWER(), 0.0);
    a.set(kFlowBounds[2], OUT_H.F.LOWER(), 0.0);
    a.set(kFlowBounds[3], OUT_C.F.LOWER(), 0.0);
    for (const HalfMembers* s : {&hot, &cold}) {
        QV_APPORT& in = s->in;
        if (!kv::Connected(a, in)) continue;
        const Block b = s->Part(kInletReverse);
        int k = 0;
        for (QV_REALVARIABLE* v : std::initializer_list<QV_REALVARIABLE*>{&in.TREV, &in.HREV, &in.AVREV}) {
            if (v->ISMATCHED().v()) a.set(b[k], v->SPEC(), kv::kSpecFixed);
            ++k;
        }
        // The side's components that the port also carries.
        const QV_SetValue& comps = kv::SetOf(s->list).v();
        const NameSet carried(a, in.ComponentSet().v());
        kv::EachName(a, comps, [&](const char* c) {
            if (!carried.contains(c)) return;
            QV_MOLEFRACTION* z = in.ZREV.Find(c);
            if (z && z->ISMATCHED().v()) a.set(b[3], z->SPEC(), kv::kSpecFixed);
        });
    }
}

// One half's holdup phases, in its part: a dynamic inlet holdup hands the
// side its inlet state, phase by phase as the side's valid phases hold them,
// when the feed is flashed or the flows may reverse; a decant port or a
// free-water outlet switches the decant on, in the outlet holdup when it is
// dynamic, else in the side.
void QV_KORVEL::AssignHoldupPhases(Assignments& a, const HalfMembers& s, const Block& part) {
    auto family = [&](const char* phases) { return StringInSet(s.validPhases.v(), QV_StrSetValue(phases)) != 0; };
    QV_KORVELSIDE& side = s.side;
    const bool linked = s.inDynamic(a) && (exchanger::ReverseFlow(a, *this) || Is(a, "Yes", FEEDFLASH));
    QV_KORVELDYNVOL* in = linked ? s.inVol(a) : nullptr;
    if (in) {
        const QV_SetValue& sideComps = side.ComponentSet().v();
        const QV_SetValue& holdupComps = in->ComponentSet().v();
        const Block values = kInletValues.In(part);
        auto copy = [&](int k, QV_REALVARIABLE& to, QV_REALVARIABLE& from) { a.set(values[k], to, from.v()); };
        auto shared = [&](int k, exchanger::Fractions& to, exchanger::Fractions& from) {
            exchanger::AssignShared(a, values[k], side, sideComps, holdupComps, to, from);
        };
        copy(0, side.TIN, in->T);
        if (family("Liquid-Only\"Vapor-Liquid\"")) copy(1, side.RHOL_IN, in->RHOL);
        if (family("Vapor-Liquid\"")) {
            copy(2, side.HL_IN, in->HL);
            shared(3, side.X_IN, in->X);
            copy(4, side.LF_IN, in->LF);
        }
        if (family("Liquid-FreeWater\"Vapor-Liquid-FreeWater\"Vapor-Liquid-Liquid\"")) {
            copy(5, side.RHOL1_IN, in->RHOL1);
            copy(6, side.HL1_IN, in->HL1);
            shared(7, side.X1_IN, in->X1);
            copy(8, side.RHOL2_IN, in->RHOL2);
            copy(9, side.HL2_IN, in->HL2);
            shared(10, side.X2_IN, in->X2);
            copy(11, side.LF1_IN, in->LF1);
            copy(12, side.LF2_IN, in->LF2);
        }
        if (family("Vapor-Only\"Vapor-Liquid\"Vapor-Liquid-FreeWater\"Vapor-Liquid-Liquid\""))
            copy(13, side.RHOV_IN, in->RHOV);
        if (family("Vapor-Liquid\"Vapor-Liquid-FreeWater\"Vapor-Liquid-Liquid\"")) {
            copy(14, side.HV_IN, in->HV);
            shared(15, side.Y_IN, in->Y);
            copy(16, side.VF_IN, in->VF);
        }
    }
    // The decant flag is only ever switched on.
    QV_LOGICALPARAMETER* decant = &*side.DECANT;
    Block rows = kSideDecant.In(part);
    if (s.outDynamic(a)) {
        QV_KORVELDYNVOL* out = s.outVol(a);
        decant = out ? &*out->DECANT : nullptr;
        rows = kHoldupDecant.In(part);
    }
    if (kv::Connected(a, s.decant)) a.set(rows[0], decant, true);
    const QV_SetValue& names = (*s.outs.ConnectionSet()).v();
    EachName(a, names, [&](const char* name) {
        QV_PHASES* phase = s.outPhases.Find(name);
        if (phase && Is(a, "Free Water", *phase)) a.set(rows[1], decant, true);
    });
}

// The heat-transfer coefficient is fixed, or it
// follows a power law or film relations, whose reference point is the
// current state: U, and the magnitude of the inlet flows on a molar or a mass
// basis (anything but "Mole" is the mass basis).
void QV_KORVEL::AssignHeatTransfer(Assignments& a) {
    auto mole = [&](int stmt, QV_REALVARIABLE& ref, QV_APPORT& in) { a.set(stmt, ref, std::fabs(in.F.v())); };
    auto mass = [&](int stmt, QV_REALVARIABLE& ref, QV_APPORT& in, QV_KORVELSIDE& side) {
        a.set(stmt, ref, std::fabs(in.F.v()) * side.MW.v());
    };
    // The specification of U, then U_REF, at stmt and stmt + 1.
    auto powerLaw = [&](int stmt) {
        a.set(stmt, U.SPEC(), kv::kSpecFree);
        a.set(stmt + 1, U_REF, U.v());
    };
    if (Is(a, "Fixed", HTCOPT)) {
        a.set(kHeatTransfer[0], U.SPEC(), kv::kSpecFixed);
    } else if (Is(a, "Power-Law Hot", HTCOPT)) {
        powerLaw(kHeatTransfer[1]);
        if (Is(a, "Mole", HTCBASIS))
            mole(kHeatTransfer[3], F_REF, IN_H);
        else
            mass(kHeatTransfer[4], FM_REF, IN_H, HOTSIDE);
    } else if (Is(a, "Power-Law Cold", HTCOPT)) {
        powerLaw(kHeatTransfer[5]);
        if (Is(a, "Mole", HTCBASIS))
            mole(kHeatTransfer[7], F_REF, IN_C);
        else
            mass(kHeatTransfer[8], FM_REF, IN_C, COLDSIDE);
    } else if (Is(a, "Power-Law Hot-Cold", HTCOPT)) {
        powerLaw(kHeatTransfer[9]);
        if (Is(a, "Mole", HTCBASIS)) {
            mole(kHeatTransfer[11], F_HOT_REF, IN_H);
            mole(kHeatTransfer[12], F_COLD_REF, IN_C);
        } else {
            mass(kHeatTransfer[13], FM_HOT_REF, IN_H, HOTSIDE);
            mass(kHeatTransfer[14], FM_COLD_REF, IN_C, COLDSIDE);
        }
    } else if (Is(a, "Film Coefficient", HTCOPT)) {
        if (Is(a, "Shortcut", CALCTYPE)) {
            a.set(kHeatTransfer[15], U.SPEC(), kv::kSpecFixed);
            return;
        }
        powerLaw(kHeatTransfer[16]);
        if (Is(a, "Mole", HTCBASIS_HOT))
            mole(kHeatTransfer[18], F_HOT_REF, IN_H);
        else
            mass(kHeatTransfer[19], FM_HOT_REF, IN_H, HOTSIDE);
        if (Is(a, "Mole", HTCBASIS_COLD))
            mole(kHeatTransfer[20], F_COLD_REF, IN_C);
        else
            mass(kHeatTransfer[21], FM_COLD_REF, IN_C, COLDSIDE);
    }
}

const QV_SetValue& QV_KORVEL::RsetExpression(Assignments& a) {
    static QV_SetValue points(kv::kSetTypeCode);
    points.Clear(0);
    const int n = DistributionPoints(a);
    const NameSet held(a, QV_RARRAY_SET1.v());
    bool first = true;
    for (int i = 1; i <= n; ++i) {
        QV_INTEGERPARAMETER* p = SamplePoint(i, held);
        if (!p) continue;
        const QV_SetValue point(p->v());
        if (first)
            points = point;
        else
            points += point;
        first = false;
    }
    return points;
}

QV_INTEGERPARAMETER* QV_KORVEL::SamplePoint(int i, const NameSet& held) {
    return held.contains(i) ? RARRAY.Find(i) : nullptr;
}

namespace {
// The elements of x that y holds too, in the order of x: a copy of x
// intersected in place with y.
QV_StrSetValue Intersection(const SUValue& x, const SUValue& y) {
    QV_StrSetValue both(x);
    both *= y;
    return StrSetCopy(both);
}
}  // namespace

// The catalyst sites and the selected polymer and
// catalyst attributes from the component list's options, sorted into the
// flowsheet's attribute families; the scale factors; the sample points of the
// molecular-weight distribution; the polymer, catalyst and segment sets; and
// the sets of the inlet ports whose feed carries polymer or catalyst.
void QV_KORVEL::AssignAttributeSets(Assignments& a) {
    constexpr kv::Layout sets(kAttributeSets, {{4, 6}, {11, 6}, {27, 7}, {34, 7}, {41, 3}, {44, 3}});
    QV_COMPONENTLISTNAME& list = ComponentList();
    a.set(sets.At(0), *NSITES, ValueToInteger(kv::Option(list, "SITES").v()));
    a.set(sets.At(1), *SITES, QV_IntSetValue(1, kv::boundedCount((*NSITES).v(), kv::kMaxSites)));
    a.set(sets.At(2), *POLYATTSEL, kv::Option(list, "POLY-ATT").v());
    a.set(sets.At(3), *CATATTSEL, kv::Option(list, "CATA-ATT").v());
    struct Family {
        QV_STRINGSET& target;
        QV_STRINGSET& selection;
        QV_Global<QV_STRINGSET>& family;
    };
    const Family families[] = {{*ATTS, *POLYATTSEL, ATTSET},         {*SEGATTS, *POLYATTSEL, SEGATTSET},
                               {*SITEATTS, *POLYATTSEL, SITEATTSET}, {*SITESEGATTS, *POLYATTSEL, SITESEGATTSET},
                               {*CATATTS, *CATATTSEL, CATATTSET},    {*CATSITEATTS, *CATATTSEL, CATSITEATTSET}};
    constexpr Block familySets = sets.Rows(4, 6);
    int k = 0;
    for (const Family& f : families)
        a.set(familySets[k++], f.target, Intersection(f.selection.v(), f.family.GlobalLink()->v()));
    a.set(sets.At(10), *POLSCALESET,
          Intersection(QV_StrSetValue("SFLOW\"SMOM\"SSFLOW\"SSMOM\"SZMOM\"ZMOM\""), (*POLYATTSEL).v()));
    // The site attributes take the scale factors of their plain ones.
    struct Scale {
        const char* attribute;
        QV_Global<QV_REALPARAMETER>& factor;
    };
    const Scale scales[] = {{"ZMOM", ZMOM_SCALE},  {"SFLOW", SFLOW_SCALE},  {"SMOM", SMOM_SCALE},
                            {"SZMOM", ZMOM_SCALE}, {"SSFLOW", SFLOW_SCALE}, {"SSMOM", SMOM_SCALE}};
    constexpr Block scaleRows = sets.Rows(11, 6);
    k = 0;
    for (const Scale& sc : scales) {
        if (StringInSet(sc.attribute, (*POLSCALESET).v()))
            a.set(scaleRows[k], POLSCALES.Find(sc.attribute), sc.factor.GlobalLink()->v());
        ++k;
    }
    a.set(sets.At(17), POLYMER_IN_HOT, "No");
    a.set(sets.At(18), POLYMER_IN_COLD, "No");
    a.set(sets.At(19), CATALYST_IN_HOT, "No");
    a.set(sets.At(20), CATALYST_IN_COLD, "No");
    // The sample points rise geometrically to UPPER.
    a.set(sets.At(21), *RSET, kv::EmptySet());
    const int n = DistributionPoints(a);
    const NameSet held(a, QV_RARRAY_SET1.v());
    for (int i = 1; i <= n; ++i) {
        const double x = static_cast<double>(i);
        const double y = std::log10(static_cast<double>(UPPER.GlobalLink()->v()));
        const double q = x * y / static_cast<double>(NPTSMWD.GlobalLink()->v());
        a.set(sets.At(22), SamplePoint(i, held), RealToInteger(std::pow(10.0, q)));
    }
    a.set(sets.At(23), *RSET, RsetExpression(a));
    a.set(sets.At(24), *POLYMER, kv::Option(list, "POLYMER").v());
    a.set(sets.At(25), *CATALYST, kv::Option(list, "CATALYST").v());
    a.set(sets.At(26), *SEGMENTS, kv::Option(list, "SEGMENTS").v());
    // The inlet ports: polymer sets, then catalyst sets.
    constexpr Block polymerPorts[] = {sets.Rows(27, 7), sets.Rows(34, 7)};
    constexpr Block catalystPorts[] = {sets.Rows(41, 3), sets.Rows(44, 3)};
    static_assert(catalystPorts[1].End() == kAttributeSets.End());
    k = 0;
    for (auto [flag, port] :
         {std::pair<QV_STRINGPARAMETER*, QV_APPORT*>{&POLYMER_IN_HOT, &IN_H}, {&POLYMER_IN_COLD, &IN_C}}) {
        const Block b = polymerPorts[k++];
        if (Is(a, "Yes", *flag)) {
            a.set(b[0], *port->SEGMENTS, (*SEGMENTS).v());
            a.set(b[1], *port->RSET, (*RSET).v());
            a.set(b[2], *port->SITES, (*SITES).v());
            a.set(b[3], *port->ATTS, (*ATTS).v());
            a.set(b[4], *port->SEGATTS, (*SEGATTS).v());
            a.set(b[5], *port->SITEATTS, (*SITEATTS).v());
            a.set(b[6], *port->SITESEGATTS, (*SITESEGATTS).v());
        }
    }
    k = 0;
    for (auto [flag, port] :
         {std::pair<QV_STRINGPARAMETER*, QV_APPORT*>{&CATALYST_IN_HOT, &IN_H}, {&CATALYST_IN_COLD, &IN_C}}) {
        const Block b = catalystPorts[k++];
        if (Is(a, "Yes", *flag)) {
            a.set(b[0], *port->SITES, (*SITES).v());
            a.set(b[1], *port->CATATTS, (*CATATTS).v());
            a.set(b[2], *port->CATSITEATTS, (*CATSITEATTS).v());
        }
    }
}

// The exchanger's set of a name goes to the member of that name of `to`.
void QV_KORVEL::CopySet(Assignments& a, int stmt, QV_Container* to, const char* name) {
    if (!to) return;
    a.set(stmt, dynamic_cast<QV_Set*>(to->FindProperty(name)), dynamic_cast<QV_Set&>(*FindProperty(name)).v());
}

// The holdup volumes of a side that are dynamic take, in the statements of
// `rows`: the switches (true), then the sets of the exchanger's of the same
// names, then the scale factors. One volume takes them in a row, the inlet
// one from the first place, the outlet one after it; with both dynamic, each
// switch goes to both in turn, then the inlet volume's sets and scale
// factors, then the outlet's.
void QV_KORVEL::AssignHoldupSets(Assignments& a, const HalfMembers& s, const Block& group,
                                 const korvel::HoldupSets& g) {
    const bool in = s.inDynamic(a), out = s.outDynamic(a);
    if (!in && !out) return;
    const int setsPerVolume = g.PerVolume() - static_cast<int>(g.switches.size());
    // The places of the layout that the dynamic volumes take.
    const Block rows = (in != out ? (in ? g.InletAlone() : g.OutletAlone()) : g.Both()).In(group);
    auto setsOf = [&](int place, QV_KORVELDYNVOL* v) {
        for (const char* name : g.sets) CopySet(a, rows[place++], v, name);
        // A volume made by this very call is sized only after it: its
        // scale factors take their values on the next call.
        if (!g.scales || !v || !v->Sized()) return;
        const QV_StrSetValue names = Intersection((*v->POLSCALESET).v(), (*POLSCALESET).v());
        EachName(a, names, [&](const char* k) {
            if (QV_REALPARAMETER* f = POLSCALES.Find(k)) a.set(rows[place], v->POLSCALES.Find(k), f->v());
        });
    };
    auto on = [&](int place, QV_KORVELDYNVOL* v, const char* name) {
        if (v) a.set(rows[place], dynamic_cast<QV_LOGICALPARAMETER*>(v->FindProperty(name)), true);
    };
    QV_KORVELDYNVOL* inVol = s.inVol(a);
    QV_KORVELDYNVOL* outVol = s.outVol(a);
    if (in != out) {
        QV_KORVELDYNVOL* v = in ? inVol : outVol;
        int place = 0;
        for (const char* name : g.switches) on(place++, v, name);
        setsOf(place, v);
        return;
    }
    int place = 0;
    for (const char* name : g.switches) {
        on(place++, inVol, name);
        on(place++, outVol, name);
    }
    setsOf(place, inVol);
    setsOf(place + setsPerVolume, outVol);
}

// One half's attribute wiring, in its part: the attribute sets go to its
// single outlet, its outlet connections that carry no free water, its side
// model and its dynamic holdup volumes; the catalyst sets alone when its feed
// is flagged free of polymer and carries catalyst.
void QV_KORVEL::AssignAttributeWiring(Assignments& a, const HalfMembers& s, const Block& part) {
    // The sets of `names` to the single outlet, then to each product
    // connection, in the statements of `rows`: the outlet's first, then
    // the connections' (one for each set), two runs of places.
    auto ports = [&](const Block& rows, const auto& names) {
        constexpr int n = static_cast<int>(std::extent_v<std::remove_reference_t<decltype(names)>>);
        constexpr kv::Layout places{Block{0, 2 * n}.Covered(), {{0, n}, {n, n}}};
        const Block outlet = places.Rows(0, n).In(rows), connections = places.Rows(n, n).In(rows);
        if (kv::Connected(a, s.out)) {
            for (int k = 0; k < n; ++k) CopySet(a, outlet[k], &s.out, names[k]);
        }
        s.EachProductConnection(a, [&](QV_APPORT& c) {
            for (int k = 0; k < n; ++k) CopySet(a, connections[k], &c, names[k]);
        });
    };
    if (Is(a, "No", s.polymer)) {
        if (!Is(a, "Yes", s.catalyst)) return;
        ports(kCatalystPorts.In(part), kCatalystPortSets);
        AssignHoldupSets(a, s, kCatalystHoldups.In(part), kCatalystHoldupSets);
        return;
    }
    ports(kPolymerPorts.In(part), kPolymerPortSets);
    a.set(kSidePolymer.In(part)[0], *s.side.POLYMERPROP, true);
    a.set(kSideSegments.In(part)[0], *s.side.SEGMENTS, (*SEGMENTS).v());
    if (Is(a, "On", *DISTRIBUTION.GlobalLink()))
        AssignHoldupSets(a, s, kDistributionHoldups.In(part), kDistributionHoldupSets);
    if ((*SITES).v() == kv::EmptySet())
        AssignHoldupSets(a, s, kPlainHoldups.In(part), kPlainHoldupSets);
    else
        AssignHoldupSets(a, s, kSiteHoldups.In(part), kSiteHoldupSets);
}

// The local stream class and, with solids present, the substreams it calls
// for (an NC one on a mass basis, a CI one on a mole basis, each with or
// without a particle-size distribution), the sides whose feed carries
// solids, and the substream settings of those sides' ports.
bool QV_KORVEL::AssignStreamClass(Assignments& a) {
    a.set(kStreamClass[0], STREAMCLASS, std::string(GLOBALSTREAMCLASS.GlobalLink()->v()).c_str());
    a.set(kStreamClass[1], STREAMCLASS.VALID(), STREAMCLASSSET.GlobalLink()->v());
    a.set(kStreamClass[2], *PSDCI, 0);
    a.set(kStreamClass[3], *PSDNC, 0);
    a.set(kStreamClass[4], RHOM_NC_HOT, 1);
    a.set(kStreamClass[5], RHOM_NC_COLD, 1);
    if (!Is(a, "Yes", SOLIDSPRESENT)) return false;
    auto isClass = [&](const char* const* classes, int n) {
        for (int k = 0; k < n; ++k)
            if (Is(a, classes[k], STREAMCLASS)) return true;
        return false;
    };
    const char* const nc[] = {"MCINCPSD", "MIXCINC", "MIXNC", "MIXNCPSD"};
    const char* const ci[] = {"MCINCPSD", "MIXCINC", "MIXCISLD", "MIXCIPSD"};
    if (isClass(nc, 4)) {
        a.set(kStreamClass[6], *NCSOLIDS, "NC1");
        if (SetElementCount(kv::SetOf(NCSOLIDS).v()) > 0) a.set(kStreamClass[7], *NCSOLID, QV_IntSetValue(1, 1));
    }
    if (isClass(ci, 4)) {
        a.set(kStreamClass[8], *CISOLIDS, "CI1");
        if (SetElementCount(kv::SetOf(CISOLIDS).v()) > 0) a.set(kStreamClass[9], *CISOLID, QV_IntSetValue(1, 1));
    }
    if (Is(a, "MCINCPSD", STREAMCLASS)) {
        a.set(kStreamClass[10], *PSDCI, 1);
        a.set(kStreamClass[11], *PSDNC, 1);
    } else if (Is(a, "MIXCIPSD", STREAMCLASS)) {
        a.set(kStreamClass[12], *PSDCI, 1);
    } else if (Is(a, "MIXNCPSD", STREAMCLASS)) {
        a.set(kStreamClass[13], *PSDNC, 1);
    }
    // Each side's flag says whether its feed carries solids; it is given
    // either way, so that the guards below read this model's answer and not
    // the default the side holds until its own statements first run (a
    // guard that read that default would leave the side and its holdups
    // set up for solids that no round clears).
    auto feed = [&](QV_YESNO& nc, QV_YESNO& ci) { return Is(a, "Yes", nc) || Is(a, "Yes", ci) ? "Yes" : "No"; };
    a.set(kStreamClass[14], HOTSIDE.SOLIDSPRESENT, feed(NC_IN_FEED_HOT, CI_IN_FEED_HOT));
    a.set(kStreamClass[15], COLDSIDE.SOLIDSPRESENT, feed(NC_IN_FEED_COLD, CI_IN_FEED_COLD));
    // A port of a side with solids takes the substream settings, in the
    // statements of `rows`.
    auto substreams = [&](const Block& rows, QV_APPORT* port) {
        if (!port) return;
        a.set(rows[0], *port->NCSOLIDS, std::string((*NCSOLIDS).v()).c_str());
        a.set(rows[1], *port->NCSOLID, (*NCSOLID).v());
        a.set(rows[2], *port->PSDNC, (*PSDNC).v());
        a.set(rows[3], *port->CISOLIDS, std::string((*CISOLIDS).v()).c_str());
        a.set(rows[4], *port->CISOLID, (*CISOLID).v());
        a.set(rows[5], *port->PSDCI, (*PSDCI).v());
    };
    // A half's inlet, then its single outlet, then each product connection.
    for (korvel::Half h : {korvel::Half::Hot, korvel::Half::Cold}) {
        const HalfMembers s = korvel::MembersOf(*this, h);
        if (!Is(a, "Yes", s.side.SOLIDSPRESENT)) continue;
        const Block part = s.Part(kPortSubstreams);
        substreams(kInletSubstreams.In(part), &s.in);
        s.EachOutlet(a, [&](QV_APPORT& p, bool single) {
            substreams((single ? kOutletSubstreams : kConnectionSubstreams).In(part), &p);
        });
    }
    return true;
}

namespace {
// The element of an array for its keys where `held` says the array holds it,
// else null without a look-up. The solids statements reach arrays of ports
// and holdups that may not hold an element yet (a holdup made by this very
// call and a port before its own sizing have sized none, a component outside
// a port's list or an analysis has none): they test the object's sizing and
// the sets the array runs over, each set read once, and then look up through
// the array's own index.
template <class A, class... K>
auto FindHeld(bool held, A& array, K... keys) -> decltype(array.Find(keys...)) {
    return held ? array.Find(keys...) : nullptr;
}

// Whether an object's arrays over a substream hold its substream 1: the
// object has sized them and its substream set holds 1.
template <class Object>
bool HoldsSubstream(Object& o, QV_Set& substreams) {
    return o.Sized() && kv::HoldsInteger(substreams.v(), 1);
}

// Statement stmt for each element i of the exchanger's substream set: the
// element i of a holdup's inflow array (over the holdup's substream set)
// takes the value.
template <class Inflow>
void AssignEachSubstream(Assignments& a, int stmt, const QV_SetValue& solids, QV_KORVELDYNVOL& v,
                         QV_Set& substreams, Inflow& inflow, double value) {
    const bool sized = v.Sized();
    const NameSet held(a, substreams.v());
    EachInteger(a, solids, [&](int i) { a.set(stmt, FindHeld(sized && held.contains(i), inflow, i), value); });
}
}  // namespace

// The solids of one side, in its part: the holdup volumes that are dynamic
// learn the substreams, and the inlet holdup (the outlet one when it alone
// is dynamic) starts from the inflows of the side's inlet; the NC
// substream's statements, then the CI substream's.
void QV_KORVEL::AssignSideSolids(Assignments& a, const HalfMembers& s, const Block& part) {
    if (!Is(a, "Yes", s.side.SOLIDSPRESENT)) return;
    if ((*NCSOLID).v() != kv::EmptySet()) AssignNcSolids(a, s, part);
    if ((*CISOLID).v() != kv::EmptySet()) AssignCiSolids(a, s, part);
}

// The NC substream (mass basis), at kNcSubstream in the side's part.
void QV_KORVEL::AssignNcSolids(Assignments& a, const HalfMembers& s, const Block& part) {
    const QV_SetValue& solids = (*NCSOLID).v();
    a.set(kNcSubstream.set.In(part)[0], *s.side.NCSOLID, solids);
    const std::string list((*NCSOLIDS).v());
    auto setUp = [&](const Block& rows, QV_KORVELDYNVOL* v) {
        if (!v) return;
        a.set(rows[0], v->SOLIDSPRESENT, "Yes");
        a.set(rows[1], *v->NCSOLID, solids);
        a.set(rows[2], *v->NCSOLIDS, list.c_str());
        a.set(rows[3], *v->PSDNC, (*PSDNC).v());
    };
    QV_APPORT& port = s.in;
    auto* fm = FindHeld(HoldsSubstream(port, *port.NCSOLID), port.FM_NC, 1);
    const double f = fm ? fm->v() : 0;
    // The enthalpy inflow (GJ/hr) with the enthalpy of `from`, at stmt.
    auto enthalpy = [&](int stmt, QV_KORVELDYNVOL* v, QV_APPORT* from) {
        if (!v || !from || !fm) return;
        if (auto* h = FindHeld(HoldsSubstream(*from, *from->NCSOLID), from->HM_NC, 1))
            AssignEachSubstream(a, stmt, solids, *v, *v->NCSOLID, v->SIGMAFMHM_NC, f * h->v() * 0.001);
    };
    // The component, size-distribution and analysis inflows, places 1 to 7
    // of `rows` (place 0 the enthalpy inflow).
    // The port's substream 1 is there (its flow was found).
    auto sums = [&](const Block& rows, QV_KORVELDYNVOL* v) {
        if (!v || !fm) return;
        const bool sized = v->Sized();
        const NameSet portComps(a, kv::SetOf(port.NCSOLIDS).v());
        auto zm = [&](const char* c) { return FindHeld(portComps.contains(c), port.ZM_NC, 1, c); };
        const QV_SetValue& comps = kv::SetOf(NCSOLIDS).v();
        {
            const NameSet held(a, kv::SetOf(v->NCSOLIDS).v());
            EachName(a, comps, [&](const char* c) {
                if (auto* z = zm(c))
                    a.set(rows[1], FindHeld(sized && held.contains(c), v->SIGMAFMZM_NC, c), f * z->v());
            });
        }
        if ((*PSDNC).v() == 1) {
            const NameSet portIntervals(a, port.QV_PSD_NC_SET2.v());
            const NameSet held(a, v->QV_SIGMAFMPSD_NC_SET1.v());
            for (int k = 1, n = kv::intervalsOf(a, NINTERVALSNC); k <= n; ++k) {
                if (auto* w = FindHeld(portIntervals.contains(k), port.PSD_NC, 1, k))
                    a.set(rows[2], FindHeld(sized && held.contains(k), v->SIGMAFMPSD_NC, k), f * w->v());
            }
        }
        // The proximate, ultimate and sulfur analyses of the components
        // with a proximate analysis; all but the moisture itself (and the
        // general analysis) on a dry basis. The port and the holdup run
        // their analysis arrays over the flowsheet's analysis sets.
        const QV_SetValue& prox = PROXANALCOMPS.GlobalLink()->v();
        const bool moistureHeld = (PROXANALATTS.GlobalLink()->v() >= "MOISTURE") != 0;
        const NameSet ultComps(a, ULTANALCOMPS.GlobalLink()->v());
        const NameSet sulfComps(a, SULFANALCOMPS.GlobalLink()->v());
        kv::EachName(a, prox, [&](const char* c) {
            auto* z = zm(c);
            if (!z) return;
            auto* moist = FindHeld(moistureHeld, port.PROXANAL, 1, c, "MOISTURE");
            if (!moist) return;
            const double moisture = moist->v();
            const double fz = f * z->v(), dry = 1.0 - 0.01 * moisture;
            a.set(rows[3], FindHeld(sized, v->SIGMAFMZM_NC_PROX, c, "MOISTURE"), fz * moisture);
            auto analysis = [&](int stmt, bool covered, auto& from, auto& to, const SUValue& atts) {
                EachName(a, atts, [&](const char* att) {
                    if (auto* x = FindHeld(covered, from, 1, c, att))
                        a.set(stmt, FindHeld(sized && covered, to, c, att), fz * (x->v() * dry));
                });
            };
            QV_StrSetValue proxAtts(PROXANALATTS.GlobalLink()->v());
            proxAtts -= "ASH";
            proxAtts -= "MOISTURE";
            analysis(rows[4], true, port.PROXANAL, v->SIGMAFMZM_NC_PROX, proxAtts);
            QV_StrSetValue ultAtts(ULTANALATTS.GlobalLink()->v());
            ultAtts -= "SULFUR";
            analysis(rows[5], ultComps.contains(c), port.ULTANAL, v->SIGMAFMZM_NC_ULT, ultAtts);
            analysis(rows[6], sulfComps.contains(c), port.SULFANAL, v->SIGMAFMZM_NC_SULF,
                     SULFANALATTS.GlobalLink()->v());
        });
        const QV_SetValue& gen = GENANALCOMPS.GlobalLink()->v();
        const QV_SetValue& genAtts = GENANALATTS.GlobalLink()->v();
        kv::EachName(a, gen, [&](const char* c) {
            auto* z = zm(c);
            if (!z) return;
            EachName(a, genAtts, [&](const char* att) {
                if (auto* x = port.GENANAL.Find(1, c, att))
                    a.set(rows[7], FindHeld(sized, v->SIGMAFMZM_NC_GEN, c, att), f * z->v() * x->v());
            });
        });
    };
    SubstreamVariants(a, s, kNcSubstream, part, setUp, enthalpy, sums);
}

// The statements of one substream (Substream) in the variant the side's
// holdup modes select: both dynamic, the inlet holdup set up and given the
// inflows, then the outlet holdup set up; only the outlet one, set up and
// given the enthalpy of the single outlet, then of each outlet without free
// water (the last one stands), and the other inflows; only the inlet one,
// set up and given the inflows. setUp(rows, volume) takes the
// Substream::kSetUp statements of rows, enthalpy(stmt, ...) statement stmt
// and sums(rows, ...) the inflows of rows after its first, the enthalpy's.
template <class SetUp, class Enthalpy, class Sums>
void QV_KORVEL::SubstreamVariants(Assignments& a, const HalfMembers& s, const Substream& n, const Block& part,
                                  SetUp setUp, Enthalpy enthalpy, Sums sums) {
    switch (s.holdups(a)) {
        case korvel::HoldupCase::Both: {
            const Substream::Case c = n.Both();
            QV_KORVELDYNVOL* inVol = s.inVol(a);
            QV_KORVELDYNVOL* outVol = s.outVol(a);
            const Block inflows = c.inflows.In(part);
            setUp(c.setUp.In(part), inVol);
            enthalpy(inflows[0], inVol, &s.in);
            sums(inflows, inVol);
            setUp(c.outletSetUp.In(part), outVol);
            break;
        }
        case korvel::HoldupCase::OutletOnly: {
            const Substream::Case c = n.OutletOnly();
            QV_KORVELDYNVOL* outVol = s.outVol(a);
            const Block inflows = c.inflows.In(part);
            const int fromSingle = c.single.In(part)[0];
            setUp(c.setUp.In(part), outVol);
            s.EachOutlet(a, [&](QV_APPORT& p, bool single) {
                enthalpy(single ? fromSingle : inflows[0], outVol, &p);
            });
            sums(inflows, outVol);
            break;
        }
        case korvel::HoldupCase::InletOnly: {
            const Substream::Case c = n.InletOnly();
            QV_KORVELDYNVOL* inVol = s.inVol(a);
            const Block inflows = c.inflows.In(part);
            setUp(c.setUp.In(part), inVol);
            enthalpy(inflows[0], inVol, &s.in);
            sums(inflows, inVol);
            break;
        }
        case korvel::HoldupCase::None: break;
    }
}

// The CI substream (mole basis), at kCiSubstream in the side's part.
void QV_KORVEL::AssignCiSolids(Assignments& a, const HalfMembers& s, const Block& part) {
    const QV_SetValue& solids = (*CISOLID).v();
    a.set(kCiSubstream.set.In(part)[0], *s.side.CISOLID, solids);
    const std::string list((*CISOLIDS).v());
    auto setUp = [&](const Block& rows, QV_KORVELDYNVOL* v) {
        if (!v) return;
        a.set(rows[0], v->SOLIDSPRESENT, "Yes");
        a.set(rows[1], *v->CISOLID, solids);
        a.set(rows[2], *v->CISOLIDS, list.c_str());
        a.set(rows[3], *v->PSDCI, (*PSDCI).v());
    };
    QV_APPORT& port = s.in;
    auto* fc = FindHeld(HoldsSubstream(port, *port.CISOLID), port.F_CI, 1);
    const double f = fc ? fc->v() : 0;
    auto enthalpy = [&](int stmt, QV_KORVELDYNVOL* v, QV_APPORT* from) {
        if (!v || !from || !fc) return;
        if (auto* h = FindHeld(HoldsSubstream(*from, *from->CISOLID), from->H_CI, 1))
            AssignEachSubstream(a, stmt, solids, *v, *v->CISOLID, v->SIGMAFH_CI, f * h->v());
    };
    // The component and size-distribution inflows, places 1 and 2 of
    // `rows`, then the attribute families' (place 0 the enthalpy inflow).
    // The port's substream 1 is there (its flow was found).
    auto sums = [&](const Block& rows, QV_KORVELDYNVOL* v) {
        if (!v || !fc) return;
        const bool sized = v->Sized();
        const NameSet portComps(a, kv::SetOf(port.CISOLIDS).v());
        auto z = [&](const char* c) { return FindHeld(portComps.contains(c), port.Z_CI, 1, c); };
        const QV_SetValue& comps = kv::SetOf(CISOLIDS).v();
        {
            const NameSet held(a, kv::SetOf(v->CISOLIDS).v());
            EachName(a, comps, [&](const char* c) {
                if (auto* zc = z(c))
                    a.set(rows[1], FindHeld(sized && held.contains(c), v->SIGMAFZ_CI, c), f * zc->v());
            });
        }
        if ((*PSDCI).v() == 1) {
            const NameSet portIntervals(a, port.QV_PSD_CI_SET2.v());
            const NameSet held(a, v->QV_SIGMAFPSD_CI_SET1.v());
            for (int k = 1, n = kv::intervalsOf(a, NINTERVALSCI); k <= n; ++k) {
                if (auto* w = FindHeld(portIntervals.contains(k), port.PSD_CI, 1, k))
                    a.set(rows[2], FindHeld(sized && held.contains(k), v->SIGMAFPSD_CI, k),
                          f * s.mwInCi.v() * w->v());
            }
        }
        // Each attribute group: the molar flow of each of its components
        // times that component's molecular weight and attribute value. The
        // port and the holdup run the groups' arrays over the flowsheet's
        // sets of the group.
        const QV_SetValue& atts = CAUSRATTS.GlobalLink()->v();
        const bool weighed = Sized();
        const NameSet weights(a, kv::SetOf(CISOLIDS).v());
        auto attribute = [&](int stmt, QV_Global<QV_STRINGSET>& compsOf, auto& from, auto& to) {
            const QV_SetValue& with = compsOf.GlobalLink()->v();
            kv::EachName(a, with, [&](const char* c) {
                auto* zc = z(c);
                if (!zc) return;
                auto* mw = FindHeld(weighed && weights.contains(c), MWS_CI, c);
                if (!mw) return;
                EachName(a, atts, [&](const char* att) {
                    if (auto* x = from.Find(1, c, att))
                        a.set(stmt, FindHeld(sized, to, c, att), f * zc->v() * (mw->v() * x->v()));
                });
            });
        };
        int place = 3;
#define KORVEL_CAUSR_SUM(X, G) attribute(rows[place++], CAUSR##G##COMPS, port.CAUSR##G, v->SIGMAFZ_CI_CAUSR##G);
        KORVELDYNVOL_CAUSR(KORVEL_CAUSR_SUM, )
#undef KORVEL_CAUSR_SUM
    };
    SubstreamVariants(a, s, kCiSubstream, part, setUp, enthalpy, sums);
}

KV_EXPORT_MAIN_MODEL(QV_KORVEL, QV_GENERICMODEL)
