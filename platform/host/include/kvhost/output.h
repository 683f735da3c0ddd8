// What the host writes for a user: files written whole or not at all, and a
// stream (standard output) whose failed writes are not lost from sight. A
// report or a file that did not reach its reader is an error, named.
#pragma once
#include <cstddef>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kvhost {

// A hash of a text given in parts, the same however the text is cut: its
// 64-bit words, each mixed in as 64-bit FNV-1a mixes a byte and folded on
// itself, into four lanes in turn (so that four words are mixed at once),
// and the lanes, the number of words and the last word (short) mixed in at
// the end. Each step is a bijection of what it mixes into, so a text that
// differs from another in one word never hashes alike. Not for keeping out
// a foe: for telling a file that another process wrote from what a writer
// wrote, fast.
class ContentHash {
public:
    void Add(const char* text, size_t n);
    unsigned long long Value() const;
    bool operator==(const ContentHash& other) const { return Value() == other.Value(); }

private:
    static constexpr unsigned long long kStart = 14695981039346656037ull;
    // Mixes a whole word into its lane.
    void Take(unsigned long long word);
    unsigned long long m_lanes[4] = {kStart, kStart + 1, kStart + 2, kStart + 3};
    unsigned long long m_words = 0;  // whole words taken
    unsigned long long m_tail = 0;   // the bytes of a word not yet whole
    unsigned m_tailBytes = 0;
};

// What a file is at a moment (WholeFile's claim): none (`there` false), or
// its identity (its device, or volume, and its number there), its length,
// a hash of what it holds, and its times of last write and of last change
// (ns). Another process that writes it changes what it holds; a new time
// or mode alone does not. `timesTell`: its time of change was a while old
// when it was read, so that any later change of the file gives it another
// (a change within the clock's tick of the one before may give the same
// time): the same identity, length and times then say that it holds what
// it held, unread.
struct FileStamp {
    bool there = false;
    unsigned long long device = 0, number = 0, size = 0, hash = 0;
    long long written = 0, changed = 0;
    bool timesTell = false;
};

