/*
 * Links structures to the references that name them in the flowsheet. A QV_StructureType keeps its
 * name in its own string parameter, but while m_via is set, assignments and v() go to that
 * reference instead. Dereference looks up the structure named by the reference's current value and
 * refuses one of another type. If none exists, it creates, names and registers one, then points
 * the structure back at the reference. The destructor clears those back-pointers, and atomic
 * counters record creations and refusals.
 */
#include "duviza/structure.h"
#include "duviza/standin/core.h"

#include <atomic>

namespace {
std::atomic<int> g_created{0}, g_refused{0};
}  // namespace

// ---------------------------------------------------------------------------
QV_StructureType::QV_StructureType(bool declare, QV_Container* container)
    : QV_ModelTypeEx(declare, container), m_name(false) {}
QV_StructureType::~QV_StructureType() = default;

// Only string values are accepted: a null value is refused without a record, and any other kind is
// recorded in the flowsheet as a wrong-kind assignment before being refused.
QV_AssignStatus QV_StructureType::Assign(QV_Value* v) {
    if (!v) return QV_ASSIGN_WRONG_KIND;
    if (v->Kind() != QV_ValueKind::String) {
        QV_Flowsheet::Get().Record(this, *v, QV_ASSIGN_WRONG_KIND, QV_Origin::Model);
        return QV_ASSIGN_WRONG_KIND;
    }
    // The reference's own assignment journals the value.
    return (m_via ? m_via : &m_name)->AssignFrom(*v, QV_Origin::Model);
}

// Returns the same parameter Assign writes to, so reads and writes agree while m_via is set.
QV_STRINGPARAMETER& QV_StructureType::v() { return m_via ? *m_via : m_name; }

// ---------------------------------------------------------------------------
QV_GlobalStructureRefBase::QV_GlobalStructureRefBase(QV_ModelType* type) : QV_STRINGPARAMETER(false), m_type(type) {}

QV_GlobalStructureRefBase::~QV_GlobalStructureRefBase() {
    // No structure may keep a way back to a reference that is gone.
    for (QV_Containable* c : QV_Flowsheet::Get().Structures())
        if (auto* s = dynamic_cast<QV_StructureType*>(c))
            if (s->ReachedThrough() == this) s->SetReachedThrough(nullptr);
}

QV_ModelType* QV_GlobalStructureRefBase::Dereference() {
    QV_Flowsheet& fs = QV_Flowsheet::Get();
    const std::string name = CurrentValue().String();
    auto* s = dynamic_cast<QV_ModelType*>(fs.Structure(name));
    // A structure of that name but another type yields null and counts as refused; no new one
    // replaces it.
    if (s && !IsStructureOfType(s)) {
        ++g_refused;
        return nullptr;
    }
    if (!s) {
        // A throwing CreateStructure is handled the same as one returning null, so callers only
        // ever see null.
        try {
            s = CreateStructure();
        } catch (...) {
            s = nullptr;
        }
        if (!s) return nullptr;
        ++g_created;
        // The new structure is referenced, named with the reference's value and stored under that
        // name, so later lookups find it instead of creating another.
        s->AddRef();
        s->SetNameInternal(name);
        fs.SetStructure(name, s);
    }
    if (auto* st = dynamic_cast<QV_StructureType*>(s)) st->SetReachedThrough(this);
    return s;
}

void QV_GlobalStructureRefBase::RemoveActivityAndCancelDependencyForPropertiesControlledBy(QV_Containable*) {}

int QV_GlobalStructureRefBase::Created() { return g_created.load(); }
int QV_GlobalStructureRefBase::Refused() { return g_refused.load(); }
