// The structural refusal of a system in the model's terms, and the outlets
// whose connection the structure needs.
#include "kvhost/freedom.h"

#include "kvhost/evaluate.h"
#include "kvhost/gather.h"
#include "kvhost/names.h"
#include "kvhost/remedies.h"
#include "kvhost/setup.h"
#include "kvhost/steady.h"
#include "kvhost/walk.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>

namespace kvhost {

namespace {

// What an unknown is to a user, in the order in which the text prefers to
// name one free: a value whose specification the user set free, a variable
// of an inlet port's stream, a variable of the model itself, anything else
// (a sub-model's, a port's that the model determines).
enum Rank : int { kFreed = 0, kInlet = 1, kOwn = 2, kOther = 3 };

// The member of the root that holds a member by its path below the root
// ("IN_H.Z(WATER)": IN_H; "Q": Q; "HOTSIDE.T": HOTSIDE); null when none
// (an array's elements know no owner, so the path tells).
QV_Containable* TopMember(QV_ModelType* root, const std::string& path) {
    auto* container = dynamic_cast<QV_Container*>(root);
    return container ? container->FindProperty(path.substr(0, path.find_first_of(".(")).c_str()) : nullptr;
}

// The port of the root that a member lies in, with the direction
// `direction`; null when none.
QV_PortType* PortOf(QV_ModelType* root, const std::string& path, int direction) {
    auto* port = dynamic_cast<QV_PortType*>(TopMember(root, path));
    return port && port->Direction() == direction ? port : nullptr;
}

// A variable of the root itself (an array of the root's included), not of
// a port or sub-model.
bool OwnMember(QV_ModelType* root, const std::string& path) {
    QV_Containable* top = TopMember(root, path);
    return top && !dynamic_cast<QV_ModelType*>(top);
}

bool SpecGivenByUser(QV_REALVARIABLE& v) { return v.SpecAttribute().Slot().Origin() == QV_Origin::User; }

Rank RankOf(QV_ModelType* root, const SystemColumn& col) {
    auto* v = dynamic_cast<QV_REALVARIABLE*>(col.var);
    if (!v) return kOther;
    if (SpecGivenByUser(*v)) return kFreed;
    if (PortOf(root, col.name, QV_DIR_INPUT)) return kInlet;
    return OwnMember(root, col.name) ? kOwn : kOther;
}

std::string Joined(const std::vector<std::string>& names, const char* last = " and ") {
    std::string s;
    for (size_t i = 0; i < names.size(); ++i) s += (i == 0 ? "" : i + 1 == names.size() ? last : ", ") + names[i];
    return s;
}

// At most eight names, then how many there are.
std::string Listed(const std::vector<std::string>& names) {
    if (names.size() <= 8) return Joined(names, ", ");
    return Joined(std::vector<std::string>(names.begin(), names.begin() + 8), ", ") + ", ... (" +
           std::to_string(names.size()) + " in all)";
}

// A variable with its description where it has one: "U (Overall heat
// transfer coefficient)".
std::string Described(const std::string& name, const QV_VarParam* v) {
    const char* d = v ? v->Description() : nullptr;
    return d && *d ? name + " (" + d + ")" : name;
}

// The output variables of the procedure calls of a system's objects.
std::set<const QV_VarParam*> ProcedureOutputs(const SystemPattern& s) {
    std::set<const QV_VarParam*> out;
    for (const Node& n : s.nodes)
        for (const QV_RecProcCall& call : n.model->ProcRecord().Calls())
            if (call.procedure)
                for (long long k = 0; k < call.procedure->OutputCount(); ++k)
                    out.insert(call.procedure->OutputVar(static_cast<int>(k)));
    return out;
}

std::string Count(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The unknowns of the under-determined part that a maximum matching leaves
// unmatched, chosen by rank: from the decomposition's matching, each
// unmatched unknown is traded along an alternating path for a matched one
// of a better rank while there is one (the best reachable, then the lowest
// column). The sets a matching can leave unmatched are the bases of a
// matroid, so no trade left means that no other choice names better ones.
std::vector<int> FreeByRank(const SystemPattern& s, const Decomposition& d, const std::vector<int>& rank) {
    std::vector<char> under(s.cols.size(), 0);
    for (int c : d.underCols) under[static_cast<size_t>(c)] = 1;
    std::vector<std::vector<int>> rowsOf(s.cols.size());
    for (int r : d.underRows)
        for (int c : s.rows[static_cast<size_t>(r)].cols)
            if (under[static_cast<size_t>(c)]) rowsOf[static_cast<size_t>(c)].push_back(r);
    std::vector<int> colOfRow = d.matching.colOfRow, rowOfCol = d.matching.rowOfCol;
    std::vector<int> free;
    for (int c : d.underCols)
        if (rowOfCol[static_cast<size_t>(c)] < 0) free.push_back(c);
    auto better = [&](int a, int b) {
        const int ra = rank[static_cast<size_t>(a)], rb = rank[static_cast<size_t>(b)];
        return ra != rb ? ra < rb : a < b;
    };
    std::vector<int> via(s.cols.size()), from(s.cols.size());
    std::vector<char> seen(s.cols.size());
    for (bool traded = true; traded;) {
        traded = false;
        for (int& u : free) {
            std::fill(seen.begin(), seen.end(), 0);
            seen[static_cast<size_t>(u)] = 1;
            std::vector<int> queue{u};
            int best = -1;
            for (size_t head = 0; head < queue.size(); ++head) {
                const int x = queue[head];
                for (int r : rowsOf[static_cast<size_t>(x)]) {
                    const int y = colOfRow[static_cast<size_t>(r)];
                    if (y < 0 || seen[static_cast<size_t>(y)]) continue;
                    seen[static_cast<size_t>(y)] = 1;
                    via[static_cast<size_t>(y)] = r;
                    from[static_cast<size_t>(y)] = x;
                    queue.push_back(y);
                    if (rank[static_cast<size_t>(y)] < rank[static_cast<size_t>(u)] && (best < 0 || better(y, best)))
                        best = y;
                }
            }
            if (best < 0) continue;
            // Each row on the path takes the unknown before it; `best` goes free.
            rowOfCol[static_cast<size_t>(best)] = -1;
            for (int y = best; y != u;) {
                const int r = via[static_cast<size_t>(y)], x = from[static_cast<size_t>(y)];
                colOfRow[static_cast<size_t>(r)] = x;
                rowOfCol[static_cast<size_t>(x)] = r;
                y = x;
            }
            u = best;
            traded = true;
        }
    }
    std::sort(free.begin(), free.end(), better);
    return free;
}

// The fixed variables that rows of a system read: in their streams, and
// for a procedure call's output the call's inputs (its equation's stream
// holds only those that are unknowns).
std::set<QV_REALVARIABLE*> FixedValuesRead(const SystemPattern& s, const std::vector<int>& rows) {
    std::set<QV_REALVARIABLE*> read;
    auto take = [&](QV_VarParam* operand) {
        if (auto* v = dynamic_cast<QV_REALVARIABLE*>(operand); v && v->SpecKind() == QV_SPEC_FIXED) read.insert(v);
    };
    for (int r : rows) {
        const SystemRow& row = s.rows[static_cast<size_t>(r)];
        const QV_ModelType& owner = *s.nodes[row.node].model;
        for (size_t pos : row.equations) {
            for (const QV_Token& t : owner.Record().equations[pos].tokens)
                if (t.kind == QV_Token::Var) take(t.var);
            if (!row.procedure) continue;
            for (const QV_RecProcCall& call : owner.ProcRecord().Calls()) {
                if (!call.procedure ||
                    std::find(call.equations.begin(), call.equations.end(), static_cast<int>(pos)) == call.equations.end())
                    continue;
                for (int i = 0; i < call.procedure->VariableInputCount(); ++i) take(call.procedure->Element(i));
            }
        }
    }
    return read;
}

// The values a user fixed that no equation reads, each with its
// description, and with a set-up that makes models the option values that
// leave it out and those under which an equation reads it (one search for
// all of them).
std::vector<std::string> UnreadFixedValues(const SystemPattern& s, QV_ModelType* root, const Setup* setup) {
    std::vector<std::string> out, paths;
    ForEachValue(NamedNodes(root), [&](QV_VarParam* p, const std::string& path) {
        auto* v = dynamic_cast<QV_REALVARIABLE*>(p);
        if (!v || v->SpecKind() != QV_SPEC_FIXED || !SpecGivenByUser(*v) || ReadsValue(s, v)) return;
        out.push_back(Described(path, v) + " is fixed by a user value, but no equation reads it");
        paths.push_back(path);
    });
    const std::vector<Readers> readers = WhatWouldRead(root, paths, setup, nullptr);
    for (size_t i = 0; i < out.size(); ++i) out[i] += ReadersText(root, readers[i]);
    return out;
}

// The under-determined part: how many unknowns no equation determines, and
// what they are.
std::string UnderDetermined(const SystemPattern& s, const Decomposition& d, QV_ModelType* root,
                            const ConnectionRemedy* connections, const Setup* setup) {
    const long long lacking =
        static_cast<long long>(d.underCols.size()) - static_cast<long long>(d.underRows.size());
    std::vector<Rank> rank(s.cols.size(), kOther);
    for (int c : d.underCols) rank[static_cast<size_t>(c)] = RankOf(root, s.cols[static_cast<size_t>(c)]);
    // Within a rank, what a procedure call computes comes after what it
    // reads: a routine's output is no value to give.
    const std::set<const QV_VarParam*> outputs = ProcedureOutputs(s);
    std::vector<int> order(s.cols.size());
    for (size_t c = 0; c < s.cols.size(); ++c) order[c] = 2 * rank[c] + (outputs.count(s.cols[c].var) ? 1 : 0);
    const std::vector<int> free = FreeByRank(s, d, order);

    std::vector<std::string> parts;
    // The outlets the probe found take the place of as many of the model's
    // own unknowns, the last named (the structure says how many, not which).
    long long byConnections = 0;
    if (connections && !connections->Empty()) {
        byConnections = connections->determined;
        const bool one = connections->ports.size() == 1;
        std::string part = std::string(one ? "the outlet " : "the outlets ") + Joined(connections->ports) +
                           (one ? " has" : " have") + " no stream connected, and the equations need " +
                           (one ? "its stream" : "their streams") + ": connected, " + (one ? "it determines " : "they determine ") +
                           Count(byConnections, "unknown", "unknowns") + " more";
        for (const auto& [instead, of] : connections->alternatives)
            part += "; a stream connected to " + instead + " does in place of " + of;
        parts.push_back(part);
    }
    std::vector<std::string> freed, own;
    std::map<std::string, std::vector<std::string>> inlets;  // port -> its members left free
    std::vector<int> rest;
    for (int c : free) {
        const SystemColumn& col = s.cols[static_cast<size_t>(c)];
        switch (rank[static_cast<size_t>(c)]) {
            case kFreed: freed.push_back(Described(col.name, col.var)); break;
            case kInlet: {
                const QV_PortType* port = PortOf(root, col.name, QV_DIR_INPUT);
                const std::string prefix = std::string(port->Name()) + ".";
                inlets[port->Name()].push_back(col.name.rfind(prefix, 0) == 0 ? col.name.substr(prefix.size()) : col.name);
                break;
            }
            default: rest.push_back(c);
        }
    }
    if (!freed.empty()) {
        // What could be given in its place: the model's own unknowns of the
        // part, not set free.
        std::vector<std::string> instead;
        for (int c : d.underCols)
            if (rank[static_cast<size_t>(c)] == kOwn) instead.push_back(s.cols[static_cast<size_t>(c)].name);
        parts.push_back(Joined(freed) + (freed.size() == 1 ? " is" : " are") +
                        " free, its specification set so by a user value: fix " +
                        (freed.size() == 1 ? "it" : "them") + ", or give another value in its place" +
                        (instead.empty() ? std::string() : " (" + Listed(instead) + ")"));
    }
    // A value the user fixed that no equation reads determines nothing: it
    // may be the one meant to take the freed value's place.
    for (const std::string& unread : UnreadFixedValues(s, root, setup)) parts.push_back(unread);
    for (const auto& [port, members] : inlets)
        parts.push_back("the stream of the inlet " + port + " is not given (" + Listed(members) +
                        (members.size() == 1 ? " is" : " are") + " free): fix it");
    const long long named = std::max<long long>(0, static_cast<long long>(rest.size()) - byConnections);
    if (named > 0) {
        std::vector<std::string> names;
        for (long long i = 0; i < named; ++i) {
            const SystemColumn& col = s.cols[static_cast<size_t>(rest[static_cast<size_t>(i)])];
            names.push_back(Described(col.name, col.var));
        }
        parts.push_back("nothing determines " + Listed(names) + ": give " + (named == 1 ? "it" : "them") +
                        ", or what determines " + (named == 1 ? "it" : "them") + " (one choice among the " +
                        std::to_string(d.underCols.size()) + " unknowns of the under-determined part)");
    }
    std::string out = Count(lacking, "unknown", "unknowns") + " that no equation determines";
    for (size_t i = 0; i < parts.size(); ++i) out += (i == 0 ? ": " : "; ") + parts[i];
    return out;
}

// The over-determined part: how many equations too many, and which fixed
// values they read, one of which to free for each.
std::string OverDetermined(const SystemPattern& s, const Decomposition& d, QV_ModelType* root) {
    const long long surplus = static_cast<long long>(d.overRows.size()) - static_cast<long long>(d.overCols.size());
    const std::set<QV_REALVARIABLE*> read = FixedValuesRead(s, d.overRows);
    const auto names = OperandNames(root);
    auto nameOf = [&](const QV_VarParam* v) {
        const auto it = names.find(v);
        return it == names.end() ? std::string(v->Name()) : it->second;
    };
    std::vector<std::string> byUser, design, inlets;
    size_t others = 0;
    std::set<std::string> inletSeen;
    std::vector<std::pair<std::string, QV_REALVARIABLE*>> sorted;
    for (QV_REALVARIABLE* v : read) sorted.emplace_back(nameOf(v), v);
    std::sort(sorted.begin(), sorted.end());
    for (const auto& [name, v] : sorted) {
        if (const QV_PortType* port = PortOf(root, name, QV_DIR_INPUT)) {
            if (inletSeen.insert(port->Name()).second) inlets.push_back(port->Name());
        } else if (SpecGivenByUser(*v)) {
            byUser.push_back(Described(name, v));
        } else if (OwnMember(root, name)) {
            design.push_back(name);
        } else {
            ++others;
        }
    }
    std::string out = Count(surplus, "equation", "equations") + " more than the unknowns " +
                      (surplus == 1 ? "it determines" : "they determine");
    std::vector<std::string> choices;
    if (!byUser.empty()) choices.push_back(Listed(byUser) + ", fixed by a user value");
    if (!design.empty()) choices.push_back("the model's design value" + std::string(design.size() == 1 ? " " : "s ") + Listed(design));
    if (!inlets.empty()) choices.push_back("a variable of the stream of the inlet " + Joined(inlets, " or "));
    if (others > 0) choices.push_back(std::to_string(others) + " other fixed value" + (others == 1 ? "" : "s"));
    if (choices.empty()) {
        std::vector<std::string> rows;
        for (int r : d.overRows) rows.push_back(s.RowName(static_cast<size_t>(r)));
        return out + ": the equations " + Listed(rows) + " determine the same unknowns";
    }
    out += ": the fixed values their equations read determine some unknowns twice; free " +
           (surplus == 1 ? std::string("one") : std::to_string(surplus)) + " of them";
    for (size_t i = 0; i < choices.size(); ++i) out += (i == 0 ? ": " : "; ") + choices[i];
    return out;
}

// How many unknowns and equations a maximum matching of a tree's steady
// system leaves unmatched.
struct Unmatched {
    size_t cols = 0, rows = 0;
};
Unmatched CountUnmatched(QV_ModelType* root) {
    const SystemPattern s = BuildSystem(root, TimeView::Steady);
    const Matching m = MaximumMatching(Incidence(s));
    return {s.cols.size() - m.size, s.rows.size() - m.size};
}

// The name of the connection a probe makes on a multi-stream port.
constexpr const char* kProbe = "PROBE";

}  // namespace

bool ReadsValue(const SystemPattern& s, const QV_VarParam* v) {
    return s.column.count(v) || AnyCallInput(s, [v](const Node&, size_t, const QV_VarParam* input) { return input == v; });
}

OptionSearch ReadSearch(const std::string& path) {
    return {path, [path](MadeModel& m) {
                auto* there = dynamic_cast<QV_VarParam*>(FindByPath(m.get(), path));
                return there && ReadsValue(m.System(), there);
            }};
}

void PortsThatRead(QV_ModelType* root, const std::vector<std::string>& paths, const Setup* setup,
                   const ModelMaker& make, std::vector<Readers>& out) {
    if (!make) return;
    // A value of a port without a stream: a model made with one connected
    // to it, once for each such port.
    std::map<std::string, std::vector<size_t>> byPort;
    for (size_t i = 0; i < paths.size(); ++i) {
        auto* port = dynamic_cast<QV_PortType*>(TopMember(root, paths[i]));
        if (port && !dynamic_cast<QV_MULTIPORT_BaseType*>(port) && !port->Connected()) byPort[port->Name()].push_back(i);
    }
    for (const auto& [port, each] : byPort) {
        const ModelApart apart(setup, [&] { return make({{port, "", ""}}); });
        if (!apart.get()) continue;
        MadeModel m(apart.get());
        for (size_t i : each)
            if (ReadSearch(paths[i]).holds(m)) out[i].port = port;
    }
}

std::vector<Readers> WhatWouldRead(QV_ModelType* root, const std::vector<std::string>& paths, const Setup* setup,
                                   const ModelMaker& make) {
    std::vector<Readers> out(paths.size());
    std::vector<OptionSearch> searches;
    for (const std::string& path : paths) searches.push_back(ReadSearch(path));
    const std::vector<std::vector<OptionValue>> found =
        setup ? OptionsThatMake(root, *setup, searches) : std::vector<std::vector<OptionValue>>(searches.size());
    for (size_t i = 0; i < paths.size(); ++i) out[i].options = found[i];
    PortsThatRead(root, paths, setup, make, out);
    return out;
}

std::string ReadersText(QV_ModelType* root, const Readers& r) {
    std::vector<std::string> ways;
    if (!r.options.empty()) ways.push_back(OptionsText(r.options));
    if (!r.port.empty()) ways.push_back("a stream connected to " + r.port + " (--connect " + r.port + ")");
    if (ways.empty()) return ", so it determines nothing";
    return (r.options.empty() ? "" : " with " + OptionsNow(root, r.options)) +
           ", so it determines nothing: one reads it with " + Joined(ways, ", or with ");
}

std::vector<int> RowsDeterminingAlone(QV_ModelType* root, const QV_REALVARIABLE& v, SystemPattern& held,
                                      const Decomposition* before) {
    // Holding a variable takes a column away: the rows it leaves over,
    // which were not over before (the rows are the same in both systems).
    const std::vector<int> over =
        before ? before->overRows : Decompose(Incidence(BuildSystem(root, TimeView::Steady, nullptr, false)), false).overRows;
    const std::unordered_set<const QV_VarParam*> hold{&v};
    held = BuildSystem(root, TimeView::Steady, &hold, false);
    const Decomposition after = Decompose(Incidence(held), false);
    std::vector<int> added;
    std::set_difference(after.overRows.begin(), after.overRows.end(), over.begin(), over.end(),
                        std::back_inserter(added));
    // A fixed value one of them reads, freed, takes its place.
    if (added.empty() || !FixedValuesRead(held, added).empty()) return {};
    return added;
}

std::string EquationsText(QV_ModelType* root, const SystemPattern& s, const std::vector<int>& rows) {
    const auto names = OperandNames(root);
    const std::function<std::string(const QV_VarParam*)> name = [&](const QV_VarParam* v) {
        const auto it = names.find(v);
        return it == names.end() ? std::string(v->Name()) : it->second;
    };
    std::vector<std::string> each;
    for (int r : rows) {
        const SystemRow& row = s.rows[static_cast<size_t>(r)];
        const QV_ModelType& owner = *s.nodes[row.node].model;
        // The alternative of a run-time conditional in force.
        size_t pos = row.equations.front();
        for (size_t p : row.equations)
            if (IsActive(owner.Record(), owner.Record().equations[p])) pos = p;
        each.push_back(owner.Record().equations[pos].name + " of " + ObjectName(root, &owner) + " (" +
                       EquationInfix(owner, pos, name) + " = 0)");
    }
    return each.size() <= 8 ? Joined(each) : Listed(each);
}

std::string StructuralRefusal(const SystemPattern& s, QV_ModelType* root, const ConnectionRemedy* connections,
                              const Setup* setup) {
    const Decomposition d = Decompose(Incidence(s), false);
    const bool square = s.rows.size() == s.cols.size();
    if (square && d.NonSingular()) return "";
    std::string out;
    if (square) {
        out = "the system is structurally singular";
    } else {
        const long long dof = static_cast<long long>(s.cols.size()) - static_cast<long long>(s.rows.size());
        out = "the system is not square: " + std::to_string(s.rows.size()) + " equations, " +
              std::to_string(s.cols.size()) + " unknowns (" + Count(dof, "degree", "degrees") + " of freedom)";
    }
    if (!d.underCols.empty()) out += "; " + UnderDetermined(s, d, root, connections, setup);
    if (!d.overRows.empty()) out += "; " + OverDetermined(s, d, root);
    return out + " (the structural analysis, --structure, shows the parts)";
}

ConnectionRemedy ProbeConnections(QV_ModelType* root, const ModelMaker& make, const Setup* setup) {
    ConnectionRemedy out;
    if (!root || !make) return out;
    // A connection can only determine an unknown that nothing does.
    const Unmatched before = CountUnmatched(root);
    if (before.cols == 0) return out;
    // The outlets without a stream, the single ones first.
    std::vector<Connection> open;
    for (bool multi : {false, true})
        for (int i = 0; i < root->PropertyCount(); ++i) {
            auto* port = dynamic_cast<QV_PortType*>(root->Property(i));
            if (!port || port->Direction() != QV_DIR_OUTPUT) continue;
            auto* m = dynamic_cast<QV_MULTIPORT_BaseType*>(port);
            if ((m != nullptr) != multi) continue;
            if (m ? m->ConnectionSet().Count() == 0 : !port->Connected())
                open.push_back({port->Name(), m ? kProbe : "", ""});
        }
    // What a model made with the connections, in a flowsheet of its own,
    // leaves unmatched; none where it cannot be made.
    auto measure = [&](const std::vector<Connection>& connect) -> std::optional<Unmatched> {
        const ModelApart apart(setup, [&] { return make(connect); });
        if (!apart.get()) return std::nullopt;
        return CountUnmatched(apart.get());
    };
    auto helps = [](const Unmatched& now, const Unmatched& than) { return now.cols < than.cols && now.rows <= than.rows; };
    std::vector<std::pair<Connection, Unmatched>> helpful;
    for (const Connection& c : open)
        if (const std::optional<Unmatched> with = measure({c}); with && helps(*with, before)) helpful.emplace_back(c, *with);
    // Together, each while it helps further (the first as measured alone).
    std::vector<Connection> chosen, rest;
    Unmatched now = before;
    for (const auto& [c, alone] : helpful) {
        if (now.cols == 0) {  // nothing left for it to determine
            rest.push_back(c);
            continue;
        }
        std::vector<Connection> with = chosen;
        with.push_back(c);
        if (const std::optional<Unmatched> u = chosen.empty() ? alone : measure(with); u && helps(*u, now)) {
            now = *u;
            chosen = with;
            out.ports.push_back(c.port);
        } else {
            rest.push_back(c);
        }
    }
    // What each of the others would take the place of.
    for (const Connection& c : rest)
        for (size_t i = 0; i < chosen.size(); ++i) {
            std::vector<Connection> with = chosen;
            with[i] = c;
            if (const std::optional<Unmatched> u = measure(with); u && u->cols == now.cols && u->rows == now.rows) {
                out.alternatives.push_back({c.port, chosen[i].port});
                break;
            }
        }
    out.determined = static_cast<long long>(before.cols) - static_cast<long long>(now.cols);
    return out;
}

void AddConnectionRemedies(SteadyResult& solved, QV_ModelType* root, const ModelMaker& make, const Setup* setup) {
    if (solved.converged || solved.iterations > 0 || solved.error.empty() || !root) return;
    const SystemPattern s = BuildSystem(root, TimeView::Steady);
    if (solved.error != StructuralRefusal(s, root)) return;
    const ConnectionRemedy connect = ProbeConnections(root, make, setup);
    if (!connect.Empty() || (setup && setup->make))
        solved.error = StructuralRefusal(s, root, connect.Empty() ? nullptr : &connect, setup);
}

}  // namespace kvhost
