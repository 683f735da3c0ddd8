// The loader: a model library opened at run time (dlopen / LoadLibrary) and
// the models its exported factories create (loader.cpp).
#pragma once
#include "duviza/standin.h"

#include <string>
#include <vector>

namespace kvhost {

// A model library loaded at run time.
class Library {
public:
    Library() = default;
    explicit Library(const std::string& path) { Open(path); }
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }
    void* Symbol(const char* name) const;
    // The names the library exports.
    std::vector<std::string> Exports() const;
    const std::string& Error() const { return m_error; }
    const std::string& Path() const { return m_path; }

private:
    void* m_handle = nullptr;
    std::string m_error;
    std::string m_path;
};

// The platform's file name of a library ("libKorvel.so", "Korvel.dll").
std::string LibraryFileName(const std::string& base);
// The directory of the running program (ends with a separator).
std::string ProgramDirectory();

// Creates a model through the library's factory: "<TYPE>Factory", or the
// main model's bare "Factory" when its description names TYPE; a type
// named in another letter case is the same type. Null when there is no
// such factory or it returned null; `error` says which (and lists the
// library's model types).
QV_ModelType* CreateModel(const Library& lib, const std::string& type, std::string* error = nullptr);
// The type a model's description names ("Model KORVEL\tV12": "KORVEL"),
// "" when it names none.
std::string DescribedType(const QV_ModelType& model);
// The model types of a library: each "<TYPE>Factory" it exports, and the
// type its main model's description names; sorted.
std::vector<std::string> ModelTypes(const Library& lib);

}  // namespace kvhost
