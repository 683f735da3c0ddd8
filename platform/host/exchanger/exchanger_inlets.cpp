// An inlet's dependent stream variables from the object that receives the
// stream: its property model solved in place at the inlet's temperature,
// pressure and composition gives the enthalpy, and the molar volume from its
// phases. The same model computes that object's outlet, so with nothing
// exchanged the outlet is the inlet; the outlet's values stay there, but for
// those the user gave or fixed.
#include "kvhost/exchanger.h"

#include "kvhost/evaluate.h"
#include "kvhost/inlets.h"
#include "kvhost/names.h"
#include "kvhost/procedure_calls.h"
#include "kvhost/residuals.h"
#include "kvhost/setup.h"
#include "kvhost/start.h"
#include "kvhost/text.h"
#include "kvhost/walk.h"

#include <cmath>
#include <map>
#include <optional>

namespace kvhost {

namespace {

// The operand that a link "a - b" pairs with `v`; null when the stream is
// no link of `v`.
const QV_VarParam* LinkPartner(const std::vector<QV_Token>& tokens, const QV_VarParam* v) {
    const auto [a, b] = LinkOperands(tokens);
    return !a ? nullptr : a == v ? b : b == v ? a : nullptr;
}

// The other operand of a link equation "a - b" of `owner` that has `v` on
// one side and a member of `partnerOwner` on the other; null when none.
QV_REALVARIABLE* LinkedIn(QV_ModelType* owner, const QV_VarParam* v, QV_ModelType* partnerOwner) {
    // The partner's members, array elements included.
    const auto members = OperandNames(partnerOwner);
    for (const QV_RecEquation& eq : owner->Record().equations) {
        const QV_VarParam* other = LinkPartner(eq.tokens, v);
        if (other && members.count(other))
            return dynamic_cast<QV_REALVARIABLE*>(const_cast<QV_VarParam*>(other));
    }
    return nullptr;
}

// The object that receives an inlet port's stream: the owner, below the
// root, of the variable the port's temperature is linked to.
QV_ModelType* Receiver(QV_ModelType* root, const QV_VarParam* portT) {
    for (const Node& n : Walk(root))
        for (const QV_RecEquation& eq : n.model->Record().equations) {
            const QV_VarParam* other = LinkPartner(eq.tokens, portT);
            if (auto* owner = other ? dynamic_cast<QV_ModelType*>(other->Owner()) : nullptr)
                if (owner != root && FindByPath(owner, "VALIDPHASES")) return owner;
        }
    return nullptr;
}

// The values the model's own procedure calls compute for the inlet's
// members that are not given: a call whose output is a member of another
// port of the same name (an outlet's solids enthalpy, "HM_NC(1)",
// "H_CI(1)"), evaluated with each of its inputs that is a member of that
// port at the inlet's value of the same name (the state's where it gives
// one), then put back as it was.
std::vector<NamedValue> PortCallValues(QV_ModelType* root, const std::string& port, const InletState& s) {
    const auto names = OperandNames(root);
    std::map<std::string, QV_REALVARIABLE*> inlet;  // member below the port -> variable
    const std::string prefix = port + ".";
    for (const auto& [operand, name] : names)
        if (name.rfind(prefix, 0) == 0)
            if (auto* v = dynamic_cast<QV_REALVARIABLE*>(const_cast<QV_VarParam*>(operand)))
                inlet[name.substr(prefix.size())] = v;
    // The inlet's value of a member: as the state gives it, else as it is.
    std::map<std::string, double> given = s.more;
    given["F"] = s.F;
    given["T"] = s.T;
    given["P"] = s.P;
    std::vector<double> z;
    const std::vector<std::string>& comps = QV_Flowsheet::Get().Components();
    if (Composition(s, comps, z).empty())
        for (size_t i = 0; i < comps.size(); ++i) given["Z(" + comps[i] + ")"] = z[i];
    auto valueOf = [&](const std::string& member) {
        auto g = given.find(member);
        return g != given.end() ? g->second : inlet.at(member)->NumericValue();
    };
    auto pathOf = [&](const QV_VarParam* v) {
        auto it = names.find(v);
        return it == names.end() ? std::string() : it->second;
    };
    std::vector<NamedValue> out;
    for (const Node& n : Walk(root)) {
        const QV_ProcRecord& procs = n.model->ProcRecord();
        for (size_t c = 0; c < procs.Calls().size(); ++c) {
            QV_ProcedureType* p = procs.Calls()[c].procedure;
            if (!p) continue;
            for (long long k = 0; k < p->OutputCount(); ++k) {
                const auto [other, member] = SplitMemberPath(pathOf(p->OutputVar(static_cast<int>(k))));
                if (other.empty() || other == prefix || !dynamic_cast<QV_PortType*>(FindByPath(root, other.substr(0, other.size() - 1))))
                    continue;
                auto target = inlet.find(member);
                if (target == inlet.end() || given.count(member)) continue;
                bool done = false;
                for (const NamedValue& v : out) done = done || v.name == member;
                if (done) continue;
                // The call's inputs of that port at the inlet's values.
                std::vector<std::pair<QV_VarParam*, double>> inputs;
                for (int i = 0; i < p->VariableInputCount(); ++i) {
                    QV_VarParam* e = p->Element(i);
                    const auto [owner, name] = SplitMemberPath(pathOf(e));
                    if (owner == other && inlet.count(name)) inputs.emplace_back(e, valueOf(name));
                }
                const std::optional<std::vector<double>> computed = CallAt(n, c, inputs);
                if (computed && static_cast<size_t>(k) < computed->size() && std::isfinite((*computed)[k]))
                    out.push_back({member, (*computed)[static_cast<size_t>(k)]});
            }
        }
    }
    return out;
}

// Where the property model's reactions are in force (its equilibrium
// residuals fixed at their values), what that means for an inlet state:
// the reactions move the composition off the one given, which the state
// holds, so no solve of the model alone reaches it. The way out is the
// inlet's values given in full, its enthalpy and volume among them. ""
// where the model has no reaction in force.
std::string Reacting(QV_ModelType* root, const PropertyModel& pm, const std::string& port, const InletState& s) {
    auto* residuals = dynamic_cast<QV_Matrix*>(FindByPath(pm.model, "EQRESID"));
    if (!residuals) return "";
    std::vector<std::string> fixed;
    for (int e = 0; e < residuals->ElementCount(); ++e)
        if (auto* v = dynamic_cast<QV_REALVARIABLE*>(residuals->ElementAt(e)); v && v->SpecKind() == QV_SPEC_FIXED)
            fixed.push_back("EQRESID(" + ElementKey(*residuals, e) + ")");
    if (fixed.empty()) return "";
    // What --fix-inlets would fix: the state, the enthalpy and volume it
    // computes, and the port's AV.
    std::vector<std::string> members = {"F", "T", "P", "Z"};
    for (const auto& [name, value] : s.more) members.push_back(name);
    members.insert(members.end(), {"H", "V"});
    if (FindByPath(root, port + ".AV")) members.push_back("AV");
    auto joined = [](const std::vector<std::string>& names, const std::string& first) {
        std::string out;
        for (size_t i = 0; i < names.size(); ++i)
            out += (i == 0 ? first : i + 1 == names.size() ? " and " : ", ") + names[i];
        return out;
    };
    return "its reactions at equilibrium (" + joined(fixed, "") +
           ") move the composition off the one given, which --fix-inlets holds, so the two determine it twice; "
           "give the inlet with --set instead, at the state its reactions reach: " +
           joined(members, port + ".") + ", each with its SPEC=Fixed";
}

std::string PathOf(QV_ModelType* root, const QV_ModelType* m) {
    for (const Node& n : Walk(root))
        if (n.model == m) return n.path;
    return "?";
}

}  // namespace

std::optional<std::vector<double>> CallAt(const Node& node, size_t call,
                                          const std::vector<std::pair<QV_VarParam*, double>>& inputs) {
    std::vector<std::pair<QV_VarParam*, double>> saved;
    for (const auto& [e, value] : inputs) {
        saved.emplace_back(e, e->NumericValue());
        e->SetCurrentValue(value);
    }
    ProcedureOptions po;
    po.jacobian = false;
    const ProcedureEvaluation ev = EvaluateProcedureCall(node, call, po);
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) it->first->SetCurrentValue(it->second);
    EvaluateProcedureCall(node, call, po);
    if (!ev.ok()) return std::nullopt;
    return ev.computed;
}

