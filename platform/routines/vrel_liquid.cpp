// "vrel": the rigorous liquid and free-water routines. A liquid mixes
// ideally (liquid.h); the free-water liquid is pure water. The polymer forms
// take the liquid's polymer attributes after the composition; the databank
// holds no segment data, so the attributes are checked (finite, not
// negative) and leave the liquid's properties as they are.
#include "liquid.h"
#include "routine.h"

#include <vector>

namespace {

using qvr::Call;
using qvr::Component;
using qvr::Finite;

using qvr::ValidState;

// A liquid at T, P (arguments 0 and 1) and the composition of argument 2.
struct Mixture {
    std::vector<const Component*> comps;
    std::vector<qvr::LiquidProps> pure;
    std::vector<double> x;
    double t = 0, p = 0;
    double v = 0, dvdt = 0, dvdp = 0, h = 0, dhdt = 0, dhdp = 0;

    bool Read(const Call& c) {
        t = c.In(0);
        p = c.In(1);
        if (!ValidState(t, p) || !qvr::BracketComponents(c.InDim(0), comps)) return false;
        for (size_t i = 0; i < comps.size(); ++i) {
            const double xi = c.In(2, static_cast<long long>(i));
            if (!Finite(xi)) return false;
            x.push_back(xi);
            pure.push_back(qvr::PureLiquid(*comps[i], t, p));
            const qvr::LiquidProps& l = pure.back();
            v += xi * l.v;
            dvdt += xi * l.dvdt;
            dvdp += xi * l.dvdp;
            h += xi * l.h;
            dhdt += xi * l.dhdt;
            dhdp += xi * l.dhdp;
        }
        return true;
    }
};

bool Density(Call& c) {
    Mixture m;
    if (!m.Read(c)) return false;
    if (m.v <= 0)
        return qvr::Fail("the liquid has no positive volume at " + qvr::Number(m.t) + " C and " + qvr::Number(m.p) +
                         " bar (its composition gives " + qvr::Number(m.v) + " m3/kmol)");
    c.SetOut(0, 1.0 / m.v);
    if (c.WantsDerivatives()) {
        const double v2 = m.v * m.v;
        c.SetDerivative(0, 0, -m.dvdt / v2);
        c.SetDerivative(0, 1, -m.dvdp / v2);
        for (size_t i = 0; i < m.comps.size(); ++i) c.SetDerivative(0, 2 + static_cast<long long>(i), -m.pure[i].v / v2);
    }
    return true;
}

bool Enthalpy(Call& c) {
    Mixture m;
    if (!m.Read(c)) return false;
    c.SetOut(0, m.h);
    if (c.WantsDerivatives()) {
        c.SetDerivative(0, 0, m.dhdt);
        c.SetDerivative(0, 1, m.dhdp);
        for (size_t i = 0; i < m.comps.size(); ++i) c.SetDerivative(0, 2 + static_cast<long long>(i), m.pure[i].h);
    }
    return true;
}

bool LiquidWaterK(Call& c) {
    Mixture m;
    if (!m.Read(c)) return false;
    c.SetOut(0, qvr::LiquidWaterK(m.comps, m.x.data(), m.t, m.p));
    return true;
}

// The free-water liquid at T and P.
bool WaterDensity(Call& c) {
    const double t = c.In(0), p = c.In(1);
    if (!ValidState(t, p)) return false;
    const qvr::LiquidProps w = qvr::PureLiquid(qvr::Water(), t, p);
    c.SetOut(0, 1.0 / w.v);
    if (c.WantsDerivatives()) {
        c.SetDerivative(0, 0, -w.dvdt / (w.v * w.v));
        c.SetDerivative(0, 1, -w.dvdp / (w.v * w.v));
    }
    return true;
}

bool WaterEnthalpy(Call& c) {
    const double t = c.In(0), p = c.In(1);
    if (!ValidState(t, p)) return false;
    const qvr::LiquidProps w = qvr::PureLiquid(qvr::Water(), t, p);
    c.SetOut(0, w.h);
    if (c.WantsDerivatives()) {
        c.SetDerivative(0, 0, w.dhdt);
        c.SetDerivative(0, 1, w.dhdp);
    }
    return true;
}

// T, P, x, ZMOM, SFLOW over the segments, SMOM.
template <qvr::Body PLAIN>
bool Polymer(Call& c) {
    return qvr::PolymerAttributesValid(c, 3, 1) && PLAIN(c);
}

}  // namespace

QV_ROUTINE(ZU55ZI_gpidlmx, 3, Density)
QV_ROUTINE(ZU55ZI_gpidlhx, 3, Enthalpy)
QV_ROUTINE(ZU55ZI_gpiklw, 3, LiquidWaterK)
QV_ROUTINE(ZU55ZI_gpidlmw, 2, WaterDensity)
QV_ROUTINE(ZU55ZI_gpidlhw, 2, WaterEnthalpy)
QV_ROUTINE(ZU55ZI_gpipden, 6, Polymer<Density>)
QV_ROUTINE(ZU55ZI_gpipenth, 6, Polymer<Enthalpy>)
QV_ROUTINE(ZU55ZI_gpipklw, 6, Polymer<LiquidWaterK>)
