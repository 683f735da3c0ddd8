// The recipe of every generated model, structure and port class.
//
// A class lists its members once, in declaration order, as an X-macro:
//
//   #define MYMODEL_MEMBERS(M) <backslash>
//     M(QV_TEMPERATURE, T, "Temperature", 0, ()) <backslash>
//     M((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), Y, nullptr, 0, (ComponentSet()))
//
// Each entry gives the member's class (in parentheses when it holds a
// comma), its name, its description (or nullptr), its direction (0, or 4/8
// for a model's input/output port) and, for an array, its index sets in
// index order. KV_MEMBERS(list) turns the list into the embedded members
// (constructed in that order), the construct step (one AddProperty each, in
// that order), the sizing of the arrays in SetDims and the check that the
// sizes among them (runtime/sizes.h) lie within their ranges.
//
// The class derives from kv::Model<Self, Parent>, which supplies the
// bookkeeping members and the frames of the model operations, and writes:
//   static constexpr const char* kDescription = "Model X\tV12";
//   void AssignGlobals(kv::Assignments&), AssignIndexSets(kv::Assignments&),
//   AssignBody(kv::Assignments&)       -- the numbered statements (optional;
//                                         the library's models take
//                                         AssignGlobals from their list of
//                                         globals, types/globals.h)
//   void Equations(kv::Eqs&)      -- the equations (optional)
#pragma once
#include "boundary/helpers.h"
#include "StandardKit380_1/stdkit.h"
#include "runtime/alloc.h"
#include "runtime/assign.h"
#include "runtime/equations.h"
#include "runtime/sizes.h"

#include <cstdio>
#include <type_traits>

