// The report as one JSON document (report_json.cpp), from what the report
// says (gather.h) and a steady solve's or an integration's result where
// the caller gives one.
#pragma once
#include "gather.h"

#include <string>

namespace kvhost {

std::string ReportJson(QV_ModelType* root, const std::string& type, const LifecycleResult& life, const Gathered& g,
                       const SteadyResult* solve, const TransientResult* transient);

}  // namespace kvhost
