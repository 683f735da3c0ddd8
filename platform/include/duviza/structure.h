// Structure references: a string parameter whose value names a structure of
// the flowsheet, and which dereferences to that structure.
#pragma once
#include "duviza/model.h"
#include "duviza/view.h"

// The platform half of a reference; the model library's derived class says
// how to make a structure of its type and which structures are of it.
//
// Dereference looks the name up among the flowsheet's structures. A name
// that designates none gets a new structure from CreateStructure, kept by
// the flowsheet under that name (one reference, released by
// QV_Flowsheet::Reset), so that a reference always reaches something it can
// be renamed through. Null when the named structure is of another type
// (IsStructureOfType) or none could be made.
class DUVIZA_API QV_GlobalStructureRefBase : public QV_STRINGPARAMETER {
public:
    explicit QV_GlobalStructureRefBase(QV_ModelType* type);
    ~QV_GlobalStructureRefBase() override;
    QV_ModelType* Dereference();
    // A new structure of the reference's type without a reference taken, or
    // null.
    virtual QV_ModelType* CreateStructure() = 0;
    virtual bool IsStructureOfType(QV_ModelType* structure) = 0;
    virtual void RemoveActivityAndCancelDependencyForPropertiesControlledBy(QV_Containable* property);

private:
    QV_ModelType* m_type;
    QV_STANDIN_MEMBERS(QV_GlobalStructureRefBase)
};
