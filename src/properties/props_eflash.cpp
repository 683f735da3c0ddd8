#include "properties/props_eflash.h"

#include "boundary/exports.h"
#include "boundary/helpers.h"
#include "procedures/procedures.h"

#include <cmath>
#include <cstdlib>
#include <string>

using namespace kv;

namespace {

// The model's own statements, after its globals' defaults.
constexpr Block kBody = Block::After(QV_PROPS_EFLASH::kGlobalStatements, 78);

// Every element of a set of species is an element of the component set (an
// empty set qualifies).
bool AllComponents(const Read& r, QV_STRINGSET* species, const SUValue& comps) {
    if (!species) return false;
    QV_StringSetIter it(r.value(*species));
    while (it.Next())
        if (!StringInSet(r.name(it), comps)) return false;
    return true;
}

// The residual of an equation written directly in the form it takes.
Rel Residual(X x) { return {std::move(x)}; }

}  // namespace

// The local reaction sets: the reactions of the chemistry whose reactants
// and products are all components of the model, and the salt reactions
// among them. Each set is built from empty (kBody[2] and kBody[3]) through
// kBody[64] to kBody[67], and handed over once, under the number of the last
// statement that shaped it: an unchanged chemistry then leaves the set
// unchanged, which lets the sizing and assignments reach their fixed point.
void QV_PROPS_EFLASH::SelectReactions(Assignments& a, QV_CHEMISTRY& c) {
    const SUValue& comps = ComponentSet().v();
    QV_IntSetValue all(1, 0), salt(1, 0);
    int allStmt = kBody[2], saltStmt = kBody[3];
    const QV_SetValue& rxns = (*c.NRXN).v();
    // A reaction joins the sets where it qualifies; the sets grow in place
    // (each reaction is an element of the chemistry's set once, so one that
    // does not qualify has nothing to take out).
    EachInteger(a, rxns, [&](int r) {
        const bool qualifies = AllComponents(a, c.REAC.Find(r), comps) && AllComponents(a, c.PROD.Find(r), comps);
        const std::string key = std::to_string(r);
        if (qualifies) all += key.c_str();
        allStmt = kBody[qualifies ? 64 : 65];
        if (SUValue::CompareCI("Salt", chem::Text(a, c.RXN_TYPE.Find(r))) == 0) {
            if (qualifies) salt += key.c_str();
            saltStmt = kBody[qualifies ? 66 : 67];
        }
    });
    a.set(allStmt, *NRXN, all);
    a.set(saltStmt, *NSRXN, salt);
}

// The ion products, salt compositions, salt mole fractions and the initial
// salt slacks.
void QV_PROPS_EFLASH::InitialiseSalts(Assignments& a, QV_CHEMISTRY& c) {
    const SUValue& comps = ComponentSet().v();
    const QV_SetValue& salts = (*NSRXN).v();
    auto x = [&](const char* s) {
        QV_MOLEFRACTION* e = StringInSet(s, comps) ? X.Find(s) : nullptr;
        return e ? e->v() : 0.0;
    };
    EachInteger(a, salts, [&](int r) {
        double product = 1.0, squares = 1.0;
        if (QV_STRINGSET* p1 = c.P1.Find(r)) EachName(a, p1->v(), [&](const char* s) { product *= x(s); });
        if (QV_STRINGSET* p2 = c.P2.Find(r)) EachName(a, p2->v(), [&](const char* s) { squares *= Square(x(s)); });
        a.set(kBody[68], XIONPROD.Find(r), product * squares);
    });
    props::EachComponent(a, comps, [&](const char* s, int) {
        const char* type = chem::Text(a, c.CTYPE.Find(s));
        if (SUValue::CompareCI("Salt", type) == 0 || SUValue::CompareCI("Dis", type) == 0)
            a.set(kBody[69], X.Find(s), 0.0);
        if (props::Is(a, "Vapor-Liquid", VALIDPHASES) && SUValue::CompareCI("VLE", type) != 0)
            a.set(kBody[70], Y.Find(s), 0.0);
        EachInteger(a, salts, [&](int r) {
            QV_INTEGERPARAMETER* csalt = c.CSALT.Find(s);
            if (SUValue::CompareCI("Salt", type) == 0 && csalt && csalt->v() == r) {
                a.set(kBody[71], W.Find(r, s), 1.0);
                if (QV_MOLEFRACTION* xs = XS.Find(s)) a.set(kBody[72], XSALT.Find(r), xs->v());
                QV_REALPARAMETER* xsalt = XSALT.Find(r);
                QV_REALPARAMETER* ionprod = XIONPROD.Find(r);
                if (!xsalt || !ionprod) return;
                if (xsalt->v() > 1e-5)
                    a.set(kBody[73], SFACTOR.Find(r), 0);
                else if (ionprod->v() < 1e-10)
                    a.set(kBody[74], SFACTOR.Find(r), 1);
                else
                    a.set(kBody[75], SFACTOR.Find(r), 0.1);
            } else {
                a.set(kBody[76], W.Find(r, s), 0.0);
            }
        });
    });
}

