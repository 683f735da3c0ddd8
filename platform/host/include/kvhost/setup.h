// The set-up: values a user gives through the host, and a configuration as
// a user gives it before a model runs (setup.cpp); every step returns ""
// when done, else what is wrong (a line for each refused value or failed
// step: every one is tried). The texts a user gives for them are read by
// the parsers of kvhost/parse.h.
#pragma once
#include "duviza/standin.h"
#include "kvhost/lifecycle.h"
#include "kvhost/loader.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kvhost {

// A value set by the user through the host: never replaced by a model.
QV_AssignStatus SetUserValue(QV_VarParamProp& target, const QV_Value& v);
// Parses a user's text for a target (a number, a string, a set "{A,B}",
// Fixed/Free/Initial for a specification, a logical's word) and sets it as
// a user value; a text that is none of what the target takes is
// QV_ASSIGN_WRONG_KIND (UserRefusal says what it takes).
QV_AssignStatus SetUserText(QV_VarParamProp& target, const std::string& text);
// The value SetUserText reads from a user's text for a target, without
// setting it.
QV_AssignStatus ReadUserText(const QV_VarParamProp& target, const std::string& text, QV_Value& value);
// The words a logical parameter takes from a user (ignoring case): each
// pair's first is true, its second false.
inline constexpr std::pair<const char*, const char*> kLogicalWords[] = {{"true", "false"}, {"yes", "no"}, {"1", "0"}};
// Why a user's text for a target was refused, with what the target takes:
// the valid values of a string parameter, the range of an integer, the
// form of a number, a logical or a specification ("not one of the valid
// values; valid: Vapor-Only, Liquid-Only, ...").
std::string UserRefusal(const QV_VarParamProp& target, QV_AssignStatus s, const std::string& text);
// The valid values of a string parameter; none for any other target, and
// for one that takes any text. ValidValuesText: comma separated.
std::vector<std::string> ValidValues(const QV_VarParamProp& target);
std::string ValidValuesText(const QV_VarParamProp& target);
// Whether a string option holds `text`, read as the models read their
// options: ignoring case (SUValue::CompareCI), so "cocurrent" is
// "Cocurrent". False where there is no such option. Every test of an
// option's text in the host goes through it, so that the host never reads
// an option otherwise than the model it reports on.
bool OptionIs(const QV_STRINGPARAMETER* option, const std::string& text);
// The same for the option at a path below an object ("HOTSIDE.TRUECOMPS").
bool OptionIs(QV_ModelType* object, const std::string& path, const std::string& text);

// The option sets of the flowsheet's component lists ("SEGMENTS", ...).
const std::vector<std::string>& ComponentListOptions();

// A stream connected to a port below the model: a single port ("IN_H"), or
// a named connection of a multi-stream port ("OUTS_H:S1"), with the phase
// its owner gives that connection ("OUTS_H:S1=Liquid").
struct Connection {
    std::string port, name, phase;
};
// A user value for a member path below the model, or below the global
// structure `object` ("CHEM1:NRXN={1,2}").
struct UserValue {
    std::string object, path, text;
};
// A flowsheet structure of a model type of the library, kept under a name.
struct GlobalStructure {
    std::string name, type;
};
using NamedList = std::pair<std::string, std::vector<std::string>>;

// Connects a stream: a single port is connected; a multi-stream port makes
// the named connection (refused when it has one of that name).
std::string ConnectStream(QV_ModelType* root, const Connection& c);
// The phase of a multi-stream connection, a user value of the element of the
// port owner's array of texts over the port's connection names (once the
// owner sized it); a phase outside the valid list is refused.
std::string SetConnectionPhase(QV_ModelType* root, const Connection& c);
// Marks a variable, or every variable of a port, as matched with the stream
// variable across its connection.
std::string MatchVariables(QV_ModelType* root, const std::string& path);
// User values below an object; targets not there yet are tried again after
// the object sized its sets and arrays, while that makes progress. A path
// that names no member may name a flowsheet global.
std::string ApplyUserValues(QV_ModelType* root, const std::vector<UserValue>& values);
// The names of the component lists followed by the component lists of the
// objects below a model and their component-list members.
std::vector<std::string> FollowedLists(QV_ModelType* root);

struct Setup {
    bool haveComponents = false;
    std::vector<std::string> components;
    std::vector<NamedList> lists;    // named component lists
    std::vector<NamedList> options;  // option sets, by a name of ComponentListOptions
    std::vector<GlobalStructure> structures;
    std::vector<Connection> connections;
    std::vector<std::string> matched;  // variables or ports
    std::vector<UserValue> values;
    // The library's size rules (its models' ModelHooks::sizes; null: none),
    // and whether the host hands the platform their ranges
    // (HandIntegerRanges).
    const SizeRules* sizes = nullptr;
    bool sizeRanges = true;
    // The factory of the model being set up (null: none). With it, a value
    // for a member that does not exist is met with the option values that
    // make it exist, found on models it makes (kvhost/remedies.h).
    std::function<QV_ModelType*()> make;
    // The library the set-up's models come from (null: not given). With it,
    // a model a search makes beside the user's gets global structures of
    // its own, made as the user's were (MakeGlobalStructures), so that its
    // lifecycle leaves the user's as they were (FlowsheetApart).
    const Library* library = nullptr;
};
// The flowsheet part, before the model is made: the size ranges (as
// s.sizeRanges says), components, lists, option sets, and each global
// structure made, given its values, sized and kept.
std::string ConfigureFlowsheet(const Library& lib, const Setup& s);
// Each global structure of the set-up made, given its values, sized and kept
// by the flowsheet under its name (ConfigureFlowsheet's last step, once the
// set-up's names are checked).
std::string MakeGlobalStructures(const Library& lib, const Setup& s);
// The model part: connections, matched variables, user values and phases.
// With `settled`: whether the tree stands as a sizing that settled left it,
// nothing given since (a step that waited for a target found none), so that
// RunAssignments would only repeat a round that changes nothing.
std::string ConfigureModel(QV_ModelType* root, const Setup& s, bool* settled = nullptr);
// After the lifecycle: every component that an object's procedure calls
// are given is one the property routines know, every list given is
// followed and every global structure given is reached by the model, else
// the input went nowhere.
std::string CheckConfiguration(QV_ModelType* root, const Setup& s);
// The components the stand-in's property routines know (their databank;
// a formula names one too: "H2O").
std::vector<std::string> KnownComponents();

}  // namespace kvhost
