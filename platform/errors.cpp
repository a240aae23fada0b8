/*
 * Translates a POSIX errno value into three numbering schemes at once: a FileCause, a system
 * last-error number and a socket error number. Each errno has one row in kTable that holds all
 * three, so the three public functions always agree about one error. Each of them finds the row by
 * a linear scan in row_of. An errno that no row names falls back to kUnknown: general failure,
 * Generic and the syscall-failure socket number. Zero maps to success, None and no socket error.
 */
#include "platform/errors.hpp"

#include <cerrno>

namespace qnd {

namespace {

// The system error numbers the core turns into its texts: the write test
// of a declaration's folder picks its message by them (2, 3 and 15 no such
// drive, 19 a protected diskette, 21 no diskette, 39 and 112 a full one).
enum LastError : unsigned {
    kSuccess = 0,
    kFileNotFound = 2,
    kPathNotFound = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kInvalidHandle = 6,
    kNotEnoughMemory = 8,
    // ENODEV is the one errno that reaches this number.
    kInvalidDrive = 15,
    kNotSameDevice = 17,
    // EROFS is the one errno that reaches 19, so a read-only file system reads as a protected
    // diskette.
    kWriteProtect = 19,
    // Both ENXIO and ENOMEDIUM reach this number.
    kNotReady = 21,
    // EIO is reported as this number.
    kCrc = 23,
    kSeek = 25,
    // Only kUnknown carries this number, so any errno missing from kTable gets it.
    kGenFailure = 31,
    kSharingViolation = 32,
    kLockViolation = 33,
    kNotSupported = 50,
    kFileExists = 80,
    kInvalidParameter = 87,
    kBrokenPipe = 109,
    // Both ENOSPC and EDQUOT reach this number, so a quota limit reads as a full disk.
    kDiskFull = 112,
    kDirNotEmpty = 145,
    kBusy = 170,
    kFilenameTooLong = 206,
    kFileTooLarge = 223,
    // Both EINTR and ECANCELED reach this number.
    kRequestAborted = 1235,
    // Only EMEDIUMTYPE reaches this number.
    kUnrecognizedMedia = 1785,
};

// WinSock error numbers.
enum SocketError : int {
    // Only errno 0 gets this number.
    kWsaNone = 0,
    kWsaEintr = 10004,
    kWsaEbadf = 10009,
    kWsaEacces = 10013,
    kWsaEfault = 10014,
    kWsaEinval = 10022,
    kWsaEmfile = 10024,
    // EAGAIN and EINPROGRESS both reach this number, as socket error and as last error alike.
    kWsaEwouldblock = 10035,
    kWsaEalready = 10037,
    kWsaEnotsock = 10038,
    kWsaEdestaddrreq = 10039,
    kWsaEmsgsize = 10040,
    kWsaEprototype = 10041,
    kWsaEnoprotoopt = 10042,
    kWsaEprotonosupport = 10043,
    kWsaEsocktnosupport = 10044,
    kWsaEopnotsupp = 10045,
    kWsaEpfnosupport = 10046,
    kWsaEafnosupport = 10047,
    kWsaEaddrinuse = 10048,
    kWsaEaddrnotavail = 10049,
    kWsaEnetdown = 10050,
    kWsaEnetunreach = 10051,
    kWsaEnetreset = 10052,
    kWsaEconnaborted = 10053,
    kWsaEconnreset = 10054,
    kWsaEnobufs = 10055,
    kWsaEisconn = 10056,
    kWsaEnotconn = 10057,
    kWsaEshutdown = 10058,
    kWsaEtoomanyrefs = 10059,
    kWsaEtimedout = 10060,
    kWsaEconnrefused = 10061,
    kWsaEloop = 10062,
    kWsaEnametoolong = 10063,
    kWsaEhostdown = 10064,
    kWsaEhostunreach = 10065,
    kWsaEdquot = 10069,
    kWsaEcancelled = 10103,
    // Errnos with no socket meaning (ENOENT, ENOSPC and others) and unknown errnos get this
    // number. Every nonzero errno therefore yields a nonzero socket error.
    kWsaSyscallFailure = 10107,
};

// One errno's translation into all three schemes. err is the key and is compared for exact
// equality.
struct Row {
    int err;
    unsigned last_error;
    FileCause cause;  // the file-failure cause of that last error
    // This is the WinSock-style number for the same errno. It is a SocketError value stored as an
    // int.
    int socket_error;
};

// Socket-only conditions give their socket error number as the last error
// too, so a message keyed by the last error names the socket's failure. A
// non-blocking connect still under way counts as "would block" (10035), not
// "in progress": one number for a socket that is not ready yet.
constexpr Row kTable[] = {
    {0, kSuccess, FileCause::None, kWsaNone},
    {EPERM, kAccessDenied, FileCause::AccessDenied, kWsaEacces},
    {EACCES, kAccessDenied, FileCause::AccessDenied, kWsaEacces},
    {ENOENT, kFileNotFound, FileCause::FileNotFound, kWsaSyscallFailure},
    {ENOTDIR, kPathNotFound, FileCause::BadPath, kWsaSyscallFailure},
    {ELOOP, kPathNotFound, FileCause::BadPath, kWsaEloop},
    {ENAMETOOLONG, kFilenameTooLong, FileCause::BadPath, kWsaEnametoolong},
    {ENODEV, kInvalidDrive, FileCause::BadPath, kWsaSyscallFailure},
    {EXDEV, kNotSameDevice, FileCause::BadPath, kWsaSyscallFailure},
    {EISDIR, kAccessDenied, FileCause::AccessDenied, kWsaSyscallFailure},
    {EEXIST, kFileExists, FileCause::AccessDenied, kWsaSyscallFailure},
    {EROFS, kWriteProtect, FileCause::AccessDenied, kWsaSyscallFailure},
    {ENOSPC, kDiskFull, FileCause::DiskFull, kWsaSyscallFailure},
    {EDQUOT, kDiskFull, FileCause::DiskFull, kWsaEdquot},
    {EFBIG, kFileTooLarge, FileCause::Generic, kWsaSyscallFailure},
    {EMFILE, kTooManyOpenFiles, FileCause::TooManyOpenFiles, kWsaEmfile},
    {ENFILE, kTooManyOpenFiles, FileCause::TooManyOpenFiles, kWsaEmfile},
    {EIO, kCrc, FileCause::HardIO, kWsaSyscallFailure},
    {ENXIO, kNotReady, FileCause::HardIO, kWsaSyscallFailure},
    {ENOMEDIUM, kNotReady, FileCause::HardIO, kWsaSyscallFailure},
    {EMEDIUMTYPE, kUnrecognizedMedia, FileCause::Generic, kWsaSyscallFailure},
    {EBUSY, kBusy, FileCause::AccessDenied, kWsaSyscallFailure},
    {ETXTBSY, kSharingViolation, FileCause::SharingViolation, kWsaSyscallFailure},
    {EAGAIN, kLockViolation, FileCause::LockViolation, kWsaEwouldblock},
    {EDEADLK, kLockViolation, FileCause::LockViolation, kWsaSyscallFailure},
    {ENOLCK, kLockViolation, FileCause::LockViolation, kWsaSyscallFailure},
    {ENOTEMPTY, kDirNotEmpty, FileCause::RemoveCurrentDir, kWsaSyscallFailure},
    {ESPIPE, kSeek, FileCause::BadSeek, kWsaSyscallFailure},
    {EBADF, kInvalidHandle, FileCause::FileNotFound, kWsaEbadf},
    {ENOMEM, kNotEnoughMemory, FileCause::Generic, kWsaEnobufs},
    {EINVAL, kInvalidParameter, FileCause::Generic, kWsaEinval},
    {EFAULT, kInvalidParameter, FileCause::Generic, kWsaEfault},
    {EINTR, kRequestAborted, FileCause::Generic, kWsaEintr},
    {ECANCELED, kRequestAborted, FileCause::Generic, kWsaEcancelled},
    {EPIPE, kBrokenPipe, FileCause::Generic, kWsaEconnreset},
    {EOPNOTSUPP, kNotSupported, FileCause::Generic, kWsaEopnotsupp},
    {ENOSYS, kNotSupported, FileCause::Generic, kWsaSyscallFailure},
    {EINPROGRESS, kWsaEwouldblock, FileCause::Generic, kWsaEwouldblock},
    {EALREADY, kWsaEalready, FileCause::Generic, kWsaEalready},
    {ENOTSOCK, kWsaEnotsock, FileCause::Generic, kWsaEnotsock},
    {EDESTADDRREQ, kWsaEdestaddrreq, FileCause::Generic, kWsaEdestaddrreq},
    {EMSGSIZE, kWsaEmsgsize, FileCause::Generic, kWsaEmsgsize},
    {EPROTOTYPE, kWsaEprototype, FileCause::Generic, kWsaEprototype},
    {ENOPROTOOPT, kWsaEnoprotoopt, FileCause::Generic, kWsaEnoprotoopt},
    {EPROTONOSUPPORT, kWsaEprotonosupport, FileCause::Generic, kWsaEprotonosupport},
    {ESOCKTNOSUPPORT, kWsaEsocktnosupport, FileCause::Generic, kWsaEsocktnosupport},
    {EPFNOSUPPORT, kWsaEpfnosupport, FileCause::Generic, kWsaEpfnosupport},
    {EAFNOSUPPORT, kWsaEafnosupport, FileCause::Generic, kWsaEafnosupport},
    {EADDRINUSE, kWsaEaddrinuse, FileCause::Generic, kWsaEaddrinuse},
    {EADDRNOTAVAIL, kWsaEaddrnotavail, FileCause::Generic, kWsaEaddrnotavail},
    {ENETDOWN, kWsaEnetdown, FileCause::Generic, kWsaEnetdown},
    {ENETUNREACH, kWsaEnetunreach, FileCause::Generic, kWsaEnetunreach},
    {ENETRESET, kWsaEnetreset, FileCause::Generic, kWsaEnetreset},
    {ECONNABORTED, kWsaEconnaborted, FileCause::Generic, kWsaEconnaborted},
    {ECONNRESET, kWsaEconnreset, FileCause::Generic, kWsaEconnreset},
    {ENOBUFS, kWsaEnobufs, FileCause::Generic, kWsaEnobufs},
    {EISCONN, kWsaEisconn, FileCause::Generic, kWsaEisconn},
    {ENOTCONN, kWsaEnotconn, FileCause::Generic, kWsaEnotconn},
    {ESHUTDOWN, kWsaEshutdown, FileCause::Generic, kWsaEshutdown},
    {ETOOMANYREFS, kWsaEtoomanyrefs, FileCause::Generic, kWsaEtoomanyrefs},
    {ETIMEDOUT, kWsaEtimedout, FileCause::Generic, kWsaEtimedout},
    {ECONNREFUSED, kWsaEconnrefused, FileCause::Generic, kWsaEconnrefused},
    {EHOSTDOWN, kWsaEhostdown, FileCause::Generic, kWsaEhostdown},
    {EHOSTUNREACH, kWsaEhostunreach, FileCause::Generic, kWsaEhostunreach},
};

// The result for any errno that no row names. It sits outside kTable, so row_of never compares its
// err field.
constexpr Row kUnknown = {-1, kGenFailure, FileCause::Generic, kWsaSyscallFailure};

// Scans kTable in order and returns the first row whose err matches. If two listed names share one
// value on a platform, the earlier row wins. The reference points to static storage and stays
// valid. Example: row_of(ENOSPC) gives 112, DiskFull and 10107.
const Row& row_of(int err) {
    for (const Row& r : kTable)
        if (r.err == err) return r;
    return kUnknown;
}

}  // namespace

// For example, EROFS and EEXIST both give AccessDenied (5), so the cause alone cannot tell them
// apart.
FileCause file_cause_from_errno(int err) { return row_of(err).cause; }

// For example, ENOTSOCK gives 10038, a socket number, because socket-only rows repeat their socket
// error here.
unsigned last_error_from_errno(int err) { return row_of(err).last_error; }

// For example, EPIPE gives 10054, the connection-reset number, and ENOMEM gives 10055.
int socket_error_from_errno(int err) { return row_of(err).socket_error; }

}  // namespace qnd
