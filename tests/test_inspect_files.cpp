// The files korvel-inspect writes are its own run's and whole, whatever
// surrounds the process: standard streams it started without, another run
// writing the same file at the same time, destinations that cannot be
// written (refused before the run, nothing replaced or removed), files that
// another name reaches (a hard link, another run's side file, the file of a
// standard stream).
#include "inspect_fixture.h"
#include "kvhost/output.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace kvtest;

namespace {

namespace fs = std::filesystem;

// The README's exchanger with a hot outlet holdup, stepped at time 0.
const std::string kHoldup =
    "--components WATER --set HOTVALIDPHASES=Liquid-Only --set COLDVALIDPHASES=Liquid-Only --set U.SPEC=Fixed "
    "--set A_EXCH=10 --set HOTOUTMODE=Dynamic --fix-inlets IN_H:F=100,T=150,P=6 --fix-inlets IN_C:F=150,T=20,P=4 "
    "--summary ";

std::string ReadFile(const fs::path& path) {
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

// A directory of its own for a test (relative: the tool's messages name
// it as given), gone after it.
struct Scratch {
    fs::path dir;
    explicit Scratch(const std::string& name) : dir("korvel-inspect-files-" + name) {
        Clear();
        fs::create_directories(dir);
    }
    ~Scratch() { Clear(); }
    void Clear() {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(dir, ec))
            if (!fs::is_symlink(e.symlink_status(ec)))
                fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
};

// Whether every line after the header is a row of numbers.
bool OnlyDataRows(const std::string& csv) {
    size_t from = csv.find('\n');
    if (from == std::string::npos || csv.rfind("time [h],", 0) != 0) return false;
    for (++from; from < csv.size();) {
        const size_t end = csv.find('\n', from);
        if (end == std::string::npos) return false;  // a row without its line end
        const std::string row = csv.substr(from, end - from);
        if (row.empty() || row.find_first_not_of("0123456789.,-+e") != std::string::npos) return false;
        from = end + 1;
    }
    return true;
}

[[maybe_unused]] size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

#ifndef _WIN32
// A standard stream the run started without: no file the run opens takes
// its descriptor, so the progress lines of a long integration never reach
// the trajectory's file; without standard output the report has nowhere to
// go and the run fails before the solve, with 1 unless a usage error (2) or
// a refused model value (3) comes first.
TEST(InspectFiles, AClosedStandardStreamTakesNoFileOfTheRun) {
    Scratch s("closed");
    const std::string csv = (s.dir / "c.csv").string();
    const std::string transient = kHoldup + "--integrate 2:1000 --step-change IN_H.T=160 --csv " + csv + " KORVEL";
    const std::string refused =
        "--components WATER,ETHANOL --option SITES=1001 --option POLY-ATT=ZMOM,SZMOM --set POLYMER_IN_HOT=Yes "
        "--integrate 2:1000 --csv " + csv + " KORVEL";
    const struct {
        const std::string& args;
        const char* redirect;
        int status;
        bool written;
    } cases[] = {
        {transient, "2>&-", 0, true},
        {transient, "<&- 2>&-", 0, true},
        {transient, "<&-", 0, true},
        {transient, ">&- 2>&-", 1, false},
        {transient, ">&- 2>/dev/null", 1, false},
        {"--bogus KORVEL", ">&- 2>/dev/null", 2, false},
        {refused, ">&- 2>/dev/null", 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.substr(0, 20) + " " + c.redirect);
        fs::remove(csv);
        int status = -1;
        const std::string out =
            RunCommand(std::string(KV_INSPECT_EXE) + " " + c.args + " " + c.redirect, &status);
        EXPECT_EQ(status, c.status);
        if (!c.written) {
            EXPECT_FALSE(fs::exists(csv));
            EXPECT_FALSE(fs::exists(csv + ".partial"));
            continue;
        }
        EXPECT_NE(out.find("\nRESULT ok\n"), std::string::npos) << out;
        const std::string rows = ReadFile(csv);
        EXPECT_TRUE(OnlyDataRows(rows)) << rows.substr(0, 2000);
        EXPECT_EQ(Lines(rows), 1003u);  // the header, 0, 0+ and every step
    }
}
#endif

// A destination that cannot be written is refused before the run, with
// status 2 and why; no link is replaced and no directory removed. Each
// case sets the scratch directory up, names the file, and checks what
// stays.
TEST(InspectFiles, ADestinationThatCannotBeWrittenIsRefusedBeforeTheRun) {
    const struct {
        const char* what;
        std::function<void(const fs::path&)> before;
        std::string file;
        std::string says;  // after "korvel-inspect: --csv: " and the scratch directory
        std::function<void(const fs::path&)> after;
        bool posix = false;  // needs links or write protection a Windows user may not have
    } cases[] = {
        {"a loop of three links",
         [](const fs::path& d) {
             fs::create_symlink("l2", d / "l1");
             fs::create_symlink("l3", d / "l2");
             fs::create_symlink("l1", d / "l3");
         },
         "l1", "cannot write DIR/l1: " + std::string(std::strerror(ELOOP)),
         [](const fs::path& d) {
             for (const char* l : {"l1", "l2", "l3"}) EXPECT_TRUE(fs::is_symlink(fs::symlink_status(d / l))) << l;
         },
         true},
        {"a chain of links longer than the system follows",
         [](const fs::path& d) {
             Put(d / "end.csv", "kept\n");
             fs::create_symlink("end.csv", d / "c1");
             for (int i = 2; i <= 45; ++i)
                 fs::create_symlink("c" + std::to_string(i - 1), d / ("c" + std::to_string(i)));
         },
         "c45", "cannot write DIR/c45: " + std::string(std::strerror(ELOOP)),
         [](const fs::path& d) {
             for (int i = 1; i <= 45; ++i) EXPECT_TRUE(fs::is_symlink(fs::symlink_status(d / ("c" + std::to_string(i))))) << i;
             EXPECT_EQ(ReadFile(d / "end.csv"), "kept\n");
             EXPECT_EQ(std::distance(fs::directory_iterator(d), fs::directory_iterator()), 46);
         },
         true},
        {"a directory that may not be written",
         [](const fs::path& d) {
             fs::create_directory(d / "ro");
             fs::permissions(d / "ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
         },
         "ro/t.csv",
         "cannot write DIR/ro/t.csv: " + std::string(std::strerror(EACCES)) +
             " (the directory DIR/ro is write-protected, mode 0555)",
         [](const fs::path& d) { EXPECT_TRUE(fs::is_empty(d / "ro")); }, true},
        {"a name too long", [](const fs::path&) {}, std::string(300, 'n') + ".csv",
         "cannot write DIR/" + std::string(300, 'n') + ".csv: " + std::strerror(ENAMETOOLONG), [](const fs::path&) {},
         true},
        {"a side file's name too long", [](const fs::path&) {}, std::string(250, 'n'),
         "cannot create DIR/" + std::string(250, 'n') + ".partial: " + std::strerror(ENAMETOOLONG),
         [](const fs::path& d) { EXPECT_TRUE(fs::is_empty(d)); }, true},
        {"a side file that is a directory with a file",
         [](const fs::path& d) {
             fs::create_directory(d / "t.csv.partial");
             Put(d / "t.csv.partial" / "x", "x");
         },
         "t.csv", "DIR/t.csv.partial is a directory: it is not removed",
         [](const fs::path& d) { EXPECT_EQ(ReadFile(d / "t.csv.partial" / "x"), "x"); }},
        {"a side file that is an empty directory",
         [](const fs::path& d) { fs::create_directory(d / "t.csv.partial"); }, "t.csv",
         "DIR/t.csv.partial is a directory: it is not removed",
         [](const fs::path& d) {
             EXPECT_TRUE(fs::is_directory(d / "t.csv.partial"));
             EXPECT_FALSE(fs::exists(d / "t.csv"));
         }},
        {"a side file that is a link",
         [](const fs::path& d) {
             Put(d / "elsewhere", "kept\n");
             fs::create_symlink("elsewhere", d / "t.csv.partial");
         },
         "t.csv", "DIR/t.csv.partial is a symbolic link: it is not replaced",
         [](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(fs::symlink_status(d / "t.csv.partial")));
             EXPECT_EQ(ReadFile(d / "elsewhere"), "kept\n");
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
#ifdef _WIN32
        if (c.posix) continue;
#endif
        Scratch s("refused");
        c.before(s.dir);
        const Output r = Inspect(kHoldup + "--integrate 2:2 --step-change IN_H.T=160 --csv " +
                                 (s.dir / c.file).generic_string() + " KORVEL");
        EXPECT_EQ(r.status, 2) << r.out;
        std::string says = "korvel-inspect: --csv: " + c.says + "\n";
        for (size_t at; (at = says.find("DIR")) != std::string::npos;) says.replace(at, 3, s.dir.generic_string());
        EXPECT_NE(r.out.find(says), std::string::npos) << r.out.substr(0, 800);
        EXPECT_EQ(r.out.find("RESULT"), std::string::npos) << "refused before the run";
        c.after(s.dir);
    }
}

// Two runs writing one CSV file at once, started at several spacings: a
// run that ends 0 has its own whole trajectory in the file (the later of
// two that both end 0 where they did not overlap); a run refused while the
// other writes says so with status 2 and leaves the other's side file
// alone; no side file is left behind.
TEST(InspectFiles, TwoRunsWritingOneFileNeverEndOkWithoutTheirOwnTrajectory) {
    Scratch s("two-runs");
    const std::string file = (s.dir / "c.csv").generic_string();
    const std::string runs[2] = {
        kHoldup + "--integrate 2:4000 --step-change IN_H.T=160 KORVEL",
        kHoldup + "--integrate 3:3000 --step-change IN_H.T=140 KORVEL",
    };
    auto withCsv = [&](const std::string& run, const std::string& csv) {
        return run.substr(0, run.rfind(' ')) + " --csv " + csv + " KORVEL";
    };
    // Each run's trajectory, written alone.
    std::string own[2];
    for (int i = 0; i < 2; ++i) {
        const std::string alone = (s.dir / ("alone" + std::to_string(i) + ".csv")).generic_string();
        ASSERT_EQ(Inspect(withCsv(runs[i], alone)).status, 0);
        own[i] = ReadFile(alone);
        ASSERT_TRUE(OnlyDataRows(own[i]));
    }
    ASSERT_NE(own[0], own[1]);
    // The second run starts this long after the first (-1: after it ended).
    for (const int delay : {0, 5, 30, 150, 400, -1}) {
        SCOPED_TRACE("the second run " + std::to_string(delay) + " ms after the first");
        fs::remove(file);
        Output out[2];
        std::chrono::steady_clock::time_point ended[2];
        auto start = [&](int i) {
            out[i] = Inspect(withCsv(runs[i], file));
            ended[i] = std::chrono::steady_clock::now();
        };
        std::thread first(start, 0);
        if (delay < 0) first.join();
        else std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        std::thread second(start, 1);
        if (delay >= 0) first.join();
        second.join();
        int last = -1;
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE("run " + std::to_string(i));
            if (out[i].status == 0) {
                if (last < 0 || ended[i] > ended[last]) last = i;
                continue;
            }
            EXPECT_EQ(out[i].status, 2) << out[i].out.substr(0, 800);
            EXPECT_NE(out[i].out.find("korvel-inspect: --csv: " + file + ".partial is being written by another run\n"),
                      std::string::npos)
                << out[i].out.substr(0, 800);
        }
        ASSERT_GE(last, 0) << "one run at least ends 0";
        EXPECT_EQ(ReadFile(file), own[last]) << "the file is the whole trajectory of run " << last;
        if (delay < 0) {
            EXPECT_EQ(out[0].status + out[1].status, 0) << "runs one after the other both write";
        }
        EXPECT_FALSE(fs::exists(file + ".partial"));
    }
}

// The user a file belongs to, and this process's (-1 on Windows, which
// keeps no such owner).
long Owner(const fs::path& file) {
#ifdef _WIN32
    (void)file;
    return -1;
#else
    struct stat st;
    return ::stat(file.c_str(), &st) == 0 ? static_cast<long>(st.st_uid) : -1;
#endif
}
long Me() {
#ifdef _WIN32
    return -1;
#else
    return static_cast<long>(::geteuid());
#endif
}
const long kNobody = 65534;

// Gives a file to another user (nobody), where this process may: the
// superuser.
void GiveAway(const fs::path& file) {
#ifndef _WIN32
    if (::geteuid() == 0) {
        EXPECT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
    }
#else
    (void)file;
#endif
}

// The mode a new file of this process gets (its umask applied).
fs::perms NewFileMode(const fs::path& dir) {
    const fs::path probe = dir / "probe";
    Put(probe, "");
    const fs::perms mode = fs::status(probe).permissions() & fs::perms::all;
    fs::remove(probe);
    return mode;
}

// A writer of `file` that this process holds as another run would: its
// side file claimed, `text` in it.
std::shared_ptr<kvhost::WholeFile> Writing(const fs::path& file, const std::string& text) {
    auto writer = std::make_shared<kvhost::WholeFile>(file.string(), ".partial");
    EXPECT_EQ(writer->Open(), "");
    writer->Write(text);
    return writer;
}

// A file that another name reaches is never written through: a stale side
// file with another name (a hard link) is refused and both names keep
// their file; a stale side file's mode and owner are not the result's (it
// gets those of the file it replaces, else a new file's); a live side
// file (here held by a writer of this process, which starts the run) is
// not replaced; nor is the file a standard stream goes to, found by
// identity (through another name too), a terminal or the null device
// apart. Each case sets
// the scratch directory up, runs a short integration into `csv` with its
// own redirection (else 2>&1), and checks the status, what is said (in the
// output or in a file it went to) and what stays.
TEST(InspectFiles, AFileThatAnotherNameReachesIsNotWrittenThrough) {
    using Held = std::shared_ptr<kvhost::WholeFile>;
    const std::string run = kHoldup + "--integrate 2:20 --step-change IN_H.T=160 --csv ";
    const struct {
        const char* what;
        std::function<Held(const fs::path&)> before;  // a writer held over the run, if any
        std::string csv;       // in the scratch directory, unless absolute
        std::string redirect;  // after the model: more options, redirections (DIR: the scratch directory)
        int status;
        std::string says;      // in the output, or in `saidIn` (a file: its line end may be CRLF)
        const char* saidIn;
        std::function<void(const fs::path&, const Held&)> after;
        bool posix = false;
    } cases[] = {
        {"a stale side file that is a hard link to another file",
         [](const fs::path& d) {
             Put(d / "keep.txt", "KEEP\n");
             fs::create_hard_link(d / "keep.txt", d / "c.csv.partial");
             return Held();
         },
         "c.csv", "2>&1", 2, "korvel-inspect: --csv: DIR/c.csv.partial is a hard link (the file has another name): it is not replaced\n",
         nullptr,
         [](const fs::path& d, const Held&) {
             EXPECT_EQ(ReadFile(d / "keep.txt"), "KEEP\n");
             EXPECT_TRUE(fs::equivalent(d / "keep.txt", d / "c.csv.partial"));
             EXPECT_FALSE(fs::exists(d / "c.csv"));
         }},
        {"a stale side file, write-protected and another user's, gives the result none of that",
         [](const fs::path& d) {
             Put(d / "c.csv.partial", "stale\n");
             GiveAway(d / "c.csv.partial");
             fs::permissions(d / "c.csv.partial", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
             return Held();
         },
         "c.csv", "2>&1", 0, "\nRESULT ok\n", nullptr,
         [](const fs::path& d, const Held&) {
             EXPECT_TRUE(OnlyDataRows(ReadFile(d / "c.csv")));
             EXPECT_EQ(fs::status(d / "c.csv").permissions() & fs::perms::all, NewFileMode(d));
             EXPECT_EQ(Owner(d / "c.csv"), Me());
             EXPECT_FALSE(fs::exists(d / "c.csv.partial"));
             EXPECT_EQ(std::distance(fs::directory_iterator(d), fs::directory_iterator()), 1) << "no file beside";
             EXPECT_EQ(Inspect(kHoldup + "--integrate 2:20 --csv " + (d / "c.csv").generic_string() + " KORVEL").status, 0)
                 << "the next run writes it too";
         },
         true},
        {"a file replaced keeps its owner and mode, a stale side file beside it",
         [](const fs::path& d) {
             Put(d / "c.csv", "old\n");
             Put(d / "c.csv.partial", "stale\n");
             GiveAway(d / "c.csv");
             fs::permissions(d / "c.csv", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
             fs::permissions(d / "c.csv.partial", fs::perms::owner_all | fs::perms::others_all);
             return Held();
         },
         "c.csv", "2>&1", 0, "\nRESULT ok\n", nullptr,
         [](const fs::path& d, const Held&) {
             EXPECT_TRUE(OnlyDataRows(ReadFile(d / "c.csv")));
             EXPECT_EQ(fs::status(d / "c.csv").permissions() & fs::perms::all,
                       fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
             EXPECT_EQ(Owner(d / "c.csv"), Me() == 0 ? kNobody : Me());
         },
         true},
        // (Another run's, started beside the run: InspectFiles.
        // ARunWhoseFileAnotherProcessTouchesDoesNotEndOk. Here this test
        // holds it, which starts the run: the caller.)
        {"a live side file of the process that starts the run",
         [](const fs::path& d) { return Writing(d / "c.csv", "live\n"); },
         "c.csv.partial", "2>&1", 2,
#ifdef _WIN32
         "korvel-inspect: --csv: cannot write DIR/c.csv.partial: another run or program is writing it",
#else
         "korvel-inspect: --csv: cannot write DIR/c.csv.partial: the caller of this run holds it locked (flock)",
#endif
         nullptr,
         [](const fs::path& d, const Held& live) {
             EXPECT_FALSE(fs::exists(d / "c.csv.partial.partial"));
             EXPECT_EQ(live->Commit(), "") << "the other run ends with its file";
             EXPECT_EQ(ReadFile(d / "c.csv"), "live\n");
         }},
        {"the file standard output goes to",
         [](const fs::path&) { return Held(); }, "r.txt", "> DIR/r.txt 2>&1", 2,
         "korvel-inspect: --csv: cannot write DIR/r.txt: standard output goes to that file", "r.txt",
         [](const fs::path& d, const Held&) { EXPECT_EQ(ReadFile(d / "r.txt").find("time [h]"), std::string::npos); }},
        {"the file standard output goes to, by another name",
         [](const fs::path& d) {
             Put(d / "r.txt", "");
             fs::create_hard_link(d / "r.txt", d / "h.csv");
             return Held();
         },
         "h.csv", ">> DIR/r.txt 2>&1", 2,
         "korvel-inspect: --csv: cannot write DIR/h.csv: standard output goes to that file", "r.txt",
         [](const fs::path& d, const Held&) { EXPECT_TRUE(fs::equivalent(d / "r.txt", d / "h.csv")); }},
        {"the file standard error goes to",
         [](const fs::path&) { return Held(); }, "e.txt", "2> DIR/e.txt", 2,
         "korvel-inspect: --csv: cannot write DIR/e.txt: standard error goes to that file", "e.txt",
         [](const fs::path&, const Held&) {}},
        {"the file standard output goes to, by /dev/stdout",
         [](const fs::path&) { return Held(); }, "/dev/stdout", "> DIR/r.txt 2>&1", 2,
         "korvel-inspect: --csv: cannot write /dev/stdout: standard output goes to that file", "r.txt",
         [](const fs::path&, const Held&) {}, true},
        // The side file put in place would take the report (or the
        // messages) with it: the run would end 0 with no file holding them.
        {"the side file standard output goes to",
         [](const fs::path& d) { return Put(d / "c.csv", "OLD\n"), Held(); }, "c.csv", "2>&1 > DIR/c.csv.partial", 2,
         "korvel-inspect: --csv: cannot write DIR/c.csv: standard output goes to DIR/c.csv.partial, the side file "
         "it is written to\n",
         nullptr,
         [](const fs::path& d, const Held&) {
             EXPECT_EQ(ReadFile(d / "c.csv"), "OLD\n");
             EXPECT_TRUE(fs::exists(d / "c.csv.partial")) << "standard output's file stays";
         }},
        {"the side file standard output goes to, the report in JSON",
         [](const fs::path& d) { return Put(d / "c.csv", "OLD\n"), Held(); }, "c.csv",
         "--json > DIR/c.csv.partial 2>&1", 2,
         "korvel-inspect: --csv: cannot write DIR/c.csv: standard output goes to DIR/c.csv.partial", "c.csv.partial",
         [](const fs::path& d, const Held&) { EXPECT_EQ(ReadFile(d / "c.csv"), "OLD\n"); }},
        {"the side file standard error goes to",
         [](const fs::path& d) { return Put(d / "c.csv", "OLD\n"), Held(); }, "c.csv", "2> DIR/c.csv.partial", 2,
         "korvel-inspect: --csv: cannot write DIR/c.csv: standard error goes to DIR/c.csv.partial", "c.csv.partial",
         [](const fs::path& d, const Held&) { EXPECT_EQ(ReadFile(d / "c.csv"), "OLD\n"); }},
        {"the null device, standard output's too",
         [](const fs::path&) { return Held(); }, "/dev/null", "> /dev/null 2>&1", 0, "", nullptr,
         [](const fs::path&, const Held&) {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
#ifdef _WIN32
        if (c.posix) continue;
#endif
        Scratch s("other-names");
        const Held held = c.before(s.dir);
        auto withDir = [&](std::string text) {
            for (size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, s.dir.generic_string());
            return text;
        };
        const std::string csv = c.csv[0] == '/' ? c.csv : (s.dir / c.csv).generic_string();
        Output r;
        r.out = RunCommand(std::string(KV_INSPECT_EXE) + " " + run + csv + " KORVEL " + withDir(c.redirect), &r.status);
        EXPECT_EQ(r.status, c.status) << r.out.substr(0, 800);
        const std::string said = c.saidIn ? ReadFile(s.dir / c.saidIn) : r.out;
        EXPECT_NE(said.find(withDir(c.says)), std::string::npos) << said.substr(0, 800);
        if (c.status == 2) {
            EXPECT_EQ(said.find("RESULT"), std::string::npos) << "refused before the run";
        }
        c.after(s.dir, held);
    }
}

#ifndef _WIN32
// A path that reaches a pipe is written directly, whatever reaches it: a
// named pipe, or a link to a descriptor (/dev/stdout, /dev/stderr,
// /dev/fd/N; the test reads the tool's standard output through a pipe). The
// rows are written whole and closed before the report begins, so that a
// report on the same pipe follows them, and a long integration puts no
// progress line between them where standard error goes there too. Each case
// gives the integration, the file and what follows the model; the output
// opens with the CSV's lines and goes on with `then` ("": nothing more).
TEST(InspectFiles, APathThatReachesAPipeIsWrittenDirectly) {
    Scratch s("pipes");
    const std::string fifo = (s.dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* what;
        std::string args;
        size_t lines;  // the CSV's, its header too
        const char* then;
    } cases[] = {
        {"/dev/stdout, the report after it", "2:4 --csv /dev/stdout KORVEL 2>/dev/null", 6, "MODEL KORVEL"},
        {"/dev/stdout, the report in JSON after it", "2:4 --csv /dev/stdout KORVEL --json 2>/dev/null", 6, "{"},
        {"/dev/stdout with standard error, no progress line", "2:1000 --csv /dev/stdout KORVEL 2>&1", 1002,
         "MODEL KORVEL"},
        {"/dev/stderr with standard output, no progress line", "2:1000 --csv /dev/stderr KORVEL 2>&1", 1002,
         "MODEL KORVEL"},
        {"/dev/stderr alone", "2:4 --csv /dev/stderr KORVEL 2>&1 >/dev/null", 6, ""},
        {"/dev/fd/3 alone", "2:4 --csv /dev/fd/3 KORVEL 3>&1 >/dev/null 2>&1", 6, ""},
        {"a named pipe", "2:4 --csv " + fifo + " KORVEL >/dev/null 2>&1 & cat " + fifo + "; wait $!", 6, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int status = -1;
        const std::string out =
            RunCommand(std::string(KV_INSPECT_EXE) + " " + kHoldup + "--integrate " + c.args, &status);
        EXPECT_EQ(status, 0) << out.substr(0, 800);
        const size_t end = *c.then ? out.find(std::string("\n") + c.then) : out.size() - 1;
        ASSERT_NE(end, std::string::npos) << out.substr(0, 800);
        const std::string csv = out.substr(0, end + 1);
        EXPECT_TRUE(OnlyDataRows(csv)) << csv.substr(0, 2000);
        EXPECT_EQ(Lines(csv), c.lines);
        if (*c.then) {
            const std::string report = out.substr(end + 1);
            EXPECT_EQ(report.find("time [h],"), std::string::npos) << "no row after the report began";
            EXPECT_EQ(report.find("korvel-inspect: --integrate: step"), std::string::npos) << report.substr(0, 800);
            EXPECT_NE(report.find(*c.then == '{' ? "\"ok\": true" : "\nRESULT ok\n"), std::string::npos)
                << report.substr(0, 800);
        }
    }
    // An integration that fails leaves the points it computed in the pipe:
    // the run says so, and calls the trajectory incomplete, not unwritten.
    int status = -1;
    const std::string out = RunCommand(
        std::string(KV_INSPECT_EXE) +
            " --components WATER --set HOTVALIDPHASES=Vapor-Liquid --set COLDVALIDPHASES=Liquid-Only "
            "--set U.SPEC=Fixed --set A_EXCH=1 --set HOTOUTMODE=Dynamic --fix-inlets IN_H:F=20,T=200,P=5 "
            "--fix-inlets IN_C:F=10,T=20,P=4 --step-change PDROPR_HOT=5.5 --integrate 1:4 --summary "
            "--csv /dev/stdout KORVEL 2>&1 | cat",
        &status);
    EXPECT_EQ(status, 0) << "the status of cat";
    EXPECT_NE(out.find("korvel-inspect: --csv: the integration did not complete: the 1 point(s) computed, to time 0 "
                       "h, went to /dev/stdout\n"),
              std::string::npos)
        << out.substr(0, 3000);
    EXPECT_NE(out.find("\nRESULT FAILED: the integration did not complete; the trajectory is incomplete\n"),
              std::string::npos)
        << out.substr(0, 3000);
}
#endif

#ifndef _WIN32
// What a caller does with the file a standard stream goes to before the
// run is the caller's and no other run's: a file removed before the run (a
// temporary file a test harness captures into), one the caller holds
// locked to serialise its writers (flock: through a descriptor the run
// inherits, or one the caller keeps, close-on-exec or not: here this test,
// which starts the run), and one the caller writes too through the
// descriptor it shares with the run (once, or all through the run: each
// of a few runs), are written, status 0, the report whole in them.
TEST(InspectFiles, AStreamsFileAsItsCallerHoldsItEndsOk) {
    Scratch s("caller");
    const std::string dir = s.dir.generic_string(), exe = std::string(KV_INSPECT_EXE) + " ";
    const std::string run = exe + kHoldup + "--integrate 2:4 KORVEL";
    const struct {
        const char* what;
        std::string command;
        const char* report;  // the file that holds it, read after the run
        const char* lockedHere = nullptr;  // a file this process holds locked, close-on-exec, over the run
        int runs = 1;
    } cases[] = {
        {"a temporary file, removed before the run",
         "exec 3>" + dir + "/t; rm " + dir + "/t; " + run + " >&3 2>" + dir + "/err", nullptr},
        {"a log its caller holds locked", "flock " + dir + "/log " + run + " >> " + dir + "/log 2>" + dir + "/err",
         "log"},
        {"a log a shell under the lock appends to",
         "flock " + dir + "/log2 sh -c '" + run + " >> " + dir + "/log2' 2>" + dir + "/err", "log2"},
        // /proc/locks names flock, which has ended, as the lock's holder.
        {"a log locked through a descriptor the shell keeps",
         "exec 9>>" + dir + "/log3; flock 9; " + run + " >> " + dir + "/log3 2>" + dir + "/err", "log3"},
        {"a log locked as flock's own example does",
         "( flock 9; " + run + " >> " + dir + "/log4 ) 9>>" + dir + "/log4 2>" + dir + "/err", "log4"},
        {"a log whose lock the caller keeps, not passing it on",
         "flock -o " + dir + "/log5 " + run + " >> " + dir + "/log5 2>" + dir + "/err", "log5"},
        {"a file the caller writes too, through the descriptor it shares with the run",
         "{ " + exe + kHoldup + "--integrate 2:5000 KORVEL 2>&1 & sleep 0.2; echo the caller; wait $!; } > " + dir +
             "/shared 2>" + dir + "/err",
         "shared"},
        {"a file the caller writes to all through the run, through the descriptor it shares with the run",
         "{ " + exe + kHoldup + "--integrate 2:50 KORVEL 2>&1 & p=$!; while kill -0 $p 2>/dev/null; do echo the caller; "
         "done; wait $p; } > " + dir + "/busy 2>" + dir + "/err",
         "busy", nullptr, 10},
        {"a log that the program starting the run holds locked, on a descriptor of its own",
         run + " >> " + dir + "/log6 2>" + dir + "/err", "log6", "log6"},
    };
    for (const auto& c : cases)
        for (int n = 0; n < c.runs; ++n) {
            SCOPED_TRACE(std::string(c.what) + ", run " + std::to_string(n));
            const int lock = c.lockedHere ? ::open((s.dir / c.lockedHere).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666) : -1;
            if (c.lockedHere) {
                ASSERT_EQ(::flock(lock, LOCK_EX), 0);
            }
            int status = -1;
            const std::string out = RunCommand(c.command, &status);
            if (lock >= 0) ::close(lock);
            EXPECT_EQ(status, 0) << out << ReadFile(s.dir / "err");
            EXPECT_EQ(ReadFile(s.dir / "err"), "");
            if (c.report) {
                EXPECT_NE(ReadFile(s.dir / c.report).find("\nRESULT ok\n"), std::string::npos);
            }
        }
}
#endif

#ifndef _WIN32
// A lock is the caller's only where a standard stream goes to its file: a
// lock on that file that a process beside the run holds keeps the run out,
// and so does any lock on the file of --csv, the caller's too (shared
// too), since the run puts a new file in its place that the lock would not
// hold, and any lock on its side file. Each is refused at once, status 2,
// named for what holds it (a process that is no run of the tool is not
// called one), and the files stay as they were. Each case: the command
// around the run, what it says, and whether it makes the side file.
TEST(InspectFiles, ALockThatIsNotTheCallersOnAStreamKeepsTheRunOut) {
    Scratch s("locked");
    const std::string dir = s.dir.generic_string(), exe = std::string(KV_INSPECT_EXE) + " ";
    const std::string run = exe + kHoldup + "--integrate 2:4 ";
    const std::string held = "korvel-inspect: --csv: cannot write " + dir +
                             "/c.csv: the caller of this run holds it locked (flock): the new file the run would put "
                             "in its place would not be locked; to keep runs apart, lock another file\n";
    // `command` while flock (`how`: its options) holds `file` locked beside it.
    auto beside = [&](const std::string& how, const std::string& file, const std::string& command) {
        return "flock " + how + " -o " + dir + "/" + file + " sleep 10 >/dev/null 2>&1 & until ! flock -n " + dir +
               "/" + file + " true; do sleep 0.05; done; " + command + "; st=$?; kill $!; exit $st";
    };
    const struct {
        const char* what;
        std::string command;
        std::string says;
        bool side = false;
    } cases[] = {
        {"a log that a process beside the run holds locked", beside("", "log", run + "KORVEL >> " + dir + "/log 2>&1"),
         "korvel-inspect: standard output goes to a file that another process holds locked (flock): the report would "
         "not stay whole\n"},
        {"the trajectory's file that the caller holds locked",
         "flock " + dir + "/c.csv " + run + "--csv " + dir + "/c.csv KORVEL 2>&1", held},
        {"the trajectory's file locked through a descriptor the run inherits",
         "exec 9>>" + dir + "/c.csv; flock 9; " + run + "--csv " + dir + "/c.csv KORVEL 2>&1", held},
        {"the trajectory's file that the caller holds with a shared lock",
         "flock -s " + dir + "/c.csv " + run + "--csv " + dir + "/c.csv KORVEL 2>&1", held},
        {"the trajectory's file that a process beside the run holds locked",
         beside("", "c.csv", run + "--csv " + dir + "/c.csv KORVEL 2>&1"),
         "korvel-inspect: --csv: cannot write " + dir + "/c.csv: another process holds it locked (flock)\n"},
        {"the trajectory's file that a process beside the run holds with a shared lock",
         beside("-s", "c.csv", run + "--csv " + dir + "/c.csv KORVEL 2>&1"),
         "korvel-inspect: --csv: cannot write " + dir + "/c.csv: another process holds a shared lock on it (flock)\n"},
        {"the trajectory's side file that a process beside the run holds locked",
         beside("", "c.csv.partial", run + "--csv " + dir + "/c.csv KORVEL 2>&1"),
         "korvel-inspect: --csv: " + dir + "/c.csv.partial is held locked by another process (flock)\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(s.dir / "log");
        fs::remove(s.dir / "c.csv.partial");
        Put(s.dir / "c.csv", "OLD\n");
        if (c.side) Put(s.dir / "c.csv.partial", "");
        int status = -1;
        const std::string out = RunCommand(c.command, &status);
        EXPECT_EQ(status, 2) << out.substr(0, 800);
        const std::string said = out + ReadFile(s.dir / "log");
        EXPECT_EQ(said, c.says);
        EXPECT_EQ(ReadFile(s.dir / "c.csv"), "OLD\n");
        EXPECT_EQ(fs::exists(s.dir / "c.csv.partial"), c.side);
    }
}
#endif

#ifndef _WIN32
// Another process that touches a run's file while the run writes it: the
// run does not end 0 as if the file were whole. A run whose report would
// go to a file another run is writing as its side file, or whose
// trajectory would replace that side file or the file another run's
// report goes to, is refused, status 2 (a shell's "> FILE" has emptied
// that file already: the other run then fails, 1). A trajectory's side
// file that another process wrote is not put in place, and stays; nor does it replace a file that
// another run's report went to meanwhile (it keeps the trajectory, 1). A
// report whose file another process removed, replaced or wrote to (not
// appended to: an appended file is shared by right) ends 1, said on
// standard error and in the result.
// Each case starts a long integration with what follows its model (its
// standard error to DIR/bg.err unless it says otherwise) and, once the run
// is under way (a progress line in `watch`), does `meanwhile`; then it
// checks the long run's status, what its standard error says (or the file
// `saidIn`) and what stays. (Windows lets no other writer open a run's
// side file, and replaces no file open as a standard stream.)
TEST(InspectFiles, ARunWhoseFileAnotherProcessTouchesDoesNotEndOk) {
    using Held = std::shared_ptr<kvhost::WholeFile>;
    // Long enough that what a case does meanwhile (at most a short run
    // beside it) ends well before it does, also on two loaded cores; and no
    // longer, since it runs once per case and the sanitizers slow it about
    // thirtyfold.
    const std::string run = kHoldup + "--integrate 2:5000 --step-change IN_H.T=160 ";
    const std::string exe = std::string(KV_INSPECT_EXE) + " ";
    // A short run of the tool beside the long one (its standard error read).
    auto beside = [exe](const std::string& args, int status, const std::string& says) {
        int st = -1;
        const std::string out = RunCommand(exe + args, &st);
        EXPECT_EQ(st, status) << out.substr(0, 800);
        EXPECT_EQ(out, says);
    };
    const std::string solve =
        "--components WATER --set HOTVALIDPHASES=Liquid-Only --set COLDVALIDPHASES=Liquid-Only --set U.SPEC=Fixed "
        "--set A_EXCH=40 --fix-inlets IN_H:F=100,T=150,P=6 --fix-inlets IN_C:F=150,T=20,P=4 --solve --summary KORVEL ";
    const std::string sideTouched = "korvel-inspect: --csv: cannot write DIR/x.csv: DIR/x.csv.partial was written by "
                                    "another process while this run wrote it; DIR/x.csv is left as it was\n";
    const std::string reportTouched = "standard output's file was written by another process while this run wrote to it";
    const struct {
        const char* what;
        std::function<Held(const fs::path&)> before;  // a writer held over the run, if any
        std::string then;                             // after the model
        std::function<void(const fs::path&, const Held&)> meanwhile;
        int status;
        std::string says;  // in bg.err, or in `saidIn` ("": nothing checked)
        const char* saidIn;
        std::function<void(const fs::path&)> after;
        const char* watch = "bg.err";
    } cases[] = {
        {"a program empties the side file and writes its own text", nullptr,
         "--csv DIR/x.csv > DIR/a.out 2> DIR/bg.err",
         [](const fs::path& d, const Held&) { Put(d / "x.csv.partial", "MODEL KORVEL\n"); }, 1, sideTouched, nullptr,
         [](const fs::path& d) {
             EXPECT_FALSE(fs::exists(d / "x.csv"));
             EXPECT_EQ(ReadFile(d / "x.csv.partial").rfind("MODEL KORVEL\n", 0), 0u) << "what it wrote stays";
             EXPECT_NE(ReadFile(d / "a.out").find("\nRESULT FAILED: the trajectory was not written\n"),
                       std::string::npos);
         }},
        {"another run's report sent to the side file", nullptr, "--csv DIR/x.csv > DIR/a.out 2> DIR/bg.err",
         [&](const fs::path& d, const Held&) {
             beside(solve + "2>&1 > " + d.generic_string() + "/x.csv.partial", 2,
                    "korvel-inspect: standard output goes to a file that another run is writing (its side file) or "
                    "putting in place: the report would not stay whole\n");
         },
         1, sideTouched, nullptr, [](const fs::path& d) { EXPECT_FALSE(fs::exists(d / "x.csv")); }},
        // (The long run stopped meanwhile, that it holds its side file
        // past the moment's wait for one put in place.)
        {"another run's live side file as the trajectory's file", nullptr,
         "--csv DIR/x.csv > DIR/a.out 2> DIR/bg.err & echo $! > DIR/pid; wait $!",
         [&](const fs::path& d, const Held&) {
             const pid_t pid = static_cast<pid_t>(std::stol(ReadFile(d / "pid")));
             ::kill(pid, SIGSTOP);
             beside(kHoldup + "--integrate 2:20 --csv " + d.generic_string() + "/x.csv.partial KORVEL 2>&1", 2,
                    "korvel-inspect: --csv: cannot write " + d.generic_string() +
                        "/x.csv.partial: another run is writing it (its side file)\n");
             ::kill(pid, SIGCONT);
         },
         0, "", nullptr,
         [](const fs::path& d) {
             EXPECT_TRUE(OnlyDataRows(ReadFile(d / "x.csv")));
             EXPECT_FALSE(fs::exists(d / "x.csv.partial"));
             EXPECT_FALSE(fs::exists(d / "x.csv.partial.partial"));
         }},
        {"a trajectory to the file another run's report goes to", nullptr, "> DIR/x.csv 2> DIR/bg.err",
         [&](const fs::path& d, const Held&) {
             beside(kHoldup + "--integrate 2:20 --csv " + d.generic_string() + "/x.csv KORVEL 2>&1", 2,
                    "korvel-inspect: --csv: cannot write " + d.generic_string() +
                        "/x.csv: another run's standard output or standard error goes to it\n");
         },
         0, "", nullptr,
         [](const fs::path& d) {
             EXPECT_NE(ReadFile(d / "x.csv").find("\nRESULT ok\n"), std::string::npos);
             EXPECT_FALSE(fs::exists(d / "x.csv.partial"));
         }},
        // (This test, which writes the trajectory here, runs another
        // program than the tool: what holds the file is another process to
        // it, not another run.)
        {"a trajectory begun before a run's report went to its file",
         [](const fs::path& d) { return Writing(d / "x.csv", "rows\n"); },
         "> DIR/x.csv 2> DIR/bg.err",
         [](const fs::path& d, const Held& early) {
             const std::string csv = (d / "x.csv").string();
             EXPECT_EQ(early->Commit(), "another process holds a shared lock on it (flock): " + csv +
                                            " is left as it was, " + csv + ".partial keeps what this run wrote");
         },
         0, "", nullptr,
         [](const fs::path& d) {
             EXPECT_NE(ReadFile(d / "x.csv").find("\nRESULT ok\n"), std::string::npos);
             EXPECT_EQ(ReadFile(d / "x.csv.partial"), "rows\n");
         }},
        {"another run's report to the file, ended before the trajectory is put in place", nullptr,
         "--csv DIR/x.csv > DIR/a.out 2> DIR/bg.err",
         [&](const fs::path& d, const Held&) { beside(solve + "2>&1 > " + d.generic_string() + "/x.csv", 0, ""); }, 1,
         "korvel-inspect: --csv: cannot write DIR/x.csv: DIR/x.csv was written by another process while this run "
         "wrote DIR/x.csv.partial: DIR/x.csv is left as it was, DIR/x.csv.partial keeps what this run wrote\n",
         nullptr,
         [](const fs::path& d) {
             EXPECT_NE(ReadFile(d / "x.csv").find("\nRESULT ok\n"), std::string::npos);
             EXPECT_TRUE(OnlyDataRows(ReadFile(d / "x.csv.partial")));
             EXPECT_NE(ReadFile(d / "a.out").find("\nRESULT FAILED: the trajectory was not written\n"),
                       std::string::npos);
         }},
        {"the report's file replaced", nullptr, "> DIR/r.txt 2> DIR/bg.err",
         [](const fs::path& d, const Held&) {
             Put(d / "new.txt", "new\n");
             fs::rename(d / "new.txt", d / "r.txt");
         },
         1, "korvel-inspect: standard output's file was removed or replaced by another process while this run wrote to it\n",
         nullptr, [](const fs::path& d) { EXPECT_EQ(ReadFile(d / "r.txt"), "new\n"); }},
        {"the report's file written to", nullptr, "> DIR/r.txt 2> DIR/bg.err",
         [](const fs::path& d, const Held&) { Put(d / "r.txt", "another program's line\n", "ab"); },
         1, "korvel-inspect: " + reportTouched + "\n", nullptr,
         [&](const fs::path& d) {
             EXPECT_NE(ReadFile(d / "r.txt").find("\nRESULT FAILED: " + reportTouched + "\n"), std::string::npos);
         }},
        {"the report appended to a file another program appends to", nullptr, ">> DIR/r.txt 2> DIR/bg.err",
         [](const fs::path& d, const Held&) { Put(d / "r.txt", "another program's line\n", "ab"); },
         0, "", nullptr,
         [](const fs::path& d) {
             const std::string text = ReadFile(d / "r.txt");
             EXPECT_EQ(text.rfind("another program's line\n", 0), 0u);
             EXPECT_NE(text.find("\nRESULT ok\n"), std::string::npos);
         }},
        {"the report's file overwritten in place, its length kept", nullptr, "> DIR/r.txt 2>&1",
         [](const fs::path& d, const Held&) { Put(d / "r.txt", "XXXX", "r+b"); }, 1,
         "\nRESULT FAILED: " + reportTouched + "\n", "r.txt",
         [](const fs::path& d) { EXPECT_EQ(ReadFile(d / "r.txt").rfind("XXXX", 0), 0u); }, "r.txt"},
        // Only what a file holds, or which file it is, is written: not its
        // time or its mode.
        {"the trajectory's file given a new time", [](const fs::path& d) { return Put(d / "x.csv", "OLD\n"), Held(); },
         "--csv DIR/x.csv > DIR/a.out 2> DIR/bg.err",
         [](const fs::path& d, const Held&) {
             fs::last_write_time(d / "x.csv", fs::last_write_time(d / "x.csv") + std::chrono::hours(1));
         },
         0, "", nullptr,
         [](const fs::path& d) {
             EXPECT_TRUE(OnlyDataRows(ReadFile(d / "x.csv")));
             EXPECT_FALSE(fs::exists(d / "x.csv.partial"));
         }},
        {"the trajectory's file given another mode", [](const fs::path& d) { return Put(d / "x.csv", "OLD\n"), Held(); },
         "--csv DIR/x.csv > DIR/a.out 2> DIR/bg.err",
         [](const fs::path& d, const Held&) {
             fs::permissions(d / "x.csv", fs::perms::owner_read | fs::perms::owner_write);
         },
         0, "", nullptr,
         [](const fs::path& d) {
             EXPECT_TRUE(OnlyDataRows(ReadFile(d / "x.csv")));
             EXPECT_EQ(fs::status(d / "x.csv").permissions() & fs::perms::all,
                       fs::perms::owner_read | fs::perms::owner_write);
         }},
        {"the report and the progress lines in one file, untouched", nullptr, "> DIR/r.txt 2>&1",
         [](const fs::path&, const Held&) {}, 0, "\nRESULT ok\n", "r.txt", [](const fs::path&) {}, "r.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s("touched");
        auto withDir = [&](std::string text) {
            for (size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, s.dir.generic_string());
            return text;
        };
        const Held held = c.before ? c.before(s.dir) : Held();
        int status = -1;
        std::atomic<bool> ended{false};
        std::thread background([&] {
            RunCommand(exe + run + "KORVEL " + withDir(c.then), &status);
            ended = true;
        });
        while (!ended && ReadFile(s.dir / c.watch).find("korvel-inspect: --integrate: step") == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(ended) << "the long run is under way";
        c.meanwhile(s.dir, held);
        background.join();
        EXPECT_EQ(status, c.status) << ReadFile(s.dir / "bg.err").substr(0, 800);
        const std::string said = ReadFile(s.dir / (c.saidIn ? c.saidIn : "bg.err"));
        EXPECT_NE(said.find(withDir(c.says)), std::string::npos) << said.substr(0, 800);
        c.after(s.dir);
    }
}
#endif

// A run that began before another run claimed its side file as the first's
// destination does not put its file in place over that live side file at
// its end: it fails, saying why, and the other run ends with its file.
TEST(InspectFiles, AFileIsNotPutInPlaceOverAnotherRunsSideFile) {
    Scratch s("live-side");
    const std::string csv = (s.dir / "c.csv").string();
    kvhost::WholeFile late(csv + ".partial", ".partial");
    ASSERT_EQ(late.Open(), "");
    late.Write("late\n");
    kvhost::WholeFile live(csv, ".partial");
    ASSERT_EQ(live.Open(), "");
    live.Write("live\n");
    EXPECT_EQ(late.Commit().rfind("another run", 0), 0u);
    EXPECT_FALSE(fs::exists(csv + ".partial.partial"));
    EXPECT_EQ(live.Commit(), "");
    EXPECT_EQ(ReadFile(csv), "live\n");
}

}  // namespace
