// A writer of structured-storage compound files (version 3): 512-byte sectors,
// a mini stream of 64-byte sectors for streams under 4096 bytes, a red-black
// directory tree per storage. Used at build time to write the main model's
// block document; it only writes, whole documents at once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv::res {

using Bytes = std::vector<std::uint8_t>;
using Clsid = std::array<std::uint8_t, 16>;  // in file order

// Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" into the on-disk layout
// (first three fields little-endian, the last eight bytes as written).
Clsid parseClsid(const std::string& text);

// 100-ns intervals since 1601-01-01 UTC of a UTC calendar time.
std::uint64_t fileTime(int year, int month, int day, int hour, int minute, int second);

class CompoundFile {
public:
    static constexpr std::uint32_t kSectorSize = 512;
    static constexpr std::uint32_t kMiniSectorSize = 64;
    static constexpr std::uint32_t kMiniStreamCutoff = 4096;

    CompoundFile();
    ~CompoundFile();
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;

    void setRootClsid(const Clsid& clsid);
    // Time stamps written on storages (creation and modification) and as the
    // root's modification time; the root's creation time stays zero.
    void setStorageTime(std::uint64_t filetime);

    // Adds a stream under a '/'-separated path ("Korvel/CONTENTS"); missing
    // storages on the way are created. Throws std::invalid_argument on a
    // duplicate or malformed name.
    void addStream(const std::string& path, Bytes data);
    // Adds an (possibly empty) storage under a '/'-separated path.
    void addStorage(const std::string& path);

    Bytes serialize() const;

private:
    struct Entry;
    std::size_t findOrAdd(const std::string& path, bool storage, bool mustBeNew);

    std::vector<std::unique_ptr<Entry>> entries_;
    Clsid rootClsid_{};
    std::uint64_t storageTime_ = 0;
};

}  // namespace kv::res
