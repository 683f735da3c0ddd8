// korvel-inspect: loads a model library, sets up the flowsheet and one
// model as a user would (components, component lists, option sets, global
// structures, connected streams, user values), drives the lifecycle, prints
// what the model handed over and, on request, its structural analysis, its
// steady solve and its response over time to a change of fixed values.
//
//   korvel-inspect [OPTION]... MODEL      (the options: kOptions below)
//
// Exit status (ExitStatus below): 0 when everything checks out; 1 when the
// structure did not settle, a check failed, the library used a member past
// its operator*, the steady solve did not
// converge or its solution breaks a physical limit (outlet temperatures
// that cross), the integration did not reach its end, the trajectory could
// not be written, the Jacobian check found a difference or could not
// compare an unknown, or the report could not be written to standard
// output (or standard output is closed), or another process took or wrote
// to the file of the report or the messages meanwhile (StreamFiles); 2
// for usage, set-up and loading errors (a value the
// user gives that a member cannot take included, and a standard stream
// that goes to a file another run writes), but 1 where the library
// used a member past its operator* before one stopped the run (the uses
// are named first on standard error) or where --fix-inlets met an object
// that can compute no state by a fault of the library's; 3 when the platform
// refused a value that a model statement computed from the input (the
// report's REFUSED MODEL VALUES names the statement, the target, the value
// and the range; standard error too), or a model's set-up failed on a size
// beyond its range.
#include "kvhost/exchanger.h"
#include "kvhost/freedom.h"
#include "kvhost/inlets.h"
#include "kvhost/lifecycle.h"
#include "kvhost/loader.h"
#include "kvhost/names.h"
#include "kvhost/output.h"
#include "kvhost/parse.h"
#include "kvhost/remedies.h"
#include "kvhost/report.h"
#include "kvhost/report_transient.h"
#include "kvhost/residuals.h"
#include "kvhost/setup.h"
#include "kvhost/steady.h"
#include "kvhost/text.h"
#include "kvhost/transient.h"
#include "kvhost/uservalues.h"
#include "kvhost/walk.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

enum ExitStatus : int {
    kOk = 0,
    kFailed = 1,
    kUsage = 2,
    // The platform refused a value that a model statement computed (from
    // the user's input): the model went on without it. Or a model's set-up
    // failed on a size from the input beyond the range the library gives it.
    kRefused = 3,
};

struct Options {
    std::string lib;
    kvhost::Setup setup;
    bool json = false;
    kvhost::StructureViews structure = kvhost::StructureViews::None;
    std::map<std::string, kvhost::InletState> inlets;
    bool solve = false;
    bool checkJacobian = false;
    // --integrate: the end time and the number of steps (0: not asked);
    // the changes of fixed values at time 0; the CSV file of the trajectory.
    double end = 0;
    int steps = 0;
    std::vector<kvhost::FixedChange> changes;
    std::string csv;
    // Values followed beside the headline values (--column).
    std::vector<std::string> columns;
    bool summary = false;
    std::string model;
    // The files the standard streams go to, watched over the run (main's).
    kvhost::StreamFiles* streams = nullptr;
};

// One row per option: its name, the form of its value (null for a flag),
// its help, and what it makes of the value ("" or what is wrong).
struct OptionRow {
    const char* name;
    const char* value;
    const char* help;
    std::string (*take)(Options&, const std::string&);
    bool optionalValue = false;  // only as "--name=VALUE"; take gets "" without one
    bool repeats = false;        // may be given more than once
};

std::string Ok() { return {}; }

// Parses an option's value and appends it to one of the set-up's lists.
template <class T, std::string (*Parse)(const std::string&, T&), std::vector<T> kvhost::Setup::*List>
std::string Append(Options& o, const std::string& v) {
    T item;
    std::string error = Parse(v, item);
    if (error.empty()) (o.setup.*List).push_back(item);
    return error;
}

