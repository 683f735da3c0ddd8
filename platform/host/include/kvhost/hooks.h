// What a family of models adds to the generic solve, to fixing inlets and
// to the report: the solver, the inlet API and the report name no model
// member; a caller hands them the hooks of the models it solves
// (exchanger.h holds the exchanger's).
#pragma once
#include "kvhost/lifecycle.h"
#include "kvhost/residuals.h"

#include <functional>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kvhost {

class StartPass;
struct InletState;

// The dependent stream variables of an inlet at a state, as the object that
// receives the stream computes them: member name below the port ("H", "V")
// and value. `error` says why there are none; `library` that it is the
// library's fault, which no state given mends (LibraryFaults), not the
// state's.
struct InletValues {
    std::string error;
    std::vector<NamedValue> values;
    bool library = false;
};

// The model's unit of time, in which its derivatives are taken: its length
// in seconds and a name to print ("h"); `error` says why there is none (the
// parts of the model disagree).
struct TimeUnit {
    double seconds = 0;
    std::string name;
    std::string error;
};

// A part of the report that a family of models adds after the refused
// values: its title in the text ("SOLIDS OUTLETS"), its key in the JSON
// ("solidsOutlets") and its entries, each a name with a text; an empty
// text is none ("none" in the text, null in the JSON).
struct ReportEntry {
    std::string name, text;
};
struct ReportSection {
    std::string title, key;
    std::vector<ReportEntry> entries;
};

// A statement that a model leaves out after testing a key itself: it reads
// an element keyed by a fixed name, which it looks up only where the
// element's set holds the name, so the platform sees no look-up that fails
// (no SKIPPED LOOK-UPS line), only the statement's equations missing.
struct LeftOutStatement {
    std::string object;     // the path of the object whose statement it is ("" the root)
    std::string statement;  // the name of its equations ("QV_Eqn223")
    int equations = 0;      // how many of them are missing (one per element of a set it runs over)
    std::vector<std::string> missing;  // why: the keys its sets lack ("POLSCALESET holds no ZMOM")
};

// Where a full Newton step from the current values takes an unknown
// (unclipped).
using SteppedValue = std::function<double(const QV_VarParam*)>;

// The phases present in the flashes of a system, watched over an
// integration: `read` gives a mark for each flash at the values the system
// holds, one bit a phase present; `changes` says, one line a flash whose
// mark differs between two reads, which phases vanished or appeared, the
// flash named by its path and what it computes
// ("HOTOUTVOL(1).PFLASH2(1), the hot outlet holdup's contents: the vapour
// vanishes").
struct PhaseWatch {
    std::function<std::vector<unsigned>()> read;
    std::function<std::vector<std::string>(const std::vector<unsigned>& before, const std::vector<unsigned>& after)>
        changes;
};

