// The exchanger's solid substreams, group 355: the molecular weights of the
// conventional-inert components, then for each half whose side carries
// solids the holdups' liquid molecular weights and the non-conventional (NC)
// substream: the outlets' property calls and links and the links through
// the holdups that the half's inlet and outlet modes make dynamic.
//
// An NC array of a port is indexed by the port's substream number, always 1;
// an array of a holdup's outflow or of the side model by the substream
// number n of the model's set where the statement loops over it. A holdup is
// element 1 of its array, which exists exactly when its mode is "Dynamic".
#include "exchanger/common.h"
#include "exchanger/main/half.h"
#include "exchanger/main/korvel.h"
#include "procedures/procedures.h"

#include <algorithm>
#include <vector>

using kv::ProcArgs;
using kv::ref;
using props::Is;
using X = kv::X;

namespace korvel {
namespace {

using exchanger::EachInt;
using exchanger::EachName;
using exchanger::EachPair;

constexpr int kGroup = 355;

void Eq(kv::Eqs& q, int stmt, const kv::Rel& r) { q.equation(kv::eqn(stmt), kGroup, r); }

// The intervals 1 .. a that 1 .. b holds too.
QV_IntSetValue SharedRange(int a, int b) { return QV_IntSetValue(1, std::min(a, b)); }

// The members of one half, whose statements the code names by their places
// in the half's part of kSolidsStatements, each in its block of places
// (statements.h): the same place in either half, save where the cold half
// writes in another order.
struct HalfOf : HalfMembers {
    // The half's number of the statement at `place`.
    int at(int place) const { return Part(kSolidsStatements)[place]; }
};

// The four NC analyses.
enum Analysis { Prox, Ult, Sulf, Gen };

// The flowsheet's NC sets, read once per half.
struct Sets {
    Sets(const kv::Read& r, QV_KORVEL& m);

    QV_IntSetValue nc;
    QV_StrSetValue comps;
    QV_StrSetValue analysisComps[4];
    QV_StrSetValue analysisAtts[4];
    std::vector<kv::NameSet> covered;  // analysisComps, for testing components against them
    QV_StrSetValue proxDry;  // the proximate attributes other than ash and moisture
    QV_StrSetValue ultDry;   // the ultimate attributes other than sulfur
    int intervals;
    bool psd;
};

Sets::Sets(const kv::Read& r, QV_KORVEL& m)
    : nc(r.value(*m.NCSOLID)),
      comps(r.value(kv::SetOf(m.NCSOLIDS))),
      analysisComps{QV_StrSetValue(r.value(*m.PROXANALCOMPS.GlobalLink())),
                    QV_StrSetValue(r.value(*m.ULTANALCOMPS.GlobalLink())),
                    QV_StrSetValue(r.value(*m.SULFANALCOMPS.GlobalLink())),
                    QV_StrSetValue(r.value(*m.GENANALCOMPS.GlobalLink()))},
      analysisAtts{QV_StrSetValue(r.value(*m.PROXANALATTS.GlobalLink())),
                   QV_StrSetValue(r.value(*m.ULTANALATTS.GlobalLink())),
                   QV_StrSetValue(r.value(*m.SULFANALATTS.GlobalLink())),
                   QV_StrSetValue(r.value(*m.GENANALATTS.GlobalLink()))},
      proxDry(kv::StrSetCopy(analysisAtts[Prox])),
      ultDry(kv::StrSetCopy(analysisAtts[Ult])),
      intervals(kv::intervalsOf(r, m.NINTERVALSNC)),
      psd(r.value(*m.PSDNC) == 1) {
    for (const QV_StrSetValue& k : analysisComps) covered.emplace_back(r, k);
    proxDry -= "ASH";
    proxDry -= "MOISTURE";
    ultDry -= "SULFUR";
}

// Whether an analysis covers component c. The analyses' rows run over the
// proximate components; a component that another analysis does not cover
// has no element in its arrays and no row in it (nor is it looked up).
bool Covers(const Sets& g, Analysis k, const char* c) { return g.covered[static_cast<size_t>(k)].contains(c); }

// The NC values of a stream: a port's (substream 1, whatever n) or a
// holdup's outflow (substream n). A missing holdup gives missing operands,
// and statements with them are skipped.
struct Stream {
    QV_APPORT* port = nullptr;
    QV_KORVELDYNVOL* vol = nullptr;

