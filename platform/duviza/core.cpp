#include "duviza/standin/model.h"
#include "duviza/procedure.h"

#include "casefold.h"
#include "counters.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <typeinfo>
#include <unordered_map>

// ---------------------------------------------------------------------------
// Allocator
//
// MyAllocate is a heap of its own, as the platform's allocator is beside the
// C runtime heaps of the libraries it loads: every block carries a 16-byte
// header in front of the address handed out (which stays 16-byte aligned).
// So a block of this heap that another heap is asked to free (a library or
// the platform destroying with its own delete what MyAllocate gave) is not a
// block of that heap and fails there at once (the word in front of the
// address, which a C runtime reads as the block's size, is zero), and a
// block of another heap handed to MyFree is recognised and refused: MyFree
// reports it and aborts, as a corrupted heap would end the process, instead
// of freeing into one heap what another owns.
namespace {
std::atomic<std::uint64_t> g_allocs{0}, g_frees{0}, g_bytes{0};
std::atomic<std::int64_t> g_liveBytes{0};
std::atomic<std::int64_t> g_failAfter{-1};

struct alignas(16) BlockHeader {
    std::uint64_t size;  // as requested
    std::uint64_t zero;  // what a foreign free() reads as the block's size
};
static_assert(sizeof(BlockHeader) == 16);

// The live blocks and their sizes, kept beside the blocks, so that MyFree
// recognises a block without reading memory in front of an address that may
// not be its own.
std::mutex& SizesLock() {
    static std::mutex m;
    return m;
}
std::unordered_map<void*, std::uint64_t>& Sizes() {
    static auto* sizes = new std::unordered_map<void*, std::uint64_t>();  // outlives every static
    return *sizes;
}
}  // namespace

extern "C" void* MyAllocate(std::uint64_t size) {
    std::int64_t f = g_failAfter.load();
    if (f == 0) return nullptr;
    if (f > 0) g_failAfter.store(f - 1);
    if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    auto* h = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + static_cast<size_t>(size)));
    if (!h) return nullptr;
    h->size = size;
    h->zero = 0;
    void* p = h + 1;
    try {
        std::lock_guard<std::mutex> lock(SizesLock());
        Sizes()[p] = size;
    } catch (...) {
        std::free(h);
        return nullptr;
    }
    ++g_allocs;
    g_bytes += size;
    g_liveBytes += static_cast<std::int64_t>(size);
    return p;
}

extern "C" void MyFree(void* p) {
    if (!p) return;
    bool own = false;
    {
        std::lock_guard<std::mutex> lock(SizesLock());
        auto it = Sizes().find(p);
        if (it != Sizes().end()) {
            g_liveBytes -= static_cast<std::int64_t>(it->second);
            Sizes().erase(it);
            own = true;
        }
    }
    if (!own) {
        std::fprintf(stderr, "MyFree: %p was not allocated by MyAllocate (freed by the wrong side of a library boundary)\n", p);
        std::fflush(stderr);
        std::abort();
    }
    ++g_frees;
    std::free(static_cast<BlockHeader*>(p) - 1);
}

QV_AllocStats QV_GetAllocStats() {
    QV_AllocStats s{g_allocs.load(), g_frees.load(), 0, g_bytes.load(), g_liveBytes.load()};
    s.live = static_cast<std::int64_t>(s.allocations) - static_cast<std::int64_t>(s.frees);
    return s;
}

void QV_SetAllocFailure(std::int64_t after) { g_failAfter.store(after < 0 ? -1 : after); }

namespace {
std::atomic<std::uint64_t> g_comparisons{0};
}  // namespace

std::uint64_t QV_NameComparisons() { return g_comparisons.load(std::memory_order_relaxed); }

int qv_stricmp(const char* a, const char* b) {
    g_comparisons.fetch_add(1, std::memory_order_relaxed);
    if (!a) a = "";
    if (!b) b = "";
    for (;; ++a, ++b) {
        int ca = std::tolower(static_cast<unsigned char>(*a));
        int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
    }
}

// ---------------------------------------------------------------------------
QV_PtrVectorObject::QV_PtrVectorObject() = default;
QV_PtrVectorObject::~QV_PtrVectorObject() = default;

unsigned long QV_PtrVectorObject::AddRef() { return ++m_refs; }

unsigned long QV_PtrVectorObject::Release() {
    if (m_refs == 0) return 0;  // not reference counted (an embedded member)
    unsigned long r = --m_refs;
    if (r == 0) DestroyAndFree(1);
    return r;
}

QV_PtrVectorObject* QV_PtrVectorObject::DestroyAndFree(unsigned flags) {
    this->~QV_PtrVectorObject();
    if (flags & 1u) MyFree(this);
    return this;
}

