#pragma once
// Run-time binding of libraries by the names the system's tables give them
// ("TESVARIN.DLL"), and imports by ordinal.
//
// A name resolves, regardless of case, to lib<Base>.so in the library folder
// (paths::library_dir()): never the current folder, and never a name with a
// path in it. Loaded with RTLD_NOW | RTLD_LOCAL; closed when the handle goes.
#include <string>
#include <string_view>

namespace qnd {

// A library that can be imported by ordinal publishes this table, ended by a
// zero ordinal:
//   QND_ORDINAL_TABLE({1, "qx_on"}, {2, "qx_off"}, {0, nullptr})
struct OrdinalEntry {
    int ordinal;
    const char* name;
};
// The table itself stays private to its library and an exported function
// hands it out: two libraries with tables in one process (QX_MED32 and the
// kit it forwards to) then never share or interpose on one global.
#define QND_ORDINAL_TABLE(...)                                                       \
    namespace {                                                                      \
    constexpr ::qnd::OrdinalEntry qnd_ordinal_entries[] = {__VA_ARGS__};            \
    }                                                                                \
    extern "C" __attribute__((visibility("default"))) const ::qnd::OrdinalEntry*     \
    qnd_ordinal_table() { return qnd_ordinal_entries; }

class Library {
public:
    Library() = default;
    // Opens "NAME.DLL" (or "NAME") from the library folder; check with ok().
    static Library open(std::string_view dll_name);
    // Opens an exact file (tests).
    static Library open_file(const std::string& path);

    Library(Library&& other) noexcept;
    Library& operator=(Library&& other) noexcept;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library();

    bool ok() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }

    void* symbol(const char* name) const;   // nullptr when missing
    void* ordinal(int n) const;             // through the library's ordinal table

    // Keeps this library in the process until it ends, whatever closes its
    // handles later: for libraries whose state (contexts, shared sections,
    // what they allocated for the process) must outlive every caller.
    void keep_for_process() const;

    template <class F>
    F function(const char* name) const { return reinterpret_cast<F>(symbol(name)); }
    template <class F>
    F function(int n) const { return reinterpret_cast<F>(ordinal(n)); }

private:
    void* handle_ = nullptr;
    std::string error_;
};

// The same for the library that holds `address` (a function or object of
// its own), when there is no handle to it.
void keep_loaded(const void* address);

// Whether Library::open(dll_name) finds a library file to load: the name is
// one it takes and lib<Base>.so is a regular file of the library folder.
// Nothing is loaded.
[[nodiscard]] bool library_exists(std::string_view dll_name);

}  // namespace qnd