const OptionRow kOptions[] = {
    {"--lib", "PATH", "model library (default: the Korvel library next to this program)",
     [](Options& o, const std::string& v) { return o.lib = v, Ok(); }},
    {"--components", "A,B,...", "components of the flowsheet's default list",
     [](Options& o, const std::string& v) {
         o.setup.components = kvhost::SplitList(v);
         o.setup.haveComponents = true;
         return Ok();
     }},
    {"--list", "NAME=A,B,...", "a named component list of the flowsheet (\"NC1=COAL,ASH\")",
     Append<kvhost::NamedList, kvhost::ParseNamedList, &kvhost::Setup::lists>, false, true},
    {"--option", "NAME=A,B,...", "an option set of the component lists (SEGMENTS, POLYMER, CATALYST, ...)",
     Append<kvhost::NamedList, kvhost::ParseNamedList, &kvhost::Setup::options>, false, true},
    {"--global-structure", "NAME=TYPE", "a flowsheet structure of a type of the library (\"CHEM1=CHEMISTRY\")",
     Append<kvhost::GlobalStructure, kvhost::ParseGlobalStructure, &kvhost::Setup::structures>, false, true},
    {"--connect", "PORT[:NAME[=PHASE]]", "a stream connected to a port, or a named connection of a multi-stream port",
     Append<kvhost::Connection, kvhost::ParseConnection, &kvhost::Setup::connections>, false, true},
    {"--match", "PATH", "a variable, or every variable of a port, matched with the connected stream",
     [](Options& o, const std::string& v) { return o.setup.matched.push_back(v), Ok(); }, false, true},
    {"--set", "[STRUCTURE:]NAME=VALUE",
     "a user value (\"T=300\", \"Y(A).LOWER=0\", \"IN_H.T.SPEC=Fixed\", \"CHEM1:NRXN={1,2}\")",
     Append<kvhost::UserValue, kvhost::ParseUserValue, &kvhost::Setup::values>, false, true},
    {"--structure", "VIEW",
     "add the structural analysis of the equation system: VIEW steady, dynamic, or (without one) steady and, "
     "where a derivative occurs, dynamic too",
     [](Options& o, const std::string& v) {
         std::string meant;
         const int view = v.empty() ? 0 : 1 + kvhost::FindName({"steady", "dynamic"}, v, meant);
         if (view == 0 && !v.empty()) return "takes steady or dynamic, got \"" + v + "\"" + meant;
         o.structure = view == 0   ? kvhost::StructureViews::Auto
                       : view == 1 ? kvhost::StructureViews::Steady
                                   : kvhost::StructureViews::Dynamic;
         return Ok();
     },
     true},
    {"--fix-inlets", "PORT:F=..,T=..,P=..[,Z(C)=..][,PHASES=..][,NAME=..]",
     "fix an inlet port's stream (kmol/hr, C, bar, mole fractions; every inlet port needs one); enthalpy and "
     "molar volume are computed to match",
     [](Options& o, const std::string& v) { return kvhost::ParseInlet(v, o.inlets); }, false, true},
    {"--solve", nullptr, "solve the steady state and print the iterations and the solved values",
     [](Options& o, const std::string&) { return o.solve = true, Ok(); }},
    {"--integrate", "TIME:STEPS",
     "solve the steady state, apply the --step-change values at time 0 and integrate to TIME (in the model's time "
     "unit) in STEPS fixed implicit Euler steps; print the trajectory of the headline values",
     [](Options& o, const std::string& v) { return kvhost::ParseIntegrate(v, o.end, o.steps); }},
    {"--step-change", "PATH=VALUE",
     "a fixed value changed at time 0 of --integrate (\"IN_H.T=160\"; a changed inlet keeps its enthalpy and "
     "molar volume consistent)",
     [](Options& o, const std::string& v) { return kvhost::ParseChange(v, o.changes); }, false, true},
    {"--csv", "FILE",
     "write the trajectory of --integrate to FILE as CSV (only when the integration completes; else the steps "
     "computed go to FILE.partial)",
     [](Options& o, const std::string& v) { return o.csv = v, Ok(); }},
    {"--column", "PATH",
     "follow the variable or real parameter at PATH beside the headline values: a line of the SOLVE section and a "
     "column of the trajectory (text, JSON, CSV)",
     [](Options& o, const std::string& v) {
         for (const std::string& c : o.columns)
             if (kvhost::SameName(c, v)) return v + " given twice";
         return o.columns.push_back(v), Ok();
     },
     false, true},
    {"--summary", nullptr,
     "print the summary alone: the model's first line, the SOLVE and TRANSIENT sections and the result (refused "
     "values, failed checks, uses past operator* and user values replaced or unread where there are any), without the "
     "members, values, equations and procedures",
     [](Options& o, const std::string&) { return o.summary = true, Ok(); }},
    {"--check-jacobian", nullptr,
     "compare the solve's Jacobian with differences of the residuals (after --solve: at the point where it "
     "stopped) and list the entries that differ",
     [](Options& o, const std::string&) { return o.checkJacobian = true, Ok(); }},
    {"--json", nullptr, "one JSON document instead of text", [](Options& o, const std::string&) { return o.json = true, Ok(); }},
    {"--no-size-ranges", nullptr,
     "hand the platform none of the library's size ranges, as the platform the library is for knows none: a size "
     "beyond its range is then the library's to refuse",
     [](Options& o, const std::string&) { return o.setup.sizeRanges = false, Ok(); }},
};