    X fm(int n) const { return pick(port ? &port->FM_NC : nullptr, vol ? &vol->OUT_P_FM_NC : nullptr, n); }
    X hm(int n) const { return pick(port ? &port->HM_NC : nullptr, vol ? &vol->OUT_P_HM_NC : nullptr, n); }
    X psd(int i) const {
        if (port) return ref(port->PSD_NC.Find(1, i));
        return ref(vol ? vol->OUT_P_PSD_NC.Find(i) : nullptr);
    }
    X zm(const char* c) const {
        if (port) return ref(port->ZM_NC.Find(1, c));
        return ref(vol ? vol->OUT_P_ZM_NC.Find(c) : nullptr);
    }
    X anal(Analysis k, const char* c, const char* a) const {
        if (port) {
            QV_ComponentAttributeISS* arrays[] = {&port->PROXANAL, &port->ULTANAL, &port->SULFANAL, &port->GENANAL};
            return ref(arrays[k]->Find(1, c, a));
        }
        if (!vol) return ref(static_cast<QV_VarParam*>(nullptr));
        QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>* arrays[] = {
            &vol->OUT_P_PROXANAL, &vol->OUT_P_ULTANAL, &vol->OUT_P_SULFANAL, &vol->OUT_P_GENANAL};
        return ref(arrays[k]->Find(c, a));
    }
    // The mass flow of component c.
    X mass(int n, const char* c) const { return fm(n) * zm(c); }
    // The dry fraction of component c: one less its moisture percentage.
    X dry(const char* c) const { return 1 - 0.01 * anal(Prox, c, "MOISTURE"); }

private:
    template <class P, class V>
    static X pick(P* portArray, V* volArray, int n) {
        if (portArray) return ref(portArray->Find(1));
        return ref(volArray ? volArray->Find(n) : nullptr);
    }
};

// The NC inflow terms of a holdup, which the exchanger supplies.
struct Inflow {
    QV_KORVELDYNVOL* vol;

