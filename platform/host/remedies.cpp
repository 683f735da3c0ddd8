// The option values that would make something hold that does not as a
// model is set up (remedies.h): each tried on a model made anew, so the
// model the user set up is never touched.
#include "kvhost/remedies.h"

#include "kvhost/names.h"
#include "kvhost/text.h"
#include "kvhost/walk.h"

#include <algorithm>
#include <set>
#include <optional>

namespace kvhost {

QV_ModelType* MakeSetUpWith(const Setup& s, const std::vector<UserValue>& instead, bool equations) {
    if (!s.make) return nullptr;
    QV_ModelType* model = s.make();
    if (!model) return nullptr;
    Setup with = s;
    with.make = nullptr;
    std::vector<UserValue> values;
    for (const UserValue& u : s.values) {
        const bool replaced = std::any_of(instead.begin(), instead.end(), [&](const UserValue& i) {
            return SameName(i.object, u.object) && SameName(i.path, u.path);
        });
        if (!replaced) values.push_back(u);
    }
    values.insert(values.end(), instead.begin(), instead.end());
    with.values = values;
    // Where the set-up's own sizing settled and nothing was given after it,
    // another round of assignments would only confirm the tree.
    bool settled = false;
    ConfigureModel(model, with, &settled);
    if (!equations && settled) return model;
    LifecycleOptions lo;
    lo.sizes = s.sizes;
    const LifecycleResult life = equations ? RunLifecycle(model, lo) : RunAssignments(model, lo);
    if (life.settled && life.error.empty()) return model;
    model->Release();
    return nullptr;
}

namespace {

// Each object the flowsheet holds under a name, taken out of it with a
// reference of its own (`find` reads one name, `set` stores one).
template <class Find, class Set>
std::vector<std::pair<std::string, QV_Containable*>> TakeOut(const std::set<std::string>& names, Find find, Set set) {
    std::vector<std::pair<std::string, QV_Containable*>> out;
    for (const std::string& name : names) {
        QV_Containable* kept = find(name);
        if (!kept) continue;
        kept->AddRef();
        out.emplace_back(name, kept);
        set(name, nullptr);
    }
    return out;
}

// What was taken out put back, after what is held under those names now
// went (each stored object's reference goes to the flowsheet).
template <class Set>
void PutBack(const std::set<std::string>& now, const std::vector<std::pair<std::string, QV_Containable*>>& kept,
             Set set) {
    for (const std::string& name : now) set(name, nullptr);
    for (const auto& [name, object] : kept) set(name, object);
}

}  // namespace

FlowsheetApart::FlowsheetApart(const Setup* setup)
    : m_uses(QV_Flowsheet::Get().DirectUses()),
      m_refusals(QV_Flowsheet::Get().Refusals().size()),
      m_journal(QV_Flowsheet::Get().Journal().size()),
      m_lastGroup(QV_ModelType::m_stLastGroup) {
    QV_Flowsheet& fs = QV_Flowsheet::Get();
    const QV_Flowsheet::Mark held = fs.Held();
    m_globals = TakeOut(
        held.globals, [&](const std::string& n) { return fs.Global(n); },
        [&](const std::string& n, QV_Containable* o) { fs.SetGlobal(n, o); });
    m_externals = TakeOut(
        held.externals, [&](const std::string& n) { return fs.External(n); },
        [&](const std::string& n, QV_Containable* o) { fs.SetExternal(n, o); });
    m_structures = TakeOut(
        held.structures, [&](const std::string& n) { return fs.Structure(n); },
        [&](const std::string& n, QV_Containable* o) { fs.SetStructure(n, o); });
    if (!setup || setup->structures.empty()) return;
    // The set-up's own structures made as the user's were, from the same
    // set-up (what fails here failed there first); without the library, the
    // user's own, shared.
    if (setup->library) {
        MakeGlobalStructures(*setup->library, *setup);
        return;
    }
    for (const GlobalStructure& g : setup->structures)
        for (const auto& [name, kept] : m_structures)
            if (SameName(name, g.name)) {
                kept->AddRef();
                fs.SetStructure(name, kept);
            }
}

FlowsheetApart::~FlowsheetApart() {
    QV_Flowsheet& fs = QV_Flowsheet::Get();
    const QV_Flowsheet::Mark now = fs.Held();
    PutBack(now.structures, m_structures, [&](const std::string& n, QV_Containable* o) { fs.SetStructure(n, o); });
    PutBack(now.externals, m_externals, [&](const std::string& n, QV_Containable* o) { fs.SetExternal(n, o); });
    PutBack(now.globals, m_globals, [&](const std::string& n, QV_Containable* o) { fs.SetGlobal(n, o); });
    fs.RestoreDirectUses(m_uses);
    fs.TruncateRefusals(m_refusals);
    fs.TruncateJournal(m_journal);
    QV_ModelType::m_stLastGroup = m_lastGroup;
}

ModelApart::ModelApart(const Setup* setup, const std::function<QV_ModelType*()>& make)
    : m_flowsheet(setup), m_model(make ? make() : nullptr) {}

ModelApart::~ModelApart() {
    if (m_model) m_model->Release();
}

const SystemPattern& MadeModel::System() {
    if (!m_system) m_system = BuildSystem(m_model, TimeView::Steady, nullptr, false);
    return *m_system;
}

const Decomposition& MadeModel::Parts() {
    if (!m_parts) m_parts = Decompose(Incidence(System()), false);
    return *m_parts;
}

namespace {

// The objects on the way to a path, the root first: "HOTSIDE.PVAP(1).T"
// gives "" (the root), "HOTSIDE" and "HOTSIDE.PVAP(1)" where each exists.
std::vector<std::string> ObjectsOnTheWay(QV_ModelType* root, const std::string& path) {
    std::vector<std::string> out{""};
    for (const Node& n : Walk(root))
        if (!n.path.empty() && path.size() > n.path.size() && SameName(path.substr(0, n.path.size()), n.path) &&
            (path[n.path.size()] == '.'))
            out.push_back(n.path);
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    return out;
}

// How many values a model holds: what an option adds to it.
size_t ValueCount(QV_ModelType* model) {
    size_t n = 0;
    ForEachValue(NamedNodes(model), [&](QV_VarParam*, const std::string&) { ++n; });
    return n;
}

}  // namespace

std::vector<std::vector<OptionValue>> OptionsThatMake(QV_ModelType* root, const Setup& s,
                                                      const std::vector<OptionSearch>& searches) {
    std::vector<std::vector<OptionValue>> out(searches.size());
    if (!root || !s.make) return out;
    std::vector<std::vector<std::string>> ways;
    for (const OptionSearch& q : searches) ways.push_back(ObjectsOnTheWay(root, q.below));
    // The searches still open go one object further on their way each
    // round; those that try the same object share its models.
    std::vector<size_t> open(searches.size());
    for (size_t q = 0; q < open.size(); ++q) open[q] = q;
    for (size_t step = 0; !open.empty(); ++step) {
        std::vector<std::pair<std::string, std::vector<size_t>>> objects;  // each with its searches
        for (size_t q : open) {
            if (step >= ways[q].size()) continue;
            const std::string& object = ways[q][step];
            auto it = std::find_if(objects.begin(), objects.end(), [&](const auto& o) { return o.first == object; });
            if (it == objects.end()) it = objects.insert(objects.end(), {object, {}});
            it->second.push_back(q);
        }
        std::vector<std::vector<std::pair<size_t, OptionValue>>> found(searches.size());
        for (const auto& [object, tried] : objects) {
            auto* c = object.empty() ? root : dynamic_cast<QV_Container*>(FindByPath(root, object));
            if (!c) continue;
            // The models are made through their equations only where a
            // search of this object reads them.
            const bool equations =
                std::any_of(tried.begin(), tried.end(), [&](size_t q) { return !searches[q].treeAlone; });
            for (int i = 0; i < c->PropertyCount(); ++i) {
                auto* option = dynamic_cast<QV_STRINGPARAMETER*>(c->Property(i));
                if (!option) continue;
                const std::string path = JoinPath(object, option->Name());
                for (const std::string& value : ValidValues(*option)) {
                    if (OptionIs(option, value)) continue;
                    const ModelApart apart(&s, [&] { return MakeSetUpWith(s, {{"", path, value}}, equations); });
                    if (!apart.get()) continue;
                    MadeModel m(apart.get());
                    std::optional<size_t> values;
                    for (size_t q : tried)
                        if (searches[q].holds(m)) {
                            if (!values) values = ValueCount(m.get());
                            found[q].push_back({*values, {path, value}});
                        }
                }
            }
        }
        std::vector<size_t> still;
        for (size_t q : open) {
            if (step >= ways[q].size()) continue;
            if (found[q].empty()) {
                still.push_back(q);
                continue;
            }
            std::stable_sort(found[q].begin(), found[q].end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& f : found[q]) out[q].push_back(f.second);
        }
        open.swap(still);
    }
    return out;
}

std::string OptionsNow(QV_ModelType* root, const std::vector<OptionValue>& options) {
    std::vector<std::string> seen;
    std::string with;
    for (const OptionValue& o : options) {
        if (std::find(seen.begin(), seen.end(), o.path) != seen.end()) continue;
        seen.push_back(o.path);
        if (auto* option = dynamic_cast<QV_STRINGPARAMETER*>(FindByPath(root, o.path)))
            with += (with.empty() ? "" : " and ") + o.path + "=" + option->CurrentValue().Text();
    }
    return with;
}

std::string OptionsText(const std::vector<OptionValue>& options) {
    // The values of one option together, after its name once, in the order
    // the options come.
    std::vector<std::pair<std::string, std::vector<std::string>>> byOption;
    for (const OptionValue& o : options) {
        auto it = std::find_if(byOption.begin(), byOption.end(), [&](const auto& b) { return b.first == o.path; });
        if (it == byOption.end()) it = byOption.insert(byOption.end(), {o.path, {}});
        it->second.push_back(o.value);
    }
    std::vector<std::string> each;
    for (const auto& [path, values] : byOption) each.push_back(path + "=" + Alternatives(values));
    return Alternatives(each);
}

namespace {

// An array's element that a path names and that is not there: what the
// array holds ("HOTOUTVOL has no element 1 (it has none)"), the element as
// the path names it ("HOTOUTVOL(1)") and the path up to it.
struct Missing {
    std::string text, element, here;
};

std::optional<Missing> MissingOnTheWay(QV_ModelType* root, const std::string& path) {
    // The first segment on the way that names an array's element that is
    // not there: "HOTOUTVOL(1)" of "HOTOUTVOL(1).T".
    std::string reached;
    for (size_t at = 0; at <= path.size();) {
        size_t end = at;
        for (int depth = 0; end < path.size() && (depth > 0 || path[end] != '.'); ++end)
            depth += path[end] == '(' ? 1 : path[end] == ')' ? -1 : 0;
        const std::string segment = path.substr(at, end - at);
        const std::string here = reached.empty() ? segment : reached + "." + segment;
        if (!FindByPath(root, here)) {
            const size_t open = segment.find('(');
            if (open == std::string::npos || segment.back() != ')') return std::nullopt;
            const std::string arrayPath = (reached.empty() ? "" : reached + ".") + segment.substr(0, open);
            auto* array = dynamic_cast<QV_Matrix*>(FindByPath(root, arrayPath));
            if (!array) return std::nullopt;
            const std::string key = segment.substr(open + 1, segment.size() - open - 2);
            std::vector<std::string> keys;
            for (int e = 0; e < array->ElementCount(); ++e) keys.push_back(ElementKey(*array, e));
            std::string held;
            for (const std::string& k : keys) held += (held.empty() ? "" : ", ") + k;
            return Missing{arrayPath + " has no element " + key + " (it has " + (held.empty() ? "none" : held) + ")",
                           arrayPath + "(" + key + ")", here};
        }
        reached = here;
        at = end + 1;
    }
    return std::nullopt;
}

}  // namespace

void AddWhatMakesThem(QV_ModelType* root, const Setup& s, std::vector<std::string>& lines,
                      const std::vector<AwaitingLine>& awaiting) {
    if (awaiting.empty()) return;
    std::vector<std::string> paths;
    for (const AwaitingLine& a : awaiting) paths.push_back(a.path);
    const std::vector<std::string> makes = MissingElements(root, s, paths);
    for (size_t i = 0; i < awaiting.size(); ++i)
        if (!makes[i].empty()) lines[awaiting[i].line] += ": " + makes[i];
}

std::vector<std::string> MissingElements(QV_ModelType* root, const Setup& s, const std::vector<std::string>& paths) {
    std::vector<std::string> out(paths.size());
    if (!root) return out;
    std::vector<size_t> searched;
    std::vector<std::string> elements;
    std::vector<OptionSearch> searches;
    for (size_t p = 0; p < paths.size(); ++p) {
        const std::optional<Missing> missing = MissingOnTheWay(root, paths[p]);
        if (!missing) continue;
        out[p] = missing->text;
        searched.push_back(p);
        elements.push_back(missing->element);
        OptionSearch search{missing->here,
                            [path = paths[p]](MadeModel& m) { return FindByPath(m.get(), path) != nullptr; }};
        search.treeAlone = true;  // whether the member exists: the tree says that alone
        searches.push_back(std::move(search));
    }
    const std::vector<std::vector<OptionValue>> options = OptionsThatMake(root, s, searches);
    for (size_t i = 0; i < searched.size(); ++i)
        if (!options[i].empty()) out[searched[i]] += "; " + elements[i] + " exists with " + OptionsText(options[i]);
    return out;
}

}  // namespace kvhost
