// Files written whole or not at all, and the watch over the standard
// streams' files, as a POSIX system (Linux) keeps them apart: advisory
// locks (flock) between runs, a file's identity (device and inode), and
// what Linux records of its locks (/proc/locks, /proc/self/fdinfo).
#include "kvhost/output.h"

#include "output_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kvhost {

namespace files {

long ProcessId() { return ::getpid(); }

namespace {

long long Nanoseconds(const struct timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000ll + t.tv_nsec; }

// How old a file's time of change must be to tell any later change: the
// coarsest tick of a file system's clock (2 s) and more.
constexpr long long kTimesTellAfter = 5000000000ll;

}  // namespace

Stamp StampOf(const std::string& path, const Stamp* before) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {};
    Stamp stamp;
    stamp.there = true;
    stamp.device = static_cast<unsigned long long>(st.st_dev);
    stamp.number = static_cast<unsigned long long>(st.st_ino);
    stamp.size = static_cast<unsigned long long>(st.st_size);
    stamp.written = Nanoseconds(st.st_mtim);
    stamp.changed = Nanoseconds(st.st_ctim);
    struct timespec now;
    stamp.timesTell = ::clock_gettime(CLOCK_REALTIME, &now) == 0 && Nanoseconds(now) - stamp.changed > kTimesTellAfter;
    if (before && before->there && before->timesTell && before->device == stamp.device &&
        before->number == stamp.number && before->size == stamp.size && before->written == stamp.written &&
        before->changed == stamp.changed)
        return *before;
    // (Not blocking on a pipe that took the name meanwhile.)
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened;
    if (fd < 0) return stamp;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != st.st_dev ||
        opened.st_ino != st.st_ino) {
        ::close(fd);
        return stamp;
    }
    return WithContent(stamp, fd);
}

long long ReadAt(int fd, char* buffer, size_t n, long long at) {
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, n, static_cast<off_t>(at));
        if (got >= 0 || errno != EINTR) return got;
    }
}

bool SizeAndNames(int fd, unsigned long long& size, unsigned long long& names) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    size = static_cast<unsigned long long>(st.st_size);
    names = static_cast<unsigned long long>(st.st_nlink);
    return true;
}

std::string NotWritable(const fs::path& file) {
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    if (!fs::is_regular_file(st)) return "";
    if (std::string why = WriteProtected(st, "the file"); !why.empty()) return why;
    if (::access(file.c_str(), W_OK) != 0) return ErrorText(errno);
    return "";
}

std::string DirectoryNotWritable(const fs::path& dir) {
    std::error_code ec;
    const fs::file_status st = fs::status(dir, ec);
    if (!fs::is_directory(st)) return "";
    if (std::string why = WriteProtected(st, "the directory " + dir.string()); !why.empty()) return why;
    if (::access(dir.c_str(), W_OK) != 0) return ErrorText(errno) + " (the directory " + dir.string() + ")";
    return "";
}

