// An inlet's dependent stream variables from the object that receives the
// stream: its property model solved in place at the inlet's temperature,
// pressure and composition gives the enthalpy, and the molar volume from its
// phases. The same model computes that object's outlet, so with nothing
// exchanged the outlet is the inlet.
#include "exchanger.h"

#include "inlets.h"

namespace kvhost {

namespace {

// The other operand of a link equation "a - b" of `owner` that has `v` on
// one side and a member of `partnerOwner` on the other; null when none.
QV_REALVARIABLE* LinkedIn(QV_ModelType* owner, const QV_VarParam* v, const QV_ModelType* partnerOwner) {
    for (const QV_RecEquation& eq : owner->Record().equations) {
        const std::vector<QV_Token>& t = eq.tokens;
        if (t.size() != 3 || t[0].kind != QV_Token::Op || t[0].op != static_cast<int>(EOp::Minus)) continue;
        if (t[1].kind != QV_Token::Var || t[2].kind != QV_Token::Var) continue;
        const QV_VarParam* other = t[1].var == v ? t[2].var : t[2].var == v ? t[1].var : nullptr;
        if (other && other->Owner() == partnerOwner)
            return dynamic_cast<QV_REALVARIABLE*>(const_cast<QV_VarParam*>(other));
    }
    return nullptr;
}

// The object that receives an inlet port's stream: the owner, below the
// root, of the variable the port's temperature is linked to.
QV_ModelType* Receiver(QV_ModelType* root, const QV_VarParam* portT) {
    for (const Node& n : Walk(root))
        for (const QV_RecEquation& eq : n.model->Record().equations) {
            const std::vector<QV_Token>& t = eq.tokens;
            if (t.size() != 3 || t[0].kind != QV_Token::Op || t[0].op != static_cast<int>(EOp::Minus)) continue;
            if (t[1].kind != QV_Token::Var || t[2].kind != QV_Token::Var) continue;
            const QV_VarParam* other = t[1].var == portT ? t[2].var : t[2].var == portT ? t[1].var : nullptr;
            if (auto* owner = other ? dynamic_cast<QV_ModelType*>(other->Owner()) : nullptr)
                if (owner != root && FindByPath(owner, "VALIDPHASES")) return owner;
        }
    return nullptr;
}

std::string PathOf(QV_ModelType* root, const QV_ModelType* m) {
    for (const Node& n : Walk(root))
        if (n.model == m) return n.path;
    return "?";
}

}  // namespace

InletValues ExchangerInlet(QV_ModelType* root, const std::string& port, const InletState& s) {
    InletValues out;
    auto* portT = dynamic_cast<QV_VarParam*>(FindByPath(root, port + ".T"));
    QV_ModelType* receiver = portT ? Receiver(root, portT) : nullptr;
    if (!receiver) {
        out.error = "no object of the model takes the stream of " + port;
        return out;
    }
    const std::string where = PathOf(root, receiver);
    auto* phases = dynamic_cast<QV_STRINGPARAMETER*>(FindByPath(receiver, "VALIDPHASES"));
    const std::string valid = phases && phases->v() ? phases->v() : "";
    if (!s.phases.empty() && s.phases != valid) {
        out.error = "PHASES=" + s.phases + " is not the valid phases of " + where + ", which takes the stream (" +
                    valid + "): the inlet's state is computed in those";
        return out;
    }
    // The receiver's property model: the one its outlet temperature is
    // linked to, with the members the receiver links its state to.
    auto* t = dynamic_cast<QV_VarParam*>(FindByPath(receiver, "T"));
    PropertyModel pm;
    for (const Node& n : Walk(receiver)) {
        if (n.model == receiver || !t) continue;
        PropertyModel candidate = PropertyModelOf(n.model);
        if (candidate.model && LinkedIn(receiver, t, n.model) == candidate.T) {
            pm = candidate;
            break;
        }
    }
    if (!pm.model) {
        out.error = where + " (" + valid + ") has no property model that the hooks know";
        return out;
    }
    if (auto* h = LinkedIn(receiver, dynamic_cast<QV_VarParam*>(FindByPath(receiver, "H")), pm.model)) pm.H = h;
    std::vector<QV_REALVARIABLE*> linked;
    for (const std::string& c : pm.components)
        if (auto* zc = dynamic_cast<QV_VarParam*>(FindByPath(receiver, "Z(" + c + ")")))
            linked.push_back(LinkedIn(receiver, zc, pm.model));
    if (linked.size() == pm.components.size() && std::find(linked.begin(), linked.end(), nullptr) == linked.end())
        pm.composition = linked;

    std::vector<double> all;
    Composition(s, QV_Flowsheet::Get().Components(), all);
    std::vector<double> z;
    const std::vector<std::string>& comps = QV_Flowsheet::Get().Components();
    for (const std::string& c : pm.components)
        z.push_back(all[static_cast<size_t>(std::find(comps.begin(), comps.end(), c) - comps.begin())]);
    const std::string model = PathOf(root, pm.model);
    const SteadyResult r = SolvePropertyModel(pm, s.T, s.P, z);
    if (!r.converged) {
        // One line: the solve's own lines joined.
        std::string why;
        for (char c : r.error) why += c == '\n' ? ' ' : c;
        for (size_t at; (at = why.find("  ")) != std::string::npos;) why.erase(at, 1);
        out.error = "the state is not one that " + model + " (" + valid + ") can compute: " + why;
        return out;
    }
    double v = 0;
    std::string why;
    if (!MolarVolume(pm, v, why)) {
        out.error = "the state is not one that " + model + " (" + valid + ") can compute: " + why;
        return out;
    }
    out.values = {{"H", pm.H->NumericValue()}, {"V", v}};
    return out;
}

}  // namespace kvhost
