#include "duviza/standin/procedure.h"

#include "casefold.h"
#include "counters.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

int QV_OpArity(int code) {
    switch (code) {
#define QV_OPERATOR(name, number, arity, ...) case number: return arity;
#include "duviza/operators.def"
#undef QV_OPERATOR
        default: return -2;
    }
}

const char* QV_OpName(int code) {
    switch (code) {
#define QV_OPERATOR(name, number, ...) case number: return #name;
#include "duviza/operators.def"
#undef QV_OPERATOR
        default: return "?";
    }
}

std::string QV_IntKey(int i) { return std::to_string(i); }

// ---------------------------------------------------------------------------
QV_Container::QV_Container() = default;
QV_Container::~QV_Container() = default;

void QV_Container::AddDeclared(QV_Containable* p) { m_props.push_back(p); }

QV_Containable* QV_Container::FindProperty(const char* name) const {
    for (auto* p : m_props)
        if (qv_stricmp(p->Name(), name) == 0) return p;
    return nullptr;
}

void QV_Container::InitialiseInternalIndexSet(QV_Set& set, QV_Value* value, int pass) {
    const QV_SetValue empty;
    const SUValue& v = value ? value->Set() : empty;
    if (v.SetSize() > QV_Set::kMaxElements) {
        // Too many elements for a set: refused as an assigned value of that
        // size is, and the set keeps what it holds.
        QV_Flowsheet::Get().Record(&set, *value, QV_ASSIGN_INVALID, QV_Origin::Model);
    } else {
        set.SetInternal(v, value);
    }
    if (auto* m = dynamic_cast<QV_ModelType*>(this))
        m->Record().indexInits.push_back(
            {set.Name(), value ? value->Statement() : 0, pass, set.Count(), value ? value->First() : 0u});
}

// ---------------------------------------------------------------------------
QV_ModelExtensions::~QV_ModelExtensions() = default;

int QV_ModelType::m_stLastGroup = 0;

namespace {
// The object whose model operation runs, and which pass of it.
QV_ModelType* g_running = nullptr;
QV_RecMissing::Pass g_pass = QV_RecMissing::Assignments;

// The group that a SetUpEquations registered last, with the object's
// non-zero count at that moment: a procedure call's CountEquations
// registers its group, and the model then adds the call's non-zeros.
struct LastGroup {
    QV_ModelType* model = nullptr;
    size_t event = 0;
    int nonZeros = 0;
};
LastGroup g_lastGroup;

void Run(QV_ModelType* m, QV_RecMissing::Pass pass) {
    g_running = m;
    g_pass = pass;
}
}  // namespace

QV_ModelType::QV_ModelType(bool, QV_Container*) : m_rec(new QV_Record), m_procRec(new QV_ProcRecord) {
    static std::atomic<std::uint64_t> ids{0};
    m_rec->id = ++ids;
    m_components.StandApartInBase(this);
}
QV_ModelType::~QV_ModelType() {
    if (g_running == this) g_running = nullptr;
    if (g_lastGroup.model == this) g_lastGroup = LastGroup();
}

QV_ModelType* QV_ModelType::Running() { return g_running; }
void QV_ModelType::EndOperation() { g_running = nullptr; }

QV_COMPONENTLISTNAME& QV_ModelType::ComponentList() { return m_components; }

void QV_ModelType::NoteProcedureCount(int equations) {
    QV_ModelType* m = g_lastGroup.model;
    if (!m) return;
    QV_Record& r = *m->m_rec;
    // Only right after the group, in the same SetUpEquations.
    if (r.mode != QV_Record::Setup || r.setup.size() != g_lastGroup.event + 1 ||
        r.setup[g_lastGroup.event].kind != QV_Event::Group)
        return;
    const long long nonZeros = static_cast<long long>(m->m_nNonZeros) - g_lastGroup.nonZeros;
    m->m_procRec->AddCount({g_lastGroup.event, r.setup[g_lastGroup.event].group, equations, nonZeros});
    g_lastGroup = LastGroup();
}

QV_Record& QV_ModelType::Record() { return *m_rec; }
const QV_Record& QV_ModelType::Record() const { return *m_rec; }
QV_ProcRecord& QV_ModelType::ProcRecord() { return *m_procRec; }
const QV_ProcRecord& QV_ModelType::ProcRecord() const { return *m_procRec; }

void QV_ModelType::Construct() {}
void QV_ModelType::SetDims() {}
const char* QV_ModelType::QV_DefaultDESCRIPTION() const { return ""; }
bool QV_ModelType::ContainerDerivesFrom(const char*) { return false; }

