// An integration's result written out: the TRANSIENT section of the text
// report, one function a section in the order they print, and the
// trajectory as a CSV file, written as the points come.
#include "kvhost/report_transient.h"

#include "kvhost/names.h"
#include "kvhost/steady.h"

#include <algorithm>

namespace kvhost {

namespace {

// A column's head: the name, and its unit in brackets where it has one.
std::string Head(const NamedValue& v) { return v.unit.empty() ? v.name : v.name + " [" + v.unit + "]"; }

bool HasAfterChange(const TransientResult& r) {
    return std::any_of(r.trajectory.begin(), r.trajectory.end(), [](const TransientPoint& p) { return p.afterChange; });
}

// The method, the steps and the system's size; and where nothing is held
// over time, that each step is a steady state.
std::string StepsText(const TransientResult& r) {
    if (!(r.step > 0)) return "";
    const std::string unit = r.UnitName();
    // Steps taken in pieces are no fixed steps: the header says so.
    std::string s = "  implicit Euler, " + std::to_string(r.steps) +
                    (r.stepsInPieces > 0 ? " step(s) of " : " fixed step(s) of ") + NumberText(r.step) + " " + unit +
                    " to time " + NumberText(r.step * r.steps) + " " + unit;
    if (r.stepsInPieces > 0) s += ", " + std::to_string(r.stepsInPieces) + " of them taken in pieces, named below";
    if (r.unit.seconds > 0) s += " (the model's time unit: " + NumberText(r.unit.seconds) + " s)";
    s += "; " + std::to_string(r.rows) + " equations, " + std::to_string(r.columns) + " unknowns\n";
    if (r.states == 0)
        s += "  no equation reads a time derivative (the model holds nothing over time): each step is the steady "
             "state at the fixed values of its time\n";
    return s;
}

// What time 0 and 0+ are, and whether the state just after the change
// could be computed.
std::string ChangeText(const TransientResult& r) {
    std::string s;
    if (HasAfterChange(r))
        s += std::string("  time 0 is the state before the change, 0+ the state just after it") +
             (r.states > 0 ? " (what the holdups hold as it was, every other value at once)\n" : "\n");
    if (!r.afterChangeError.empty())
        s += "  the state just after the change could not be computed (" + r.afterChangeError +
             "); the trajectory goes on from the state before it\n";
    return s;
}

// The trajectory as a table: one column per headline value, the time
// first, after a line for the values no equation reads, one for each that
// only procedure calls read and one for the steps left out of it.
std::string TrajectoryText(const TransientResult& r) {
    if (r.trajectory.empty()) return "";
    std::string s;
    const std::vector<NamedValue>& heads = r.trajectory.front().values;
    std::string outside;
    for (const NamedValue& v : heads)
        if (!v.inSystem) outside += (outside.empty() ? "" : ", ") + v.name;
    if (!outside.empty())
        s += "  not in the system (no equation reads them, so their values are no result): " + outside + "\n";
    for (const NamedValue& v : heads)
        if (!v.inputOf.empty()) s += "  " + v.name + " is " + CallInputText(v.inputOf) + "\n";
    if (r.every > 1)
        s += "  one step in " + std::to_string(r.every) + " of the " + std::to_string(r.stepsTaken) +
             " shown, and the last (--csv writes every step)\n";
    std::vector<std::string> head = {"time [" + r.UnitName() + "]"};
    for (const NamedValue& v : heads) head.push_back(Head(v));
    std::vector<std::vector<std::string>> rows;
    for (const TransientPoint& p : r.trajectory) {
        std::vector<std::string> row = {p.afterChange ? NumberText(p.time) + "+" : NumberText(p.time)};
        for (const NamedValue& v : p.values) row.push_back(NumberText(v.value, "%.10g"));
        rows.push_back(row);
    }
    std::vector<size_t> width(head.size());
    for (size_t c = 0; c < head.size(); ++c) {
        width[c] = head[c].size();
        for (const auto& row : rows)
            if (c < row.size()) width[c] = std::max(width[c], row[c].size());
    }
    auto line = [&](const std::vector<std::string>& cells) {
        std::string l = " ";
        for (size_t c = 0; c < cells.size(); ++c) l += std::string(width[c] - cells[c].size() + 1, ' ') + cells[c];
        return l + "\n";
    };
    s += line(head);
    for (const auto& row : rows) s += line(row);
    return s;
}

// "step 4 (to time 0.02 h)".
std::string StepName(const TransientResult& r, int step, double time) {
    return "step " + std::to_string(step) + " (to time " + NumberText(time) + " " + r.UnitName() + ")";
}

// The steps of a kind named, one a line, and how many more there were.
std::string NamedStepsText(const TransientResult& r, int count, const std::vector<TransientResult::NamedStep>& named,
                           const std::string& between) {
    std::string s;
    for (const TransientResult::NamedStep& n : named) {
        s += "    " + StepName(r, n.step, n.time) + between;
        for (size_t i = 0; i < n.lines.size(); ++i) s += (i ? "; " : "") + n.lines[i];
        s += "\n";
    }
    if (count > static_cast<int>(named.size()))
        s += "    and " + std::to_string(count - static_cast<int>(named.size())) + " more\n";
    return s;
}

// Where a phase vanished or appeared in a flash: just after the change,
// and each step in which one did.
std::string PhasesText(const TransientResult& r) {
    std::string s;
    if (!r.afterChangePhases.empty()) {
        s += "  just after the change (time 0+) a phase vanished or appeared:\n";
        for (const std::string& c : r.afterChangePhases) s += "    " + c + "\n";
    }
    if (r.stepsWithPhaseChanges > 0)
        s += "  in " + std::to_string(r.stepsWithPhaseChanges) + " step(s) a phase vanished or appeared:\n" +
             NamedStepsText(r, r.stepsWithPhaseChanges, r.phaseChangeSteps, ": ");
    return s;
}

// How the steps that did not converge at once were reached: restarted on
// the phase state a Newton step pointed to, along the change at time 0,
// whole from another start, in pieces (each such step named).
std::string ReachedText(const TransientResult& r) {
    std::string s;
    if (r.stepsRestartedOnPhases > 0)
        s += "  in " + std::to_string(r.stepsRestartedOnPhases) +
             " step(s) the iteration converged only when restarted on the phase state a Newton step pointed to:\n" +
             NamedStepsText(r, r.stepsRestartedOnPhases, r.phaseRestartSteps, ", restarted on: ");
    if (r.afterChangeAlong || r.firstStepAlong)
        s += std::string("  ") +
             (r.afterChangeAlong && r.firstStepAlong ? "the state just after the change and step 1"
              : r.afterChangeAlong                   ? "the state just after the change"
                                                     : "step 1") +
             " converged only along the change (the changed values moved from before to after a share at a "
             "time)\n";
    if (r.stepsInPieces > 0) {
        s += "  " + std::to_string(r.stepsInPieces) +
             " step(s) converged only in pieces (the rest of the step halved until a piece converged), each "
             "ending on the step's time:\n";
        for (const TransientResult::PiecedStep& p : r.piecedSteps)
            s += "    " + StepName(r, p.step, p.time) + " in " + std::to_string(p.pieces) + " pieces\n";
        if (r.stepsInPieces > static_cast<int>(r.piecedSteps.size()))
            s += "    and " + std::to_string(r.stepsInPieces - static_cast<int>(r.piecedSteps.size())) + " more\n";
    }
    if (r.stepsRestarted > 0)
        s += "  " + std::to_string(r.stepsRestarted) +
             " step(s) converged whole only from another start than the step before (the step grown from a "
             "short one, or from where its pieces ended)\n";
    return s;
}

// Where the states first broke a physical limit, and how often.
std::string FindingsText(const TransientResult& r) {
    std::string s;
    if (!r.afterChangeFindings.empty()) {
        s = "  just after the change (time 0+) the solution breaks a physical limit:\n";
        for (const std::string& f : r.afterChangeFindings) s += "    " + f + "\n";
    }
    if (r.findingStep > 0) {
        s += "  from step " + std::to_string(r.findingStep) + " (time " + NumberText(r.findingTime) + " " +
             r.UnitName() + ") the solution breaks a physical limit, at " + std::to_string(r.stepsWithFindings) +
             " of " + std::to_string(r.stepsTaken) + " step(s):\n";
        for (const std::string& f : r.findings) s += "    " + f + "\n";
    }
    if (!r.endFindings.empty()) {
        s += "  at the end (time " + NumberText(r.valuesTime) + " " + r.UnitName() +
             ") the solution breaks a physical limit:\n";
        for (const std::string& f : r.endFindings) s += "    " + f + "\n";
    }
    return s;
}

std::string CompletedText(const TransientResult& r) {
    return "  completed: " + std::to_string(r.iterations) + " Newton iteration(s) in all, " +
           NumberText(r.cpuSeconds, "%.3g") + " s CPU\n";
}

// Why the integration stopped and, where a step failed, the point the
// model holds and that step's Newton iteration, as a failed solve reports
// it.
std::string NotCompletedText(const TransientResult& r) {
    std::string s = "  NOT COMPLETED";
    if (r.failedStep > 0) s += " after " + std::to_string(r.failedStep - 1) + " step(s)";
    s += "\n  " + r.error + "\n";
    if (r.failedStep <= 0) return s;
    s += "  the model holds the values of time " + NumberText(r.valuesTime) +
         ", the last point that converged; the residuals and steps below are those where step " +
         std::to_string(r.failedStep) + " stopped\n";
    SteadyResult failed;
    static_cast<NewtonResult&>(failed) = r.failure;
    failed.error.clear();
    const std::string report = SteadyReport(failed);
    return s + report.substr(report.find('\n') + 1);
}

}  // namespace

// The sections in the order they print; a completed run says so before
// its phase changes and how its steps were reached, a run that stopped
// says why after them.
std::string TransientText(const TransientResult& r) {
    const std::string s = "TRANSIENT\n" + StepsText(r) + ChangeText(r) + TrajectoryText(r);
    const std::string steps = PhasesText(r) + ReachedText(r) + FindingsText(r);
    if (r.completed) return s + CompletedText(r) + steps;
    return s + steps + NotCompletedText(r);
}

TrajectoryCsv::TrajectoryCsv(const std::string& path) : m_path(path), m_file(path, ".partial") {}

std::string TrajectoryCsv::Open() {
    if (!m_opened) {
        m_opened = true;
        m_openError = m_file.Open();
    }
    return m_openError;
}

void TrajectoryCsv::Add(const TransientResult& r, const TransientPoint& p) {
    if (!m_headed) {
        m_headed = true;
        if (!Open().empty()) return;
        // A name with a comma (an element of several keys) is quoted, a
        // quote in it doubled.
        auto field = [](const std::string& f) {
            if (f.find_first_of(",\"") == std::string::npos) return f;
            std::string q = "\"";
            for (char c : f) q += c == '"' ? std::string("\"\"") : std::string(1, c);
            return q + "\"";
        };
        std::string head = "time [" + r.UnitName() + "]";
        for (const NamedValue& v : p.values)
            (head += ',') += field(Head(v) + (v.inSystem ? "" : " (not in the system)"));
        m_file.Write(head + "\n");
    }
    if (!m_file.IsOpen()) return;
    std::string row = ExactNumber(p.time);
    for (const NamedValue& v : p.values) (row += ',') += ExactNumber(v.value);
    m_file.Write(row + "\n");
    ++m_rows;
    m_lastTime = p.time;
}

std::string TrajectoryCsv::Finish(const TransientResult& r) {
    if (!m_openError.empty()) return m_openError;
    if (r.completed) {
        const std::string error = m_file.Commit();
        return error.empty() ? error : "cannot write " + m_path + ": " + error;
    }
    if (m_file.Direct() && m_rows > 0) {
        const std::string error = m_file.Abandon(true);
        m_partWritten = error.empty();
        return "the integration did not complete: the " + std::to_string(m_rows) + " point(s) computed, to time " +
               NumberText(m_lastTime) + " " + r.UnitName() + ", went to " + m_path +
               (error.empty() ? std::string() : ", which failed: " + error);
    }
    const std::string said = "the integration did not complete: " + m_path + " is left as it was";
    // Points only where steps converged before one failed: a run that
    // never stepped leaves nothing.
    const bool keep = r.failedStep > 0 && m_rows > 0;
    const std::string error = m_file.Abandon(keep);
    if (!keep) return said + "; nothing written";
    if (!error.empty()) return said + "; the points computed could not be written to " + m_file.Target() + ": " + error;
    return said + "; the " + std::to_string(m_rows) + " point(s) computed, to time " + NumberText(m_lastTime) + " " +
           r.UnitName() + ", are in " + m_file.Target();
}

}  // namespace kvhost