std::string UsageText() {
    auto form = [](const OptionRow& r) {
        std::string f = r.name;
        if (!r.value) return f;
        f += r.optionalValue ? "[=" : " ";
        f += r.value;
        if (r.optionalValue) f += "]";
        return f;
    };
    // The helps start in one column; a longer form puts its help below it.
    constexpr size_t kWidth = 30;
    std::string usage = "usage: korvel-inspect", lines;
    for (const OptionRow& r : kOptions) {
        const std::string f = form(r);
        usage += " [" + f + (r.repeats ? "]..." : "]");
        lines += "  " + f + (f.size() <= kWidth ? std::string(kWidth + 2 - f.size(), ' ')
                                                : "\n" + std::string(kWidth + 4, ' ')) +
                 r.help + "\n";
    }
    return usage + " MODEL\n" + lines +
           "Lists are comma separated; blanks around an element are dropped, blanks inside it kept.\n"
           "See docs/inspect.md.\n";
}

std::string DefaultLibrary();

// The exchanger's main options, each with the member whose valid values
// --help prints (the first name) and what it chooses; docs/inspect.md has
// the same table, docs/structure.md the design variables of each option.
struct MainOption {
    const char* names;
    const char* what;
};
const MainOption kExchangerOptions[] = {
    {"HOTVALIDPHASES, COLDVALIDPHASES", "the phases each side's property model computes"},
    {"HOTOUTMODE, COLDOUTMODE, HOTINMODE, COLDINMODE", "a holdup volume after or before a side"},
    {"LMTDFLOWDIR", "the flow arrangement"},
    {"LMTDMETHOD", "what the mean temperature difference does where the ends cross"},
    {"HTCOPT", "how U is given or computed"},
    {"PRESOPTHOT, PRESOPTCOLD", "each side's pressure drop"},
    {"ENVHTTRANS", "heat exchanged with the surroundings"},
    {"SOLIDSPRESENT", "solids in the streams (with STREAMCLASS and the lists NC1, CI1)"},
    {"STREAMCLASS", "the substreams a stream carries"},
    {"GLOBALTIMESCALER", "seconds per unit of the model's time"},
    {"U, A_EXCH", "the design variables with HTCOPT Fixed: U (kW/m2/K) and the area (m2)"},
};

// What a member takes, as --help prints it: a string parameter's valid
// values, else its value.
std::string Takes(QV_ModelType* model, const std::string& name) {
    QV_VarParamProp* t = kvhost::FindByPath(model, name);
    if (!t) t = QV_Flowsheet::Get().Global(name);
    if (dynamic_cast<QV_STRINGPARAMETER*>(t)) return kvhost::ValidValuesText(*t);
    if (auto* v = dynamic_cast<QV_VarParam*>(t)) return "default " + kvhost::NumberText(v->NumericValue());
    return "";
}

// What --help adds from the model library (--lib when given before it):
// its model types, the components the stand-in's property routines know
// and the exchanger's main options with what each takes.
std::string Catalogue(const std::string& libPath) {
    const std::string path = libPath.empty() ? DefaultLibrary() : libPath;
    kvhost::Library lib(path);
    if (!lib.IsOpen()) return "The model types of a library are listed where it loads: " + lib.Error() + "\n";
    std::string out;
    const std::vector<std::string> types = kvhost::ModelTypes(lib);
    auto joined = [](const std::vector<std::string>& names) {
        std::string s;
        for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
        return s;
    };
    out += "\nModel types of " + path + ":\n  " + joined(types) + "\n";
    out += "\nComponents (--components) the stand-in's property routines know:\n  " + joined(kvhost::KnownComponents()) +
           "\n";
    if (std::find(types.begin(), types.end(), "KORVEL") == types.end()) return out;
    // The valid values are the model's statements' (one component will do).
    QV_Flowsheet::Get().SetComponents({"WATER"});
    QV_ModelType* model = kvhost::CreateModel(lib, "KORVEL");
    if (!model) return out;
    kvhost::RunAssignments(model);
    out += "\nThe exchanger's main options (KORVEL; --set NAME=VALUE):\n";
    for (const MainOption& m : kExchangerOptions) {
        std::string first = m.names;
        first = first.substr(0, first.find(','));
        const std::string takes = Takes(model, first);
        out += "  " + std::string(m.names) + ": " + m.what + (takes.empty() ? "" : " (" + takes + ")") + "\n";
    }
    out += "  The design variables of each option: docs/structure.md.\n";
    model->Release();
    QV_Flowsheet::Get().Reset();
    return out;
}

