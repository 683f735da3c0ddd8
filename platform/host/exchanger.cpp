// The host's knowledge of the two-stream exchanger's members, for its
// reports (exchanger.h).
#include "exchanger.h"

#include "host.h"

#include <set>

namespace kvhost {

std::vector<NamedValue> SteadyHeadline(QV_ModelType* root) {
    static const char* const kPaths[] = {"Q",          "HOTSIDE.TIN", "HOTSIDE.T", "COLDSIDE.TIN", "COLDSIDE.T",
                                         "HOTSIDE.VF", "COLDSIDE.VF", "LMTD",      "U",            "A_EXCH",
                                         "QENV"};
    // Only what the system holds: an unknown, or a fixed variable some
    // equation reads.
    const SystemPattern s = BuildSystem(root, TimeView::Steady);
    std::vector<NamedValue> out;
    for (const char* path : kPaths) {
        auto* v = dynamic_cast<QV_REALVARIABLE*>(FindByPath(root, path));
        if (v && s.column.count(v)) out.push_back({path, v->NumericValue()});
    }
    return out;
}

std::vector<SolidsOutlet> SolidsOutlets(QV_ModelType* root) {
    struct Side {
        const char *name, *single, *multi;
    };
    static constexpr Side kSides[] = {{"hot", "OUT_H", "OUTS_H"}, {"cold", "OUT_C", "OUTS_C"}};
    if (!root) return {};
    // The operands of every equation but those that read X = 0.
    std::set<const QV_VarParam*> taken;
    for (const Node& n : Walk(root))
        for (const QV_RecEquation& e : n.model->Record().equations) {
            if (e.tokens.size() == 2 && e.tokens[0].kind == QV_Token::Op &&
                e.tokens[0].op == static_cast<int>(EOp::UnaryPlus))
                continue;
            for (const QV_Token& t : e.tokens)
                if (t.kind == QV_Token::Var) taken.insert(t.var);
        }
    // An outlet's solids flows: its substream's (always the port's
    // substream 1) non-conventional mass flow and conventional-inert flow.
    auto carries = [&](const std::string& port) {
        for (const char* flow : {".FM_NC(1)", ".F_CI(1)"}) {
            const auto* v = dynamic_cast<QV_VarParam*>(FindByPath(root, port + flow));
            if (v && taken.count(v)) return true;
        }
        return false;
    };
    std::vector<SolidsOutlet> out;
    for (const Side& s : kSides) {
        auto* multi = dynamic_cast<QV_MULTIPORT_BaseType*>(FindByPath(root, s.multi));
        if (!multi || !FindByPath(root, s.single)) return {};
        // The single outlet, then the connections in the port's order.
        std::vector<std::string> ports = {s.single};
        const SUValue names = multi->ConnectionNames().Value();
        for (int i = 0; i < names.SetSize(); ++i)
            ports.push_back(std::string(s.multi) + ".CONNECTION(" + names.StringAt(i) + ")");
        SolidsOutlet o{s.name, ""};
        for (const std::string& p : ports)
            if (carries(p)) {
                o.port = p;
                break;
            }
        out.push_back(o);
    }
    return out;
}

}  // namespace kvhost