// A file written whole or not at all. Its text goes to a side file beside it
// (the file's name and a suffix) that takes the file's place once written and
// closed, with the mode and owner of the file it replaces (as far as the
// system lets this user give them) or, where there is none, those of a new
// file of this run's, so that a reader never finds the file half written; a
// device or a pipe is written directly, its close checked (reached through a
// link of /proc too: /dev/stdout, /dev/fd/N). A symbolic link is followed:
// the file it names is the one replaced, the link stays. A file that may not
// be written (write-protected: no write permission for anyone, or none for
// this user) is refused before anything is written, as a plain write refuses
// it, and stays as it is; so is the regular file that standard output or
// standard error goes to, or its side file (a pipe, a terminal and the null
// device, which nothing replaces, apart), and another run's live side file.
// The side file is this writer's alone from Open to the end: created
// exclusively, or one an earlier run left taken only when no live run holds
// it (a lock); a live one is refused. An earlier run's side file is never
// written: a new file takes its name at the first write (Windows: it is
// emptied then). Only the side file this writer holds is renamed or removed;
// a directory or a link of its name (a hard link too) is refused, never
// removed or replaced. A program that keeps no lock may still write the
// side file (a shell's "> FILE.partial" empties it; on Windows one that
// opens files past share modes, as a Unix shell under Wine does): before
// the side file
// takes the file's place, or is kept for the points it holds, it is read
// back and must hold this writer's text alone, under this name alone;
// else the file stays as it was, the side file is left to whoever wrote
// it, and why is said. The file the side file replaces is locked
// exclusively until then: a file another run writes as its side file, or
// that another run's standard output or error goes to (StreamFiles), is
// not replaced (Windows: nor one that a program has open for writing
// through Windows, which tells no run from another program there); nor
// one the run's caller or another process holds locked (the new file
// would not be); nor,
// where the side file is named (it claims the file to the writer's end),
// is one that another process wrote (what it holds, not its time or mode),
// replaced or created after the claim.
// Where the file is another run's report, or was changed after the claim,
// the side file keeps what this writer wrote (said).
class WholeFile {
public:
    // `suffix` names the side file (".partial"); "" gives it a name no
    // other writer uses.
    explicit WholeFile(std::string path, std::string suffix = "");
    // A side file not put in place goes (Abandon(false)).
    ~WholeFile();
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // Claims the side file (one an earlier run left is replaced at the
    // first write), or opens the device; "" or why not, naming the file.
    std::string Open();
    bool IsOpen() const { return m_file != nullptr || m_held >= 0; }
    // Appends text; the first failure is kept (Commit and Abandon say it).
    void Write(const std::string& text);
    // Closes and puts the side file in the file's place; "" when the file is
    // whole, else why not (the file then as it was, the side file gone).
    std::string Commit();
    // Closes and leaves the file as it was; the side file stays when
    // `keep` and nothing failed, else goes. "" or why the side file could
    // not be written.
    std::string Abandon(bool keep);
    // Where the text goes: the side file, or the path of a device.
    const std::string& Target() const { return m_target; }
    // Whether the text goes to the file itself (a device or a pipe).
    bool Direct() const { return m_direct; }
    // Whether the text goes directly to what the standard descriptor `fd`
    // writes to (one pipe, terminal or device: /dev/stdout, /dev/fd/N):
    // what the process writes there meanwhile falls between its lines.
    bool Reaches(int fd) const;

private:
    // Open for a device or a pipe, and for a side file: "" or why not.
    std::string OpenDirect();
    std::string ClaimSideFile();
    std::string Close();
    std::string Flush();
    // Closes the side file an earlier run left, held for its lock.
    void ReleaseHeld();
    // Puts the side file in the file's place, or says why not: `placed`
    // where it went there, `keep` where it stays, keeping what this
    // writer wrote (the file another's now).
    std::string PutInPlace(bool& placed, bool& keep);
    // Whether another process wrote, replaced or created the file since
    // the claim; what is said then.
    bool ChangedMeanwhile() const;
    std::string ChangedText() const;
    // ": FILE is left as it was, SIDE keeps what this run wrote".
    std::string KeptText() const;
    // Keeps the first failure (errno).
    void Fail(int error);
    // Readies the side file for this writer's first text: a new file in
    // the place of one an earlier run left (POSIX), or that one emptied
    // (Windows). "" or why not.
    std::string TakeOver();
    // Whether the side file's name still names the file this writer holds.
    bool StillOurs() const;
    // Whether the side file holds this writer's text alone, under one name
    // (read back after a flush): "" or what another process did to it.
    std::string Verify();
    // Removes the side file this writer holds, nothing else: not one that
    // another process wrote too.
    void Discard();

    std::string m_path, m_suffix;
    std::string m_real;    // the file a link names (the path itself where none)
    std::string m_target;  // the side file, or the device
    bool m_direct = false;
    bool m_done = false;   // put in place or abandoned
    bool m_created = false;  // the side file is new, this writer's
    bool m_emptied = false;  // an earlier run's points in it are gone
    bool m_wrote = false;
    std::FILE* m_file = nullptr;
    int m_held = -1;       // the side file an earlier run left, locked, until TakeOver (POSIX)
    std::string m_error;   // the first write's failure
    // What this writer wrote to the side file: its length and its hash.
    unsigned long long m_bytes = 0;
    ContentHash m_hash;
    bool m_touched = false;  // another process wrote to the side file
    // The file as it was once a named side file was claimed (none, or no
    // named side file: `there` false), which another process that writes,
    // replaces or creates it changes (a new time or mode alone does not).
    FileStamp m_stamp;
};

// Writes `text` to `path` whole or not at all (WholeFile): "" or why not.
std::string WriteWhole(const std::string& path, const std::string& text);

// Why a file cannot be written at `path`, found before anything is written:
// no directory to hold it, a directory, a file that may not be written.
// "" when none of these.
std::string FileProblem(const std::string& path);

