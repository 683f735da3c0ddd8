// Names of what lies below a model: each operand by its path ("T",
// "Y(A)", "$HOLD"), each object by its path, an assignment target by its
// member's path and attribute, and a class as code writes it; and a number
// as the host prints it. The report, the solver's messages, the checks and
// the hooks all name things so.
#include "kvhost/names.h"
#include "kvhost/walk.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

namespace kvhost {

namespace {

using ValueVisitor = std::function<void(QV_VarParam*, const std::string&)>;

// Visits every variable, parameter or set below one object's own members
// (array elements included, contained models left to the tree walk).
void VisitValues(QV_Containable* p, const std::string& path, const ValueVisitor& f) {
    if (!p || dynamic_cast<QV_ModelType*>(p)) return;
    if (auto* vp = dynamic_cast<QV_VarParam*>(p)) {
        f(vp, path);
        return;
    }
    if (auto* arr = dynamic_cast<QV_Matrix*>(p)) {
        for (int e = 0; e < arr->ElementCount(); ++e)
            VisitValues(arr->ElementAt(e), path + "(" + ElementKey(*arr, e) + ")", f);
        return;
    }
    if (auto* cl = dynamic_cast<QV_COMPONENTLISTNAME*>(p)) {
        f(&static_cast<QV_STRINGSET&>(*cl), path);
        return;
    }
    // A link shows the flowsheet object it reaches (nothing before it is
    // linked: naming makes no object).
    if (auto* g = dynamic_cast<QV_GlobalBase*>(p)) {
        VisitValues(g->LinkedProperty(), path, f);
        return;
    }
    if (auto* x = dynamic_cast<QV_ExternalBase*>(p)) {
        VisitValues(x->LinkedProperty(), path, f);
        return;
    }
    for (int i = 0; i < p->ChildCount(); ++i)
        if (QV_Containable* c = p->Child(i)) VisitValues(c, JoinPath(path, c->Name()), f);
}

const char* AttributeName(QV_Attribute::Kind k) {
    switch (k) {
        case QV_Attribute::Lower: return "LOWER";
        case QV_Attribute::Upper: return "UPPER";
        case QV_Attribute::Spec: return "SPEC";
        case QV_Attribute::Valid: return "VALID";
    }
    return "?";
}

}  // namespace

void ForEachValue(const std::vector<Node>& nodes, const ValueVisitor& f) {
    for (const Node& n : nodes)
        for (int i = 0; i < n.model->PropertyCount(); ++i) {
            QV_Containable* p = n.model->Property(i);
            VisitValues(p, JoinPath(n.path, p->Name()), f);
        }
}

std::vector<Node> NamedNodes(QV_ModelType* root) {
    std::vector<Node> nodes = Walk(root);
    bool hasRoot = false;
    for (const Node& n : nodes) hasRoot = hasRoot || n.model == root;
    if (!hasRoot && root) nodes.insert(nodes.begin(), Node{root, "", 0});
    return nodes;
}

std::string PathOf(const std::vector<Node>& nodes, const QV_ModelType* object) {
    for (const Node& n : nodes)
        if (n.model == object) return n.path;
    return object ? std::string(object->Name()) : std::string();
}

std::string ObjectLabel(const std::string& path) { return path.empty() ? std::string("(model)") : path; }

std::string NumberText(double v, const char* format) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::string LimitText(double limit, double inside) {
    const std::string text = NumberText(limit);
    if (!std::isfinite(limit) || limit == 0 || inside == limit) return text;
    const bool above = inside > limit;  // values within lie above the limit
    const double printed = std::strtod(text.c_str(), nullptr);
    if (above ? printed >= limit : printed <= limit) return text;
    // One unit of the sixth significant digit towards the inside: the
    // nearest text is within half of one, so that one is within.
    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(limit))) - 5);
    return NumberText(above ? printed + unit : printed - unit);
}

