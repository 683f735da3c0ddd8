#include "kvhost/lifecycle.h"
#include "kvhost/loader.h"
#include "kvhost/text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>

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

std::vector<std::string> Library::Exports() const {
    std::vector<std::string> out;
    if (!m_handle) return out;
#if defined(_WIN32)
    // The export directory of the loaded image: its table of names.
    const auto* base = reinterpret_cast<const unsigned char*>(m_handle);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (!dir.VirtualAddress) return out;
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) out.emplace_back(reinterpret_cast<const char*>(base + names[i]));
#else
    // The defined global symbols of the file's dynamic symbol table.
    std::ifstream f(m_path, std::ios::binary);
    auto read = [&](std::streamoff at, void* to, size_t n) {
        f.seekg(at);
        return static_cast<bool>(f.read(static_cast<char*>(to), static_cast<std::streamsize>(n)));
    };
    Elf64_Ehdr eh{};
    if (!read(0, &eh, sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64)
        return out;
    auto section = [&](size_t i, Elf64_Shdr& sh) {
        return i < eh.e_shnum && read(static_cast<std::streamoff>(eh.e_shoff + i * eh.e_shentsize), &sh, sizeof sh);
    };
    Elf64_Shdr symbols{}, strings{};
    for (size_t i = 0; i < eh.e_shnum; ++i)
        if (section(i, symbols) && symbols.sh_type == SHT_DYNSYM) {
            if (!section(symbols.sh_link, strings)) return out;
            std::string text(strings.sh_size, '\0');
            if (!read(static_cast<std::streamoff>(strings.sh_offset), text.data(), text.size())) return out;
            for (size_t k = 0; k < symbols.sh_size / sizeof(Elf64_Sym); ++k) {
                Elf64_Sym sym{};
                if (!read(static_cast<std::streamoff>(symbols.sh_offset + k * sizeof sym), &sym, sizeof sym)) break;
                if (sym.st_shndx == SHN_UNDEF || ELF64_ST_BIND(sym.st_info) == STB_LOCAL || sym.st_name >= text.size())
                    continue;
                out.emplace_back(text.c_str() + sym.st_name);
            }
            break;
        }
#endif
    return out;
}

using Factory = QV_ModelType* (*)();

std::string DescribedType(const QV_ModelType& model) {
    const char* description = model.QV_DefaultDESCRIPTION();
    std::string d = description ? description : "";
    const std::string head = "Model ";
    if (d.rfind(head, 0) != 0) return "";
    d = d.substr(head.size());
    return d.substr(0, d.find('\t'));
}

namespace {

// The main model, made through the bare factory, when its description names
// `type` (ignoring case); `described` gets the type it names. When it names
// another, the model is released, and what making it put into the
// flowsheet (the globals its links made) goes with it: a look-up leaves
// nothing behind, so that a model of another type made next finds the
// flowsheet as it would without the look-up.
QV_ModelType* MainModel(const Library& lib, const std::string& type, std::string& described, std::string* error) {
    described.clear();
    auto f = reinterpret_cast<Factory>(lib.Symbol("Factory"));
    if (!f) return nullptr;
    QV_Flowsheet& fs = QV_Flowsheet::Get();
    const QV_Flowsheet::Mark before = fs.Held();
    QV_ModelType* m = f();
    if (!m) {
        if (error) *error = "Factory returned null";
        fs.ReleaseAddedSince(before);
        return nullptr;
    }
    described = DescribedType(*m);
    if (!type.empty() && SameName(described, type)) return m;
    m->Release();
    fs.ReleaseAddedSince(before);
    return nullptr;
}

}  // namespace

std::vector<std::string> ModelTypes(const Library& lib) {
    std::vector<std::string> out;
    const std::string tail = "Factory";
    for (const std::string& name : lib.Exports()) {
        if (name.size() <= tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0) continue;
        out.push_back(name.substr(0, name.size() - tail.size()));
    }
    // The main model's factory carries no type name: its description does.
    std::string described;
    MainModel(lib, "", described, nullptr);
    if (!described.empty()) out.push_back(described);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

QV_ModelType* CreateModel(const Library& lib, const std::string& type, std::string* error) {
    auto set = [&](const std::string& e) {
        if (error) *error = e;
    };
    if (!lib.IsOpen()) {
        set("library not loaded");
        return nullptr;
    }
    std::string name = type + "Factory";
    if (auto f = reinterpret_cast<Factory>(lib.Symbol(name.c_str()))) {
        QV_ModelType* m = f();
        if (!m) set(name + " returned null");
        return m;
    }
    // The main model's factory has no type name: take it when its
    // description names the type.
    std::string described, failed;
    if (QV_ModelType* m = MainModel(lib, type, described, &failed)) return m;
    if (!failed.empty()) {
        set(failed);
        return nullptr;
    }
    // A type is a name like any other: one that differs in letter case
    // only names the same type.
    const std::vector<std::string> types = ModelTypes(lib);
    for (const std::string& t : types)
        if (t != type && SameName(t, type)) return CreateModel(lib, t, error);
    std::string known;
    for (const std::string& t : types) known += (known.empty() ? "" : ", ") + t;
    set("no factory for model type " + type + " in " + lib.Path() + " (its model types: " + (known.empty() ? "none" : known) +
        ")" + DidYouMean(type, types));
    return nullptr;
}

}  // namespace kvhost