void QV_PROPS_EFLASH::AssignBody(Assignments& a) {
    const SUValue& comps = ComponentSet().v();
    a.set(kBody[0], *CHEMISTRYNAME, "");
    // The name goes to the reference through the structure it reaches; a
    // reference that reaches none (its name designates a structure of
    // another type) takes the name directly, so that it can still be
    // pointed at a chemistry.
    const std::string name((*CHEMISTRYNAME).v());
    if (QV_ModelType* s = CHEM.Dereference())
        a.set(kBody[1], *s, name.c_str());
    else
        a.set(kBody[1], CHEM, name.c_str());
    QV_CHEMISTRY* c = Chem();
    // Without a chemistry the local sets are empty; with one they are rebuilt
    // below and handed over once (SelectReactions).
    if (!c) {
        a.set(kBody[2], *NRXN, QV_IntSetValue(1, 0));
        a.set(kBody[3], *NSRXN, QV_IntSetValue(1, 0));
    }
    a.set(kBody[4], FLASHSMOOTHTOL, GLOBALFLASHSMOOTHTOL.GlobalLink()->v());
    a.set(kBody[5], EFFTYPE, "Vaporization");
    const std::string basis(GLOBALFLASHBASIS.GlobalLink()->v());
    a.set(kBody[6], FLASHBASIS, basis.c_str());
    a.set(kBody[7], METHOD.VALID(), QV_StrSetValue("Log\"NoLog\""));
    if (c) {
        const std::string method(c->METHOD.v());
        a.set(kBody[8], METHOD, method.c_str());
    }
    a.set(kBody[9], *T_25, 25);
    a.set(kBody[10], *P_1, 1.01325);
    a.set(kBody[11], APPROXSOLIDDEN, "No");
    a.set(kBody[12], ENTROPYCALCULATION, "No");
    a.set(kBody[13], MATERIALBALANCE, "No");
    a.set(kBody[14], ENERGYBALANCE, "No");
    a.set(kBody[15], FF, 1.0);
    a.set(kBody[16], LSF, 1.0);
    props::EachComponent(a, comps, [&](const char* s, int n) { a.set(kBody[17], XS.Find(s), 1.0 / n); });
    a.set(kBody[18], LF, 1.0);
    props::EachComponent(a, comps, [&](const char* s, int n) { a.set(kBody[19], X.Find(s), 1.0 / n); });
    props::EachComponent(a, comps, [&](const char* s, int) {
        if (QV_MOLEFRACTION* x = X.Find(s)) a.set(kBody[20], XT.Find(s), x->v());
    });
    props::EachComponent(a, comps, [&](const char* s, int n) { a.set(kBody[21], XLOG.Find(s), std::log(1.0 / n)); });
    a.set(kBody[22], VF, 1.0);
    a.set(kBody[23], VFR.LOWER(), -1);
    a.set(kBody[24], VFR.UPPER(), 2);
    a.set(kBody[25], TF, 1.0);

    const QV_IntSetValue chemSalts = c ? QV_IntSetValue((*c->NSRXN).v()) : QV_IntSetValue(1, 0);
    const QV_IntSetValue chemRxns = c ? QV_IntSetValue((*c->NRXN).v()) : QV_IntSetValue(1, 0);
    auto eachOf = [&](const SUValue& set, auto f) { EachInteger(a, set, f); };
    eachOf(chemSalts, [&](int r) {
        if (auto* e = SF.Find(r)) a.set(kBody[26], e->LOWER(), 0.0);
    });
    eachOf(chemSalts, [&](int r) {
        if (auto* e = SF.Find(r)) a.set(kBody[27], e->UPPER(), 1.0);
    });
    eachOf(chemSalts, [&](int r) { a.set(kBody[28], SF.Find(r), 0.0); });
    eachOf(chemSalts, [&](int r) {
        if (auto* e = SFACTOR.Find(r)) a.set(kBody[29], e->LOWER(), 0.0);
    });
    eachOf(chemSalts, [&](int r) {
        if (auto* e = SFACTOR.Find(r)) a.set(kBody[30], e->UPPER(), 1.0);
    });
    eachOf(chemSalts, [&](int r) { a.set(kBody[31], SFACTOR.Find(r), 0.0); });
    a.set(kBody[32], VF1.LOWER(), 0.0);
    a.set(kBody[33], VF1.UPPER(), 1.0);
    a.set(kBody[34], VF1, 0.5);
    a.set(kBody[35], LF1.LOWER(), 0.0);
    a.set(kBody[36], LF1.UPPER(), 1.0);
    a.set(kBody[37], LF1, 0.5);
    a.set(kBody[38], VFACTOR.LOWER(), 0.0);
    a.set(kBody[39], VFACTOR.UPPER(), 1.0);
    a.set(kBody[40], VFACTOR, 0.0);
    a.set(kBody[41], LFACTOR.LOWER(), 0.0);
    a.set(kBody[42], LFACTOR.UPPER(), 1.0);
    a.set(kBody[43], LFACTOR, 0.0);
    a.set(kBody[44], ZFACTOR, 1.0);
    props::EachComponent(a, comps, [&](const char* s, int) { a.set(kBody[45], GEN.Find(s), 0.0); });
    props::EachComponent(a, comps, [&](const char* s, int) {
        if (auto* e = KVLE.Find(s)) a.set(kBody[46], e->SPEC(), kv::kSpecFixed);
    });
    props::EachComponent(a, comps, [&](const char* s, int) { a.set(kBody[47], KVLE.Find(s), 1.0); });
    props::EachComponent(a, comps, [&](const char* s, int) {
        if (auto* e = EFF.Find(s)) a.set(kBody[48], e->SPEC(), kv::kSpecFixed);
    });
    props::EachComponent(a, comps, [&](const char* s, int) { a.set(kBody[49], EFF.Find(s), 1.0); });
    props::EachComponent(a, comps, [&](const char* s, int n) { a.set(kBody[50], YIN.Find(s), 1.0 / n); });
    props::EachComponent(a, comps, [&](const char* s, int) {
        if (auto* e = RESID.Find(s)) a.set(kBody[51], e->SPEC(), kv::kSpecFixed);
    });
    props::EachComponent(a, comps, [&](const char* s, int) { a.set(kBody[52], RESID.Find(s), 0.0); });
    a.set(kBody[53], *KTOL, 1e-30);
    eachOf(chemRxns, [&](int r) {
        if (auto* e = EQRESID.Find(r)) a.set(kBody[54], e->SPEC(), kv::kSpecFixed);
    });
    eachOf(chemRxns, [&](int r) { a.set(kBody[55], EQRESID.Find(r), 0.0); });
    eachOf(chemRxns, [&](int r) { a.set(kBody[56], EXT.Find(r), 0.0); });
    a.set(kBody[57], T.LOWER(), T_MIN.GlobalLink()->v());
    a.set(kBody[58], T.UPPER(), T_MAX.GlobalLink()->v());
    a.set(kBody[59], P.LOWER(), P_MIN.GlobalLink()->v());
    a.set(kBody[60], P.UPPER(), P_MAX.GlobalLink()->v());
    a.set(kBody[61], PT, P.v());
    a.set(kBody[62], PT.LOWER(), P_MIN.GlobalLink()->v());
    a.set(kBody[63], PT.UPPER(), P_MAX.GlobalLink()->v());
    if (!c) return;
    SelectReactions(a, *c);
    InitialiseSalts(a, *c);

    // Initial extents: a component of exactly one reaction gives that
    // reaction's extent from its generation. A zero coefficient gives none
    // (the extent keeps the value of its statement above).
    if (props::Is(a, "Vapor-Only", VALIDPHASES) || !props::Is(a, "YES", TCRXNS)) return;
    props::EachComponent(a, comps, [&](const char* s, int) {
        QV_INTEGERSET* set = c->RXNSET.Find(s);
        if (!set || set->v().SetSize() != 1) return;
        QV_IntegerSetIter only(set->v());
        only.Next();
        const int r = only.v();
        QV_REALPARAMETER* nu = c->STOIC.Find(r, s);
        QV_NOTYPE* gen = GEN.Find(s);
        if (!nu || !gen || nu->v() == 0.0 || !std::isfinite(nu->v())) return;
        a.set(kBody[77], EXT.Find(r), gen->v() / nu->v());
    });
}

