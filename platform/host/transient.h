// A model tree integrated over time by implicit Euler with fixed steps, on
// the same rows, unknowns and Newton iteration as the steady solve: each
// step solves every equation with each time derivative read as
// (x - x_old) / h, x_old the variable's value at the start of the step.
//
// The integration starts from the model's current values, which must be
// consistent (a steady solution, then a change of fixed values at time 0).
// It has no error control: the step is the end time over the number of
// steps, and a step whose Newton iteration does not converge ends it. The
// iteration knows no model; the values a reader follows, and the unit of
// time, come from the model's hooks.
#pragma once
#include "hooks.h"
#include "newton.h"

#include <functional>
#include <string>
#include <vector>

namespace kvhost {

struct TransientOptions : NewtonOptions {
    // The time to reach, in the model's time unit, in `steps` equal steps.
    double end = 0;
    int steps = 0;
    // The headline values and the time unit; null: none.
    const ModelHooks* hooks = nullptr;
    // Called after each converged step with its number (1 to steps) and the
    // time reached, while the model holds that step's values.
    std::function<void(int step, double time)> observe;
};

struct TransientPoint {
    double time = 0;
    int iterations = 0;              // the step's Newton iterations (0 at the start)
    std::vector<NamedValue> values;  // the hooks' headline values there
};

struct TransientResult {
    bool completed = false;
    std::string error;  // why it did not start or where it stopped ("" when completed)
    size_t rows = 0, columns = 0;
    TimeUnit unit;
    double step = 0;
    int steps = 0;
    // The start (time 0) and every converged step.
    std::vector<TransientPoint> trajectory;
    // The step that did not converge (1 to steps; 0 when none) and what its
    // Newton iteration reported: why, the residual history, the largest
    // residuals and steps by name, where it stopped.
    int failedStep = 0;
    NewtonResult failure;
    // The time of the values the model holds at the end: the end time, or
    // after a failed step the last point that converged (0: the start).
    double valuesTime = 0;
    // Newton iterations over all steps and the CPU seconds of the steps.
    int iterations = 0;
    double cpuSeconds = 0;
};

// Integrates the tree below the root from its current values: the start is
// recorded as time 0, `change` (when given) then changes fixed values (it
// returns "" or what it refused, which stops the integration before the
// first step), every fixed value is checked as a steady solve checks it,
// and the steps follow. The values reached stay in the model: those of the
// end, or after a step that does not converge those of the last point that
// converged (valuesTime).
TransientResult Integrate(QV_ModelType* root, const TransientOptions& opt,
                          const std::function<std::string()>& change = nullptr);

// The TRANSIENT section of the tool's text: the steps, the time unit, the
// trajectory of the headline values, and where and why a step failed.
std::string TransientText(const TransientResult& r);
// The trajectory as CSV: a header of "time" (with its unit) and the
// headline names, then a row per point.
std::string TransientCsv(const TransientResult& r);

}  // namespace kvhost
