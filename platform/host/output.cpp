// Files written whole or not at all, and a stream that keeps its failures.
#include "kvhost/output.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <streambuf>
#include <utility>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include <thread>
#endif

namespace kvhost {

namespace fs = std::filesystem;

namespace {

// The file a path names: a symbolic link followed to what it names (a
// relative link read from the link's directory), through links to links;
// a loop of links stops where it is, and opening it then fails as it would.
fs::path Followed(const fs::path& path) {
    fs::path at = path;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(at, ec))) return at;
        const fs::path to = fs::read_symlink(at, ec);
        if (ec) return at;
        at = to.is_absolute() ? to : at.parent_path() / to;
    }
    return at;
}

std::string ErrorText(int error) { return std::strerror(error ? error : EIO); }

// A hash of a text written in parts (64-bit FNV-1a): `hash` is the parts'
// before, kHashStart at first.
constexpr unsigned long long kHashStart = 14695981039346656037ull;
unsigned long long Hash(unsigned long long hash, const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) hash = (hash ^ static_cast<unsigned char>(text[i])) * 1099511628211ull;
    return hash;
}

long ProcessId() {
#ifdef _WIN32
    return ::_getpid();
#else
    return ::getpid();
#endif
}

#ifdef _WIN32
// Empties an open file from its start.
int Truncate(std::FILE* file) {
    errno = 0;
    if (std::fflush(file) != 0) return -1;
    if (::_chsize(::_fileno(file), 0) != 0) return -1;
    return std::fseek(file, 0, SEEK_SET);
}
#endif

// Why an existing regular file may not be written, as a plain write would
// say it; "" when it may (or is none). A file without any write permission
// is refused for every user, the superuser too, whom a plain write would
// let through: its owner protected it.
std::string NotWritable(const fs::path& file) {
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    if (!fs::is_regular_file(st)) return "";
    constexpr fs::perms kWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if ((st.permissions() & kWrite) == fs::perms::none) {
        char mode[16];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.permissions() & fs::perms::all));
        return ErrorText(EACCES) + " (the file is write-protected, mode " + mode + ")";
    }
#ifndef _WIN32
    if (::access(file.c_str(), W_OK) != 0) return ErrorText(errno);
#endif
    return "";
}

// Why no file may be created in the directory `dir`, as a plain write would
// say it; "" when one may. A directory without any write permission is
// refused for every user, as a write-protected file is.
std::string DirectoryNotWritable(const fs::path& dir) {
#ifdef _WIN32
    (void)dir;  // (Windows keeps no write protection on a directory.)
    return "";
#else
    std::error_code ec;
    const fs::file_status st = fs::status(dir, ec);
    if (!fs::is_directory(st)) return "";
    constexpr fs::perms kWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if ((st.permissions() & kWrite) == fs::perms::none) {
        char mode[16];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.permissions() & fs::perms::all));
        return ErrorText(EACCES) + " (the directory " + dir.string() + " is write-protected, mode " + mode + ")";
    }
    if (::access(dir.c_str(), W_OK) != 0) return ErrorText(errno) + " (the directory " + dir.string() + ")";
    return "";
#endif
}

#ifdef _WIN32
// Where a handle is a file on a disk: its identity (volume and index) and
// its number of names.
bool DiskFile(intptr_t handle, BY_HANDLE_FILE_INFORMATION& info) {
    const HANDLE h = reinterpret_cast<HANDLE>(handle);
    return handle != -1 && handle != -2 && ::GetFileType(h) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info);
}
#endif

// What the file `path` names is at this moment: none (all 0), or its
// identity, length and times of change (WholeFile::m_stamp).
std::array<long long, 6> StampOf(const std::string& path) {
#ifdef _WIN32
    const int fd = ::_sopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO);
    if (fd < 0) return {};
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = DiskFile(::_get_osfhandle(fd), info);
    ::_close(fd);
    if (!known) return {};
    auto join = [](DWORD high, DWORD low) {
        return static_cast<long long>((static_cast<unsigned long long>(high) << 32) | low);
    };
    return {1, static_cast<long long>(info.dwVolumeSerialNumber), join(info.nFileIndexHigh, info.nFileIndexLow),
            join(info.nFileSizeHigh, info.nFileSizeLow),
            join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime),
            join(info.ftCreationTime.dwHighDateTime, info.ftCreationTime.dwLowDateTime)};
