// What main.cpp prints after the run: the growth of a benchmark family's
// CPU time between its two largest sizes (how far the cost of the larger
// size is from linear in the size), a path's time over its baseline's, and a
// run's peak memory against the figure the docs give.
#pragma once

namespace kvbench {

// Names a family (the benchmark's name before its size, "Lifecycle/KORVEL")
// whose growth main.cpp prints; `size` says what the size counts. Returns
// true, to register from a static initialiser.
bool ReportGrowth(const char* family, const char* size);

// Names a family whose runs carry a "ratio" counter (a path's time over its
// baseline's, timed in turn): main.cpp prints it for each size, described by
// `what`, against `limit`, the figure the docs give for it.
bool ReportRatio(const char* family, const char* what, double limit);

// Names a family whose runs carry a "peak_MB" counter (the peak resident
// memory of a run): main.cpp prints the peak of its run of size `size`,
// described by `what`, against `limitMB`, the figure the docs give for it.
bool ReportPeak(const char* family, double size, const char* what, double limitMB);

}  // namespace kvbench
