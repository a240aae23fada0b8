#pragma once
// Application directories and their numbered files inside the key file.
#include <cstdint>

namespace qnd::keymedia {

struct AppHeader {
    std::uint32_t dirs;
    std::uint32_t file_entries;
    std::uint32_t next_free;
    std::uint32_t dir_table;
    std::uint32_t file_table;
    std::uint32_t data_start;
};

struct DirEntry {
    char name[8];
    std::uint8_t type;  // 0 no supervisor code, 1 with one
    std::uint8_t code_check[8];
    std::uint32_t files;
    std::uint32_t first;  // offset of the newest file entry, 0 none
};

struct FileEntry {
    std::uint32_t number;
    std::uint32_t attributes;
    std::uint32_t size;
    std::uint32_t access;
    std::uint32_t data_offset;
    std::uint32_t next;
};

inline constexpr std::uint32_t kMaxDirs = 7;
inline constexpr std::uint32_t kMaxFileEntries = 256;
inline constexpr std::uint32_t kMaxFileSize = 1024;

namespace access {
inline constexpr std::uint32_t kReadLogon = 1;
inline constexpr std::uint32_t kWriteLogon = 2;
inline constexpr std::uint32_t kReadSupervisor = 4;
inline constexpr std::uint32_t kWriteSupervisor = 8;
}  // namespace access

enum class FileOp : std::uint32_t { Read = 1, Write = 2 };

std::uint32_t read_app_header(std::uint32_t h, AppHeader* out);
std::uint32_t write_app_header(std::uint32_t h, const AppHeader& in);
std::uint32_t read_dir(std::uint32_t h, std::uint32_t index, DirEntry* out);
std::uint32_t write_dir(std::uint32_t h, std::uint32_t index, const DirEntry& in);

// open_application: the slot of the directory named `name` (its first 8
// characters), QX_E_DIR_NOT_FOUND when absent.
std::uint32_t find_dir(std::uint32_t h, const char* name, std::uint32_t* index, DirEntry* out);

// Bytes 8..15 of MD5(name) enciphered under the supervisor code.
void supervisor_code_check(const char* name, const std::uint8_t code[8], std::uint8_t out[8]);

// mk_app_dir
std::uint32_t make_app_dir(std::uint32_t h, const char* name, std::uint32_t type, const std::uint8_t* code);
std::uint32_t create_app_file(std::uint32_t h, const char* dir_name, std::int32_t number, std::int32_t size,
                              std::uint32_t attributes, std::uint32_t access_bits);
std::uint32_t read_write_file(FileOp op, std::uint32_t h, const char* dir_name, std::int32_t number,
                              std::uint32_t offset, std::uint32_t length, std::uint8_t* buffer);
std::uint32_t find_file(std::uint32_t h, const DirEntry& dir, std::int32_t number, FileEntry* out);

bool supervisor_presented(std::uint32_t h, const char* dir_name);

}  // namespace qnd::keymedia