    X hm(int n) const { return ref(vol ? vol->SIGMAFMHM_NC.Find(n) : nullptr); }
    X zm(const char* c) const { return ref(vol ? vol->SIGMAFMZM_NC.Find(c) : nullptr); }
    X psd(int i) const { return ref(vol ? vol->SIGMAFMPSD_NC.Find(i) : nullptr); }
    X anal(Analysis k, const char* c, const char* a) const {
        if (!vol) return ref(static_cast<QV_VarParam*>(nullptr));
        QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>* arrays[] = {
            &vol->SIGMAFMZM_NC_PROX, &vol->SIGMAFMZM_NC_ULT, &vol->SIGMAFMZM_NC_SULF, &vol->SIGMAFMZM_NC_GEN};
        return ref(arrays[k]->Find(c, a));
    }
};

// Element n of an array over a substream set (the side model's NC flows).
template <class A>
X Elem(A& array, int n) {
    return ref(array.Find(n));
}

// ---------------------------------------------------------------------------
// Holdup liquid molecular weights.

// 0 when the valid phases have a liquid, 1 when they have a liquid beside
// free water, -1 when they have none.
int LiquidForm(const kv::Read& r, QV_STRINGPARAMETER& phases) {
    if (Is(r, "Liquid-Only", phases) || Is(r, "Vapor-Liquid", phases) || Is(r, "Vapor-Liquid-Liquid", phases))
        return 0;
    if (Is(r, "Liquid-FreeWater", phases) || Is(r, "Vapor-Liquid-FreeWater", phases)) return 1;
    return -1;
}

// Each dynamic holdup takes its side's liquid (or liquid 1) molecular
// weight, at the places from kLiquidWeights: hot 0 or 1 for the inlet
// holdup and 2 or 3 for the outlet holdup; cold 0 or 2 for the inlet holdup
// and 1 or 3 for the outlet holdup. The holdup uses the weight in its
// solids outflow and defines it nowhere, so a cold holdup that is dynamic on
// its own is linked like a hot one.
void LiquidMolecularWeights(kv::Eqs& q, const HalfOf& s) {
    const int form = LiquidForm(q, s.validPhases);
    if (form < 0) return;
    auto link = [&](QV_KORVELDYNVOL* v, int stmt) {
        QV_VarParam* held = v ? (form ? &v->MWL1 : &v->MWL) : nullptr;
        Eq(q, stmt, ref(held) == ref(form ? s.side.MWL1 : s.side.MWL));
    };
    if (s.inDynamic(q)) link(s.inVol(q), s.at(kLiquidWeights[s.hot ? form : 2 * form]));
    if (s.outDynamic(q)) link(s.outVol(q), s.at(kLiquidWeights[s.hot ? 2 + form : 1 + 2 * form]));
}

// ---------------------------------------------------------------------------
// NC outlet property calls and links.

// The places of one outlet's statements (the single outlet's or a
// connection's) from kNcOutlets, and the ids of its two calls: the hot half
// writes them kind by kind over the outlets, the cold half outlet by outlet.
struct OutletOrdinals {
    int enthalpy, holdupVolume, density, volume, temperature;
    int enthalpyId, densityId;
};
constexpr OutletOrdinals kHotSingle = {0, 2, 4, 5, 8, 381652752, 381652416};
constexpr OutletOrdinals kHotConnection = {1, 3, 6, 7, 9, 381652080, 381654320};
constexpr OutletOrdinals kColdSingle = {0, 1, 2, 3, 4, 381569424, 381569872};
constexpr OutletOrdinals kColdConnection = {5, 6, 7, 8, 9, 381567408, 381565392};
consteval bool InOutlets(const OutletOrdinals& o) {
    for (int place : {o.enthalpy, o.holdupVolume, o.density, o.volume, o.temperature}) kNcOutlets.At(place);
    return true;
}
static_assert(InOutlets(kHotSingle) && InOutlets(kHotConnection) && InOutlets(kColdSingle) &&
              InOutlets(kColdConnection));

// A property call of the NC substream of port p: its temperature, pressure,
// mass fractions over the port's list and the four analyses over the
// flowsheet's sets, then the output.
template <class P>
void NcPropertyCall(kv::Eqs& q, QV_KORVEL& m, const Sets& g, QV_APPORT& p, int stmt, int id, QV_VarParam* output) {
    q.procedure<P>(kv::eqn(stmt), kGroup, id, &m.NCSOLIDS, [&](ProcArgs& a) {
        a.var(p.T);
        a.var(p.P);
        a.vector(q.value(kv::SetOf(p.NCSOLIDS)), [&](const char* c) { return p.ZM_NC.Find(1, c); });
        QV_ComponentAttributeISS* arrays[] = {&p.PROXANAL, &p.ULTANAL, &p.SULFANAL, &p.GENANAL};
        for (int k = 0; k < 4; ++k)
            a.matrix(g.analysisComps[k], g.analysisAtts[k],
                     [&](const char* c, const char* at) { return arrays[k]->Find(1, c, at); });
        a.var(output);
    });
}

void NcOutletEnthalpy(kv::Eqs& q, QV_KORVEL& m, const Sets& g, const HalfOf& s, QV_APPORT& p,
                      const OutletOrdinals& o) {
    NcPropertyCall<QVProc_PENTH_MASS_NCSOLID>(q, m, g, p, s.at(kNcOutlets[o.enthalpy]), o.enthalpyId,
                                              p.HM_NC.Find(1));
}

// The specific volume from the outlet holdup's density when it is dynamic,
// else from the half's density variable, which a density call on the
// outlet that the solids leave by gives (every outlet has their state).
void NcOutletVolume(kv::Eqs& q, QV_KORVEL& m, const Sets& g, const HalfOf& s, QV_APPORT& p,
                    const OutletOrdinals& o) {
    if (s.outDynamic(q)) {
        QV_KORVELDYNVOL* v = s.outVol(q);
        Eq(q, s.at(kNcOutlets[o.holdupVolume]), ref(p.VM_NC.Find(1)) == 0.001 / ref(v ? &v->RHOM_NC : nullptr));
        return;
    }
    if (s.Carries(q, p))
        NcPropertyCall<QVProc_PDENS_MASS_NCSOLID>(q, m, g, p, s.at(kNcOutlets[o.density]), o.densityId, &s.rhoNc);
    Eq(q, s.at(kNcOutlets[o.volume]), ref(p.VM_NC.Find(1)) == 0.001 / ref(s.rhoNc));
}

void NcOutletTemperature(kv::Eqs& q, const HalfOf& s, QV_APPORT& p, const OutletOrdinals& o) {
    Eq(q, s.at(kNcOutlets[o.temperature]), ref(p.T_NC.Find(1)) == ref(p.T));
}

// The outlets' statements from kNcOutlets: the hot half's kind by kind over
// the outlets, the cold half's outlet by outlet.
void NcOutlets(kv::Eqs& q, QV_KORVEL& m, const Sets& g, const HalfOf& s) {
    if (s.hot) {
        auto ordinals = [](bool single) -> const OutletOrdinals& { return single ? kHotSingle : kHotConnection; };
        s.EachOutlet(q, [&](QV_APPORT& p, bool single) { NcOutletEnthalpy(q, m, g, s, p, ordinals(single)); });
        s.EachOutlet(q, [&](QV_APPORT& p, bool single) { NcOutletVolume(q, m, g, s, p, ordinals(single)); });
        s.EachOutlet(q, [&](QV_APPORT& p, bool single) { NcOutletTemperature(q, s, p, ordinals(single)); });
        return;
    }
    s.EachOutlet(q, [&](QV_APPORT& p, bool single) {
        const OutletOrdinals& o = single ? kColdSingle : kColdConnection;
        NcOutletEnthalpy(q, m, g, s, p, o);
        NcOutletVolume(q, m, g, s, p, o);
        NcOutletTemperature(q, s, p, o);
    });
}

// ---------------------------------------------------------------------------
// Rows shared by the holdup cases.

// The inflow terms of holdup `to` from the feed port (the kFeedInflows
// places of `rows`): component masses, size intervals, the moisture and the
// dry proximate, ultimate and sulfur attributes per proximate component,
// and the general attributes. The ultimate and sulfur attributes take their
// components from the proximate analysis.
constexpr int kFeedInflows = 7;
void FeedInflows(kv::Eqs& q, const HalfOf& s, const Sets& g, const Inflow& to, const kv::Block& rows) {
    const Stream feed{&s.in};
    EachName(q, g.comps, [&](const char* c) { Eq(q, s.at(rows[0]), feed.mass(1, c) == to.zm(c)); });
    if (g.psd) {
        EachInt(q, QV_IntSetValue(1, g.intervals),
                [&](int i) { Eq(q, s.at(rows[1]), feed.fm(1) * feed.psd(i) == to.psd(i)); });
    }
    EachName(q, g.analysisComps[Prox], [&](const char* c) {
        Eq(q, s.at(rows[2]), feed.mass(1, c) * feed.anal(Prox, c, "MOISTURE") == to.anal(Prox, c, "MOISTURE"));
        auto dry = [&](int place, Analysis k, const SUValue& atts) {
            if (!Covers(g, k, c)) return;
            EachName(q, atts, [&](const char* a) {
                Eq(q, s.at(place), feed.mass(1, c) * (feed.anal(k, c, a) * feed.dry(c)) == to.anal(k, c, a));
            });
        };
        dry(rows[3], Prox, g.proxDry);
        dry(rows[4], Ult, g.ultDry);
        dry(rows[5], Sulf, g.analysisAtts[Sulf]);
    });
    EachPair(q, g.analysisComps[Gen], g.analysisAtts[Gen], [&](const char* c, const char* a) {
        Eq(q, s.at(rows[6]), feed.mass(1, c) * feed.anal(Gen, c, a) == to.anal(Gen, c, a));
    });
}

// The side model's NC inlet from a holdup's outflow (the two places of
// `rows`).
void SideInletFrom(kv::Eqs& q, const HalfOf& s, const Sets& g, const Stream& from, const kv::Block& rows) {
    EachInt(q, g.nc, [&](int n) { Eq(q, s.at(rows[0]), Elem(s.side.IN_F_FM_NC, 1) == from.fm(n)); });
    EachInt(q, g.nc, [&](int n) { Eq(q, s.at(rows[1]), Elem(s.side.IN_F_HM_NC, 1) == from.hm(n)); });
}

// The side model's NC outflow equals its inflow (the first of the three
// places of `rows`), and its NC enthalpy that of the outlet the solids
// leave by (the second for the single outlet, the third for a connection).
void SideOutlet(kv::Eqs& q, const HalfOf& s, const Sets& g, const kv::Block& rows) {
    Eq(q, s.at(rows[0]), Elem(s.side.OUT_F_FM_NC, 1) == Elem(s.side.IN_F_FM_NC, 1));
    s.EachOutlet(q, [&](QV_APPORT& p, bool single) {
        if (!s.Carries(q, p)) return;
        EachInt(q, g.nc, [&](int n) {
            Eq(q, s.at(rows[single ? 1 : 2]), Elem(s.side.OUT_F_HM_NC, n) == Stream{&p}.hm(1));
        });
    });
}

// The solids flow of outlet p: `source` for the outlet the solids leave by,
// none for every other.
kv::Rel OutletFlow(const kv::Read& r, const HalfOf& s, QV_APPORT& p, const X& source) {
    return s.Carries(r, p) ? Stream{&p}.fm(1) == source : Stream{&p}.fm(1) == 0;
}

// An outlet's links to a holdup's outflow, port member less holdup member:
// the components both lists hold, the size intervals both have, the
// proximate and ultimate attributes of one proximate component, the general
// and sulfur attributes, and the mass flow (OutletFlow); statements by
// their places.
struct OutletFromHoldup {
    kv::Eqs& q;
    const HalfOf& s;
    const Sets& g;
    QV_KORVELDYNVOL* vol;

