// Files written whole or not at all, and a stream that keeps its failures:
// what is the same on every system. What the system decides is in
// output_posix.cpp or output_windows.cpp (output_system.h).
#include "kvhost/output.h"

#include "output_system.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <streambuf>
#include <utility>
#include <vector>

namespace kvhost {

namespace files {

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

long long HashRange(int fd, long long from, long long to, ContentHash& hash) {
    std::vector<char> buffer(1 << 18);
    long long at = from;
    while (to < 0 || at < to) {
        const size_t want = to < 0 ? buffer.size()
                                   : static_cast<size_t>(std::min<long long>(static_cast<long long>(buffer.size()), to - at));
        const long long got = ReadAt(fd, buffer.data(), want, at);
        if (got < 0) return -1;
        if (got == 0) break;
        hash.Add(buffer.data(), static_cast<size_t>(got));
        at += got;
    }
    return at - from;
}

bool ReachesNoFile(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    return fs::exists(st) && !fs::is_regular_file(st) && !fs::is_directory(st);
}

std::string WriteProtected(const fs::file_status& st, const std::string& what) {
    constexpr fs::perms kWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if ((st.permissions() & kWrite) != fs::perms::none) return "";
    char mode[16];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.permissions() & fs::perms::all));
    return ErrorText(EACCES) + " (" + what + " is write-protected, mode " + mode + ")";
}

std::string BusyText(Busy busy) {
    switch (busy) {
    case Busy::kNone: break;
    case Busy::kSideOfAnother: return "another run is writing it (its side file)";
    case Busy::kStreamOfAnother: return "another run's standard output or standard error goes to it";
    case Busy::kHeldByCaller:
        return "the caller of this run holds it locked (flock): the new file the run would put in its place "
               "would not be locked; to keep runs apart, lock another file";
    case Busy::kLockedByOther: return "another process holds it locked (flock)";
    case Busy::kSharedByOther: return "another process holds a shared lock on it (flock)";
    case Busy::kOpenToWrite: return "another run or program is writing it";
    }
    return "";
}

Stamp WithContent(Stamp stamp, int fd) {
    ContentHash hash;
    const long long size = HashRange(fd, 0, -1, hash);
    CloseDescriptor(fd);
    if (size < 0) return stamp;
    stamp.size = static_cast<unsigned long long>(size);
    stamp.hash = hash.Value();
    return stamp;
}

bool SameContent(const Stamp& a, const Stamp& b) {
    return a.there == b.there && a.device == b.device && a.number == b.number && a.size == b.size && a.hash == b.hash;
}

std::FILE* StreamOf(int fd, const char* mode) {
    std::FILE* file = fdopen(fd, mode);
    if (!file) {
        const int error = errno;
        CloseDescriptor(fd);
        errno = error;
    }
    return file;
}

Claimed ClaimSide(const std::string& side, bool reuse) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        Claimed c;
        int fd = -1;
        if (!ClaimOnce(side, reuse, c, fd)) continue;
        if (fd >= 0 && !(c.file = StreamOf(fd, "wb"))) c.error = "cannot write " + side + ": " + ErrorText(errno);
        return c;
    }
    Claimed c;
    c.error = side + " keeps changing: another run is writing it";
    return c;
}

}  // namespace files

using namespace files;

namespace {

// 64-bit FNV-1a's step on a word, its high half then folded onto its low
// one (the product carries a word's low bits up, never its high ones down).
unsigned long long Mixed(unsigned long long hash, unsigned long long word) {
    hash = (hash ^ word) * 1099511628211ull;
    return hash ^ (hash >> 32);
}

// The 8 bytes at `text` as a word, the first the lowest, on any machine.
unsigned long long Word(const char* text) {
    unsigned long long word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, text, sizeof word);
    } else {
        for (int i = 7; i >= 0; --i) word = (word << 8) | static_cast<unsigned char>(text[i]);
    }
    return word;
}

}  // namespace

void ContentHash::Take(unsigned long long word) {
    unsigned long long& lane = m_lanes[m_words++ & 3];
    lane = Mixed(lane, word);
}

