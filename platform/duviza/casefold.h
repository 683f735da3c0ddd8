// Case-folded keys of the platform's indexes (not installed). Names compare
// ignoring case (qv_stricmp, which lowers each byte with std::tolower), so an
// index keys on the same lowered bytes: two names are equal ignoring case
// exactly when their folded texts are equal.
#pragma once
#include <cctype>
#include <string>

namespace qv_internal {

inline void AppendFolded(std::string& out, const char* s) {
    for (; s && *s; ++s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(*s)));
}

inline std::string Folded(const char* s) {
    std::string out;
    AppendFolded(out, s);
    return out;
}

}  // namespace qv_internal
