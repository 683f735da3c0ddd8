// What the host writes for a user reaches it whole, or the failure is
// named: a file takes its new text whole or keeps the old one, through a
// link, never past its owner's write protection, and leaves no stale
// partial file beside it; standard output keeps why a write failed; a JSON
// number reads back as the very double; a number a user writes is refused
// alike beyond either end of what a double holds.
#include "kvhost/json.h"
#include "kvhost/output.h"
#include "kvhost/text.h"
#include "kvhost/report_transient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.string().c_str(), "rb")) {
        for (int ch; (ch = std::fgetc(f)) != EOF;) text += static_cast<char>(ch);
        std::fclose(f);
    }
    return text;
}

// Writes `text` to a file opened with `mode` ("ab": appended).
void Put(const fs::path& path, const std::string& text, const char* mode = "wb") {
    std::FILE* f = std::fopen(path.string().c_str(), mode);
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// A directory of its own for a test, gone after it.
struct Scratch {
    fs::path dir;
    Scratch() {
        static int made = 0;
        dir = fs::temp_directory_path() /
              ("korvel-output-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
               std::to_string(++made));
        fs::create_directories(dir);
    }
    ~Scratch() {
        std::error_code ec;
        // (A write-protected file cannot be removed on Windows.)
        for (const auto& e : fs::directory_iterator(dir, ec))
            if (!fs::is_symlink(e.symlink_status(ec))) fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
};

constexpr fs::perms kMode = fs::perms::all;

// A file written as the user names it: each case sets the directory up,
// writes "new" to `name` and puts it in place (or gives it up, keeping the
// side file), and what each file then holds ("-": none) and its mode.
TEST(Output, AFileTakesItsTextWholeOrKeepsItsOwn) {
    struct File {
        const char* name;
        const char* text;  // "-": there is none
        fs::perms mode = fs::perms::none;  // none: not checked
    };
    const struct {
        const char* what;
        std::function<void(const fs::path&)> before;
        const char* name;
        bool commit;
        std::string error;  // what Open or Commit says
        std::vector<File> after;
        bool links = false;  // needs symbolic links
        bool write = true;   // writes "new" before it commits or gives up
        const char* link = nullptr;  // the link that stays (else `name`)
    } cases[] = {
        {"a new file", [](const fs::path&) {}, "out.csv", true, "", {{"out.csv", "new"}, {"out.csv.partial", "-"}}},
        {"a file replaced keeps its permissions",
         [](const fs::path& d) {
             Put(d / "out.csv", "old");
             fs::permissions(d / "out.csv", fs::perms::owner_read | fs::perms::owner_write);
         },
         "out.csv", true, "", {{"out.csv", "new", fs::perms::owner_read | fs::perms::owner_write}}},
        {"a write-protected file is refused and kept",
         [](const fs::path& d) {
             Put(d / "out.csv", "old");
             fs::permissions(d / "out.csv", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         "out.csv", true, "cannot write DIR/out.csv: " + std::string(std::strerror(EACCES)) +
             " (the file is write-protected, mode 0444)",
         {{"out.csv", "old", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read},
          {"out.csv.partial", "-"}}},
        {"a stale partial file goes when the file is written whole",
         [](const fs::path& d) { Put(d / "out.csv.partial", "stale"); }, "out.csv", true, "",
         {{"out.csv", "new"}, {"out.csv.partial", "-"}}},
        {"a run that did not complete keeps the file, its points beside it",
         [](const fs::path& d) {
             Put(d / "out.csv", "old");
             Put(d / "out.csv.partial", "stale");
         },
         "out.csv", false, "", {{"out.csv", "old"}, {"out.csv.partial", "new"}}},
        {"a partial file an earlier run left stays where this run writes nothing",
         [](const fs::path& d) { Put(d / "out.csv.partial", "stale"); }, "out.csv", false, "",
         {{"out.csv", "-"}, {"out.csv.partial", "stale"}}, false, false},
        {"a side file that is a directory is refused and kept",
         [](const fs::path& d) { fs::create_directory(d / "out.csv.partial"); }, "out.csv", true,
         "DIR/out.csv.partial is a directory: it is not removed", {{"out.csv", "-"}}},
        {"a side file that is a link is refused and kept",
         [](const fs::path& d) {
             Put(d / "other", "kept");
             fs::create_symlink("other", d / "out.csv.partial");
         },
         "out.csv", true, "DIR/out.csv.partial is a symbolic link: it is not replaced",
         {{"out.csv", "-"}, {"other", "kept"}}, true, true, "out.csv.partial"},
        {"a link is written through",
         [](const fs::path& d) {
             Put(d / "real.csv", "old");
             fs::create_symlink("real.csv", d / "link.csv");
         },
         "link.csv", true, "", {{"real.csv", "new"}, {"real.csv.partial", "-"}}, true},
        {"a link to a link to a file not there yet",
         [](const fs::path& d) {
             fs::create_symlink("middle.csv", d / "link.csv");
             fs::create_symlink("real.csv", d / "middle.csv");
         },
         "link.csv", true, "", {{"real.csv", "new"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
#ifdef _WIN32
        if (c.links) continue;  // links need rights a Windows user may not have
#endif
        Scratch s;
        c.before(s.dir);
        kvhost::WholeFile file((s.dir / c.name).string(), ".partial");
        std::string said = file.Open();
        if (said.empty()) {
            if (c.write) file.Write("new");
            said = c.commit ? file.Commit() : file.Abandon(true);
        }
        std::string error = c.error;
        // The directory as the path the writer was given spells it, separator included.
        std::string dir = (s.dir / "x").string();
        dir.pop_back();
        if (const size_t at = error.find("DIR/"); at != std::string::npos) error.replace(at, 4, dir);
        EXPECT_EQ(said, error);
        for (const File& f : c.after) {
            EXPECT_EQ(fs::exists(fs::symlink_status(s.dir / f.name)) ? Read(s.dir / f.name) : "-", f.text) << f.name;
#ifndef _WIN32
            // (Windows keeps a read-only flag alone.)
            if (f.mode != fs::perms::none) {
                EXPECT_EQ(fs::status(s.dir / f.name).permissions() & kMode, f.mode) << f.name;
            }
#endif
        }
        if (c.links) {
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(s.dir / (c.link ? c.link : c.name))));
        }
    }
}

// Two writers of one file: the side file is the first's until it is put in
// place or given up; the second is refused meanwhile and removes nothing,
// then takes the name once free. A writer with no name for its side file
// gets one no other writer has.
TEST(Output, ASideFileIsOneWritersUntilItsEnd) {
    Scratch s;
    const std::string path = (s.dir / "out.csv").string();
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "the first puts its file in place" : "the first gives up");
        auto first = std::make_unique<kvhost::WholeFile>(path, ".partial");
        ASSERT_EQ(first->Open(), "");
        first->Write(commit ? "first" : "given up");
        kvhost::WholeFile second(path, ".partial");
        EXPECT_EQ(second.Open(), path + ".partial is being written by another run");
        EXPECT_EQ(second.Abandon(false), "");
        EXPECT_TRUE(fs::exists(path + ".partial")) << "the first's side file stays";
        EXPECT_EQ(commit ? first->Commit() : first->Abandon(false), "");
        first.reset();
        EXPECT_EQ(Read(path), "first");
        kvhost::WholeFile third(path, ".partial");
        ASSERT_EQ(third.Open(), "");
        third.Write("third");
        EXPECT_EQ(third.Abandon(true), "");
        EXPECT_EQ(Read(path + ".partial"), "third");
        fs::remove(path + ".partial");
    }
    kvhost::WholeFile a(path), b(path);
    ASSERT_EQ(a.Open(), "");
    ASSERT_EQ(b.Open(), "");
    EXPECT_NE(a.Target(), b.Target());
    a.Write("a");
    b.Write("b");
    EXPECT_EQ(a.Commit(), "");
    EXPECT_EQ(b.Commit(), "");
    EXPECT_EQ(Read(path), "b");
    EXPECT_EQ(std::distance(fs::directory_iterator(s.dir), fs::directory_iterator()), 1);
}

#ifndef _WIN32
// A program that keeps no lock writes the side file while its writer does
// (a shell's "> out.csv.partial" empties it; Windows lets no other writer
// open it): the side file is neither put in place nor kept as the
// writer's points, the file stays as it was, and the side file, which
// holds what the program wrote, stays too. Each case says what the program
// does between the writer's two writes, and what the writer then says
// after the side file's name.
TEST(Output, ASideFileAnotherProgramWroteIsNotTheWritersToPlace) {
    const struct {
        const char* what;
        std::function<void(const fs::path&)> meanwhile;
        const char* says;
    } cases[] = {
        {"empties it and writes its own text",
         [](const fs::path& side) { Put(side, "MODEL KORVEL\n"); },
         " was written by another process while this run wrote it"},
        {"empties it, the writer going on past where it was",
         [](const fs::path& side) { Put(side, ""); }, " was written by another process while this run wrote it"},
        {"writes over its start", [](const fs::path& side) { Put(side, "X", "r+b"); },
         " was written by another process while this run wrote it"},
        {"appends to it",
         [](const fs::path& side) { Put(side, "a line of another program's, longer than what the writer has left\n", "ab"); },
         " was written by another process while this run wrote it"},
        {"gives it another name",
         [](const fs::path& side) { fs::create_hard_link(side, side.parent_path() / "other"); },
         " was given another name (a hard link) by another process while this run wrote it"},
    };
    // Put in place, kept for its points, or kept because another run's
    // report went to the file meanwhile (a lock of its own on the file, as
    // that run holds it): in none is the side file the writer's.
    enum End { kCommit, kAbandon, kReported };
    for (const auto& c : cases)
        for (const End end : {kCommit, kAbandon, kReported}) {
            SCOPED_TRACE(std::string(c.what) + (end == kCommit    ? ", put in place"
                                                : end == kAbandon ? ", kept for its points"
                                                                  : ", another run's report in the file"));
            Scratch s;
            Put(s.dir / "out.csv", "old");
            const std::string path = (s.dir / "out.csv").string(), side = path + ".partial";
            kvhost::WholeFile file(path, ".partial");
            ASSERT_EQ(file.Open(), "");
            // Past the stream's buffer: most of the first part is in the file.
            file.Write(std::string(1 << 17, 'a') + "\n");
            ASSERT_GE(fs::file_size(side), 1u << 16);
            c.meanwhile(side);
            file.Write("second\n");
            const int report = end == kReported ? ::open(path.c_str(), O_RDONLY) : -1;
            if (end == kReported) {
                ASSERT_EQ(::flock(report, LOCK_SH | LOCK_NB), 0);
            }
            EXPECT_EQ(end == kAbandon ? file.Abandon(true) : file.Commit(),
                      side + c.says + (end == kAbandon ? "" : "; " + path + " is left as it was"));
            if (report >= 0) ::close(report);
            EXPECT_EQ(Read(path), "old");
            EXPECT_TRUE(fs::exists(side)) << "what the program wrote stays";
        }
}
#endif

// A file that another process wrote (over its bytes, its length kept,
// too), replaced or created while the side file was written stays as that
// process left it, and the side file keeps the writer's text; a file
// removed meanwhile is none to keep, and the writer's takes its place, as
// it does where only the file's time or mode changed. So too for files
// written a while before (whose times then tell a later change, so that
// what they hold is read again only where the times changed). Each case:
// whether the file is there at first, what the other process does, what
// the file then holds.
TEST(Output, AFileAnotherProcessWroteMeanwhileIsNotReplaced) {
    const struct {
        const char* what;
        bool there;
        std::function<void(const fs::path&)> meanwhile;
        const char* holds;
    } files[] = {
        {"the file written", true, [](const fs::path& f) { Put(f, "another's\n"); }, "another's\n"},
        {"the file created", false, [](const fs::path& f) { Put(f, "another's\n"); }, "another's\n"},
        {"the file replaced", true,
         [](const fs::path& f) {
             Put(f.string() + ".new", "old\n");
             fs::rename(f.string() + ".new", f);
         },
         "old\n"},
        {"the file removed", true, [](const fs::path& f) { fs::remove(f); }, "new\n"},
        {"the file overwritten in place, its length kept", true, [](const fs::path& f) { Put(f, "OLD\n", "r+b"); },
         "OLD\n"},
        // A new time or mode alone is no write: the file holds what it held.
        {"the file's time of change set", true,
         [](const fs::path& f) { fs::last_write_time(f, fs::last_write_time(f) + std::chrono::hours(1)); }, "new\n"},
        {"the file's mode changed", true,
         [](const fs::path& f) { fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write); }, "new\n"},
        {"nothing", true, [](const fs::path&) {}, "new\n"},
    };
    // Each case's directory, new and old, the old ones' files written well
    // before the writers claim them.
    std::vector<std::pair<std::unique_ptr<Scratch>, bool>> dirs;
    for (const bool old : {false, true})
        for (const auto& c : files) {
            dirs.emplace_back(std::make_unique<Scratch>(), old);
            if (c.there) Put(dirs.back().first->dir / "out.csv", "old\n");
        }
    std::this_thread::sleep_for(std::chrono::seconds(6));
    for (size_t i = 0; i < dirs.size(); ++i) {
        const auto& c = files[i % std::size(files)];
        SCOPED_TRACE(std::string(c.what) + (dirs[i].second ? ", the file written a while before" : ""));
        const Scratch& s = *dirs[i].first;
        const std::string path = (s.dir / "out.csv").string(), side = path + ".partial";
        if (c.there && !dirs[i].second) Put(path, "old\n");
        kvhost::WholeFile file(path, ".partial");
        ASSERT_EQ(file.Open(), "");
        file.Write("new\n");
        c.meanwhile(path);
        const bool kept = std::string(c.holds) != "new\n";
        EXPECT_EQ(file.Commit(), kept ? path + " was written by another process while this run wrote " + side + ": " +
                                            path + " is left as it was, " + side + " keeps what this run wrote"
                                      : "");
        EXPECT_EQ(Read(path), c.holds);
        EXPECT_EQ(Read(side), kept ? "new\n" : "");
        EXPECT_EQ(fs::exists(side), kept);
    }
}

// What a writer wrote and what it reads back hash alike however either
// was cut into parts (the parts of a stream's writes, the reads' blocks),
// and texts that differ anywhere within a word, or in length alone (a
// zero byte more), hash apart.
TEST(Output, AContentHashIsTheSameHoweverTheTextIsCut) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += static_cast<char>((i * 37 + 11) % 256);
    kvhost::ContentHash whole;
    whole.Add(text.data(), text.size());
    for (const size_t part : {size_t(1), size_t(3), size_t(7), size_t(8), size_t(9), size_t(33), size_t(40), size_t(64),
                              size_t(999)}) {
        kvhost::ContentHash cut;
        for (size_t at = 0; at < text.size(); at += part) cut.Add(text.data() + at, std::min(part, text.size() - at));
        EXPECT_EQ(cut.Value(), whole.Value()) << part;
    }
    for (const size_t at : {size_t(0), size_t(1), size_t(6), size_t(7), size_t(8), size_t(500), size_t(999)}) {
        std::string other = text;
        other[at] = static_cast<char>(other[at] ^ 0x80);
        kvhost::ContentHash changed;
        changed.Add(other.data(), other.size());
        EXPECT_NE(changed.Value(), whole.Value()) << at;
    }
    // Two words swapped, of one lane or of two.
    for (const size_t word : {size_t(1), size_t(4)}) {
        std::string other = text;
        std::swap_ranges(other.begin(), other.begin() + 8, other.begin() + 8 * static_cast<long>(word));
        kvhost::ContentHash swapped;
        swapped.Add(other.data(), other.size());
        EXPECT_NE(swapped.Value(), whole.Value()) << word;
    }
    for (const size_t n : {size_t(0), size_t(5), size_t(8), size_t(13)}) {
        kvhost::ContentHash a, b;
        const std::string shorter(text, 0, n), longer = shorter + '\0';
        a.Add(shorter.data(), shorter.size());
        b.Add(longer.data(), longer.size());
        EXPECT_NE(a.Value(), b.Value()) << n;
    }
}

// What is found before anything is written, each case a path in a fresh
// directory and the start of what is said ("" for nothing).
TEST(Output, WhatCannotBeWrittenIsFoundBeforehand) {
    Scratch s;
    Put(s.dir / "protected.csv", "old");
    fs::permissions(s.dir / "protected.csv", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Put(s.dir / "mine.csv", "old");
    const std::string dir = s.dir.string() + "/";
    const struct {
        std::string path, says;
    } cases[] = {
        {dir + "new.csv", ""},
        {dir + "mine.csv", ""},
        {dir + "no-such/new.csv", "no directory " + dir + "no-such to write " + dir + "no-such/new.csv in"},
        {s.dir.string(), s.dir.string() + " is a directory, not a file"},
        {dir + "protected.csv", "cannot write " + dir + "protected.csv: " + std::strerror(EACCES) +
                                    " (the file is write-protected, mode 0444)"},
    };
    for (const auto& c : cases) EXPECT_EQ(kvhost::FileProblem(c.path), c.says) << c.path;
    EXPECT_EQ(Read(s.dir / "protected.csv"), "old");
#ifndef _WIN32
    fs::create_symlink("no-such/real.csv", s.dir / "dangling.csv");
    EXPECT_EQ(kvhost::FileProblem(dir + "dangling.csv"),
              "no directory " + dir + "no-such to write " + dir + "no-such/real.csv in (" + dir + "dangling.csv names it)");
#endif
}

#ifndef _WIN32
// A device is written directly, and a device that takes nothing fails at
// the latest at the close; standard output over it says why.
TEST(Output, AWriteThatFailsIsNamed) {
    EXPECT_EQ(kvhost::WriteWhole("/dev/null", "text"), "");
    EXPECT_EQ(kvhost::WriteWhole("/dev/full", "text"), std::strerror(ENOSPC));
    for (const size_t size : {size_t(10), size_t(1) << 20}) {
        std::FILE* full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        kvhost::StreamOut out(full);
        out.Stream() << std::string(size, 'x');
        EXPECT_EQ(out.Close(), std::strerror(ENOSPC)) << size;
        std::fclose(full);
    }
    std::FILE* null = std::fopen("/dev/null", "w");
    ASSERT_NE(null, nullptr);
    kvhost::StreamOut out(null);
    out.Stream() << std::string(1 << 20, 'x');
    EXPECT_EQ(out.Close(), "");
    std::fclose(null);
}
#endif

// A number the host writes to a file, JSON or CSV, reads back as the very
// double it was, the largest and the smallest included, in its shortest
// form; the CSV's time as well as its values (a time of the largest double
// once read back as infinity).
TEST(Output, JsonAndCsvNumbersReadBackExactly) {
    const struct {
        double value;
        const char* text;  // the shortest form; null: only read back
    } cases[] = {
        {0.1, "0.1"},
        {40, "40"},
        {1.1894097540948998, "1.1894097540948998"},
        {1.0 / 3, "0.3333333333333333"},
        {DBL_MAX, "1.7976931348623157e+308"},
        {-DBL_MAX, "-1.7976931348623157e+308"},
        {DBL_MIN, "2.2250738585072014e-308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {1e21, "1e+21"},
        {123456789012345678.0, nullptr},
        {-0.0, "-0"},
    };
    const std::string csv = "output-numbers.csv";
    for (const auto& c : cases) {
        kvhost::Json j;
        j.Number(c.value);
        std::string text = j.Take();
        text.pop_back();  // the final newline
        if (c.text) {
            EXPECT_EQ(text, c.text);
        }
        const double back = std::strtod(text.c_str(), nullptr);
        EXPECT_EQ(std::memcmp(&back, &c.value, sizeof back), 0) << text;

        // A row of a trajectory at that time with that value, twice.
        kvhost::TransientResult run;
        run.completed = true;
        kvhost::TransientPoint point;
        point.time = c.value;
        point.values = {{"Q", c.value, "GJ/hr"}, {"T", -c.value, "C"}};
        {
            kvhost::TrajectoryCsv file(csv);
            file.Add(run, point);
            ASSERT_EQ(file.Finish(run), "");
        }
        std::ifstream in(csv);
        std::string head, row;
        std::getline(in, head);
        std::getline(in, row);
        EXPECT_EQ(head, "time [model time units],Q [GJ/hr],T [C]");
        const std::string minus = text[0] == '-' ? text.substr(1) : "-" + text;
        EXPECT_EQ(row, text + "," + text + "," + minus);
    }
    std::remove(csv.c_str());
    kvhost::Json j;
    j.Number(std::numeric_limits<double>::infinity());
    EXPECT_EQ(j.Take(), "null\n");
}

// A number a user writes is one a double holds: beyond the largest and
// below the smallest normal one it is refused alike, the text quoted; 0
// written with any exponent is 0.
TEST(Output, ANumberBeyondEitherEndOfADoubleIsRefusedAlike) {
    const std::string beyond = "needs a number of at most 1.7976931348623157e308 in size and, other than 0, at least 2.2250738585072014e-308, got \"";
    const struct {
        const char* text;
        double value;  // where it reads
        bool reads;
    } cases[] = {
        {"1e400", 0, false},
        {"-1e400", 0, false},
        {"1e-400", 0, false},
        {"-1e-400", 0, false},
        {"1e-310", 0, false},
        {"0.0000001e-302", 0, false},
        // The round figures just beyond either end: the message's bounds
        // are the true ones.
        {"1.8e308", 0, false},
        {"1.7976931348623159e308", 0, false},
        {"2.2e-308", 0, false},
        {"1.7976931348623157e308", DBL_MAX, true},
        {"2.2250738585072014e-308", DBL_MIN, true},
        {"0e-400", 0, true},
        {"0.000e999", 0, true},
        {"-0", 0, true},
        {"1e-300", 1e-300, true},
    };
    for (const auto& c : cases) {
        double v = -1;
        const std::string said = kvhost::ReadNumber(c.text, v);
        if (c.reads) {
            EXPECT_EQ(said, "") << c.text;
            EXPECT_EQ(v, c.value) << c.text;
        } else {
            EXPECT_EQ(said, beyond + c.text + "\"");
            EXPECT_EQ(v, -1) << c.text << ": the value stays";
        }
    }
    // The bounds the message states read as the largest and the smallest
    // normal double.
    const size_t most = beyond.find("at most ") + 8, least = beyond.find("at least ") + 9;
    EXPECT_EQ(std::strtod(beyond.c_str() + most, nullptr), DBL_MAX);
    EXPECT_EQ(std::strtod(beyond.c_str() + least, nullptr), DBL_MIN);
}

}  // namespace