// A usage error: the message and the usage line; --help has the rest.
ExitStatus UsageError(const std::string& msg) {
    std::cerr << "korvel-inspect: " << msg << "\n"
              << "usage: korvel-inspect [OPTION]... MODEL (korvel-inspect --help lists the options)\n";
    return kUsage;
}

// An option that is none of the tool's, with the nearest that is.
ExitStatus UnknownOption(const std::string& option) {
    std::vector<std::string> names = {"--help"};
    for (const OptionRow& r : kOptions) names.push_back(r.name);
    return UsageError("unknown option " + option + kvhost::DidYouMean(option, names));
}

// Reads the options (the help goes to `out`); nothing when they are fine,
// else the exit status.
std::optional<ExitStatus> ParseArgs(int argc, char** argv, Options& o, std::ostream& out) {
    std::set<const OptionRow*> seen;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            out << UsageText() << Catalogue(o.lib);
            return kOk;
        }
        if (a.rfind("--", 0) != 0) {
            if (!a.empty() && a[0] == '-') return UnknownOption(a);
            if (!o.model.empty()) return UsageError("more than one model given (" + o.model + ", " + a + ")");
            o.model = a;
            continue;
        }
        // "--name=VALUE" splits at the first '='.
        std::string value;
        const auto eq = a.find('=');
        const bool inlineValue = eq != std::string::npos;
        if (inlineValue) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
        }
        const OptionRow* row = nullptr;
        for (const OptionRow& r : kOptions)
            if (a == r.name) row = &r;
        if (!row) return UnknownOption(a);
        if (!row->repeats && !seen.insert(row).second) return UsageError(a + " given twice");
        if (!row->value && inlineValue) return UsageError(a + " takes no value");
        if (row->value && !inlineValue && !row->optionalValue) {
            if (i + 1 >= argc) return UsageError(a + " needs " + row->value);
            value = argv[++i];
        }
        // An empty value ("--csv ''", "--csv=") is no value.
        if (row->value && !row->optionalValue && value.empty())
            return UsageError(a + " needs " + row->value + ", got an empty value");
        const std::string error = row->take(o, value);
        if (!error.empty()) return UsageError(a + ": " + error);
    }
    if (o.model.empty()) return UsageError("no model given");
    if (o.steps == 0 && !o.changes.empty()) return UsageError("--step-change needs --integrate");
    if (o.steps == 0 && !o.csv.empty()) return UsageError("--csv needs --integrate");
    if (o.steps == 0 && !o.solve && !o.columns.empty()) return UsageError("--column needs --solve or --integrate");
    // Where the trajectory goes is known before anything runs: a directory
    // that does not exist, a directory, a file that may not be written.
    if (!o.csv.empty())
        if (const std::string e = kvhost::FileProblem(o.csv); !e.empty()) return UsageError("--csv: " + e);
    return std::nullopt;
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

std::string DefaultLibrary() {
    const std::string dir = kvhost::ProgramDirectory();
    const std::string file = kvhost::LibraryFileName("Korvel");
    const std::string beside = dir + "../lib/" + file;
    if (Exists(beside)) return beside;
    return dir + file;
}

// The steady solve's options: the exchanger's hooks, with each changed
// path and each --column followed.
kvhost::SteadyOptions SolveOptions(const Options& o) {
    kvhost::SteadyOptions so;
    so.hooks = &kvhost::ExchangerHooks();
    for (const auto& [path, value] : o.changes) so.follow.push_back(path);
    // (Headline leaves out a path that names a value it holds already.)
    so.follow.insert(so.follow.end(), o.columns.begin(), o.columns.end());
    return so;
}

