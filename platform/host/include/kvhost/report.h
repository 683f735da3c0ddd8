// The report of a model after its lifecycle (report.cpp), as text or as
// one JSON document (report_json.cpp), from what gather.cpp reads.
#pragma once
#include "duviza/standin.h"
#include "kvhost/checks.h"
#include "kvhost/lifecycle.h"
#include "kvhost/structure.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace kvhost {

struct SteadyResult;     // steady.h
struct TransientResult;  // transient.h
struct JacobianCheck;    // residuals.h
struct ModelHooks;       // hooks.h
struct ReplacedValue;    // uservalues.h
struct UnreadValue;      // uservalues.h
struct ReportOptions {
    bool json = false;
    StructureViews structure = StructureViews::None;  // the structural analysis it adds
    const SteadyResult* solve = nullptr;  // a steady solve's result: the SOLVE section, JSON "solve"
    const TransientResult* transient = nullptr;  // an integration's: the TRANSIENT section, JSON "transient"
    // A check of the Jacobian the solve uses, made after the solve and the
    // integration: the JACOBIAN CHECK section, JSON "jacobianCheck".
    const JacobianCheck* jacobian = nullptr;
    const ModelHooks* hooks = nullptr;  // what the model's family adds (ModelHooks::report, leftOut); null: nothing
    // The summary alone: the model's first line, the refused model values,
    // the failed checks, the uses past operator* and the user values
    // replaced or unread where there are any, the structure when asked,
    // the solve, the integration and the result; no members, values,
    // equations, procedures or look-ups.
    bool summary = false;
    // What the caller ran beside the report that failed the run (a file
    // not written, a check of its own), named on the RESULT line.
    std::vector<std::string> failed = {};
    // The uses of members past their operator* that the run's passes left
    // (MemberUseLog): the USES PAST OPERATOR* section, JSON
    // "usesPastOperator", each named on the RESULT line; none: neither.
    const std::vector<MemberUse>* memberUses = nullptr;
    // The user values the lifecycle or the steady solve replaced
    // (ReplacedUserValues): the USER VALUES REPLACED section, JSON
    // "userValuesReplaced", also in a summary; a note, which leaves the
    // result as it is. None: neither.
    const std::vector<ReplacedValue>* replaced = nullptr;
    // The user values no equation of the solved system reads
    // (NotesOnUserValues): the USER VALUES UNREAD section, JSON
    // "userValuesUnread", as the replaced ones.
    const std::vector<UnreadValue>* unread = nullptr;
};
// The run's result as the report's last line gives it ("RESULT ok",
// "RESULT FAILED: the steady state did not converge") and the JSON its
// "ok" (first) and "result" (last): ok when the structure settled, every
// check passed, no model value was refused and the solve, the integration,
// the Jacobian check and what the caller ran passed; else what failed, in
// the order it ran.
struct Verdict {
    bool ok = true;
    bool refused = false;  // a model value was refused: the text says so before what failed
    std::vector<std::string> failed;
    std::string Text() const;
};
// The whole report of a model after its lifecycle: members, values,
// equations, the checks' verdicts, the solve, the integration and the
// Jacobian check, and the result last, as text or as one JSON document,
// written to `out` as it is made (a report may run to millions of lines),
// or returned. After a solve (`solve`, `transient`), each variable's value
// says whether the solve reached it: origin "solved" (or "unsolved" where
// the solve or a step stopped short), "not in the system" where no
// equation reads it. Returns the result it gave.
Verdict Report(std::ostream& out, QV_ModelType* root, const std::string& type, const LifecycleResult& life,
               const ReportOptions& opt);
std::string Report(QV_ModelType* root, const std::string& type, const LifecycleResult& life, const ReportOptions& opt);

}  // namespace kvhost
