// The texts a user gives the host, read into what the set-up, the inlets
// and the integration take (parse.h).
#include "kvhost/parse.h"
#include "kvhost/setup.h"
#include "kvhost/text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace kvhost {

namespace {

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

}  // namespace

std::vector<std::string> SplitList(const std::string& text, bool keepEmpty) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        const size_t comma = text.find(',', from);
        const std::string e = Trim(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (keepEmpty || !e.empty()) out.push_back(e);
        if (comma == std::string::npos) return out;
        from = comma + 1;
    }
}

bool SameName(const std::string& a, const std::string& b) { return qv_stricmp(a.c_str(), b.c_str()) == 0; }

namespace {

// The edit distance of two names ignoring letter case: insertions,
// deletions, substitutions and swaps of two neighbouring letters, each 1.
size_t EditDistance(const std::string& a, const std::string& b) {
    auto fold = [](char c) { return std::toupper(static_cast<unsigned char>(c)); };
    const size_t n = a.size(), m = b.size();
    // Three rows of the table: two back, one back and this one.
    std::vector<size_t> before(m + 1), last(m + 1), row(m + 1);
    for (size_t j = 0; j <= m; ++j) last[j] = j;
    for (size_t i = 1; i <= n; ++i) {
        row[0] = i;
        for (size_t j = 1; j <= m; ++j) {
            const size_t cost = fold(a[i - 1]) == fold(b[j - 1]) ? 0 : 1;
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
            if (i > 1 && j > 1 && fold(a[i - 1]) == fold(b[j - 2]) && fold(a[i - 2]) == fold(b[j - 1]))
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        std::swap(before, last);
        std::swap(last, row);
    }
    return last[m];
}

}  // namespace

std::vector<std::string> NearestNames(const std::string& given, const std::vector<std::string>& names) {
    // Close: about one edit in four letters, at least one, and fewer edits
    // than the name has letters (a one-letter name is no misspelling of
    // another one-letter name).
    const size_t limit = std::max<size_t>(1, (given.size() + 2) / 4);
    size_t best = limit;
    std::vector<std::string> nearest;
    for (const std::string& n : names) {
        const size_t d = EditDistance(given, n);
        if (d == 0 || d >= given.size() || d > best) continue;
        if (d < best) nearest.clear();
        best = d;
        if (std::none_of(nearest.begin(), nearest.end(), [&](const std::string& k) { return SameName(k, n); }))
            nearest.push_back(n);
    }
    // A numbered name none is close to ("NC2", where the lists are
    // NCSOLIDS and CISOLIDS): the names that begin with its letters, two
    // at least.
    const size_t letters = given.find_last_not_of("0123456789") + 1;
    if (nearest.empty() && letters >= 2 && letters < given.size())
        for (const std::string& n : names)
            if (n.size() > letters && SameName(n.substr(0, letters), given.substr(0, letters)) &&
                std::none_of(nearest.begin(), nearest.end(), [&](const std::string& k) { return SameName(k, n); }))
                nearest.push_back(n);
    // More than three as near as each other: those that keep most of the
    // name's beginning, which a slip of the hand leaves as typed
    // ("LSSMOM_SCALE": LSMOM_SCALE and LSTMOM_SCALE before ASSMOM_SCALE and
    // DSSMOM_SCALE); all of them where that tells none apart ("UCF11": UCF1,
    // UCF12, UCF13, UCF15, UCF16 and UCF18).
    if (nearest.size() > 3) {
        auto kept = [&](const std::string& n) {
            size_t k = 0;
            while (k < n.size() && k < given.size() &&
                   std::toupper(static_cast<unsigned char>(n[k])) == std::toupper(static_cast<unsigned char>(given[k])))
                ++k;
            return k;
        };
        size_t most = 0;
        for (const std::string& n : nearest) most = std::max(most, kept(n));
        nearest.erase(std::remove_if(nearest.begin(), nearest.end(), [&](const std::string& n) { return kept(n) < most; }),
                      nearest.end());
    }
    return nearest;
}

std::string Alternatives(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return out;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += (out.empty() ? "" : "\n") + line;
    return out;
}

std::string DidYouMean(const std::string& given, const std::vector<std::string>& names) {
    const std::string nearest = Alternatives(NearestNames(given, names));
    return nearest.empty() ? nearest : "; did you mean " + nearest + "?";
}

int FindName(const std::vector<std::string>& names, const std::string& given, std::string& meant) {
    meant.clear();
    for (size_t i = 0; i < names.size(); ++i)
        if (SameName(names[i], given)) return static_cast<int>(i);
    meant = DidYouMean(given, names);
    return -1;
}

namespace {

// The length of the number that starts the text in the users' grammar
// (ReadNumber): 0 when none does.
size_t NumberLength(const std::string& t, bool whole) {
    size_t i = 0;
    auto digits = [&] {
        const size_t from = i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
        return i - from;
    };
    if (i < t.size() && t[i] == '-') ++i;
    size_t mantissa = digits();
    if (whole) return mantissa ? i : 0;
    if (i < t.size() && t[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (!mantissa) return 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        const size_t mark = i++;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (!digits()) i = mark;
    }
    return i;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string ReadNumber(const std::string& text, double& value) {
    if (text.empty() || NumberLength(text, false) != text.size())
        return "needs a number (such as 150, -0.5 or 1e-3), got " + Quoted(text);
    const double v = std::strtod(text.c_str(), nullptr);
    // A number a double holds: beyond the largest it would be infinite,
    // below the smallest normal one it would lose digits or become 0. Both
    // ends are refused alike (0 itself is 0).
    const bool zero = text.find_first_of("123456789") >= text.find_first_of("eE");
    if (!std::isfinite(v) || (!zero && std::fabs(v) < std::numeric_limits<double>::min()))
        return "needs a number of at most 1.7976931348623157e308 in size and, other than 0, at least "
               "2.2250738585072014e-308, got " +
               Quoted(text);
    value = v;
    return "";
}

std::string ReadWholeNumber(const std::string& text, long long lower, long long upper, long long& value) {
    if (text.empty() || NumberLength(text, true) != text.size())
        return "needs a whole number, got " + Quoted(text);
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || v < lower || v > upper)
        return "needs a whole number from " + std::to_string(lower) + " to " + std::to_string(upper) + ", got " +
               Quoted(text);
    value = v;
    return "";
}

std::string ParseNamedList(const std::string& text, NamedList& out) {
    const auto eq = text.find('=');
    if (eq == std::string::npos || Trim(text.substr(0, eq)).empty()) return "needs NAME=A,B,..., got \"" + text + "\"";
    out = {Trim(text.substr(0, eq)), SplitList(text.substr(eq + 1))};
    return "";
}

std::string ParseConnection(const std::string& text, Connection& out) {
    out = {};
    const auto colon = text.find(':');
    const auto eq = text.find('=');
    if (eq != std::string::npos && (colon == std::string::npos || eq < colon))
        return "a phase belongs to a named connection (PORT:NAME=PHASE), got \"" + text + "\"";
    out.port = Trim(text.substr(0, colon));
    if (colon != std::string::npos) {
        const std::string rest = text.substr(colon + 1);
        const auto e = rest.find('=');
        out.name = Trim(rest.substr(0, e));
        if (out.name.empty()) return "no connection name after \"" + out.port + ":\"";
        if (e != std::string::npos) {
            out.phase = Trim(rest.substr(e + 1));
            if (out.phase.empty()) return "no phase after \"" + out.port + ":" + out.name + "=\"";
        }
    }
    if (out.port.empty()) return "no port in \"" + text + "\"";
    return "";
}

std::string ParseUserValue(const std::string& text, UserValue& out) {
    out = {};
    const auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return "needs NAME=VALUE, got \"" + text + "\"";
    std::string path = text.substr(0, eq);
    // "STRUCTURE:PATH": a colon before any index names a global structure.
    const auto colon = path.find(':');
    if (colon != std::string::npos && colon < path.find('(')) {
        out.object = Trim(path.substr(0, colon));
        path = path.substr(colon + 1);
        if (out.object.empty() || path.empty()) return "needs STRUCTURE:NAME=VALUE, got \"" + text + "\"";
    }
    out.path = path;
    out.text = text.substr(eq + 1);
    return "";
}

std::string ParseGlobalStructure(const std::string& text, GlobalStructure& out) {
    const auto eq = text.find('=');
    if (eq == std::string::npos) return "needs NAME=TYPE, got \"" + text + "\"";
    out = {Trim(text.substr(0, eq)), Trim(text.substr(eq + 1))};
    if (out.type.empty()) return "needs NAME=TYPE, got \"" + text + "\"";
    return "";
}

std::string ParseInlet(const std::string& text, std::map<std::string, InletState>& out) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return "needs PORT:NAME=VALUE,..., got \"" + text + "\"";
    const std::string port = text.substr(0, colon);
    for (const auto& given : out)
        if (SameName(given.first, port)) return port + " given twice";
    InletState s;
    bool have[3] = {false, false, false};
    std::vector<std::string> names;
    size_t at = colon + 1;
    while (at <= text.size()) {
        // Items end at a comma outside parentheses: "ZM_NC(1,COAL)=1" is one.
        size_t end = at;
        for (int depth = 0; end < text.size() && (depth > 0 || text[end] != ','); ++end)
            depth += text[end] == '(' ? 1 : text[end] == ')' ? -1 : 0;
        const std::string item = text.substr(at, end - at);
        at = end + 1;
        const size_t eq = item.rfind('=');
        if (eq == std::string::npos || eq == 0) return port + ": expected NAME=VALUE, got \"" + item + "\"";
        std::string name = item.substr(0, eq);
        const std::string value = item.substr(eq + 1);
        // A mole fraction by its component, blanks around the name dropped
        // as in any path ("Z( ETHYL ALCOHOL )").
        const bool fraction = name.size() > 3 && (name[0] == 'Z' || name[0] == 'z') && name[1] == '(' &&
                              name.back() == ')';
        if (fraction) name = "Z(" + Trim(name.substr(2, name.size() - 3)) + ")";
        // Names are the platform's: "t" is T, and "f" after "F" is F twice.
        for (const std::string& n : names)
            if (SameName(n, name)) return port + ": " + name + " given twice";
        names.push_back(name);
        if (SameName(name, "PHASES")) {
            s.phases = value;
            continue;
        }
        double v = 0;
        // A value that is no number may be phases given under a misspelt key.
        if (const std::string e = ReadNumber(value, v); !e.empty())
            return port + "." + name + " " + e + (fraction ? "" : DidYouMean(name, {"PHASES"}));
        const int k = SameName(name, "F") ? 0 : SameName(name, "T") ? 1 : SameName(name, "P") ? 2 : -1;
        if (k >= 0) {
            (k == 0 ? s.F : k == 1 ? s.T : s.P) = v;
            have[k] = true;
        } else if (fraction) {
            s.z[name.substr(2, name.size() - 3)] = v;
        } else {
            // Any other variable of the port, fixed as given.
            s.more[name] = v;
        }
    }
    if (!have[0] || !have[1] || !have[2]) {
        std::vector<std::string> missing;
        for (int k = 0; k < 3; ++k)
            if (!have[k]) missing.push_back(std::string(1, "FTP"[k]));
        // A name given where one of them is missing may be that one
        // misspelt ("FF" for F).
        std::string meant;
        for (const auto& [name, value] : s.more)
            if (const std::string near = Alternatives(NearestNames(name, missing)); !near.empty())
                meant += (meant.empty() ? "; did you mean " : ", ") + near + " for " + name;
        std::string absent;
        for (size_t i = 0; i < missing.size(); ++i)
            absent += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
        return port + ": F, T and P are all needed, " +
               (missing.size() == 3 ? std::string("none is given")
                                    : absent + (missing.size() == 1 ? " is" : " are") + " not given") +
               (meant.empty() ? "" : meant + "?");
    }
    out.emplace(port, s);
    return "";
}

std::string ParseChange(const std::string& text, std::vector<FixedChange>& out) {
    const size_t eq = text.rfind('=');
    if (eq == std::string::npos || eq == 0) return "needs PATH=VALUE, got \"" + text + "\"";
    const std::string path = text.substr(0, eq), value = text.substr(eq + 1);
    double v = 0;
    if (const std::string e = ReadNumber(value, v); !e.empty()) return path + " " + e;
    for (const auto& c : out)
        if (SameName(c.first, path)) return path + " given twice";
    out.push_back({path, v});
    return "";
}

std::string ParseIntegrate(const std::string& text, double& end, int& steps) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return "needs TIME:STEPS, got \"" + text + "\"";
    const std::string time = text.substr(0, colon), count = text.substr(colon + 1);
    if (const std::string e = ReadNumber(time, end); !e.empty()) return "TIME " + e;
    if (!(end > 0)) return "TIME needs a positive end time, got \"" + time + "\"";
    long long n = 0;
    if (const std::string e = ReadWholeNumber(count, 1, 1000000, n); !e.empty()) return "STEPS " + e;
    steps = static_cast<int>(n);
    return "";
}

}  // namespace kvhost