struct ModelHooks {
    // Sets what the model needs to start well, through the pass (after the
    // links from what is fixed, before the substitution sweeps).
    std::function<void(StartPass&)> start;
    // The dependent values of inlet port `port` of `root` at state `s`.
    // One that solves a part of the model in place puts back what the user
    // gave or fixed there (KeptValues with GivenOrFixed); the rest it may
    // leave at the inlet's state, for a steady solve to start from. A
    // caller that reads the model after (a solution, the point an
    // integration starts from) keeps its values itself.
    std::function<InletValues(QV_ModelType* root, const std::string& port, const InletState& s)> inlet;
    // Fixed values that take the problem from an easy one to the given one,
    // each with the value it starts from (the exchanger: its area from
    // zero, where nothing is exchanged and each outlet leaves at its
    // inlet's state). The solve starts there and follows the solution while
    // the values move to the given ones, which keeps it on the branch of
    // roots it started on.
    std::function<std::vector<std::pair<QV_REALVARIABLE*, double>>(QV_ModelType* root)> continuation;
    // From a converged solution that holds part of the model on a root of
    // its equations that is not the physical one, values from which Newton
    // may reach the physical root (the exchanger: a property model whose
    // state is not the stable one, solved anew from its stable state), set
    // through the pass; false when it sets nothing. The solve carries them
    // along the links, iterates again from there and keeps the solution it
    // had where that does not converge.
    std::function<bool(StartPass&)> restart;
    // Where a Newton iteration does not get across a phase boundary (a time
    // step in which a phase vanishes or appears): from the current values
    // and where a full Newton step from them takes each unknown, values
    // that put each property model on the phase state that step points to
    // (a phase present whose fraction it takes below zero absent, one
    // absent whose slack factor it takes below zero present), set through
    // the pass. One line for each model it changes, in the engineer's
    // terms, as PhaseWatch::changes says it; none where the step points to
    // no change of phase. The caller carries the values along the links and
    // iterates again from there.
    std::function<std::vector<std::string>(StartPass&, const SteppedValue& stepped)> changePhases;
    // The phases of the flashes of a tree's system, read at each point of
    // an integration, so that every step in which one vanishes or appears
    // is named.
    std::function<PhaseWatch(const SystemPattern& system)> watchPhases;
    // The values a reader of a solve looks for first.
    std::function<std::vector<NamedValue>(QV_ModelType* root)> headline;
    // What a solution breaks that its equations do not state (a physical
    // limit), one line each; called where the solve converged.
    std::function<std::vector<std::string>(QV_ModelType* root)> findings;
    // Fixed values beyond what the model's inputs allow (a duty more than
    // the inlets can exchange, an outlet temperature no such duty gives),
    // one line each with the limit; called where a square system's solve
    // did not converge, and where it converged (each line then a finding).
    // It leaves every value as it found it.
    std::function<std::vector<std::string>(QV_ModelType* root)> limits;
    // What of `limits` the point of an integration the tree holds breaks,
    // called where the state just after a change, or a step, does not
    // converge: the cause to name first. `held` are the quantities the
    // holdups hold, known at the point (what the model's inputs are there
    // follows from them and the fixed values: a holdup between a feed and
    // what it feeds moves that inlet). It leaves every value as it found
    // it.
    std::function<std::vector<std::string>(QV_ModelType* root, const std::unordered_set<const QV_VarParam*>& held)>
        limitsOverTime;
    // What of `limitsOverTime` a converged point of an integration breaks
    // beside its findings (those of `prepareFindings`, which show a fixed
    // duty beyond the inlets only by what it causes, an outlet past the
    // other side's inlet): called where a point has findings that are kept
    // (the state just after a change, the first step with any), its lines
    // put before them, the cause first. None of what the findings name
    // already. It leaves every value as it found it.
    std::function<std::vector<std::string>(QV_ModelType* root, const std::unordered_set<const QV_VarParam*>& held)>
        limitsAtPoint;
    // The check of each point of an integration, prepared once for a tree
    // whose structure stays: the function it returns reads the values the
    // tree holds at each call. It finds what `findings` finds, and what of
    // `limits` a converged point shows by its own values (an integration
    // calls no `limits`, which solves, at every step; `limitsAtPoint` only
    // where findings are kept). Null: `findings` is called each time.
    std::function<std::function<std::vector<std::string>()>(QV_ModelType* root)> prepareFindings;
    // The unit of the time over which the model's derivatives are taken.
    std::function<TimeUnit(QV_ModelType* root)> timeUnit;
    // What the model's report adds, read from a tree whose lifecycle ran.
    std::function<std::vector<ReportSection>(QV_ModelType* root)> report;
    // The statements the model left out after testing a key itself, read
    // from a tree whose lifecycle ran: what its sets hold, and the
    // equations each object handed over.
    std::function<std::vector<LeftOutStatement>(QV_ModelType* root)> leftOut;
    // The sizes the model library takes from user input and the rules it
    // keeps them to: the ranges the set-up hands the platform, and what the
    // lifecycle says of a set-up that failed on one.
    SizeRules sizes;
};

}  // namespace kvhost