namespace {

// A procedure statement's label and the constant that identifies it.
struct Call {
    const char* label;
    int statement;
};

// The smoothed complementarity of a slack and a fraction with tolerance t.
Rel Smooth(const kv::X& slack, const kv::X& fraction, const kv::X& t) {
    return slack == 0.5 * ((slack - fraction) + sqrt(sqr(slack - fraction) + t));
}

// A procedure argument's elements: the array's element for each key.
template <class A>
auto ElementsOf(A& array) {
    return [&array](const char* key) { return array.Find(key); };
}

// The statements of one Equations run: the model, the sink, the chemistry
// (null: none), the sets the loops run over and the options several blocks
// test, each read once, in this order, before the first statement. Loops
// over s run over the model's salt reactions NSRXN, over r over its
// reactions NRXN, over k over its components.
struct Eflash {
    Eflash(QV_PROPS_EFLASH& model, Eqs& sink, QV_CHEMISTRY* chemistry)
        : m(model),
          q(sink),
          c(chemistry),
          comps(q.value(m.ComponentSet())),
          salts(q.value(*m.NSRXN)),
          rxns(q.value(*m.NRXN)),
          list(&m.ComponentList()),
          entropy(props::Is(q, "Yes", m.ENTROPYCALCULATION)),
          vapourLiquid(props::Is(q, "Vapor-Liquid", m.VALIDPHASES)),
          equation(props::Is(q, "Equation", m.FLASHBASIS)) {}