std::string StreamWritingTo(const fs::path& path) {
    struct stat file;
    if (::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return "";
    for (const auto& s : kStandardStreams) {
        struct stat stream;
        if (::fstat(s.fd, &stream) == 0 && stream.st_dev == file.st_dev && stream.st_ino == file.st_ino) return s.name;
    }
    return "";
}

namespace {

// The name of the file `st` describes in Linux's records of locks
// ("fe:00:10952877": its device's numbers and its inode).
std::string LockKey(const struct stat& st) {
    char key[64];
    std::snprintf(key, sizeof key, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return key;
}

// A record of Linux's of a lock ("1: FLOCK  ADVISORY  WRITE 2236
// fe:00:10952877 0 EOF": the process that took it, and the file; a
// waiter's has "->" after the number), read for the file `key` names:
// whether it is a flock held on that file, and how.
struct Flock {
    bool held = false, exclusive = false;
    long pid = 0;
};
Flock ReadFlock(const std::string& record, const std::string& key) {
    std::istringstream in(record);
    std::string number, kind, advisory, mode, where;
    long pid = 0;
    Flock f;
    if (in >> number >> kind >> advisory >> mode >> pid >> where && kind == "FLOCK" && where == key)
        f = {true, mode == "WRITE", pid};
    return f;
}

// Whether the process `pid` holds a flock on the file `key` names: through
// any descriptor of its own, or (`passedOnly`) through one that passes on
// to what it starts (not close-on-exec). /proc/PID/fdinfo gives each
// descriptor's flags and the locks it holds.
bool HoldsLock(long pid, const std::string& key, bool passedOnly) {
    const std::string dir = "/proc/" + std::to_string(pid);
    std::error_code ec;
    // (A process that ends meanwhile ends the listing, with no exception.)
    for (fs::directory_iterator it(dir + "/fd", ec), end; !ec && it != end; it.increment(ec)) {
        std::ifstream info(dir + "/fdinfo/" + it->path().filename().string());
        bool passed = false, locked = false;
        for (std::string line; std::getline(info, line);) {
            if (line.rfind("flags:", 0) == 0)
                passed = (std::strtoul(line.c_str() + 6, nullptr, 8) & static_cast<unsigned long>(O_CLOEXEC)) == 0;
            else if (line.rfind("lock:", 0) == 0)
                locked = locked || ReadFlock(line.substr(5), key).held;
        }
        if (locked && (passed || !passedOnly)) return true;
    }
    return false;
}

// The process that started `pid` (0 where it is not known).
long ParentOf(long pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string field;
    long parent = 0;
    for (std::string text; std::getline(status, text);)
        if (std::istringstream(text) >> field >> parent && field == "PPid:") return parent;
    return 0;
}

// Whether this run's caller holds a lock on the file `st` describes, to
// serialise its writers of a log: this process holds it through a
// descriptor it was started with (not close-on-exec: "exec 9>>LOG; flock
// 9; korvel-inspect ... >> LOG", or flock LOG korvel-inspect ... >> LOG,
// where the run shares flock's descriptor), or a process it descends from
// holds it through any descriptor of its own (flock -o, or a program that
// locked the file and starts the run with its output there, its
// descriptor close-on-exec or not). Such a lock is no other run's, and
// keeps other runs out as a run's own shared lock would. A run's own locks
// are in this process, on descriptors that are close-on-exec (another
// writer of its own), and a run starts no other: none is the caller's.
bool CallerHolds(const struct stat& st) {
    const std::string key = LockKey(st);
    const long self = ::getpid();
    std::set<long> seen;
    for (long pid = self; pid > 1 && seen.insert(pid).second; pid = ParentOf(pid))
        if (HoldsLock(pid, key, pid == self)) return true;
    return false;
}

// The name of the program the process `pid` ("self": this one) runs, as
// Linux keeps it; "" where it is not known.
std::string ProgramOf(const std::string& pid) {
    std::ifstream comm("/proc/" + pid + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// Who holds a lock that keeps this process from locking a file: no one
// any more (released meanwhile), the caller of this run, a run of this
// program (another, or another writer of this process's), or another
// process.
enum class Holder { kGone, kCaller, kRun, kOther };

// Who holds the lock on the file `st` describes: the exclusive one
// (`exclusive`), else the shared ones (a run among them, where there is
// one).
Holder HolderOf(const struct stat& st, bool exclusive) {
    if (CallerHolds(st)) return Holder::kCaller;
    const std::string key = LockKey(st), self = ProgramOf("self");
    std::ifstream locks("/proc/locks");
    Holder holder = Holder::kGone;
    for (std::string line; std::getline(locks, line);) {
        const Flock f = ReadFlock(line, key);
        if (!f.held || f.exclusive != exclusive) continue;
        if (!self.empty() && ProgramOf(std::to_string(f.pid)) == self) return Holder::kRun;
        holder = Holder::kOther;
    }
    return holder;
}

// Who keeps this process from locking the file open as `fd` (`st`)
// exclusively, and whether what they hold is shared (the files of
// standard streams); `fd` is left unlocked. kGone where the lock is free
// now. A holder not found (no record of locks to read) is taken for a run.
struct Contest {
    Holder holder = Holder::kGone;
    bool shared = false;
};
Contest Contested(int fd, const struct stat& st) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        Contest c;
        c.shared = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
        if (c.shared) ::flock(fd, LOCK_UN);
        c.holder = HolderOf(st, !c.shared);
        if (c.holder != Holder::kGone) return c;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::flock(fd, LOCK_UN);
            return c;
        }
    }
    return {Holder::kRun, false};
}

// An exclusive lock on the regular file `path` names, which a run writing
// that file as its side file holds exclusively (ClaimSide), and a run
// whose standard output or error goes to it holds shared (StreamFiles): a
// file put in its place would take that run's. Returns the descriptor that
// holds the lock (the caller closes it), or -1: where there is no such
// file, and, with `busy` set to why, where another holds it: a run's
// standard stream, this run's caller or another process at once (each
// holds the file as long as it likes), a run's side file after a moment's
// wait (a run that has just put its side file in place holds it until it
// closes it).
int LockDestination(const std::string& path, Busy& busy) {
    busy = Busy::kNone;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    for (int wait = 0;; ++wait) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        if (errno != EWOULDBLOCK) break;
        const Contest c = Contested(fd, st);
        switch (c.holder) {
        case Holder::kCaller: busy = Busy::kHeldByCaller; break;
        case Holder::kOther: busy = c.shared ? Busy::kSharedByOther : Busy::kLockedByOther; break;
        case Holder::kGone:
        case Holder::kRun:
            // (A run that has just put its side file in place holds it
            // until it closes it: a moment's wait.)
            if (c.shared) busy = Busy::kStreamOfAnother;
            else if (wait == 50) busy = Busy::kSideOfAnother;
            break;
        }
        if (busy != Busy::kNone) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(fd);
    return -1;
}

}  // namespace

Busy WrittenElsewhere(const std::string& path) {
    Busy busy = Busy::kNone;
    if (const int fd = LockDestination(path, busy); fd >= 0) ::close(fd);
    return busy;
}

namespace {

// Whether `fd` is the file `path` names now (not a link).
bool SameFile(int fd, const std::string& path) {
    struct stat a, b;
    return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool ClaimOnce(const std::string& side, bool reuse, Claimed& c, int& fd) {
    // (Readable too: the writer reads back what it wrote, WholeFile::Verify.)
    fd = ::open(side.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
        c.created = true;
    } else if (errno != EEXIST) {
        c.error = "cannot create " + side + ": " + ErrorText(errno);
        return true;
    } else {
        struct stat st;
        if (::lstat(side.c_str(), &st) != 0) return false;  // gone meanwhile
        if (S_ISDIR(st.st_mode)) return c.error = side + " is a directory: it is not removed", true;
        if (S_ISLNK(st.st_mode)) return c.error = side + " is a symbolic link: it is not replaced", true;
        if (!S_ISREG(st.st_mode)) return c.error = side + " is not a regular file: it is not replaced", true;
        if (!reuse) return c.taken = true, true;
        // Opened only to hold its lock: nothing is written to it (a new
        // file takes its place at the first write, TakeOver), so that its
        // mode, owner and other names are none of this run's.
        fd = ::open(side.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == EACCES) fd = ::open(side.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) return false;
        if (fd < 0) return c.error = "cannot write " + side + ": " + ErrorText(errno), true;
    }
    // A run that holds the lock is writing the file: it is its own.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        struct stat st;
        const Holder holder = error == EWOULDBLOCK && ::fstat(fd, &st) == 0 ? Contested(fd, st).holder : Holder::kRun;
        ::close(fd);
        fd = -1;
        if (holder == Holder::kGone) return false;  // free now: claim it again
        c.error = error != EWOULDBLOCK        ? "cannot lock " + side + ": " + ErrorText(error)
                  : holder == Holder::kCaller ? side + " is held locked by the caller of this run (flock)"
                  : holder == Holder::kOther  ? side + " is held locked by another process (flock)"
                                              : side + " is being written by another run";
        return true;
    }
    // The name may have moved on while the lock was awaited (the run that
    // held it put it in place): claim what the name holds now.
    if (!SameFile(fd, side)) {
        ::close(fd);
        fd = -1;
        return false;
    }
    if (!c.created) {
        struct stat st;
        if (::fstat(fd, &st) == 0 && st.st_nlink > 1)
            c.error = side + " is a hard link (the file has another name): it is not replaced";
        else
            c.held = fd;
        if (c.held < 0) ::close(fd);
        fd = -1;
        return true;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return true;
}

void CloseDescriptor(int fd) { ::close(fd); }

}  // namespace files

using namespace files;

std::string WholeFile::TakeOver() {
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
}

void WholeFile::ReleaseHeld() {
    if (m_held >= 0) ::close(m_held);
    m_held = -1;
}

bool WholeFile::Reaches(int fd) const {
    struct stat file, stream;
    return m_direct && m_file && ::fstat(fileno(m_file), &file) == 0 && ::fstat(fd, &stream) == 0 &&
           file.st_dev == stream.st_dev && file.st_ino == stream.st_ino;
}

bool WholeFile::StillOurs() const { return m_file && SameFile(fileno(m_file), m_target); }

void WholeFile::Discard() {
    // Only the file this writer holds goes (never another run's), and not
    // one that another process wrote too: what it wrote stays.
    if (m_touched || !Verify().empty()) return;
    if (StillOurs()) ::unlink(m_target.c_str());
}

namespace {

// Gives the file open as `fd` the owner and group (-1: as it is); whether
// the system let this user.
bool GiveOwner(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group) == 0; }

// The side file open as `fd` takes the owner and mode of the file open as
// `replaced`, which it replaces, as far as the system lets this user give
// them: the owner the superuser, the group a member of it (else it stays
// this user's); the set-user and set-group bits only with the owner.
void TakeOwnerAndMode(int fd, int replaced) {
    struct stat st;
    if (::fstat(replaced, &st) != 0) return;
    const bool owned = GiveOwner(fd, st.st_uid, st.st_gid);
    if (!owned) GiveOwner(fd, static_cast<uid_t>(-1), st.st_gid);
    ::fchmod(fd, st.st_mode & (owned ? 07777 : 0777));
}

}  // namespace

std::string WholeFile::PutInPlace(bool& placed, bool& keep) {
    // The file replaced stays locked until the rename: no run takes it as
    // its side file or its standard stream's file meanwhile, and one that
    // holds it now is refused. A new file keeps the run's own owner and
    // mode, as it was created.
    Busy busy = Busy::kNone;
    const int replaced = LockDestination(m_real, busy);
    if (replaced >= 0) TakeOwnerAndMode(fileno(m_file), replaced);
    // Renamed while still claimed: no other run holds this name. What is
    // kept, where another run's report, the caller or another process
    // holds the file, is said to be this run's text: only where it is.
    std::string error;
    keep = busy != Busy::kNone && busy != Busy::kSideOfAnother;
    if (busy == Busy::kSideOfAnother) {
        error = BusyText(busy);
    } else if (const std::string why = Verify(); !why.empty()) {
        keep = false;
        error = why + "; " + m_path + " is left as it was";
    } else if (busy != Busy::kNone) {
        error = BusyText(busy) + KeptText();
    } else if (!StillOurs()) {
        error = m_target + " was replaced meanwhile";
    } else if (ChangedMeanwhile()) {
        error = ChangedText();
        keep = true;
    } else if (std::rename(m_target.c_str(), m_real.c_str()) != 0) {
        error = ErrorText(errno);
    } else {
        placed = true;
    }
    if (replaced >= 0) ::close(replaced);
    return error;
}

std::vector<int> GuardStandardStreams() {
    std::vector<int> closed;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        closed.push_back(fd);
        // The lowest free descriptor: this one.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
    return closed;
}

StreamFiles::~StreamFiles() {
    for (const Watched& w : m_files)
        if (w.held >= 0) ::close(w.held);
}

namespace {

// The file the descriptor `fd` (`st`) writes to, opened anew through /proc
// to read (else, where it may not be read, to write): a descriptor of the
// run's own, whose lock goes with the run (one inherited from the shell
// may outlive it). -1 where it cannot be; `readable` says how it is open.
int OpenAnew(int fd, const struct stat& st, bool& readable) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    int held = ::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    readable = held >= 0;
    if (held < 0 && errno == EACCES) held = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat opened;
    if (held >= 0 && (::fstat(held, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)) {
        ::close(held);
        held = -1;
    }
    return held;
}

// Why a standard stream may not go to the file `st` describes, held open
// as `held` (-1: not held), which this run then holds shared: "" where it
// does, or where it may not but the caller holds the file locked.
std::string HeldElsewhere(int held, const struct stat& st) {
    for (int attempt = 0; held >= 0 && attempt < 8; ++attempt) {
        if (::flock(held, LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK) return "";
        switch (HolderOf(st, true)) {
        case Holder::kGone: continue;
        case Holder::kCaller: return "";
        case Holder::kRun: return "another run is writing (its side file) or putting in place";
        case Holder::kOther: return "another process holds locked (flock)";
        }
    }
    return held < 0 ? "" : "another run is writing (its side file) or putting in place";
}

}  // namespace

std::string StreamFiles::Claim() {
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
                w.known = w.known && w.atEnd;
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
        bool readable = false;
        w.held = OpenAnew(s.fd, st, readable);
        w.known = w.atEnd && readable;
        w.start = w.end = at;
        if (const std::string why = HeldElsewhere(w.held, st); !why.empty()) {
            ::close(w.held);
            return std::string(s.name) + " goes to a file that " + why + ": " +
                   (s.fd == 1 ? "the report" : "what this run says there") + " would not stay whole";
        }
        m_files.push_back(w);
    }
    return "";
}

int StreamFiles::Write(std::FILE* file, const char* text, size_t n) {
    errno = 0;
    // Where the text goes: the stream's place in its file, nothing of the
    // C stream's own before it.
    if (std::fflush(file) != 0) return errno ? errno : EIO;
    Watched* w = WatchOf(fileno(file));
    if (w && !w->known) w = nullptr;
    const off_t at = w ? ::lseek(fileno(file), 0, SEEK_CUR) : -1;
    const size_t put = std::fwrite(text, 1, n, file);
    const int error = put != n || std::fflush(file) != 0 ? (errno ? errno : EIO) : 0;
    // A process that shares the descriptor (the caller) and wrote at the
    // same moment leaves it open where the text went: nothing is known
    // from then on.
    const off_t after = w ? ::lseek(fileno(file), 0, SEEK_CUR) : -1;
    if (w && (error || at < 0 || after != at + static_cast<off_t>(n))) w->known = false;
    else if (w) Noted(*w, at, text, n);
    return error;
}

void StreamFiles::Noted(Watched& w, long long at, const char* text, size_t n) {
    // Before the end noted: one of two descriptors of the file wrote at
    // its own place, over what the other wrote.
    if (at < w.end || !TakeUpTo(w, at)) {
        w.known = false;
        return;
    }
    w.hash.Add(text, n);
    w.end = at + static_cast<long long>(n);
}

bool StreamFiles::TakeUpTo(Watched& w, long long to) {
    if (to <= w.end) return true;
    const long long got = HashRange(w.held, w.end, to, w.hash);
    if (got > 0) w.end += got;
    return w.end == to;
}

bool StreamFiles::HoldsWhatWasWritten(Watched& w) {
    ContentHash hash;
    const long long got = HashRange(w.held, w.start, w.end, hash);
    if (got < 0) return true;  // (unreadable: nothing to compare)
    return got == w.end - w.start && hash == w.hash;
}

namespace {

// Where the writes through the descriptor `fd` (and `also`, a second one
// of the same file, where not -1) have reached.
off_t Place(int fd, int also) {
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (also >= 0) at = std::max(at, ::lseek(also, 0, SEEK_CUR));
    return at;
}

// Where the writes through `fd` (and `also`) have reached, and the file's
// status `st`, at one moment: a write through a descriptor that the run
// shares (its caller's) moves both, so the place is read before and after
// the status until the two are the same (Linux reads a shared
// descriptor's place only between the writes through it, never during
// one). False where no such moment was found.
bool PlaceAndStatus(int fd, int also, off_t& at, struct stat& st) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const off_t before = Place(fd, also);
        if (::fstat(fd, &st) != 0) return false;
        at = Place(fd, also);
        if (at == before) return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> StreamFiles::Touched() {
    std::vector<std::string> said;
    std::fflush(stdout);
    std::fflush(stderr);
    for (Watched& w : m_files) {
        struct stat st;
        if (w.said || ::fstat(w.fd, &st) != 0) continue;
        std::string why;
        off_t end = 0;
        if (st.st_nlink == 0 && w.named) {
            why = "was removed or replaced by another process while this run wrote to it";
        } else if (w.atEnd && PlaceAndStatus(w.fd, w.also, end, st)) {
            // What went through a descriptor of the run's past the watch is
            // the run's; what lies where the run wrote is what it wrote.
            if (w.known && end > w.end && !TakeUpTo(w, end)) w.known = false;
            if (end != st.st_size || (w.known && !HoldsWhatWasWritten(w)))
                why = "was written by another process while this run wrote to it";
        }
        if (why.empty()) continue;
        w.said = true;
        said.push_back(std::string(w.name) + "'s file " + why);
    }
    return said;
}

}  // namespace kvhost
