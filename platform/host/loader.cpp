#include "host.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <climits>

namespace kvhost {

Library::~Library() { Close(); }

bool Library::Open(const std::string& path) {
    Close();
    m_path = path;
#if defined(_WIN32)
    m_handle = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
    if (!m_handle) m_error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
#else
    // Local binding: the main model's exports have generic names (Factory).
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* e = dlerror();
        m_error = e ? e : ("cannot load " + path);
    }
#endif
    return m_handle != nullptr;
}

void Library::Close() {
    if (!m_handle) return;
#if defined(_WIN32)
    FreeLibrary(reinterpret_cast<HMODULE>(m_handle));
#else
    dlclose(m_handle);
#endif
    m_handle = nullptr;
}

void* Library::Symbol(const char* name) const {
    if (!m_handle) return nullptr;
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(m_handle), name));
#else
    return dlsym(m_handle, name);
#endif
}

std::string LibraryFileName(const std::string& base) {
#if defined(_WIN32)
    return base + ".dll";
#else
    return "lib" + base + ".so";
#endif
}

std::string ProgramDirectory() {
#if defined(_WIN32)
    char buf[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
    std::string p(buf, n);
    auto pos = p.find_last_of("\\/");
#else
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string p(buf, n > 0 ? static_cast<size_t>(n) : 0);
    auto pos = p.find_last_of('/');
#endif
    return pos == std::string::npos ? std::string() : p.substr(0, pos + 1);
}

using Factory = QV_ModelType* (*)();

QV_ModelType* CreateModel(const Library& lib, const std::string& type, std::string* error) {
    auto set = [&](const std::string& e) {
        if (error) *error = e;
    };
    if (!lib.IsOpen()) {
        set("library not loaded");
        return nullptr;
    }
    DeclareIntegerRanges();
    std::string name = type + "Factory";
    if (auto f = reinterpret_cast<Factory>(lib.Symbol(name.c_str()))) {
        QV_ModelType* m = f();
        if (!m) set(name + " returned null");
        return m;
    }
    // The main model's factory has no type name: take it when its
    // description names the type.
    if (auto f = reinterpret_cast<Factory>(lib.Symbol("Factory"))) {
        QV_ModelType* m = f();
        if (!m) {
            set("Factory returned null");
            return nullptr;
        }
        std::string want = "Model " + type + "\tV12";
        if (qv_stricmp(m->QV_DefaultDESCRIPTION(), want.c_str()) == 0) return m;
        m->Release();
    }
    set("no factory for model type " + type);
    return nullptr;
}

}  // namespace kvhost