void AsLinkedFrom(QV_ModelType* owner, PropertyModel& pm) {
    if (!owner || !pm.model) return;
    if (auto* h = LinkedIn(owner, dynamic_cast<QV_VarParam*>(FindByPath(owner, "H")), pm.model)) pm.H = h;
    std::vector<QV_REALVARIABLE*> linked;
    for (const std::string& c : pm.components)
        if (auto* zc = dynamic_cast<QV_VarParam*>(FindByPath(owner, "Z(" + c + ")")))
            linked.push_back(LinkedIn(owner, zc, pm.model));
    if (linked.size() == pm.components.size() && std::find(linked.begin(), linked.end(), nullptr) == linked.end())
        pm.composition = linked;
}

namespace {

// The property model of the object that receives an inlet port's stream,
// solved in place at a state: that object's outlet there. Empty model with
// `out.error` where there is none or it cannot compute the state, and
// `out.library` where what the library handed over computes no state.
PropertyModel ReceiverSolvedAt(QV_ModelType* root, const std::string& port, const InletState& s, InletValues& out) {
    std::string& error = out.error;
    auto* portT = dynamic_cast<QV_VarParam*>(FindByPath(root, port + ".T"));
    QV_ModelType* receiver = portT ? Receiver(root, portT) : nullptr;
    if (!receiver) {
        error = "no object of the model takes the stream of " + port;
        return {};
    }
    const std::string where = PathOf(root, receiver);
    auto* phases = dynamic_cast<QV_STRINGPARAMETER*>(FindByPath(receiver, "VALIDPHASES"));
    const std::string valid = phases ? phases->CurrentValue().String() : "";
    if (!s.phases.empty() && !OptionIs(phases, s.phases)) {
        error = "PHASES=" + s.phases + " is not the valid phases of " + where + ", which takes the stream (" + valid +
                "): the inlet's state is computed in those" + DidYouMean(s.phases, {valid});
        return {};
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
        error = where + " (" + valid + ") has no property model that the hooks know";
        return {};
    }
    AsLinkedFrom(receiver, pm);

    std::vector<double> all;
    Composition(s, QV_Flowsheet::Get().Components(), all);
    std::vector<double> z;
    const std::vector<std::string>& comps = QV_Flowsheet::Get().Components();
    for (const std::string& c : pm.components)
        z.push_back(all[static_cast<size_t>(std::find(comps.begin(), comps.end(), c) - comps.begin())]);
    const std::string model = PathOf(root, pm.model);
    const SteadyResult r = SolvePropertyModel(pm, s.T, s.P, z);
    // Whatever the state, where the library's own hand-over fails.
    if (!r.converged)
        if (const std::vector<std::string> faults = LibraryFaults(pm.model, model); !faults.empty()) {
            error = model + " (" + valid + ") can compute no state, by a fault of the library's: " + faults[0] +
                    (faults.size() > 1 ? " (and " + std::to_string(faults.size() - 1) + " more)" : "");
            out.library = true;
            return {};
        }
    // Refused for its structure: a reaction may be why.
    if (!r.converged && r.error.rfind("the system is", 0) == 0)
        if (const std::string reacting = Reacting(root, pm, port, s); !reacting.empty()) {
            error = "the state is not one that " + model + " (" + valid + ") can compute: " + reacting;
            return {};
        }
    if (!r.converged) {
        // One line: the solve's own lines joined.
        std::string why;
        for (char c : r.error) why += c == '\n' ? ' ' : c;
        for (size_t at; (at = why.find("  ")) != std::string::npos;) why.erase(at, 1);
        error = "the state is not one that " + model + " (" + valid + ") can compute: " + why;
        return {};
    }
    double v = 0;
    std::string why;
    if (!MolarVolume(pm, v, why)) {
        error = "the state is not one that " + model + " (" + valid + ") can compute: " + why;
        return {};
    }
    return pm;
}

}  // namespace

