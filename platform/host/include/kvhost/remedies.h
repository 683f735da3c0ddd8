// What a user's set-up would need to be otherwise for something to hold
// that does not (remedies.cpp): the option values that make an array hold
// the element a path names, or an equation read a fixed value. Each is
// found by making the model anew, set up as the user's is, with one option
// value changed at a time.
#pragma once
#include "kvhost/setup.h"
#include "kvhost/structure.h"
#include "kvhost/system.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kvhost {

// An option's value: a string parameter below the root, by its path, and
// one of its valid values.
struct OptionValue {
    std::string path, value;
};

// A model made by `s.make` and set up as `s` says, with `instead` given in
// place of the user's values of the same members, through its lifecycle;
// without `equations`, through its sizing and assignments alone, to the tree
// they settle on, which costs a fraction of that (no SetUpEquations, no
// JacPattern, and no round of assignments repeated where the set-up's own
// sizing settled and nothing was given after it). The set-up's refusals are
// left aside (a value whose member does not exist in this model is not
// given). Null where there is no `s.make` or the lifecycle (or that part of
// it) does not complete; the caller releases it.
QV_ModelType* MakeSetUpWith(const Setup& s, const std::vector<UserValue>& instead, bool equations = true);

// A flowsheet of its own for a model made anew beside the user's (to
// search for a hint or a remedy): what the flowsheet holds for the user's
// model is set aside while this lives and put back when it goes, so that
// nothing the model made anew does reaches the user's model or the run's
// record:
//  - the globals, externals and global structures by name (one object per
//    name, which every link or reference of that name reaches). The model
//    made anew makes globals and externals of its own, so that what its
//    statements assign them (a property model's P_MAX, a side's FEEDFLASH
//    from an option tried on its exchanger) stays its own, and so do the
//    structures its references make. It gets the set-up's global
//    structures made anew as the set-up made the user's, where the set-up
//    gives the library (Setup::library); else it shares those of the
//    user's, whose own statements its lifecycle then runs again;
//  - the records of the uses past a member's operator*
//    (QV_Flowsheet::DirectUses), of the refusals and the journal: what the
//    model made anew does is not the run's, whose report reads them;
//  - the last group number handed out.
// What the set-up configured for the whole flowsheet (components, lists,
// option sets, size ranges) is the model made anew's too.
class FlowsheetApart {
public:
    explicit FlowsheetApart(const Setup* setup = nullptr);
    ~FlowsheetApart();
    FlowsheetApart(const FlowsheetApart&) = delete;
    FlowsheetApart& operator=(const FlowsheetApart&) = delete;

private:
    using Named = std::vector<std::pair<std::string, QV_Containable*>>;
    Named m_globals, m_externals, m_structures;
    std::vector<QV_DirectUse> m_uses;
    size_t m_refusals = 0, m_journal = 0;
    int m_lastGroup = 0;
};

// A model made by `make` in a flowsheet of its own (FlowsheetApart, with
// `setup`'s structures); null where `make` gives none. The model is
// released before the user's flowsheet is put back.
class ModelApart {
public:
    ModelApart(const Setup* setup, const std::function<QV_ModelType*()>& make);
    ~ModelApart();
    ModelApart(const ModelApart&) = delete;
    ModelApart& operator=(const ModelApart&) = delete;
    QV_ModelType* get() const { return m_model; }

private:
    FlowsheetApart m_flowsheet;  // made first, put back last
    QV_ModelType* m_model = nullptr;
};

// A model a search made, and what the searches read of it, each built once
// for all the searches that try the model: its steady system and that
// system's decomposition (the equations over- and under-determined).
class MadeModel {
public:
    explicit MadeModel(QV_ModelType* model) : m_model(model) {}
    QV_ModelType* get() const { return m_model; }
    const SystemPattern& System();
    const Decomposition& Parts();

private:
    QV_ModelType* m_model;
    std::optional<SystemPattern> m_system;
    std::optional<Decomposition> m_parts;
};

// A search for the option values that, each given alone, make `holds` true
// of a model made as MakeSetUpWith makes it. Tried are the options (string
// parameters with valid values) of the root and, where none of those does,
// of each object on the way to `below` in turn ("HOTSIDE.PVAP(1)": the
// root, then HOTSIDE). With `treeAlone`, `holds` reads only the tree that
// the sizing and assignments leave (whether a member exists), so the models
// it is asked of need no equations (MakeSetUpWith); they are made without
// them unless another search that tries the same object reads equations.
struct OptionSearch {
    std::string below;
    std::function<bool(MadeModel&)> holds;
    bool treeAlone = false;
};
// What each search finds, those option values that add least to the model
// (the fewest values) first; none without `s.make`. A model made anew costs
// as much as the user's set-up and lifecycle (for searches of the tree
// alone, its set-up and sizing), and one made with an option value serves
// every search that tries that value: the models made are as many as the
// option values tried, however many searches there are. Each model made
// anew lives in a flowsheet of its own (ModelApart).
std::vector<std::vector<OptionValue>> OptionsThatMake(QV_ModelType* root, const Setup& s,
                                                      const std::vector<OptionSearch>& searches);
// A list of option values as alternatives, each option named once:
// "HOTOUTMODE=Dynamic or MODE=Dynamic", "HOTVALIDPHASES=Vapor-Liquid or
// Vapor-Liquid-Liquid".
std::string OptionsText(const std::vector<OptionValue>& options);
// The options of a list of option values as the root holds them now, each
// once: "HOTVALIDPHASES=Liquid-Only", "A=x and B=y".
std::string OptionsNow(QV_ModelType* root, const std::vector<OptionValue>& options);

// For a path that names no member because an array on its way holds no such
// element: what the array holds and the option values that give it the
// element ("HOTOUTVOL has no element 1 (it has none); HOTOUTVOL(1) exists
// with HOTOUTMODE=Dynamic or MODE=Dynamic"). "" for any other path. Each
// path's text, from one search for all of them (OptionsThatMake).
std::vector<std::string> MissingElements(QV_ModelType* root, const Setup& s, const std::vector<std::string>& paths);

// A line that names a member no array on its way holds yet: its place among
// the lines and the member's path.
struct AwaitingLine {
    size_t line;
    std::string path;
};
// Each such line followed by what would make its member exist (": " and
// MissingElements' text), where that is found: one search for all of them.
void AddWhatMakesThem(QV_ModelType* root, const Setup& s, std::vector<std::string>& lines,
                      const std::vector<AwaitingLine>& awaiting);

}  // namespace kvhost
