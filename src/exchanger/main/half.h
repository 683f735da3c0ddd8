// The members of one half of the exchanger that the equation blocks share:
// its side model, inlet and outlet ports, multiport and the valid phase of
// each connection, its inlet and outlet holdup arrays and their modes.
#pragma once
#include "exchanger/main/equations.h"
#include "exchanger/main/korvel.h"
#include "properties/common.h"

namespace korvel {

using Holdups = QV_ARRAY_I<QV_KORVELDYNVOL, QV_KORVELDYNVOL>;

struct HalfMembers {
    QV_KORVELSIDE& side;
    QV_APPORT& in;
    QV_APPORT& out;
    QV_QV_MOAPPORT& outs;
    QV_ARRAY_S<QV_PHASES, QV_PHASES>& outPhases;
    Holdups& inVols;
    Holdups& outVols;
    QV_STRINGPARAMETER& inMode;
    QV_STRINGPARAMETER& outMode;
};

// The outlet port by which a half's solids leave. Every outlet but a
// free-water connection takes the solids' state, but only this one takes
// their flow (the others take none, so that the solids leave once): the
// single outlet when a stream is connected to it, else, among the
// connections in the order in which they were made (the order the port's
// set of connection names keeps; not by name), the first that does not
// carry the vapour alone, else the first vapour connection; null when no
// outlet takes solids.
inline QV_APPORT* SolidsOutlet(const HalfMembers& s) {
    if (s.out.IsConnected()) return &s.out;
    QV_APPORT* vapour = nullptr;
    const QV_SetValue names = s.outs.ConnectionSet().v();
    QV_StringSetIter it(names);
    while (it.Next()) {
        const char* k = it.v();
        const QV_PHASES* phase = s.outPhases.Find(k);
        QV_APPORT* p = s.outs.CONNECTION.Find(k);
        if (!phase || !p || props::Is("Free Water", *phase)) continue;
        if (!props::Is("Vapor", *phase)) return p;
        if (!vapour) vapour = p;
    }
    return vapour;
}

inline HalfMembers MembersOf(QV_KORVEL& m, Half h) {
    if (h == Half::Hot)
        return {m.HOTSIDE, m.IN_H, m.OUT_H, m.OUTS_H, m.HOTOUTVALIDPHASE, m.HOTINVOL, m.HOTOUTVOL, m.HOTINMODE,
                m.HOTOUTMODE};
    return {m.COLDSIDE,  m.IN_C,       m.OUT_C,      m.OUTS_C,     m.COLDOUTVALIDPHASE,
            m.COLDINVOL, m.COLDOUTVOL, m.COLDINMODE, m.COLDOUTMODE};
}

}  // namespace korvel
