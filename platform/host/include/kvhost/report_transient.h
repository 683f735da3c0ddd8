// An integration's result written out (report_transient.cpp): the
// TRANSIENT section of the tool's text, and the trajectory as a CSV file.
// Its JSON is the report's (report_json.h).
#pragma once
#include "kvhost/output.h"
#include "kvhost/transient.h"

#include <string>

namespace kvhost {

// The TRANSIENT section of the tool's text: the steps, the time unit, the
// trajectory of the headline values with their units in the header (time 0
// after the change as "0+"; where steps were left out, which are shown),
// the values outside the system, how the steps that did not converge at
// once were reached, where and why a step failed, and what the findings
// found just after the change and from which step one held.
std::string TransientText(const TransientResult& r);

// The trajectory as CSV in a file, written as the points come (a sink of
// Integrate), so that none of it is held: a header of "time" and the
// headline names, each with its unit ("Q [GJ/hr]") and, where no equation
// of the system reads it, "(not in the system)"; then a row per point (both
// rows of time 0 read 0, the one before the change first). The rows go to
// `path` + ".partial" (WholeFile), which takes the place of `path` when the
// integration completed; else `path` stays as it was and the partial file
// keeps the points computed before a step failed.
class TrajectoryCsv {
public:
    explicit TrajectoryCsv(const std::string& path);
    // Claims the side file before the run (WholeFile::Open), so that a file
    // that cannot be written is found before the work: "" or why not. The
    // first point opens it where this was not called.
    std::string Open();
    // A point of the integration `r`; the header goes before the first.
    void Add(const TransientResult& r, const TransientPoint& p);
    // After the integration: "" when the whole trajectory is in `path`;
    // else one line that says what became of it.
    std::string Finish(const TransientResult& r);
    // Whether the rows go directly where the standard descriptor `fd`
    // writes (WholeFile::Reaches).
    bool Reaches(int fd) const { return m_file.Reaches(fd); }
    // After Finish: whether an integration that did not complete left the
    // points it computed in `path` itself (a pipe, a device, written as
    // they came), so that the trajectory there is incomplete rather than
    // not written.
    bool PartWritten() const { return m_partWritten; }

private:
    std::string m_path;
    WholeFile m_file;
    std::string m_openError;
    bool m_opened = false, m_headed = false, m_partWritten = false;
    size_t m_rows = 0;
    double m_lastTime = 0;
};

}  // namespace kvhost
