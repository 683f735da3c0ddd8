// korvel-inspect: loads a model library, creates one model, applies user
// values, drives the lifecycle and prints what the model handed over.
//
//   korvel-inspect [--lib PATH] [--components A,B,...] [--set NAME=VALUE]... [--structure[=VIEW]]
//                  [--fix-inlets PORT:F=..,T=..,P=..[,Z(C)=..]]... [--solve] [--json] MODEL
//
// Exit status: 0 when everything checks out, 1 when the structure did not
// settle, a check failed or the steady solve did not converge, 2 for usage
// and loading errors.
#include "host.h"
#include "steady.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char* const kUsageText =
    "usage: korvel-inspect [--lib PATH] [--components A,B,...] [--set NAME=VALUE]... [--structure[=VIEW]]\n"
    "                      [--fix-inlets PORT:F=..,T=..,P=..]... [--solve] [--json] MODEL\n"
    "  --lib PATH           model library (default: the Korvel library next to this program)\n"
    "  --components LIST    components of the flowsheet, comma separated\n"
    "  --set NAME=VALUE     a user value for a member path (\"T=300\", \"Y(A).LOWER=0\", \"T.SPEC=Fixed\")\n"
    "  --structure[=VIEW]   add the structural analysis of the equation system: VIEW steady, dynamic, or\n"
    "                       (without one) steady and, where a derivative occurs, dynamic too\n"
    "  --fix-inlets PORT:F=..,T=..,P=..[,Z(C)=..][,PHASES=..]\n"
    "                       fix an inlet port's stream (kmol/hr, C, bar, mole fractions; every inlet port\n"
    "                       needs one); enthalpy and molar volume are computed to match\n"
    "  --solve              solve the steady state and print the iterations and the solved values\n"
    "  --check-jacobian     compare the solve's Jacobian with differences of the residuals (after --solve:\n"
    "                       at the point where it stopped) and list the entries that differ\n"
    "  --json               one JSON document instead of text\n";

struct Options {
    std::string lib;
    bool haveComponents = false;
    std::vector<std::string> components;
    std::vector<std::pair<std::string, std::string>> sets;
    bool json = false;
    kvhost::StructureViews structure = kvhost::StructureViews::None;
    std::map<std::string, kvhost::InletState> inlets;
    bool solve = false;
    bool checkJacobian = false;
    std::string model;
};

std::vector<std::string> SplitList(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == ',') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else if (c != ' ') {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

int UsageError(const std::string& msg) {
    std::cerr << "korvel-inspect: " << msg << "\n" << kUsageText;
    return kUsage;
}

// "IN_H:F=100,T=150,P=5,Z(WATER)=1,PHASES=Liquid-Only": the port's state;
// "" when it reads, else what is wrong.
std::string ParseInlet(const std::string& text, std::map<std::string, kvhost::InletState>& out) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return "--fix-inlets needs PORT:NAME=VALUE,..., got \"" + text + "\"";
    const std::string port = text.substr(0, colon);
    if (out.count(port)) return "--fix-inlets: " + port + " given twice";
    kvhost::InletState s;
    bool have[3] = {false, false, false};
    size_t at = colon + 1;
    while (at <= text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(at, end - at);
        at = end + 1;
        const size_t eq = item.find('=');
        if (eq == std::string::npos || eq == 0) return "--fix-inlets " + port + ": expected NAME=VALUE, got \"" + item + "\"";
        const std::string name = item.substr(0, eq), value = item.substr(eq + 1);
        if (name == "PHASES") {
            s.phases = value;
            continue;
        }
        char* rest = nullptr;
        const double v = std::strtod(value.c_str(), &rest);
        if (value.empty() || *rest) return "--fix-inlets " + port + ": " + name + " needs a number, got \"" + value + "\"";
        if (name == "F" || name == "T" || name == "P") {
            const int k = name == "F" ? 0 : name == "T" ? 1 : 2;
            (k == 0 ? s.F : k == 1 ? s.T : s.P) = v;
            have[k] = true;
        } else if (name.size() > 3 && name.rfind("Z(", 0) == 0 && name.back() == ')') {
            s.z[name.substr(2, name.size() - 3)] = v;
        } else {
            return "--fix-inlets " + port + ": unknown stream variable " + name + " (F, T, P, Z(C), PHASES)";
        }
    }
    if (!have[0] || !have[1] || !have[2]) return "--fix-inlets " + port + ": F, T and P are all needed";
    out.emplace(port, s);
    return "";
}