// The steady state of a model whose lifecycle completed and, for a system
// refused for its structure, the outlets it needs connected and what leaves
// out a value the user fixed.
kvhost::SteadyResult SolveSteadyState(QV_ModelType* model, const kvhost::LifecycleResult& life,
                                      const kvhost::SteadyOptions& so, const kvhost::ModelMaker& make,
                                      const kvhost::Setup& setup) {
    kvhost::SteadyResult solved;
    if (life.settled && life.error.empty()) solved = kvhost::SolveSteady(model, so);
    else solved.error = "not solved: the lifecycle did not complete";
    kvhost::AddConnectionRemedies(solved, model, make, &setup);
    return solved;
}

// How far a long integration got, a tenth of the way at a time, on
// standard error; nothing for a short one.
std::function<void(int, double)> Progress(QV_ModelType* model, int steps, const kvhost::ModelHooks& hooks) {
    if (steps < 1000) return {};
    const std::string unit = hooks.timeUnit ? hooks.timeUnit(model).name : std::string();
    const int every = (steps + 9) / 10;
    return [steps, unit, every](int step, double time) {
        if (step % every == 0 && step < steps)
            std::cerr << "korvel-inspect: --integrate: step " << step << " of " << steps << ", time "
                      << kvhost::NumberText(time) << (unit.empty() ? "" : " " + unit) << std::endl;
    };
}

// The response to the --step-change values from the steady state, where
// it was solved; each point goes to the trajectory file as it is computed.
kvhost::TransientResult IntegrateFromSteadyState(QV_ModelType* model, const Options& o,
                                                 const kvhost::SteadyOptions& so, const kvhost::SteadyResult& solved,
                                                 std::optional<kvhost::TrajectoryCsv>& csv) {
    kvhost::TransientResult transient;
    if (!solved.converged) {
        transient.error = "not integrated: the steady state it starts from was not solved";
        return transient;
    }
    // A solution that breaks a physical limit is no state to start from:
    // what it breaks, as the solve names it.
    if (!solved.findings.empty()) {
        transient.error = "not integrated: the steady state it starts from breaks a physical limit:";
        for (const std::string& f : solved.findings) transient.error += "\n    " + f;
        return transient;
    }
    kvhost::TransientOptions to;
    to.hooks = so.hooks;
    to.end = o.end;
    to.steps = o.steps;
    to.follow = so.follow;
    if (csv) to.sink = [&csv](const kvhost::TransientResult& r, const kvhost::TransientPoint& p) { csv->Add(r, p); };
    // Rows that go where standard error writes (--csv /dev/stderr, or
    // standard error sent with the rows) take no progress line between them.
    if (!csv || !csv->Reaches(2)) to.observe = Progress(model, o.steps, *to.hooks);
    std::function<std::string()> change;
    if (!o.changes.empty()) change = [&] { return kvhost::ChangeFixedValues(model, o.changes, *to.hooks); };
    return kvhost::Integrate(model, to, change);
}

// Whether the trajectory went whole to its file; what stopped it is said on
// standard error.
bool TrajectoryWritten(kvhost::TrajectoryCsv& csv, const kvhost::TransientResult& transient) {
    const std::string said = csv.Finish(transient);
    if (!said.empty()) std::cerr << "korvel-inspect: --csv: " << said << "\n";
    return said.empty();
}

// The type as the library names it ("korvel" is KORVEL).
std::string ReportedType(const QV_ModelType& model, const Options& o) {
    const std::string type = kvhost::DescribedType(model);
    return kvhost::SameName(type, o.model) ? type : o.model;
}

// The status of a run whose report gave `verdict`: a refused model value,
// or a set-up that failed on a size beyond its range, comes first (it
// explains what follows) and is named on standard error too, as a refused
// user value is.
ExitStatus StatusOf(QV_ModelType* model, const kvhost::LifecycleResult& life, const kvhost::Verdict& verdict) {
    for (const kvhost::RefusedValue& r : life.refused)
        std::cerr << "korvel-inspect: statement " << r.statement << " of " << kvhost::ObjectName(model, r.source)
                  << ": " << kvhost::TargetName(model, r.target) << "=" << r.value << ": refused, " << r.reason
                  << "\n";
    if (life.sizeBeyondRange) std::cerr << "korvel-inspect: " << life.error << "\n";
    if (!life.refused.empty() || life.sizeBeyondRange) return kRefused;
    return verdict.ok ? kOk : kFailed;
}

