// What became of the values a user gave (uservalues.cpp): those the run
// replaced, and for a variable the equations determine, the fixed value it
// follows, which is the one to give (or change over time) in its place.
#pragma once
#include "duviza/standin.h"
#include "kvhost/freedom.h"
#include "kvhost/setup.h"

#include <functional>
#include <string>
#include <vector>

namespace kvhost {

// The fixed value that a variable follows: the other end of a chain of
// links ("a - b" equations, each in force: outside a run-time conditional
// or its active alternative) from the variable through variables that are
// not fixed to a fixed variable or a real parameter. The links make the
// variable equal to that value whatever else the equations say.
struct FollowedValue {
    const QV_VarParam* member = nullptr;  // null: the variable follows none
    std::string path;                     // its path below the root
    bool fixedVariable = false;           // a fixed variable (else a real parameter)
    // The links on the way, from the variable's: "QV_Eqn38 of (model)
    // (VOLOUTHOT - HOTOUTVOL(1).VOL = 0)".
    std::vector<std::string> through;
    // "VOLOUTHOT, which is fixed, through QV_Eqn38 of (model) (...)".
    std::string Text() const;
};
// Where its equations were registered (the lifecycle ran) and the variable
// is not fixed itself; the nearest such value where the links reach
// several. None otherwise.
FollowedValue Follows(QV_ModelType* root, const QV_VarParam& v);

// A value a user gave (--set) that the member does not hold after the run's
// lifecycle or its steady solve: the path as given, the text given, what
// the member holds, and what replaced it.
struct ReplacedValue {
    std::string path, given, held;
    bool real = false;  // `number` is what a real member holds
    double number = 0;
    // "the steady solve": a variable the equations determine, whose value
    // was only where the solve started; "the lifecycle": a model statement's
    // value, or the member made anew, in place of the user's.
    std::string by;
    // Why the member holds another value: "the equations determine it,
    // so ...", "it follows VOLOUTHOT, ...", "statement 160 of its model assigned
    // it", "the member was made anew, and holds its default".
    std::string why;
    FollowedValue follows;  // the fixed value it follows, where it does
    // How to make the member hold the value given: "give VOLOUTHOT
    // (--set VOLOUTHOT=0.02)", "fix it (--set HOTSIDE.T.SPEC=Fixed) and
    // free a value in its place"; a value the user gave already is changed
    // in place ("change --set VOLOUTHOT=0.5 to 0.02"), as a second --set of
    // it is refused. Where equations that read no value that could be
    // freed determine the variable (RowsDeterminingAlone), `why` names them,
    // and this the option values under which others do; "" where nothing
    // holds it (`why` then says so: "IN_C.H cannot be given: it is computed
    // ...").
    std::string hold;
    // The line the report prints: "HOTSIDE.T = 60 given, 20.64375024 after
    // the steady solve: ...".
    std::string Text() const;
};
// The user values below the root (not those of a global structure) that
// the root's members do not hold. `solved`: a steady solve converged, so
// that a variable it determines holds its solution; a variable the
// equations determine is then named where the solve moved it off the value
// given (as the report prints it, to ten digits). Called after the solve
// and before anything moves the values further (an integration).
// `atInlet`: how a value that --fix-inlets fixes is held, where the fixed
// value a variable follows is one (inlets.h: HoldAtInlet); a --set of it
// would give it twice. `setup` (one whose `make` makes models of the type):
// where to search for the option values that change what alone determines
// a variable.
using InletHold =
    std::function<bool(const std::string& path, const std::string& text, std::string& hold, std::string& why)>;
std::vector<ReplacedValue> ReplacedUserValues(QV_ModelType* root, const std::vector<UserValue>& values, bool solved,
                                              const InletHold& atInlet = {}, const Setup* setup = nullptr);

// A value a user gave (--set) to a real variable, or to an attribute of
// one, that no equation of the steady system reads: it determines nothing.
struct UnreadValue {
    std::string path, given;
    std::string variable;  // the variable's path: `path`, or its owner's for an attribute
    Readers readers;       // what would make an equation read it
    // ", so it determines nothing" and what would read it (ReadersText).
    std::string why;
    // "OUT_H.T = 60 given: no equation of the solved system reads it, so it
    // determines nothing: one reads it with a stream connected to OUT_H
    // (--connect OUT_H)".
    std::string Text() const;
};
// What became of the user values below the root after a run: those it
// replaced (ReplacedUserValues) and, where `solved` and `unread`, those that
// no equation of its steady system reads, the lifecycle having left them as
// given (else they are replaced), with what would read them: option values
// searched as `setup` says, a stream connected to a port made by `make`
// (WhatWouldRead). The option values of both are searched for at once: a
// model made for an option value serves every value that tries it, however
// many there are. Every model made lives in a flowsheet of its own
// (ModelApart): the root and the flowsheet are left as they were.
struct UserValueNotes {
    std::vector<ReplacedValue> replaced;
    std::vector<UnreadValue> unread;
};
UserValueNotes NotesOnUserValues(QV_ModelType* root, const std::vector<UserValue>& values, bool solved,
                                 const InletHold& atInlet, const Setup* setup, const ModelMaker& make,
                                 bool unread = true);

}  // namespace kvhost
