/*
 * Provides a table-backed QV_Script whose name and text come from consecutive C strings, plus a
 * static lookup that records every call for later inspection. Each entry's m_start indexes its
 * name in a shared string array, and the pieces of its text follow up to the first null pointer.
 * Script walks an entry array, matches each entry's type name against the request, and returns
 * that entry's text widened into one buffer shared across calls. Static counters and last-call
 * fields report construction, destruction and lookups.
 */
#include "duviza/script.h"
#include "duviza/standin/core.h"

#include "duviza/core.h"

#include <vector>

namespace {
int g_constructed = 0;
int g_destroyed = 0;
int g_calls = 0;
const QV_Script* g_lastTable = nullptr;
const unsigned short* g_lastRequest = nullptr;
int g_lastNumber = 0;
// Holds the last answer with a terminating zero; each successful lookup overwrites it, so a
// returned pointer stays valid only until the next match.
std::vector<unsigned short> g_answer;

// Non-ASCII code units become '?', so a request such as "héat" narrows to "h?at"; a null text
// gives an empty string.
std::string Narrow(const unsigned short* text) {
    std::string out;
    if (text)
        for (; *text; ++text) out += *text < 128 ? static_cast<char>(*text) : '?';
    return out;
}
}  // namespace

QV_Script::QV_Script(const char** table, int start, int length) : m_table(table), m_start(start), m_length(length) {
    ++g_constructed;
}
QV_Script::~QV_Script() { ++g_destroyed; }

const char* QV_Script::Name() const {
    if (!m_table || m_start < 0 || !m_table[m_start]) return "";
    return m_table[m_start];
}

std::string QV_Script::TypeName() const {
    std::string name = Name();
    auto blank = name.find(' ');
    // For a name such as "Pump main" this gives "Pump"; a name without a blank is returned whole.
    return blank == std::string::npos ? name : name.substr(0, blank);
}

int QV_Script::PieceCount() const {
    int n = 0;
    if (m_table && m_start >= 0)
        while (m_table[m_start + 1 + n]) ++n;
    return n;
}

const char* QV_Script::Piece(int k) const { return m_table[m_start + 1 + k]; }

std::string QV_Script::Text() const {
    std::string out;
    if (!m_table || m_start < 0) return out;
    for (int s = m_start + 1; m_table[s]; ++s) out += m_table[s];
    return out;
}

const unsigned short* QV_Script::Script(QV_Script* table, const unsigned short* request, int n) {
    ++g_calls;
    g_lastTable = table;
    g_lastRequest = request;
    g_lastNumber = n;
    if (!table || !request) return nullptr;
    const std::string want = Narrow(request);
    // Element 0 is skipped, and the walk stops only at an entry whose Start() is negative.
    for (QV_Script* e = table + 1; e->Start() >= 0; ++e) {
        // A nonzero result from CompareCI means no match, so the walk moves on to the next entry.
        if (SUValue::CompareCI(e->TypeName().c_str(), want.c_str()) != 0) continue;
        const std::string text = e->Text();
        g_answer.assign(text.begin(), text.end());
        g_answer.push_back(0);
        return g_answer.data();
    }
    return nullptr;
}

int QV_Script::Constructed() { return g_constructed; }
int QV_Script::Destroyed() { return g_destroyed; }
int QV_Script::Calls() { return g_calls; }
const QV_Script* QV_Script::LastTable() { return g_lastTable; }
const unsigned short* QV_Script::LastRequest() { return g_lastRequest; }
int QV_Script::LastNumber() { return g_lastNumber; }
