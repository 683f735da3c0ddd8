// Every worked example of docs/inspect.md, run as written: each is a code
// block that starts with a `korvel-inspect` command and is marked by the
// comment `<!-- example: exit N -->` before it. The command runs through
// the shell with the built tool first on the path, in a directory where
// `build` is this build tree, and must end with status N and print every
// line the block shows after it, in that order ("..." in a line stands for
// any text, a line of "..." alone for any lines; blanks are compared as
// one). Each example is a test of its own, named after its section.
#include "inspect_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

using namespace kvtest;

namespace {

const char* const kMarker = "<!-- example: exit ";

struct Example {
    std::string name;
    int line = 0;                     // of the command in the document
    int status = -1;                  // the exit status the marker gives
    std::string command;              // as written, continuation lines included
    std::vector<std::string> shown;   // the lines shown after it
    std::string problem;              // what is wrong with the block itself
};

// How a failure names its example.
void PrintTo(const Example& e, std::ostream* os) { *os << "docs/inspect.md line " << e.line; }

size_t Indent(const std::string& line) {
    size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    return i;
}

bool Blank(const std::string& line) { return Indent(line) == line.size(); }

bool IsMarker(const std::string& line) { return line.compare(Indent(line), std::strlen(kMarker), kMarker) == 0; }

// A line of a code block that runs the tool ("korvel-inspect --..." or
// "korvel-inspect MODEL"; not its synopsis or one of its messages).
bool IsCommand(const std::string& line) {
    const size_t i = Indent(line);
    const std::string head = "korvel-inspect ";
    if (i < 4 || line.compare(i, head.size(), head) != 0 || line.size() <= i + head.size()) return false;
    const char next = line[i + head.size()];
    return next == '-' || next == '"' || next == '\'' || std::isupper(static_cast<unsigned char>(next));
}

// "## Lists and names with blanks" -> "ListsAndNamesWithBlanks".
std::string SectionName(const std::string& heading) {
    std::string name;
    bool upper = true;
    for (char c : heading) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name.empty() ? "Top" : name;
}

std::vector<Example> ReadExamples() {
    std::vector<Example> out;
    std::ifstream in(KV_INSPECT_DOC);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    if (lines.empty()) {
        Example e;
        e.name = "TheDocumentIsRead";
        e.problem = std::string("cannot read ") + KV_INSPECT_DOC;
        return {e};
    }
    std::string section = "Top";
    std::map<std::string, int> inSection;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("#", 0) == 0) section = SectionName(lines[i]);
        const bool marked = IsMarker(lines[i]);
        if (!marked && !IsCommand(lines[i])) continue;
        Example e;
        e.name = section;
        if (marked) {
            const size_t at = Indent(lines[i]) + std::strlen(kMarker);
            e.status = std::atoi(lines[i].c_str() + at);
            do ++i;
            while (i < lines.size() && Blank(lines[i]));
        } else {
            e.problem = "a command without the marker " + std::string(kMarker) + "N --> before it";
        }
        e.line = static_cast<int>(i + 1);
        if (i >= lines.size() || !IsCommand(lines[i])) {
            e.problem = "the marker is not followed by a korvel-inspect command in a code block";
        } else {
            const size_t indent = Indent(lines[i]);
            // The command, with its continuation lines.
            for (bool more = true; more && i < lines.size(); ++i) {
                more = !lines[i].empty() && lines[i].back() == '\\';
                e.command += lines[i].substr(std::min(indent, Indent(lines[i]))) + "\n";
            }
            // The block goes on as long as its lines keep its indentation.
            for (; i < lines.size() && !IsMarker(lines[i]) && !IsCommand(lines[i]) &&
                   (Blank(lines[i]) || Indent(lines[i]) >= indent);
                 ++i)
                e.shown.push_back(Blank(lines[i]) ? std::string() : lines[i].substr(indent));
            --i;
        }
        out.push_back(e);
    }
    // A section with more than one example numbers them.
    for (const Example& e : out) ++inSection[e.name];
    std::map<std::string, int> seen;
    for (Example& e : out)
        if (inSection[e.name] > 1) e.name += "_" + std::to_string(++seen[e.name]);
    return out;
}

// Runs of blanks as one, none at the ends.
std::string Squeezed(const std::string& line) {
    std::istringstream words(line);
    std::string out;
    for (std::string w; words >> w;) out += (out.empty() ? "" : " ") + w;
    return out;
}

