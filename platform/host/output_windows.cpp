// Files written whole or not at all, as Windows keeps them apart: share
// modes (a side file open shutting out other writers, and no file open
// without leave to delete is renamed or removed), and a file's identity
// (its volume and its index there). Share modes keep apart only the
// programs that open files through Windows: a Unix shell that starts the
// program under Wine opens the files of its standard streams past them,
// and may write a run's side file meanwhile. Those files are found by
// identity, and the side file is read back before it takes the file's
// place, as on POSIX.
#include "kvhost/output.h"

#include "output_system.h"

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kvhost {

namespace files {

namespace {

unsigned long long Join(DWORD high, DWORD low) { return (static_cast<unsigned long long>(high) << 32) | low; }

// What tells a file open as `handle` from another: its volume's serial
// number and its index there. Wine gives the descriptors that a Unix shell
// hands the program handles whose volume it does not know: their length
// and time of last write stand in for it.
struct Identity {
    bool known = false, volumeKnown = false;
    unsigned long long volume = 0, index = 0, size = 0, written = 0;
};

Identity IdentityOf(intptr_t handle) {
    Identity id;
    const HANDLE h = reinterpret_cast<HANDLE>(handle);
    if (handle == -1 || handle == -2 || ::GetFileType(h) != FILE_TYPE_DISK) return id;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(h, &info)) {
        id.known = id.volumeKnown = true;
        id.volume = info.dwVolumeSerialNumber;
        id.index = Join(info.nFileIndexHigh, info.nFileIndexLow);
        id.size = Join(info.nFileSizeHigh, info.nFileSizeLow);
        id.written = Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
        return id;
    }
    FILE_ID_INFO fileId{};
    FILE_STANDARD_INFO standard{};
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(h, FileIdInfo, &fileId, sizeof fileId) ||
        !::GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) ||
        !::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
        return id;
    // (The first eight bytes of the identifier: the index.)
    std::memcpy(&id.index, fileId.FileId.Identifier, sizeof id.index);
    id.known = true;
    id.size = static_cast<unsigned long long>(standard.EndOfFile.QuadPart);
    id.written = static_cast<unsigned long long>(basic.LastWriteTime.QuadPart);
    return id;
}

bool SameFile(const Identity& a, const Identity& b) {
    if (!a.known || !b.known || a.index != b.index) return false;
    if (a.volumeKnown && b.volumeKnown) return a.volume == b.volume;
    return a.size == b.size && a.written == b.written;
}

// Where a handle is a file on a disk: its identity (volume and index) and
// its number of names.
bool DiskFile(intptr_t handle, BY_HANDLE_FILE_INFORMATION& info) {
    const HANDLE h = reinterpret_cast<HANDLE>(handle);
    return handle != -1 && handle != -2 && ::GetFileType(h) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info);
}

// Empties an open file from its start.
int Truncate(std::FILE* file) {
    errno = 0;
    if (std::fflush(file) != 0) return -1;
    if (::_chsize(::_fileno(file), 0) != 0) return -1;
    return std::fseek(file, 0, SEEK_SET);
}

}  // namespace

long ProcessId() { return ::_getpid(); }

Stamp StampOf(const std::string& path, const Stamp*) {
    const int fd = ::_sopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO);
    if (fd < 0) return {};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!DiskFile(::_get_osfhandle(fd), info)) {
        ::_close(fd);
        return {};
    }
    // (Its times do not tell here, where a file's time of last write may
    // follow the write late: it is read every time.)
    Stamp stamp;
    stamp.there = true;
    stamp.device = info.dwVolumeSerialNumber;
    stamp.number = Join(info.nFileIndexHigh, info.nFileIndexLow);
    stamp.size = Join(info.nFileSizeHigh, info.nFileSizeLow);
    stamp.written = static_cast<long long>(Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
    return WithContent(stamp, fd);
}

long long ReadAt(int fd, char* buffer, size_t n, long long at) {
    const long long place = ::_lseeki64(fd, 0, SEEK_CUR);
    if (place < 0 || ::_lseeki64(fd, at, SEEK_SET) < 0) return -1;
    const int got = ::_read(fd, buffer, static_cast<unsigned>(std::min<size_t>(n, 1u << 30)));
    const int error = errno;
    ::_lseeki64(fd, place, SEEK_SET);
    errno = error;
    return got;
}

bool SizeAndNames(int fd, unsigned long long& size, unsigned long long& names) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!DiskFile(::_get_osfhandle(fd), info)) return false;
    size = Join(info.nFileSizeHigh, info.nFileSizeLow);
    names = info.nNumberOfLinks;
    return true;
}

std::string NotWritable(const fs::path& file) {
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    return fs::is_regular_file(st) ? WriteProtected(st, "the file") : "";
}

std::string DirectoryNotWritable(const fs::path&) {
    // (Windows keeps no write protection on a directory.)
    return "";
}

