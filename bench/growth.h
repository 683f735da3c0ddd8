// The growth of a benchmark family's CPU time between its two largest sizes,
// printed after the run: how far the cost of the larger size is from
// linear in the size.
#pragma once

namespace kvbench {

// Names a family (the benchmark's name before its size, "Lifecycle/KORVEL")
// whose growth main.cpp prints; `size` says what the size counts. Returns
// true, to register from a static initialiser.
bool ReportGrowth(const char* family, const char* size);

}  // namespace kvbench