int QV_ModelType::JacPattern(long long*&, long long*&, QV_EquationType**) { return 0; }
int QV_ModelType::Jacobian(double*, int, int) { return 0; }
int QV_ModelType::Residuals(double*, int, int) { return 0; }
long QV_ModelType::ExecuteAssignments(int first, int second) {
    Run(this, QV_RecMissing::Assignments);
    m_rec->ClearMissing(QV_RecMissing::Assignments);
    m_rec->lastStatement = 0;
    m_rec->baseAssignFirst = first;
    m_rec->baseAssignSecond = second;
    ++m_rec->baseAssignCalls;
    return 0;
}
int QV_ModelType::SetUpEquations() {
    Run(this, QV_RecMissing::Setup);
    m_rec->ClearSetup();
    m_procRec->ClearSetup();
    m_rec->mode = QV_Record::Setup;
    m_nNonZeros = 0;
    return 0;
}
const unsigned short* QV_ModelType::Script(const unsigned short*, int) { return nullptr; }
int QV_ModelType::PortCount(bool) { return 0; }
QV_Containable* QV_ModelType::GetPort(int&, bool) { return nullptr; }

int QV_ModelType::MaxGroupNo() {
    int g = m_stLastGroup;
    for (const auto& ev : m_rec->setup)
        if (ev.kind == QV_Event::Group) g = std::max(g, ev.group);
    return g;
}

void QV_ModelType::AddEquation(const char* name, int& n, int group) {
    QV_Record& r = *m_rec;
    QV_RecEquation eq;
    eq.index = n;
    eq.name = name ? name : "";
    eq.group = group;
    if (r.openConditional >= 0) {
        eq.conditional = r.openConditional;
        eq.alternative = r.phase == 2 ? 2 : 1;
        if (r.phase == 1) r.faults.push_back("equation registered inside a condition");
        r.conditionals[static_cast<size_t>(r.openConditional)].equations[eq.alternative - 1].push_back(
            static_cast<int>(r.equations.size()));
    }
    // The stream of the equation before is complete: it gives up the room
    // it grew into (a record holds millions of tokens).
    if (!r.equations.empty()) r.equations.back().tokens.shrink_to_fit();
    r.equations.push_back(std::move(eq));
    r.pattern.push_back({QV_Event::Group, group, nullptr, n});
    ++n;
}

void QV_ModelType::SetGroupLimits(int group) {
    m_rec->setup.push_back({QV_Event::Group, group, nullptr, 0});
    g_lastGroup = {this, m_rec->setup.size() - 1, m_nNonZeros};
}

void QV_ModelType::AddNonZero(QV_VarParam& v) {
    m_rec->setup.push_back({QV_Event::NonZero, 0, &v, 0});
    ++m_nNonZeros;
}

// AddConditional closes one alternative. In JacPattern the first call comes
// before AddCondExpress (which opens the record of the conditional), the
// second after the second alternative.
void QV_ModelType::AddConditional() {
    QV_Record& r = *m_rec;
    // Both operations use this call; the record knows which one is running
    // (the base SetUpEquations and ResetExpressions switch it).
    if (r.mode == QV_Record::Setup) {
        r.setup.push_back({QV_Event::Conditional, 0, nullptr, 0});
        return;
    }
    r.pattern.push_back({QV_Event::Conditional, 0, nullptr, 0});
    if (r.openConditional >= 0 && r.phase == 2) {
        r.openConditional = -1;
        r.phase = 0;
    }
}

int QV_ModelType::SetLocalEqnCount(int n) {
    m_rec->localEqnCount = n;
    return n;
}

// ---------------------------------------------------------------------------
QV_ModelTypeEx::QV_ModelTypeEx(bool declare, QV_Container* c) : QV_ModelType(declare, c) {}
QV_ModelTypeEx::~QV_ModelTypeEx() = default;

int QV_ModelTypeEx::Compatibility() { return 6; }

void QV_ModelTypeEx::ResetExpressions() {
    Run(this, QV_RecMissing::Pattern);
    m_rec->ClearPattern();
    m_procRec->ClearPattern();
    m_rec->mode = QV_Record::Pattern;
    ++m_rec->resets;
    // The pattern holds about one event per group and non-zero that
    // SetUpEquations registered: room for them at once, rather than copying
    // the events over at every doubling.
    m_rec->pattern.reserve(m_rec->setup.size() + static_cast<size_t>(std::max(0, m_nNonZeros)));
    // About one equation per index SetUpEquations counted.
    m_rec->equations.reserve(static_cast<size_t>(std::max(0, m_rec->localEqnCount)));
}

