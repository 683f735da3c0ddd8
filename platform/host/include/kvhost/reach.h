// A time step's nonlinear solve (reach.cpp): Newton on the step's system,
// or on a square block of it, and where that does not converge, Newton
// again from the phase state that a Newton step points to, or along the
// change at time 0. How a step is reached from these attempts is the
// step's policy (step.h).
#pragma once
#include "kvhost/hooks.h"
#include "kvhost/newton.h"

#include <string>
#include <vector>

namespace kvhost {

// The shortest piece a step is cut into where it does not converge whole,
// as a share of the step, and of the way along the change at time 0.
constexpr double kSmallestShare = 1.0 / 1024;

// A fixed value that the change at time 0 moved: its value before and
// after.
struct Moved {
    QV_REALVARIABLE* var;
    double from, to;
};

// The moved values a share of the way from before to after (exactly after
// at the end).
void Place(const std::vector<Moved>& moved, double share);

// A system, whole or a square block of it, solved from the values it holds
// as far as the model's hooks take it: Newton; where that does not
// converge, Newton again from the same values put on the phase state that
// a Newton step from them points to (the hooks' phase change). Where
// neither converges the values are put back and the first iteration's
// result stands; `changed` then says what the phase change found (none:
// the step points to no change of phase).
class Reach {
public:
    // The whole system where `whole` is given (its workspace), else the
    // block of `rows` and `cols`.
    Reach(ResidualSystem& sys, const NewtonOptions& opt, const ModelHooks* hooks, NewtonWorkspace* whole,
          std::vector<int> rows = {}, std::vector<int> cols = {});

    // Adds the iterations to `iterations`.
    NewtonResult Solve(int& iterations, std::vector<std::string>& changed);

    // The same where the moved values go from before to after, from values
    // that solve the system before: along the way, a share at a time, each
    // from the solution of the share before; a share that does not converge
    // is halved, one that does lets the next be twice as long, down to
    // `smallest`. Where the way is not made, the values are put back and the
    // result is that of the whole way at once (`first`).
    NewtonResult Along(const std::vector<Moved>& moved, const NewtonResult& first, double smallest, int& iterations,
                       std::vector<std::string>& changed);

private:
    NewtonResult Newton();

    ResidualSystem& m_sys;
    const NewtonOptions& m_opt;
    const ModelHooks* m_hooks;
    NewtonWorkspace* m_whole;  // null: the block
    std::vector<int> m_rows, m_cols;
    std::vector<double> m_from;  // the values a solve starts from
};

}  // namespace kvhost
