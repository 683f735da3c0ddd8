// The report as one JSON document (report_json.cpp), from what the report
// says (gather.h) and a steady solve's or an integration's result where
// the caller gives one.
#pragma once
#include "kvhost/gather.h"
#include "kvhost/lifecycle.h"
#include "kvhost/report.h"

#include <iosfwd>
#include <string>

namespace kvhost {

// Written to `out` as it is made; the procedure calls are evaluated
// (EvaluateCalls) once the values are written. The solve and the
// integration as `opt` gives them; with its `summary`, no members, values,
// equations, conditionals or procedures. `verdict` is the document's "ok"
// (first) and "result" (last).
void ReportJson(std::ostream& out, QV_ModelType* root, const std::string& type, const LifecycleResult& life,
                Gathered& g, const ReportOptions& opt, const Verdict& verdict);

}  // namespace kvhost
