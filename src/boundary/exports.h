// The exports of a model type: its factory, its property-information
// function and its two data blocks. Each model type's own source file adds
// its row with KV_EXPORT_MODEL (or KV_EXPORT_MAIN_MODEL for the main model,
// whose four exports carry no type name).
#pragma once
#include "runtime/alloc.h"

#include <cstdint>

#if defined(_WIN32)
#  define KV_API __declspec(dllexport)
#else
#  define KV_API __attribute__((visibility("default")))
#endif

namespace kv {
// The eight-byte property-information block: zero for the library's life.
struct PropertyInfoBlock {
    std::uint64_t zero;
};
}  // namespace kv

// 16 bytes: a 32-bit 6, then 12 zero bytes; the same for every type.
#define KV_COMPATIBILITY_INIT {6, 0, 0, 0}
// 55 32-bit words: 22, then 54 words whose meaning is the platform's (ours
// accepts zeros).
#define KV_JACDATA_INIT {22}

#define KV_EXPORT_ROW(FACTORY, PROPINFO, COMPAT, JACDATA, CLASS, BASE)                 \
    extern "C" {                                                                       \
    KV_API BASE* FACTORY() { return ::kv::create<CLASS>(); }                            \
    KV_API void* PROPINFO() {                                                          \
        static ::kv::PropertyInfoBlock block;                                          \
        return &block;                                                                 \
    }                                                                                  \
    extern KV_API const std::int32_t COMPAT[4];                                        \
    const std::int32_t COMPAT[4] = KV_COMPATIBILITY_INIT;                              \
    extern KV_API const std::int32_t JACDATA[55];                                      \
    const std::int32_t JACDATA[55] = KV_JACDATA_INIT;                                  \
    }

#define KV_EXPORT_MODEL(TYPE, CLASS, BASE) \
    KV_EXPORT_ROW(TYPE##Factory, TYPE##PropertyInfo, _Compatibility##TYPE, _JacData##TYPE, CLASS, BASE)

#define KV_EXPORT_MAIN_MODEL(CLASS, BASE) \
    KV_EXPORT_ROW(Factory, PropertyInfo, _Compatibility, _JacData, CLASS, BASE)
