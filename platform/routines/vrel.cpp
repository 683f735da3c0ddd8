// "vrel": the stand-in of the rigorous physical-property routines. Each
// routine reads its inputs from the argument words, takes its components
// from the open property-call bracket, writes its output and, when called
// for derivatives, the derivative of the output by each input value.
// Vapours follow the virial equation truncated after the second coefficient;
// polymer attributes do not enter a vapour (polymers do not vaporise), they
// are only checked.
#include "databank.h"
#include "routine.h"

#include <vector>

namespace {

using qvr::Call;
using qvr::Component;
using qvr::Finite;

// A vapour at T (C), P (bar) and composition y over the bracket's components.
struct Vapour {
    std::vector<const Component*> comps;
    std::vector<qvr::Virial> virial;
    double t = 0, tk = 0, p = 0, pa = 0;
    double b = 0, db = 0, d2b = 0;  // mixture second virial coefficient and its T derivatives
    double denominator = 0;         // R T + B P, J/kmol

    bool Read(Call& c, int composition) {
        t = c.In(0);
        p = c.In(1);
        tk = t + qvr::kT0;
        pa = p * qvr::kPa;
        const long long n = c.InDim(0);
        if (!qvr::ValidState(t, p)) return false;
        if (!qvr::BracketComponents(n, comps)) return false;
        virial.clear();
        b = db = d2b = 0;
        for (long long i = 0; i < n; ++i) {
            const double y = c.In(composition, i);
            if (!Finite(y)) return qvr::Fail("a mole fraction of the vapour is not a number");
            virial.push_back(qvr::SecondVirial(*comps[static_cast<size_t>(i)], tk));
            b += y * virial.back().b;
            db += y * virial.back().db;
            d2b += y * virial.back().d2b;
        }
        denominator = qvr::kR * tk + b * pa;
        return qvr::VapourExists(t, p, b);  // no vapour root otherwise
    }

    double Density() const { return pa / denominator; }  // kmol/m3

    double Enthalpy(Call& c, int composition) const {  // GJ/kmol
        double h = 0;
        for (size_t i = 0; i < comps.size(); ++i)
            h += c.In(composition, static_cast<long long>(i)) * qvr::IdealEnthalpy(*comps[i], tk);
        return qvr::VirialEnthalpy(h, p, tk, b, db);
    }
};

bool Density(Call& c) {
    Vapour v;
    if (!v.Read(c, 2)) return false;
    c.SetOut(0, v.Density());
    if (c.WantsDerivatives()) {
        const double d2 = v.denominator * v.denominator;
        c.SetDerivative(0, 0, -v.pa * (qvr::kR + v.pa * v.db) / d2);
        c.SetDerivative(0, 1, qvr::kPa * qvr::kR * v.tk / d2);
        for (size_t i = 0; i < v.comps.size(); ++i)
            c.SetDerivative(0, 2 + static_cast<long long>(i), -v.pa * v.pa * v.virial[i].b / d2);
    }
    return true;
}

bool Enthalpy(Call& c) {
    Vapour v;
    if (!v.Read(c, 2)) return false;
    c.SetOut(0, v.Enthalpy(c, 2));
    if (c.WantsDerivatives()) {
        double cp = 0;
        for (size_t i = 0; i < v.comps.size(); ++i) cp += c.In(2, static_cast<long long>(i)) * qvr::IdealCp(*v.comps[i], v.tk);
        c.SetDerivative(0, 0, cp * 1e-6 - v.pa * v.tk * v.d2b * qvr::kGJ);
        c.SetDerivative(0, 1, qvr::kPa * (v.b - v.tk * v.db) * qvr::kGJ);
        for (size_t i = 0; i < v.comps.size(); ++i)
            c.SetDerivative(0, 2 + static_cast<long long>(i),
                            qvr::VirialEnthalpy(qvr::IdealEnthalpy(*v.comps[i], v.tk), v.p, v.tk, v.virial[i].b,
                                                v.virial[i].db));
    }
    return true;
}

// The polymer forms: T, P, y, ZMOM, SFLOW over the segments, SMOM.
bool PolymerAttributesValid(const Call& c) { return qvr::PolymerAttributesValid(c, 3, 1); }

bool PolymerDensity(Call& c) {
    Vapour v;
    if (!PolymerAttributesValid(c) || !v.Read(c, 2)) return false;
    c.SetOut(0, v.Density());
    return true;
}

bool PolymerEnthalpy(Call& c) {
    Vapour v;
    if (!PolymerAttributesValid(c) || !v.Read(c, 2)) return false;
    c.SetOut(0, v.Enthalpy(c, 2));
    return true;
}

bool MolecularWeight(Call& c) {
    std::vector<const Component*> comps;
    const long long n = c.InDim(0);
    if (!qvr::BracketComponents(n, comps)) return false;
    double mw = 0;
    for (long long i = 0; i < n; ++i) {
        const double x = c.In(0, i);
        if (!Finite(x)) return false;
        mw += x * comps[static_cast<size_t>(i)]->mw;
    }
    c.SetOut(0, mw);
    return true;
}

// Solids: T, P, composition.
bool ReadSolid(const Call& c, std::vector<const Component*>& comps) {
    const double t = c.In(0), p = c.In(1);
    if (!qvr::ValidState(t, p)) return false;
    if (!qvr::BracketComponents(c.InDim(0), comps)) return false;
    for (long long i = 0; i < c.InDim(0); ++i)
        if (!Finite(c.In(2, i))) return false;
    return true;
}

bool SolidDensity(Call& c) {
    std::vector<const Component*> comps;
    if (!ReadSolid(c, comps)) return false;
    double v = 0;
    for (size_t i = 0; i < comps.size(); ++i)
        v += c.In(2, static_cast<long long>(i)) * qvr::SolidVolume(*comps[i], c.In(0), c.In(1));
    if (v <= 0) return qvr::Fail("the solids have no positive volume at " + qvr::Number(c.In(0)) + " C and " +
                                 qvr::Number(c.In(1)) + " bar (their composition gives " + qvr::Number(v) + " m3/kmol)");
    c.SetOut(0, 1.0 / v);
    return true;
}

bool SolidEnthalpy(Call& c) {
    std::vector<const Component*> comps;
    if (!ReadSolid(c, comps)) return false;
    double h = 0;
    for (size_t i = 0; i < comps.size(); ++i)
        h += c.In(2, static_cast<long long>(i)) * qvr::SolidEnthalpy(*comps[i], c.In(0), c.In(1));
    c.SetOut(0, h);
    return true;
}

}  // namespace

QV_ROUTINE(ZU55ZI_gpidvmx, 3, Density)
QV_ROUTINE(ZU55ZI_gpidvhx, 3, Enthalpy)
QV_ROUTINE(ZU55ZI_gpipdenv, 6, PolymerDensity)
QV_ROUTINE(ZU55ZI_gpipenthv, 6, PolymerEnthalpy)
QV_ROUTINE(ZU55ZI_gpi0wx, 1, MolecularWeight)
QV_ROUTINE(ZU55ZI_gpismx, 3, SolidDensity)
QV_ROUTINE(ZU55ZI_gpisex, 3, SolidEnthalpy)