// A new token at the end of the stream of index e, made in place (a call's
// equations hold outputs × inputs of them): the condition's while a
// conditional reads its condition, else the latest equation's of that
// index. Null, with a fault, when no equation has that index.
namespace {
QV_Token* NewToken(QV_Record& r, QV_Token::Kind kind, int e) {
    std::vector<QV_Token>* stream = nullptr;
    if (r.openConditional >= 0 && r.phase == 1) {
        auto& c = r.conditionals[static_cast<size_t>(r.openConditional)];
        if (e != c.conditionIndex) r.faults.push_back("condition token with index " + std::to_string(e));
        stream = &c.condition;
    } else {
        for (auto it = r.equations.rbegin(); it != r.equations.rend() && !stream; ++it)
            if (it->index == e) stream = &it->tokens;
    }
    if (!stream) {
        r.faults.push_back("token for unregistered equation index " + std::to_string(e));
        return nullptr;
    }
    QV_Token& t = stream->emplace_back();
    t.kind = kind;
    return &t;
}
}  // namespace

void QV_ModelTypeEx::AddOp(EOp op, int e) {
    if (QV_Token* t = NewToken(*m_rec, QV_Token::Op, e)) t->op = static_cast<int>(op);
}

void QV_ModelTypeEx::AddTerm(double v, int e) {
    if (QV_Token* t = NewToken(*m_rec, QV_Token::Real, e)) t->real = v;
}

void QV_ModelTypeEx::AddTerm(int v, int e) {
    if (QV_Token* t = NewToken(*m_rec, QV_Token::Int, e)) t->integer = v;
}

namespace {
// Pattern entries go to the host's buffers; the host installs their ends.
thread_local long long* g_rowsEnd = nullptr;
}  // namespace

void QV_SetPatternBufferEnd(long long* rowsEnd) { g_rowsEnd = rowsEnd; }

void QV_ModelTypeEx::AddTerm(QV_VarParam& v, long long*& rows, long long*& cols, int e) {
    v.Reached("made a term");
    if (auto* d = dynamic_cast<QV_Derivative*>(&v); d && d->Variable()) d->Variable()->Reached("made a term");
    m_rec->pattern.push_back({QV_Event::Term, 0, &v, e});
    if (QV_Token* t = NewToken(*m_rec, QV_Token::Var, e)) t->var = &v;
    // Pattern entries only for equation terms, not for condition operands.
    if (m_rec->openConditional >= 0 && m_rec->phase == 1) return;
    if (rows && cols && (!g_rowsEnd || rows < g_rowsEnd)) {
        *rows++ = e;
        *cols++ = reinterpret_cast<long long>(&v);
    } else if (rows) {
        m_rec->faults.push_back("pattern buffer overflow");
    }
}

// Operands the library does not use are kept as a text.
void QV_ModelTypeEx::AddTerm(QV_StrSetValue& v, int e) {
    if (QV_Token* t = NewToken(*m_rec, QV_Token::Other, e)) t->text = QV_SharedText(v.Text().c_str());
}
void QV_ModelTypeEx::AddTerm(QV_IntSetValue& v, int e) {
    if (QV_Token* t = NewToken(*m_rec, QV_Token::Other, e)) t->text = QV_SharedText(v.Text().c_str());
}
void QV_ModelTypeEx::AddTerm(QV_SetValue& v, int e) {
    if (QV_Token* t = NewToken(*m_rec, QV_Token::Other, e)) t->text = QV_SharedText(v.Text().c_str());
}
void QV_ModelTypeEx::AddTerm(QV_SpecType v, int e) {
    if (QV_Token* t = NewToken(*m_rec, QV_Token::Other, e)) t->text = QV_SharedText(QV_SpecName(v));
}
void QV_ModelTypeEx::AddTerm(const char* v, int e) {
    if (QV_Token* t = NewToken(*m_rec, QV_Token::Other, e)) t->text = QV_SharedText(v);
}
void QV_ModelTypeEx::AddTerm(QV_IntegerSetIter&, long long*&, long long*&, int e) {
    if (QV_Token* t = NewToken(*m_rec, QV_Token::Other, e)) t->text = QV_SharedText("<integer set iterator>");
}
void QV_ModelTypeEx::AddTerm(QV_StringSetIter&, long long*&, long long*&, int e) {
    if (QV_Token* t = NewToken(*m_rec, QV_Token::Other, e)) t->text = QV_SharedText("<string set iterator>");
}

