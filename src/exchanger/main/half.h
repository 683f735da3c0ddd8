// The members of one half of the exchanger that the equation blocks share:
// its side model, inlet and outlet ports, multiport and the valid phase of
// each connection, its inlet and outlet holdup arrays and their modes.
#pragma once
#include "exchanger/main/equations.h"
#include "exchanger/main/korvel.h"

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

inline HalfMembers MembersOf(QV_KORVEL& m, Half h) {
    if (h == Half::Hot)
        return {m.HOTSIDE, m.IN_H, m.OUT_H, m.OUTS_H, m.HOTOUTVALIDPHASE, m.HOTINVOL, m.HOTOUTVOL, m.HOTINMODE,
                m.HOTOUTMODE};
    return {m.COLDSIDE,  m.IN_C,       m.OUT_C,      m.OUTS_C,     m.COLDOUTVALIDPHASE,
            m.COLDINVOL, m.COLDOUTVOL, m.COLDINMODE, m.COLDOUTMODE};
}

}  // namespace korvel