namespace kv {

// Type written in parentheses: KV_TYPE((A<B, C>)) is A<B, C>.
template <class T>
struct Unparen;
template <class T>
struct Unparen<void(T)> {
    using type = T;
};
#define KV_TYPE(T) typename ::kv::Unparen<void(T)>::type

// Constructs a member the way the recipe does: types, parameters and string
// sets with their flag true, models and ports with (true, no container),
// integer sets, arrays, links and multiports with their default constructor.
template <class T>
T makeMember() {
    if constexpr (std::is_constructible_v<T, bool, QV_Container*>)
        return T(true, nullptr);
    else if constexpr (std::is_constructible_v<T, bool>)
        return T(true);
    else
        return T();
}

// Declares one member to the platform.
inline void declare(QV_Containable& m, QV_Containable* owner, const char* name, const char* desc, int dir) {
    m.AddProperty(owner, name, desc, static_cast<QV_Direction>(dir), false);
}

// The host-port kinds of a main model's ports: one that takes one stream,
// one that takes several.
inline constexpr QV_HostPortType kHostPortSingle = static_cast<QV_HostPortType>(0);
inline constexpr QV_HostPortType kHostPortMulti = static_cast<QV_HostPortType>(1);

// Declares one member of a main model: a port is then told, on the object
// the declaration returns, whether it takes one stream or several.
template <class T>
void declareHosted(T& m, QV_Containable* owner, const char* name, const char* desc, int dir) {
    QV_Containable* p = m.AddProperty(owner, name, desc, static_cast<QV_Direction>(dir), false);
    if constexpr (std::is_base_of_v<QV_PortType, T>) {
        if (auto* port = dynamic_cast<QV_PortType*>(p))
            port->HostPortType(port->IsAMultiport() ? kHostPortMulti : kHostPortSingle);
    }
}

// Whether a stream is connected to a port: the connection flag that the
// platform's port base holds.
inline bool Connected(const Read& r, QV_GENERICPORT& port) { return r.value(*port.IsConnected); }

// Sizing of one member over its index sets (nothing for a scalar member).
// A set member is the set its operator* returns; an internal index set
// (IndexSet) and a component list's set are the set itself; a global link
// the set it reaches.
struct IndexSet {
    QV_Set& set;
};
inline QV_Set& dimSet(QV_Set& s) { return s; }
inline QV_Set& dimSet(QV_STRINGSET& s) { return *s; }
inline QV_Set& dimSet(QV_INTEGERSET& s) { return *s; }
inline QV_Set& dimSet(IndexSet s) { return s.set; }
template <class L>
auto dimSet(L& link) -> decltype(*link.GlobalLink()) {
    return *link.GlobalLink();
}
template <class M, class... S>
void sizeMember(M& m, S&&... sets) {
    if constexpr (sizeof...(S) > 0) m.AsBase()->SetDim(dimSet(sets)...);
}

// The keys of an array element as the texts a set holds (an integer as its
// digits), made on the library's side.
class Keys {
public:
    template <class... K>
    explicit Keys(K... keys) {
        static_assert(sizeof...(K) <= 3, "an array has at most three indices");
        (add(keys), ...);
    }
    int size() const { return m_n; }
    const char* operator[](int i) const { return m_text[i]; }

private:
    void add(const char* s) { m_text[m_n++] = s ? s : ""; }
    void add(int i) {
        std::snprintf(m_digits[m_n], sizeof m_digits[m_n], "%d", i);
        m_text[m_n] = m_digits[m_n];
        ++m_n;
    }
    char m_digits[3][16] = {};
    const char* m_text[3] = {};
    int m_n = 0;
};

// Whether each key is an element of the set an array runs over in its
// place: 1 or 0.
template <class... S>
int holdsKeys(const Read& r, const Keys& keys, S&&... sets) {
    if (keys.size() != static_cast<int>(sizeof...(S))) return 0;
    int i = 0;
    bool all = true;
    ((all = all && (r.value(dimSet(sets)) >= keys[i++]) != 0), ...);
    return all ? 1 : 0;
}

#define KV_UNPAREN_ARGS(...) __VA_ARGS__
#define KV_MEMBER_DECL(TYPE, NAME, DESC, DIR, DIMS) KV_TYPE(TYPE) NAME = ::kv::makeMember<KV_TYPE(TYPE)>();
#define KV_MEMBER_DECLARE(TYPE, NAME, DESC, DIR, DIMS) ::kv::declare(NAME, owner, #NAME, DESC, DIR);
#define KV_MEMBER_DECLARE_HOSTED(TYPE, NAME, DESC, DIR, DIMS) ::kv::declareHosted(NAME, owner, #NAME, DESC, DIR);
#define KV_MEMBER_SIZE(TYPE, NAME, DESC, DIR, DIMS) ::kv::sizeMember(NAME KV_COMMA_DIMS DIMS);
#define KV_COMMA_DIMS(...) __VA_OPT__(, ) __VA_ARGS__
#define KV_MEMBER_COUNT(TYPE, NAME, DESC, DIR, DIMS) +1
#define KV_MEMBER_GLOBAL_LINK(TYPE, NAME, DESC, DIR, DIMS) +int(std::is_base_of_v<QV_GlobalBase, KV_TYPE(TYPE)>)
#define KV_MEMBER_HOLDS(TYPE, NAME, DESC, DIR, DIMS) \
    if (array == static_cast<const void*>(&NAME)) return ::kv::holdsKeys(r, keys KV_COMMA_DIMS DIMS);
#define KV_MEMBER_SIZE_IN_RANGE(TYPE, NAME, DESC, DIR, DIMS) \
    allInRange = ::kv::memberSizeInRange<::kv::sizeRangeIndex(#NAME)>(r, NAME) && allInRange;

#define KV_MEMBERS(LIST) KV_MEMBERS_DECLARED(LIST, LIST)

// The same, for a class whose members are declared to the platform in an
// order of their own: DECLARED lists the same entries in that order (members
// are still built, and destroyed, in the order of LIST).
#define KV_MEMBERS_DECLARED(LIST, DECLARED) KV_MEMBERS_DECLARED_BY(LIST, DECLARED, KV_MEMBER_DECLARE)
// The same for the main model, whose ports learn their host-port kind.
#define KV_MEMBERS_HOSTED(LIST, DECLARED) KV_MEMBERS_DECLARED_BY(LIST, DECLARED, KV_MEMBER_DECLARE_HOSTED)

#define KV_MEMBERS_DECLARED_BY(LIST, DECLARED, DECLARE)                                   \
public:                                                                                   \
    LIST(KV_MEMBER_DECL)                                                                  \
    static constexpr int kMemberCount = 0 LIST(KV_MEMBER_COUNT);                          \
    static_assert(kMemberCount == 0 DECLARED(KV_MEMBER_COUNT), "every member declared"); \
    static constexpr int kGlobalLinks = 0 LIST(KV_MEMBER_GLOBAL_LINK);                    \
    void DeclareOwnMembers(QV_Containable* owner) { DECLARED(DECLARE) }                   \
    void SizeOwnMembers() { LIST(KV_MEMBER_SIZE) }                                        \
    int OwnArrayHolds(const ::kv::Read& r, const void* array, const ::kv::Keys& keys) {   \
        LIST(KV_MEMBER_HOLDS)                                                             \
        return -1;                                                                        \
    }                                                                                     \
    bool OwnSizesInRange(const ::kv::Read& r) {                                           \
        bool allInRange = true;                                                           \
        LIST(KV_MEMBER_SIZE_IN_RANGE)                                                     \
        return allInRange;                                                                \
    }

// An array member over an internal index set of its own, QV_<NAME>_SET1,
// whose contents the model's assignments give. The array is built first and
// the set declared first: LIST takes the BUILT pair, DECLARED the other.
#define KV_INTERNAL_ARRAY(M, NAME, E) M((QV_ARRAY_I<E, E>), NAME, nullptr, 0, (::kv::IndexSet{QV_##NAME##_SET1}))
#define KV_INTERNAL_SET(M, NAME, E) M(QV_INTEGERSET, QV_##NAME##_SET1, nullptr, 0, ())
#define KV_INTERNAL_BUILT(M, NAME, E) KV_INTERNAL_ARRAY(M, NAME, E) KV_INTERNAL_SET(M, NAME, E)
#define KV_INTERNAL_DECLARED(M, NAME, E) KV_INTERNAL_SET(M, NAME, E) KV_INTERNAL_ARRAY(M, NAME, E)

// Bookkeeping and operation frames of one generated class level.
template <class Self, class Parent>
class Model : public Parent {
public:
    using Base = Model;
    using ParentClass = Parent;

    std::int32_t m_nGroupBase = 0;
    std::int64_t m_nLocalEquations = 0;
    std::int64_t m_nPatternEntries = 0;
    QV_Container* m_pContainer = nullptr;

    // The platform base is built with the flag false; a generated parent
    // port with the flag false and the same container.
    explicit Model(QV_Container* container) : Parent(false, container), m_pContainer(container) {}

    Self& self() { return static_cast<Self&>(*this); }

    // The owner under which members are declared.
    QV_Containable* DeclareOwner() { return m_pContainer ? static_cast<QV_Containable*>(m_pContainer) : this; }

    // The construct step: the parent's (which begins with the platform's
    // Construct), then one AddProperty per own member.
    void ConstructStep() {
        if constexpr (requires(Parent& p) { p.ConstructStep(); })
            Parent::ConstructStep();
        else
            Parent::Construct();
        self().DeclareOwnMembers(DeclareOwner());
    }

    QV_PtrVectorObject* DestroyAndFree(unsigned flags) override {
        this->~Model();
        if (flags & 1u) ::operator delete(static_cast<void*>(this));
        return this;
    }

    const char* QV_DefaultDESCRIPTION() const override { return Self::kDescription; }

    bool ContainerDerivesFrom(const char* name) override {
        if (SUValue::CompareCI(name, Self::kDescription) == 0) return true;
        return Parent::ContainerDerivesFrom(name);
    }

    void SetDims() override {
        self().SizeOwnMembers();
        m_sized = true;
        Parent::SetDims();
    }

    // Whether this object's SetDims has dimensioned its arrays: an array
    // holds elements from then on, following its sets (an object made by
    // the current pass of its owner has none yet).
    bool Sized() const { return m_sized; }

    // Whether an array member of this object (of this class level or a
    // parent's) holds the element of these keys: the object has sized its
    // arrays, and each key is an element of the set the array runs over in
    // its place. So a look-up that would find nothing is not made. The sets
    // are read through the operation's reader.
    template <class A, class... K>
    bool Holds(const Read& r, const A& array, K... keys) {
        return ArrayHolds(r, static_cast<const void*>(&array), Keys(keys...)) > 0;
    }
    // 1 held, 0 not held, -1 not an array member of this class or a parent.
    int ArrayHolds(const Read& r, const void* array, const Keys& keys) {
        const int own = self().OwnArrayHolds(r, array, keys);
        if (own >= 0) return m_sized ? own : 0;
        if constexpr (requires(Parent& p) { p.ArrayHolds(r, array, keys); })
            return Parent::ArrayHolds(r, array, keys);
        else
            return -1;
    }

    long ExecuteAssignments(int first, int second) override {
        long r = Parent::ExecuteAssignments(first - 1, second);
        Assignments a(static_cast<unsigned>(first), static_cast<unsigned>(second), *this);
        self().AssignGlobals(a);
        for (int pass = 0; pass < 2; ++pass) {
            a.begin(pass, Assignments::IndexSets);
            self().AssignIndexSets(a);
            if (pass == 0) {
                a.begin(pass, Assignments::Body);
                self().AssignBody(a);
            }
        }
        return r;
    }

    int SetUpEquations() override {
        int n = Parent::SetUpEquations();
        if (n < 0) return n;
        // A size from the input beyond its range (runtime/sizes.h): nothing
        // is set up, and the model says so by its result.
        if (!self().SizesInRange(Read::Values())) return kSizeBeyondRange;
        m_nGroupBase = QV_ModelType::m_stLastGroup;
        m_groupBaseSet = true;
        m_nLocalEquations = 0;
        const int start = n;
        long long* none = nullptr;
        // Procedure calls are registered under the container when it is a
        // model, else under this model.
        QV_ModelTypeEx* owner = m_pContainer ? dynamic_cast<QV_ModelTypeEx*>(m_pContainer) : nullptr;
        Eqs q(*this, Eqs::SetUp, m_nGroupBase, n, none, none, owner);
        self().Equations(q);
        m_nLocalEquations = n - start;
        return this->SetLocalEqnCount(n);
    }

    int JacPattern(long long*& rows, long long*& cols, QV_EquationType** types) override {
        this->ResetExpressions();
        int n = Parent::JacPattern(rows, cols, types);
        // A failing base level's result goes back as it is; it is no count
        // to start this level's equations from.
        if (n < 0) return n;
        if (!self().SizesInRange(Read::ReadOnly())) return kSizeBeyondRange;
        long long* const start = rows;
        // Without a SetUpEquations on this instance the group base is taken
        // the way SetUpEquations would take it, never left undefined.
        if (!m_groupBaseSet) {
            m_nGroupBase = QV_ModelType::m_stLastGroup;
            m_groupBaseSet = true;
        }
        Eqs q(*this, Eqs::Pattern, m_nGroupBase, n, rows, cols);
        self().Equations(q);
        m_nPatternEntries = rows - start;
        return n;
    }

    int Jacobian(double*, int, int) override { return 0; }
    int Residuals(double*, int, int) override { return 0; }

    // Defaults for classes without members, statements or equations (they
    // hide the parent level's, so no level runs its parent's twice).
    static constexpr int kMemberCount = 0;
    void DeclareOwnMembers(QV_Containable*) {}
    void SizeOwnMembers() {}
    void AssignGlobals(Assignments&) {}
    void AssignIndexSets(Assignments&) {}
    void AssignBody(Assignments&) {}
    void Equations(Eqs&) {}
    int OwnArrayHolds(const Read&, const void*, const Keys&) { return -1; }
    bool OwnSizesInRange(const Read&) { return true; }
    // Whether every size this class level declares or links lies within its
    // range, read through the operation's reader; a class that forms a size
    // of its own adds its check.
    bool SizesInRange(const Read& r) { return self().OwnSizesInRange(r); }

    // The string set of the component list that the platform base holds
    // (a set, not a set member: no operator* of its own is taken).
    QV_Set& ComponentSet() { return SetOf(this->ComponentList()); }

private:
    bool m_groupBaseSet = false;
    bool m_sized = false;
};

// The constructor body shared by every generated class: members are built by
// their initialisers; then, with the flag set, the construct step runs.
#define KV_CONSTRUCTOR(CLASS)                                         \
    CLASS(bool declare, QV_Container* container) : Base(container) { \
        if (declare) this->ConstructStep();                           \
    }

}  // namespace kv
