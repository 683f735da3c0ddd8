// Checks the flash models' tests share: the class of each member as the
// host's report gives it, and every procedure call's bound elements and
// packed input words against its argument lists.
#include "call_check.h"

#include "fixture.h"
#include "kvhost/procedure_calls.h"
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace kvtest {

// What one procedure call of a model hands its routine, against the call's
// argument lists (inputs, outputs) written as tokens: NAME a scalar member,
// NAME[c] a vector over the components, NAME[s] over the segments, NAME(c)
// the element of the call's own component, name(c) that component's name,
// r<value> a real and i<value> an integer constant. The bound elements must
// be the members named, inputs then outputs, and the packed input words
// (after an evaluation) the values of the input elements, the constants and
// the strings (in their 40-character fields) in the order given. "" when
// all agree, else the first difference.
static std::string PackedArgumentProblem(QV_ModelType* m, const QV_ProcedureType& p, const std::string& inputs,
                                         const std::string& outputs, const std::vector<std::string>& comps,
                                         const std::vector<std::string>& segments, const std::string& component) {
    struct Word {
        char kind;  // 'r' real, 'i' integer, 's' string
        double real = 0;
        long long integer = 0;
        std::string text;
    };
    std::vector<Word> words;
    std::vector<QV_VarParam*> elements;
    int inputElements = 0;
    for (const std::string* list : {&inputs, &outputs}) {
        std::istringstream in(*list);
        for (std::string t; in >> t;) {
            if (t == "name(c)") {
                words.push_back({'s', 0, 0, component});
                continue;
            }
            if ((t[0] == 'r' || t[0] == 'i') && t.size() > 1 && (std::isdigit(t[1]) || t[1] == '-')) {
                const bool real = t[0] == 'r';
                words.push_back({t[0], real ? std::stod(t.substr(1)) : 0, real ? 0 : std::stoll(t.substr(1)), ""});
                continue;
            }
            const std::string head = t.substr(0, t.find_first_of("[("));
            std::vector<std::string> paths;
            if (t.ends_with("[c]") || t.ends_with("[s]")) {
                for (const std::string& k : t.ends_with("[c]") ? comps : segments)
                    paths.push_back(head + "(" + k + ")");
            } else {
                paths.push_back(t.ends_with("(c)") ? head + "(" + component + ")" : t);
            }
            for (const std::string& path : paths) {
                auto* v = dynamic_cast<QV_VarParam*>(kvhost::FindByPath(m, path));
                if (!v) return "no member " + path;
                elements.push_back(v);
                if (list == &outputs) continue;
                ++inputElements;
                if (auto* s = dynamic_cast<QV_STRINGPARAMETER*>(v))
                    words.push_back({'s', 0, 0, std::string(s->v())});
                else
                    words.push_back({'r', v->Real(), 0, ""});
            }
        }
    }
    std::ostringstream problem;
    if (p.ElementCapacity() != static_cast<long long>(elements.size()) || p.VariableInputCount() != inputElements)
        problem << p.ElementCapacity() << " elements (" << p.VariableInputCount() << " inputs) for "
                << elements.size() << " (" << inputElements << ")";
    for (size_t i = 0; problem.str().empty() && i < elements.size(); ++i)
        if (p.Element(static_cast<long long>(i)) != elements[i])
            problem << "element " << i << " is not " << elements[i]->Name();
    long long total = 0;
    for (const Word& w : words) total += w.kind == 's' ? ConstProcValue::kStringWidth / 8 : 1;
    if (problem.str().empty() && p.InputWords() != total) problem << p.InputWords() << " input words for " << total;
    const long long* packed = p.ArgumentWords();
    long long at = 0;
    for (size_t i = 0; problem.str().empty() && i < words.size(); ++i) {
        const Word& w = words[i];
        if (w.kind == 's') {
            std::string text(reinterpret_cast<const char*>(packed + at), ConstProcValue::kStringWidth);
            text.erase(text.find_last_not_of(std::string(" \0", 2)) + 1);
            if (text != w.text) problem << "input " << i << " is \"" << text << "\", not \"" << w.text << "\"";
            at += ConstProcValue::kStringWidth / 8;
            continue;
        }
        if (w.kind == 'i' && packed[at] != w.integer)
            problem << "input " << i << " is " << packed[at] << ", not " << w.integer;
        double real;
        std::memcpy(&real, packed + at, sizeof real);
        if (w.kind == 'r' && real != w.real) problem << "input " << i << " is " << real << ", not " << w.real;
        ++at;
    }
    return problem.str();
}

// The calls of a model after its lifecycle, in the order it made them,
// against `want`: label, inputs and outputs as PackedArgumentProblem reads
// them, a call over its component's own elements standing for one call per
// component. Every variable first gets a value of its own, so that no two
// arguments pack alike; then every call is evaluated. One line per
// difference.
std::vector<std::string> CallProblems(QV_ModelType* m, const std::vector<std::array<std::string, 3>>& want,
                                      const std::vector<std::string>& comps,
                                      const std::vector<std::string>& segments) {
    double value = 0.25;
    for (const auto& [v, path] : kvhost::OperandNames(m))
        if (auto* r = dynamic_cast<QV_REALVARIABLE*>(kvhost::FindByPath(m, path))) r->SetCurrentValue(value += 1.0);
    std::vector<std::string> problems;
    const auto got = kvhost::EvaluateProcedures(m);
    size_t i = 0;
    for (const auto& [label, inputs, outputs] : want) {
        const bool perComponent = inputs.find("(c)") != std::string::npos;
        for (const std::string& comp : perComponent ? comps : std::vector<std::string>{""}) {
            const std::string call = label + (comp.empty() ? "" : " of " + comp);
            if (i >= got.size()) {
                problems.push_back(call + ": not made");
                continue;
            }
            const auto& e = got[i++];
            const std::string problem =
                e.label != label  ? "made as " + e.label
                : !e.procedure    ? "made without its procedure"
                                  : PackedArgumentProblem(m, *e.procedure, inputs, outputs, comps, segments, comp);
            if (!problem.empty()) problems.push_back(call + ": " + problem);
        }
    }
    for (; i < got.size(); ++i) problems.push_back(got[i].label + ": made besides");
    return problems;
}

}  // namespace kvtest