    QV_PROPS_EFLASH& m;
    Eqs& q;
    QV_CHEMISTRY* c;
    const SUValue& comps;
    const SUValue& salts;
    const SUValue& rxns;
    QV_COMPONENTLISTNAME* list;
    const bool entropy;       // the entropy relations and calls
    const bool vapourLiquid;  // a vapour beside the liquid
    const bool equation;      // the phase factors as routine calls, else smoothed

    // The chemistry's data of a component and of a reaction.
    const char* ctype(const char* k) const { return c ? chem::Text(q, c->CTYPE.Find(k)) : ""; }
    bool typeIs(const char* literal, const char* k) const { return SUValue::CompareCI(literal, ctype(k)) == 0; }
    auto stoic(int r, const char* k) const { return c ? c->STOIC.Find(r, k) : nullptr; }
    bool negative(int r, const char* k) const {
        QV_REALPARAMETER* nu = stoic(r, k);
        return nu && q.value(*nu) < 0;
    }
    bool switchedOn(int r) const {
        return c && props::Is(q, "On", c->STATUS) &&
               SUValue::CompareCI("On", chem::Text(q, c->RXN_STATUS.Find(r))) == 0;
    }

    // Loops and sums over the components and over the salt reactions.
    template <class F>
    void eachC(F f) const {
        EachName(q, comps, f);
    }
    template <class F>
    void eachSalt(F f) const {
        EachInteger(q, salts, f);
    }
    template <class F>
    kv::X sumC(F f) const {
        return sigma(q, comps, f);
    }
    template <class F>
    kv::X sumS(F f) const {
        return sigma(q, salts, [&](const char* k) { return f(std::atoi(k)); });
    }
    kv::X sf(int s) const { return ref(m.SF.Find(s)); }
    // The salt phases' fractions, and their property `array` weighted by them.
    kv::X saltFractions() const {
        return sumS([&](int s) { return sf(s); });
    }
    template <class A>
    kv::X saltWeighted(A& array) const {
        return sumS([&, p = &array](int s) { return sf(s) * ref(p->Find(s)); });
    }
    // The salt phase of a salt component.
    kv::X saltOf(const char* k) const {
        QV_INTEGERPARAMETER* r = c ? c->CSALT.Find(k) : nullptr;
        return ref(r ? m.SF.Find(q.value(*r)) : nullptr);
    }

