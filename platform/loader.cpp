#include "platform/loader.hpp"

#include "platform/paths.hpp"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

namespace qnd {

namespace {

// Names come from the system's tables, which callers may have read from
// files; a name may only pick a library from the library folder.
bool acceptable_name(std::string_view name) {
    if (name.empty() || name.find("..") != std::string_view::npos) return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '.' || c == '-';
        if (!ok) return false;  // '/', '\\' and blanks among them
    }
    return true;
}

std::string base_name(std::string_view dll_name) {
    constexpr std::string_view kDll = ".DLL";
    if (dll_name.size() > kDll.size() &&
        paths::iequals(dll_name.substr(dll_name.size() - kDll.size()), kDll))
        dll_name.remove_suffix(kDll.size());
    return std::string(dll_name);
}

// The file a name picks in the library folder (which may be missing), or
// nullopt for a refused name.
std::optional<std::filesystem::path> library_path(std::string_view dll_name) {
    const std::string base = base_name(dll_name);
    if (!acceptable_name(dll_name) || base.empty() || base.front() == '.') return std::nullopt;
    return paths::find_ignoring_case(paths::library_dir(), "lib" + base + ".so");
}

bool is_library_file(const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec);
}

std::string last_dl_error(const char* fallback) {
    const char* e = dlerror();
    return e != nullptr ? std::string(e) : std::string(fallback);
}

// A lookup by name answers from the library's own exports only: the core
// asks a validator library for the function its type's row names and must
// get that library's function or none. dlsym on a handle also searches the
// libraries it depends on, and would hand out libc's malloc, or the kit's
// functions through the interface library that forwards to it.
bool defined_in(void* handle, void* found) {
    link_map* own = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 || own == nullptr) return false;
    Dl_info info{};
    link_map* where = nullptr;
    if (dladdr1(found, &info, reinterpret_cast<void**>(&where), RTLD_DL_LINKMAP) == 0) return false;
    return where == own;
}

// An ordinal table ends with a zero ordinal; a table without one must not
// walk us off into the rest of the library's data.
constexpr int kMaxOrdinalEntries = 4096;

}  // namespace

Library Library::open(std::string_view dll_name) {
    Library lib;
    const std::optional<std::filesystem::path> file = library_path(dll_name);
    if (!file) {
        lib.error_ = "refused library name: " + std::string(dll_name);
        return lib;
    }
    if (!is_library_file(*file)) {
        lib.error_ = "library not found: " + std::string(dll_name) + " (" + file->string() + ")";
        return lib;
    }
    return open_file(file->string());
}

bool library_exists(std::string_view dll_name) {
    const std::optional<std::filesystem::path> file = library_path(dll_name);
    return file && is_library_file(*file);
}

Library Library::open_file(const std::string& path) {
    Library lib;
    lib.handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib.handle_ == nullptr) lib.error_ = last_dl_error("cannot load library");
    return lib;
}

Library::Library(Library&& other) noexcept : handle_(other.handle_), error_(std::move(other.error_)) {
    other.handle_ = nullptr;
}

Library& Library::operator=(Library&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) dlclose(handle_);
        handle_ = other.handle_;
        error_ = std::move(other.error_);
        other.handle_ = nullptr;
    }
    return *this;
}

Library::~Library() {
    if (handle_ != nullptr) dlclose(handle_);
}

namespace {

// An object already loaded is only marked NODELETE; no file is read.
void pin(const char* file) {
    if (file != nullptr && *file != '\0') (void)dlopen(file, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

void Library::keep_for_process() const {
    link_map* map = nullptr;
    if (handle_ != nullptr && dlinfo(handle_, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr) pin(map->l_name);
}

void keep_loaded(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) != 0) pin(info.dli_fname);
}

void* Library::symbol(const char* name) const {
    if (handle_ == nullptr || name == nullptr) return nullptr;
    void* found = dlsym(handle_, name);
    return found != nullptr && defined_in(handle_, found) ? found : nullptr;
}

void* Library::ordinal(int n) const {
    if (n <= 0) return nullptr;
    using TableFunction = const OrdinalEntry* (*)();
    const auto table_of = reinterpret_cast<TableFunction>(symbol("qnd_ordinal_table"));
    if (table_of == nullptr) return nullptr;
    const OrdinalEntry* table = table_of();
    if (table == nullptr) return nullptr;
    for (int i = 0; i < kMaxOrdinalEntries && table[i].ordinal != 0; ++i) {
        if (table[i].ordinal == n) return table[i].name != nullptr ? symbol(table[i].name) : nullptr;
    }
    return nullptr;
}

}  // namespace qnd
