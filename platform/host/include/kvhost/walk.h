// The walk over the object tree below a model, and the paths that name what
// lies in it (lifecycle.cpp).
#pragma once
#include "duviza/standin.h"

#include <optional>
#include <string>
#include <vector>

namespace kvhost {

// The object tree below a model: every contained model, port, structure and
// array element that is itself a container, and every structure that a
// structure reference of one of them reaches (once, at depth 0: a structure
// belongs to the flowsheet; its path is the reference's).
struct Node {
    QV_ModelType* model;
    std::string path;  // "" for the root, "HOTSIDE", "SUB(1)", "OUTS_H.CONNECTION(A)"
    int depth;
};
std::vector<Node> Walk(QV_ModelType* root);
// A member's path below its object's ("HOTSIDE" and "T": "HOTSIDE.T"; ""
// and "T": "T"), and an array element's key as a path writes it ("A",
// "1,2"), as the walk and the names give them.
std::string JoinPath(const std::string& path, const std::string& name);
std::string ElementKey(const QV_Matrix& m, int i);

// Finds a member by a dotted path below a model ("T", "Y(A)", "SUB(1).T",
// "T.LOWER"); null when there is none.
QV_VarParamProp* FindByPath(QV_ModelType* root, const std::string& path);
// A path through a structure reference to a member of the structure
// ("HOTSIDE.CHEMISTRYNAME.METHOD"), which FindByPath does not follow: the
// reference's path, the name of the global structure it names, the rest of
// the path below the structure, and the structure where the reference
// reaches it (null where the flowsheet has none of that name). None where
// no reference lies on the path, or the flowsheet's structure of that name
// is of a type the reference does not take.
struct ThroughReference {
    std::string reference, structure, rest;
    QV_ModelType* reached = nullptr;
};
std::optional<ThroughReference> FindThroughReference(QV_ModelType* root, const std::string& path);
// The paths nearest to one that names no member, each segment that names
// nothing replaced by each of its nearest names ("HOTSIDE.TT" is
// "HOTSIDE.T"; "HOTSIDE.RHOO" is "HOTSIDE.RHO", "HOTSIDE.RHOL" or
// "HOTSIDE.RHOV"); none where no name is close.
std::vector<std::string> NearestPaths(QV_ModelType* root, const std::string& path);
// "; did you mean PATH?" (or "A or B") with those paths, "" where there is
// none.
std::string DidYouMeanPath(QV_ModelType* root, const std::string& path);

}  // namespace kvhost
