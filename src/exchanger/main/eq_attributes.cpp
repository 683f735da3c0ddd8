// The polymer and catalyst attributes of each half of the exchanger: the
// side model's polymer moments taken from the feed, and the attributes
// carried from the inlet port, through the holdups the modes switch on, to
// the single outlet port and every multi-stream connection.
#include "exchanger/main/half.h"

#include "exchanger/common.h"
#include "exchanger/main/korvel.h"
#include "exchanger/moments.h"
#include "ports/material_ports.h"
#include "properties/common.h"

#include <cstdio>
#include <initializer_list>
#include <optional>

using kv::ref;
using props::Is;
namespace moments = exchanger::moments;

namespace korvel {
namespace {

// The group of all the half's statements: the cold half's is the next.
int Group(const HalfMembers& h) { return h.hot ? 353 : 354; }

// Whether a set holds a name, or an integer. The sets here are read
// through the pass's reader.
bool Holds(const kv::Read& r, QV_Set& set, const char* key) { return kv::StringInSet(key, r.value(set)) != 0; }
bool Holds(const kv::Read& r, QV_Set& set, int key) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", key);
    return Holds(r, set, text);
}

// f(key) for every element of `down` that `up` also holds, in the order of
// `down`: the intersection of a downstream station's set with the
// upstream station's set of the same name.
template <class F>
void EachNameOfBoth(const kv::Read& r, QV_Set& down, QV_Set& up, F f) {
    const SUValue& d = r.value(down);
    const kv::NameSet held(r, r.value(up));
    kv::EachName(r, d, [&](const char* k) {
        if (held.contains(k)) f(k);
    });
}
template <class F>
void EachIntOfBoth(const kv::Read& r, QV_Set& down, QV_Set& up, F f) {
    const SUValue& d = r.value(down);
    const kv::NameSet held(r, r.value(up));
    kv::EachInteger(r, d, [&](int k) {
        if (held.contains(k)) f(k);
    });
}

// The attribute arrays of a station as one side of a link sees them.
struct Arrays {
    QV_PolAttributesS& polScalar;
    QV_PolAttributesSS& polSeg;
    QV_PolAttributesIS& polSite;
    QV_PolAttributesSIS& polSiteSeg;
    QV_PolAttributesS& catScalar;
    QV_PolAttributesIS& catSite;
    QV_PosLargeI& w;
};

// A station of the carry chain: a port, or a holdup volume whose stream
// enters through its IN_F_ arrays and leaves through its OUT_P_ arrays.
// Ports and volumes name their index sets alike.
struct Station {
    QV_Set& segments;
    QV_Set& sites;
    QV_Set& atts;
    QV_Set& segAtts;
    QV_Set& siteAtts;
    QV_Set& siteSegAtts;
    QV_Set& catAtts;
    QV_Set& catSiteAtts;
    QV_Set& rset;
    Arrays entering;
    Arrays leaving;
};

template <class S>
Station StationOf(S& s, const Arrays& entering, const Arrays& leaving) {
    return {*s.SEGMENTS, *s.SITES,       *s.ATTS, *s.SEGATTS, *s.SITEATTS, *s.SITESEGATTS,
            *s.CATATTS,  *s.CATSITEATTS, *s.RSET, entering,    leaving};
}
Station Port(QV_APPORT& p) {
    const Arrays a{p.POLSCALAR, p.POLSEG, p.POLSITE, p.POLSITESEG, p.CATSCALAR, p.CATSITE, p.W};
    return StationOf(p, a, a);
}
Station Volume(QV_KORVELDYNVOL& v) {
    return StationOf(v,
                     {v.IN_F_POLSCALAR, v.IN_F_POLSEG, v.IN_F_POLSITE, v.IN_F_POLSITESEG, v.IN_F_CATSCALAR,
                      v.IN_F_CATSITE, v.IN_F_W},
                     {v.OUT_P_POLSCALAR, v.OUT_P_POLSEG, v.OUT_P_POLSITE, v.OUT_P_POLSITESEG, v.OUT_P_CATSCALAR,
                      v.OUT_P_CATSITE, v.OUT_P_W});
}

enum class Kind { CatScalar, CatSite, PolScalar, PolSeg, PolSite, PolSiteSeg, W };

// The link of one kind from upstream station u to downstream station d: for
// every key that both stations' index sets hold, d's entering element minus
// u's leaving element.
void Link(kv::Eqs& q, int stmt, int group, Kind kind, const Station& d, const Station& u) {
    auto eq = [&](QV_VarParam* down, QV_VarParam* up) { q.equation(kv::eqn(stmt), group, ref(down) == ref(up)); };
    const Arrays &to = d.entering, &from = u.leaving;
    // Attributes by name, and by site and name.
    auto scalar = [&](QV_Set& dAtts, QV_Set& uAtts, QV_PolAttributesS& down, QV_PolAttributesS& up) {
        EachNameOfBoth(q, dAtts, uAtts, [&](const char* a) { eq(down.Find(a), up.Find(a)); });
    };
    auto perSite = [&](QV_Set& dAtts, QV_Set& uAtts, QV_PolAttributesIS& down, QV_PolAttributesIS& up) {
        EachIntOfBoth(q, d.sites, u.sites, [&](int s) {
            EachNameOfBoth(q, dAtts, uAtts, [&](const char* a) { eq(down.Find(s, a), up.Find(s, a)); });
        });
    };
    switch (kind) {
        case Kind::CatScalar: scalar(d.catAtts, u.catAtts, to.catScalar, from.catScalar); break;
        case Kind::CatSite: perSite(d.catSiteAtts, u.catSiteAtts, to.catSite, from.catSite); break;
        case Kind::PolScalar: scalar(d.atts, u.atts, to.polScalar, from.polScalar); break;
        case Kind::PolSite: perSite(d.siteAtts, u.siteAtts, to.polSite, from.polSite); break;
        case Kind::PolSeg:
            EachNameOfBoth(q, d.segments, u.segments, [&](const char* g) {
                EachNameOfBoth(q, d.segAtts, u.segAtts,
                               [&](const char* a) { eq(to.polSeg.Find(g, a), from.polSeg.Find(g, a)); });
            });
            break;
        case Kind::PolSiteSeg:
            EachNameOfBoth(q, d.segments, u.segments, [&](const char* g) {
                EachIntOfBoth(q, d.sites, u.sites, [&](int s) {
                    EachNameOfBoth(q, d.siteSegAtts, u.siteSegAtts, [&](const char* a) {
                        eq(to.polSiteSeg.Find(g, s, a), from.polSiteSeg.Find(g, s, a));
                    });
                });
            });
            break;
        case Kind::W:
            EachIntOfBoth(q, d.rset, u.rset, [&](int r) { eq(to.w.Find(r), from.w.Find(r)); });
            break;
    }
}

// A dynamic holdup volume of the half as a station: element 1 of its
// array, which exists exactly while its mode is dynamic.
std::optional<Station> HoldupStation(QV_KORVELDYNVOL* v) {
    if (v) return Volume(*v);
    return std::nullopt;
}

// The carry chain of a family of kinds from the inlet port to the outlets.
// The modes select one of four routes: straight through, through the inlet
// holdup, through the outlet holdup, or through both in series. The routes'
// steps are numbered one after the other (2, 3, 3 and 4 steps), each step
// one statement per kind in the family's order; the single outlet port is
// fed only while it is connected, and every multi-stream connection that
// does not carry free water is fed, all kinds of one connection before the
// next.
void Chain(kv::Eqs& q, const HalfMembers& h, const kv::Block& chain, std::initializer_list<Kind> kinds) {
    const int perStep = static_cast<int>(kinds.size());
    const kv::Block rows = chain.In(h.Part(kAttributeStatements));
    auto links = [&](int step, const std::optional<Station>& d, const std::optional<Station>& u) {
        if (!d || !u) return;  // a dynamic holdup whose element is missing
        int place = step * perStep;
        for (Kind k : kinds) Link(q, rows[place++], Group(h), k, *d, *u);
    };
    auto toOutlets = [&](int step, const std::optional<Station>& u) {
        h.EachOutlet(q, [&](QV_APPORT& p, bool single) { links(single ? step : step + 1, Port(p), u); });
    };
    const std::optional<Station> in = Port(h.in);
    switch (h.holdups(q)) {
        case HoldupCase::None: toOutlets(0, in); break;
        case HoldupCase::InletOnly: {
            const auto inVol = HoldupStation(h.inVol(q));
            links(2, inVol, in);
            toOutlets(3, inVol);
            break;
        }
        case HoldupCase::OutletOnly: {
            const auto outVol = HoldupStation(h.outVol(q));
            links(5, outVol, in);
            toOutlets(6, outVol);
            break;
        }
        case HoldupCase::Both: {
            const auto inVol = HoldupStation(h.inVol(q));
            const auto outVol = HoldupStation(h.outVol(q));
            links(8, inVol, in);
            links(9, outVol, inVol);
            toOutlets(10, outVol);
            break;
        }
    }
}

// The side model's polymer moments: the inlet holdup's own with a dynamic
// inlet; else from the inlet port's attributes, each attribute being the
// moment over its scale factor (a thousandth of it for the zeroth moment
// and the segment flows), per-site attributes summed over the exchanger's
// sites when it has any.
// An element keyed by a fixed attribute name is looked up only where its
// set holds the name: a scale factor or an attribute the polymer does not
// carry leaves its statement out rather than reaching for a missing element.
// The numbers, keys and sets of these statements are those of
// exchanger/moments.h, which the host reads too.
void Moments(kv::Eqs& q, QV_KORVEL& m, const HalfMembers& h) {
    auto eq = [&](int stmt, const kv::Rel& r) { q.equation(kv::eqn(stmt), Group(h), r); };
    QV_KORVELSIDE& side = h.side;
    if (h.inDynamic(q)) {
        const kv::Block own = moments::FromHoldup(h.half());
        QV_KORVELDYNVOL* v = h.inVol(q);
        if (!v) return;
        eq(own[0], ref(side.ZMOMC) == ref(v->ZMOMC));
        EachNameOfBoth(q, *side.SEGMENTS, *v->SEGMENTS,
                       [&](const char* g) { eq(own[1], ref(side.SFLOWC.Find(g)) == ref(v->SFLOWC.Find(g))); });
        eq(own[2], ref(side.SMOMC) == ref(v->SMOMC));
        return;
    }
    QV_APPORT& in = h.in;
    const moments::Numbers from = moments::FromInlet(h.half());
    auto scale = [&](const char* key) {
        return ref(Holds(q, *m.POLSCALESET, key) ? m.POLSCALES.Find(key) : nullptr);
    };
    auto flow = [&](const char* g) { return ref(Holds(q, *side.SEGMENTS, g) ? side.SFLOWC.Find(g) : nullptr); };
    QV_Set& sites = *m.SITES;
    if (q.value(sites).SetSize() == 0) {
        const moments::Form& f = moments::kPlain;
        const kv::Block at = from.Of(f);
        auto scalar = [&](const char* a) { return ref(Holds(q, in.ATTS, a) ? in.POLSCALAR.Find(a) : nullptr); };
        eq(at[moments::kZeroth], 0.001 * ref(side.ZMOMC) / scale(f.zeroth.key) == scalar(f.zeroth.key));
        EachNameOfBoth(q, side.SEGMENTS, m.SEGMENTS, [&](const char* g) {
            const char* a = f.flows.key;
            const bool held = Holds(q, in.SEGMENTS, g) && Holds(q, in.SEGATTS, a);
            eq(at[moments::kFlows], 0.001 * flow(g) / scale(a) == ref(held ? in.POLSEG.Find(g, a) : nullptr));
        });
        if (Holds(q, m.ATTS, f.second.key))
            eq(at[moments::kSecond], ref(side.SMOMC) / scale(f.second.key) == scalar(f.second.key));
        else
            eq(at[moments::kNoSecond], ref(side.SMOMC) == 0);
        return;
    }
    const moments::Form& f = moments::kPerSite;
    const kv::Block at = from.Of(f);
    // The sum of a per-site attribute over the exchanger's sites.
    auto overSites = [&](auto element) {
        kv::X x = kv::X::op(EOp::Sigma, {});
        const SUValue& s = q.value(sites);
        kv::EachInteger(q, s, [&](int site) {
            x.append(ref(Holds(q, *in.SITES, site) ? element(site) : nullptr));
        });
        x.push(EOp::EndList);
        return x;
    };
    auto perSite = [&](const char* a) {
        return overSites([&](int s) { return Holds(q, in.SITEATTS, a) ? in.POLSITE.Find(s, a) : nullptr; });
    };
    eq(at[moments::kZeroth], 0.001 * ref(side.ZMOMC) / scale(f.zeroth.key) == perSite(f.zeroth.key));
    const SUValue& segments = q.value(*m.SEGMENTS);
    kv::EachName(q, segments, [&](const char* g) {
        const char* a = f.flows.key;
        const bool held = Holds(q, in.SEGMENTS, g) && Holds(q, in.SITESEGATTS, a);
        eq(at[moments::kFlows], 0.001 * flow(g) / scale(a) ==
                                    overSites([&](int s) { return held ? in.POLSITESEG.Find(g, s, a) : nullptr; }));
    });
    if (Holds(q, m.SITEATTS, f.second.key))
        eq(at[moments::kSecond], ref(side.SMOMC) / scale(f.second.key) == perSite(f.second.key));
    else
        eq(at[moments::kNoSecond], ref(side.SMOMC) == 0);
}

}  // namespace

// A feed without polymer carries only its catalyst's attributes, when it
// has a catalyst. A polymer feed gives the side its moments, carries the
// distribution when that is switched on, and carries either the plain
// polymer attributes or, with catalyst sites, the per-site polymer
// attributes together with the catalyst's.
void AttributeLinks(QV_KORVEL& m, kv::Eqs& q, Half half) {
    const HalfMembers h = MembersOf(m, half);
    if (Is(q, "No", h.polymer)) {
        if (Is(q, "Yes", h.catalyst)) Chain(q, h, kCatalystChain, {Kind::CatScalar, Kind::CatSite});
        return;
    }
    Moments(q, m, h);
    if (Is(q, "On", *m.DISTRIBUTION.GlobalLink())) Chain(q, h, kDistribution, {Kind::W});
    if (q.value(*m.SITES).SetSize() == 0)
        Chain(q, h, kPlainChain, {Kind::PolScalar, Kind::PolSeg});
    else
        Chain(q, h, kSiteChain, {Kind::PolSite, Kind::PolSiteSeg, Kind::CatSite, Kind::CatScalar});
}

}  // namespace korvel
