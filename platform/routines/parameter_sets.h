// Fitted local models. A fit routine keeps the local model it fitted under a
// number (one model per calling procedure: a refit replaces that caller's
// model); the local property routines of the same model find it again by
// that number.
//
// A local model is made of parts, each optional: a vapour part, a liquid
// part (liquid 1, liquid 2 and the free water), a K-value part (per
// component, over liquid 1 and liquid 2) and a part for water over free
// water. A single-phase fit makes the part of its phase; a flash fit makes
// every part its flash model's local routines read, so one number serves
// them all. A local routine reads the part it needs and fails when the
// number names no model, or a model without that part.
//
// Each kind of fit numbers its models from a first number of its own, so
// that numbers of different fits never meet.
#pragma once
#include "databank.h"
#include "duviza/standin/procedure.h"
#include "routine.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qvr {

// The first number of each kind of fit; a kind's numbers end where the next
// kind's begin.
constexpr long long kFirstVapourSet = 1;
constexpr long long kFirstLiquidSet = 100001;
constexpr long long kFirstFlash2Set = 200001;
constexpr long long kFirstFlash3Set = 1000001;

// The vapour at the fit's T (C) and composition: per component the ideal-gas
// enthalpy, heat capacity, second virial coefficient and its slope.
struct VapourPart {
    double t0 = 0;
    std::vector<double> y0, h0, cp0, b0, db0;
};

// The liquids at the fit's T (C) and P: per component the molecular weight,
// liquid enthalpy and heat capacity (the components mix ideally, so both
// liquids share them); the mass densities of liquid 1 and 2 and their
// slopes; the free water's enthalpy, heat capacity, mass density and slope;
// KLW and the slope of its logarithm.
struct LiquidPart {
    double t0 = 0;
    std::vector<double> mw, h0, cp0;            // kg/kmol, GJ/kmol, GJ/kmol/K
    double rho[2] = {0, 0}, drho[2] = {0, 0};  // kg/m3 and per K
    double hw = 0, cpw = 0, rhow = 0, drhow = 0;
    double klw = 1, dlnklw = 0;
};

// What liquid 2 of a liquid part is.
enum class SecondLiquid { Same, FreeWater, OwnComposition };

// K-values at the fit's T (C) and P (bar): per component its name, and for
// liquid 1 and 2 ln K and the slope of ln K by T; K = K0 exp(slope (T - T0))
// P0 / P.
struct KValuePart {
    double t0 = 0, p0 = 0;
    std::vector<std::string> names;
    std::vector<double> lnK[2], slope[2];
};

// Water over free water: K2W = K0 (P0 / P) exp(slope (1/T - 1/T0)).
struct WaterKPart {
    double tk0 = 0, p0 = 0;
    double lnK = 0, slope = 0;
};

struct LocalModel {
    std::optional<VapourPart> vapour;
    std::optional<LiquidPart> liquid;
    std::optional<KValuePart> kValues;
    std::optional<WaterKPart> waterK;
};

// The fitted models of the calling model. A model is kept in what the
// platform keeps for the model whose procedure object made the fit
// (QV_CallerState): it goes with that model, with its calls registered
// anew and with a flowsheet reset, and a number names it to that model's
// calls alone.
class LocalModels {
public:
    // Keeps the caller's model among the numbers of the fit kind that starts
    // at `first`; its number, or NaN when the kind has no number left or no
    // model holds the call.
    static double Keep(long long first, const Call& c, LocalModel&& model) {
        QV_CallerState* state = QV_CallerState::Of(c.Caller());
        if (!state) return std::nan("");
        const long long number =
            state->Keep(c.Caller(), first, End(first), std::make_shared<const LocalModel>(std::move(model)));
        return number > 0 ? static_cast<double>(number) : std::nan("");
    }

    // Forgets the caller's model of the fit kind that starts at `first`.
    static void Drop(long long first, const Call& c) {
        if (QV_CallerState* state = QV_CallerState::Of(c.Caller())) state->Drop(c.Caller(), first, End(first));
    }

    // The part `part` of the model a number names to the caller's model;
    // false when the number names no model, or a model without that part.
    template <class Part>
    static bool Find(const Call& c, double number, std::optional<Part> LocalModel::*part, Part& out) {
        if (!std::isfinite(number) || number != std::floor(number) || number < 1 || number > 9e15) return false;
        QV_CallerState* state = QV_CallerState::Of(c.Caller());
        if (!state) return false;
        const auto model = std::static_pointer_cast<const LocalModel>(state->Find(static_cast<long long>(number)));
        if (!model || !((*model).*part)) return false;
        out = *((*model).*part);
        return true;
    }

private:
    static constexpr long long kFirsts[] = {kFirstVapourSet, kFirstLiquidSet, kFirstFlash2Set, kFirstFlash3Set};
    static long long End(long long first) {
        for (long long f : kFirsts)
            if (f > first) return f;
        return 1LL << 52;  // numbers stay exact in a double
    }
};

// A fit routine: the body fits and keeps the caller's model (Keep). A fit
// that fails forgets the caller's model of its kind, so that its number
// names no model that the fit no longer stands for.
template <long long First, Body B>
bool Fitting(Call& c) {
    bool ok = false;
    try {
        ok = B(c);
    } catch (...) {
        ok = false;
    }
    if (!ok) LocalModels::Drop(First, c);
    return ok;
}

// The parts as the fits make them (each fit routine's file defines its own).
// The vapour at T (C) and composition y.
bool FitVapourPart(const std::vector<const Component*>& comps, double t, const std::vector<double>& y,
                   VapourPart& out);
// The liquids at T (C), P (bar), liquid 1 of composition x1 and liquid 2 as
// `second` says (x2 is read for OwnComposition only).
bool FitLiquidPart(const std::vector<const Component*>& comps, double t, double p, const std::vector<double>& x1,
                   SecondLiquid second, const std::vector<double>* x2, LiquidPart& out);
// The K-values of the three-phase liquid model for liquids of composition x1
// and x2.
bool FitActivityKValues(const std::vector<const Component*>& comps, double t, double p,
                        const std::vector<double>& x1, const std::vector<double>& x2, KValuePart& out);

}  // namespace qvr