    // Procedure arguments: T and P (or given scalars), a composition over
    // the components, one output.
    template <class E>
    void composition(ProcArgs& a, E element) const {
        a.vector(comps, element);
    }
    template <class E>
    auto stateCall(QV_VarParam& t, QV_VarParam& p, E element, QV_VarParam* out) const {
        return [this, pt = &t, pp = &p, element, out](ProcArgs& a) {
            a.var(pt);
            a.var(pp);
            composition(a, element);
            a.var(out);
        };
    }
    template <class E>
    auto weightCall(E element, QV_VarParam* out) const {
        return [this, element, out](ProcArgs& a) {
            composition(a, element);
            a.var(out);
        };
    }
    static auto phaseFactor(QV_VarParam* fraction, QV_VarParam* slack, QV_VarParam& out) {
        return [fraction, slack, o = &out](ProcArgs& a) {
            a.var(fraction);
            a.var(slack);
            a.var(o);
        };
    }
    // Y, X and EFF over the components, the lock value, then what the
    // Murphree variant adds before T, P and the phase option.
    auto vleCall(bool murphree) const {
        return [this, murphree](ProcArgs& a) {
            composition(a, ElementsOf(m.Y));
            composition(a, ElementsOf(m.X));
            composition(a, ElementsOf(m.EFF));
            a.real(0.0);
            if (murphree) composition(a, ElementsOf(m.YIN));
            a.var(m.T);
            a.var(m.P);
            a.var(m.VALIDPHASES);
            composition(a, ElementsOf(m.RESID));
        };
    }
    // T, P, X, the component types over the chemistry's own list and the
    // reaction's coefficients over the model's, then what the salt variant
    // adds.
    auto residualCall(int r, bool salt) const {
        return [this, r, salt](ProcArgs& a) {
            a.var(m.T);
            a.var(m.P);
            composition(a, ElementsOf(m.X));
            if (c)
                a.vector(c->ComponentSet(), [&](const char* k) { return c->CTYPE.Find(k); });
            else
                a.var(static_cast<QV_VarParam*>(nullptr));
            composition(a, [&](const char* k) { return stoic(r, k); });
            if (salt) a.var(m.SFACTOR.Find(r));
            a.var(m.EQRESID.Find(r));
        };
    }

    // The material balances (group offset 7), the energy balance (8) and
    // the true fraction (9).
    void balances() {
        if (props::Is(q, "Yes", m.MATERIALBALANCE)) {
            q.equation("Material_Bal", 7,
                       Residual(ref(m.FF) + (sumC([&](const char* k) { return ref(m.GEN.Find(k)); }) - ref(m.TF))));
            eachC([&](const char* k) {
                q.equation("Component_Bal", 7,
                           Residual(ref(m.FF) * ref(m.ZF.Find(k)) +
                                    (ref(m.GEN.Find(k)) - ref(m.TF) * ref(m.ZT.Find(k)))));
            });
        }
        if (props::Is(q, "Yes", m.ENERGYBALANCE))
            q.equation("Energy_Bal", 8, ref(m.FF) * ref(m.HF) == ref(m.TF) * ref(m.HT));
        q.equation("True_Fix", 9, ref(m.TF) == 1.0);
    }

    // The true totals (offset 10): the true mixture's amount, enthalpy,
    // entropy and components as the sum of the phases', with a vapour or
    // the liquid alone beside the salts (none for a vapour alone).
    void trueTotals() {
        if (vapourLiquid) {
            q.equation("True_mole", 10, ref(m.TF) == (ref(m.VF) + ref(m.LF)) + saltFractions());
            q.equation("True_enth", 10,
                       ref(m.TF) * ref(m.HT) == (ref(m.VF) * ref(m.HV) + ref(m.LF) * ref(m.HL)) + saltWeighted(m.HS));
            if (entropy)
                q.equation(
                    "True_entr", 10,
                    ref(m.TF) * ref(m.ST) == (ref(m.VF) * ref(m.SV) + ref(m.LF) * ref(m.SL)) + saltWeighted(m.SS));
            eachC([&](const char* k) {
                const kv::X lhs = ref(m.TF) * ref(m.ZT.Find(k));
                const kv::X phases = ref(m.VF) * ref(m.Y.Find(k)) + ref(m.LF) * ref(m.X.Find(k));
                if (typeIs("Salt", k))
                    q.equation("True_comp_salt", 10, lhs == phases + saltOf(k));
                else
                    q.equation("True_comp", 10, lhs == phases);
            });
        } else if (props::Is(q, "Liquid-Only", m.VALIDPHASES)) {
            q.equation("True_mole", 10, ref(m.TF) == ref(m.LF) + saltFractions());
            q.equation("True_enth", 10, ref(m.TF) * ref(m.HT) == ref(m.LF) * ref(m.HL) + saltWeighted(m.HS));
            if (entropy)
                q.equation("True_entr", 10, ref(m.TF) * ref(m.ST) == ref(m.LF) * ref(m.SL) + saltWeighted(m.SS));
            eachC([&](const char* k) {
                const kv::X lhs = ref(m.TF) * ref(m.ZT.Find(k));
                if (typeIs("Salt", k))
                    q.equation("True_comp_salt", 10, lhs == ref(m.LF) * ref(m.X.Find(k)) + saltOf(k));
                else
                    q.equation("True_comp", 10, lhs == ref(m.LF) * ref(m.X.Find(k)));
            });
        }
    }

