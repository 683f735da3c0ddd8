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
    QV_SetValue all = QV_IntSetValue(1, 0), salt = QV_IntSetValue(1, 0);
    int allStmt = kBody[2], saltStmt = kBody[3];
    const QV_SetValue rxns = c.NRXN.v();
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
    a.set(allStmt, NRXN, all);
    a.set(saltStmt, NSRXN, salt);
}

// The ion products, salt compositions, salt mole fractions and the initial
// salt slacks.
void QV_PROPS_EFLASH::InitialiseSalts(Assignments& a, QV_CHEMISTRY& c) {
    const SUValue& comps = ComponentSet().v();
    const QV_SetValue salts = NSRXN.v();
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
    a.set(kBody[0], CHEMISTRYNAME, "");
    // The name goes to the reference through the structure it reaches; a
    // reference that reaches none (its name designates a structure of
    // another type) takes the name directly, so that it can still be
    // pointed at a chemistry.
    const std::string name(CHEMISTRYNAME.v());
    if (QV_ModelType* s = CHEM.Dereference())
        a.set(kBody[1], *s, name.c_str());
    else
        a.set(kBody[1], CHEM, name.c_str());
    QV_CHEMISTRY* c = Chem();
    // Without a chemistry the local sets are empty; with one they are rebuilt
    // below and handed over once (SelectReactions).
    if (!c) {
        a.set(kBody[2], NRXN, QV_IntSetValue(1, 0));
        a.set(kBody[3], NSRXN, QV_IntSetValue(1, 0));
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
    a.set(kBody[9], T_25, 25);
    a.set(kBody[10], P_1, 1.01325);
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

    const QV_SetValue chemSalts = c ? QV_SetValue(c->NSRXN.v()) : QV_SetValue(QV_IntSetValue(1, 0));
    const QV_SetValue chemRxns = c ? QV_SetValue(c->NRXN.v()) : QV_SetValue(QV_IntSetValue(1, 0));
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
    a.set(kBody[53], KTOL, 1e-30);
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

// The equations. Groups: offset 7 the material balances, 8 the energy
// balance, 9 the true fraction, 10 the true totals, 11 everything else.
// Loops over s run over the model's salt reactions NSRXN, over r over its
// reactions NRXN, over c over its components. An operand that cannot be
// found (no chemistry, or chemistry data naming a reaction the arrays do not
// hold) drops its statement from both passes.
void QV_PROPS_EFLASH::Equations(Eqs& q) {
    QV_CHEMISTRY* c = Chem();
    const SUValue& comps = q.value(ComponentSet());
    const QV_SetValue salts = q.value(NSRXN);
    const QV_SetValue rxns = q.value(NRXN);
    QV_COMPONENTLISTNAME* list = &ComponentList();
    const bool entropy = props::Is(q, "Yes", ENTROPYCALCULATION);
    const bool vapourLiquid = props::Is(q, "Vapor-Liquid", VALIDPHASES);
    const bool equation = props::Is(q, "Equation", FLASHBASIS);

    auto ctype = [&](const char* s) { return c ? chem::Text(q, c->CTYPE.Find(s)) : ""; };
    auto typeIs = [&](const char* literal, const char* s) { return SUValue::CompareCI(literal, ctype(s)) == 0; };
    auto stoic = [&](int r, const char* s) { return c ? c->STOIC.Find(r, s) : nullptr; };
    auto negative = [&](int r, const char* s) {
        QV_REALPARAMETER* nu = stoic(r, s);
        return nu && q.value(*nu) < 0;
    };
    auto eachC = [&](auto f) { EachName(q, comps, f); };
    auto eachInt = [&](const SUValue& set, auto f) { EachInteger(q, set, f); };
    // Sums over the components and over the salt reactions.
    auto sumC = [&](auto f) { return sigma(q, comps, f); };
    auto sumS = [&](auto f) { return sigma(q, salts, [&](const char* k) { return f(std::atoi(k)); }); };
    auto sf = [&](int s) { return ref(SF.Find(s)); };
    auto sfTimes = [&](auto& arr) { return sumS([&, p = &arr](int s) { return sf(s) * ref(p->Find(s)); }); };
    auto x = [&](const char* s) { return X.Find(s); };
    auto y = [&](const char* s) { return Y.Find(s); };
    auto xs = [&](const char* s) { return XS.Find(s); };
    // The salt phase of a salt component.
    auto saltOf = [&](const char* s) {
        QV_INTEGERPARAMETER* r = c ? c->CSALT.Find(s) : nullptr;
        return ref(r ? SF.Find(q.value(*r)) : nullptr);
    };

    // Procedure arguments: T and P (or given scalars), a composition over the
    // components, one output.
    auto composition = [&](ProcArgs& a, auto element) { a.vector(comps, element); };
    auto stateCall = [&](QV_VarParam& t, QV_VarParam& p, auto element, QV_VarParam* out) {
        return [&, pt = &t, pp = &p, element, out](ProcArgs& a) {
            a.var(pt);
            a.var(pp);
            composition(a, element);
            a.var(out);
        };
    };
    auto weightCall = [&](auto element, QV_VarParam* out) {
        return [&, element, out](ProcArgs& a) {
            composition(a, element);
            a.var(out);
        };
    };
    auto phaseFactor = [](QV_VarParam* fraction, QV_VarParam* slack, QV_VarParam& out) {
        return [fraction, slack, o = &out](ProcArgs& a) {
            a.var(fraction);
            a.var(slack);
            a.var(o);
        };
    };
    // The smoothed complementarity of a slack and a fraction with tolerance t.
    auto smooth = [](const kv::X& slack, const kv::X& fraction, const kv::X& t) {
        return slack == 0.5 * ((slack - fraction) + sqrt(sqr(slack - fraction) + t));
    };

    if (props::Is(q, "Yes", MATERIALBALANCE)) {
        q.equation("Material_Bal", 7,
                   Residual(ref(FF) + (sumC([&](const char* s) { return ref(GEN.Find(s)); }) - ref(TF))));
        eachC([&](const char* s) {
            q.equation("Component_Bal", 7,
                       Residual(ref(FF) * ref(ZF.Find(s)) + (ref(GEN.Find(s)) - ref(TF) * ref(ZT.Find(s)))));
        });
    }
    if (props::Is(q, "Yes", ENERGYBALANCE)) q.equation("Energy_Bal", 8, ref(FF) * ref(HF) == ref(TF) * ref(HT));
    q.equation("True_Fix", 9, ref(TF) == 1.0);

    if (vapourLiquid) {
        q.equation("True_mole", 10, ref(TF) == (ref(VF) + ref(LF)) + sumS(sf));
        q.equation("True_enth", 10, ref(TF) * ref(HT) == (ref(VF) * ref(HV) + ref(LF) * ref(HL)) + sfTimes(HS));
        if (entropy)
            q.equation("True_entr", 10, ref(TF) * ref(ST) == (ref(VF) * ref(SV) + ref(LF) * ref(SL)) + sfTimes(SS));
        eachC([&](const char* s) {
            const kv::X lhs = ref(TF) * ref(ZT.Find(s));
            const kv::X phases = ref(VF) * ref(y(s)) + ref(LF) * ref(x(s));
            if (typeIs("Salt", s))
                q.equation("True_comp_salt", 10, lhs == phases + saltOf(s));
            else
                q.equation("True_comp", 10, lhs == phases);
        });
    } else if (props::Is(q, "Liquid-Only", VALIDPHASES)) {
        q.equation("True_mole", 10, ref(TF) == ref(LF) + sumS(sf));
        q.equation("True_enth", 10, ref(TF) * ref(HT) == ref(LF) * ref(HL) + sfTimes(HS));
        if (entropy) q.equation("True_entr", 10, ref(TF) * ref(ST) == ref(LF) * ref(SL) + sfTimes(SS));
        eachC([&](const char* s) {
            const kv::X lhs = ref(TF) * ref(ZT.Find(s));
            if (typeIs("Salt", s))
                q.equation("True_comp_salt", 10, lhs == ref(LF) * ref(x(s)) + saltOf(s));
            else
                q.equation("True_comp", 10, lhs == ref(LF) * ref(x(s)));
        });
    }

    if (props::Is(q, "Vapor-Only", VALIDPHASES)) {
        q.procedure<QVProc_PENTH_MOL_VAP>("Rig_enth_mol_vap", 11, 205603792, list, stateCall(T, P, y, &HV));
        if (entropy)
            q.procedure<QVProc_PENTR_MOL_VAP>("Rig_entr_mol_vap", 11, 205605808, list, stateCall(T, P, y, &SV));
        q.procedure<QVProc_PDENS_MOL_VAP>("Rig_dens_mol_vap", 11, 205605136, list, stateCall(T, P, y, &RHOV));
        q.procedure<QVProc_PMOLWEIGHT>("Rig_molweight", 11, 205605920, list, weightCall(y, &MWV));
        return;
    }

    q.equation("Mole_liq_salt", 11, ref(LSF) == ref(LF) + sumS(sf));
    q.equation("Rig_enth_mol_liq_salt", 11, ref(LSF) * ref(HLS) == ref(LF) * ref(HL) + sfTimes(HS));
    if (entropy) q.equation("Rig_entr_mol_liq_salt", 11, ref(LSF) * ref(SLS) == ref(LF) * ref(SL) + sfTimes(SS));
    q.equation("Rig_dens_mol_liq_salt", 11,
               ref(LSF) / ref(RHOLS) ==
                   ref(LF) / ref(RHOL) + sumS([&](int s) { return sf(s) / ref(RHOS.Find(s)); }));
    q.equation("Rig_dens_mas_liq_salt", 11, 0.05 * ref(RHOMLS) / ref(MWLS) == 0.05 * ref(RHOLS));
    q.procedure<QVProc_PMOLWEIGHT>("Rig_MW_liq_salt", 11, 205605472, list, weightCall(xs, &MWLS));
    eachC([&](const char* s) {
        const kv::X escale = ref(c ? &c->ESCALE : nullptr);
        const kv::X balance = (ref(LSF) * ref(xs(s)) - ref(LF) * ref(x(s))) -
                          sumS([&](int r) { return sf(r) * ref(W.Find(r, s)); });
        q.equation("Liq_salt_comp", 11, 0 == escale * balance);
    });
    q.procedure<QVProc_PENTH_MOL_LIQ>("Rig_enth_mol_liq", 11, 205605360, list, stateCall(T, P, x, &HL));
    if (entropy) q.procedure<QVProc_PENTR_MOL_LIQ>("Rig_entr_mol_liq", 11, 205599872, list, stateCall(T, P, x, &SL));
    q.procedure<QVProc_PDENS_MOL_LIQ>("Rig_dens_mol_liq", 11, 205603232, list, stateCall(T, P, x, &RHOL));
    q.equation("Rig_dens_mas_liq", 11, 0.05 * ref(RHOML) / ref(MWL) == 0.05 * ref(RHOL));
    q.procedure<QVProc_PMOLWEIGHT>("Rig_MW_liq", 11, 205599536, list, weightCall(x, &MWL));

    if (vapourLiquid) {
        q.procedure<QVProc_PENTH_MOL_VAP>("Rig_enth_mol_vap", 11, 205600320, list, stateCall(T, P, y, &HV));
        if (entropy)
            q.procedure<QVProc_PENTR_MOL_VAP>("Rig_entr_mol_vap", 11, 205599648, list, stateCall(T, P, y, &SV));
        q.procedure<QVProc_PDENS_MOL_VAP>("Rig_dens_mol_vap", 11, 205600656, list, stateCall(T, P, y, &RHOV));
        q.procedure<QVProc_PMOLWEIGHT>("Rig_MW_vap", 11, 205601440, list, weightCall(y, &MWV));
    }

    if (equation) {
        q.equation(eqn(35), 11, ref(ZFACTOR) == 1.0);
        eachInt(salts, [&](int s) {
            q.procedure<QVProc_PPHASEFAC>(eqn(36), 11, 205611520, phaseFactor(SF.Find(s), SFACTOR.Find(s), ZFACTOR));
        });
    } else {
        eachInt(salts, [&](int s) {
            q.equation("Salt_Factor", 11, smooth(ref(SFACTOR.Find(s)), ref(SF.Find(s)), sqr(ref(c ? &c->STOL : nullptr))));
        });
    }

    eachInt(salts, [&](int s) {
        eachC([&](const char* k) {
            QV_INTEGERPARAMETER* csalt = typeIs("Salt", k) && c ? c->CSALT.Find(k) : nullptr;
            if (csalt && q.value(*csalt) == s)
                q.equation("Salt_comp_one", 11, ref(W.Find(s, k)) == 1.0);
            else
                q.equation("Salt_comp_zero", 11, ref(W.Find(s, k)) == 0);
        });
    });

    eachInt(salts, [&](int s) {
        auto w = [&, s](const char* k) { return W.Find(s, k); };
        q.procedure<QVProc_PENTH_MOL_SOL_PK>("Rig_enth_mol_salt", 11, 205611632, list,
                                             stateCall(T, P, w, HS.Find(s)));
        if (entropy)
            q.procedure<QVProc_PENTR_MOL_SOL>("Rig_entr_mol_salt", 11, 205606144, list,
                                              stateCall(T, P, w, SS.Find(s)));
        if (props::Is(q, "No", APPROXSOLIDDEN))
            q.procedure<QVProc_PDENS_MOL_SOL_PK>("Rig_dens_mol_salt", 11, 205611968, list,
                                                 stateCall(T, P, w, RHOS.Find(s)));
        else
            q.procedure<QVProc_PDENS_MOL_SOL_PK>("Rig_dens_mol_salt", 11, 205607152, list,
                                                 stateCall(T_25, P_1, w, RHOS.Find(s)));
        q.equation("Rig_dens_mas_salt", 11, ref(RHOMS.Find(s)) == ref(RHOS.Find(s)) * ref(MWS.Find(s)));
        q.procedure<QVProc_PMOLWEIGHT>("Rig_MW_sol", 11, 205606928, list, weightCall(w, MWS.Find(s)));
    });

    if (vapourLiquid) {
        q.equation("Required_VF", 11, ref(VFR) == (ref(VF) - ref(VFACTOR)) + ref(LFACTOR));
        q.equation("Vapor_Fraction", 11, ref(VF1) == ref(VF) / (ref(VF) + ref(LF)));
        q.equation("Liquid_Fraction", 11, Residual(ref(LF1) + (kv::X(-1.0) + ref(VF1))));
        if (equation) {
            q.procedure<QVProc_PPHASEFAC>("LFactorEq", 11, 205612976, phaseFactor(&LF1, &LFACTOR, ZFACTOR));
            q.procedure<QVProc_PPHASEFAC>("VFactorEq", 11, 205610400, phaseFactor(&VF1, &VFACTOR, ZFACTOR));
        } else {
            q.equation("Vapor_Factor", 11, smooth(ref(VFACTOR), ref(VF1), ref(FLASHSMOOTHTOL)));
            q.equation("Liquid_Factor", 11, smooth(ref(LFACTOR), ref(LF1), ref(FLASHSMOOTHTOL)));
        }
        q.equation("Flash", 11,
                   sumC([&](const char* s) { return ref(y(s)); }) + ref(VFACTOR) ==
                       sumC([&](const char* s) { return ref(x(s)); }) + ref(LFACTOR));
        // Y, X and EFF over the components, the lock value, then what the
        // variant adds before T, P and the phase option.
        auto vle = [&](bool murphree) {
            return [&, murphree](ProcArgs& a) {
                composition(a, y);
                composition(a, x);
                composition(a, [&](const char* s) { return EFF.Find(s); });
                a.real(0.0);
                if (murphree) composition(a, [&](const char* s) { return YIN.Find(s); });
                a.var(T);
                a.var(P);
                a.var(VALIDPHASES);
                composition(a, [&](const char* s) { return RESID.Find(s); });
            };
        };
        if (props::Is(q, "Vaporization", EFFTYPE))
            q.procedure<QVProc_PYKX>("VLE", 11, 205612528, list, vle(false));
        else
            q.procedure<QVProc_PYKX_MURPHREE>("VLE_Murphree", 11, 205607040, list, vle(true));
    }

    eachInt(salts, [&](int s) {
        eachC([&](const char* k) {
            if (negative(s, k) && typeIs("Salt", k)) q.equation("Salt_comp", 11, ref(x(k)) == 0);
        });
    });

    if (!props::Is(q, "YES", TCRXNS)) {
        eachC([&](const char* s) { q.equation(eqn(63), 11, ref(GEN.Find(s)) == 0); });
        return;
    }
    // T, P, X, the component types over the chemistry's own list and the
    // reaction's coefficients over the model's, then what the variant adds.
    auto residualCall = [&](int r, bool salt) {
        return [&, r, salt](ProcArgs& a) {
            a.var(T);
            a.var(P);
            composition(a, x);
            if (c)
                a.vector(c->ComponentSet(), [&](const char* s) { return c->CTYPE.Find(s); });
            else
                a.var(static_cast<QV_VarParam*>(nullptr));
            composition(a, [&](const char* s) { return stoic(r, s); });
            if (salt) a.var(SFACTOR.Find(r));
            a.var(EQRESID.Find(r));
        };
    };
    auto switchedOn = [&](int r) {
        return c && props::Is(q, "On", c->STATUS) &&
               SUValue::CompareCI("On", chem::Text(q, c->RXN_STATUS.Find(r))) == 0;
    };
    eachInt(rxns, [&](int r) {
        const char* type = c ? chem::Text(q, c->RXN_TYPE.Find(r)) : "";
        if (SUValue::CompareCI("Equil", type) == 0) {
            if (switchedOn(r))
                q.procedure<QVProc_PEQRESID>("Equilibrium", 11, 205609840, list, residualCall(r, false));
            else
                q.equation("Equilibrium_off", 11, ref(EXT.Find(r)) == 0);
        } else if (SUValue::CompareCI("Dis", type) == 0) {
            eachC([&](const char* s) {
                if (negative(r, s) && typeIs("Dis", s)) q.equation("Dis_Rxn", 11, ref(x(s)) == 0);
            });
        } else if (SUValue::CompareCI("Salt", type) == 0) {
            if (switchedOn(r))
                q.procedure<QVProc_PSALTRESID>("SaltEquilibrium", 11, 205610624, list, residualCall(r, true));
            else
                q.equation("Equilibrium_off", 11, ref(EXT.Find(r)) == 0);
        }
    });
    eachC([&](const char* s) {
        QV_INTEGERSET* set = c ? c->RXNSET.Find(s) : nullptr;
        const QV_SetValue taking = set ? QV_SetValue(q.value(*set)) : QV_SetValue(QV_IntSetValue(1, 0));
        q.equation("Extent", 11,
                   ref(GEN.Find(s)) == sigma(q, taking, [&](const char* k) {
                       const int r = std::atoi(k);
                       return ref(stoic(r, s)) * ref(EXT.Find(r));
                   }));
    });
}

template class QV_ARRAY_I<QV_PROPS_EFLASH, QV_PROPS_EFLASH>;

KV_EXPORT_MODEL(PROPS_EFLASH, QV_PROPS_EFLASH, QV_GENERICMODEL)
