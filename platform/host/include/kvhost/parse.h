// Parsers of the texts a user gives the host (korvel-inspect's options, a
// test's configuration): each returns "" when the text reads, else what is
// wrong, and then the tool names the option and runs nothing. The lists
// they read are split by SplitList (kvhost/text.h).
#pragma once
#include "kvhost/inlets.h"
#include "kvhost/setup.h"

#include <map>
#include <string>
#include <vector>

namespace kvhost {

// "PORT", "PORT:NAME" or "PORT:NAME=PHASE": a stream connected to a port, or
// a named connection of a multi-stream port with its phase.
std::string ParseConnection(const std::string& text, Connection& out);
// "PATH=VALUE" or "STRUCTURE:PATH=VALUE" (a colon before any index names a
// global structure): a user value.
std::string ParseUserValue(const std::string& text, UserValue& out);
// "NAME=TYPE": a flowsheet structure of a model type of the library.
std::string ParseGlobalStructure(const std::string& text, GlobalStructure& out);
// "NAME=A,B,...": a named list (a component list, an option set).
std::string ParseNamedList(const std::string& text, NamedList& out);

// "IN_H:F=100,T=150,P=5,Z(WATER)=1,PHASES=Liquid-Only": an inlet port's
// state, added under the port's name (a port given twice is refused). F, T
// and P are needed; Z(C) are mole fractions; any other NAME is a variable
// of the port fixed as given ("ZM_NC(1,COAL)=1": an item ends at a comma
// outside parentheses).
std::string ParseInlet(const std::string& text, std::map<std::string, InletState>& out);
// "IN_H.T=160": a fixed value's path and its new number, added to the
// changes (a path given twice is refused).
std::string ParseChange(const std::string& text, std::vector<FixedChange>& out);
// "2:40": the end time of an integration (positive) and its number of
// steps (1 to 1000000).
std::string ParseIntegrate(const std::string& text, double& end, int& steps);

}  // namespace kvhost