    // The vapour's enthalpy, entropy, density and mole weight from its
    // routines, each call under its own label and statement.
    void vapourProperties(Call enthalpy, Call entropyCall, Call density, Call weight) {
        q.procedure<QVProc_PENTH_MOL_VAP>(enthalpy.label, 11, enthalpy.statement, list,
                                          stateCall(m.T, m.P, ElementsOf(m.Y), &m.HV));
        if (entropy)
            q.procedure<QVProc_PENTR_MOL_VAP>(entropyCall.label, 11, entropyCall.statement, list,
                                              stateCall(m.T, m.P, ElementsOf(m.Y), &m.SV));
        q.procedure<QVProc_PDENS_MOL_VAP>(density.label, 11, density.statement, list,
                                          stateCall(m.T, m.P, ElementsOf(m.Y), &m.RHOV));
        q.procedure<QVProc_PMOLWEIGHT>(weight.label, 11, weight.statement, list, weightCall(ElementsOf(m.Y), &m.MWV));
    }
    // A vapour alone: its properties are all the model computes beyond the
    // true totals.
    void vapourAlone() {
        vapourProperties({"Rig_enth_mol_vap", 205603792}, {"Rig_entr_mol_vap", 205605808},
                         {"Rig_dens_mol_vap", 205605136}, {"Rig_molweight", 205605920});
    }
    // A vapour beside the liquid.
    void vapour() {
        vapourProperties({"Rig_enth_mol_vap", 205600320}, {"Rig_entr_mol_vap", 205599648},
                         {"Rig_dens_mol_vap", 205600656}, {"Rig_MW_vap", 205601440});
    }

    // The liquid and the salts as one phase: its fraction, enthalpy,
    // entropy, densities and mole weight, and its composition (scaled by
    // the chemistry's ESCALE).
    void liquidAndSalts() {
        q.equation("Mole_liq_salt", 11, ref(m.LSF) == ref(m.LF) + saltFractions());
        q.equation("Rig_enth_mol_liq_salt", 11,
                   ref(m.LSF) * ref(m.HLS) == ref(m.LF) * ref(m.HL) + saltWeighted(m.HS));
        if (entropy)
            q.equation("Rig_entr_mol_liq_salt", 11,
                       ref(m.LSF) * ref(m.SLS) == ref(m.LF) * ref(m.SL) + saltWeighted(m.SS));
        q.equation("Rig_dens_mol_liq_salt", 11,
                   ref(m.LSF) / ref(m.RHOLS) ==
                       ref(m.LF) / ref(m.RHOL) + sumS([&](int s) { return sf(s) / ref(m.RHOS.Find(s)); }));
        q.equation("Rig_dens_mas_liq_salt", 11, 0.05 * ref(m.RHOMLS) / ref(m.MWLS) == 0.05 * ref(m.RHOLS));
        q.procedure<QVProc_PMOLWEIGHT>("Rig_MW_liq_salt", 11, 205605472, list, weightCall(ElementsOf(m.XS), &m.MWLS));
        eachC([&](const char* k) {
            const kv::X escale = ref(c ? &*c->ESCALE : nullptr);
            const kv::X balance = (ref(m.LSF) * ref(m.XS.Find(k)) - ref(m.LF) * ref(m.X.Find(k))) -
                                  sumS([&](int s) { return sf(s) * ref(m.W.Find(s, k)); });
            q.equation("Liq_salt_comp", 11, 0 == escale * balance);
        });
    }

    // The liquid's enthalpy, entropy, densities and mole weight.
    void liquid() {
        q.procedure<QVProc_PENTH_MOL_LIQ>("Rig_enth_mol_liq", 11, 205605360, list,
                                          stateCall(m.T, m.P, ElementsOf(m.X), &m.HL));
        if (entropy)
            q.procedure<QVProc_PENTR_MOL_LIQ>("Rig_entr_mol_liq", 11, 205599872, list,
                                              stateCall(m.T, m.P, ElementsOf(m.X), &m.SL));
        q.procedure<QVProc_PDENS_MOL_LIQ>("Rig_dens_mol_liq", 11, 205603232, list,
                                          stateCall(m.T, m.P, ElementsOf(m.X), &m.RHOL));
        q.equation("Rig_dens_mas_liq", 11, 0.05 * ref(m.RHOML) / ref(m.MWL) == 0.05 * ref(m.RHOL));
        q.procedure<QVProc_PMOLWEIGHT>("Rig_MW_liq", 11, 205599536, list, weightCall(ElementsOf(m.X), &m.MWL));
    }