// Whether an output line is a shown line, "..." standing for any text
// (unused where the examples do not run: Windows).
[[maybe_unused]] bool Matches(const std::string& shown, const std::string& actual) {
    std::vector<std::string> pieces;
    for (size_t from = 0;;) {
        const size_t at = shown.find("...", from);
        pieces.push_back(Squeezed(shown.substr(from, at == std::string::npos ? std::string::npos : at - from)));
        if (at == std::string::npos) break;
        from = at + 3;
    }
    if (pieces.size() == 1) return pieces[0] == actual;
    if (actual.compare(0, pieces.front().size(), pieces.front()) != 0) return false;
    size_t pos = pieces.front().size();
    for (size_t k = 1; k + 1 < pieces.size(); ++k) {
        pos = actual.find(pieces[k], pos);
        if (pos == std::string::npos) return false;
        pos += pieces[k].size();
    }
    const std::string& last = pieces.back();
    return actual.size() >= pos + last.size() && actual.compare(actual.size() - last.size(), last.size(), last) == 0;
}

class DocExample : public testing::TestWithParam<Example> {};

TEST_P(DocExample, RunsAsWritten) {
#if defined(_WIN32)
    GTEST_SKIP() << "the examples are commands of a POSIX shell";
#else
    const Example& e = GetParam();
    ASSERT_TRUE(e.problem.empty()) << "docs/inspect.md line " << e.line << ": " << e.problem;
    namespace fs = std::filesystem;
    // A directory of its own where `build` is this build tree, so that the
    // paths the examples give (build/lib/..., build/trajectory.csv) are its.
    const fs::path dir = fs::temp_directory_path() / ("kv-doc-" + e.name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::create_directory_symlink(KV_BUILD_DIR, dir / "build");
    const fs::path script = dir / "example.sh";
    std::ofstream(script) << "cd '" << dir.string() << "' || exit 125\n"
                          << "PATH='" << fs::path(KV_INSPECT_EXE).parent_path().string() << "':\"$PATH\"\n"
                          << e.command;
    int status = -1;
    const std::string out = RunCommand("sh '" + script.string() + "' 2>&1", &status);
    fs::remove_all(dir);

    const std::string where = "docs/inspect.md line " + std::to_string(e.line) + ":\n" + e.command;
    EXPECT_EQ(status, e.status) << where << out.substr(0, 4000);
    std::vector<std::string> actual;
    std::istringstream lines(out);
    for (std::string l; std::getline(lines, l);) actual.push_back(Squeezed(l));
    size_t next = 0;
    for (const std::string& shown : e.shown) {
        const std::string s = Squeezed(shown);
        if (s.empty() || s == "...") continue;
        size_t k = next;
        while (k < actual.size() && !Matches(s, actual[k])) ++k;
        if (k == actual.size()) {
            ADD_FAILURE() << where << "does not print (after the lines before it):\n" << shown << "\n\noutput:\n"
                          << out.substr(0, 6000);
            return;
        }
        next = k + 1;
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(InspectMd, DocExample, testing::ValuesIn(ReadExamples()),
                         [](const testing::TestParamInfo<Example>& info) { return info.param.name; });

// An unmarked example or a marker without one fails above, by its section;
// a document without examples would leave nothing to fail.
TEST(DocExamples, TheDocumentHasThem) { EXPECT_FALSE(ReadExamples().empty()); }

// Every option the tool's usage line offers is documented in
// docs/inspect.md, so an option added to the tool without its section
// fails here by its name.
TEST(DocExamples, EveryOptionOfTheToolIsDocumented) {
    const Output help = Inspect("--help");
    ASSERT_EQ(help.status, 0) << help.out;
    std::ifstream in(KV_INSPECT_DOC);
    std::stringstream text;
    text << in.rdbuf();
    const std::string doc = text.str(), usage = help.out.substr(0, help.out.find('\n'));
    auto documented = [&](const std::string& option) {
        for (size_t at = doc.find(option); at != std::string::npos; at = doc.find(option, at + 1)) {
            const char next = at + option.size() < doc.size() ? doc[at + option.size()] : ' ';
            if (!std::isalnum(static_cast<unsigned char>(next)) && next != '-') return true;
        }
        return false;
    };
    int options = 0;
    for (size_t at = usage.find("[--"); at != std::string::npos; at = usage.find("[--", at + 1)) {
        const std::string option = usage.substr(at + 1, usage.find_first_of(" =]", at + 1) - at - 1);
        ++options;
        EXPECT_TRUE(documented(option)) << option << " is an option of korvel-inspect that docs/inspect.md does not give";
    }
    EXPECT_GT(options, 10) << usage;
}

}  // namespace