std::string ExactNumber(double v) {
    char buf[64];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string TargetText(const std::function<std::string(const QV_VarParam*)>& name, const QV_VarParamProp* target) {
    if (auto* a = dynamic_cast<const QV_Attribute*>(target))
        return TargetText(name, dynamic_cast<const QV_VarParamProp*>(a->Owner())) + "." +
               AttributeName(a->AttributeKind());
    if (auto* v = dynamic_cast<const QV_VarParam*>(target)) return name(v);
    if (auto* c = dynamic_cast<const QV_Containable*>(target)) return c->Name();
    return "<target>";
}

std::string Demangle(const char* mangled) {
#if defined(__GNUG__)
    int status = 0;
    char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    if (status == 0 && d) {
        std::string s = d;
        std::free(d);
        return s;
    }
    std::free(d);
#endif
    return mangled;
}

// Another compiler writes "class QV_ARRAY_S<class QV_MOLEFRACTION,class
// QV_MOLEFRACTION>": the class keywords go and every comma is followed by
// one blank.
std::string TypeName(const QV_Containable* p) {
    if (!p) return {};
    std::string s = Demangle(typeid(*p).name());
    for (const char* word : {"class ", "struct "})
        for (size_t at; (at = s.find(word)) != std::string::npos;) s.erase(at, std::strlen(word));
    std::string out;
    for (char c : s) {
        if (c == ' ') continue;
        out += c;
        if (c == ',') out += ' ';
    }
    return out;
}

std::map<const QV_VarParam*, std::string> OperandNames(QV_ModelType* root) {
    std::map<const QV_VarParam*, std::string> names;
    if (!root) return names;
    ForEachValue(NamedNodes(root), [&](QV_VarParam* v, const std::string& path) {
        names.emplace(v, path);
        if (auto* var = dynamic_cast<QV_Variable*>(v)) names.emplace(&var->DERIVATIVE(), "$" + path);
    });
    return names;
}

std::string ObjectName(QV_ModelType* root, const QV_ModelType* object) {
    return ObjectLabel(PathOf(NamedNodes(root), object));
}

std::string TargetName(QV_ModelType* root, const QV_VarParamProp* target) {
    if (!root) return TargetText([](const QV_VarParam* v) { return std::string(v ? v->Name() : "<null>"); }, target);
    const OperandNamer name(NamedNodes(root));
    return TargetText([&](const QV_VarParam* v) { return name(v); }, target);
}

OperandNamer::OperandNamer(const std::vector<Node>& nodes) {
    ForEachValue(nodes, [&](QV_VarParam* v, const std::string& path) {
        // An array element's path ends in its name, its key, in parentheses;
        // the elements of one array come one after the other.
        const std::string own = v->Name();
        const bool element = path.size() > own.size() + 2 && path.back() == ')' &&
                             path.compare(path.size() - own.size() - 2, own.size() + 2, "(" + own + ")") == 0;
        const std::string prefix = element ? path.substr(0, path.size() - own.size() - 2) : path;
        if (m_prefixes.empty() || m_prefixes.back() != prefix) m_prefixes.push_back(prefix);
        m_entries.push_back({v, static_cast<std::uint32_t>(m_prefixes.size() - 1), element});
    });
    // An operand reached twice (a flowsheet global through two links) keeps
    // the path it was reached by first.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return a.operand < b.operand; });
    m_entries.erase(std::unique(m_entries.begin(), m_entries.end(),
                                [](const Entry& a, const Entry& b) { return a.operand == b.operand; }),
                    m_entries.end());
    m_entries.shrink_to_fit();
    m_prefixes.shrink_to_fit();
}

const OperandNamer::Entry* OperandNamer::Find(const QV_VarParam* v) const {
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), v,
                               [](const Entry& e, const QV_VarParam* x) { return e.operand < x; });
    return it != m_entries.end() && it->operand == v ? &*it : nullptr;
}

std::string OperandNamer::operator()(const QV_VarParam* v) const {
    if (!v) return "<null>";
    if (const Entry* e = Find(v)) {
        const std::string& prefix = m_prefixes[e->prefix];
        return e->element ? prefix + "(" + v->Name() + ")" : prefix;
    }
    if (auto* d = dynamic_cast<const QV_Derivative*>(v))
        if (const QV_REALVARIABLE* var = d->Variable()) return "$" + (Find(var) ? (*this)(var) : var->Name());
    return v->Name();
}

}  // namespace kvhost