void QV_ModelTypeEx::AddCondExpress(int first, const char* name, int flag) {
    QV_Record& r = *m_rec;
    if (r.openConditional >= 0) r.faults.push_back("nested AddCondExpress");
    QV_RecConditional c;
    c.first = first;
    c.name = name ? name : "";
    c.flag = flag;
    // The first alternative: the equations from index `first` on that were
    // registered since the last conditional closed.
    int ci = static_cast<int>(r.conditionals.size());
    for (size_t i = 0; i < r.equations.size(); ++i) {
        auto& eq = r.equations[i];
        if (eq.conditional < 0 && eq.index >= first) {
            eq.conditional = ci;
            eq.alternative = 1;
            c.equations[0].push_back(static_cast<int>(i));
        }
    }
    c.conditionIndex = c.equations[0].empty() ? first - 1 : r.equations[static_cast<size_t>(c.equations[0].back())].index;
    r.conditionals.push_back(c);
    r.openConditional = ci;
    r.phase = 1;
    r.pattern.push_back({QV_Event::CondExpress, 0, nullptr, first});
}

void QV_ModelTypeEx::EndCondExpress(int e) {
    QV_Record& r = *m_rec;
    if (r.openConditional < 0 || r.phase != 1) {
        r.faults.push_back("EndCondExpress without AddCondExpress");
        return;
    }
    r.conditionals[static_cast<size_t>(r.openConditional)].endIndex = e;
    r.phase = 2;
    r.pattern.push_back({QV_Event::EndCond, 0, nullptr, e});
}

void QV_ModelTypeEx::Linearity() {}
void QV_ModelTypeEx::Evaluate() {}
void QV_ModelTypeEx::ConcatLists() {}
// Marks equation e as the residual of a procedure's output element. The
// equation object registered the same already; a disagreement is a fault.
void QV_ModelTypeEx::AddProcExpression(QV_ProcedureType* p, int element, int e, const char*) {
    QV_Record& r = *m_rec;
    for (size_t i = r.equations.size(); i-- > 0;) {
        if (r.equations[i].index != e) continue;
        const QV_ProcedureEquationType* eq = m_procRec->EquationAt(i);
        if (!eq || eq->Procedure() != p || eq->ElementNumber() != element)
            r.faults.push_back("procedure expression for equation " + std::to_string(e) +
                               " does not match its equation object");
        // Its stream is a term of the output and one of each solver input:
        // room for them at once, rather than moving the tokens at every
        // doubling (a call's equations together hold outputs × inputs).
        if (p && p->SolverInputCount() > 0)
            r.equations[i].tokens.reserve(1 + static_cast<size_t>(p->SolverInputCount()));
        return;
    }
    r.faults.push_back("procedure expression for unregistered equation index " + std::to_string(e));
}

void QV_ModelTypeEx::AddProcCall(QV_ProcedureType* p, int group) {
    // The call's arguments are read whenever it is evaluated, which a pass
    // may never do: a member bound as itself, not as the object its
    // operator* gives, is recorded here, where the call is handed over.
    if (p)
        for (long long i = 0, n = p->VariableInputCount() + p->OutputCount(); i < n; ++i)
            if (const QV_VarParam* e = p->Element(i)) e->Reached("bound as a procedure argument");
    m_procRec->AddCall(p, group, m_rec->pattern.size());
}

// The equation object's name takes the place of a name; the record takes
// over the object's reference.
void QV_ModelType::AddEquation(QV_EquationType* eq, int& n, int group) {
    if (!eq) {
        m_rec->faults.push_back("null equation object");
        return;
    }
    const size_t before = m_rec->pattern.size();
    AddEquation(eq->DisplayName(), n, group);
    m_procRec->AddEquationObject(m_rec->equations.size() - 1, eq, before);
}

void QV_ModelTypeEx::GroupVars() {}
void QV_ModelTypeEx::ActivityPattern() {}
void QV_ModelTypeEx::JacEx() {}

// ---------------------------------------------------------------------------
namespace {
std::atomic<std::uint64_t> g_arraySteps{0};
}  // namespace

std::uint64_t QV_ArrayElementSteps() { return g_arraySteps.load(std::memory_order_relaxed); }
void qv_internal::CountArraySteps(std::uint64_t n) { g_arraySteps.fetch_add(n, std::memory_order_relaxed); }

namespace {
// Reads through v and through fv, by the model operation that made them.
std::atomic<std::uint64_t> g_valueReads[3]{}, g_readOnlyReads[3]{};
}  // namespace

void qv_internal::CountAccessorRead(bool readOnly) {
    if (!g_running) return;
    (readOnly ? g_readOnlyReads : g_valueReads)[g_pass].fetch_add(1, std::memory_order_relaxed);
}