// Reads the options; returns -1 when they are fine, else the exit status.
int ParseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string value;
        bool inlineValue = false;
        if (a.rfind("--", 0) == 0) {
            auto eq = a.find('=');
            if (eq != std::string::npos && a != "--set") {
                // "--lib=PATH"; "--set=N=V" splits at the first '='.
                value = a.substr(eq + 1);
                a = a.substr(0, eq);
                inlineValue = true;
            }
        }
        auto next = [&](std::string& out) {
            if (inlineValue) {
                out = value;
                return true;
            }
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            std::cout << kUsageText;
            return kOk;
        } else if (a == "--json") {
            if (inlineValue) return UsageError("--json takes no value");
            o.json = true;
        } else if (a == "--structure") {
            if (!inlineValue) o.structure = kvhost::StructureViews::Auto;
            else if (value == "steady") o.structure = kvhost::StructureViews::Steady;
            else if (value == "dynamic") o.structure = kvhost::StructureViews::Dynamic;
            else return UsageError("--structure takes steady or dynamic, got \"" + value + "\"");
        } else if (a == "--solve") {
            if (inlineValue) return UsageError("--solve takes no value");
            o.solve = true;
        } else if (a == "--check-jacobian") {
            if (inlineValue) return UsageError("--check-jacobian takes no value");
            o.checkJacobian = true;
        } else if (a == "--fix-inlets") {
            std::string spec;
            if (!next(spec)) return UsageError("--fix-inlets needs PORT:F=..,T=..,P=..");
            const std::string e = ParseInlet(spec, o.inlets);
            if (!e.empty()) return UsageError(e);
        } else if (a == "--lib") {
            if (!next(o.lib)) return UsageError("--lib needs a path");
        } else if (a == "--components") {
            std::string list;
            if (!next(list)) return UsageError("--components needs a list");
            o.components = SplitList(list);
            o.haveComponents = true;
        } else if (a == "--set") {
            std::string nv;
            if (!next(nv)) return UsageError("--set needs NAME=VALUE");
            auto eq = nv.find('=');
            if (eq == std::string::npos || eq == 0) return UsageError("--set needs NAME=VALUE, got \"" + nv + "\"");
            o.sets.emplace_back(nv.substr(0, eq), nv.substr(eq + 1));
        } else if (!a.empty() && a[0] == '-') {
            return UsageError("unknown option " + a);
        } else if (o.model.empty()) {
            o.model = a;
        } else {
            return UsageError("more than one model given (" + o.model + ", " + a + ")");
        }
    }
    if (o.model.empty()) return UsageError("no model given");
    if (o.checkJacobian && o.json) return UsageError("--check-jacobian prints text; it does not go with --json");
    return -1;
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

std::string DefaultLibrary() {
    const std::string dir = kvhost::ProgramDirectory();
    const std::string file = kvhost::LibraryFileName("Korvel");
    const std::string beside = dir + "../lib/" + file;
    if (Exists(beside)) return beside;
    return dir + file;
}

const char* StatusText(QV_AssignStatus s) {
    switch (s) {
        case QV_ASSIGN_OK: return "accepted";
        case QV_ASSIGN_OVERRIDDEN: return "overridden by a value of higher precedence";
        case QV_ASSIGN_INVALID: return "not one of the valid values";
        case QV_ASSIGN_WRONG_KIND: return "a value of the wrong kind for this member";
        case QV_ASSIGN_NOT_ASSIGNABLE: return "not assignable";
    }
    return "refused";
}

// A user's text as a message repeats it: a long one (a set of thousands of
// elements) by its head and tail.
std::string Abridged(const std::string& text) {
    constexpr size_t kEnd = 40;
    if (text.size() <= 2 * kEnd + 5) return text;
    return text.substr(0, kEnd) + " ... " + text.substr(text.size() - kEnd);
}

// Why a value was refused, with the limit that it broke where there is one.
std::string RefusalText(QV_VarParamProp& target, QV_AssignStatus s) {
    if (s == QV_ASSIGN_INVALID) {
        if (auto* p = dynamic_cast<QV_INTEGERPARAMETER*>(&target))
            return "outside the valid range " + std::to_string(p->ValidLower()) + " to " +
                   std::to_string(p->ValidUpper()) + "; the value stays " + std::to_string(p->v());
        if (dynamic_cast<QV_Set*>(&target))
            return "more than " + std::to_string(QV_Set::kMaxElements) + " elements";
    }
    return StatusText(s);
}

