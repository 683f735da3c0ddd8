// The electrolyte flash property sub-model: a feed split into vapour, liquid
// and one salt phase per salt reaction of a named chemistry, with apparent
// and true compositions, reaction extents, and optional material, energy and
// entropy relations.
#pragma once
#include "properties/chemistry.h"
#include "properties/common.h"
#include "runtime/model.h"
#include "types/globals.h"

// The flowsheet-wide links, whose defaults are statements 1 to 6.
#define PROPS_EFLASH_GLOBALS(g, x) g(x, GLOBALFLASHBASIS) g(x, GLOBALFLASHSMOOTHTOL) PROPS_LIMIT_GLOBALS(g, x)

// clang-format off
#define PROPS_EFLASH_MEMBERS(M)                                                                                 \
    KV_GLOBAL_MEMBERS(PROPS_EFLASH_GLOBALS, M)                                                                 \
    M(QV_STRINGPARAMETER, CHEMISTRYNAME, nullptr, 0, ())                                                       \
    M(QV_GLOBALSTRUCTUREREFNAME<QV_CHEMISTRY>, CHEM, nullptr, 0, ())                                           \
    M(QV_INTEGERSET, NRXN, "Set of all local reactions", 0, ())                                                \
    M(QV_INTEGERSET, NSRXN, "Set of local salt reactions", 0, ())                                              \
    M(QV_VALIDPHASETYPE, VALIDPHASES, nullptr, 0, ())                                                          \
    M(QV_FLASHSMOOTHTOL, FLASHSMOOTHTOL, "Tolerance for SmoothEquation Flash", 0, ())                          \
    M(QV_EFFICTYPE, EFFTYPE, "Efficiency type", 0, ())                                                         \
    M(QV_FLASHMODE, FLASHBASIS, "Basis for solving flash", 0, ())                                              \
    M(QV_COMPONENTS, METHOD, "Log-transformed formulation option", 0, ())                                      \
    M(QV_REALPARAMETER, T_25, nullptr, 0, ())                                                                  \
    M(QV_REALPARAMETER, P_1, nullptr, 0, ())                                                                   \
    M(QV_YESNO, APPROXSOLIDDEN, "Yes to calculate solid density at std. T & P", 0, ())                         \
    M(QV_YESNO, ENTROPYCALCULATION, "Flag for perform entropy calculation", 0, ())                             \
    M(QV_YESNO, MATERIALBALANCE, "Flag for perform material balance", 0, ())                                   \
    M(QV_YESNO, ENERGYBALANCE, "Flag for perform energy balance", 0, ())                                       \
    M(QV_YESNO, TCRXNS, "'NO' to disable electrolyte reactions", 0, ())                                        \
    M(QV_NOTYPE, FF, "Feed fraction", 0, ())                                                                   \
    M((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), ZF, "Feed mole fractions", 0, (ComponentSet()))          \
    M(QV_ENTH_MOL, HF, "Feed enthalpy", 0, ())                                                                 \
    M(QV_NOTYPE, LSF, "Liquid+salt fraction", 0, ())                                                           \
    M((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), XS, "Liquid+salt mole fractions", 0, (ComponentSet()))   \
    M(QV_ENTH_MOL, HLS, "Liquid+salt enthalpy", 0, ())                                                         \
    M(QV_ENTR_MOL, SLS, "Liquid+salt entropy", 0, ())                                                          \
    M(QV_DENS_MOL, RHOLS, "Liquid+salt density", 0, ())                                                        \
    M(QV_DENS_MASS_LIQ, RHOMLS, "Liquid+salt mass density", 0, ())                                             \
    M(QV_MOLWEIGHT, MWLS, "Liquid+salt mole weight", 0, ())                                                    \
    M(QV_NOTYPE, LF, "Liquid fraction", 0, ())                                                                 \
    M((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), X, "Liquid mole fractions", 0, (ComponentSet()))         \
    M((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), XT, nullptr, 0, (ComponentSet()))                        \
    M((QV_ARRAY_S<QV_NOTYPE, QV_NOTYPE>), XLOG, "Log of liquid mole fractions", 0, (ComponentSet()))           \
    M(QV_ENTH_MOL_LIQ, HL, "Liquid enthalpy", 0, ())                                                           \
    M(QV_ENTR_MOL_LIQ, SL, "Liquid entropy", 0, ())                                                            \
    M(QV_DENS_MOL_LIQ, RHOL, "Liquid density", 0, ())                                                          \
    M(QV_DENS_MASS_LIQ, RHOML, "Liquid mass density", 0, ())                                                   \
    M(QV_MOLWEIGHT, MWL, "Liquid mole weight", 0, ())                                                          \
    M(QV_NOTYPE, VF, "Vapor fraction", 0, ())                                                                  \
    M(QV_VAPFRACTION_WIDE, VFR, nullptr, 0, ())                                                                \
    M((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), Y, "Vapor mole fractions", 0, (ComponentSet()))          \
    M(QV_ENTH_MOL_VAP, HV, "Vapor enthalpy", 0, ())                                                            \
    M(QV_ENTR_MOL_VAP, SV, "Vapor entropy", 0, ())                                                             \
    M(QV_DENS_MOL_VAP, RHOV, "Vapor density", 0, ())                                                           \
    M(QV_MOLWEIGHT, MWV, "Vapor mole weight", 0, ())                                                           \
    M(QV_NOTYPE, TF, "True fraction", 0, ())                                                                   \
    M((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), ZT, "True mole fractions", 0, (ComponentSet()))          \
    M(QV_ENTH_MOL, HT, "True enthalpy", 0, ())                                                                 \
    M(QV_ENTR_MOL, ST, "True entropy", 0, ())                                                                  \
    M((QV_ARRAY_IS<QV_MOLEFRACTION, QV_MOLEFRACTION>), W, "Salt phase compositions", 0,                        \
      (ChemSaltReactions(), ComponentSet()))                                                                    \
    M((QV_ARRAY_I<QV_ENTH_MOL_SOL, QV_ENTH_MOL_SOL>), HS, "Salt phase enthalpies", 0, (ChemSaltReactions()))   \
    M((QV_ARRAY_I<QV_ENTR_MOL_SOL, QV_ENTR_MOL_SOL>), SS, "Salt phase entropies", 0, (ChemSaltReactions()))    \
    M((QV_ARRAY_I<QV_DENS_MOL_SOL, QV_DENS_MOL_SOL>), RHOS, "Salt phase densities", 0, (ChemSaltReactions()))  \
    M((QV_ARRAY_I<QV_DENS_MASS_SOL, QV_DENS_MASS_SOL>), RHOMS, "Salt phase mass densities", 0,                 \
      (ChemSaltReactions()))                                                                                    \
    M((QV_ARRAY_I<QV_MOLWEIGHT, QV_MOLWEIGHT>), MWS, "Salt phase mole weights", 0, (ChemSaltReactions()))      \
    M((QV_ARRAY_I<QV_NOTYPE, QV_NOTYPE>), SF, "Salt phase fractions", 0, (ChemSaltReactions()))                \
    M((QV_ARRAY_I<QV_NOTYPE, QV_NOTYPE>), SFACTOR, "Salt phase slack", 0, (ChemSaltReactions()))               \
    M((QV_ARRAY_I<QV_NOTYPE, QV_NOTYPE>), SFACTORLOG, "Log of salt phase slack", 0, (ChemSaltReactions()))     \
    M(QV_NOTYPE, VF1, "Vapor fraction (salt free)", 0, ())                                                     \
    M(QV_NOTYPE, LF1, "Liquid fraction (salt free)", 0, ())                                                    \
    M(QV_NOTYPE, VFACTOR, "Vapor phase slack", 0, ())                                                          \
    M(QV_NOTYPE, LFACTOR, "Liquid phase slack", 0, ())                                                         \
    M(QV_NOTYPE, ZFACTOR, nullptr, 0, ())                                                                      \
    M((QV_ARRAY_S<QV_NOTYPE, QV_NOTYPE>), GEN, "Component generation", 0, (ComponentSet()))                    \
    M((QV_ARRAY_S<QV_NOTYPE, QV_NOTYPE>), KVLE, "Phase equilibrium K-values", 0, (ComponentSet()))             \
    M((QV_ARRAY_S<QV_POS_SMALL, QV_POS_SMALL>), EFF, "Component VLE efficiency", 0, (ComponentSet()))          \
    M((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), YIN, nullptr, 0, (ComponentSet()))                       \
    M((QV_ARRAY_S<QV_NOTYPE, QV_NOTYPE>), RESID, "Phase equilibrium residuals", 0, (ComponentSet()))           \
    M(QV_REALPARAMETER, KTOL, "Minimum value for equilibrium K value", 0, ())                                  \
    M((QV_ARRAY_I<QV_NOTYPE, QV_NOTYPE>), EQRESID, "Phase equilibrium residuals", 0, (ChemReactions()))        \
    M((QV_ARRAY_I<QV_NOTYPE, QV_NOTYPE>), EXT, "Extent of reaction", 0, (ChemReactions()))                     \
    M(QV_TEMPERATURE, T, "Temperature", 0, ())                                                                 \
    M(QV_PRESSURE, P, "Pressure", 0, ())                                                                       \
    M(QV_PRESSURE, PT, nullptr, 0, ())                                                                         \
    M((QV_ARRAY_I<QV_REALPARAMETER, QV_REALPARAMETER>), XSALT, nullptr, 0, (ChemSaltReactions()))              \
    M((QV_ARRAY_I<QV_REALPARAMETER, QV_REALPARAMETER>), XIONPROD, nullptr, 0, (ChemSaltReactions()))
