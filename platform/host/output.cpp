// Files written whole or not at all, and a stream that keeps its failures.
#include "kvhost/output.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <streambuf>
#include <utility>
#ifndef _WIN32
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

}  // namespace

WholeFile::WholeFile(std::string path, std::string suffix) : m_path(std::move(path)), m_suffix(std::move(suffix)) {}

WholeFile::~WholeFile() {
    if (!m_done) Abandon(false);
}

std::string WholeFile::Open() {
    if (m_file) return "";
    const fs::path real = Followed(fs::path(m_path));
    m_real = real.string();
    std::error_code ec;
    const fs::file_status st = fs::status(real, ec);
    m_direct = fs::exists(st) && !fs::is_regular_file(st);
    if (!m_direct)
        if (std::string why = NotWritable(real); !why.empty()) return why;
    if (m_direct) {
        m_target = m_real;
    } else {
        m_target = m_real + (m_suffix.empty()
                                 ? ".tmp-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())
                                 : m_suffix);
        // A side file of that name left by an earlier run that failed (the
        // link itself where it is one) goes: this run's takes its place.
        fs::remove(m_target, ec);
    }
    errno = 0;
    m_file = std::fopen(m_target.c_str(), "wb");
    if (!m_file) return ErrorText(errno);
    std::setvbuf(m_file, nullptr, _IOFBF, 1 << 16);
    m_done = false;
    m_error = 0;
    return "";
}

void WholeFile::Write(const std::string& text) {
    if (!m_file || m_error) return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), m_file) != text.size()) m_error = errno ? errno : EIO;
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

std::string WholeFile::Commit() {
    if (m_done || m_target.empty()) return "not opened";
    const std::string error = Close();
    m_done = true;
    if (m_direct) return error;
    std::error_code ec;
    if (error.empty()) {
        // The file it replaces keeps its permissions.
        const fs::file_status st = fs::status(m_real, ec);
        if (fs::is_regular_file(st)) fs::permissions(m_target, st.permissions(), ec);
        fs::rename(m_target, m_real, ec);
        if (!ec) return "";
    }
    fs::remove(m_target, ec);
    return error.empty() ? ec.message() : error;
}

std::string WholeFile::Abandon(bool keep) {
    const std::string error = Close();
    if (m_done || m_target.empty()) return error;
    m_done = true;
    std::error_code ec;
    if (!m_direct && (!keep || !error.empty())) fs::remove(m_target, ec);
    return error;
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
    if (fs::is_directory(file, ec)) return path + " is a directory, not a file";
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
    return "";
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