    void components(QV_APPORT& p, int place) const {
        if (!vol) return;
        exchanger::EachShared(q, q.value(kv::SetOf(p.NCSOLIDS)), q.value(kv::SetOf(vol->NCSOLIDS)),
                              [&](const char* c) { Eq(q, s.at(place), Stream{&p}.zm(c) == from().zm(c)); });
    }
    void intervals(QV_APPORT& p, int place) const {
        EachInt(q, SharedRange(kv::distributionSize(q.value(*p.PSDNC), g.intervals), g.intervals),
                [&](int i) { Eq(q, s.at(place), Stream{&p}.psd(i) == from().psd(i)); });
    }
    void attribute(QV_APPORT& p, int place, Analysis k, const char* c, const char* a) const {
        if (!Covers(g, k, c)) return;
        Eq(q, s.at(place), Stream{&p}.anal(k, c, a) == from().anal(k, c, a));
    }
    void attributes(QV_APPORT& p, int place, Analysis k) const {
        EachPair(q, g.analysisComps[k], g.analysisAtts[k],
                 [&](const char* c, const char* a) { attribute(p, place, k, c, a); });
    }
    // General and sulfur attributes and the mass flow (the three places of
    // `rows`).
    void rest(QV_APPORT& p, const kv::Block& rows) const {
        attributes(p, rows[0], Gen);
        attributes(p, rows[1], Sulf);
        if (!vol) return;
        EachInt(q, q.value(*vol->NCSOLID), [&](int n) { Eq(q, s.at(rows[2]), OutletFlow(q, s, p, from().fm(n))); });
    }
    // All links of one outlet (the kAll places of `rows`, laid out in
    // kAllLinks): the components, the intervals, the proximate and ultimate
    // attributes, then the rest (the run kRest).
    static constexpr kv::Layout kAllLinks{kv::Block{0, 7}.Covered(), {{4, 3}}};
    static constexpr kv::Block kRest = kAllLinks.Rows(4, 3);
    static constexpr int kAll = kAllLinks.size;
    void all(QV_APPORT& p, const kv::Block& rows) const {
        components(p, rows[kAllLinks.At(0)]);
        if (g.psd) intervals(p, rows[kAllLinks.At(1)]);
        EachName(q, g.analysisComps[Prox], [&](const char* c) {
            EachName(q, g.analysisAtts[Prox], [&](const char* a) { attribute(p, rows[kAllLinks.At(2)], Prox, c, a); });
            EachName(q, g.analysisAtts[Ult], [&](const char* a) { attribute(p, rows[kAllLinks.At(3)], Ult, c, a); });
        });
        rest(p, kRest.In(rows));
    }
    Stream from() const { return Stream{nullptr, vol}; }
};

// ---------------------------------------------------------------------------
// The four holdup cases.

// Both holdups dynamic (kNcBothHoldups): the feed fills the inlet holdup,
// whose outflow feeds the side model and fills the outlet holdup; the side
// model's outflow carries the enthalpy into the outlet holdup, whose
// outflow the outlets take.
void NcBothHoldups(kv::Eqs& q, const HalfOf& s, const Sets& g) {
    constexpr kv::Layout b(kNcBothHoldups, {{4, kFeedInflows}, {11, 2}, {14, 3}, {23, 3}, {26, 3}, {29, 3}, {32, 3},
                                            {35, 3}, {38, 3}, {41, 3}});
    const Stream feed{&s.in}, inHeld{nullptr, s.inVol(q)}, outHeld{nullptr, s.outVol(q)};
    const Inflow in{s.inVol(q)}, out{s.outVol(q)};
    EachInt(q, g.nc, [&](int n) { Eq(q, s.at(b.At(0)), 0.001 * (feed.fm(1) * inHeld.hm(n)) == in.hm(n)); });
    EachInt(q, g.nc, [&](int n) { Eq(q, s.at(b.At(1)), 0.001 * (feed.fm(1) * feed.hm(1)) == in.hm(n)); });
    // A statement for every substream element, then the outlet holdup's
    // outflow linked to every outlet (the three places of `rows`: the first,
    // then the second for the single outlet, the third for each connection).
    auto linked = [&](const kv::Block& rows, auto sum, auto link) {
        EachInt(q, g.nc, [&](int n) { Eq(q, s.at(rows[0]), sum(n)); });
        s.EachOutlet(q, [&](QV_APPORT& p, bool single) { Eq(q, s.at(rows[single ? 1 : 2]), link(Stream{&p})); });
    };
    s.EachOutlet(q, [&](QV_APPORT& p, bool single) {
        if (!s.Carries(q, p)) return;
        EachInt(q, g.nc,
                [&](int n) { Eq(q, s.at(single ? b.At(2) : b.At(3)), outHeld.hm(n) == Stream{&p}.hm(1)); });
    });
    FeedInflows(q, s, g, in, b.Rows(4, kFeedInflows));
    SideInletFrom(q, s, g, inHeld, b.Rows(11, 2));
    EachInt(q, g.nc, [&](int n) {
        Eq(q, s.at(b.At(13)), 0.001 * (Elem(s.side.OUT_F_FM_NC, 1) * Elem(s.side.OUT_F_HM_NC, 1)) == out.hm(n));
    });
    SideOutlet(q, s, g, b.Rows(14, 3));
    s.EachOutlet(q, [&](QV_APPORT& p, bool single) {
        EachInt(q, g.nc, [&](int n) {
            Eq(q, s.at(single ? b.At(17) : b.At(18)),
               s.Carries(q, p) ? outHeld.fm(n) == Stream{&p}.fm(1) : Stream{&p}.fm(1) == 0);
        });
    });
    // Ash and sulfur, which no inflow term carries, straight from the
    // outlet holdup's outflow.
    EachName(q, g.analysisComps[Prox], [&](const char* c) {
        s.EachOutlet(q, [&](QV_APPORT& p, bool single) {
            const Stream port{&p};
            Eq(q, s.at(single ? b.At(19) : b.At(21)), port.anal(Prox, c, "ASH") == outHeld.anal(Prox, c, "ASH"));
            if (Covers(g, Ult, c))
                Eq(q, s.at(single ? b.At(20) : b.At(22)),
                   port.anal(Ult, c, "SULFUR") == outHeld.anal(Ult, c, "SULFUR"));
        });
    });
    // The outlet holdup's inflow terms from the inlet holdup's outflow, each
    // followed by the outlets' links to the outlet holdup's outflow.
    EachName(q, g.comps, [&](const char* c) {
        linked(
            b.Rows(23, 3), [&](int n) { return out.zm(c) == inHeld.mass(n, c); },
            [&](const Stream& p) { return outHeld.zm(c) == p.zm(c); });
    });
    if (g.psd) {
        EachInt(q, QV_IntSetValue(1, g.intervals), [&](int i) {
            linked(
                b.Rows(26, 3), [&](int n) { return out.psd(i) == inHeld.fm(n) * inHeld.psd(i); },
                [&](const Stream& p) { return outHeld.psd(i) == p.psd(i); });
        });
    }
    auto attribute = [&](const kv::Block& rows, Analysis k, const char* c, const char* a, auto sum) {
        linked(rows, sum, [&](const Stream& p) { return outHeld.anal(k, c, a) == p.anal(k, c, a); });
    };
    EachName(q, g.analysisComps[Prox], [&](const char* c) {
        attribute(b.Rows(29, 3), Prox, c, "MOISTURE", [&](int n) {
            return out.anal(Prox, c, "MOISTURE") == inHeld.mass(n, c) * inHeld.anal(Prox, c, "MOISTURE");
        });
        auto dry = [&](const kv::Block& rows, Analysis k, const SUValue& atts) {
            if (!Covers(g, k, c)) return;
            EachName(q, atts, [&](const char* a) {
                attribute(rows, k, c, a, [&](int n) {
                    return out.anal(k, c, a) == inHeld.mass(n, c) * (inHeld.anal(k, c, a) * inHeld.dry(c));
                });
            });
        };
        dry(b.Rows(32, 3), Prox, g.proxDry);
        dry(b.Rows(35, 3), Ult, g.ultDry);
        dry(b.Rows(38, 3), Sulf, g.analysisAtts[Sulf]);
    });
    EachPair(q, g.analysisComps[Gen], g.analysisAtts[Gen], [&](const char* c, const char* a) {
        attribute(b.Rows(41, 3), Gen, c, a,
                  [&](int n) { return out.anal(Gen, c, a) == inHeld.mass(n, c) * inHeld.anal(Gen, c, a); });
    });
}

// Only the outlet holdup dynamic (kNcOutletHoldup): the feed fills the
// outlet holdup, whose outflow feeds the side model and the outlets. The
// hot half links the outlets kind by kind, the cold half outlet by outlet
// (the places 15 to 21 of the form for the single outlet, 22 to 28 for
// each connection).
void NcOutletHoldupOnly(kv::Eqs& q, const HalfOf& s, const Sets& g) {
    // The places from 15 on: the hot half's, kind by kind, or the cold
    // half's, a run per outlet.
    constexpr kv::Layout b(kNcOutletHoldup, {{3, kFeedInflows}, {10, 2}, {12, 3}});
    constexpr int rest = OutletFromHoldup::kRest.size, all = OutletFromHoldup::kAll;
    constexpr auto hot = b.With({{23, rest}, {26, rest}});
    constexpr auto cold = b.With({{15, all}, {22, all}});
    const Stream feed{&s.in}, held{nullptr, s.outVol(q)};
    const Inflow to{s.outVol(q)};
    EachInt(q, g.nc, [&](int n) { Eq(q, s.at(b.At(0)), 0.001 * (feed.fm(1) * held.hm(n)) == to.hm(n)); });
    s.EachOutlet(q, [&](QV_APPORT& p, bool single) {
        if (!s.Carries(q, p)) return;
        EachInt(q, g.nc, [&](int n) {
            Eq(q, s.at(single ? b.At(1) : b.At(2)), 0.001 * (feed.fm(1) * Stream{&p}.hm(1)) == to.hm(n));
        });
    });
    FeedInflows(q, s, g, to, b.Rows(3, kFeedInflows));
    SideInletFrom(q, s, g, held, b.Rows(10, 2));
    SideOutlet(q, s, g, b.Rows(12, 3));

    const OutletFromHoldup links{q, s, g, s.outVol(q)};
    if (!s.hot) {
        constexpr kv::Block outlet = cold.Rows(15, all), connection = cold.Rows(22, all);
        s.EachOutlet(q, [&](QV_APPORT& p, bool single) { links.all(p, single ? outlet : connection); });
        return;
    }
    s.EachOutlet(q, [&](QV_APPORT& p, bool single) { links.components(p, single ? hot.At(15) : hot.At(16)); });
    if (g.psd)
        s.EachOutlet(q, [&](QV_APPORT& p, bool single) { links.intervals(p, single ? hot.At(17) : hot.At(18)); });
    EachName(q, g.analysisComps[Prox], [&](const char* c) {
        EachName(q, g.analysisAtts[Prox], [&](const char* a) {
            s.EachOutlet(
                q, [&](QV_APPORT& p, bool single) { links.attribute(p, single ? hot.At(19) : hot.At(20), Prox, c, a); });
        });
        EachName(q, g.analysisAtts[Ult], [&](const char* a) {
            s.EachOutlet(
                q, [&](QV_APPORT& p, bool single) { links.attribute(p, single ? hot.At(21) : hot.At(22), Ult, c, a); });
        });
    });
    s.EachOutlet(q,
                 [&](QV_APPORT& p, bool single) { links.rest(p, single ? hot.Rows(23, rest) : hot.Rows(26, rest)); });
}

// Only the inlet holdup dynamic (kNcInletHoldup): the feed fills the inlet
// holdup, whose outflow feeds the side model and the outlets.
void NcInletHoldupOnly(kv::Eqs& q, const HalfOf& s, const Sets& g) {
    constexpr int all = OutletFromHoldup::kAll;
    constexpr kv::Layout b(kNcInletHoldup, {{2, kFeedInflows}, {9, 2}, {11, 3}, {14, all}, {21, all}});
    const Stream feed{&s.in}, held{nullptr, s.inVol(q)};
    const Inflow to{s.inVol(q)};
    EachInt(q, g.nc, [&](int n) { Eq(q, s.at(b.At(0)), 0.001 * (feed.fm(1) * held.hm(n)) == to.hm(n)); });
    EachInt(q, g.nc, [&](int n) { Eq(q, s.at(b.At(1)), 0.001 * (feed.fm(1) * feed.hm(1)) == to.hm(n)); });
    FeedInflows(q, s, g, to, b.Rows(2, kFeedInflows));
    SideInletFrom(q, s, g, held, b.Rows(9, 2));
    SideOutlet(q, s, g, b.Rows(11, 3));
    const OutletFromHoldup links{q, s, g, s.inVol(q)};
    s.EachOutlet(q, [&](QV_APPORT& p, bool single) { links.all(p, single ? b.Rows(14, all) : b.Rows(21, all)); });
}

// No holdup dynamic (kNcNoHoldup): every outlet takes the feed's state,
// the outlet the solids leave by the feed's flow, and the side model's
// outflow is that outlet's; the side model's inflow is the feed's. Each
// analysis runs over its own components.
void NcNoHoldup(kv::Eqs& q, const HalfOf& s, const Sets& g) {
    constexpr kv::Layout b(kNcNoHoldup, {{0, 9}, {9, 9}});
    const Stream feed{&s.in};
    s.EachOutlet(q, [&](QV_APPORT& p, bool single) {
        const kv::Block rows = single ? b.Rows(0, 9) : b.Rows(9, 9);
        const Stream port{&p};
        exchanger::EachShared(q, q.value(kv::SetOf(p.NCSOLIDS)), q.value(kv::SetOf(s.in.NCSOLIDS)),
                              [&](const char* c) { Eq(q, s.at(rows[0]), port.zm(c) == feed.zm(c)); });
        if (g.psd) {
            EachInt(q, SharedRange(kv::distributionSize(q.value(*p.PSDNC), g.intervals),
                                kv::distributionSize(q.value(*s.in.PSDNC), g.intervals)),
                    [&](int i) { Eq(q, s.at(rows[1]), port.psd(i) == feed.psd(i)); });
        }
        const Analysis order[] = {Prox, Ult, Gen, Sulf};
        for (int j = 0; j < 4; ++j) {
            const Analysis k = order[j];
            EachPair(q, g.analysisComps[k], g.analysisAtts[k], [&](const char* c, const char* a) {
                Eq(q, s.at(rows[2 + j]), port.anal(k, c, a) == feed.anal(k, c, a));
            });
        }
        Eq(q, s.at(rows[6]), OutletFlow(q, s, p, feed.fm(1)));
        if (!s.Carries(q, p)) return;
        Eq(q, s.at(rows[7]), Elem(s.side.OUT_F_FM_NC, 1) == port.fm(1));
        Eq(q, s.at(rows[8]), Elem(s.side.OUT_F_HM_NC, 1) == port.hm(1));
    });
    Eq(q, s.at(b.At(18)), Elem(s.side.IN_F_FM_NC, 1) == feed.fm(1));
    Eq(q, s.at(b.At(19)), Elem(s.side.IN_F_HM_NC, 1) == feed.hm(1));
}

}  // namespace

void SolidsMolecularWeights(QV_KORVEL& m, kv::Eqs& q) {
    if (!Is(q, "Yes", m.SOLIDSPRESENT) || q.value(*m.CISOLID).SetSize() == 0) return;
    q.procedure<QVProc_PMOLWEIGHTS>(kv::eqn(kSolidsWeightStatements.first), kGroup, 381653760, &m.CISOLIDS,
                                    [&](ProcArgs& a) {
                                        a.vector(q.value(kv::SetOf(m.CISOLIDS)),
                                                 [&](const char* c) { return m.MWS_CI.Find(c); });
                                    });
}

void Solids(QV_KORVEL& m, kv::Eqs& q, Half h) {
    if (!Is(q, "Yes", m.SOLIDSPRESENT)) return;
    const HalfOf s{MembersOf(m, h)};
    if (!Is(q, "Yes", s.side.SOLIDSPRESENT)) return;
    LiquidMolecularWeights(q, s);
    // The conventional-inert sub-block reads the half's holdup modes from the
    // model itself, as the non-conventional one does.
    if (q.value(*m.NCSOLID).SetSize() != 0) NcSolids(m, q, h);
    if (q.value(*m.CISOLID).SetSize() != 0) CiSolids(m, q, h);
}

void NcSolids(QV_KORVEL& m, kv::Eqs& q, Half h) {
    const HalfOf s{MembersOf(m, h)};
    const Sets g(q, m);
    NcOutlets(q, m, g, s);
    switch (s.holdups(q)) {
        case HoldupCase::Both: NcBothHoldups(q, s, g); break;
        case HoldupCase::OutletOnly: NcOutletHoldupOnly(q, s, g); break;
        case HoldupCase::InletOnly: NcInletHoldupOnly(q, s, g); break;
        case HoldupCase::None: NcNoHoldup(q, s, g); break;
    }
}

}  // namespace korvel
