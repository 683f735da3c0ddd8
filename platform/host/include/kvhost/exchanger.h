// The hooks of the Korvel library's models for the generic solve and for
// fixing inlets (hooks.h): the exchanger, its sides, its holdup volumes and
// the property sub-models they hold. Everything here knows member names of
// those models; nothing in the solver does.
#pragma once
#include "kvhost/hooks.h"
#include "kvhost/lifecycle.h"
#include "kvhost/steady.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kvhost {

const ModelHooks& ExchangerHooks();

// The sizes the library takes from user input and the rules it keeps them
// to (ModelHooks::sizes).
SizeRules ExchangerSizeRules();

// ---------------------------------------------------------------------------
// Pieces the hooks share.

// A property sub-model (the vapour, liquid, solid, flash and electrolyte
// models a side or a holdup volume holds) with the members that give its
// state: temperature, pressure and composition (by component), and its
// enthalpy. Empty members where the model is none of those.
struct PropertyModel {
    QV_ModelType* model = nullptr;
    std::string kind;  // the class: "QV_PROPS_FLASH2", ...
    QV_REALVARIABLE *T = nullptr, *P = nullptr, *H = nullptr;
    std::vector<std::string> components;        // those of the flowsheet the composition has
    std::vector<QV_REALVARIABLE*> composition;  // by component
};
// The model's state members as its class names them; model null when the
// object is no property model of a kind the hooks know.
PropertyModel PropertyModelOf(QV_ModelType* object);

// The property model solved in place at T (C), P (bar) and composition z
// (over pm.components): its state members held there for the solve, its
// other values solved by Newton from the split of the stand-in routine that
// flashes its kind (two-phase, free-water, three-phase), trying the other
// routines' splits where that start does not converge. The values stay.
SteadyResult SolvePropertyModel(const PropertyModel& pm, double T, double P, const std::vector<double>& z);

// The enthalpy and composition of a property model as the object that holds
// it gives them: the members its own H and Z(c) are linked to (an
// electrolyte flash's true mixture, HT and ZT, at an outlet or in a holdup,
// where an inlet gives it its feed, HF and ZF), where it links them; else
// they stay as PropertyModelOf named them.
void AsLinkedFrom(QV_ModelType* owner, PropertyModel& pm);

// The molar volume (m3/kmol) of a solved property model: each phase's
// fraction over its molar density. False where a phase present has no
// positive density.
bool MolarVolume(const PropertyModel& pm, double& v, std::string& why);

// What a procedure call (the call-th the object of `node` registered)
// computes with some of its inputs at other values: the routine's values of
// its outputs, one per output element; the inputs are put back and the call
// made again after. None where the call fails.
std::optional<std::vector<double>> CallAt(const Node& node, size_t call,
                                          const std::vector<std::pair<QV_VarParam*, double>>& inputs);

// Every value of a property model, as solved, taken by the pass (known
// from there on).
void TakeSolved(StartPass& pass, const PropertyModel& pm);

// Exchanger start: each outlet of a side or volume at its inlet's state,
// each property model solved at its state.
void StartExchanger(StartPass& pass);

// A check of what a solution breaks, prepared for one tree: what it reads
// is found once, and each call reads the values the tree holds then (after
// every step of an integration).
using FindingsCheck = std::function<std::vector<std::string>()>;

// Property models with two liquids of the same composition (liquid 1 and
// free water both pure water, or a three-phase split whose two liquids
// coincide, both present): how the liquid divides between them is not
// determined, any split satisfies the equations. One liquid beside an
// absent one of its composition is no such split. One line each, by the
// model's path.
std::vector<std::string> UndeterminedSplits(QV_ModelType* root);
FindingsCheck UndeterminedSplitsCheck(QV_ModelType* root);

// Property models whose converged state is not the stable one of their
// phases (the stand-in's liquid model has several roots at one state): a
// state of the same phases with a lower Gibbs energy exists (the routines'
// StableState). Flashes on the "Equation" basis with efficiencies of 1;
// one line each, by the model's path.
std::vector<std::string> UnstableStates(QV_ModelType* root);
FindingsCheck UnstableStatesCheck(QV_ModelType* root);
// Each of those solved anew in place, from the stable state at its
// temperature, pressure and composition, its values taken by the pass: a
// start for the whole system's Newton from which it may reach the stable
// root. False when there was none, or none of them converged there.
bool RestartUnstable(StartPass& pass);

// Each flash (two-phase, free-water, three-phase, liquid with free water)
// put on the phase state a Newton step points to, where it takes a phase
// across its boundary (ModelHooks::changePhases).
std::vector<std::string> ChangePhases(StartPass& pass, const SteppedValue& stepped);
// The phases of those flashes over an integration (ModelHooks::watchPhases),
// each named by its path and by what it computes: a holdup's contents, a
// side's outlet or inlet.
PhaseWatch WatchPhases(const SystemPattern& system);

// The exchanger's continuation: its heat-transfer area and the areas of
// heat from the environment from zero, where nothing is exchanged and each
// outlet leaves at its inlet's state, to their values.
std::vector<std::pair<QV_REALVARIABLE*, double>> ExchangerContinuation(QV_ModelType* root);