void ContentHash::Add(const char* text, size_t n) {
    size_t i = 0;
    if (m_tailBytes > 0) {
        for (; i < n && m_tailBytes < 8; ++i, ++m_tailBytes)
            m_tail |= static_cast<unsigned long long>(static_cast<unsigned char>(text[i])) << (8 * m_tailBytes);
        if (m_tailBytes < 8) return;
        Take(m_tail);
        m_tail = 0;
        m_tailBytes = 0;
    }
    for (; i + 8 <= n && (m_words & 3) != 0; i += 8) Take(Word(text + i));
    // Four words at once, one a lane: the lanes' steps do not wait on one
    // another.
    for (; i + 32 <= n; i += 32, m_words += 4)
        for (int k = 0; k < 4; ++k) m_lanes[k] = Mixed(m_lanes[k], Word(text + i + 8 * k));
    for (; i + 8 <= n; i += 8) Take(Word(text + i));
    for (; i < n; ++i, ++m_tailBytes)
        m_tail |= static_cast<unsigned long long>(static_cast<unsigned char>(text[i])) << (8 * m_tailBytes);
}

unsigned long long ContentHash::Value() const {
    unsigned long long hash = kStart;
    for (const unsigned long long lane : m_lanes) hash = Mixed(hash, lane);
    hash = Mixed(hash, m_words);
    // A short last word says how many bytes it has (its top byte is free).
    return m_tailBytes ? Mixed(hash, m_tail | (static_cast<unsigned long long>(m_tailBytes) << 56)) : hash;
}

WholeFile::WholeFile(std::string path, std::string suffix) : m_path(std::move(path)), m_suffix(std::move(suffix)) {}

WholeFile::~WholeFile() {
    if (!m_done) Abandon(false);
}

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
    const std::string error = m_direct ? OpenDirect() : ClaimSideFile();
    if (!error.empty()) return error;
    if (m_file) std::setvbuf(m_file, nullptr, _IOFBF, 1 << 16);
    m_done = false;
    m_wrote = false;
    m_touched = false;
    m_bytes = 0;
    m_hash = ContentHash();
    // A named side file claims the file to its end (no other writer takes
    // it meanwhile): what the file is once it is claimed (a run that put
    // its own in place before is done with it). A writer with an unnamed
    // one claims nothing: the last to finish is the file.
    m_stamp = m_direct || m_suffix.empty() ? Stamp() : StampOf(m_real);
    m_error.clear();
    return "";
}

std::string WholeFile::OpenDirect() {
    // Opened by the name given: the system follows what a link to a
    // descriptor reaches.
    m_target = ReachesNoFile(m_path) ? m_path : m_real;
    errno = 0;
    m_file = std::fopen(m_target.c_str(), "wb");
    if (!m_file) return "cannot write " + m_target + ": " + ErrorText(errno);
    m_emptied = true;
    return "";
}

std::string WholeFile::ClaimSideFile() {
    const fs::path real(m_real);
    if (std::string why = NotWritable(real); !why.empty()) return "cannot write " + m_path + ": " + why;
    if (std::string why = DirectoryNotWritable(real.has_parent_path() ? real.parent_path() : fs::path("."));
        !why.empty())
        return "cannot write " + m_path + ": " + why;
    // The file is another run's side file (named as the file that run
    // writes and the suffix), or one that something else keeps: put in
    // its place, this file would take that run's, or escape that hold.
    if (const Busy busy = WrittenElsewhere(m_real); busy != Busy::kNone)
        return "cannot write " + m_path + ": " + BusyText(busy);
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
    return "";
}

void WholeFile::Fail(int error) {
    if (m_error.empty()) m_error = ErrorText(error ? error : EIO);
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
    m_hash.Add(text.data(), put);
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
    ReleaseHeld();
    return m_error;
}

std::string WholeFile::Flush() {
    if (m_file && m_error.empty()) {
        errno = 0;
        if (std::fflush(m_file) != 0) Fail(errno);
    }
    return m_error;
}

std::string WholeFile::KeptText() const {
    return ": " + m_path + " is left as it was, " + m_target + " keeps what this run wrote";
}