// The report of a model that went through its lifecycle, with the steady
// solve, the integration and the Jacobian check when asked, to `out`: all
// of them run first, so that the report ends with the result of the whole
// run, the exit status's. Returns that status. `make` makes another model
// set up as this one, and `setup` other models of its type, for the
// remedies of a system refused for its structure. The steady solve that
// does not converge from the inlets' state is made again from
// `secondStart` (FixInlets: the values it moved, as they were before).
ExitStatus Show(QV_ModelType* model, const Options& o, const kvhost::LifecycleResult& life,
                const kvhost::ModelMaker& make, const kvhost::Setup& setup,
                const std::vector<kvhost::HeldValue>& secondStart, std::optional<kvhost::TrajectoryCsv>& csv,
                kvhost::MemberUseLog& uses, std::ostream& out) {
    kvhost::SteadyOptions so = SolveOptions(o);
    so.secondStart = secondStart;
    // An integration starts from the steady state.
    const bool integrate = o.steps > 0, solve = o.solve || integrate;
    kvhost::SteadyResult solved;
    if (solve) {
        solved = SolveSteadyState(model, life, so, make, setup);
        uses.Take(model, "the steady solve");
    }
    // What became of the user's values, read before an integration moves
    // the solution on. A value of a fixed inlet is held in its state.
    kvhost::InletHold atInlet;
    if (!o.inlets.empty())
        atInlet = [&](const std::string& path, const std::string& text, std::string& hold, std::string& why) {
            return kvhost::HoldAtInlet(model, o.inlets, *so.hooks, path, text, hold, why);
        };
    const bool converged = solve && solved.converged;
    // A value that no equation of the solved system reads determines
    // nothing: named with what would read it.
    const kvhost::UserValueNotes notes = kvhost::NotesOnUserValues(model, o.setup.values, converged, atInlet, &setup, make);
    const std::vector<kvhost::ReplacedValue>& replaced = notes.replaced;
    const std::vector<kvhost::UnreadValue>& unread = notes.unread;
    uses.Take(model, "the ways to hold the user values replaced");
    kvhost::TransientResult transient;
    if (integrate) {
        transient = IntegrateFromSteadyState(model, o, so, solved, csv);
        uses.Take(model, "the integration");
    }
    kvhost::ReportOptions ro;
    if (csv && !TrajectoryWritten(*csv, transient))
        ro.failed.push_back(csv->PartWritten() ? "the trajectory is incomplete" : "the trajectory was not written");
    // A report whose file another process took or wrote to meanwhile is
    // not whole where its reader looks (main looks again once it is
    // written).
    if (o.streams)
        for (const std::string& touched : o.streams->Touched()) {
            std::cerr << "korvel-inspect: " << touched << "\n";
            ro.failed.push_back(touched);
        }
    // The check restores the values it moves: the report reads them as the
    // solve left them.
    std::optional<kvhost::JacobianCheck> jacobian;
    if (o.checkJacobian) {
        jacobian = kvhost::CheckJacobian(model, 1e-4);
        uses.Take(model, "the Jacobian check");
    }
    ro.memberUses = &uses.Uses();
    ro.replaced = &replaced;
    ro.unread = &unread;
    ro.json = o.json;
    ro.structure = o.structure;
    ro.hooks = so.hooks;
    ro.summary = o.summary;
    if (solve) ro.solve = &solved;
    if (integrate) ro.transient = &transient;
    if (jacobian) ro.jacobian = &*jacobian;
    const kvhost::Verdict verdict = kvhost::Report(out, model, ReportedType(*model, o), life, ro);
    out.flush();
    return StatusOf(model, life, verdict);
}

// Each line of a text with a prefix ("" stays "").
std::string Prefixed(const std::string& lines, const std::string& prefix) {
    std::string out;
    for (size_t at = 0; at < lines.size();) {
        const size_t end = std::min(lines.find('\n', at), lines.size());
        out += (out.empty() ? "" : "\n") + prefix + lines.substr(at, end - at);
        at = end + 1;
    }
    return out;
}

// The --column paths that name no variable or real parameter, one line each
// (with what makes the member exist, where `setup` finds it: one search for
// all of them).
std::string ColumnsRefused(QV_ModelType* model, const std::vector<std::string>& columns, const kvhost::Setup& setup) {
    std::vector<std::string> lines;
    std::vector<kvhost::AwaitingLine> awaiting;  // the lines that wait for what makes their member exist
    for (const std::string& path : columns) {
        auto* found = kvhost::FindByPath(model, path);
        if (dynamic_cast<QV_REALVARIABLE*>(found) || dynamic_cast<QV_REALPARAMETER*>(found)) continue;
        const std::string why = found ? std::string() : kvhost::DidYouMeanPath(model, path);
        if (!found && why.empty()) awaiting.push_back({lines.size(), path});
        lines.push_back(path + (found ? ": neither a variable nor a real parameter" : ": no such variable or parameter" + why));
    }
    kvhost::AddWhatMakesThem(model, setup, lines, awaiting);
    return kvhost::JoinLines(lines);
}