// The dependent variables of an inlet port at a state (H, V), from the
// property model of the object that receives the stream, solved there in
// place. A value the user gave or fixed is put back after; the others stay
// at the inlet's state, where the steady solve starts.
InletValues ExchangerInlet(QV_ModelType* root, const std::string& port, const InletState& s);
// The outlet of the object that receives an inlet port's stream, at a
// state of its own (the inlet's flow and composition, an outlet temperature
// and pressure): its enthalpy H and, where its property model has one, its
// vapour fraction VF. The property model is solved there in place, and its
// values stay: the caller puts them back (KeptValues) after its solves.
InletValues ExchangerOutlet(QV_ModelType* root, const std::string& port, const InletState& s);

// The headline values of an exchanger's solve and what a converged solution
// breaks that its equations do not state (outlet temperatures that cross
// for the flow arrangement, a hot inlet colder than the cold one with the
// crossover prevented, duty on a side whose stream does not flow), or
// leaves undetermined (the splits above).
std::vector<NamedValue> ExchangerHeadline(QV_ModelType* root);
std::vector<std::string> ExchangerFindings(QV_ModelType* root);
// Fixed values the inlets cannot give: a duty (Q, a side's Q) beyond what
// the two streams exchange with any area, of the wrong sign, or an outlet
// temperature (a side's T, T_OUT_HOT, T_OUT_COLD) or vapour fraction (a
// side's VF) that no such duty gives; one line each, with the limit. Each
// side's outlet is taken at the pressure it reaches (its pressure change as
// the model's own equations give it from the inlets).
// A side's pressure drop (given or calculated) beyond what its inlet's
// pressure allows, which the model's ramp meets by holding the outlet at
// the floor of its pressure, is named first and alone.
// A hot inlet colder than the cold one, with the crossover prevented,
// exchanges nothing, whatever is fixed: each fixed value that takes a duty
// is named after that cause, with what allowing the crossover would allow.
// So is each such value where the area is fixed at 0 (and no heat comes
// from the environment). A fixed LMTD is held to what the model's own mean
// gives between where nothing is exchanged and where the most is.
std::vector<std::string> ExchangerLimits(QV_ModelType* root);
// The same at a point of an integration (ModelHooks::limitsOverTime), each
// side's inlet the stream it takes in there: the fixed feed, or what the
// holdup before it holds (`held`, the holdups' quantities, known there).
std::vector<std::string> ExchangerLimitsOverTime(QV_ModelType* root, const std::unordered_set<const QV_VarParam*>& held);
// Those but a pressure drop at a converged point of an integration
// (ModelHooks::limitsAtPoint): none where a drop is beyond its inlet there,
// which the point's findings name.
std::vector<std::string> ExchangerPointLimits(QV_ModelType* root, const std::unordered_set<const QV_VarParam*>& held);
// The finding of a hot inlet colder than the cold one with the crossover
// prevented: heat cannot flow, and nothing is exchanged.
std::string ReversedInletsText(double hotIn, double coldIn);
FindingsCheck ExchangerFindingsCheck(QV_ModelType* root);
// Those pressure drops at a converged point, read from the values it holds,
// one line each as ExchangerLimits names them.
FindingsCheck DropsBeyondTheInletsCheck(QV_ModelType* root);
// What a point of an integration breaks (ModelHooks::prepareFindings):
// ExchangerFindingsCheck's findings, then DropsBeyondTheInletsCheck's.
FindingsCheck ExchangerPointFindingsCheck(QV_ModelType* root);

// The unit of time of the holdups' accumulation terms (TIMESCALER seconds,
// the same in every holdup), and each holdup's temperature, molar holdup
// and volume where the system holds them.
TimeUnit ExchangerTimeUnit(QV_ModelType* root);
std::vector<NamedValue> HoldupHeadline(QV_ModelType* root, const SystemPattern& s);

// The outlet by which one side's solids leave: the path of the single
// outlet port or of a connection of the multi-stream outlet, "" when no
// outlet takes the solids' flow.
struct SolidsOutlet {
    std::string side;  // "hot", "cold"
    std::string port;  // "OUT_H", "OUTS_H.CONNECTION(A)", or ""
};
// Each side's, read from the equations the model handed over: every outlet
// that takes the solids has a solids flow, and the outlet they leave by is
// the one whose flow an equation takes from elsewhere, while every other
// one's reads flow = 0. Empty for a model without the exchanger's outlets.
std::vector<SolidsOutlet> SolidsOutlets(QV_ModelType* root);
// What the exchanger adds to its report: the solids outlets ("SOLIDS
// OUTLETS hot OUT_H, cold none"; JSON "solidsOutlets"), where it has them.
std::vector<ReportSection> ExchangerReport(QV_ModelType* root);

// The polymer moments that the exchanger and its holdup volumes leave out
// where a set lacks the moment's attribute or scale factor (the holdup's
// statements 223 to 225 and 231 to 233, each half's of the exchanger 543 to
// 545 and 547 to 549, the cold half's 119 higher).
std::vector<LeftOutStatement> ExchangerLeftOut(QV_ModelType* root);

}  // namespace kvhost