std::string WholeFile::ChangedText() const {
    return m_path + " was written by another process while this run wrote " + m_target + KeptText();
}

bool WholeFile::ChangedMeanwhile() const {
    if (m_suffix.empty()) return false;
    // (Read only where its times say it may have changed.)
    const Stamp now = StampOf(m_real, &m_stamp);
    return now.there && !SameContent(now, m_stamp);
}

std::string WholeFile::Verify() {
    // A write of this writer's that failed leaves nothing to compare.
    if (m_direct || !m_file || !m_error.empty() || !Flush().empty()) return "";
    const int fd = fileno(m_file);
    unsigned long long size = 0, names = 0;
    if (!SizeAndNames(fd, size, names)) return "";
    if (names > 1) {
        m_touched = true;
        return m_target + " was given another name (a hard link) by another process while this run wrote it";
    }
    // Read back whole: a program that emptied it and wrote its own text
    // leaves the length as it was where this writer went on past it.
    ContentHash hash;
    const long long read = size == m_bytes ? HashRange(fd, 0, static_cast<long long>(m_bytes) + 1, hash) : 0;
    if (read < 0) return "";  // (unreadable: nothing to compare)
    if (size == m_bytes && static_cast<unsigned long long>(read) == m_bytes && hash == m_hash) return "";
    m_touched = true;
    return m_target + " was written by another process while this run wrote it";
}

std::string WholeFile::Commit() {
    if (m_done || m_target.empty()) return "not opened";
    m_done = true;
    if (m_direct) return Close();
    if (!m_emptied) Write("");
    std::string error = Flush();
    // Where the file is another's now, the side file keeps this writer's
    // text (said): a file that another process wrote, replaced or created
    // after the claim (one removed is none), or one that another run's
    // report goes to.
    bool placed = false, keep = false;
    if (error.empty()) error = PutInPlace(placed, keep);
    if (!placed && !keep) Discard();
    const std::string closed = Close();
    return error.empty() ? closed : error;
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

StreamFiles::Watched* StreamFiles::WatchOf(int fd) {
    for (Watched& w : m_files)
        if (w.fd == fd || w.also == fd) return &w;
    return nullptr;
}

bool StreamFiles::Watches(std::FILE* file) {
    const Watched* w = WatchOf(fileno(file));
    return w && w->known;
}

// Hands every write to the C stream at once (which buffers it) and keeps
// the first failure; after it nothing more is written, and the ostream
// above it goes bad, so that a long report stops writing into nothing. A
// stream whose file is watched (StreamFiles) buffers here instead and
// hands its text over through the watch, a part at a time (at each flush:
// every output operation of std::cerr), so that the watch knows where
// each part went.
class StreamOut::Buffer : public std::streambuf {
public:
    Buffer(std::FILE* file, StreamFiles* watch)
        : m_file(file), m_watch(watch && watch->Watches(file) ? watch : nullptr) {}
    int Error() const { return m_error; }
    int sync() override {
        if (m_error || !Drain()) return -1;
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
    static constexpr size_t kPart = 1 << 16;

    bool Put(const char* s, size_t n) {
        if (m_error) return false;
        if (m_watch) {
            m_pending.append(s, n);
            return m_pending.size() < kPart || Drain();
        }
        errno = 0;
        if (std::fwrite(s, 1, n, m_file) != n) m_error = errno ? errno : EIO;
        return !m_error;
    }
    bool Drain() {
        if (m_watch && !m_pending.empty() && !m_error) m_error = m_watch->Write(m_file, m_pending.data(), m_pending.size());
        m_pending.clear();
        return !m_error;
    }

    std::FILE* m_file;
    StreamFiles* m_watch;
    std::string m_pending;
    int m_error = 0;
};

StreamOut::StreamOut(std::FILE* file, StreamFiles* watch)
    : m_buffer(std::make_unique<Buffer>(file, watch)), m_stream(std::make_unique<std::ostream>(m_buffer.get())) {}

StreamOut::~StreamOut() { m_buffer->sync(); }

std::string StreamOut::Close() {
    m_buffer->sync();
    return m_buffer->Error() ? ErrorText(m_buffer->Error()) : std::string();
}

}  // namespace kvhost
