// "Pelmar": the phase factor. A phase fraction a and its phase factor b are
// complementary: a >= 0, b >= 0, a b = 0 (a phase is present and its factor
// is 0, or it is absent and its factor takes up the slack). The calling
// models hold the routine's value at 1 (their ZFACTOR), so the routine gives
// the complementarity as one smooth function that is 1 exactly there:
// 1 + a + b - sqrt(a^2 + b^2).
#include "routine.h"

#include <cmath>

namespace {

bool PhaseFactor(qvr::Call& c) {
    const double a = c.In(0), b = c.In(1);
    if (!qvr::Finite(a) || !qvr::Finite(b)) return false;
    const double r = std::hypot(a, b);
    c.SetOut(0, 1.0 + (a + b - r));
    if (c.WantsDerivatives()) {
        // At the origin, where the relation has no gradient, the slope
        // along the diagonal.
        const double diagonal = 1.0 - std::sqrt(0.5);
        c.SetDerivative(0, 0, r > 0 ? 1.0 - a / r : diagonal);
        c.SetDerivative(0, 1, r > 0 ? 1.0 - b / r : diagonal);
    }
    return true;
}

}  // namespace

QV_ROUTINE(ZU55ZI_spphasef, 2, PhaseFactor)