    // Each salt phase's slack against its fraction: routine calls that
    // hold ZFACTOR at 1, or the smoothed complementarity with the
    // chemistry's STOL.
    void saltFactors() {
        if (equation) {
            q.equation(eqn(35), 11, ref(m.ZFACTOR) == 1.0);
            eachSalt([&](int s) {
                q.procedure<QVProc_PPHASEFAC>(eqn(36), 11, 205611520,
                                              phaseFactor(m.SF.Find(s), m.SFACTOR.Find(s), m.ZFACTOR));
            });
        } else {
            eachSalt([&](int s) {
                q.equation("Salt_Factor", 11,
                           Smooth(ref(m.SFACTOR.Find(s)), ref(m.SF.Find(s)), sqr(ref(c ? &*c->STOL : nullptr))));
            });
        }
    }

    // Each salt phase is its own salt component alone.
    void saltCompositions() {
        eachSalt([&](int s) {
            eachC([&](const char* k) {
                QV_INTEGERPARAMETER* csalt = typeIs("Salt", k) && c ? c->CSALT.Find(k) : nullptr;
                if (csalt && q.value(*csalt) == s)
                    q.equation("Salt_comp_one", 11, ref(m.W.Find(s, k)) == 1.0);
                else
                    q.equation("Salt_comp_zero", 11, ref(m.W.Find(s, k)) == 0);
            });
        });
    }

    // Each salt phase's enthalpy, entropy, densities (the molar one at
    // 25 C and 1.01325 bar where the solid density is approximated) and
    // mole weight.
    void saltProperties() {
        eachSalt([&](int s) {
            auto w = [&, s](const char* k) { return m.W.Find(s, k); };
            q.procedure<QVProc_PENTH_MOL_SOL_PK>("Rig_enth_mol_salt", 11, 205611632, list,
                                                 stateCall(m.T, m.P, w, m.HS.Find(s)));
            if (entropy)
                q.procedure<QVProc_PENTR_MOL_SOL>("Rig_entr_mol_salt", 11, 205606144, list,
                                                  stateCall(m.T, m.P, w, m.SS.Find(s)));
            if (props::Is(q, "No", m.APPROXSOLIDDEN))
                q.procedure<QVProc_PDENS_MOL_SOL_PK>("Rig_dens_mol_salt", 11, 205611968, list,
                                                     stateCall(m.T, m.P, w, m.RHOS.Find(s)));
            else
                q.procedure<QVProc_PDENS_MOL_SOL_PK>("Rig_dens_mol_salt", 11, 205607152, list,
                                                     stateCall(*m.T_25, *m.P_1, w, m.RHOS.Find(s)));
            q.equation("Rig_dens_mas_salt", 11, ref(m.RHOMS.Find(s)) == ref(m.RHOS.Find(s)) * ref(m.MWS.Find(s)));
            q.procedure<QVProc_PMOLWEIGHT>("Rig_MW_sol", 11, 205606928, list, weightCall(w, m.MWS.Find(s)));
        });
    }

    // The split between the vapour and the liquid: the required vapour
    // fraction, the salt-free fractions and their slacks, the flash
    // condition and the phase equilibrium.
    void vapourLiquidSplit() {
        q.equation("Required_VF", 11, ref(m.VFR) == (ref(m.VF) - ref(m.VFACTOR)) + ref(m.LFACTOR));
        q.equation("Vapor_Fraction", 11, ref(m.VF1) == ref(m.VF) / (ref(m.VF) + ref(m.LF)));
        q.equation("Liquid_Fraction", 11, Residual(ref(m.LF1) + (kv::X(-1.0) + ref(m.VF1))));
        if (equation) {
            q.procedure<QVProc_PPHASEFAC>("LFactorEq", 11, 205612976, phaseFactor(&m.LF1, &m.LFACTOR, m.ZFACTOR));
            q.procedure<QVProc_PPHASEFAC>("VFactorEq", 11, 205610400, phaseFactor(&m.VF1, &m.VFACTOR, m.ZFACTOR));
        } else {
            q.equation("Vapor_Factor", 11, Smooth(ref(m.VFACTOR), ref(m.VF1), ref(m.FLASHSMOOTHTOL)));
            q.equation("Liquid_Factor", 11, Smooth(ref(m.LFACTOR), ref(m.LF1), ref(m.FLASHSMOOTHTOL)));
        }
        q.equation("Flash", 11,
                   sumC([&](const char* k) { return ref(m.Y.Find(k)); }) + ref(m.VFACTOR) ==
                       sumC([&](const char* k) { return ref(m.X.Find(k)); }) + ref(m.LFACTOR));
        if (props::Is(q, "Vaporization", m.EFFTYPE))
            q.procedure<QVProc_PYKX>("VLE", 11, 205612528, list, vleCall(false));
        else
            q.procedure<QVProc_PYKX_MURPHREE>("VLE_Murphree", 11, 205607040, list, vleCall(true));
    }

