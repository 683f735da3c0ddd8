// The texts a user gives the host, read into what the set-up, the inlets
// and the integration take (parse.h).
#include "parse.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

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
    if (out.count(port)) return port + " given twice";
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
        const size_t eq = item.find('=');
        if (eq == std::string::npos || eq == 0) return port + ": expected NAME=VALUE, got \"" + item + "\"";
        const std::string name = item.substr(0, eq), value = item.substr(eq + 1);
        if (std::find(names.begin(), names.end(), name) != names.end()) return port + ": " + name + " given twice";
        names.push_back(name);
        if (name == "PHASES") {
            s.phases = value;
            continue;
        }
        char* rest = nullptr;
        const double v = std::strtod(value.c_str(), &rest);
        if (value.empty() || *rest) return port + ": " + name + " needs a number, got \"" + value + "\"";
        if (name == "F" || name == "T" || name == "P") {
            const int k = name == "F" ? 0 : name == "T" ? 1 : 2;
            (k == 0 ? s.F : k == 1 ? s.T : s.P) = v;
            have[k] = true;
        } else if (name.size() > 3 && name.rfind("Z(", 0) == 0 && name.back() == ')') {
            s.z[name.substr(2, name.size() - 3)] = v;
        } else {
            // Any other variable of the port, fixed as given.
            s.more[name] = v;
        }
    }
    if (!have[0] || !have[1] || !have[2]) return port + ": F, T and P are all needed";
    out.emplace(port, s);
    return "";
}

std::string ParseChange(const std::string& text, std::vector<FixedChange>& out) {
    const size_t eq = text.rfind('=');
    if (eq == std::string::npos || eq == 0) return "needs PATH=VALUE, got \"" + text + "\"";
    const std::string path = text.substr(0, eq), value = text.substr(eq + 1);
    char* rest = nullptr;
    const double v = std::strtod(value.c_str(), &rest);
    if (value.empty() || *rest) return path + " needs a number, got \"" + value + "\"";
    for (const auto& c : out)
        if (c.first == path) return path + " given twice";
    out.push_back({path, v});
    return "";
}

std::string ParseIntegrate(const std::string& text, double& end, int& steps) {
    const size_t colon = text.find(':');
    const std::string time = text.substr(0, colon), count = colon == std::string::npos ? "" : text.substr(colon + 1);
    char* rest = nullptr;
    end = std::strtod(time.c_str(), &rest);
    if (time.empty() || *rest || !(end > 0) || !std::isfinite(end))
        return "needs TIME:STEPS with a positive end time, got \"" + text + "\"";
    const long n = std::strtol(count.c_str(), &rest, 10);
    if (count.empty() || *rest || n < 1 || n > 1000000)
        return "needs TIME:STEPS with 1 to 1000000 steps, got \"" + text + "\"";
    steps = static_cast<int>(n);
    return "";
}

}  // namespace kvhost
