// korvel-inspect run from a test, as a user runs it: the tests of its
// command lines share this.
#pragma once
#include "fixture.h"

#include <string>

namespace kvtest {

// The report of a command line of the tool (the Korvel library beside it
// unless the line says --lib): its text output and exit status. stderr
// joins stdout.
struct Output {
    std::string out;
    int status = -1;
};
inline Output Inspect(const std::string& args) {
    Output r;
    r.out = RunCommand(std::string(KV_INSPECT_EXE) + " " + args + " 2>&1", &r.status);
    return r;
}

}  // namespace kvtest
