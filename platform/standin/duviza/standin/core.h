// The stand-in's own part of the object model: what the host, the tools
// and the tests use beside the platform interface (the flowsheet, the
// allocator's counters, the comparison of names).
#pragma once
#include "duviza/core.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Counters and a failure switch of the allocator, for tests and the host.
struct QV_AllocStats {
    std::uint64_t allocations;
    std::uint64_t frees;
    std::int64_t live;  // allocations - frees
    std::uint64_t bytes;     // requested by every allocation so far
    std::int64_t liveBytes;  // requested by the blocks not yet freed
};
DUVIZA_API QV_AllocStats QV_GetAllocStats();
// Make MyAllocate return null: after `after` more successful allocations
// (0 = at once); a negative value switches failing off.
DUVIZA_API void QV_SetAllocFailure(std::int64_t after);

// A use of a member past its operator* (QV_Flowsheet::DirectUses): the
// member's owner, the member, what was done with it ("read", "assigned",
// "LOWER", ...) and how often.
struct DUVIZA_API QV_DirectUse {
    // The owner: its record's id where it is a model (QV_Record::id; 0
    // otherwise), by which a host finds its path, and its name.
    std::uint64_t ownerId = 0;
    std::string owner;
    std::string member;
    std::string use;
    std::uint64_t count = 1;
    // "OWNER.MEMBER use" ("MEMBER use" where the owner has no name).
    std::string Text() const;
};

// Case-insensitive comparison as the platform does it (0 when equal).
DUVIZA_API int qv_stricmp(const char* a, const char* b);
// How many comparisons qv_stricmp has made: the work of the look-ups that
// compare names one by one, for tests that guard against scans.
DUVIZA_API std::uint64_t QV_NameComparisons();
// Work counters of the stand-in's sets and arrays, for tests that guard
// against scans: the set elements copied from one value into another (a
// copy of a value shares its elements; they are copied only where a value
// changes what another value still holds), and the array elements gone over
// when arrays follow their sets (each element kept, made or released) or
// hand a port setting to their elements.
DUVIZA_API std::uint64_t QV_SetElementsCopied();
DUVIZA_API std::uint64_t QV_ArrayElementSteps();
// The reads through the accessors of current values (the value accessors
// v() and the read-only ones fv() of the parameters, sets and set
// iterators) that models made while an operation of theirs ran, by the
// operation (QV_RecMissing::Pass: ExecuteAssignments, SetUpEquations,
// JacPattern), for tests that check which accessor each operation reads
// through. The stand-in's own reads are not counted.
struct QV_AccessorReads {
    std::uint64_t values[3];
    std::uint64_t readOnly[3];
};
DUVIZA_API QV_AccessorReads QV_GetAccessorReads();

DUVIZA_API const char* QV_SpecName(int spec);

// ---------------------------------------------------------------------------
// The flowsheet: what is shared between all models of one host session. It
// is the host's: a model library reaches none of it directly.
class QV_ModelType;
struct QV_JournalEntry {
    const QV_VarParamProp* target;
    QV_Value value;
    QV_AssignStatus status;
    QV_Origin origin;  // who assigned: a model statement or the user
    // The object whose operation ran (its assignments made a model value),
    // or null.
    const QV_ModelType* source;
};

// The declared range of the integer parameters of one name.
struct QV_IntegerRange {
    int lower;
    int upper;
};

