/*
 * Builds a compound file in memory: addStream and addStorage grow a tree of entries whose index 0
 * is the root, and serialize lays the whole tree out in one pass. Entries keep their creation
 * order as directory indices, and each storage's children become a balanced sibling tree in name
 * order. serialize packs streams under 4096 bytes into the mini stream, sizes the FAT and DIFAT
 * together, gives every chain contiguous sectors (FAT, DIFAT, directory, mini FAT, mini stream,
 * then large streams) and writes header, tables and data. serialize is const, so it may be called
 * again.
 */
#include "compound_file.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace kv::res {

namespace {

// Reserved sector ids of the format; real sector numbers must stay below kDifSect, which is
// checked after sizing.
constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::uint32_t kIdsPerSector = CompoundFile::kSectorSize / 4;   // 128
// The header itself holds the first 109 FAT sector numbers; any more need DIFAT sectors.
constexpr std::uint32_t kHeaderDifat = 109;
constexpr std::uint32_t kDirEntrySize = 128;
// A 31-character name plus its terminator fills the 64-byte UTF-16 name field of a directory
// entry.
constexpr std::uint32_t kMaxNameChars = 31;

enum : std::uint8_t { kStorage = 1, kStream = 2, kRoot = 5 };
enum : std::uint8_t { kRed = 0, kBlack = 1 };

// Little-endian writes into a buffer that is already sized; they never grow it.
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}
void put64(Bytes& b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

// Rounds up: ceilDiv(4097, 512) is 9 and ceilDiv(0, 512) is 0.
std::uint32_t ceilDiv(std::uint64_t a, std::uint64_t b) { return std::uint32_t((a + b - 1) / b); }

// Directory order of siblings: shorter names first, then by upper-cased
// characters.
bool nameLess(const std::string& a, const std::string& b) {
    // So "Z" sorts before "AB", and "ab" equals "AB", which makes names case-insensitive within
    // one storage.
    if (a.size() != b.size()) return a.size() < b.size();
    for (std::size_t i = 0; i < a.size(); ++i) {
        int ca = std::toupper(static_cast<unsigned char>(a[i]));
        int cb = std::toupper(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb;
    }
    return false;
}

bool nameEqual(const std::string& a, const std::string& b) { return !nameLess(a, b) && !nameLess(b, a); }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

struct CompoundFile::Entry {
    std::string name;
    std::uint8_t type = kStream;
    Bytes data;
    std::vector<std::size_t> children;
};

Clsid parseClsid(const std::string& text) {
    std::string hex;
    // Braces and dashes are skipped wherever they stand; any other non-hex character, or a digit
    // count other than 32, throws.
    for (char c : text) {
        if (c == '-' || c == '{' || c == '}') continue;
        if (hexValue(c) < 0) throw std::invalid_argument("bad class identifier: " + text);
        hex += c;
    }
    if (hex.size() != 32) throw std::invalid_argument("bad class identifier: " + text);
    std::uint8_t raw[16];
    // The first three fields are byte-reversed: text starting "01234567-89AB-CDEF" gives bytes 67
    // 45 23 01 AB 89 EF CD.
    for (int i = 0; i < 16; ++i) raw[i] = std::uint8_t(hexValue(hex[2 * i]) * 16 + hexValue(hex[2 * i + 1]));
    // Data1 (4 bytes) and Data2, Data3 (2 bytes each) are stored little-endian.
    return Clsid{raw[3], raw[2], raw[1], raw[0], raw[5], raw[4], raw[7], raw[6],
                 raw[8], raw[9], raw[10], raw[11], raw[12], raw[13], raw[14], raw[15]};
}

std::uint64_t fileTime(int year, int month, int day, int hour, int minute, int second) {
    // Days since 1970-01-01 of a proleptic Gregorian date.
    const int y = year - (month <= 2);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = std::int64_t(era) * 146097 + doe - 719468;
    const std::int64_t unixSeconds = days * 86400 + hour * 3600 + minute * 60 + second;
    // Multiplying by 10^7 turns seconds into 100-ns intervals, after the origin is moved to the
    // one the header names.
    return std::uint64_t(unixSeconds + 11644473600LL) * 10000000ULL;
}

// The root must be entry 0: findOrAdd starts every walk there and uses 0 as "not found", because
// the root is never anyone's child.
CompoundFile::CompoundFile() {
    auto root = std::make_unique<Entry>();
    root->name = "Root Entry";
    root->type = kRoot;
    entries_.push_back(std::move(root));
}

CompoundFile::~CompoundFile() = default;

void CompoundFile::setRootClsid(const Clsid& clsid) { rootClsid_ = clsid; }

void CompoundFile::setStorageTime(std::uint64_t filetime) { storageTime_ = filetime; }

std::size_t CompoundFile::findOrAdd(const std::string& path, bool storage, bool mustBeNew) {
    std::size_t parent = 0;
    std::size_t from = 0;
    // Walks the path one segment at a time, so "A/B/C" finds or creates A, then B under it, then
    // C. An empty segment, as in "A//B" or a trailing slash, throws.
    for (;;) {
        const std::size_t slash = path.find('/', from);
        const bool last = slash == std::string::npos;
        const std::string name = path.substr(from, last ? std::string::npos : slash - from);
        if (name.empty() || name.size() > kMaxNameChars ||
            name.find_first_of("\\:!") != std::string::npos)
            throw std::invalid_argument("bad entry name in '" + path + "'");
        for (char c : name)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
                throw std::invalid_argument("entry names are printable ASCII: '" + path + "'");
        std::size_t found = 0;
        for (std::size_t c : entries_[parent]->children)
            if (nameEqual(entries_[c]->name, name)) found = c;
        // A match must be a storage unless it is the last segment, and the last one must have the
        // requested kind. addStorage passes mustBeNew as false, so repeating it returns the
        // existing storage.
        if (found != 0) {
            const bool isStorage = entries_[found]->type == kStorage;
            if (last && mustBeNew) throw std::invalid_argument("duplicate entry '" + path + "'");
            if (!last && !isStorage) throw std::invalid_argument("'" + path + "' passes through a stream");
            if (last && isStorage != storage) throw std::invalid_argument("'" + path + "' exists with another kind");
            parent = found;
        } else {
            auto e = std::make_unique<Entry>();
            e->name = name;
            // Every segment but the last is created as a storage.
            e->type = (last && !storage) ? kStream : kStorage;
            entries_.push_back(std::move(e));
            entries_[parent]->children.push_back(entries_.size() - 1);
            parent = entries_.size() - 1;
        }
        if (last) return parent;
        from = slash + 1;
    }
}

void CompoundFile::addStream(const std::string& path, Bytes data) {
    // mustBeNew makes a second stream at the same path throw instead of replacing its data.
    entries_[findOrAdd(path, false, true)]->data = std::move(data);
}

void CompoundFile::addStorage(const std::string& path) { findOrAdd(path, true, false); }

Bytes CompoundFile::serialize() const {
    const std::size_t n = entries_.size();
    std::vector<std::uint32_t> left(n, kNoStream), right(n, kNoStream), child(n, kNoStream);
    std::vector<std::uint8_t> colour(n, kBlack);

    // Sibling trees: each storage's children as a size-balanced binary search
    // tree. All its null links lie on the last two levels, so colouring the
    // deepest level red (below a black root) makes it a valid red-black tree.
    for (std::size_t o = 0; o < n; ++o) {
        const Entry* owner = entries_[o].get();
        if (owner->type == kStream || owner->children.empty()) continue;
        // Entries keep their children in insertion order; only this sorted copy decides the tree
        // shape.
        std::vector<std::size_t> sorted = owner->children;
        std::sort(sorted.begin(), sorted.end(),
                  [&](std::size_t a, std::size_t b) { return nameLess(entries_[a]->name, entries_[b]->name); });
        std::vector<int> depth(n, -1);
        int maxDepth = 0;
        auto build = [&](auto& self, std::size_t lo, std::size_t hi, int d) -> std::uint32_t {
            if (lo >= hi) return kNoStream;
            const std::size_t mid = lo + (hi - lo) / 2;
            const std::size_t id = sorted[mid];
            depth[id] = d;
            maxDepth = std::max(maxDepth, d);
            left[id] = self(self, lo, mid, d + 1);
            right[id] = self(self, mid + 1, hi, d + 1);
            return std::uint32_t(id);
        };
        child[o] = build(build, 0, sorted.size(), 0);
        // With three children, the middle name becomes the root and the other two are red at depth
        // 1. With one child, maxDepth is 0 and the child stays black.
        for (std::size_t c : sorted) colour[c] = (maxDepth > 0 && depth[c] == maxDepth) ? kRed : kBlack;
    }

    // Small streams go to the mini stream, one chain of 64-byte sectors each.
    std::vector<std::uint32_t> start(n, kEndOfChain);
    Bytes mini;
    std::vector<std::uint32_t> miniFat;
    for (std::size_t i = 1; i < n; ++i) {
        const Entry& e = *entries_[i];
        // Empty streams get no sectors: their start stays kEndOfChain and their size is 0.
        if (e.type != kStream || e.data.empty() || e.data.size() >= kMiniStreamCutoff) continue;
        const std::uint32_t first = std::uint32_t(miniFat.size());
        const std::uint32_t count = ceilDiv(e.data.size(), kMiniSectorSize);
        for (std::uint32_t k = 0; k < count; ++k) miniFat.push_back(k + 1 < count ? first + k + 1 : kEndOfChain);
        start[i] = first;
        mini.insert(mini.end(), e.data.begin(), e.data.end());
        // Each stream starts on a fresh mini sector: 100 bytes take 2 mini sectors and pad mini to
        // 128 bytes, so the next stream's first sector is 2.
        mini.resize(std::size_t(miniFat.size()) * kMiniSectorSize, 0);
    }

    // Four 128-byte directory entries fit in one 512-byte sector.
    const std::uint32_t dirSectors = ceilDiv(n, kSectorSize / kDirEntrySize);
    const std::uint32_t miniFatSectors = ceilDiv(miniFat.size(), kIdsPerSector);
    const std::uint32_t miniStreamSectors = ceilDiv(mini.size(), kSectorSize);
    std::uint64_t dataSectors = std::uint64_t(dirSectors) + miniFatSectors + miniStreamSectors;
    for (std::size_t i = 1; i < n; ++i) {
        const Entry& e = *entries_[i];
        if (e.type == kStream && e.data.size() >= kMiniStreamCutoff) dataSectors += ceilDiv(e.data.size(), kSectorSize);
    }

    // The FAT covers every sector, its own and the DIFAT's included.
    std::uint32_t fatSectors = 0, difatSectors = 0;
    // FAT and DIFAT sectors need FAT entries of their own, so both counts are repeated until they
    // stop changing. With 200 data sectors, f is 2, then ceilDiv(202, 128) is still 2, and d stays
    // 0 while f is at most 109. A DIFAT sector holds 127 numbers, because its last slot links to
    // the next one.
    for (;;) {
        const std::uint32_t f = ceilDiv(dataSectors + fatSectors + difatSectors, kIdsPerSector);
        const std::uint32_t d = f > kHeaderDifat ? ceilDiv(f - kHeaderDifat, kIdsPerSector - 1) : 0;
        if (f == fatSectors && d == difatSectors) break;
        fatSectors = f;
        difatSectors = d;
    }
    const std::uint64_t totalSectors = dataSectors + fatSectors + difatSectors;
    if (totalSectors >= kDifSect) throw std::length_error("compound file too large");

    // Entries beyond the used sectors stay free, filling out the last FAT sector.
    std::vector<std::uint32_t> fat(std::size_t(fatSectors) * kIdsPerSector, kFreeSect);
    std::uint32_t next = 0;
    // Hands out the next count sectors as one contiguous chain; a count of 0 gives kEndOfChain and
    // uses no sector.
    auto chain = [&](std::uint32_t count) {
        const std::uint32_t first = next;
        for (std::uint32_t k = 0; k < count; ++k) fat[first + k] = k + 1 < count ? first + k + 1 : kEndOfChain;
        next += count;
        return count ? first : kEndOfChain;
    };
    const std::uint32_t fatStart = next;
    for (std::uint32_t k = 0; k < fatSectors; ++k) fat[next++] = kFatSect;
    const std::uint32_t difatStart = difatSectors ? next : kEndOfChain;
    for (std::uint32_t k = 0; k < difatSectors; ++k) fat[next++] = kDifSect;
    const std::uint32_t dirStart = chain(dirSectors);
    const std::uint32_t miniFatStart = chain(miniFatSectors);
    const std::uint32_t miniStreamStart = chain(miniStreamSectors);
    for (std::size_t i = 1; i < n; ++i) {
        const Entry& e = *entries_[i];
        if (e.type == kStream && e.data.size() >= kMiniStreamCutoff) start[i] = chain(ceilDiv(e.data.size(), kSectorSize));
    }
    // The root entry's chain is the mini stream, and its size is the mini stream's length.
    start[0] = miniStreamStart;

    // The header takes the first 512 bytes, so sector s begins at 512 * (s + 1).
    Bytes out(kSectorSize + std::size_t(totalSectors) * kSectorSize, 0);
    auto sectorAt = [&](std::uint32_t s) { return kSectorSize + std::size_t(s) * kSectorSize; };

    // Header.
    static const std::uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(std::begin(signature), std::end(signature), out.begin());
    put16(out, 0x18, 0x003E);  // minor version
    put16(out, 0x1A, 0x0003);  // major version: 512-byte sectors
    put16(out, 0x1C, 0xFFFE);  // little-endian
    put16(out, 0x1E, 9);       // sector shift
    put16(out, 0x20, 6);       // mini sector shift
    put32(out, 0x28, 0);       // directory sectors: always 0 in version 3
    put32(out, 0x2C, fatSectors);
    put32(out, 0x30, dirStart);
    put32(out, 0x34, 0);       // transaction signature
    put32(out, 0x38, kMiniStreamCutoff);
    put32(out, 0x3C, miniFatSectors ? miniFatStart : kEndOfChain);
    put32(out, 0x40, miniFatSectors);
    put32(out, 0x44, difatStart);
    put32(out, 0x48, difatSectors);
    // Header slots beyond the FAT sectors are marked free.
    for (std::uint32_t k = 0; k < kHeaderDifat; ++k)
        put32(out, 0x4C + 4 * k, k < fatSectors ? fatStart + k : kFreeSect);

    // DIFAT sectors: 127 FAT sector numbers each, then the next DIFAT sector.
    for (std::uint32_t d = 0; d < difatSectors; ++d) {
        const std::size_t at = sectorAt(difatStart + d);
        for (std::uint32_t k = 0; k < kIdsPerSector - 1; ++k) {
            const std::uint64_t fatIndex = kHeaderDifat + std::uint64_t(d) * (kIdsPerSector - 1) + k;
            put32(out, at + 4 * k, fatIndex < fatSectors ? fatStart + std::uint32_t(fatIndex) : kFreeSect);
        }
        put32(out, at + 4 * (kIdsPerSector - 1), d + 1 < difatSectors ? difatStart + d + 1 : kEndOfChain);
    }

    for (std::size_t k = 0; k < fat.size(); ++k) put32(out, sectorAt(fatStart) + 4 * k, fat[k]);

    // Directory; the unused slots of its last sector are empty entries.
    const std::size_t dirAt = sectorAt(dirStart);
    for (std::size_t i = 0; i < std::size_t(dirSectors) * 4; ++i) {
        const std::size_t at = dirAt + i * kDirEntrySize;
        // Unused slots stay zero except their three links, which must read as none.
        if (i >= n) {
            put32(out, at + 0x44, kNoStream);
            put32(out, at + 0x48, kNoStream);
            put32(out, at + 0x4C, kNoStream);
            continue;
        }
        const Entry& e = *entries_[i];
        // findOrAdd only admits printable ASCII, so widening each byte gives UTF-16LE; "Root
        // Entry" gets a length field of 22, terminator included.
        for (std::size_t c = 0; c < e.name.size(); ++c) put16(out, at + 2 * c, std::uint8_t(e.name[c]));
        put16(out, at + 0x40, std::uint16_t((e.name.size() + 1) * 2));
        out[at + 0x42] = e.type;
        out[at + 0x43] = colour[i];
        put32(out, at + 0x44, left[i]);
        put32(out, at + 0x48, right[i]);
        put32(out, at + 0x4C, child[i]);
        // Only the root carries a class identifier.
        if (i == 0) std::copy(rootClsid_.begin(), rootClsid_.end(), out.begin() + std::ptrdiff_t(at + 0x50));
        if (e.type == kStorage) put64(out, at + 0x64, storageTime_);  // creation
        if (e.type != kStream) put64(out, at + 0x6C, storageTime_);   // modification
        // Streams and the root get a start sector and a size; storages keep both zero.
        if (e.type != kStorage) {
            put32(out, at + 0x74, start[i]);
            put64(out, at + 0x78, i == 0 ? mini.size() : e.data.size());
        }
    }

    // The mini FAT is padded with free entries up to whole sectors.
    for (std::size_t k = 0; k < std::size_t(miniFatSectors) * kIdsPerSector; ++k)
        put32(out, sectorAt(miniFatStart) + 4 * k, k < miniFat.size() ? miniFat[k] : kFreeSect);
    if (!mini.empty()) std::copy(mini.begin(), mini.end(), out.begin() + std::ptrdiff_t(sectorAt(miniStreamStart)));
    for (std::size_t i = 1; i < n; ++i) {
        const Entry& e = *entries_[i];
        // The tail of a large stream's last sector stays zero from the initialisation of out.
        if (e.type == kStream && e.data.size() >= kMiniStreamCutoff)
            std::copy(e.data.begin(), e.data.end(), out.begin() + std::ptrdiff_t(sectorAt(start[i])));
    }
    return out;
}

}  // namespace kv::res
