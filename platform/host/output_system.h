// The parts of the whole-file writer (kvhost::WholeFile) and of the watch
// over the standard streams' files (kvhost::StreamFiles) that the system
// decides: each is defined once in output_posix.cpp and once in
// output_windows.cpp, of which the build compiles its system's.
// output.cpp holds what is the same on both.
#pragma once
#include "kvhost/output.h"

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>

namespace kvhost::files {

namespace fs = std::filesystem;

// ---- The same on every system (output.cpp) ----

// The text of an errno value (EIO for 0).
std::string ErrorText(int error);

// The file a path names: a symbolic link followed to what it names (a
// relative link read from the link's directory), through links to links;
// a loop of links stops where it is, and opening it then fails as it would.
fs::path Followed(const fs::path& path);

// Takes into `hash` what the file open as `fd` holds from `from` up to
// `to` (-1: its end), read where it lies, the descriptor's place in the
// file kept; the number of bytes read, less where the file ends before
// `to`, or -1 where a read failed.
long long HashRange(int fd, long long from, long long to, ContentHash& hash);

// Whether `path` reaches a device, a pipe or a socket as the system
// resolves it, through its links and those of /proc (/dev/stdout, /dev/fd/N
// name the descriptor's pipe, which no link text names): written directly,
// with no side file beside it.
bool ReachesNoFile(const fs::path& path);

// Why a file or directory (`what` names it: "the file", "the directory D")
// with status `st` is write-protected: no write permission for anyone, its
// owner's choice, which is kept for every user, the superuser too. "" when
// some write permission is there.
std::string WriteProtected(const fs::file_status& st, const std::string& what);

// The standard streams whose files a run watches, by descriptor and name.
struct StandardStream {
    int fd;
    const char* name;
};
inline constexpr StandardStream kStandardStreams[] = {{1, "standard output"}, {2, "standard error"}};

// Why the file a writer would replace may not be replaced now.
enum class Busy {
    kNone,
    // Another run writes it as its side file, or is putting it in place.
    kSideOfAnother,
    // Another run's standard output or standard error goes to it.
    kStreamOfAnother,
    // The caller of this run holds it locked (flock): the file put in its
    // place would not be the one locked.
    kHeldByCaller,
    // A process that is no run of this program, nor this run's caller,
    // holds it locked (flock), exclusively or shared.
    kLockedByOther,
    kSharedByOther,
    // Some program has it open for writing (Windows, which tells no run
    // from another program there).
    kOpenToWrite,
};
// What a refusal says for `busy` ("" for kNone).
std::string BusyText(Busy busy);

// What a file is at a moment (FileStamp; its hash 0 where it may not be
// read).
using Stamp = FileStamp;

// `stamp`, a file's identity, length and times, with what the file holds,
// read through `fd` (then closed): its length read and its hash.
Stamp WithContent(Stamp stamp, int fd);

// Whether two stamps are of one file holding the same (their times apart),
// or of none.
bool SameContent(const Stamp& a, const Stamp& b);

// ---- The system's own (output_posix.cpp, output_windows.cpp) ----

long ProcessId();

// What the regular file `path` names (a link followed) is at this moment
// (Stamp). Where `before` tells by its times (timesTell) and the file has
// its identity, length and times still, it is `before`, the file unread.
Stamp StampOf(const std::string& path, const Stamp* before = nullptr);

// Reads up to `n` bytes at `at` of the file open as `fd`, its place in
// the file kept: the number read (0 at its end), or -1 (errno says why).
long long ReadAt(int fd, char* buffer, size_t n, long long at);

// The length and the number of names of the file open as `fd`; false
// where they cannot be had.
bool SizeAndNames(int fd, unsigned long long& size, unsigned long long& names);

// Why an existing regular file may not be written, as a plain write would
// say it; "" when it may (or is none). A write-protected file is refused
// for every user (WriteProtected).
std::string NotWritable(const fs::path& file);

// Why no file may be created in the directory `dir`, as a plain write would
// say it; "" when one may.
std::string DirectoryNotWritable(const fs::path& dir);

// The standard stream (output or error) that writes to the regular file
// `path` names, compared by identity, not by name: a file put in its place
// would take what the stream says (the report). "" for none, and for a
// pipe or a device (a terminal, the null device), which nothing replaces.
std::string StreamWritingTo(const fs::path& path);

// Why the file `path` names may not be replaced now (found before this run
// claims anything); kNone when nothing keeps it.
Busy WrittenElsewhere(const std::string& path);

// The side file claimed for one writer: a new one created exclusively, or
// (where `reuse`) one an earlier run left, taken only when no live writer
// holds it. The claim holds until the file is closed: a lock on it
// (POSIX), or a share mode that refuses other writers (Windows). Never
// follows, replaces or deletes a link or a directory of that name.
struct Claimed {
    std::FILE* file = nullptr;
    int held = -1;       // an earlier run's side file, locked, not to be written (POSIX)
    bool created = false;
    std::string error;   // "" when claimed
    bool taken = false;  // the name exists and is not ours to take (try another)
};
Claimed ClaimSide(const std::string& side, bool reuse);  // (output.cpp)
// One attempt of ClaimSide: false where the name changed meanwhile (try
// again); else `c` says how it went, and `fd` is the new side file's
// descriptor (-1 for none), to be written.
bool ClaimOnce(const std::string& side, bool reuse, Claimed& c, int& fd);

// The open descriptor `fd` as a C stream (`mode` "rb" or "wb"); nullptr
// where it cannot be, the descriptor then closed (errno says why).
std::FILE* StreamOf(int fd, const char* mode);  // (output.cpp)
void CloseDescriptor(int fd);

}  // namespace kvhost::files