// Applies the user values and names every one refused (the lifecycle does
// not run after a refusal). Members of array elements exist only once the
// sets are sized, so paths not found at first are tried again after one
// structure pass.
int ApplySets(QV_ModelType* model, const Options& o) {
    std::vector<std::pair<std::string, std::string>> pending;
    auto apply = [&](const std::pair<std::string, std::string>& s, bool lastTry) {
        QV_VarParamProp* target = kvhost::FindByPath(model, s.first);
        if (!target) {
            if (!lastTry) {
                pending.push_back(s);
                return true;
            }
            std::cerr << "korvel-inspect: --set " << s.first << ": no such member in " << o.model << "\n";
            return false;
        }
        QV_AssignStatus st = kvhost::SetUserText(*target, s.second);
        if (st != QV_ASSIGN_OK) {
            std::cerr << "korvel-inspect: --set " << s.first << "=" << Abridged(s.second) << ": refused, "
                      << RefusalText(*target, st) << "\n";
            return false;
        }
        return true;
    };
    bool ok = true;
    for (const auto& s : o.sets) ok = apply(s, false) && ok;
    if (!ok) return kUsage;
    if (pending.empty()) return -1;
    kvhost::RunAssignments(model);
    for (const auto& s : pending) ok = apply(s, true) && ok;
    return ok ? -1 : kUsage;
}

bool ChecksPass(QV_ModelType* model) {
    for (const kvhost::Node& n : kvhost::Walk(model))
        if (!kvhost::CheckMirror(*n.model).ok || !kvhost::CheckStreams(*n.model).ok) return false;
    return true;
}

int Run(const Options& o) {
    if (o.haveComponents) QV_Flowsheet::Get().SetComponents(o.components);
    const std::string libPath = o.lib.empty() ? DefaultLibrary() : o.lib;
    kvhost::Library lib(libPath);
    if (!lib.IsOpen()) {
        std::cerr << "korvel-inspect: cannot load " << libPath << ": " << lib.Error() << "\n";
        return kUsage;
    }
    std::string error;
    QV_ModelType* model = kvhost::CreateModel(lib, o.model, &error);
    if (!model) {
        std::cerr << "korvel-inspect: cannot create " << o.model << ": " << error << "\n";
        return kUsage;
    }
    int status = ApplySets(model, o);
    if (status < 0) {
        const kvhost::LifecycleResult life = kvhost::RunLifecycle(model);
        std::string fixError;
        if (!o.inlets.empty()) fixError = kvhost::FixInlets(model, o.inlets);
        if (!fixError.empty()) {
            std::cerr << "korvel-inspect: --fix-inlets: " << fixError << "\n";
            status = kUsage;
        } else {
            kvhost::SteadyResult solved;
            if (o.solve && life.settled && life.error.empty()) solved = kvhost::SolveSteady(model);
            else if (o.solve) solved.error = "not solved: the lifecycle did not complete";
            kvhost::ReportOptions ro;
            ro.json = o.json;
            ro.structure = o.structure;
            if (o.solve) ro.solve = &solved;
            std::cout << kvhost::Report(model, o.model, life, ro);
            if (o.solve && !o.json) std::cout << "\n" << kvhost::SolveText(model, solved);
            bool jacobianOk = true;
            if (o.checkJacobian) {
                std::string why;
                const auto bad = kvhost::CheckJacobian(model, 1e-4, &why);
                std::cout << "\nJACOBIAN CHECK\n";
                if (!why.empty()) std::cout << "  not evaluated: " << why << "\n";
                else if (bad.empty()) std::cout << "  every entry agrees with the differences\n";
                for (const auto& b : bad)
                    std::cout << "  " << b.equation << " by " << b.unknown << ": " << b.jacobian << ", differences "
                              << b.difference << "\n";
                jacobianOk = why.empty() && bad.empty();
            }
            std::cout.flush();
            status = life.settled && life.error.empty() && ChecksPass(model) ? kOk : kFailed;
            if ((o.solve && !solved.converged) || !jacobianOk) status = kFailed;
        }
    }
    // The model goes before its library is closed.
    model->Release();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    const int parsed = ParseArgs(argc, argv, o);
    if (parsed >= 0) return parsed;
    try {
        return Run(o);
    } catch (const std::exception& e) {
        std::cerr << "korvel-inspect: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "korvel-inspect: unexpected failure\n";
    }
    return 2;
}