QV_AccessorReads QV_GetAccessorReads() {
    QV_AccessorReads r{};
    for (int p = 0; p < 3; ++p) {
        r.values[p] = g_valueReads[p].load(std::memory_order_relaxed);
        r.readOnly[p] = g_readOnlyReads[p].load(std::memory_order_relaxed);
    }
    return r;
}

QV_Matrix::QV_Matrix() = default;

QV_Matrix::~QV_Matrix() {
    for (QV_Set* s : m_sets)
        if (s) s->RemoveArray(this);
    for (auto& e : m_elems)
        if (e.obj) e.obj->Release();
}

int QV_Matrix::ElementCount() const {
    Follow();
    Compact();
    return static_cast<int>(m_elems.size());
}

void QV_Matrix::Compact() const {
    if (m_holes == 0) return;
    auto* self = const_cast<QV_Matrix*>(this);
    std::vector<Elem>& elems = self->m_elems;
    elems.erase(std::remove_if(elems.begin(), elems.end(), [](const Elem& e) { return !e.obj; }), elems.end());
    self->m_holes = 0;
    self->Reindex();
}

// A set that goes away leaves its elements as they are; the next SetDim
// gives the array its sets anew.
void QV_Matrix::SetDestroyed(QV_Set* set) {
    for (QV_Set*& s : m_sets)
        if (s == set) s = nullptr;
}

// Growth and names given up are followed element by element only while
// they are all that happened to the one set since the last Sync.
void QV_Matrix::SetChanged(const QV_Set* set, bool grew) {
    const bool alone = m_sets.size() == 1 && m_sets[0] == set;
    m_change = alone && grew && (m_change == Change::None || m_change == Change::Grown) ? Change::Grown : Change::Other;
}

void QV_Matrix::SetErased(const QV_Set* set, const char* name) {
    const bool alone = m_sets.size() == 1 && m_sets[0] == set;
    if (alone && (m_change == Change::None || m_change == Change::Erased)) {
        m_change = Change::Erased;
        m_erased.push_back(name ? name : "");
    } else {
        m_change = Change::Other;
    }
}

void QV_Matrix::Follow() const {
    if (m_change == Change::None) return;
    for (QV_Set* s : m_sets)
        if (!s) return;
    // The elements are the array's state, not its identity: a look-up on a
    // const array may still bring them in line with its sets.
    const_cast<QV_Matrix*>(this)->Sync();
}

QV_Set* QV_Matrix::DimSet(int i) const { return i >= 0 && i < Dimensions() ? m_sets[static_cast<size_t>(i)] : nullptr; }

int QV_Matrix::NewElements() { return 0; }
void QV_Matrix::CreateMissingArrayElement(const char*) {}

namespace {
bool g_sizingHeld = false;
}  // namespace

void QV_Matrix::HoldSizing(bool on) { g_sizingHeld = on; }

void QV_Matrix::ReleaseSets() {
    for (QV_Set* s : m_sets)
        if (s) s->RemoveArray(this);
    m_sets.clear();
    m_change = Change::None;
    m_erased.clear();
    std::vector<Elem> old = std::move(m_elems);
    m_elems.clear();
    m_holes = 0;
    m_complete = false;
    m_oversized = false;
    Reindex();
    bool changed = false;
    for (auto& e : old)
        if (e.obj) {
            e.obj->Release();
            changed = true;
        }
    if (changed) QV_Flowsheet::Get().BumpStructure();
}

long long QV_Matrix::Combinations() const {
    if (m_sets.empty()) return 0;
    long long combinations = 1;
    for (QV_Set* s : m_sets)
        combinations = s ? std::min<long long>(combinations * s->Value().SetSize(), kMaxCombinations + 1) : 0;
    return combinations;
}

void QV_Matrix::SetDimSets(const std::vector<QV_Set*>& sets) {
    if (sets == m_sets) {
        // The same sets, none changed since a Sync that made every element:
        // the elements are in line already (the sets know the array).
        if (m_change == Change::None && m_complete) return;
    } else {
        for (QV_Set* s : m_sets)
            if (s) s->RemoveArray(this);
        m_sets = sets;
        for (QV_Set* s : m_sets) {
            s->Reached("sized over");
            s->AddArray(this);
        }
        m_change = Change::Other;
    }
    if (g_sizingHeld) {
        // Followed at the next look-up, as after a change of a set.
        if (m_change == Change::None) m_change = Change::Other;
        return;
    }
    Sync();
}