// clang-format on

class QV_PROPS_EFLASH : public kv::Model<QV_PROPS_EFLASH, QV_GENERICMODEL> {
    // Declares every member in the table above. The last column gives each array's index sets, so
    // W holds one composition per salt reaction and component; HS, SS, RHOS, RHOMS, MWS, SF,
    // SFACTOR, SFACTORLOG, XSALT and XIONPROD hold one entry per salt reaction; EQRESID and EXT
    // hold one per reaction. All of these index sets come from ChemSaltReactions() and
    // ChemReactions() below, not from the NRXN and NSRXN members listed beside them. The
    // per-component arrays run over ComponentSet().
    KV_MEMBERS(PROPS_EFLASH_MEMBERS)
    KV_GLOBALS(PROPS_EFLASH_GLOBALS)
    static constexpr const char* kDescription = "Model PROPS_EFLASH\tV12";
    // The member arrays above take their sizes from calls such as ChemReactions(). Those calls go
    // through CHEM, so the chemistry it names decides the reaction and salt dimensions.
    KV_CONSTRUCTOR(QV_PROPS_EFLASH)
    QV_PROPS_EFLASH* AsBase() { return this; }

    // Sets the model's statement values. SelectReactions and InitialiseSalts take the same
    // Assignments together with a chemistry by reference, so whoever calls them must first get a
    // non-null pointer from Chem() and dereference it.
    void AssignBody(kv::Assignments& a);
    // Writes the model's relations into q. The reaction arrays it can reach, such as EXT and
    // EQRESID, are indexed by the chemistry's reaction sets declared through ChemReactions() and
    // ChemSaltReactions().
    void Equations(kv::Eqs& q);

private:
    // The chemistry that CHEM names, looked up anew on each use (null when
    // none can be reached: the model then works as with an empty one).
    QV_CHEMISTRY* Chem() { return CHEM.Structure(); }
    // The chemistry's reaction sets, over which the reaction and salt
    // arrays are sized whatever the model's own NRXN and NSRXN hold.
    QV_Set& ChemReactions() {
        // Resolved again on each call rather than cached, so the returned set follows whatever
        // CHEM names at the moment of the call.
        QV_CHEMISTRY* c = Chem();
        // The cast gives both branches of the conditional the common type QV_Set&, which the
        // operator needs to yield a reference. Without it, the chemistry's NRXN member type and
        // the fallback type would have to match on their own.
        return c ? static_cast<QV_Set&>(*c->NRXN) : chem::NoReactions();
    }
    // Works like ChemReactions but reads the chemistry's salt reaction set NSRXN.
    QV_Set& ChemSaltReactions() {
        QV_CHEMISTRY* c = Chem();
        // With no chemistry, this falls back to the same chem::NoReactions() object as
        // ChemReactions. The salt arrays and the reaction arrays are then indexed by one and the
        // same set.
        return c ? static_cast<QV_Set&>(*c->NSRXN) : chem::NoReactions();
    }
    // Takes the resolved chemistry by reference, so it can only be called after Chem() has
    // returned non-null.
    void SelectReactions(kv::Assignments& a, QV_CHEMISTRY& c);
    // Also needs a resolved chemistry. Its inputs are the same Assignments and chemistry that
    // SelectReactions takes.
    void InitialiseSalts(kv::Assignments& a, QV_CHEMISTRY& c);
};