class DUVIZA_API QV_Flowsheet {
public:
    // The one flowsheet of the process, made and destroyed by the platform.
    static QV_Flowsheet& Get();
    QV_Flowsheet(const QV_Flowsheet&) = delete;
    QV_Flowsheet& operator=(const QV_Flowsheet&) = delete;
    // Components of the default list, and option sets by name.
    void SetComponents(const std::vector<std::string>& comps);
    const std::vector<std::string>& Components() const { return m_components; }
    // Named component lists (compared ignoring case), followed by the
    // declared component-list members of that name; empty until given.
    void SetComponentList(const std::string& name, const std::vector<std::string>& comps);
    std::vector<std::string> ComponentList(const std::string& name) const;
    // A list as a set value (null or "" for the default list): its copies
    // share its elements, so that a list member follows it at the cost of
    // one reference and one comparison, whatever its size.
    const SUValue& ComponentListValue(const char* name) const;
    void SetOption(const std::string& name, const std::vector<std::string>& elements);
    SUValue Option(const char* name) const;
    // The valid range that the models declare for their integer parameters
    // of a name (compared ignoring case): a value outside it is refused
    // (QV_INTEGERPARAMETER). Kept until Reset.
    void SetIntegerRange(const std::string& name, int lower, int upper);
    const QV_IntegerRange* IntegerRange(const char* name) const;
    // A counter that rises whenever a set changes or an array gains or loses
    // an element; the host repeats SetDims/ExecuteAssignments until it stands.
    std::uint64_t StructureVersion() const { return m_version; }
    void BumpStructure() { ++m_version; }
    // Look-ups of missing array elements (Find returning null).
    std::uint64_t MissingFinds() const { return m_missing; }
    void CountMissingFind() { ++m_missing; }
    // Assignment journal (off unless switched on).
    void SetJournal(bool on);
    bool JournalOn() const { return m_journalOn; }
    void Record(const QV_VarParamProp* t, const QV_Value& v, QV_AssignStatus s, QV_Origin origin);
    const std::vector<QV_JournalEntry>& Journal() const { return m_journal; }
    void ClearJournal() { m_journal.clear(); }
    // Forgets the entries from `size` on (those a host recorded for itself).
    void TruncateJournal(size_t size);
    // The assignments refused because the target cannot hold the value (a
    // value outside a valid list or range, a set beyond its size limit, a
    // value of the wrong kind), from a model statement or a user: kept
    // whether the journal is on or not, until Reset.
    const std::vector<QV_JournalEntry>& Refusals() const { return m_refusals; }
    // Forgets the refusals from `size` on (those of models a host made for
    // itself beside the user's).
    void TruncateRefusals(size_t size);
    // The uses of a member declared with a platform class that went past
    // its operator* (read, assigned, sized over, bound or made a term as the
    // member itself), one entry for each owner, member and use, in the order
    // of their first use, with their counts; kept until Reset. Such a member
    // stands for an object of its own, which the host holds; a use of the
    // member itself reaches nothing the host sees.
    void RecordDirectUse(const QV_DirectUse& use);
    const std::vector<QV_DirectUse>& DirectUses() const { return m_directUses; }
    // Puts back a record taken before (DirectUses): a host that makes models
    // of its own beside the user's (to search for a hint) keeps their uses
    // out of the record it reports as the run's.
    void RestoreDirectUses(const std::vector<QV_DirectUse>& uses);
    // Global parameters by name (compared ignoring case), filled by the
    // global links: one object per name, whatever the number of links.
    // SetGlobal takes over one reference of the caller and releases an
    // object it replaces.
    QV_Containable* Global(const std::string& name) const;
    void SetGlobal(const std::string& name, QV_Containable* obj);
    int GlobalCount() const { return static_cast<int>(m_globals.size()); }
    // External properties by name, reached by the external links; the same
    // reference rule as for globals.
    QV_Containable* External(const std::string& name) const;
    void SetExternal(const std::string& name, QV_Containable* obj);
    // Structures by name (compared ignoring case), reached by structure
    // references; the same reference rule as for globals.
    QV_Containable* Structure(const std::string& name) const;
    void SetStructure(const std::string& name, QV_Containable* obj);
    std::vector<QV_Containable*> Structures() const;
    // The names the flowsheet holds globals, externals and structures under,
    // and the release of each object held under a name that a mark lacks: a
    // look-up that makes a model only to read it gives back what the model
    // put here, so that nothing it made outlives it.
    struct Mark {
        std::set<std::string> globals, externals, structures;
    };
    Mark Held() const;
    void ReleaseAddedSince(const Mark& mark);
    void Reset();  // forget everything (between tests)
    // How many resets the flowsheet has had: what is kept for the flowsheet
    // outside it (QV_CallerState) goes when this moves on.
    std::uint64_t Resets() const { return m_resets; }

private:
    QV_Flowsheet();
    ~QV_Flowsheet();
    std::vector<std::string> m_components;
    std::map<std::string, std::vector<std::string>> m_options;
    std::map<std::string, QV_IntegerRange> m_ranges;
    std::uint64_t m_version = 0;
    std::uint64_t m_resets = 0;
    std::uint64_t m_missing = 0;
    bool m_journalOn = false;
    std::vector<QV_JournalEntry> m_journal;
    std::vector<QV_JournalEntry> m_refusals;
    std::vector<QV_DirectUse> m_directUses;
    std::map<std::string, size_t> m_directUseAt;  // an entry's key: its index
    std::map<std::string, QV_Containable*> m_globals;
    std::map<std::string, QV_Containable*> m_externals;
    std::map<std::string, QV_Containable*> m_structures;
    std::map<std::string, std::vector<std::string>> m_lists;
    // The set values of the lists asked for so far, by upper-case name (the
    // default list apart); a list that changes gives up its value.
    mutable std::map<std::string, SUValue> m_listValues;
    mutable std::unique_ptr<SUValue> m_componentsValue;
};

