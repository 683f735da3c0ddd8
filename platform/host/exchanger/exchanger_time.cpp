// What the exchanger's holdup volumes add to the hooks: the unit of time in
// which their accumulation terms are taken, and the values of each holdup a
// reader of a solve or a trajectory follows.
#include "kvhost/exchanger.h"

#include "kvhost/names.h"
#include "kvhost/walk.h"

#include <cmath>
#include <cstdio>

namespace kvhost {

namespace {

bool IsHoldup(const QV_ModelType* m) { return TypeName(m) == "QV_KORVELDYNVOL"; }

std::string Label(const std::string& path) { return path.empty() ? std::string("(model)") : path; }

}  // namespace

// Each holdup writes its accumulation as DERIVATIVE(X) * (3600 / TIMESCALER)
// against flows per hour, so the time of the derivatives is in units of
// TIMESCALER seconds: every holdup of the tree must take the same value.
// Without a holdup the flowsheet's TIMESCALER stands (3600 unless given).
TimeUnit ExchangerTimeUnit(QV_ModelType* root) {
    TimeUnit u;
    std::string first;
    for (const Node& n : Walk(root)) {
        if (!IsHoldup(n.model)) continue;
        auto* p = dynamic_cast<QV_VarParam*>(FindByPath(n.model, "TIMESCALER"));
        if (!p) continue;
        const double s = p->NumericValue();
        if (first.empty()) {
            first = Label(n.path);
            u.seconds = s;
        } else if (s != u.seconds) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "%s has TIMESCALER %.6g and %s %.6g", first.c_str(), u.seconds,
                          Label(n.path).c_str(), s);
            u.error = std::string("the holdups' time units differ: ") + buf;
            return u;
        }
    }
    if (first.empty()) {
        auto* global = dynamic_cast<QV_VarParam*>(QV_Flowsheet::Get().Global("GLOBALTIMESCALER"));
        u.seconds = global ? global->NumericValue() : 3600.0;
    }
    if (!std::isfinite(u.seconds) || u.seconds <= 0) {
        u.error = "TIMESCALER is not a positive number of seconds";
        return u;
    }
    static constexpr std::pair<double, const char*> kNames[] = {{1, "s"}, {60, "min"}, {3600, "h"}, {86400, "d"}};
    for (const auto& [seconds, name] : kNames)
        if (u.seconds == seconds) u.name = name;
    if (u.name.empty()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "units of %.6g s", u.seconds);
        u.name = buf;
    }
    return u;
}

// Each holdup's temperature, molar holdup and volume, where the system
// holds them.
std::vector<NamedValue> HoldupHeadline(QV_ModelType* root, const SystemPattern& s) {
    std::vector<NamedValue> out;
    for (const Node& n : Walk(root)) {
        if (!IsHoldup(n.model)) continue;
        for (const char* member : {"T", "M", "V"}) {
            auto* v = dynamic_cast<QV_REALVARIABLE*>(FindByPath(n.model, member));
            if (v && s.column.count(v))
                out.push_back({n.path.empty() ? member : n.path + "." + member, v->NumericValue(), v->Unit()});
        }
    }
    return out;
}

}  // namespace kvhost
