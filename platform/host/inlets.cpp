// Inlet ports fixed at a consistent state: the flow, temperature, pressure
// and composition as given, the enthalpy and molar volume from the stand-in
// routines' physics (docs/stand-in-physics.md) in the phases the receiving
// side takes its stream in, so that a steady solve starts from an inlet its
// own property models agree with.
#include "databank.h"
#include "liquid.h"
#include "phase_props.h"
#include "steady.h"

#include <cmath>
#include <cstdio>

namespace kvhost {

namespace {

struct Mixture {
    std::vector<const qvr::Component*> comps;
};

// Vapour of composition y: virial enthalpy (GJ/kmol) and molar volume (m3/kmol).
void Vapour(const Mixture& m, const std::vector<double>& y, double tk, double p, double& h, double& v) {
    double b = 0, db = 0, hig = 0;
    for (size_t i = 0; i < m.comps.size(); ++i) {
        const qvr::Virial vir = qvr::SecondVirial(*m.comps[i], tk);
        b += y[i] * vir.b;
        db += y[i] * vir.db;
        hig += y[i] * qvr::IdealEnthalpy(*m.comps[i], tk);
    }
    const double pa = p * qvr::kPa;
    h = hig + pa * (b - tk * db) * qvr::kGJ;
    v = (qvr::kR * tk + b * pa) / pa;
}

// Liquid of composition x, mixed ideally.
void Liquid(const Mixture& m, const std::vector<double>& x, double t, double p, double& h, double& v) {
    h = v = 0;
    for (size_t i = 0; i < m.comps.size(); ++i) {
        const qvr::LiquidProps l = qvr::PureLiquid(*m.comps[i], t, p);
        h += x[i] * l.h;
        v += x[i] * l.v;
    }
}

std::string Text(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

}  // namespace

IdealSplit SplitIdeal(const std::vector<std::string>& components, const std::vector<double>& z, double T, double P,
                      bool freeWater) {
    IdealSplit out;
    const size_t n = components.size();
    const double tk = T + qvr::kT0;
    if (z.size() != n || n == 0 || !(tk > 0) || !(P > 0)) {
        out.error = "a split needs one mole fraction per component, T above absolute zero and P positive";
        return out;
    }
    std::vector<double> lnK(n);
    long long water = -1;
    for (size_t i = 0; i < n; ++i) {
        const qvr::Component* c = qvr::FindComponent(components[i].c_str());
        if (!c) {
            out.error = "component " + components[i] + " is not in the stand-in's databank";
            return out;
        }
        if (qvr::IsWater(*c)) water = static_cast<long long>(i);
        lnK[i] = qvr::LnVapourPressure(*c, tk) - std::log(P);
    }
    out.x2.assign(n, 0.0);
    auto finish = [&] {
        out.k.resize(n);
        for (size_t i = 0; i < n; ++i) out.k[i] = std::exp(lnK[i]);
        out.ok = true;
        return out;
    };
    if (!freeWater || water < 0) {
        qvr::SplitTwo(z, lnK, out.vapourFraction, out.y, out.x);
        return finish();
    }
    // Free water: liquid 2 is pure water; water dissolves in liquid 1 up to
    // its solubility and sits in the vapour at its own K-value (K2W).
    const size_t iw = static_cast<size_t>(water);
    out.x2[iw] = 1;
    out.k2w = std::exp(lnK[iw]);
    const double sol = qvr::FreeWaterSolubility();
    const double zo = 1 - z[iw];
    if (!(zo > 0)) {
        out.x = out.y = out.x2;
        out.vapourFraction = out.k2w > 1 ? 1 : 0;
        out.liquid2Fraction = 1 - out.vapourFraction;
        return finish();
    }
    if (out.k2w < 1) {
        std::vector<double> zh(n, 0.0), lnKh(n, 0.0), yh, xh;
        for (size_t i = 0; i < n; ++i) {
            if (i == iw) continue;
            zh[i] = z[i] / zo;
            lnKh[i] = lnK[i] + std::log1p(-sol) - std::log1p(-out.k2w);
        }
        double beta = 0;
        qvr::SplitTwo(zh, lnKh, beta, yh, xh);
        const double v = beta * zo / (1 - out.k2w), l = (1 - beta) * zo / (1 - sol);
        if (1 - v - l >= 0) {
            out.vapourFraction = v;
            out.liquid2Fraction = 1 - v - l;
            out.x.assign(n, 0.0);
            out.y.assign(n, 0.0);
            for (size_t i = 0; i < n; ++i) {
                out.y[i] = i == iw ? out.k2w : yh[i] * (1 - out.k2w);
                out.x[i] = i == iw ? sol : xh[i] * (1 - sol);
            }
            lnK[iw] -= std::log(sol);
            return finish();
        }
    }
    // No free water: water in liquid 1 with K = K2W / solubility.
    lnK[iw] -= std::log(sol);
    qvr::SplitTwo(z, lnK, out.vapourFraction, out.y, out.x);
    return finish();
}

InletProperties ComputeInletProperties(const std::vector<std::string>& components, const InletState& s,
                                       const std::string& phases) {
    InletProperties out;
    Mixture m;
    for (const std::string& c : components) {
        const qvr::Component* k = qvr::FindComponent(c.c_str());
        if (!k) {
            out.error = "component " + c + " is not in the stand-in's databank";
            return out;
        }
        m.comps.push_back(k);
    }
    if (m.comps.empty()) {
        out.error = "no components";
        return out;
    }
    std::vector<double> z;
    if (s.z.empty() && components.size() == 1) {
        z.push_back(1.0);
    } else {
        double sum = 0;
        for (const std::string& c : components) {
            auto it = s.z.find(c);
            if (it == s.z.end()) {
                out.error = "no mole fraction given for " + c;
                return out;
            }
            if (!(it->second >= 0)) {
                out.error = "mole fraction of " + c + " is not a non-negative number";
                return out;
            }
            z.push_back(it->second);
            sum += it->second;
        }
        if (s.z.size() != components.size()) {
            out.error = "mole fractions given for components not in the list";
            return out;
        }
        if (std::fabs(sum - 1) > 1e-9) {
            out.error = "mole fractions sum to " + Text(sum) + ", not 1";
            return out;
        }
    }
    const double tk = s.T + qvr::kT0;
    if (!(tk > 0) || !(s.P > 0) || !std::isfinite(s.F)) {
        out.error = "the state needs a temperature above absolute zero, a positive pressure and a finite flow";
        return out;
    }
    // Liquids mix ideally: liquid 1 and the free water together have the
    // enthalpy and volume of the mixed liquid.
    if (phases == "Liquid-Only" || phases == "Liquid-FreeWater") {
        Liquid(m, z, s.T, s.P, out.H, out.V);
    } else if (phases == "Vapor-Only") {
        Vapour(m, z, tk, s.P, out.H, out.V);
        out.vapourFraction = 1;
    } else if (phases == "Vapor-Liquid" || phases == "Vapor-Liquid-FreeWater") {
        const IdealSplit split = SplitIdeal(components, z, s.T, s.P, phases == "Vapor-Liquid-FreeWater");
        if (!split.ok) {
            out.error = split.error;
            return out;
        }
        const double beta = split.vapourFraction;
        const std::vector<double>& x = split.x;
        const std::vector<double>& y = split.y;
        double hv = 0, vv = 0, hl = 0, vl = 0;
        Vapour(m, y, tk, s.P, hv, vv);
        Liquid(m, x, s.T, s.P, hl, vl);
        double hw = 0, vw = 0;
        Liquid(m, split.x2, s.T, s.P, hw, vw);
        const double lf2 = split.liquid2Fraction, lf1 = 1 - beta - lf2;
        out.H = beta * hv + lf1 * hl + lf2 * hw;
        out.V = beta * vv + lf1 * vl + lf2 * vw;
        out.vapourFraction = beta;
    } else {
        out.error = "phases \"" + phases +
                    "\" are not supported (Liquid-Only, Vapor-Only, Vapor-Liquid, Liquid-FreeWater, "
                    "Vapor-Liquid-FreeWater)";
        return out;
    }
    out.ok = true;
    return out;
}

namespace {

// The valid phases of the object that receives an inlet port's stream: the
// owner of the variable the port's temperature is linked to.
std::string ReceivingPhases(QV_ModelType* root, const QV_VarParam* portT) {
    for (const Node& n : Walk(root))
        for (const QV_RecEquation& eq : n.model->Record().equations) {
            const std::vector<QV_Token>& t = eq.tokens;
            if (t.size() != 3 || t[0].kind != QV_Token::Op || t[0].op != static_cast<int>(EOp::Minus)) continue;
            if (t[1].kind != QV_Token::Var || t[2].kind != QV_Token::Var) continue;
            const QV_VarParam* other = t[1].var == portT ? t[2].var : t[2].var == portT ? t[1].var : nullptr;
            if (!other) continue;
            auto* owner = dynamic_cast<QV_ModelType*>(other->Owner());
            if (!owner) continue;
            if (auto* p = dynamic_cast<QV_STRINGPARAMETER*>(FindByPath(owner, "VALIDPHASES")))
                if (p->v() && *p->v()) return p->v();
        }
    return "Vapor-Liquid";
}

}  // namespace

std::string FixInlets(QV_ModelType* root, const std::map<std::string, InletState>& states) {
    if (!root) return "no model";
    std::vector<std::string> inlets;
    for (int i = 0; i < root->PropertyCount(); ++i) {
        QV_Containable* p = root->Property(i);
        if (p && p->DeclaredDirection() == QV_DIR_INPUT && dynamic_cast<QV_ModelType*>(p)) inlets.push_back(p->Name());
    }
    for (const auto& [name, state] : states) {
        (void)state;
        bool found = false;
        for (const std::string& i : inlets) found = found || i == name;
        if (!found) return name + " is not an inlet port of the model";
    }
    const std::vector<std::string>& comps = QV_Flowsheet::Get().Components();
    for (const std::string& port : inlets) {
        auto it = states.find(port);
        if (it == states.end()) return "no state given for the inlet port " + port;
        const InletState& s = it->second;
        auto* t = dynamic_cast<QV_VarParam*>(FindByPath(root, port + ".T"));
        if (!t) return port + " has no temperature T";
        const std::string phases = s.phases.empty() ? ReceivingPhases(root, t) : s.phases;
        const InletProperties props = ComputeInletProperties(comps, s, phases);
        if (!props.ok) return port + ": " + props.error;
        std::vector<std::pair<std::string, double>> values = {
            {"F", s.F}, {"T", s.T}, {"P", s.P}, {"H", props.H}, {"V", props.V}};
        for (const std::string& c : comps)
            values.emplace_back("Z(" + c + ")", s.z.empty() ? 1.0 : s.z.at(c));
        if (auto* av = dynamic_cast<QV_VarParam*>(FindByPath(root, port + ".AV")))
            values.emplace_back("AV", av->NumericValue());
        for (const auto& [member, value] : values) {
            const std::string path = port + "." + member;
            QV_VarParamProp* target = FindByPath(root, path);
            QV_VarParamProp* spec = FindByPath(root, path + ".SPEC");
            if (!target || !spec) return path + ": no such variable";
            if (SetUserText(*target, Text(value)) != QV_ASSIGN_OK || SetUserText(*spec, "Fixed") != QV_ASSIGN_OK)
                return path + ": the value or its specification was refused";
        }
    }
    return "";
}

}  // namespace kvhost
