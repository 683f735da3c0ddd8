// The files korvel-inspect writes are its own run's and whole, whatever
// surrounds the process: standard streams it started without, another run
// writing the same file at the same time, destinations that cannot be
// written (refused before the run, nothing replaced or removed).
#include "inspect_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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

void Put(const fs::path& path, const std::string& text) {
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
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
// go and the run fails before any work.
TEST(InspectFiles, AClosedStandardStreamTakesNoFileOfTheRun) {
    Scratch s("closed");
    const std::string csv = (s.dir / "c.csv").string();
    const struct {
        const char* redirect;
        int status;
        bool written;
    } cases[] = {
        {"2>&-", 0, true},
        {"<&- 2>&-", 0, true},
        {"<&-", 0, true},
        {">&- 2>&-", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.redirect);
        fs::remove(csv);
        int status = -1;
        const std::string out = RunCommand(std::string(KV_INSPECT_EXE) + " " + kHoldup +
                                               "--integrate 2:1000 --step-change IN_H.T=160 --csv " + csv + " KORVEL " +
                                               c.redirect,
                                           &status);
        EXPECT_EQ(status, c.status);
        if (!c.written) {
            EXPECT_FALSE(fs::exists(csv));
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

}  // namespace
