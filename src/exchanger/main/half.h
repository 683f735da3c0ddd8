// One half of the exchanger, as its assignments and its equation blocks see
// it: the members of that half (its options, side model, ports, holdup
// arrays and the exchanger's variables that report on it), which of its
// holdups are dynamic, its outlets, and the outlet its solids leave by.
#pragma once
#include "exchanger/common.h"
#include "exchanger/main/equations.h"
#include "exchanger/main/korvel.h"
#include "properties/common.h"

namespace korvel {

using Holdups = QV_ARRAY_I<QV_KORVELDYNVOL, QV_KORVELDYNVOL>;

// Which holdups of a half are dynamic; exactly one case holds.
enum class HoldupCase { None, InletOnly, OutletOnly, Both };

struct HalfMembers {
    // The half's options.
    QV_COMPONENTLISTNAME& list;
    QV_STRINGPARAMETER& validPhases;
    QV_STRINGPARAMETER& presOpt;
    QV_STRINGPARAMETER& polymer;   // whether the feed carries polymer
    QV_STRINGPARAMETER& catalyst;  // whether the feed carries catalyst
    // The side model and the ports.
    QV_KORVELSIDE& side;
    QV_APPORT& in;
    QV_APPORT& out;
    QV_MATERIALPORTREV& decant;
    QV_QV_MOAPPORT& outs;
    QV_ARRAY_S<QV_PHASES, QV_PHASES>& outPhases;  // the phase of each connection of `outs`
    QV_INTEGERPARAMETER& nOuts;                   // the number of connections of `outs`
    // The holdup arrays, each with its mode and index set.
    QV_STRINGPARAMETER& inMode;
    Holdups& inVols;
    QV_Set& inVolSet;
    QV_STRINGPARAMETER& outMode;
    Holdups& outVols;
    QV_Set& outVolSet;
    // The exchanger's variables of the half: the holdups' volumes and
    // masses, the outlet port temperature and pressure reports.
    QV_VarParam& volIn;
    QV_VarParam& massIn;
    QV_VarParam& volOut;
    QV_VarParam& massOut;
    QV_VarParam& tOut;
    QV_VarParam& pOut;
    // The solids: the NC density, the CI molecular weight of the outlets and
    // of the inlet, and the CI molar density.
    QV_VarParam& rhoNc;
    QV_ARRAY_I<QV_MOLWEIGHT, QV_MOLWEIGHT>& mwCi;
    QV_MOLWEIGHT& mwInCi;
    QV_DENS_MOL& rhoCi;
    bool hot;  // the hot half

    Half half() const { return hot ? Half::Hot : Half::Cold; }

    // The half's part of a block of statements that both halves fill
    // alike (HalfPart).
    kv::Block Part(const kv::Block& both) const { return HalfPart(both, half()); }
    // The half's number of a statement of such a block, given by the hot
    // half's number: the cold twin lies half the block higher.
    int At(const kv::Block& both, int hotStmt) const { return hot ? hotStmt : hotStmt + both.size / 2; }

    // Each of the following reads the half's options and sets through the
    // operation's reader.
    bool inDynamic(const kv::Read& r) const { return props::Is(r, "Dynamic", inMode); }
    bool outDynamic(const kv::Read& r) const { return props::Is(r, "Dynamic", outMode); }
    HoldupCase holdups(const kv::Read& r) const {
        const bool i = inDynamic(r), o = outDynamic(r);
        if (i && o) return HoldupCase::Both;
        if (o) return HoldupCase::OutletOnly;
        if (i) return HoldupCase::InletOnly;
        return HoldupCase::None;
    }
    // A holdup: element 1 of its array while its mode is dynamic and its
    // index set holds the element, else null (never looked up in vain).
    QV_KORVELDYNVOL* inVol(const kv::Read& r) const {
        return inDynamic(r) ? exchanger::Element(r, inVols, inVolSet) : nullptr;
    }
    QV_KORVELDYNVOL* outVol(const kv::Read& r) const {
        return outDynamic(r) ? exchanger::Element(r, outVols, outVolSet) : nullptr;
    }

    // f(port, phase) for every connection of the multi-stream outlet, in the
    // order in which the connections were made. A connection takes part only with both
    // its phase element and its port: without a phase nothing says which
    // part of the stream it takes, so it is given nothing at all.
    template <class F>
    void EachConnection(const kv::Read& r, F f) const {
        const QV_SetValue& names = r.value(*outs.ConnectionSet());
        kv::EachName(r, names, [&](const char* k) {
            QV_PHASES* phase = outPhases.Find(k);
            if (!phase) return;
            if (QV_APPORT* port = outs.CONNECTION.Find(k)) f(*port, *phase);
        });
    }
    // f(port) for every connection that does not carry free water: the
    // outlets that take the side's product (the free water leaves by the
    // decant).
    template <class F>
    void EachProductConnection(const kv::Read& r, F f) const {
        EachConnection(r, [&](QV_APPORT& port, QV_PHASES& phase) {
            if (!props::Is(r, "Free Water", phase)) f(port);
        });
    }
    // f(port, single) for the single outlet when a stream is connected to it
    // (single true), then for every product connection (single false).
    template <class F>
    void EachOutlet(const kv::Read& r, F f) const {
        if (kv::Connected(r, out)) f(out, true);
        EachProductConnection(r, [&](QV_APPORT& port) { f(port, false); });
    }

    // The outlet port by which the half's solids leave. Every product
    // outlet takes the solids' state, but only this one takes their flow
    // (the others take none, so that the solids leave once): the single
    // outlet when a stream is connected to it, else, among the connections
    // in the order in which they were made (the order the port's set of
    // connection names keeps; not by name), the first product connection
    // that does not carry the vapour alone, else the first vapour
    // connection; null when no outlet takes solids.
    QV_APPORT* SolidsOutlet(const kv::Read& r) const {
        if (kv::Connected(r, out)) return &out;
        QV_APPORT* first = nullptr;
        QV_APPORT* vapour = nullptr;
        EachConnection(r, [&](QV_APPORT& port, QV_PHASES& phase) {
            if (first || props::Is(r, "Free Water", phase)) return;
            if (!props::Is(r, "Vapor", phase))
                first = &port;
            else if (!vapour)
                vapour = &port;
        });
        return first ? first : vapour;
    }
    // Whether the solids leave by port p.
    bool Carries(const kv::Read& r, const QV_APPORT& p) const { return &p == SolidsOutlet(r); }
};

HalfMembers MembersOf(QV_KORVEL& m, Half h);

}  // namespace korvel
