// What a test looks up and needs to find. A look-up that comes back empty
// fails the test that made it, naming what was missing at the line that
// asked, and ends that test; the run goes on with the next one, instead of
// stopping at a null dereference (a statement that moved, a member renamed).
#pragma once
#include "kvhost/walk.h"

#include <gtest/gtest.h>

#include <source_location>
#include <stdexcept>
#include <string>

namespace kvtest {

// What ends a test at a look-up that found nothing. GoogleTest catches it
// in the test body and reports it against the test, after the failure that
// names what was missing.
class NotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// *p, which the test needs: `what` names it should it be missing.
template <class T>
T& Found(T* p, const std::string& what, std::source_location at = std::source_location::current()) {
    if (p) return *p;
    ADD_FAILURE_AT(at.file_name(), static_cast<int>(at.line())) << "not found: " << what;
    throw NotFound("not found: " + what);
}

// The member, element or attribute at a path below a model, as a T (the
// reference form of LibraryTest::At).
template <class T = QV_VarParamProp>
T& FoundAt(QV_ModelType* m, const std::string& path, std::source_location at = std::source_location::current()) {
    QV_VarParamProp* p = kvhost::FindByPath(m, path);
    return Found(dynamic_cast<T*>(p), p ? path + " as the class the test takes it for" : path, at);
}

// The nth equation of that name (from 0) in a model's record, or null.
inline const QV_RecEquation* FindEquation(QV_ModelType* m, const std::string& name, int nth = 0) {
    for (const QV_RecEquation& e : m->Record().equations)
        if (e.name == name && nth-- == 0) return &e;
    return nullptr;
}

// The same equation, which the test needs.
inline const QV_RecEquation& FoundEquation(QV_ModelType* m, const std::string& name, int nth = 0,
                                           std::source_location at = std::source_location::current()) {
    const std::string what = nth ? "equation " + name + " #" + std::to_string(nth + 1) : "equation " + name;
    return Found(FindEquation(m, name, nth), what, at);
}

}  // namespace kvtest
