/*
 * Writes JSON text into a buffer with two-space indentation per nesting level. The m_empty stack
 * holds one flag per open array or object, true until its first element is written. Every value
 * and key first calls Separate, which adds the comma, newline and indent that the flag and the
 * stack depth call for. Close and Finish pass the buffer to the sink, where one is set.
 */
#include "kvhost/json.h"

#include "kvhost/names.h"

#include <cmath>
#include <cstdio>
#include <ostream>

namespace kvhost {

Json& Json::Key(const std::string& k) {
    Separate();
    Str(k);
    // m_afterKey makes the value's Separate skip its comma and newline, so the value stays on the
    // key's line.
    m_out += ": ";
    m_afterKey = true;
    return *this;
}

void Json::String(const std::string& s) {
    Separate();
    Str(s);
}

void Json::StringOrNull(const char* s) {
    if (s) String(s);
    else Null();
}

void Json::TextOrNull(const std::string& s) {
    if (s.empty()) Null();
    else String(s);
}

void Json::Number(double v) {
    Separate();
    // JSON has no NaN or infinity, so these are written as null.
    if (!std::isfinite(v)) {
        m_out += "null";
        return;
    }
    m_out += ExactNumber(v);
}

void Json::Integer(long long v) {
    Separate();
    m_out += std::to_string(v);
}

void Json::Bool(bool b) {
    Separate();
    m_out += b ? "true" : "false";
}

void Json::Null() {
    Separate();
    m_out += "null";
}

void Json::Strings(const std::vector<std::string>& v) {
    BeginArray();
    for (const auto& s : v) String(s);
    EndArray();
}

void Json::Numbers(const std::vector<double>& v) {
    BeginArray();
    for (double x : v) Number(x);
    EndArray();
}

void Json::Open(char c) {
    Separate();
    m_out += c;
    m_empty.push_back(true);
}

void Json::Close(char c) {
    // The flag is popped before Newline, so the closing bracket is indented to the parent's depth;
    // a container with no elements stays as "[]" or "{}".
    const bool empty = m_empty.back();
    m_empty.pop_back();
    if (!empty) Newline();
    m_out += c;
    // The buffer is flushed only after a close once it passes 65536 bytes, which keeps it from
    // growing through a long document.
    if (m_sink && m_out.size() > (1u << 16)) {
        *m_sink << m_out;
        m_out.clear();
    }
}

void Json::Finish() {
    m_out += '\n';
    if (m_sink) *m_sink << m_out;
    m_out.clear();
}

void Json::Separate() {
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    // At top level there is nothing to separate from.
    if (m_empty.empty()) return;
    if (!m_empty.back()) m_out += ',';
    m_empty.back() = false;
    Newline();
}

void Json::Newline() {
    m_out += '\n';
    m_out.append(m_empty.size() * 2, ' ');
}

void Json::Str(const std::string& s) {
    m_out += '"';
    for (unsigned char c : s) {
        switch (c) {
            case '"': m_out += "\\\""; break;
            case '\\': m_out += "\\\\"; break;
            case '\b': m_out += "\\b"; break;
            case '\f': m_out += "\\f"; break;
            case '\n': m_out += "\\n"; break;
            case '\r': m_out += "\\r"; break;
            case '\t': m_out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    m_out += buf;
                } else {
                    m_out += static_cast<char>(c);
                }
        }
    }
    m_out += '"';
}

}  // namespace kvhost