// The lifecycle's options: the library's size rules, which say why a
// model's set-up failed on a size.
kvhost::LifecycleOptions Lifecycle() {
    kvhost::LifecycleOptions lo;
    lo.sizes = &kvhost::ExchangerHooks().sizes;
    return lo;
}

// Another model set up as the run's model is, with streams connected to
// `more` besides (kvhost::ModelMaker); null where it cannot be made.
QV_ModelType* MakeLike(const kvhost::Library& lib, const Options& o, const std::vector<kvhost::Connection>& more) {
    QV_ModelType* model = kvhost::CreateModel(lib, o.model);
    if (!model) return nullptr;
    kvhost::Setup setup = o.setup;
    setup.connections.insert(setup.connections.end(), more.begin(), more.end());
    bool made = kvhost::ConfigureModel(model, setup).empty();
    if (made) {
        const kvhost::LifecycleResult life = kvhost::RunLifecycle(model, Lifecycle());
        made = life.settled && life.error.empty();
    }
    if (made && !o.inlets.empty()) made = kvhost::FixInlets(model, o.inlets, kvhost::ExchangerHooks(), o.setup.values).empty();
    if (made) return model;
    model->Release();
    return nullptr;
}

// A run that stops without its report, with what the library did with
// members past their operator* (`uses`, with what the record gained since
// the last pass taken as `pass`'s): each use on standard error, before
// what stopped the run, which may come of it; and the status, the
// library's fault (1) in place of a usage or set-up error (2).
ExitStatus StoppedShort(QV_ModelType* model, kvhost::MemberUseLog& uses, const std::string& pass, ExitStatus status) {
    uses.Take(model, pass);
    const std::vector<kvhost::MemberUse>& used = uses.Uses();
    if (used.empty()) return status;
    std::cerr << "korvel-inspect: the library used "
              << (used.size() == 1 ? "a member past its operator*" : "members past their operator*")
              << " (what stops the run may come of it):\n";
    for (const kvhost::MemberUse& u : used) std::cerr << "korvel-inspect:   " << u.Line() << "\n";
    return status == kUsage ? kFailed : status;
}

// The run; with `reportGone` (standard output closed) it stops before the
// solve and the integration, whose report would reach no one, once the
// status that comes before 1 is known: a usage, set-up or loading error
// (2), a refused model value (3); else 1. What the library did with members
// past their operator* goes to `uses` after each pass that runs its code.
ExitStatus Run(const Options& o, std::ostream& out, bool reportGone, kvhost::MemberUseLog& uses) {
    // The trajectory takes the file's place only whole (TrajectoryCsv); its
    // side file is claimed before the work, so that a file that cannot be
    // written, or one another run is writing, is refused first. A pipe is
    // written as the rows come, and closed before the report begins: where
    // standard output goes to it too, the report follows the rows.
    std::optional<kvhost::TrajectoryCsv> csv;
    if (!o.csv.empty()) {
        csv.emplace(o.csv);
        if (const std::string e = csv->Open(); !e.empty()) {
            std::cerr << "korvel-inspect: --csv: " << e << "\n";
            return kUsage;
        }
    }
    const std::string libPath = o.lib.empty() ? DefaultLibrary() : o.lib;
    kvhost::Library lib(libPath);
    if (!lib.IsOpen()) {
        std::cerr << "korvel-inspect: cannot load " << libPath << ": " << lib.Error() << "\n";
        return kUsage;
    }
    std::string error = kvhost::ConfigureFlowsheet(lib, o.setup);
    QV_ModelType* model = nullptr;
    if (error.empty()) {
        model = kvhost::CreateModel(lib, o.model, &error);
        if (!model) error = "cannot create " + o.model + ": " + error;
    }
    // A member that does not exist is met with what makes it exist, found
    // on other models of the type.
    kvhost::Setup setup = o.setup;
    setup.make = [&lib, &o] { return kvhost::CreateModel(lib, o.model); };
    setup.library = &lib;
    if (error.empty()) error = kvhost::ConfigureModel(model, setup);
    uses.Take(model, "the set-up");
    ExitStatus status = kUsage;
    std::vector<kvhost::HeldValue> secondStart;
    if (error.empty()) {
        const kvhost::LifecycleResult life = kvhost::RunLifecycle(model, Lifecycle());
        uses.Take(model, "the lifecycle");
        error = kvhost::CheckConfiguration(model, o.setup);
        if (error.empty() && !o.inlets.empty()) {
            // A receiving object that can compute no state by a fault of the
            // library's is no fault of the states given: status 1.
            bool library = false;
            error = Prefixed(
                kvhost::FixInlets(model, o.inlets, kvhost::ExchangerHooks(), o.setup.values, &library, &secondStart),
                "--fix-inlets: ");
            if (library) status = kFailed;
            uses.Take(model, "--fix-inlets");
        }
        if (error.empty()) error = Prefixed(kvhost::ChangesRefused(model, o.changes, setup), "--step-change: ");
        if (error.empty()) error = Prefixed(ColumnsRefused(model, o.columns, setup), "--column: ");
        if (error.empty() && reportGone) {
            kvhost::Verdict none;
            none.ok = false;
            status = StatusOf(model, life, none);
        } else if (error.empty()) {
            status = Show(
                model, o, life,
                [&lib, &o](const std::vector<kvhost::Connection>& more) { return MakeLike(lib, o, more); }, setup,
                secondStart, csv, uses, out);
        }
    }
    // A run stopped short names the library's uses first.
    if (!error.empty() || reportGone) status = StoppedShort(model, uses, "the checks of the options", status);
    // One line for each thing that is wrong.
    for (size_t at = 0; at < error.size();) {
        const size_t end = std::min(error.find('\n', at), error.size());
        std::cerr << "korvel-inspect: " << error.substr(at, end - at) << "\n";
        at = end + 1;
    }
    // The model and the flowsheet's objects go before their library is closed.
    if (model) model->Release();
    QV_Flowsheet::Get().Reset();
    return status;
}

