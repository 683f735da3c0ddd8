// Case-folded keys of the platform's indexes (not installed). Names compare
// ignoring case (qv_stricmp, which lowers each byte with std::tolower), so an
// index keys on the same lowered bytes: two names are equal ignoring case
// exactly when their folded texts are equal.
#pragma once
#include <cctype>
#include <string>

namespace qv_internal {

inline char Fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

inline void AppendFolded(std::string& out, const char* s) {
    for (; s && *s; ++s) out += Fold(*s);
}

// Whether `text` folded is the part of `folded` from `at` on, up to the end
// or a NUL; on success `at` moves past that part.
inline bool MatchFolded(const std::string& text, const std::string& folded, std::size_t& at) {
    if (folded.size() - at < text.size()) return false;
    for (char c : text)
        if (folded[at++] != Fold(c)) return false;
    return at == folded.size() || folded[at] == '\0';
}

inline std::string Folded(const char* s) {
    std::string out;
    AppendFolded(out, s);
    return out;
}

}  // namespace qv_internal
