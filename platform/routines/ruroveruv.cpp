// "RURoveRuv": the stand-in of the local property-model routines. The fit
// routine evaluates the rigorous vapour model at the fit point and keeps a
// local model with a vapour part (parameter_sets.h: per component enthalpy,
// heat capacity, second virial coefficient and its slope); its output DSID
// is the model's number. The local routines take that number as an input
// and extrapolate from the vapour part of the model it names (of this fit,
// or of a flash fit), linearly in temperature.
//
// A procedure object keeps one model: the routine knows its caller by the
// platform's pass-through word (the object's serial), so a refit replaces the
// caller's model instead of adding one.
#include "databank.h"
#include "parameter_sets.h"
#include "routine.h"

#include <cmath>
#include <vector>

bool qvr::FitVapourPart(const std::vector<const Component*>& comps, double t, const std::vector<double>& y,
                        VapourPart& out) {
    const double tk = t + kT0;
    if (!Finite(t) || tk <= 0 || y.size() != comps.size()) return false;
    VapourPart set;
    set.t0 = t;
    for (size_t i = 0; i < comps.size(); ++i) {
        if (!Finite(y[i])) return false;
        const Component& k = *comps[i];
        const Virial v = SecondVirial(k, tk);
        set.y0.push_back(y[i]);
        set.h0.push_back(IdealEnthalpy(k, tk));
        set.cp0.push_back(IdealCp(k, tk));
        set.b0.push_back(v.b);
        set.db0.push_back(v.db);
    }
    out = std::move(set);
    return true;
}

namespace {

using qvr::Call;
using qvr::Component;
using qvr::Finite;
using qvr::VapourPart;

// The vapour part of the model a DSID value names.
bool FindSet(const Call& c, double dsid, VapourPart& out) { return qvr::LocalModels::Find(c, dsid, &qvr::LocalModel::vapour, out); }

// Every call type fits: a value call, the pre-call before a solver pass, and
// the post-call after it, which puts the set back at the unperturbed point
// after the forward differences moved it.
bool Fit(Call& c) {
    const double t = c.In(0), p = c.In(1);
    if (!qvr::ValidState(t, p)) return false;
    std::vector<const Component*> comps;
    std::vector<double> y;
    const long long n = c.InDim(0);
    qvr::LocalModel model;
    model.vapour.emplace();
    if (!qvr::BracketComponents(n, comps) || !qvr::ReadVector(c, 2, n, y) ||
        !qvr::FitVapourPart(comps, t, y, *model.vapour))
        return false;
    const double number = qvr::LocalModels::Keep(qvr::kFirstVapourSet, c, std::move(model));
    if (!Finite(number)) return false;
    c.SetOut(0, number);
    return true;
}

// T (C), P (bar) and the set: mixture second virial coefficient at the fit
// composition.
bool Density(Call& c) {
    const double t = c.In(0), p = c.In(1);
    VapourPart set;
    if (!qvr::ValidState(t, p) || !FindSet(c, c.In(2), set)) return false;
    double b = 0, db = 0;
    for (size_t i = 0; i < set.y0.size(); ++i) {
        b += set.y0[i] * (set.b0[i] + set.db0[i] * (t - set.t0));
        db += set.y0[i] * set.db0[i];
    }
    const double tk = t + qvr::kT0, pa = p * qvr::kPa;
    const double d = qvr::kR * tk + b * pa;
    if (!qvr::VapourExists(t, p, b)) return false;
    c.SetOut(0, pa / d);
    if (c.WantsDerivatives()) {
        c.SetDerivative(0, 0, -pa * (qvr::kR + pa * db) / (d * d));
        c.SetDerivative(0, 1, qvr::kPa * qvr::kR * tk / (d * d));
        c.SetDerivative(0, 2, 0.0);
    }
    return true;
}

// T, P, composition and the set.
bool Enthalpy(Call& c) {
    const double t = c.In(0), p = c.In(1);
    const long long n = c.InDim(0);
    VapourPart set;
    if (!qvr::ValidState(t, p) || !FindSet(c, c.In(3), set)) return false;
    if (static_cast<long long>(set.y0.size()) != n) return false;
    const double tk = t + qvr::kT0, dt = t - set.t0;
    double h = 0, cp = 0, b = 0, db = 0;
    for (long long i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        const double y = c.In(2, i);
        if (!Finite(y)) return false;
        h += y * (set.h0[k] + set.cp0[k] * dt * 1e-6);
        cp += y * set.cp0[k] * 1e-6;
        b += y * (set.b0[k] + set.db0[k] * dt);
        db += y * set.db0[k];
    }
    c.SetOut(0, qvr::VirialEnthalpy(h, p, tk, b, db));
    if (c.WantsDerivatives()) {
        c.SetDerivative(0, 0, cp);
        c.SetDerivative(0, 1, qvr::kPa * (b - tk * db) * qvr::kGJ);
        for (long long i = 0; i < n; ++i) {
            const size_t k = static_cast<size_t>(i);
            c.SetDerivative(0, 2 + i,
                            qvr::VirialEnthalpy(set.h0[k] + set.cp0[k] * dt * 1e-6, p, tk,
                                                set.b0[k] + set.db0[k] * dt, set.db0[k]));
        }
        c.SetDerivative(0, 2 + n, 0.0);
    }
    return true;
}

constexpr qvr::Body kFit = qvr::Fitting<qvr::kFirstVapourSet, Fit>;

}  // namespace

QV_ROUTINE(ZU55ZI_gplvpr, 3, kFit)
QV_ROUTINE(ZU55ZI_vrelvmx, 3, Density)
QV_ROUTINE(ZU55ZI_vrelvex, 4, Enthalpy)
