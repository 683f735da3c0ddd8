// Files written whole or not at all, and a stream that keeps its failures.
#include "kvhost/output.h"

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
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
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

long ProcessId() {
#ifdef _WIN32
    return ::_getpid();
#else
    return ::getpid();
#endif
}

// Empties an open file from its start.
int Truncate(std::FILE* file) {
    errno = 0;
    if (std::fflush(file) != 0) return -1;
#ifdef _WIN32
    if (::_chsize(::_fileno(file), 0) != 0) return -1;
#else
    if (::ftruncate(fileno(file), 0) != 0) return -1;
#endif
    return std::fseek(file, 0, SEEK_SET);
}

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
        int fd = ::open(side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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
            fd = ::open(side.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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
    if (m_file) return "";
    std::error_code ec;
    // A loop of links, a chain longer than the system follows, a name too
    // long: a plain write fails alike.
    (void)fs::status(fs::path(m_path), ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return "cannot write " + m_path + ": " + ec.message();
    const fs::path real = Followed(fs::path(m_path));
    m_real = real.string();
    const fs::file_status st = fs::status(real, ec);
    m_direct = fs::exists(st) && !fs::is_regular_file(st);
    if (m_direct) {
        m_target = m_real;
        errno = 0;
        m_file = std::fopen(m_target.c_str(), "wb");
        if (!m_file) return "cannot write " + m_target + ": " + ErrorText(errno);
        m_emptied = true;
    } else {
        if (std::string why = NotWritable(real); !why.empty()) return "cannot write " + m_path + ": " + why;
        if (std::string why = DirectoryNotWritable(real.has_parent_path() ? real.parent_path() : fs::path("."));
            !why.empty())
            return "cannot write " + m_path + ": " + why;
        // A named side file (".partial") may be one an earlier run left;
        // an unnamed one is new, its name no other writer's.
        Claimed c;
        for (int n = 0; !c.file && c.error.empty(); ++n) {
            m_target = m_real + (m_suffix.empty() ? ".tmp-" + std::to_string(ProcessId()) + "-" + std::to_string(n)
                                                  : m_suffix);
            c = ClaimSide(m_target, !m_suffix.empty());
            if (c.taken && n > 100) c.error = "cannot create a file beside " + m_real;
        }
        if (!c.error.empty()) return c.error;
        m_file = c.file;
        m_created = c.created;
        m_emptied = c.created;
    }
    std::setvbuf(m_file, nullptr, _IOFBF, 1 << 16);
    m_done = false;
    m_wrote = false;
    m_error = 0;
    return "";
}

void WholeFile::Write(const std::string& text) {
    if (!m_file || m_error) return;
    // The points of an earlier run go only when this one writes its own.
    if (!m_emptied) {
        m_emptied = true;
        if (Truncate(m_file) != 0) m_error = errno ? errno : EIO;
    }
    m_wrote = true;
    errno = 0;
    if (!m_error && std::fwrite(text.data(), 1, text.size(), m_file) != text.size()) m_error = errno ? errno : EIO;
}

std::string WholeFile::Close() {
    if (m_file) {
        errno = 0;
        // The close writes out what the stream still holds: a full device
        // fails only there.
        if (std::fclose(m_file) != 0 && !m_error) m_error = errno ? errno : EIO;
        m_file = nullptr;
    }
    return m_error ? ErrorText(m_error) : std::string();
}

std::string WholeFile::Flush() {
    if (m_file && !m_error) {
        errno = 0;
        if (std::fflush(m_file) != 0) m_error = errno ? errno : EIO;
    }
    return m_error ? ErrorText(m_error) : std::string();
}

bool WholeFile::StillOurs() const {
#ifdef _WIN32
    // (Open without leave to delete, the file keeps its name while open.)
    return true;
#else
    return m_file && SameFile(fileno(m_file), m_target);
#endif
}

std::string WholeFile::Commit() {
    if (m_done || m_target.empty()) return "not opened";
    m_done = true;
    if (m_direct) return Close();
    if (!m_emptied) Write("");
    std::string error = Flush();
    bool placed = false;
    if (error.empty()) {
        std::error_code ec;
        // The file it replaces keeps its permissions.
        const fs::file_status st = fs::status(m_real, ec);
        if (fs::is_regular_file(st)) fs::permissions(m_target, st.permissions(), ec);
#ifdef _WIN32
        // Windows renames no file open without leave to delete: the claim
        // ends just before; another run that takes the name meanwhile makes
        // the rename fail, said.
        error = Close();
        if (error.empty()) {
            fs::rename(m_target, m_real, ec);
            if (ec) error = ec.message();
            placed = !ec;
        }
#else
        // Renamed while still claimed: no other run holds this name.
        if (!StillOurs()) {
            error = m_target + " was replaced meanwhile";
        } else if (std::rename(m_target.c_str(), m_real.c_str()) != 0) {
            error = ErrorText(errno);
        } else {
            placed = true;
        }
#endif
    }
    if (!placed) Discard();
    const std::string closed = Close();
    return error.empty() ? closed : error;
}

void WholeFile::Discard() {
    // Only the file this writer holds goes (never another run's).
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
    const std::string error = Flush();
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