InletValues ExchangerInlet(QV_ModelType* root, const std::string& port, const InletState& s) {
    // The receiver's property model is its outlet's, lent to the inlet for
    // the solve at the inlet's state. A value the user gave or fixed there
    // is put back. The rest stays at the inlet's state, where the steady
    // solve starts: the outlet with no area exchanged, from which some
    // electrolyte flashes converge that do not from their defaults.
    const KeptValues kept(root, GivenOrFixed);
    InletValues out;
    const PropertyModel pm = ReceiverSolvedAt(root, port, s, out);
    if (pm.model) {
        double v = 0;
        std::string why;
        MolarVolume(pm, v, why);
        out.values = {{"H", pm.H->NumericValue()}, {"V", v}};
        for (const NamedValue& more : PortCallValues(root, port, s)) out.values.push_back(more);
    }
    kept.PutBack();
    return out;
}

InletValues ExchangerOutlet(QV_ModelType* root, const std::string& port, const InletState& s) {
    InletValues out;
    const PropertyModel pm = ReceiverSolvedAt(root, port, s, out);
    if (!pm.model) return out;
    out.values = {{"H", pm.H->NumericValue()}};
    if (auto* vf = dynamic_cast<QV_REALVARIABLE*>(FindByPath(pm.model, "VF"))) out.values.push_back({"VF", vf->NumericValue()});
    return out;
}

}  // namespace kvhost
