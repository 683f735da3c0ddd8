// What stands between a model's equation system and a solve, in the terms
// of the model: for a system that is not square, or square and
// structurally singular, what to give and what to free. It is read off the
// structural analysis (structure.h): the unknowns of the under-determined
// part that a maximum matching leaves unmatched, each named by what it is
// (a value whose specification the user set free, an inlet port's stream
// not given, a variable of the model or of a sub-model), the fixed values
// that the over-determined part's equations read, and the outlet ports
// whose connection would give the equations what they lack, found by
// connecting each one in turn and analysing the system again.
#pragma once
#include "kvhost/setup.h"
#include "kvhost/structure.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kvhost {

struct SteadyResult;  // steady.h

// Outlet ports of the root that the structure needs connected: connected
// together, `ports` determine `determined` more unknowns; each of
// `alternatives` does that too in place of one of them (a multi-stream
// outlet beside a single one), by name: the alternative, the port.
struct ConnectionRemedy {
    std::vector<std::string> ports;
    std::vector<std::pair<std::string, std::string>> alternatives;
    long long determined = 0;
    bool Empty() const { return ports.empty(); }
};

// Why the solver refuses the system, "" when it is square and structurally
// non-singular: "the system is not square: 92 equations, 94 unknowns (2
// degrees of freedom): ...", with what to give or free, each value a user
// fixed that no equation reads, and the outlets of `connections` where
// given. With `setup` (one whose `make` makes models), each such value
// comes with the option values under which an equation reads it.
std::string StructuralRefusal(const SystemPattern& s, QV_ModelType* root, const ConnectionRemedy* connections = nullptr,
                              const Setup* setup = nullptr);

// A model of the root's type set up as the root is (its user values,
// connections and fixed inlets), with the given streams connected besides,
// through its lifecycle; null where it cannot be made. The caller of the
// maker releases it.
using ModelMaker = std::function<QV_ModelType*(const std::vector<Connection>& connect)>;

// The outlets whose connection takes degrees of freedom away: for each
// outlet port of the root without a stream (a multi-stream one without
// connections), a model made with a stream connected to it is analysed;
// those that leave fewer unknowns unmatched, and no more equations, are
// then connected together one by one while each helps further. The root
// itself is not touched: a model's statements need not undo what they
// assigned for a connection when it goes; nor is what the flowsheet keeps
// for it (FlowsheetSetAside).
ConnectionRemedy ProbeConnections(QV_ModelType* root, const ModelMaker& make);

// Where a steady solve was refused for the structure of its system, its
// text with the outlets ProbeConnections finds and, with `setup`, the
// option values under which an equation reads a value the user fixed that
// none reads now (nothing changes otherwise).
void AddConnectionRemedies(SteadyResult& solved, QV_ModelType* root, const ModelMaker& make,
                           const Setup* setup = nullptr);

}  // namespace kvhost