namespace {
// An element's key is held as its parts, each ended by a NUL (which no part
// holds): one text, which for the short keys of most arrays needs no block
// of its own.
template <class Parts>
std::string JoinedKey(const Parts& parts) {
    std::string out;
    for (const auto& part : parts) {
        out += part;
        out += '\0';
    }
    return out;
}

// The parts of a held key joined by commas: the element's name.
std::string KeyText(const std::string& key) {
    std::string s = key.empty() ? key : key.substr(0, key.size() - 1);
    for (char& c : s)
        if (c == '\0') c = ',';
    return s;
}

// The index key of a held key: its parts case-folded, so that keys of
// different parts never meet.
std::string IndexKey(const std::string& key) {
    std::string out = key;
    for (char& c : out) c = qv_internal::Fold(c);
    return out;
}

std::size_t Hash(const std::string& folded) { return std::hash<std::string>{}(folded); }

// Whether the index key of a held key is `folded`.
bool HasIndexKey(const std::string& key, const std::string& folded) {
    if (key.size() != folded.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i)
        if (qv_internal::Fold(key[i]) != folded[i]) return false;
    return true;
}

// Whether two held keys have the same index key.
bool SameIndexKey(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (qv_internal::Fold(a[i]) != qv_internal::Fold(b[i])) return false;
    return true;
}

// A slot of the index: the upper half of a key's hash and 1 + the position
// of its first element; 0 is an empty slot.
constexpr std::uint64_t kPositionBits = 0xFFFFFFFFu;
constexpr std::uint64_t kHashBits = ~kPositionBits;
int SlotPosition(std::uint64_t slot) { return static_cast<int>(slot & kPositionBits) - 1; }
std::uint64_t SlotOf(std::size_t hash, std::size_t position) {
    return (static_cast<std::uint64_t>(hash) & kHashBits) | (position + 1);
}
}  // namespace

// Brings the elements in line with the current sets: one element per
// combination of set elements, in set order. Where the one set only grew at
// its end, or only gave up names, since a Sync that made every element,
// just the elements concerned are made or released; otherwise every
// combination is gone over.
void QV_Matrix::Sync() {
    const Change change = m_change;
    m_change = Change::None;
    std::vector<std::string> erased = std::move(m_erased);
    m_erased.clear();
    if (m_complete && m_sets.size() == 1 && change == Change::Grown) return Grow();
    if (m_complete && m_sets.size() == 1 && change == Change::Erased) return Shrink(erased);
    SyncAll();
}

// New elements come from the library's element factory, vanished ones are
// released. An element the factory cannot make (null, or an exception) stays
// missing and is counted; the array stays whole either way. A combination
// keeps the element of its key (compared ignoring case); where a set names
// an element twice (in two cases), each combination keeps one element of
// that key, in order.
// An array over several sets is bounded as a set's value is: more
// combinations than kMaxCombinations make no element at all (every
// look-up is a missing find) until the sets shrink, instead of a sizing that
// grows with the product of the sets beyond what memory holds.
void QV_Matrix::SyncAll() {
    long long combinations = 1;
    for (QV_Set* s : m_sets)
        combinations = std::min<long long>(combinations * s->Value().SetSize(), kMaxCombinations + 1);
    m_oversized = m_sets.size() > 1 && combinations > kMaxCombinations;
    if (m_sets.empty() || m_oversized) combinations = 0;
    const size_t count = static_cast<size_t>(combinations);
    qv_internal::CountArraySteps(count + m_elems.size());
    std::vector<Elem> old = std::move(m_elems);
    m_elems.clear();
    m_holes = 0;
    m_elems.reserve(count);
    // Per slot, the next element of its key that no combination took yet
    // (-2: the first one); per new element, the old one it is (-1: made).
    std::vector<int> unused(m_slots.size(), -2);
    std::vector<int> source;
    source.reserve(count);
    bool changed = false;
    // The combinations in set order, the last set's element turning
    // fastest, one key at a time.
    std::vector<const SUValue*> values;
    for (QV_Set* s : m_sets) values.push_back(&s->Value());
    std::vector<int> at(m_sets.size(), 0);
    for (size_t c = 0; c < count; ++c) {
        if (c > 0)
            for (size_t d = at.size(); d-- > 0;) {
                if (++at[d] < values[d]->SetSize()) break;
                at[d] = 0;
            }
        std::string k;
        for (size_t d = 0; d < at.size(); ++d) {
            k += values[d]->KeyAt(at[d]);
            k += '\0';
        }
        const std::string folded = IndexKey(k);
        const std::size_t hash = Hash(folded);
        const long slot = Probe(hash, [&](int p) { return HasIndexKey(old[static_cast<size_t>(p)].key, folded); });
        if (slot >= 0 && m_slots[static_cast<size_t>(slot)] != 0) {
            int& p = unused[static_cast<size_t>(slot)];
            if (p == -2) p = SlotPosition(m_slots[static_cast<size_t>(slot)]);
            if (p >= 0) {
                Elem& e = old[static_cast<size_t>(p)];
                source.push_back(p);
                p = e.next;
                m_elems.push_back({{}, e.obj, hash, -1});
                e.obj = nullptr;
                continue;
            }
        }
        if (Append(std::move(k), hash)) {
            source.push_back(-1);
            changed = true;
        }
    }
    // The kept elements take their keys along once no look-up reads them.
    for (size_t i = 0; i < m_elems.size(); ++i)
        if (source[i] >= 0) m_elems[i].key = std::move(old[static_cast<size_t>(source[i])].key);
    for (auto& e : old)
        if (e.obj) {
            e.obj->Release();
            changed = true;
        }
    m_complete = m_elems.size() == count;
    Reindex();
    if (changed) QV_Flowsheet::Get().BumpStructure();
}

