// The statements of the solids-carrying port, and the multi-stream port over
// it.
#include "ports/apport.h"

namespace {

// Size of a distribution: the switch (0 none, 1 on) times the interval
// count. Both come from user input: the product is formed without overflow
// and is empty when either factor is below 1 or the product lies beyond
// kv::kMaxIntervals (then the port's SetUpEquations fails: SizesInRange).
int intervalCount(int switchValue, int intervals) { return kv::distributionSize(switchValue, intervals); }

// The four statements of one substream from `stmt`: the upper and lower
// bounds of its temperatures, its fractions, its size distribution.
template <class Temperatures, class Fractions, class Distribution>
void assignSubstream(kv::Assignments& a, int stmt, QV_Set& solids, Temperatures& temps, Fractions& fractions,
                     QV_COMPONENTLISTNAME& list, Distribution& psd, QV_INTEGERPARAMETER& psdSwitch,
                     QV_Global<QV_INTEGERPARAMETER>& intervals, QV_Global<QV_REALPARAMETER>& tMax,
                     QV_Global<QV_REALPARAMETER>& tMin) {
    const QV_SetValue& ids = solids.v();
    kv::EachInteger(a, ids, [&](int k) { a.set(stmt, kv::upperOf(temps.Find(k)), tMax.GlobalLink()->v()); });
    kv::EachInteger(a, ids, [&](int k) { a.set(stmt + 1, kv::lowerOf(temps.Find(k)), tMin.GlobalLink()->v()); });
    const QV_SetValue& comps = kv::SetOf(list).v();
    kv::EachInteger(a, ids, [&](int k) {
        kv::EachName(a, comps, [&](const char* c) {
            a.set(stmt + 2, fractions.Find(k, c), 1.0 / kv::SetElementCount(comps));
        });
    });
    // The range is taken from the parameters at each solid, not from the
    // interval set; the divisor is read inside the loop, so an empty range
    // divides nothing.
    kv::EachInteger(a, ids, [&](int k) {
        const int n = intervalCount(psdSwitch.v(), intervals.GlobalLink()->v());
        for (int j = 1; j <= n; ++j)
            a.set(stmt + 3, psd.Find(k, j), 1.0 / static_cast<double>(intervals.GlobalLink()->v()));
    });
}

}  // namespace

// The port's own statements, after its globals' defaults: the interval
// sets, then the NC and the CI substream's four statements each.
constexpr kv::Block kIntervalSets = kv::Block::After(QV_APPORT::kGlobalStatements, 2);
constexpr kv::Block kSubstreams = kIntervalSets.Then(2 * 4);

void QV_APPORT::AssignIndexSets(kv::Assignments& a) {
    a.indexSet(kIntervalSets[0], QV_PSD_NC_SET2, intervalCount((*PSDNC).v(), NINTERVALSNC.GlobalLink()->v()));
    a.indexSet(kIntervalSets[1], QV_PSD_CI_SET2, intervalCount((*PSDCI).v(), NINTERVALSCI.GlobalLink()->v()));
}

void QV_APPORT::AssignBody(kv::Assignments& a) {
    assignSubstream(a, kSubstreams[0], *NCSOLID, T_NC, ZM_NC, NCSOLIDS, PSD_NC, *PSDNC, NINTERVALSNC, T_MAX, T_MIN);
    assignSubstream(a, kSubstreams[4], *CISOLID, T_CI, Z_CI, CISOLIDS, PSD_CI, *PSDCI, NINTERVALSCI, T_MAX, T_MIN);
}

bool QV_APPORT::SizesInRange(const kv::Read& r) {
    const bool nc = kv::distributionInRange(r.value(*PSDNC), r.value(*NINTERVALSNC.GlobalLink()));
    const bool ci = kv::distributionInRange(r.value(*PSDCI), r.value(*NINTERVALSCI.GlobalLink()));
    return OwnSizesInRange(r) && nc && ci;
}

template class QV_MULTIPORT<QV_APPORT>;
