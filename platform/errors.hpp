#pragma once
// Causes of failed file and socket operations, mapped from errno in one
// table, in the numbers the system's messages and results carry: the
// compressor picks its message by the file-failure cause, the code-table
// download returns it, the transmission's error text holds the socket error.
namespace qnd {

// File-failure causes.
enum class FileCause {
    None = 0, Generic = 1, FileNotFound = 2, BadPath = 3, TooManyOpenFiles = 4,
    AccessDenied = 5, InvalidFile = 6, RemoveCurrentDir = 7, DirectoryFull = 8,
    BadSeek = 9, HardIO = 10, SharingViolation = 11, LockViolation = 12,
    DiskFull = 13, EndOfFile = 14,
};

FileCause file_cause_from_errno(int err);

// The system's last-error numbers (ERROR_FILE_NOT_FOUND 2, ERROR_ACCESS_DENIED 5,
// ERROR_WRITE_PROTECT 19, ERROR_NOT_READY 21, ERROR_DISK_FULL 112, ...).
unsigned last_error_from_errno(int err);

// Socket error numbers (WSAECONNREFUSED 10061, WSAETIMEDOUT 10060, ...).
int socket_error_from_errno(int err);

}  // namespace qnd