    // A salt component that a salt reaction consumes is not in the liquid.
    void consumedSalts() {
        eachSalt([&](int s) {
            eachC([&](const char* k) {
                if (negative(s, k) && typeIs("Salt", k)) q.equation("Salt_comp", 11, ref(m.X.Find(k)) == 0);
            });
        });
    }

    // With the reactions disabled nothing is generated.
    void noGeneration() {
        eachC([&](const char* k) { q.equation(eqn(63), 11, ref(m.GEN.Find(k)) == 0); });
    }

    // Each reaction by its type: an equilibrium or a salt equilibrium as a
    // residual routine's call while the chemistry and the reaction are
    // switched on (else no extent), a dissociation as its dissociating
    // reactants' absence from the liquid.
    void reactions() {
        EachInteger(q, rxns, [&](int r) {
            const char* type = c ? chem::Text(q, c->RXN_TYPE.Find(r)) : "";
            if (SUValue::CompareCI("Equil", type) == 0) {
                if (switchedOn(r))
                    q.procedure<QVProc_PEQRESID>("Equilibrium", 11, 205609840, list, residualCall(r, false));
                else
                    q.equation("Equilibrium_off", 11, ref(m.EXT.Find(r)) == 0);
            } else if (SUValue::CompareCI("Dis", type) == 0) {
                eachC([&](const char* k) {
                    if (negative(r, k) && typeIs("Dis", k)) q.equation("Dis_Rxn", 11, ref(m.X.Find(k)) == 0);
                });
            } else if (SUValue::CompareCI("Salt", type) == 0) {
                if (switchedOn(r))
                    q.procedure<QVProc_PSALTRESID>("SaltEquilibrium", 11, 205610624, list, residualCall(r, true));
                else
                    q.equation("Equilibrium_off", 11, ref(m.EXT.Find(r)) == 0);
            }
        });
    }

    // Each component's generation from the extents of the reactions that
    // take it.
    void extents() {
        eachC([&](const char* k) {
            QV_INTEGERSET* set = c ? c->RXNSET.Find(k) : nullptr;
            const QV_IntSetValue taking = set ? QV_IntSetValue(q.value(*set)) : QV_IntSetValue(1, 0);
            q.equation("Extent", 11, ref(m.GEN.Find(k)) == sigma(q, taking, [&](const char* key) {
                                         const int r = std::atoi(key);
                                         return ref(stoic(r, k)) * ref(m.EXT.Find(r));
                                     }));
        });
    }
};

}  // namespace

// The equations, block by block. Groups: offset 7 the material balances, 8
// the energy balance, 9 the true fraction, 10 the true totals, 11
// everything else. An operand that cannot be found (no chemistry, or
// chemistry data naming a reaction the arrays do not hold) drops its
// statement from both passes.
void QV_PROPS_EFLASH::Equations(Eqs& q) {
    Eflash e(*this, q, Chem());
    e.balances();
    e.trueTotals();
    if (props::Is(q, "Vapor-Only", VALIDPHASES)) {
        e.vapourAlone();
        return;
    }
    e.liquidAndSalts();
    e.liquid();
    if (e.vapourLiquid) e.vapour();
    e.saltFactors();
    e.saltCompositions();
    e.saltProperties();
    if (e.vapourLiquid) e.vapourLiquidSplit();
    e.consumedSalts();
    if (!props::Is(q, "YES", TCRXNS)) {
        e.noGeneration();
        return;
    }
    e.reactions();
    e.extents();
}

template class QV_ARRAY_I<QV_PROPS_EFLASH, QV_PROPS_EFLASH>;

KV_EXPORT_MODEL(PROPS_EFLASH, QV_PROPS_EFLASH, QV_GENERICMODEL)