std::string StreamWritingTo(const fs::path& path) {
    const int fd = ::_open(path.string().c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return "";
    const Identity file = IdentityOf(::_get_osfhandle(fd));
    ::_close(fd);
    for (const auto& s : kStandardStreams)
        if (SameFile(IdentityOf(::_get_osfhandle(s.fd)), file)) return s.name;
    return "";
}

Busy WrittenElsewhere(const std::string& path) {
    // A run writing it holds it open shutting out other writers; a reader
    // that shuts them out too is refused while anyone writes it.
    const int fd = ::_sopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYWR);
    if (fd >= 0) ::_close(fd);
    return fd < 0 && errno == EACCES ? Busy::kOpenToWrite : Busy::kNone;
}

bool ClaimOnce(const std::string& side, bool reuse, Claimed& c, int& fd) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(side, ec))) return c.error = side + " is a directory: it is not removed", true;
    // (Readable too: the writer reads back what it wrote, WholeFile::Verify.)
    fd = ::_sopen(side.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _SH_DENYWR,
                  _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
        c.created = true;
        return true;
    }
    if (errno != EEXIST) return c.error = "cannot create " + side + ": " + ErrorText(errno), true;
    const fs::file_status st = fs::symlink_status(side, ec);
    if (fs::is_directory(st)) return c.error = side + " is a directory: it is not removed", true;
    if (fs::is_symlink(st)) return c.error = side + " is a link: it is not replaced", true;
    if (!reuse) return c.taken = true, true;
    fd = ::_sopen(side.c_str(), _O_RDWR | _O_BINARY | _O_NOINHERIT, _SH_DENYWR, 0);
    if (fd < 0 && errno == ENOENT) return false;
    if (fd < 0) {
        const int error = errno;
        if (std::string why = NotWritable(side); !why.empty()) return c.error = "cannot write " + side + ": " + why, true;
        c.error = error == EACCES ? side + " is being written by another run"
                                  : "cannot write " + side + ": " + ErrorText(error);
        return true;
    }
    // A file with another name is that file too: written here, it would
    // change there.
    BY_HANDLE_FILE_INFORMATION info{};
    if (DiskFile(::_get_osfhandle(fd), info) && info.nNumberOfLinks > 1) {
        ::_close(fd);
        fd = -1;
        c.error = side + " is a hard link (the file has another name): it is not replaced";
    }
    return true;
}

void CloseDescriptor(int fd) { ::_close(fd); }

}  // namespace files

using namespace files;

std::string WholeFile::TakeOver() {
    // The side file an earlier run left is this writer's, open shutting
    // out other writers: emptied.
    errno = 0;
    return Truncate(m_file) == 0 ? std::string() : ErrorText(errno);
}

void WholeFile::ReleaseHeld() { m_held = -1; }

bool WholeFile::Reaches(int) const {
    // (No path reaches a standard stream's pipe or console.)
    return false;
}

bool WholeFile::StillOurs() const {
    // (Open without leave to delete, the file keeps its name while open.)
    return true;
}

void WholeFile::Discard() {
    if (m_touched || !Verify().empty()) return;
    Close();
    std::error_code ec;
    fs::remove(m_target, ec);
}

std::string WholeFile::PutInPlace(bool& placed, bool& keep) {
    // Read back while still claimed: a program that opens files past share
    // modes may have written it (a Unix shell's "> FILE.partial").
    if (const std::string why = Verify(); !why.empty()) return why + "; " + m_path + " is left as it was";
    std::error_code ec;
    // The file it replaces keeps its permissions.
    const fs::file_status st = fs::status(m_real, ec);
    if (fs::is_regular_file(st)) fs::permissions(m_target, st.permissions(), ec);
    // Windows renames no file open without leave to delete: the claim ends
    // just before; another run that takes the name meanwhile makes the
    // rename fail, said.
    std::string error = Close();
    if (error.empty())
        if (const Busy busy = WrittenElsewhere(m_real); busy != Busy::kNone) error = BusyText(busy);
    if (error.empty() && ChangedMeanwhile()) {
        error = ChangedText();
        keep = true;
    }
    if (error.empty()) {
        fs::rename(m_target, m_real, ec);
        if (ec) error = ec.message();
        placed = !ec;
    }
    return error;
}

std::vector<int> GuardStandardStreams() {
    std::vector<int> closed;
    for (int fd = 0; fd <= 2; ++fd) {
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
    }
    return closed;
}

StreamFiles::~StreamFiles() = default;

std::string StreamFiles::Claim() {
    // (No file open as a standard stream is replaced by a run, whose side
    // file shuts out other writers: nothing is watched.)
    return "";
}

int StreamFiles::Write(std::FILE* file, const char* text, size_t n) {
    errno = 0;
    if (std::fwrite(text, 1, n, file) != n || std::fflush(file) != 0) return errno ? errno : EIO;
    return 0;
}

std::vector<std::string> StreamFiles::Touched() {
    std::fflush(stdout);
    std::fflush(stderr);
    return {};
}

}  // namespace kvhost