#else
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {};
    auto ns = [](const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; };
    return {1, static_cast<long long>(st.st_dev), static_cast<long long>(st.st_ino), static_cast<long long>(st.st_size),
            ns(st.st_mtim), ns(st.st_ctim)};
#endif
}

// Whether `path` reaches a device, a pipe or a socket as the system
// resolves it, through its links and those of /proc (/dev/stdout, /dev/fd/N
// name the descriptor's pipe, which no link text names): written directly,
// with no side file beside it.
bool ReachesNoFile(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    return fs::exists(st) && !fs::is_regular_file(st) && !fs::is_directory(st);
}

// The standard streams whose files a run watches, by descriptor and name.
const struct StandardStream {
    int fd;
    const char* name;
} kStandardStreams[] = {{1, "standard output"}, {2, "standard error"}};

// The standard stream (output or error) that writes to the regular file
// `path` names, compared by identity, not by name: a file put in its place
// would take what the stream says (the report). "" for none, and for a
// pipe or a device (a terminal, the null device), which nothing replaces.
std::string StreamWritingTo(const fs::path& path) {
#ifdef _WIN32
    const int fd = ::_open(path.string().c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return "";
    BY_HANDLE_FILE_INFORMATION file{};
    const bool known = DiskFile(::_get_osfhandle(fd), file);
    ::_close(fd);
    if (!known) return "";
    for (const auto& s : kStandardStreams) {
        BY_HANDLE_FILE_INFORMATION stream{};
        if (DiskFile(::_get_osfhandle(s.fd), stream) && stream.dwVolumeSerialNumber == file.dwVolumeSerialNumber &&
            stream.nFileIndexHigh == file.nFileIndexHigh && stream.nFileIndexLow == file.nFileIndexLow)
            return s.name;
    }
#else
    struct stat file;
    if (::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return "";
    for (const auto& s : kStandardStreams) {
        struct stat stream;
        if (::fstat(s.fd, &stream) == 0 && stream.st_dev == file.st_dev && stream.st_ino == file.st_ino) return s.name;
    }
#endif
    return "";
}

// Why the file `path` names may not be replaced now: another run writes it
// as its side file, or its standard output or error goes to it.
const char kSideOfAnother[] = "another run is writing it (its side file)";
const char kStreamOfAnother[] = "another run's standard output or standard error goes to it";

#ifndef _WIN32
// An exclusive lock on the regular file `path` names, which a run writing
// that file as its side file holds exclusively (ClaimSide), and a run
// whose standard output or error goes to it holds shared (StreamFiles): a
// file put in its place would take that run's. Returns the descriptor that
// holds the lock (the caller closes it), or -1: where there is no such
// file, and, with `busy` set to why (above), where another run holds it:
// a run's standard stream at once (it holds the file to its end), a side
// file after a moment's wait (a run that has just put its side file in
// place holds it until it closes it).
int LockDestination(const std::string& path, const char*& busy) {
    busy = nullptr;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    for (int wait = 0; ::flock(fd, LOCK_EX | LOCK_NB) != 0; ++wait) {
        // Shared holders alone: the files of standard streams.
        if (errno == EWOULDBLOCK && ::flock(fd, LOCK_SH | LOCK_NB) == 0) busy = kStreamOfAnother;
        else if (errno == EWOULDBLOCK && wait == 50) busy = kSideOfAnother;
        if (busy || errno != EWOULDBLOCK) {
            ::close(fd);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fd;
}
#endif

// Why the file `path` names may not be replaced now (found before this run
// claims anything). "" when none.
std::string WrittenElsewhere(const std::string& path) {
#ifdef _WIN32
    // Such a run holds it open shutting out other writers; a reader that
    // shuts them out too is refused while anyone writes it.
    const int fd = ::_sopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYWR);
    if (fd >= 0) ::_close(fd);
    return fd < 0 && errno == EACCES ? "another run or program is writing it" : "";
#else
    const char* busy = nullptr;
    if (const int fd = LockDestination(path, busy); fd >= 0) ::close(fd);
    return busy ? busy : "";
#endif
}

}  // namespace

WholeFile::WholeFile(std::string path, std::string suffix) : m_path(std::move(path)), m_suffix(std::move(suffix)) {}

WholeFile::~WholeFile() {
    if (!m_done) Abandon(false);
}

namespace {

// The side file claimed for one writer: a new one created exclusively, or
// (where `reuse`) one an earlier run left, taken only when no live writer
// holds it. The claim holds until the file is closed: a lock on it
// (POSIX), or a share mode that refuses other writers (Windows). Never
// follows, replaces or deletes a link or a directory of that name.
struct Claimed {
    std::FILE* file = nullptr;
    int held = -1;       // an earlier run's side file, locked, not to be written (POSIX)
    bool created = false;
    std::string error;  // "" when claimed
    bool taken = false; // the name exists and is not ours to take (try another)
};

#ifdef _WIN32
Claimed ClaimSide(const std::string& side, bool reuse) {
    Claimed c;
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::error_code ec;
        if (fs::is_directory(fs::symlink_status(side, ec))) return c.error = side + " is a directory: it is not removed", c;
        int fd = ::_sopen(side.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _SH_DENYWR,
                      _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            c.created = true;
        } else if (errno != EEXIST) {
            c.error = "cannot create " + side + ": " + ErrorText(errno);
            return c;
        } else {
            const fs::file_status st = fs::symlink_status(side, ec);
            if (fs::is_directory(st)) return c.error = side + " is a directory: it is not removed", c;
            if (fs::is_symlink(st)) return c.error = side + " is a link: it is not replaced", c;
            if (!reuse) return c.taken = true, c;
            fd = ::_sopen(side.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYWR, 0);
            if (fd < 0 && errno == ENOENT) continue;
            if (fd < 0) {
                const int error = errno;
                if (std::string why = NotWritable(side); !why.empty())
                    return c.error = "cannot write " + side + ": " + why, c;
                c.error = error == EACCES ? side + " is being written by another run"
                                          : "cannot write " + side + ": " + ErrorText(error);
                return c;
            }
            // A file with another name is that file too: written here, it
            // would change there.
            BY_HANDLE_FILE_INFORMATION info{};
            if (DiskFile(::_get_osfhandle(fd), info) && info.nNumberOfLinks > 1) {
                ::_close(fd);
                return c.error = side + " is a hard link (the file has another name): it is not replaced", c;
            }
        }
        c.file = ::_fdopen(fd, "wb");
        if (!c.file) {
            c.error = "cannot write " + side + ": " + ErrorText(errno);
            ::_close(fd);
        }
        return c;
    }
    c.error = side + " keeps changing: another run is writing it";
    return c;
}
#else
// Whether `fd` is the file `path` names now (not a link).
bool SameFile(int fd, const std::string& path) {
    struct stat a, b;
    return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Claimed ClaimSide(const std::string& side, bool reuse) {
    Claimed c;
    for (int attempt = 0; attempt < 8; ++attempt) {
        // (Readable too: the writer reads back what it wrote, WholeFile::Verify.)
        int fd = ::open(side.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            c.created = true;
        } else if (errno != EEXIST) {
            c.error = "cannot create " + side + ": " + ErrorText(errno);
            return c;
        } else {
            struct stat st;
            if (::lstat(side.c_str(), &st) != 0) continue;  // gone meanwhile
            if (S_ISDIR(st.st_mode)) return c.error = side + " is a directory: it is not removed", c;
            if (S_ISLNK(st.st_mode)) return c.error = side + " is a symbolic link: it is not replaced", c;
            if (!S_ISREG(st.st_mode)) return c.error = side + " is not a regular file: it is not replaced", c;
            if (!reuse) return c.taken = true, c;
            // Opened only to hold its lock: nothing is written to it (a new
            // file takes its place at the first write, TakeOver), so that
            // its mode, owner and other names are none of this run's.
            fd = ::open(side.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0 && errno == EACCES) fd = ::open(side.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT) continue;
            if (fd < 0) return c.error = "cannot write " + side + ": " + ErrorText(errno), c;
        }
        // A run that holds the lock is writing the file: it is its own.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            c.error = error == EWOULDBLOCK ? side + " is being written by another run"
                                           : "cannot lock " + side + ": " + ErrorText(error);
            return c;
        }
        // The name may have moved on while the lock was awaited (the run that
        // held it put it in place): claim what the name holds now.
        if (!SameFile(fd, side)) {
            ::close(fd);
            c.created = false;
            continue;
        }
        if (!c.created) {
            struct stat st;
            if (::fstat(fd, &st) == 0 && st.st_nlink > 1) {
                ::close(fd);
                c.error = side + " is a hard link (the file has another name): it is not replaced";
                return c;
            }
            c.held = fd;
            return c;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        c.file = ::fdopen(fd, "wb");
        if (!c.file) {
            c.error = "cannot write " + side + ": " + ErrorText(errno);
            ::close(fd);
        }
        return c;
    }
    c.error = side + " keeps changing: another run is writing it";
    return c;
}
#endif

}  // namespace

std::string WholeFile::Open() {
    if (IsOpen()) return "";
    std::error_code ec;
    // A loop of links, a chain longer than the system follows, a name too
    // long: a plain write fails alike.
    (void)fs::status(fs::path(m_path), ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return "cannot write " + m_path + ": " + ec.message();
    const fs::path real = Followed(fs::path(m_path));
    m_real = real.string();
    // (By the system's resolution of the path: a file that /dev/stdout or
    // /dev/fd/N reaches too.)
    if (const std::string stream = StreamWritingTo(m_path); !stream.empty())
        return "cannot write " + m_path + ": " + stream + " goes to that file";
    const fs::file_status st = fs::status(real, ec);
    m_direct = ReachesNoFile(m_path) || (fs::exists(st) && !fs::is_regular_file(st));
    if (m_direct) {
        // Opened by the name given: the system follows what a link to a
        // descriptor reaches.
        m_target = ReachesNoFile(m_path) ? m_path : m_real;
        errno = 0;
        m_file = std::fopen(m_target.c_str(), "wb");
        if (!m_file) return "cannot write " + m_target + ": " + ErrorText(errno);
        m_emptied = true;
    } else {
        if (std::string why = NotWritable(real); !why.empty()) return "cannot write " + m_path + ": " + why;
        if (std::string why = DirectoryNotWritable(real.has_parent_path() ? real.parent_path() : fs::path("."));
            !why.empty())
            return "cannot write " + m_path + ": " + why;
        // The file is another run's side file (named as the file that run
        // writes and the suffix): put in its place, this file would take
        // that run's.
        if (const std::string why = WrittenElsewhere(m_real); !why.empty()) return "cannot write " + m_path + ": " + why;
        // Nor the side file a standard stream goes to: put in the file's
        // place, it would take the report (or the messages) with it.
        if (!m_suffix.empty())
            if (const std::string stream = StreamWritingTo(m_real + m_suffix); !stream.empty())
                return "cannot write " + m_path + ": " + stream + " goes to " + m_real + m_suffix +
                       ", the side file it is written to";
        // A named side file (".partial") may be one an earlier run left;
        // an unnamed one is new, its name no other writer's.
        Claimed c;
        for (int n = 0; !c.file && c.held < 0 && c.error.empty(); ++n) {
            m_target = m_real + (m_suffix.empty() ? ".tmp-" + std::to_string(ProcessId()) + "-" + std::to_string(n)
                                                  : m_suffix);
            c = ClaimSide(m_target, !m_suffix.empty());
            if (c.taken && n > 100) c.error = "cannot create a file beside " + m_real;
        }
        if (!c.error.empty()) return c.error;
        m_file = c.file;
        m_held = c.held;
        m_created = c.created;
        m_emptied = c.created;
    }
    if (m_file) std::setvbuf(m_file, nullptr, _IOFBF, 1 << 16);
    m_done = false;
    m_wrote = false;
    m_touched = false;
    m_bytes = 0;
    m_hash = kHashStart;
    // A named side file claims the file to its end (no other writer takes
    // it meanwhile): what the file is once it is claimed (a run that put
    // its own in place before is done with it). A writer with an unnamed
    // one claims nothing: the last to finish is the file.
    m_stamp = m_direct || m_suffix.empty() ? Stamp() : StampOf(m_real);
    m_error.clear();
    return "";
}

void WholeFile::Fail(int error) {
    if (m_error.empty()) m_error = ErrorText(error ? error : EIO);
}

std::string WholeFile::TakeOver() {
#ifdef _WIN32
    errno = 0;
    return Truncate(m_file) == 0 ? std::string() : ErrorText(errno);
#else
    // A new file of this writer's, beside it, locked before it takes the
    // name: the name passes from the held file to this one, never free.
    const fs::path real(m_real);
    const fs::path dir = real.has_parent_path() ? real.parent_path() : fs::path();
    Claimed fresh;
    std::string name;
    for (int n = 0; !fresh.file && fresh.error.empty(); ++n) {
        name = (dir / ("." + std::to_string(ProcessId()) + "-" + std::to_string(n) + m_suffix)).string();
        fresh = ClaimSide(name, false);
        if (fresh.taken && n > 100) fresh.error = "cannot create a file beside " + m_real;
    }
    if (!fresh.error.empty()) return fresh.error;
    std::string error;
    if (!SameFile(m_held, m_target)) error = m_target + " was replaced meanwhile";
    else if (::rename(name.c_str(), m_target.c_str()) != 0) error = ErrorText(errno);
    if (!error.empty()) {
        ::unlink(name.c_str());
        std::fclose(fresh.file);
        return error;
    }
    ::close(m_held);
    m_held = -1;
    m_file = fresh.file;
    m_created = true;
    std::setvbuf(m_file, nullptr, _IOFBF, 1 << 16);
    return "";
#endif
}

void WholeFile::Write(const std::string& text) {
    if (!IsOpen() || !m_error.empty()) return;
    // The points of an earlier run go only when this one writes its own.
    if (!m_emptied) {
        m_emptied = true;
        m_error = TakeOver();
        if (!m_error.empty()) return;
    }
    m_wrote = true;
    errno = 0;
    const size_t put = std::fwrite(text.data(), 1, text.size(), m_file);
    m_hash = Hash(m_hash, text.data(), put);
    m_bytes += put;
    if (put != text.size()) Fail(errno);
}

std::string WholeFile::Close() {
    if (m_file) {
        errno = 0;
        // The close writes out what the stream still holds: a full device
        // fails only there.
        if (std::fclose(m_file) != 0) Fail(errno);
        m_file = nullptr;
    }
#ifndef _WIN32
    if (m_held >= 0) ::close(m_held);
#endif
    m_held = -1;
    return m_error;
}

std::string WholeFile::Flush() {
    if (m_file && m_error.empty()) {
        errno = 0;
        if (std::fflush(m_file) != 0) Fail(errno);
    }
    return m_error;
}

bool WholeFile::Reaches(int fd) const {
#ifdef _WIN32
    (void)fd;  // (No path reaches a standard stream's pipe or console.)
    return false;
#else
    struct stat file, stream;
    return m_direct && m_file && ::fstat(fileno(m_file), &file) == 0 && ::fstat(fd, &stream) == 0 &&
           file.st_dev == stream.st_dev && file.st_ino == stream.st_ino;
#endif
}

bool WholeFile::StillOurs() const {
#ifdef _WIN32
    // (Open without leave to delete, the file keeps its name while open.)
    return true;
#else
    return m_file && SameFile(fileno(m_file), m_target);
#endif
}

std::string WholeFile::Verify() {
#ifdef _WIN32
    // (Open shutting out other writers, the side file takes no one else's
    // text.)
    return "";
#else
    // A write of this writer's that failed leaves nothing to compare.
    if (m_direct || !m_file || !m_error.empty() || !Flush().empty()) return "";
    const int fd = fileno(m_file);
    struct stat st;
    if (::fstat(fd, &st) != 0) return "";
    if (st.st_nlink > 1) {
        m_touched = true;
        return m_target + " was given another name (a hard link) by another process while this run wrote it";
    }
    // Read back whole: a program that emptied it and wrote its own text
    // leaves the length as it was where this writer went on past it.
    unsigned long long read = 0, hash = kHashStart;
    bool same = static_cast<unsigned long long>(st.st_size) == m_bytes;
    std::vector<char> buffer(1 << 16);
    while (same) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(read));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return "";  // (unreadable: nothing to compare)
        if (n == 0) break;
        hash = Hash(hash, buffer.data(), static_cast<size_t>(n));
        read += static_cast<unsigned long long>(n);
        same = read <= m_bytes;
    }
    if (same && read == m_bytes && hash == m_hash) return "";
    m_touched = true;
    return m_target + " was written by another process while this run wrote it";
#endif
}

std::string WholeFile::Commit() {
    if (m_done || m_target.empty()) return "not opened";
    m_done = true;
    if (m_direct) return Close();
    if (!m_emptied) Write("");
    std::string error = Flush();
    bool placed = false;
    // Where the file is another's now, the side file keeps this writer's
    // text (said): a file that another process wrote, replaced or created
    // after the claim (one removed is none), or one that another run's
    // report goes to.
    bool keep = false;
    const std::string kept = ": " + m_path + " is left as it was, " + m_target + " keeps what this run wrote";
    const std::string changed = m_path + " was written by another process while this run wrote " + m_target + kept;
    auto changedMeanwhile = [this] {
        if (m_suffix.empty()) return false;
        const Stamp now = StampOf(m_real);
        return now[0] != 0 && now != m_stamp;
    };
    if (error.empty()) {
#ifdef _WIN32
        std::error_code ec;
        // The file it replaces keeps its permissions.
        const fs::file_status st = fs::status(m_real, ec);
        if (fs::is_regular_file(st)) fs::permissions(m_target, st.permissions(), ec);
        // Windows renames no file open without leave to delete: the claim
        // ends just before; another run that takes the name meanwhile makes
        // the rename fail, said.
        error = Close();
        if (error.empty()) error = WrittenElsewhere(m_real);
        if (error.empty() && changedMeanwhile()) {
            error = changed;
            keep = true;
        }
        if (error.empty()) {
            fs::rename(m_target, m_real, ec);
            if (ec) error = ec.message();
            placed = !ec;
        }
#else
        // The file replaced stays locked until the rename: no run takes it
        // as its side file or its standard stream's file meanwhile, and one
        // that holds it now is refused.
        const char* busy = nullptr;
        const int replaced = LockDestination(m_real, busy);
        // The result takes the owner and mode of the file it replaces, as
        // far as the system lets this user give them (the owner: the
        // superuser; the group: a member of it), the set-user and set-group
        // bits only with the owner. A new file keeps the run's own, as it
        // was created.
        struct stat st;
        if (replaced >= 0 && ::fstat(replaced, &st) == 0) {
            const int fd = fileno(m_file);
            const bool owned = ::fchown(fd, st.st_uid, st.st_gid) == 0;
            if (!owned && ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
                // The group too stays this user's.
            }
            ::fchmod(fd, st.st_mode & (owned ? 07777 : 0777));
        }
        // Renamed while still claimed: no other run holds this name.
        // What is kept is said to be this run's text: only where it is.
        const std::string why = busy == kStreamOfAnother || !busy ? Verify() : std::string();
        if (busy && why.empty()) {
            keep = busy == kStreamOfAnother;
            error = busy + (keep ? kept : "");
        } else if (!why.empty()) {
            error = why + "; " + m_path + " is left as it was";
        } else if (!StillOurs()) {
            error = m_target + " was replaced meanwhile";
        } else if (changedMeanwhile()) {
            error = changed;
            keep = true;
        } else if (std::rename(m_target.c_str(), m_real.c_str()) != 0) {
            error = ErrorText(errno);
        } else {
            placed = true;
        }
        if (replaced >= 0) ::close(replaced);
#endif
    }
    if (!placed && !keep) Discard();
    const std::string closed = Close();
    return error.empty() ? closed : error;
}

void WholeFile::Discard() {
    // Only the file this writer holds goes (never another run's), and not
    // one that another process wrote too: what it wrote stays.
    if (m_touched || !Verify().empty()) return;
#ifdef _WIN32
    Close();
    std::error_code ec;
    fs::remove(m_target, ec);
#else
    if (StillOurs()) ::unlink(m_target.c_str());
#endif
}

std::string WholeFile::Abandon(bool keep) {
    if (m_done || m_target.empty()) return Close();
    m_done = true;
    if (m_direct) return Close();
    std::string error = Flush();
    // The points kept are this writer's alone.
    if (keep && error.empty() && m_wrote) error = Verify();
    // A side file an earlier run left, not written by this one, stays as it
    // was.
    if ((m_created || m_wrote) && (!keep || !error.empty())) Discard();
    const std::string closed = Close();
    return error.empty() ? closed : error;
}

std::string WriteWhole(const std::string& path, const std::string& text) {
    WholeFile file(path);
    if (std::string error = file.Open(); !error.empty()) return error;
    file.Write(text);
    return file.Commit();
}

std::string FileProblem(const std::string& path) {
    std::error_code ec;
    const fs::path file(path);
    // A loop of links, a chain longer than the system follows, a name too
    // long: a plain write fails alike.
    const fs::file_status st = fs::status(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return "cannot write " + path + ": " + ec.message();
    if (fs::is_directory(st)) return path + " is a directory, not a file";
    // A device or a pipe is written directly: its opening says what fails.
    if (ReachesNoFile(file)) return "";
    const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (!fs::is_directory(dir, ec)) return "no directory " + dir.string() + " to write " + path + " in";
    const fs::path real = Followed(file);
    if (real != file) {
        if (fs::is_directory(real, ec)) return path + " names the directory " + real.string() + ", not a file";
        const fs::path realDir = real.has_parent_path() ? real.parent_path() : fs::path(".");
        if (!fs::is_directory(realDir, ec))
            return "no directory " + realDir.string() + " to write " + real.string() + " in (" + path + " names it)";
    }
    if (std::string why = NotWritable(real); !why.empty()) return "cannot write " + path + ": " + why;
    if (fs::is_regular_file(fs::status(real, ec)) || !fs::exists(fs::status(real, ec))) {
        const fs::path realDir = real.has_parent_path() ? real.parent_path() : fs::path(".");
        if (std::string why = DirectoryNotWritable(realDir); !why.empty()) return "cannot write " + path + ": " + why;
    }
    return "";
}

std::vector<int> GuardStandardStreams() {
    std::vector<int> closed;
    for (int fd = 0; fd <= 2; ++fd) {
#ifdef _WIN32
        // A handle the process did not get reads as none (-1, or -2 where
        // the descriptor has no stream). (Under Wine a closed descriptor of
        // the starting shell may hold a file of Wine's own by then: that
        // reads as a handle, and is not found here.)
        if (::_get_osfhandle(fd) >= 0) continue;
        closed.push_back(fd);
        const int null = ::_open("NUL", _O_RDWR | _O_BINARY);
        if (null >= 0 && null != fd) {
            ::_dup2(null, fd);
            ::_close(null);
        }
#else
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        closed.push_back(fd);
        // The lowest free descriptor: this one.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
#endif
    }
    return closed;
}

StreamFiles::~StreamFiles() {
#ifndef _WIN32
    for (const Watched& w : m_files)
        if (w.held >= 0) ::close(w.held);
#endif
}

#ifndef _WIN32
namespace {

// Whether this process or one it descends from holds the exclusive lock
// on the file `st` describes (Linux's record of locks): a caller that
// serialises its writers of a log ("flock LOG korvel-inspect ... >> LOG").
// Such a lock is no other run's, and keeps other runs out as a run's own
// shared lock would.
bool LockedByThisRunsCaller(const struct stat& st) {
    std::set<long> line;  // this process and its ancestors
    for (long pid = ::getpid(); pid > 1 && line.insert(pid).second;) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string key;
        long parent = 0;
        for (std::string text; std::getline(status, text);)
            if (std::istringstream(text) >> key >> parent && key == "PPid:") break;
        if (key != "PPid:") break;
        pid = parent;
    }
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    for (std::string text; std::getline(locks, text);) {
        // "1: FLOCK  ADVISORY  WRITE 2236 fe:00:10952877 0 EOF"; a waiter's
        // line has "->" after the number.
        std::istringstream in(text);
        std::string number, kind, advisory, mode, where;
        long pid = 0;
        if (in >> number >> kind >> advisory >> mode >> pid >> where && kind == "FLOCK" && mode == "WRITE" &&
            where == file && line.count(pid))
            return true;
    }
    return false;
}

}  // namespace
#endif

std::string StreamFiles::Claim() {
#ifndef _WIN32
    for (const auto& s : kStandardStreams) {
        struct stat st;
        if (::fstat(s.fd, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Both streams to one file: one watch, over the writes of both.
        bool seen = false;
        for (Watched& w : m_files) {
            struct stat other;
            if (::fstat(w.fd, &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino) {
                w.also = s.fd;
                w.atEnd = w.atEnd && (::fcntl(s.fd, F_GETFL) & O_APPEND) == 0;
                seen = true;
            }
        }
        if (seen) continue;
        Watched w;
        w.fd = s.fd;
        w.name = s.name;
        // Written from its end (not appended to, where other writers may
        // add theirs by right): its length is where the run's writes end.
        const off_t at = ::lseek(s.fd, 0, SEEK_CUR);
        w.atEnd = (::fcntl(s.fd, F_GETFL) & O_APPEND) == 0 && at == st.st_size;
        w.named = st.st_nlink > 0;
        // The lock goes on a descriptor of the run's own (the file opened
        // anew through /proc): one inherited from the shell may outlive the
        // run, and its lock with it.
        const std::string self = "/proc/self/fd/" + std::to_string(s.fd);
        w.held = ::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (w.held < 0 && errno == EACCES) w.held = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat held;
        if (w.held >= 0 && (::fstat(w.held, &held) != 0 || held.st_dev != st.st_dev || held.st_ino != st.st_ino)) {
            ::close(w.held);
            w.held = -1;
        }
        if (w.held >= 0 && ::flock(w.held, LOCK_SH | LOCK_NB) != 0) {
            const int error = errno;
            ::close(w.held);
            w.held = -1;
            if (error == EWOULDBLOCK && !LockedByThisRunsCaller(st)) {
                const bool report = s.fd == 1;
                return std::string(s.name) + " goes to a file that another run is writing (its side file) or " +
                       "putting in place: " + (report ? "the report" : "what this run says there") +
                       " would not stay whole";
            }
        }
        m_files.push_back(w);
    }
#endif
    return "";
}

std::vector<std::string> StreamFiles::Touched() {
    std::vector<std::string> said;
#ifndef _WIN32
    std::fflush(stdout);
    std::fflush(stderr);
    for (Watched& w : m_files) {
        struct stat st;
        if (w.said || ::fstat(w.fd, &st) != 0) continue;
        std::string why;
        if (st.st_nlink == 0 && w.named) {
            why = "was removed or replaced by another process while this run wrote to it";
        } else if (w.atEnd) {
            off_t end = ::lseek(w.fd, 0, SEEK_CUR);
            if (w.also >= 0) end = std::max(end, ::lseek(w.also, 0, SEEK_CUR));
            if (end != st.st_size) why = "was written by another process while this run wrote to it";
        }
        if (why.empty()) continue;
        w.said = true;
        said.push_back(std::string(w.name) + "'s file " + why);
    }
#endif
    return said;
}

// Hands every write to the C stream at once (which buffers it) and keeps
// the first failure; after it nothing more is written, and the ostream
// above it goes bad, so that a long report stops writing into nothing.
class StreamOut::Buffer : public std::streambuf {
public:
    explicit Buffer(std::FILE* file) : m_file(file) {}
    int Error() const { return m_error; }
    int sync() override {
        if (m_error) return -1;
        errno = 0;
        if (std::fflush(m_file) != 0) m_error = errno ? errno : EIO;
        return m_error ? -1 : 0;
    }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return Put(&ch, 1) ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        return Put(s, static_cast<size_t>(n)) ? n : 0;
    }

private:
    bool Put(const char* s, size_t n) {
        if (m_error) return false;
        errno = 0;
        if (std::fwrite(s, 1, n, m_file) != n) m_error = errno ? errno : EIO;
        return !m_error;
    }

    std::FILE* m_file;
    int m_error = 0;
};

StreamOut::StreamOut(std::FILE* file)
    : m_buffer(std::make_unique<Buffer>(file)), m_stream(std::make_unique<std::ostream>(m_buffer.get())) {}

StreamOut::~StreamOut() = default;

std::string StreamOut::Close() {
    m_buffer->sync();
    return m_buffer->Error() ? ErrorText(m_buffer->Error()) : std::string();
}

}  // namespace kvhost