// ---------------------------------------------------------------------------
namespace {
// Below this size a scan finds an element faster than a hash does.
constexpr int kIndexFrom = 16;

std::atomic<std::uint64_t> g_setElementsCopied{0};

// The element a text names in an integer set: false when the text is not an
// integer of 32 bits (read wide, so that no target wraps or clamps it into
// range).
bool IntegerElement(const char* name, int& out) {
    char* end = nullptr;
    long long v = std::strtoll(name, &end, 10);
    if (end == name || *end || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

// Whether a text folded is the case-folded key `folded`.
bool IsFolded(const std::string& text, const std::string& folded) {
    std::size_t at = 0;
    return qv_internal::MatchFolded(text, folded, at) && at == folded.size();
}

// The texts of a string set, each where it was made: a value hands out
// pointers to its texts, and a copy that shares them may add texts behind
// them. Taking one out moves the pointers behind it (one memmove).
class Texts {
public:
    Texts() = default;
    Texts(const Texts&) = delete;
    Texts& operator=(const Texts&) = delete;
    ~Texts() {
        for (std::string* t : m_texts) delete t;
    }
    std::size_t size() const { return m_texts.size(); }
    const std::string& operator[](std::size_t i) const { return *m_texts[i]; }
    void push_back(std::string text) {
        auto t = std::make_unique<std::string>(std::move(text));
        m_texts.push_back(t.get());
        t.release();
    }
    void pop_back() {
        delete m_texts.back();
        m_texts.pop_back();
    }
    void erase(std::size_t i) {
        delete m_texts[i];
        m_texts.erase(m_texts.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Keeps the texts for which `keep` holds, in order, from `from` on.
    template <class Keep>
    void Filter(std::size_t from, Keep keep) {
        std::size_t w = from;
        for (std::size_t r = from; r < m_texts.size(); ++r) {
            if (keep(r))
                m_texts[w++] = m_texts[r];
            else
                delete m_texts[r];
        }
        m_texts.resize(w);
    }

private:
    std::vector<std::string*> m_texts;
};
}  // namespace

std::uint64_t QV_SetElementsCopied() { return g_setElementsCopied.load(std::memory_order_relaxed); }

// The elements that the copies of a set value share. Every element has an
// identity, rising along the elements, so that the index (made by the first
// look-up of a value large enough to gain from one, then kept in step) tells
// from the first element of a key whether a value that holds only the first
// elements of the block holds that key, and where the key's first element
// stands. The copies of a value, like every object of the platform, are
// used from one thread.
struct SUValue::Store {
    struct Entry {
        std::uint64_t first;  // the identity of the key's first element
        std::uint32_t count;  // the elements of the key
    };
    std::atomic<long> refs{1};
    Texts names;
    std::vector<int> ints;
    std::vector<std::uint64_t> ids;
    std::uint64_t nextId = 0;
    bool indexed = false;
    // A range of integers not yet made into elements (rangeCount > 0): a set
    // refuses a value of too many elements by its size, so that a range of a
    // billion integers costs no memory on the way.
    int rangeFrom = 0;
    long long rangeCount = 0;
    std::unordered_map<std::string, Entry> nameIndex;  // case-folded
    std::unordered_map<int, Entry> intIndex;

    static void Release(Store* s) {
        if (s && --s->refs == 0) delete s;
    }
    // Makes the range into elements; its copies share them.
    void Expand() {
        if (rangeCount <= 0) return;
        const long long n = rangeCount;
        rangeCount = 0;
        ints.reserve(static_cast<std::size_t>(n));
        ids.reserve(static_cast<std::size_t>(n));
        for (long long k = 0; k < n; ++k) Push(static_cast<int>(rangeFrom + k));
    }
    std::size_t Count(bool isInt) const { return isInt ? ints.size() : names.size(); }
    template <class Key>
    static void Enter(std::unordered_map<Key, Entry>& index, Key key, std::uint64_t id) {
        ++index.try_emplace(std::move(key), Entry{id, 0}).first->second.count;
    }
    template <class Key>
    static void Leave(std::unordered_map<Key, Entry>& index, const Key& key) {
        auto it = index.find(key);
        if (it != index.end() && --it->second.count == 0) index.erase(it);
    }
    void IndexElement(bool isInt, std::size_t i) {
        if (isInt)
            Enter(intIndex, ints[i], ids[i]);
        else
            Enter(nameIndex, qv_internal::Folded(names[i].c_str()), ids[i]);
    }
    void MakeIndex(bool isInt) {
        indexed = true;
        for (std::size_t i = 0; i < Count(isInt); ++i) IndexElement(isInt, i);
    }
    void Push(int v) {
        ids.push_back(nextId++);
        ints.push_back(v);
        if (indexed) IndexElement(true, ints.size() - 1);
    }
    void Push(std::string text) {
        ids.push_back(nextId++);
        names.push_back(std::move(text));
        if (indexed) IndexElement(false, names.size() - 1);
    }
    // Drops the elements from n on, the last first, so that a key whose
    // first element stays keeps its entry.
    void Truncate(bool isInt, std::size_t n) {
        while (Count(isInt) > n) {
            if (isInt) {
                if (indexed) Leave(intIndex, ints.back());
                ints.pop_back();
            } else {
                if (indexed) Leave(nameIndex, qv_internal::Folded(names[names.size() - 1].c_str()));
                names.pop_back();
            }
            ids.pop_back();
        }
    }
    // The position of the element of identity `id`.
    std::size_t Position(std::uint64_t id) const {
        return static_cast<std::size_t>(std::lower_bound(ids.begin(), ids.end(), id) - ids.begin());
    }
    // Removes the element at `from` and, unless `onlyThat`, every later one
    // that `match` takes; the others keep their order.
    template <class Match>
    void RemoveFrom(bool isInt, std::size_t from, bool onlyThat, Match match) {
        if (onlyThat) {
            ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(from));
            if (isInt)
                ints.erase(ints.begin() + static_cast<std::ptrdiff_t>(from));
            else
                names.erase(from);
            return;
        }
        // Which go is decided before anything moves.
        std::vector<bool> gone(Count(isInt) - from);
        gone[0] = true;
        for (std::size_t i = from + 1; i < Count(isInt); ++i) gone[i - from] = match(i);
        auto keep = [&](std::size_t i) { return !gone[i - from]; };
        std::size_t w = from;
        for (std::size_t r = from; r < ids.size(); ++r)
            if (keep(r)) {
                ids[w] = ids[r];
                if (isInt) ints[w] = ints[r];
                ++w;
            }
        ids.resize(w);
        if (isInt)
            ints.resize(w);
        else
            names.Filter(from, keep);
    }
};

SUValue::SUValue() = default;
SUValue::SUValue(const SUValue& o) : m_isInt(o.m_isInt), m_size(o.m_size), m_store(o.m_store) {
    if (m_store) ++m_store->refs;
}
SUValue& SUValue::operator=(const SUValue& o) {
    if (o.m_store) ++o.m_store->refs;
    Store::Release(m_store);
    m_isInt = o.m_isInt;
    m_size = o.m_size;
    m_store = o.m_store;
    return *this;
}
SUValue::~SUValue() { Store::Release(m_store); }

void SUValue::Expand() const {
    if (m_store) m_store->Expand();
}

int SUValue::ValueType() const { return 8 | (m_isInt ? 2 : 1); }

// The block this value may change: its own (without the elements it does
// not hold), or, to append, the shared one when the value holds all of it
// (the others hold fewer and do not see the new ones); otherwise a copy of
// the value's elements.
SUValue::Store* SUValue::Writable(bool append) {
    if (!m_store) return m_store = new Store;
    Expand();
    const std::size_t held = static_cast<std::size_t>(m_size);
    if (m_store->refs.load() == 1) {
        m_store->Truncate(m_isInt, held);
        return m_store;
    }
    if (append && held == m_store->Count(m_isInt)) return m_store;
    Store* own = new Store;
    for (std::size_t i = 0; i < held; ++i) {
        if (m_isInt)
            own->Push(m_store->ints[i]);
        else
            own->Push(m_store->names[i]);
    }
    if (m_store->indexed) own->MakeIndex(m_isInt);
    g_setElementsCopied.fetch_add(held, std::memory_order_relaxed);
    Store::Release(m_store);
    return m_store = own;
}

int SUValue::SetSize() const { return m_size; }

bool SUValue::Holds(const char* name) const {
    if (!name || m_size == 0) return false;
    Store& s = *m_store;
    int v = 0;
    if (m_isInt && !IntegerElement(name, v)) return false;
    if (s.rangeCount > 0) return v >= s.rangeFrom && v - static_cast<long long>(s.rangeFrom) < m_size;
    if (!s.indexed && m_size >= kIndexFrom) s.MakeIndex(m_isInt);
    if (s.indexed) {
        const Store::Entry* e = nullptr;
        if (m_isInt) {
            auto it = s.intIndex.find(v);
            if (it != s.intIndex.end()) e = &it->second;
        } else {
            auto it = s.nameIndex.find(qv_internal::Folded(name));
            if (it != s.nameIndex.end()) e = &it->second;
        }
        return e && e->first <= s.ids[static_cast<std::size_t>(m_size) - 1];
    }
    if (m_isInt) return std::find(s.ints.begin(), s.ints.begin() + m_size, v) != s.ints.begin() + m_size;
    for (int i = 0; i < m_size; ++i)
        if (qv_stricmp(s.names[static_cast<std::size_t>(i)].c_str(), name) == 0) return true;
    return false;
}

int SUValue::operator>=(const char* name) const { return Holds(name) ? 1 : 0; }

bool SUValue::operator==(const SUValue& o) const {
    // Two empty sets are equal, whatever kind of element they were made for.
    if (m_size == 0 && o.m_size == 0) return true;
    if (m_isInt != o.m_isInt || m_size != o.m_size) return false;
    if (m_store == o.m_store) return true;
    if (m_store->rangeCount > 0 && o.m_store->rangeCount > 0) return m_store->rangeFrom == o.m_store->rangeFrom;
    Expand();
    o.Expand();
    for (std::size_t i = 0; i < static_cast<std::size_t>(m_size); ++i)
        if (m_isInt ? m_store->ints[i] != o.m_store->ints[i] : m_store->names[i] != o.m_store->names[i]) return false;
    return true;
}

bool SUValue::operator!=(const SUValue& o) const { return !(*this == o); }

SUValue& SUValue::operator+=(const char* name) {
    if (!name || Holds(name)) return *this;
    Store* s = Writable(true);
    if (m_isInt)
        s->Push(std::atoi(name));
    else
        s->Push(std::string(name));
    ++m_size;
    return *this;
}

// Takes every element of the name (every case of a text; an integer set
// reads the name as atoi does), keeping the order of the others.
SUValue& SUValue::operator-=(const char* name) {
    if (!name || m_size == 0) return *this;
    Expand();
    const int v = m_isInt ? std::atoi(name) : 0;
    const std::string folded = m_isInt ? std::string() : qv_internal::Folded(name);
    // The first element of the name, found before anything is copied.
    std::size_t first = 0;
    if (m_store->indexed) {
        const Store::Entry* e = nullptr;
        if (m_isInt) {
            auto it = m_store->intIndex.find(v);
            if (it != m_store->intIndex.end()) e = &it->second;
        } else {
            auto it = m_store->nameIndex.find(folded);
            if (it != m_store->nameIndex.end()) e = &it->second;
        }
        if (!e || e->first > m_store->ids[static_cast<std::size_t>(m_size) - 1]) return *this;
        first = m_store->Position(e->first);
    } else {
        const std::size_t n = static_cast<std::size_t>(m_size);
        if (m_isInt) {
            while (first < n && m_store->ints[first] != v) ++first;
        } else {
            while (first < n && qv_stricmp(m_store->names[first].c_str(), name) != 0) ++first;
        }
        if (first == n) return *this;
    }
    Store* s = Writable(false);
    if (s->indexed) {
        // The index says how many elements the name has: one (the usual case)
        // needs no look at the others.
        std::uint32_t count = 0;
        if (m_isInt) {
            auto it = s->intIndex.find(v);
            count = it->second.count;
            s->intIndex.erase(it);
        } else {
            auto it = s->nameIndex.find(folded);
            count = it->second.count;
            s->nameIndex.erase(it);
        }
        s->RemoveFrom(m_isInt, first, count == 1, [&](std::size_t i) {
            return m_isInt ? s->ints[i] == v : IsFolded(s->names[i], folded);
        });
    } else {
        s->RemoveFrom(m_isInt, first, false, [&](std::size_t i) {
            return m_isInt ? s->ints[i] == v : qv_stricmp(s->names[i].c_str(), name) == 0;
        });
    }
    m_size = static_cast<int>(s->Count(m_isInt));
    return *this;
}

SUValue& SUValue::operator+=(const SUValue& o) {
    if (m_size == 0) {
        if (this != &o) SUValue::operator=(o);
        return *this;
    }
    const SUValue other(o);  // o may be this value
    for (int i = 0; i < other.m_size; ++i) {
        if (other.m_isInt)
            *this += std::to_string(other.Integer(i)).c_str();
        else
            *this += other.String(i);
    }
    return *this;
}

SUValue& SUValue::operator*=(const SUValue& o) {
    if (m_size == 0 || this == &o) return *this;
    Expand();
    std::vector<int> kept;
    for (int i = 0; i < m_size; ++i) {
        const std::string key = m_isInt ? std::to_string(m_store->ints[static_cast<std::size_t>(i)])
                                        : m_store->names[static_cast<std::size_t>(i)];
        if (o.Holds(key.c_str())) kept.push_back(i);
    }
    if (static_cast<int>(kept.size()) == m_size) return *this;
    Store* s = new Store;
    for (int i : kept) {
        if (m_isInt)
            s->Push(m_store->ints[static_cast<std::size_t>(i)]);
        else
            s->Push(m_store->names[static_cast<std::size_t>(i)]);
    }
    Store::Release(m_store);
    m_store = s;
    m_size = static_cast<int>(kept.size());
    return *this;
}

void SUValue::Clear(int) {
    Store::Release(m_store);
    m_store = nullptr;
    m_size = 0;
}

const char* SUValue::String(int i) const {
    if (m_isInt || i < 0 || i >= m_size) return nullptr;
    return m_store->names[static_cast<size_t>(i)].c_str();
}

int SUValue::Integer(int i) const {
    if (!m_isInt || i < 0 || i >= m_size) return 0;
    if (m_store->rangeCount > 0) return m_store->rangeFrom + i;
    return m_store->ints[static_cast<size_t>(i)];
}

const char* SUValue::StringAt(int i) const { return String(i); }
int SUValue::IntegerAt(int i) const { return Integer(i); }

std::string SUValue::KeyAt(int i) const {
    if (i < 0 || i >= m_size) return {};
    return m_isInt ? std::to_string(Integer(i)) : m_store->names[static_cast<size_t>(i)];
}

std::string SUValue::Text() const {
    // A long range reads as its ends rather than element by element.
    if (m_store && m_store->rangeCount > 20)
        return "{" + std::to_string(m_store->rangeFrom) + ".." +
               std::to_string(m_store->rangeFrom + m_store->rangeCount - 1) + "}";
    std::string s = "{";
    for (int i = 0; i < SetSize(); ++i) {
        if (i) s += ", ";
        s += KeyAt(i);
    }
    return s + "}";
}

int SUValue::CompareCI(const char* a, const char* b) { return qv_stricmp(a, b); }

QV_StrSetValue::QV_StrSetValue(const char* list) {
    if (!list) return;
    std::string cur;
    for (const char* p = list; *p; ++p) {
        if (*p == '"') {
            Writable(true)->Push(std::move(cur));
            ++m_size;
            cur.clear();
        } else {
            cur += *p;
        }
    }
    // Text after the last quote is not an element: every element is
    // terminated by a quote.
}

QV_StrSetValue::QV_StrSetValue(const std::vector<std::string>& elements) {
    for (const auto& e : elements) {
        Writable(true)->Push(e);
        ++m_size;
    }
}
QV_StrSetValue::QV_StrSetValue(const SUValue& v) : SUValue(v) {}
QV_StrSetValue::~QV_StrSetValue() = default;

// Held as the range: its elements are made only when something reads them
// one by one (a set refuses a value of too many elements by its size).
QV_IntSetValue::QV_IntSetValue(int from, int to) {
    m_isInt = true;
    if (to < from) return;
    m_store = new Store;
    m_store->rangeFrom = from;
    m_store->rangeCount = static_cast<long long>(to) - from + 1;
    // A count beyond int: the size saturates rather than wrap.
    m_size = static_cast<int>(std::min<long long>(m_store->rangeCount, INT_MAX));
    m_store->rangeCount = m_size;
}
QV_IntSetValue::QV_IntSetValue(const SUValue& v) : SUValue(v) {}
QV_IntSetValue::~QV_IntSetValue() = default;

QV_SetValue::QV_SetValue() = default;
QV_SetValue::QV_SetValue(unsigned short typeCode) { m_isInt = (typeCode & 3) == 2; }
QV_SetValue::QV_SetValue(int element) : SUValue(QV_IntSetValue(element, element)) {}
QV_SetValue::QV_SetValue(const SUValue& v) : SUValue(v) {}
QV_SetValue::QV_SetValue(const QV_SetValue& v) : SUValue(v) {}
QV_SetValue& QV_SetValue::operator=(const SUValue& v) {
    SUValue::operator=(v);
    return *this;
}
QV_SetValue& QV_SetValue::operator=(const QV_SetValue& v) {
    SUValue::operator=(v);
    return *this;
}
QV_SetValue::~QV_SetValue() = default;

const char* QV_SpecName(int spec) {
    switch (spec) {
        case QV_SPEC_CALCULATED: return "Calculated";
        case QV_SPEC_FREE: return "Free";
        case QV_SPEC_INITIAL: return "Initial";
        case QV_SPEC_FIXED: return "Fixed";
        default: return "Unknown";
    }
}

// ---------------------------------------------------------------------------
namespace {
// The reference count in front of a shared text's characters.
struct TextHeader {
    std::atomic<long> refs{1};
};
static_assert(sizeof(TextHeader) % alignof(TextHeader) == 0);

TextHeader* HeaderOf(const char* text) {
    return reinterpret_cast<TextHeader*>(const_cast<char*>(text) - sizeof(TextHeader));
}

void DropText(const char* text) {
    if (!text) return;
    TextHeader* h = HeaderOf(text);
    if (--h->refs == 0) {
        h->~TextHeader();
        ::operator delete(static_cast<void*>(h));
    }
}
}  // namespace

QV_SharedText::QV_SharedText(const char* text) {
    if (!text || !*text) return;
    const std::size_t n = std::strlen(text);
    void* block = ::operator new(sizeof(TextHeader) + n + 1);
    ::new (block) TextHeader();
    char* chars = static_cast<char*>(block) + sizeof(TextHeader);
    std::memcpy(chars, text, n + 1);
    m_text = chars;
}
QV_SharedText::QV_SharedText(const QV_SharedText& o) : m_text(o.m_text) {
    if (m_text) ++HeaderOf(m_text)->refs;
}
QV_SharedText& QV_SharedText::operator=(const QV_SharedText& o) {
    if (o.m_text) ++HeaderOf(o.m_text)->refs;
    DropText(m_text);
    m_text = o.m_text;
    return *this;
}
QV_SharedText::~QV_SharedText() { DropText(m_text); }

// ---------------------------------------------------------------------------
QV_Value::QV_Value() = default;
QV_Value::QV_Value(double v, unsigned) : m_kind(QV_ValueKind::Real), m_real(v) {}
QV_Value::QV_Value(const char* v, unsigned) : m_kind(QV_ValueKind::String), m_str(v) {}
QV_Value::QV_Value(const QV_SetValue& v, unsigned) : m_kind(QV_ValueKind::Set), m_set(v) {}
QV_Value::QV_Value(double v, unsigned s, unsigned f, int st)
    : m_kind(QV_ValueKind::Real), m_real(v), m_second(s), m_first(f), m_stmt(st) {}
QV_Value::QV_Value(const char* v, unsigned s, unsigned f, int st)
    : m_kind(QV_ValueKind::String), m_str(v), m_second(s), m_first(f), m_stmt(st) {}
QV_Value::QV_Value(int v, unsigned s, unsigned f, int st)
    : m_kind(QV_ValueKind::Integer), m_int(v), m_second(s), m_first(f), m_stmt(st) {}
QV_Value::QV_Value(bool v, unsigned s, unsigned f, int st)
    : m_kind(QV_ValueKind::Logical), m_int(v ? 1 : 0), m_second(s), m_first(f), m_stmt(st) {}
QV_Value::QV_Value(const SUValue& v, unsigned s, unsigned f, int st)
    : m_kind(QV_ValueKind::Set), m_set(v), m_second(s), m_first(f), m_stmt(st) {}
QV_Value::QV_Value(QV_SpecType v, unsigned s, unsigned f, int st)
    : m_kind(QV_ValueKind::Spec), m_int(static_cast<int>(v)), m_second(s), m_first(f), m_stmt(st) {}
QV_Value::QV_Value(const QV_Value&) = default;
QV_Value& QV_Value::operator=(const QV_Value&) = default;
QV_Value::~QV_Value() = default;

void QV_Value::ResetValue(double v) {
    m_kind = QV_ValueKind::Real;
    m_real = v;
}

double QV_Value::Real() const {
    switch (m_kind) {
        case QV_ValueKind::Real: return m_real;
        case QV_ValueKind::Integer:
        case QV_ValueKind::Logical: return m_int;
        default: return 0;
    }
}
int QV_Value::Integer() const {
    if (m_kind == QV_ValueKind::Real) return static_cast<int>(m_real);
    return m_int;
}
bool QV_Value::Logical() const { return m_kind == QV_ValueKind::Real ? m_real != 0 : m_int != 0; }
const char* QV_Value::String() const { return m_kind == QV_ValueKind::String ? m_str.c_str() : ""; }

std::string QV_Value::Text() const {
    char buf[64];
    switch (m_kind) {
        case QV_ValueKind::None: return "";
        case QV_ValueKind::Real: std::snprintf(buf, sizeof buf, "%.10g", m_real); return buf;
        case QV_ValueKind::Integer: return std::to_string(m_int);
        case QV_ValueKind::Logical: return m_int ? "True" : "False";
        case QV_ValueKind::String: return m_str.c_str();
        case QV_ValueKind::Set: return m_set.Text();
        case QV_ValueKind::Spec: return QV_SpecName(m_int);
    }
    return "";
}

// ---------------------------------------------------------------------------
QV_AssignStatus QV_VarParamProp::Assign(QV_Value*) { return QV_ASSIGN_NOT_ASSIGNABLE; }

QV_Slot::QV_Slot() = default;
QV_Slot::QV_Slot(const QV_Slot&) = default;
QV_Slot& QV_Slot::operator=(const QV_Slot&) = default;
QV_Slot::~QV_Slot() = default;

QV_AssignStatus QV_Slot::Offer(const QV_Value& v, QV_Origin origin) {
    if (origin == QV_Origin::Model) {
        if (m_origin == QV_Origin::User) return QV_ASSIGN_OVERRIDDEN;
        if (m_origin == QV_Origin::Model && v.First() < m_value.First()) return QV_ASSIGN_OVERRIDDEN;
    }
    m_value = v;
    m_origin = origin;
    return QV_ASSIGN_OK;
}

bool QV_Slot::HasValue() const { return m_value.Kind() != QV_ValueKind::None; }

void QV_Slot::SetDefault(const QV_Value& v) {
    if (m_origin != QV_Origin::Default) return;
    m_value = v;
}

QV_Attribute::QV_Attribute(QV_Type* owner, Kind kind) : m_owner(owner), m_kind(kind) {}

QV_AssignStatus QV_Attribute::AssignFrom(const QV_Value& v, QV_Origin origin) {
    if (auto* owner = dynamic_cast<const QV_VarParam*>(m_owner)) owner->Reached("attribute assigned");
    QV_AssignStatus s = QV_ASSIGN_OK;
    switch (m_kind) {
        case Lower:
        case Upper:
            if (v.Kind() != QV_ValueKind::Real && v.Kind() != QV_ValueKind::Integer) s = QV_ASSIGN_WRONG_KIND;
            break;
        case Spec:
            // Only the three kinds a variable can carry: 1 free, 2 initial, 4 fixed.
            if (v.Kind() != QV_ValueKind::Spec)
                s = QV_ASSIGN_WRONG_KIND;
            else if (v.Spec() != QV_SPEC_FREE && v.Spec() != QV_SPEC_INITIAL && v.Spec() != QV_SPEC_FIXED)
                s = QV_ASSIGN_INVALID;
            break;
        case Valid:
            if (v.Kind() != QV_ValueKind::Set && v.Kind() != QV_ValueKind::String) s = QV_ASSIGN_WRONG_KIND;
            break;
    }
    if (s == QV_ASSIGN_OK) s = m_slot.Offer(v, origin);
    QV_Flowsheet::Get().Record(this, v, s, origin);
    return s;
}

QV_AssignStatus QV_Attribute::Assign(QV_Value* v) {
    if (!v) return QV_ASSIGN_WRONG_KIND;
    return AssignFrom(*v, QV_Origin::Model);
}

// ---------------------------------------------------------------------------
QV_Containable::QV_Containable() = default;
QV_Containable::~QV_Containable() = default;

void QV_Containable::SetNameInternal(const std::string& n) { m_name = n; }

void QV_Containable::DeclareAs(const QV_Containable& member) {
    m_name = member.m_name;
    m_hasDesc = member.m_hasDesc;
    m_desc = member.m_desc;
    m_owner = member.m_owner;
    m_dir = member.m_dir;
}

QV_Containable* QV_Containable::AddProperty(QV_Containable* owner, const char* name, const char* description,
                                            QV_Direction dir, bool) {
    m_name = name ? name : "";
    m_hasDesc = description != nullptr;
    m_desc = QV_SharedText(description);
    m_owner = owner;
    m_dir = dir;
    if (auto* c = dynamic_cast<QV_Container*>(owner)) {
        // A member of a platform class is held as the object it stands for.
        auto* vp = dynamic_cast<QV_VarParam*>(this);
        auto* list = dynamic_cast<QV_COMPONENTLISTNAME*>(this);
        c->AddDeclared(vp ? vp->DeclaredObject() : list ? list->DeclaredObject() : this);
    }
    // A global link reaches its flowsheet object from its declaration on, so
    // that the host can set the global before the first assignments run.
    if (auto* g = dynamic_cast<QV_GlobalBase*>(this)) g->Link();
    return this;
}

// The kinds, most derived first.
const char* QV_Containable::KindName() const {
    if (dynamic_cast<const QV_MULTIPORT_BaseType*>(this)) return "multiport";
    if (dynamic_cast<const QV_PortType*>(this)) return "port";
    if (dynamic_cast<const QV_StructureTypeEx*>(this)) return "structure";
    if (dynamic_cast<const QV_ModelType*>(this)) return "model";
    if (dynamic_cast<const QV_Matrix*>(this)) return "array";
    if (dynamic_cast<const QV_COMPONENTLISTNAME*>(this)) return "componentlist";
    if (dynamic_cast<const QV_GlobalBase*>(this)) return "global";
    if (dynamic_cast<const QV_ExternalBase*>(this)) return "external";
    if (dynamic_cast<const QV_Derivative*>(this)) return "derivative";
    if (dynamic_cast<const QV_REALVARIABLE*>(this)) return "variable";
    if (dynamic_cast<const QV_Set*>(this)) return "set";
    if (dynamic_cast<const QV_Parameter*>(this)) return "parameter";
    if (dynamic_cast<const QV_VarParam*>(this)) return "value";
    return "member";
}

// A container's members, an array's elements.
int QV_Containable::ChildCount() const {
    if (auto* c = dynamic_cast<const QV_Container*>(this)) return c->PropertyCount();
    if (auto* a = dynamic_cast<const QV_Matrix*>(this)) return a->ElementCount();
    return 0;
}

QV_Containable* QV_Containable::Child(int i) const {
    if (auto* c = dynamic_cast<const QV_Container*>(this)) return c->Property(i);
    if (auto* a = dynamic_cast<const QV_Matrix*>(this)) return a->ElementAt(i);
    return nullptr;
}

QV_Type::QV_Type() = default;
QV_Type::~QV_Type() = default;

// ---------------------------------------------------------------------------
QV_VarParam::QV_VarParam() = default;
QV_VarParam::~QV_VarParam() { delete m_object; }

namespace {
// Whether a member of this class, declared, stands for an object of its own:
// the platform classes whose operator* returns that object. A string set is
// itself; an integer set is itself where it is an array's internal index
// set (the platform names those QV_...).
bool StandsApart(const QV_VarParam& m) {
    const std::type_info& t = typeid(m);
    if (t == typeid(QV_INTEGERSET)) return std::strncmp(m.Name(), "QV_", 3) != 0;
    return t == typeid(QV_REALVARIABLE) || t == typeid(QV_STRINGPARAMETER) || t == typeid(QV_REALPARAMETER) ||
           t == typeid(QV_INTEGERPARAMETER) || t == typeid(QV_LOGICALPARAMETER);
}

// A fresh object of the member's class, holding what the member holds.
QV_VarParam* NewObjectLike(QV_VarParam& m) {
    const bool declared = m.SystemInitCount() > 0;
    if (auto* v = dynamic_cast<QV_REALVARIABLE*>(&m)) {
        auto* o = new QV_REALVARIABLE(declared);
        o->LowerAttribute().Slot() = v->LowerAttribute().Slot();
        o->UpperAttribute().Slot() = v->UpperAttribute().Slot();
        o->SpecAttribute().Slot() = v->SpecAttribute().Slot();
        return o;
    }
    if (auto* p = dynamic_cast<QV_STRINGPARAMETER*>(&m)) {
        auto* o = new QV_STRINGPARAMETER(declared);
        o->ValidAttribute().Slot() = p->ValidAttribute().Slot();
        return o;
    }
    if (auto* p = dynamic_cast<QV_REALPARAMETER*>(&m)) {
        auto* o = new QV_REALPARAMETER(declared);
        o->LowerAttribute().Slot() = p->LowerAttribute().Slot();
        o->UpperAttribute().Slot() = p->UpperAttribute().Slot();
        return o;
    }
    if (dynamic_cast<QV_INTEGERPARAMETER*>(&m)) return new QV_INTEGERPARAMETER(declared);
    if (dynamic_cast<QV_LOGICALPARAMETER*>(&m)) return new QV_LOGICALPARAMETER(declared);
    return new QV_INTEGERSET();
}
}  // namespace

QV_Containable* QV_VarParam::DeclaredObject() {
    if (!StandsApart(*this)) return this;
    if (!m_object) {
        QV_VarParam* o = NewObjectLike(*this);
        o->m_value = m_value;
        o->m_initCount = m_initCount;
        m_object = o;
    }
    m_object->DeclareAs(*this);
    return m_object;
}

namespace {
// A use of `member` past its operator*, recorded with its owner.
void RecordUse(const QV_Containable& member, const char* name, const char* use) {
    QV_DirectUse u;
    if (const QV_Containable* owner = member.Owner()) {
        u.owner = owner->Name();
        if (auto* model = dynamic_cast<const QV_ModelType*>(owner)) u.ownerId = model->Record().id;
    }
    u.member = name;
    u.use = use;
    QV_Flowsheet::Get().RecordDirectUse(u);
}
}  // namespace

void QV_VarParam::RecordDirectUse(const char* use) const { RecordUse(*this, Name(), use); }

namespace {
QV_AssignStatus NumberCheck(const QV_Value& v) {
    switch (v.Kind()) {
        case QV_ValueKind::Real:
        case QV_ValueKind::Integer:
        case QV_ValueKind::Logical: return QV_ASSIGN_OK;
        default: return QV_ASSIGN_WRONG_KIND;
    }
}

QV_AssignStatus StringCheck(const QV_STRINGPARAMETER& p, const QV_Value& v) {
    if (v.Kind() != QV_ValueKind::String) return QV_ASSIGN_WRONG_KIND;
    SUValue valid = p.ValidValues();
    if (valid.SetSize() > 0 && !(valid >= v.String())) return QV_ASSIGN_INVALID;
    return QV_ASSIGN_OK;
}

QV_AssignStatus IntegerCheck(const QV_INTEGERPARAMETER& p, const QV_Value& v) {
    QV_AssignStatus s = NumberCheck(v);
    if (s != QV_ASSIGN_OK) return s;
    // Judged as a real, so that a real beyond the int range (or not a
    // number) is refused before anything converts it.
    const double x = v.Real();
    return x >= p.ValidLower() && x <= p.ValidUpper() ? QV_ASSIGN_OK : QV_ASSIGN_INVALID;
}

QV_AssignStatus SetCheck(const QV_Set& set, const QV_Value& v) {
    if (v.Kind() != QV_ValueKind::Set) return QV_ASSIGN_WRONG_KIND;
    if (v.Set().SetSize() > 0 && v.Set().IsInteger() != set.IsIntegerSet()) return QV_ASSIGN_WRONG_KIND;
    if (v.Set().SetSize() > QV_Set::kMaxElements) return QV_ASSIGN_INVALID;
    return QV_ASSIGN_OK;
}
}  // namespace

QV_AssignStatus QV_VarParam::Check(const QV_Value& v) const {
    if (auto* sp = dynamic_cast<const QV_STRINGPARAMETER*>(this)) return StringCheck(*sp, v);
    if (auto* ip = dynamic_cast<const QV_INTEGERPARAMETER*>(this)) return IntegerCheck(*ip, v);
    if (auto* set = dynamic_cast<const QV_Set*>(this)) return SetCheck(*set, v);
    return NumberCheck(v);
}

const QV_Value& QV_VarParam::CurrentValue() const {
    Reached("read");
    return m_value.Value();
}

QV_AssignStatus QV_VarParam::AssignFrom(const QV_Value& v, QV_Origin origin) {
    Reached("assigned");
    QV_AssignStatus s = Check(v);
    if (s == QV_ASSIGN_OK) {
        const bool wasSet = dynamic_cast<QV_Set*>(this) != nullptr;
        SUValue before = wasSet ? static_cast<const SUValue&>(m_value.Value().Set()) : SUValue();
        s = m_value.Offer(v, origin);
        if (s == QV_ASSIGN_OK && wasSet && !(before == m_value.Value().Set()))
            static_cast<QV_Set*>(this)->ValueChanged(before);
    }
    QV_Flowsheet::Get().Record(this, v, s, origin);
    return s;
}

QV_AssignStatus QV_VarParam::Assign(QV_Value* v) {
    if (!v) return QV_ASSIGN_WRONG_KIND;
    return AssignFrom(*v, QV_Origin::Model);
}

void QV_VarParam::SetCurrentValue(double v) {
    QV_Value nv(v, m_value.Value().Second(), m_value.Value().First(), m_value.Value().Statement());
    QV_Origin o = m_value.Origin();
    m_value = QV_Slot();
    m_value.Offer(nv, o);
}

double QV_VarParam::NumericValue() const {
    Reached("read");
    if (m_isDerivative) {
        const QV_REALVARIABLE* var = static_cast<const QV_Derivative*>(this)->Variable();
        return var ? var->DerivativeValue() : 0.0;
    }
    return m_value.Value().Real();
}

const char* QV_VarParam::QV_DefaultDESCRIPTION() const { return nullptr; }

QV_Derivative::QV_Derivative(QV_REALVARIABLE* var) : m_var(var) { m_isDerivative = true; }

QV_Variable::QV_Variable() : m_spec(this, QV_Attribute::Spec), m_deriv(nullptr) {}
QV_Variable::~QV_Variable() = default;

int QV_Variable::SpecKind() const { return m_spec.Slot().HasValue() ? m_spec.Slot().Value().Spec() : QV_SPEC_CALCULATED; }

int QV_Variable::QV_PQCol() const { return 0; }
int QV_Variable::QV_PQRow() const { return 0; }
const QV_Value* QV_Variable::QV_DefaultVALUE() const { return nullptr; }
const QV_Value* QV_Variable::QV_DefaultLOWER() const { return nullptr; }
const QV_Value* QV_Variable::QV_DefaultUPPER() const { return nullptr; }
const QV_Value* QV_Variable::QV_DefaultPHYSICALQUANTITY() const { return nullptr; }
const QV_Value* QV_Variable::QV_DefaultBASEUOMNAME() const { return nullptr; }

void QV_Variable::InitializeSystemAttributes() {
    // The platform's own defaults where the type answers nothing.
    static const QV_Value kValue(1.0, 0u), kLower(-1e35, 0u), kUpper(1e35, 0u);
    ++m_initCount;
    const QV_Value* v = QV_DefaultVALUE();
    m_value.SetDefault(v ? *v : kValue);
    if (auto* rv = dynamic_cast<QV_REALVARIABLE*>(this)) {
        const QV_Value* lo = QV_DefaultLOWER();
        const QV_Value* up = QV_DefaultUPPER();
        rv->m_lower.Slot().SetDefault(lo ? *lo : kLower);
        rv->m_upper.Slot().SetDefault(up ? *up : kUpper);
    }
    m_spec.Slot().SetDefault(QV_Value(QV_SPEC_FREE, 0u, 0u, 0));
}

QV_REALVARIABLE::QV_REALVARIABLE(bool declare)
    : m_lower(this, QV_Attribute::Lower), m_upper(this, QV_Attribute::Upper) {
    m_deriv.m_var = this;
    if (declare) InitializeSystemAttributes();
}
QV_REALVARIABLE::~QV_REALVARIABLE() = default;
double QV_REALVARIABLE::v() { return NumericValue(); }
QV_REALVARIABLE& QV_REALVARIABLE::operator*() { return static_cast<QV_REALVARIABLE&>(Object()); }

std::string QV_REALVARIABLE::Unit() const {
    const QV_Value* u = QV_DefaultBASEUOMNAME();
    return u ? u->String() : "";
}
std::string QV_REALVARIABLE::PhysicalQuantity() const {
    const QV_Value* u = QV_DefaultPHYSICALQUANTITY();
    return u ? u->String() : "";
}

// ---------------------------------------------------------------------------
QV_STRINGPARAMETER::QV_STRINGPARAMETER(bool declare) : m_valid(this, QV_Attribute::Valid) {
    if (declare) InitializeSystemAttributes();
}
QV_STRINGPARAMETER::~QV_STRINGPARAMETER() = default;
QV_STRINGPARAMETER& QV_STRINGPARAMETER::v() { return qv_internal::Counted(false, *this); }
const QV_STRINGPARAMETER& QV_STRINGPARAMETER::fv() const { return qv_internal::Counted(true, *this); }
QV_STRINGPARAMETER::operator const char*() const { return CurrentValue().String(); }
QV_STRINGPARAMETER& QV_STRINGPARAMETER::operator*() { return static_cast<QV_STRINGPARAMETER&>(Object()); }

const QV_Value* QV_STRINGPARAMETER::QV_DefaultVALUE() const { return nullptr; }
const QV_Value* QV_STRINGPARAMETER::QV_DefaultVALID() const { return nullptr; }
const char* QV_STRINGPARAMETER::QV_ContainerId() { return "StringParameter"; }

void QV_STRINGPARAMETER::InitializeSystemAttributes() {
    ++m_initCount;
    const QV_Value* v = QV_DefaultVALUE();
    m_value.SetDefault(v ? *v : QV_Value("", 0u));
    if (const QV_Value* valid = QV_DefaultVALID()) m_valid.Slot().SetDefault(*valid);
}

SUValue QV_STRINGPARAMETER::ValidValues() const {
    const QV_Value& v = m_valid.Slot().Value();
    if (v.Kind() == QV_ValueKind::Set) return v.Set();
    if (v.Kind() == QV_ValueKind::String) return QV_StrSetValue(v.String());
    return SUValue();
}


QV_REALPARAMETER::QV_REALPARAMETER(bool declare)
    : m_lower(this, QV_Attribute::Lower), m_upper(this, QV_Attribute::Upper) {
    if (declare) InitializeSystemAttributes();
}
QV_REALPARAMETER::~QV_REALPARAMETER() = default;
double QV_REALPARAMETER::v() { return qv_internal::Counted(false, NumericValue()); }
double QV_REALPARAMETER::fv() const { return qv_internal::Counted(true, NumericValue()); }
QV_REALPARAMETER& QV_REALPARAMETER::operator*() { return static_cast<QV_REALPARAMETER&>(Object()); }
const QV_Value* QV_REALPARAMETER::QV_DefaultVALUE() const { return nullptr; }
const QV_Value* QV_REALPARAMETER::QV_DefaultLOWER() const { return nullptr; }
const QV_Value* QV_REALPARAMETER::QV_DefaultUPPER() const { return nullptr; }

void QV_REALPARAMETER::InitializeSystemAttributes() {
    ++m_initCount;
    const QV_Value* v = QV_DefaultVALUE();
    m_value.SetDefault(v ? *v : QV_Value(0.0, 0u));
    if (const QV_Value* lo = QV_DefaultLOWER()) m_lower.Slot().SetDefault(*lo);
    if (const QV_Value* up = QV_DefaultUPPER()) m_upper.Slot().SetDefault(*up);
}

QV_INTEGERPARAMETER::QV_INTEGERPARAMETER(bool declare) {
    if (declare) m_value.SetDefault(QV_Value(0, 0u, 0u, 0));
}

QV_INTEGERPARAMETER::~QV_INTEGERPARAMETER() = default;
int QV_INTEGERPARAMETER::v() { return qv_internal::Counted(false, CurrentValue().Integer()); }
int QV_INTEGERPARAMETER::fv() const { return qv_internal::Counted(true, CurrentValue().Integer()); }
QV_INTEGERPARAMETER& QV_INTEGERPARAMETER::operator*() { return static_cast<QV_INTEGERPARAMETER&>(Object()); }

int QV_INTEGERPARAMETER::ValidLower() const {
    const QV_IntegerRange* r = QV_Flowsheet::Get().IntegerRange(Name());
    return r ? r->lower : INT_MIN;
}

int QV_INTEGERPARAMETER::ValidUpper() const {
    const QV_IntegerRange* r = QV_Flowsheet::Get().IntegerRange(Name());
    return r ? r->upper : INT_MAX;
}

QV_LOGICALPARAMETER::QV_LOGICALPARAMETER(bool declare) {
    if (declare) m_value.SetDefault(QV_Value(false, 0u, 0u, 0));
}
QV_LOGICALPARAMETER::~QV_LOGICALPARAMETER() = default;
bool QV_LOGICALPARAMETER::v() { return qv_internal::Counted(false, CurrentValue().Logical()); }
bool QV_LOGICALPARAMETER::fv() const { return qv_internal::Counted(true, CurrentValue().Logical()); }
QV_LOGICALPARAMETER& QV_LOGICALPARAMETER::operator*() { return static_cast<QV_LOGICALPARAMETER&>(Object()); }

// ---------------------------------------------------------------------------
QV_Set::QV_Set(bool integer) : m_integer(integer) {
    SUValue empty = integer ? SUValue(QV_IntSetValue(1, 0)) : SUValue(QV_StrSetValue());
    m_value.SetDefault(QV_Value(QV_SetValue(empty), 0u));
}
QV_Set::~QV_Set() {
    for (QV_Matrix* a : m_arrays) a->SetDestroyed(this);
}

void QV_Set::AddArray(QV_Matrix* array) { m_arrays.insert(array); }

void QV_Set::RemoveArray(QV_Matrix* array) { m_arrays.erase(array); }

void QV_Set::ValueChanged(const SUValue& before) {
    // Only a set that dimensions an array moves the structure: a set that a
    // pass empties and fills again (a working set) leaves it alone.
    if (!m_arrays.empty()) QV_Flowsheet::Get().BumpStructure();
    // A value that holds more of the same block grew at its end only: the
    // block of a shared value changes nowhere else.
    const SUValue& now = Value();
    const bool grew = before.m_store && before.m_store == now.m_store && before.m_size < now.m_size;
    for (QV_Matrix* a : m_arrays) a->SetChanged(this, grew);
}

bool QV_Set::Remove(const char* name) {
    // The set's own value is changed where it is: a copy would share its
    // block, and the change would then copy every element.
    SUValue& v = const_cast<SUValue&>(Value());
    if (!name || !(v >= name)) return false;
    v -= name;
    // As SetInternal leaves it: a value of the platform, of no statement.
    const QV_Value nv(v, 0u, 0u, 0);
    m_value = QV_Slot();
    m_value.Offer(nv, QV_Origin::Model);
    if (!m_arrays.empty()) QV_Flowsheet::Get().BumpStructure();
    // The arrays know an element by its key: an integer as the set holds it.
    const std::string key = m_integer ? std::to_string(std::atoi(name)) : std::string(name);
    for (QV_Matrix* a : m_arrays) a->SetErased(this, key.c_str());
    return true;
}

const SUValue& QV_Set::Value() const {
    Reached("read");
    return m_value.Value().Set();
}
const QV_SetValue& QV_Set::v() {
    Reached("read");
    return qv_internal::Counted(false, m_value.Value().Set());
}
const QV_SetValue& QV_Set::fv() const {
    Reached("read");
    return qv_internal::Counted(true, m_value.Value().Set());
}
int QV_Set::Count() const { return Value().SetSize(); }

void QV_Set::SetInternal(const SUValue& v, const QV_Value* src) {
    SUValue before = Value();
    QV_Value nv = src ? QV_Value(v, src->Second(), src->First(), src->Statement()) : QV_Value(v, 0u, 0u, 0);
    m_value = QV_Slot();
    m_value.Offer(nv, QV_Origin::Model);
    if (!(before == Value())) ValueChanged(before);
}

QV_STRINGSET::QV_STRINGSET(bool) : QV_Set(false) {}
QV_STRINGSET::~QV_STRINGSET() = default;
QV_STRINGSET& QV_STRINGSET::operator*() { return *this; }
QV_INTEGERSET::QV_INTEGERSET() : QV_Set(true) {}
QV_INTEGERSET::~QV_INTEGERSET() = default;
QV_INTEGERSET& QV_INTEGERSET::operator*() { return static_cast<QV_INTEGERSET&>(Object()); }

QV_COMPONENTLISTNAME::QV_COMPONENTLISTNAME() : m_set(true), m_name(false) {}
QV_COMPONENTLISTNAME::~QV_COMPONENTLISTNAME() { delete m_object; }

// A declared list stands for one of its own, as the members of variables
// and parameters do (QV_VarParam::DeclaredObject).
QV_Containable* QV_COMPONENTLISTNAME::DeclaredObject() {
    if (!m_object) {
        m_object = new QV_COMPONENTLISTNAME();
        m_object->m_name.m_value = m_name.m_value;
        m_object->m_member = this;
    }
    m_object->DeclareAs(*this);
    return m_object;
}

void QV_COMPONENTLISTNAME::StandApartInBase(QV_Containable* model) {
    if (m_object) return;
    // The base's list keeps no name (it follows the flowsheet's default
    // list), and neither does the list it stands for; the model is the
    // owner its uses are recorded under.
    m_object = new QV_COMPONENTLISTNAME();
    m_object->m_member = this;
    SetOwnerInternal(model);
}

const char* QV_COMPONENTLISTNAME::MemberName() const { return *Name() ? Name() : "ComponentList"; }

void QV_COMPONENTLISTNAME::RecordDirectUse(const char* use) const { RecordUse(*this, MemberName(), use); }

QV_STRINGSET& QV_COMPONENTLISTNAME::Followed() {
    // Follows the flowsheet's default list, or its list of the member's name.
    const SUValue& want = QV_Flowsheet::Get().ComponentListValue(FollowedName());
    if (!(want == m_set.Value())) m_set.SetInternal(want, nullptr);
    return m_set;
}

const char* QV_COMPONENTLISTNAME::FollowedName() const {
    const QV_Slot& name = m_name.ValueSlot();
    return name.Origin() == QV_Origin::Default ? Name() : name.Value().String();
}

const char* QV_COMPONENTLISTNAME::ListName() const {
    Reached("read");
    return FollowedName();
}

QV_STRINGPARAMETER& QV_COMPONENTLISTNAME::v() {
    Reached("read");
    // Until a name is assigned the parameter's text is the member's name,
    // known from the member's declaration on.
    if (m_name.ValueSlot().Origin() == QV_Origin::Default && std::strcmp(m_name, Name()) != 0)
        m_name.m_value.SetDefault(QV_Value(Name(), 0u));
    return m_name;
}

QV_AssignStatus QV_COMPONENTLISTNAME::AssignFrom(const QV_Value& v, QV_Origin origin) {
    Reached("assigned");
    QV_AssignStatus s =
        v.Kind() == QV_ValueKind::String ? m_name.m_value.Offer(v, origin) : QV_ASSIGN_WRONG_KIND;
    QV_Flowsheet::Get().Record(this, v, s, origin);
    if (s == QV_ASSIGN_OK) Followed();
    return s;
}

QV_AssignStatus QV_COMPONENTLISTNAME::Assign(QV_Value* v) {
    if (!v) return QV_ASSIGN_WRONG_KIND;
    return AssignFrom(*v, QV_Origin::Model);
}


// ---------------------------------------------------------------------------
QV_Flowsheet::QV_Flowsheet() = default;
QV_Flowsheet::~QV_Flowsheet() = default;

QV_Flowsheet& QV_Flowsheet::Get() {
    static QV_Flowsheet fs;
    return fs;
}

namespace {
// The key of a name in the flowsheet's maps, which compare names ignoring case.
std::string UpperKey(const std::string& name) {
    std::string key;
    for (char c : name) key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}
}  // namespace

void QV_Flowsheet::SetComponents(const std::vector<std::string>& comps) {
    if (comps != m_components) {
        m_components = comps;
        m_componentsValue.reset();
        BumpStructure();
    }
}

void QV_Flowsheet::SetComponentList(const std::string& name, const std::vector<std::string>& comps) {
    const std::string key = UpperKey(name);
    if (m_lists[key] != comps) {
        m_lists[key] = comps;
        m_listValues.erase(key);
        BumpStructure();
    }
}

std::vector<std::string> QV_Flowsheet::ComponentList(const std::string& name) const {
    auto it = m_lists.find(UpperKey(name));
    return it == m_lists.end() ? std::vector<std::string>() : it->second;
}

const SUValue& QV_Flowsheet::ComponentListValue(const char* name) const {
    if (!name || !*name) {
        if (!m_componentsValue) m_componentsValue = std::make_unique<SUValue>(QV_StrSetValue(m_components));
        return *m_componentsValue;
    }
    const std::string key = UpperKey(name);
    auto it = m_listValues.find(key);
    if (it == m_listValues.end()) {
        auto list = m_lists.find(key);
        it = m_listValues
                 .emplace(key, QV_StrSetValue(list == m_lists.end() ? std::vector<std::string>() : list->second))
                 .first;
    }
    return it->second;
}

void QV_Flowsheet::SetOption(const std::string& name, const std::vector<std::string>& elements) {
    std::string key;
    for (char c : name) key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    m_options[key] = elements;
    BumpStructure();
}

SUValue QV_Flowsheet::Option(const char* name) const {
    std::string key;
    for (const char* p = name ? name : ""; *p; ++p) key += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    auto it = m_options.find(key);
    if (it == m_options.end()) return QV_StrSetValue();
    return QV_StrSetValue(it->second);
}

void QV_Flowsheet::SetJournal(bool on) { m_journalOn = on; }

void QV_Flowsheet::TruncateJournal(size_t size) {
    if (size < m_journal.size()) m_journal.erase(m_journal.begin() + static_cast<std::ptrdiff_t>(size), m_journal.end());
}

void QV_Flowsheet::TruncateRefusals(size_t size) {
    if (size < m_refusals.size())
        m_refusals.erase(m_refusals.begin() + static_cast<std::ptrdiff_t>(size), m_refusals.end());
}

std::string QV_DirectUse::Text() const { return (owner.empty() ? "" : owner + ".") + member + " " + use; }

void QV_Flowsheet::RecordDirectUse(const QV_DirectUse& use) {
    // One entry for an owner, member and use: a bypass in a loop counts up.
    const std::string key = std::to_string(use.ownerId) + '\n' + use.owner + '\n' + use.member + '\n' + use.use;
    const auto [at, added] = m_directUseAt.emplace(key, m_directUses.size());
    if (added) m_directUses.push_back(use);
    else m_directUses[at->second].count += use.count;
}

void QV_Flowsheet::RestoreDirectUses(const std::vector<QV_DirectUse>& uses) {
    m_directUses.clear();
    m_directUseAt.clear();
    for (const QV_DirectUse& use : uses) RecordDirectUse(use);
}

void QV_Flowsheet::Record(const QV_VarParamProp* t, const QV_Value& v, QV_AssignStatus s, QV_Origin origin) {
    // The last statement of the running assignments, for the record of a
    // missing element looked up next.
    QV_ModelType* running = QV_ModelType::Running();
    if (origin == QV_Origin::Model && running) running->Record().lastStatement = v.Statement();
    if (s == QV_ASSIGN_INVALID || s == QV_ASSIGN_WRONG_KIND)
        m_refusals.push_back({t, v, s, origin, origin == QV_Origin::Model ? running : nullptr});
    if (m_journalOn) m_journal.push_back({t, v, s, origin, origin == QV_Origin::Model ? running : nullptr});
}

void QV_Flowsheet::SetIntegerRange(const std::string& name, int lower, int upper) {
    std::string key;
    for (char c : name) key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    m_ranges[key] = {lower, upper};
}

const QV_IntegerRange* QV_Flowsheet::IntegerRange(const char* name) const {
    if (m_ranges.empty()) return nullptr;
    std::string key;
    for (const char* p = name ? name : ""; *p; ++p) key += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    auto it = m_ranges.find(key);
    return it == m_ranges.end() ? nullptr : &it->second;
}

namespace {
QV_Containable* Lookup(const std::map<std::string, QV_Containable*>& m, const std::string& name) {
    auto it = m.find(UpperKey(name));
    return it == m.end() ? nullptr : it->second;
}

void Store(std::map<std::string, QV_Containable*>& m, const std::string& name, QV_Containable* obj) {
    QV_Containable*& slot = m[UpperKey(name)];
    if (slot == obj) {
        // The caller's reference is one too many: the registry holds one
        // already. Nothing stored under a name that held nothing leaves no
        // entry of it.
        if (obj) obj->Release();
        else m.erase(UpperKey(name));
        return;
    }
    QV_Containable* old = slot;
    slot = obj;
    if (!obj) m.erase(UpperKey(name));
    if (old) old->Release();
}

void ReleaseAll(std::map<std::string, QV_Containable*>& m) {
    // Take the objects out first: a destructor may look the registry up.
    std::map<std::string, QV_Containable*> held;
    held.swap(m);
    for (auto& e : held)
        if (e.second) e.second->Release();
}
}  // namespace

QV_Containable* QV_Flowsheet::Global(const std::string& name) const { return Lookup(m_globals, name); }
void QV_Flowsheet::SetGlobal(const std::string& name, QV_Containable* obj) { Store(m_globals, name, obj); }
QV_Containable* QV_Flowsheet::External(const std::string& name) const { return Lookup(m_externals, name); }
void QV_Flowsheet::SetExternal(const std::string& name, QV_Containable* obj) { Store(m_externals, name, obj); }
QV_Containable* QV_Flowsheet::Structure(const std::string& name) const { return Lookup(m_structures, name); }
void QV_Flowsheet::SetStructure(const std::string& name, QV_Containable* obj) { Store(m_structures, name, obj); }
std::vector<QV_Containable*> QV_Flowsheet::Structures() const {
    std::vector<QV_Containable*> out;
    for (const auto& e : m_structures) out.push_back(e.second);
    return out;
}

QV_Flowsheet::Mark QV_Flowsheet::Held() const {
    Mark mark;
    for (const auto& e : m_globals) mark.globals.insert(e.first);
    for (const auto& e : m_externals) mark.externals.insert(e.first);
    for (const auto& e : m_structures) mark.structures.insert(e.first);
    return mark;
}

void QV_Flowsheet::ReleaseAddedSince(const Mark& mark) {
    auto release = [](std::map<std::string, QV_Containable*>& m, const std::set<std::string>& kept) {
        // Take the objects out first: a destructor may look the registry up.
        std::map<std::string, QV_Containable*> added;
        for (auto it = m.begin(); it != m.end();) {
            if (kept.count(it->first)) {
                ++it;
                continue;
            }
            added.insert(*it);
            it = m.erase(it);
        }
        for (auto& e : added)
            if (e.second) e.second->Release();
    };
    release(m_globals, mark.globals);
    release(m_externals, mark.externals);
    release(m_structures, mark.structures);
}

void QV_Flowsheet::Reset() {
    ReleaseAll(m_globals);
    ReleaseAll(m_externals);
    ReleaseAll(m_structures);
    m_components.clear();
    m_componentsValue.reset();
    m_lists.clear();
    m_listValues.clear();
    m_options.clear();
    m_ranges.clear();
    m_journal.clear();
    m_refusals.clear();
    m_directUses.clear();
    m_directUseAt.clear();
    m_journalOn = false;
    m_missing = 0;
    ++m_version;
    ++m_resets;
    // The platform's settings of a flowsheet's run go with it too: the last
    // group number handed out and whether routines run on every evaluation.
    QV_ModelType::m_stLastGroup = 0;
    QV_ProcedureType::SetAlwaysCall(false);
}

// ---------------------------------------------------------------------------
QV_GlobalBase::QV_GlobalBase(QV_Containable* container) : m_container(container) {}
QV_GlobalBase::~QV_GlobalBase() = default;

QV_Containable* QV_GlobalBase::LinkedProperty() const { return QV_Flowsheet::Get().Global(Name()); }

bool QV_GlobalBase::Link() {
    try {
        return GlobalLink() != nullptr;
    } catch (...) {
        // Declaration goes on; the next GlobalLink tries again.
        return false;
    }
}

QV_Containable* QV_GlobalBase::GlobalLink() {
    QV_Flowsheet& fs = QV_Flowsheet::Get();
    if (QV_Containable* g = fs.Global(Name())) return g;
    QV_Containable* obj = CreateGlobalProperty();
    if (!obj) throw std::bad_alloc();
    obj->AddRef();
    obj->SetNameInternal(Name());
    fs.SetGlobal(Name(), obj);
    return obj;
}

void QV_GlobalBase::UpdateInitialise() {}
void QV_GlobalBase::SetDescription(const char*) {}

QV_ExternalBase::QV_ExternalBase(QV_Containable* container) : m_container(container) {}
QV_ExternalBase::~QV_ExternalBase() = default;

QV_Containable* QV_ExternalBase::LinkedProperty() const { return QV_Flowsheet::Get().External(Name()); }

namespace {
// A platform object of the class a container identifier names, made with
// the platform allocator so that Release gives the storage back there.
template <class T>
QV_Containable* MakePlatformObject() {
    void* p = MyAllocate(sizeof(T));
    if (!p) throw std::bad_alloc();
    try {
        return ::new (p) T(true);
    } catch (...) {
        MyFree(p);
        throw;
    }
}
}  // namespace

QV_Containable* QV_ExternalBase::ExternalLink() {
    QV_Flowsheet& fs = QV_Flowsheet::Get();
    const char* id = ExternalContainerId();
    QV_Containable* obj = fs.External(Name());
    if (obj) {
        // The host's object must be of the class the link names, or the
        // library would read it as something it is not.
        if (qv_stricmp(id, QV_STRINGPARAMETER::QV_ContainerId()) == 0 && !dynamic_cast<QV_STRINGPARAMETER*>(obj))
            throw std::logic_error(std::string("external property ") + Name() + " is not a string parameter");
        return obj;
    }
    if (qv_stricmp(id, QV_STRINGPARAMETER::QV_ContainerId()) == 0)
        obj = MakePlatformObject<QV_STRINGPARAMETER>();
    else
        throw std::logic_error(std::string("unknown external container id ") + (id ? id : "(null)"));
    obj->AddRef();
    obj->SetNameInternal(Name());
    fs.SetExternal(Name(), obj);
    return obj;
}

void QV_ExternalBase::UpdateInitialise() {}