// The one set grew at its end: an element for each new set element.
void QV_Matrix::Grow() {
    const SUValue& v = m_sets[0]->Value();
    const size_t from = m_elems.size();
    const int held = static_cast<int>(from) - m_holes;
    bool changed = false;
    for (int i = held; i < v.SetSize(); ++i) {
        std::string key = v.KeyAt(i) + '\0';
        const std::size_t hash = Hash(IndexKey(key));
        if (Append(std::move(key), hash)) {
            IndexLast();
            changed = true;
        }
    }
    qv_internal::CountArraySteps(m_elems.size() - from);
    m_complete = m_elems.size() - static_cast<size_t>(m_holes) == static_cast<size_t>(v.SetSize());
    if (changed) QV_Flowsheet::Get().BumpStructure();
}

// The one set gave up names: their elements are released and leave the
// index; their places close up later, all at once (Compact).
void QV_Matrix::Shrink(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const std::string folded = IndexKey(name + '\0');
        const long slot = Probe(Hash(folded), [&](int p) { return HasIndexKey(m_elems[static_cast<size_t>(p)].key, folded); });
        // Every name had its elements (the array made all of them); anything
        // else is followed by going over every combination.
        if (slot < 0 || m_slots[static_cast<size_t>(slot)] == 0) return SyncAll();
        for (int p = SlotPosition(m_slots[static_cast<size_t>(slot)]); p >= 0;) {
            Elem& e = m_elems[static_cast<size_t>(p)];
            e.obj->Release();
            e.obj = nullptr;
            e.key = {};
            ++m_holes;
            qv_internal::CountArraySteps(1);
            p = e.next;
        }
        Unslot(static_cast<size_t>(slot));
    }
    QV_Flowsheet::Get().BumpStructure();
}

// Makes the element of a key through the library's factory and puts it at
// the end (without indexing it).
bool QV_Matrix::Append(std::string key, std::size_t hash) {
    QV_Type* obj = nullptr;
    try {
        obj = CreateElement();
    } catch (...) {
        obj = nullptr;
    }
    if (!obj) {
        ++m_createFailures;
        return false;
    }
    obj->AddRef();
    obj->SetNameInternal(KeyText(key));
    ApplyPortSettings(obj);
    m_elems.push_back({std::move(key), obj, hash, -1});
    return true;
}

template <class Same>
long QV_Matrix::Probe(std::size_t hash, Same same) const {
    if (m_slots.empty()) return -1;
    const size_t mask = m_slots.size() - 1;
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
        const std::uint64_t v = m_slots[s];
        if (v == 0) return static_cast<long>(s);
        if ((v & kHashBits) == (static_cast<std::uint64_t>(hash) & kHashBits) && same(SlotPosition(v)))
            return static_cast<long>(s);
    }
}

// The index of the elements as they stand: at most half the slots in use,
// each key's slot naming its first element, and from each element the next
// one of its key.
void QV_Matrix::Reindex() {
    size_t capacity = 0;
    if (!m_elems.empty())
        for (capacity = 8; capacity < 2 * m_elems.size();) capacity *= 2;
    m_slots.assign(capacity, 0);
    for (size_t i = m_elems.size(); i-- > 0;) {
        Elem& e = m_elems[i];
        std::uint64_t& slot = m_slots[static_cast<size_t>(
            Probe(e.hash, [&](int p) { return SameIndexKey(m_elems[static_cast<size_t>(p)].key, e.key); }))];
        e.next = slot ? SlotPosition(slot) : -1;
        slot = SlotOf(e.hash, i);
    }
}

