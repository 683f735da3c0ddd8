#include "properties/chemistry.h"

#include "boundary/exports.h"
#include "boundary/helpers.h"
#include "properties/common.h"

#include <cmath>
#include <string>

using namespace kv;

namespace {

using StringTable = QV_ARRAY_IS<QV_STRINGPARAMETER, QV_STRINGPARAMETER>;

bool IsComponentType(Assignments& a, const char* literal, QV_CTYPETYPE* t) { return t && props::Is(a, literal, *t); }

// The values of a working table's row i over the species of a set that are
// components, less the empty string (the value of a species no statement entered).
QV_StrSetValue SetOfRow(Assignments& a, StringTable& table, int i, const SUValue& species, const SUValue& comps) {
    QV_StrSetValue out;
    EachName(a, species, [&](const char* s) {
        if (!StringInSet(s, comps)) return;
        if (QV_STRINGPARAMETER* e = table.Find(i, s)) out += e->v();
    });
    out -= "";
    return StrSetCopy(out);
}

}  // namespace

QV_Set& chem::NoReactions() {
    static QV_INTEGERSET none;
    return none;
}

void QV_CHEMISTRY::DeriveSide(Assignments& a, int i, int first, const SUValue& species, StringTable& one,
                              StringTable& two, QV_ARRAY_I<QV_STRINGSET, QV_STRINGSET>& set1,
                              QV_ARRAY_I<QV_STRINGSET, QV_STRINGSET>& set2) {
    const SUValue& comps = ComponentSet().v();
    const bool salt = SUValue::CompareCI("Salt", chem::Text(a, RXN_TYPE.Find(i))) == 0;
    EachName(a, species, [&](const char* s) {
        // The tables hold the components only: a species that is none is
        // left out rather than looked up.
        if (!StringInSet(s, comps)) return;
        QV_REALPARAMETER* nu = STOIC.Find(i, s);
        const double mag = nu ? std::fabs(nu->v()) : 0.0;
        QV_CTYPETYPE* type = CTYPE.Find(s);
        const bool enters = !salt || !(IsComponentType(a, "Salt", type) || IsComponentType(a, "Dis", type));
        const int stmt = first + (salt ? 0 : 1);
        // A table entry that no longer qualifies is emptied under the
        // statement that would have entered it, so that a species whose
        // coefficient or type changed since an earlier call drops out of its
        // old set.
        a.set(stmt, one.Find(i, s), enters && mag == 1.0 ? s : "");
        a.set(stmt + 2, two.Find(i, s), enters && mag == 2.0 ? s : "");
    });
    a.set(first + 4, set1.Find(i), SetOfRow(a, one, i, species, comps));
    a.set(first + 5, set2.Find(i), SetOfRow(a, two, i, species, comps));
}

void QV_CHEMISTRY::AssignBody(Assignments& a) {
    a.set(1, *NRXN, QV_IntSetValue(1, 0));
    a.set(2, *NSRXN, QV_IntSetValue(1, 0));
    a.set(3, METHOD.VALID(), QV_StrSetValue("Log\"NoLog\""));
    a.set(4, METHOD, "NoLog");
    const QV_SetValue& comps = ComponentSet().v();
    const QV_SetValue& rxns = (*NRXN).v();
    props::EachComponent(a, comps, [&](const char* c, int) { a.set(5, CSALT.Find(c), 0); });
    EachInteger(a, rxns, [&](int r) {
        props::EachComponent(a, comps, [&](const char* c, int) { a.set(6, STOIC.Find(r, c), 0); });
    });
    EachInteger(a, rxns, [&](int r) { a.set(7, REAC.Find(r), QV_StrSetValue()); });
    EachInteger(a, rxns, [&](int r) { a.set(8, PROD.Find(r), QV_StrSetValue()); });
    a.set(9, *ESCALE, 1.0);
    a.set(10, *XTOL, 1e-30);
    a.set(11, *XTOL2, Square((*XTOL).v()));
    a.set(12, *STOL, 0.001);
    // The logarithm and the inverse exist for a positive tolerance only;
    // otherwise the two keep their values.
    if ((*XTOL).v() > 0 && std::isfinite((*XTOL).v())) {
        a.set(13, *ALOG, std::log((*XTOL).v()));
        a.set(14, *DLOG, 1.0 / (*XTOL).v());
    }

    EachInteger(a, rxns, [&](int i) {
        if (!REAC.Find(i) || !PROD.Find(i)) return;
        DeriveSide(a, i, 15, REAC.Find(i)->v(), R1ARRAY, R2ARRAY, R1, R2);
        DeriveSide(a, i, 21, PROD.Find(i)->v(), P1ARRAY, P2ARRAY, P1, P2);
    });

    EachInteger(a, rxns, [&](int r) {
        props::EachComponent(a, comps, [&](const char* c, int) { a.set(27, GENARRAY.Find(r, c), 0); });
    });
    props::EachComponent(a, comps, [&](const char* c, int) {
        QV_IntSetValue taking(1, 0);
        EachInteger(a, rxns, [&](int i) {
            QV_STRINGSET* reac = REAC.Find(i);
            QV_STRINGSET* prod = PROD.Find(i);
            if ((reac && StringInSet(c, reac->v())) || (prod && StringInSet(c, prod->v())))
                a.set(28, GENARRAY.Find(i, c), i);
            if (QV_INTEGERPARAMETER* g = GENARRAY.Find(i, c)) taking += std::to_string(g->v()).c_str();
        });
        taking -= "0";
        a.set(29, RXNSET.Find(c), taking);
    });
}

KV_EXPORT_MODEL(CHEMISTRY, QV_CHEMISTRY, QV_GENERICSTRUCTURE)