// The run, its report to `out`; an exception ends it with status 2, or 1
// where the library used a member past its operator* on the way.
ExitStatus Guarded(const Options& o, std::ostream& out, bool reportGone) {
    kvhost::MemberUseLog uses;
    std::string failure = "unexpected failure";
    try {
        return Run(o, out, reportGone, uses);
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
    }
    const ExitStatus status = StoppedShort(nullptr, uses, "the pass that failed", kUsage);
    std::cerr << "korvel-inspect: " << failure << "\n";
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // A standard stream the process started without gets the null device,
    // so that no file the run opens takes its descriptor (progress lines in
    // the trajectory's file). With standard output closed the report has
    // nowhere to go: that fails the run before the solve or the
    // integration, with 1 unless a status that comes first (2, 3) is found.
    const std::vector<int> closed = kvhost::GuardStandardStreams();
    const bool reportGone = std::find(closed.begin(), closed.end(), 1) != closed.end();
    if (reportGone) std::cerr << "korvel-inspect: standard output is closed: the report has nowhere to go\n";
    // The files the report and the messages go to are the run's alone: one
    // that another run writes (its trajectory's side file) or puts in place
    // is refused before anything runs; another run puts no file in theirs.
    kvhost::StreamFiles streams;
    if (const std::string error = streams.Claim(); !error.empty()) {
        std::cerr << "korvel-inspect: " << error << "\n";
        return kUsage;
    }
    // A report that does not reach its reader fails the run, named. The
    // report and the messages go through the watch over their files, which
    // then knows what the run wrote where.
    kvhost::StreamOut out(stdout, &streams);
    kvhost::StreamOut messages(stderr, &streams);
    const struct Messages {
        std::streambuf* before;
        ~Messages() { std::cerr.rdbuf(before); }
    } restored{std::cerr.rdbuf(messages.Stream().rdbuf())};
    Options o;
    o.setup.sizes = &kvhost::ExchangerHooks().sizes;
    o.streams = &streams;
    const std::optional<ExitStatus> done = ParseArgs(argc, argv, o, out.Stream());
    ExitStatus status = done ? *done : Guarded(o, out.Stream(), reportGone);
    if (reportGone && status == kOk) status = kFailed;
    if (const std::string error = out.Close(); !error.empty()) {
        std::cerr << "korvel-inspect: the report could not be written to standard output: " << error << "\n";
        if (status == kOk) status = kFailed;
    }
    // Taken or written to by another process while the report was written.
    for (const std::string& touched : streams.Touched()) {
        std::cerr << "korvel-inspect: " << touched << "\n";
        if (status == kOk) status = kFailed;
    }
    return status;
}