// Indexes the last element: the last of its key's elements, or the first.
// The table doubles when it would be more than half full.
void QV_Matrix::IndexLast() {
    if (2 * m_elems.size() > m_slots.size()) {
        if (m_holes) return Compact();
        return Reindex();
    }
    const size_t last = m_elems.size() - 1;
    Elem& e = m_elems[last];
    std::uint64_t& slot = m_slots[static_cast<size_t>(
        Probe(e.hash, [&](int p) { return SameIndexKey(m_elems[static_cast<size_t>(p)].key, e.key); }))];
    e.next = -1;
    if (!slot) {
        slot = SlotOf(e.hash, last);
        return;
    }
    int p = SlotPosition(slot);
    while (m_elems[static_cast<size_t>(p)].next >= 0) p = m_elems[static_cast<size_t>(p)].next;
    m_elems[static_cast<size_t>(p)].next = static_cast<int>(last);
}

// Empties a slot of the index; the slots after it that the empty one would
// cut off from their key's home move up (linear probing keeps every key
// between its home and the first empty slot).
void QV_Matrix::Unslot(size_t slot) {
    const size_t mask = m_slots.size() - 1;
    size_t hole = slot;
    for (size_t j = (slot + 1) & mask; m_slots[j] != 0; j = (j + 1) & mask) {
        const size_t home = m_elems[static_cast<size_t>(SlotPosition(m_slots[j]))].hash & mask;
        if (((j - home) & mask) >= ((j - hole) & mask)) {
            m_slots[hole] = m_slots[j];
            hole = j;
        }
    }
    m_slots[hole] = 0;
}

QV_Type* QV_Matrix::Indexed(const std::string& folded) const {
    const long slot = Probe(Hash(folded), [&](int p) { return HasIndexKey(m_elems[static_cast<size_t>(p)].key, folded); });
    if (slot >= 0 && m_slots[static_cast<size_t>(slot)] != 0)
        return m_elems[static_cast<size_t>(SlotPosition(m_slots[static_cast<size_t>(slot)]))].obj;
    return nullptr;
}

QV_Type* QV_Matrix::ElementOf(const std::vector<std::string>& key) const {
    Follow();
    return Indexed(IndexKey(JoinedKey(key)));
}

std::vector<std::string> QV_Matrix::KeyAt(int i) const {
    std::vector<std::string> parts;
    const std::string& key = m_elems[static_cast<size_t>(i)].key;
    for (size_t at = 0; at < key.size();) {
        const size_t end = key.find('\0', at);
        parts.push_back(key.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

QV_Type* QV_Matrix::FindKey(std::initializer_list<std::string> key) const {
    Follow();
    if (QV_Type* found = Indexed(IndexKey(JoinedKey(key)))) return found;
    QV_Flowsheet::Get().CountMissingFind();
    if (g_running) {
        // Where the look-up happened: the array's path below the running
        // object, the key, and what the pass registered last before it.
        QV_Record& r = g_running->Record();
        QV_RecMissing m;
        m.pass = g_pass;
        std::string path = Name();
        for (const QV_Containable* o = Owner(); o && o != g_running; o = o->Owner())
            path = std::string(o->Name()) + "." + path;
        m.array = path;
        for (const std::string& part : key) m.key += (m.key.empty() ? "" : ", ") + part;
        if (g_pass == QV_RecMissing::Assignments) m.statement = r.lastStatement;
        for (size_t i = r.setup.size(); g_pass == QV_RecMissing::Setup && i-- > 0;)
            if (r.setup[i].kind == QV_Event::Group) {
                m.group = r.setup[i].group;
                break;
            }
        if (g_pass == QV_RecMissing::Pattern && !r.equations.empty()) m.equation = r.equations.back().name;
        r.AddMissing(std::move(m));
    }
    return nullptr;
}

QV_BASE_I::QV_BASE_I() = default;
QV_BASE_I::~QV_BASE_I() = default;
QV_BASE_S::QV_BASE_S() = default;
QV_BASE_S::~QV_BASE_S() = default;
void QV_BASE_I::SetDim(QV_Set& s1) { SetDimSets({&s1}); }
QV_Type* QV_BASE_I::Find(int i1) const { return FindKey({QV_IntKey(i1)}); }
void QV_BASE_S::SetDim(QV_Set& s1) { SetDimSets({&s1}); }
QV_Type* QV_BASE_S::Find(const char* s1) const { return FindKey({s1 ? s1 : ""}); }
