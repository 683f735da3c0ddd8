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
#include "kvhost/remedies.h"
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
// for it: each model made lives in a flowsheet of its own (ModelApart,
// with `setup`'s global structures).
ConnectionRemedy ProbeConnections(QV_ModelType* root, const ModelMaker& make, const Setup* setup = nullptr);

// Where a steady solve was refused for the structure of its system, its
// text with the outlets ProbeConnections finds and, with `setup`, the
// option values under which an equation reads a value the user fixed that
// none reads now (nothing changes otherwise).
void AddConnectionRemedies(SteadyResult& solved, QV_ModelType* root, const ModelMaker& make,
                           const Setup* setup = nullptr);

// Whether an equation of a system reads a value: in its stream, or as an
// input of a procedure call (whose equation's stream holds only the inputs
// that are unknowns).
bool ReadsValue(const SystemPattern& s, const QV_VarParam* v);

// What would make an equation read a value that none reads: the option
// values, each given alone on a model set up as `setup` says (one search
// for all the paths; none without `setup`), and, for a value of a single
// port with no stream, a stream connected to it (the port, on a model
// `make` makes; none without `make`).
struct Readers {
    std::vector<OptionValue> options;
    std::string port;
};
std::vector<Readers> WhatWouldRead(QV_ModelType* root, const std::vector<std::string>& paths, const Setup* setup,
                                   const ModelMaker& make);
// Its two parts: the option search for one path (whether an equation of a
// model made reads the value there), and the ports that read the values of
// `paths` with a stream connected (each such port's model made once, in a
// flowsheet of its own), into `out` (one for each path).
OptionSearch ReadSearch(const std::string& path);
void PortsThatRead(QV_ModelType* root, const std::vector<std::string>& paths, const Setup* setup,
                   const ModelMaker& make, std::vector<Readers>& out);
// What follows "no equation reads it": ", so it determines nothing", with
// what would read it where something does (" with HOTVALIDPHASES=Liquid-Only,
// so it determines nothing: one reads it with HOTVALIDPHASES=Vapor-Liquid
// ...", "...: one reads it with a stream connected to OUT_H (--connect
// OUT_H)").
std::string ReadersText(QV_ModelType* root, const Readers& r);

// The equations that alone determine a variable of a tree whose lifecycle
// ran: held as if fixed, the variable leaves rows of the steady system
// over-determined that were not, and none of them reads a fixed variable,
// one that could be freed in its place ("QENV = 0" as QENV's only
// equation). Those rows of `held` (the system with the variable held, its
// columns unnamed: BuildSystem);
// none where a value freed would let it be fixed. `before`: the
// decomposition of the root's steady system as it stands, where the caller
// has it for several variables.
std::vector<int> RowsDeterminingAlone(QV_ModelType* root, const QV_REALVARIABLE& v, SystemPattern& held,
                                      const Decomposition* before = nullptr);
// Rows of a system by name, object and text as the report prints them:
// "QV_Eqn503 of (model) (+(QENV) = 0)", several joined by "and".
std::string EquationsText(QV_ModelType* root, const SystemPattern& s, const std::vector<int>& rows);

}  // namespace kvhost