// The regular files that standard output and standard error go to, where
// they do (not a pipe, a terminal or a device), watched over a run: a
// shared lock on each keeps another run (WholeFile) from putting a file in
// their place, and a file that another run is writing as its side file,
// or putting in place, or that another process holds locked, is refused;
// one that the run's caller holds locked is the caller's, and taken:
// through a descriptor the run inherits (flock LOG korvel-inspect ... >>
// LOG), or through any descriptor of a process the run descends from.
// Another process that keeps no lock may still remove, replace or write
// the file: what the run writes there is then not whole where its reader
// looks, which Touched says. What the run writes through Write (StreamOut)
// is known byte for byte, so a write over it that keeps the file's length
// is found too. (Windows: nothing is watched, so a program that opens
// files past share modes, as a Unix shell under Wine does, may write over
// the report unseen; a run's side file that such a program writes is
// found when it is read back, WholeFile.)
class StreamFiles {
public:
    StreamFiles() = default;
    ~StreamFiles();
    StreamFiles(const StreamFiles&) = delete;
    StreamFiles& operator=(const StreamFiles&) = delete;
    // Takes the locks; "" or why the run may not write where a stream goes
    // (naming the stream).
    std::string Claim();
    // Whether what goes to `file` (standard output or error) is known byte
    // for byte where it goes, if written through Write.
    bool Watches(std::FILE* file);
    // Writes `n` bytes of `text` to `file` and writes them out; where its
    // file is watched, notes where they went. 0, or the errno of the
    // failure.
    int Write(std::FILE* file, const char* text, size_t n);
    // Why a file of theirs is no longer the run's alone, one line per file:
    // removed or replaced, or (where the run writes at its end, not
    // appending) of another length than the run's writes make it, or
    // holding other bytes where they went. Each is said once: a later call
    // says only what is new. Writes out what the C streams hold first.
    // None while each is still the run's.
    std::vector<std::string> Touched();

private:
    struct Watched {
        int fd;
        int also = -1;      // the other stream's descriptor, where it goes to the same file
        const char* name;
        int held = -1;      // the file opened anew, to read back; locked shared unless the caller holds it locked
        bool atEnd = false; // written at its end (not appended to): its length is where the run's writes end
        bool named = true;  // the file had a name at the claim (not one already removed, a temporary file's)
        bool said = false;
        // Where the run's writes began and where they end now, and a hash of
        // what lies between; not known once a write failed, or once one of
        // two descriptors of the file wrote over the other's.
        long long start = 0, end = 0;
        ContentHash hash;
        bool known = false;
    };
    Watched* WatchOf(int fd);
    // Notes `n` bytes of `text` written at `at`.
    void Noted(Watched& w, long long at, const char* text, size_t n);
    // Takes into the hash what lies from the end noted to `to`: written
    // through a descriptor of this process's (the run's messages written
    // past the watch, or its caller's, who shares it). False where it
    // cannot be read (nothing is known then).
    bool TakeUpTo(Watched& w, long long to);
    // Whether the file holds where the run wrote what the run wrote.
    bool HoldsWhatWasWritten(Watched& w);
    std::vector<Watched> m_files;
};

// Opens the null device on each of the standard descriptors (0-2) that the
// process started without, so that no file it opens takes one (and with it
// what goes to standard error or output); returns those that were closed.
std::vector<int> GuardStandardStreams();

// A C stream (standard output or error) as an std::ostream that keeps why
// its first write failed (a full device, a closed descriptor): from then
// on nothing more is written, and Close says why. With `watch`, what it
// writes goes through StreamFiles::Write, which knows where it went.
class StreamOut {
public:
    explicit StreamOut(std::FILE* file, StreamFiles* watch = nullptr);
    ~StreamOut();
    std::ostream& Stream() { return *m_stream; }
    // Writes out what the C stream holds; "" when everything written reached
    // the file, else why the first write that failed did not.
    std::string Close();

private:
    class Buffer;
    std::unique_ptr<Buffer> m_buffer;
    std::unique_ptr<std::ostream> m_stream;
};

}  // namespace kvhost
