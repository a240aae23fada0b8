/*
 * Tests how errno values are translated into the three numbering schemes the message tables look
 * up. The first test works from a fixed table, including unknown and negative values. The second
 * provokes real failures: a missing path, a path through a regular file, a write to /dev/full and
 * a connection refused on loopback.
 */
#include "platform/errors.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
using qnd::FileCause;

// One row: the errno value, a label for failure output, and what each of the three functions must
// return.
struct Case {
    int err;
    const char* name;
    unsigned last_error;
    FileCause cause;
    int socket_error;
};

// The numbers the message tables choose their texts by: drive messages by
// last error (2, 3, 15 no drive; 19 protected; 21 not in the drive; 39, 112
// full), file messages by cause, transmission failures by WinSock number.
TEST(Errors, ErrnoMapsToTheNumbersTheMessagesExpect) {
    // Distinct errno values may share results: EACCES and EPERM give identical rows. EROFS gives
    // last error 19 yet cause AccessDenied. EPIPE gives last error 109 but the same socket number
    // as ECONNRESET. 99999 and -1 fall through to 31, Generic and 10107.
    const Case cases[] = {
        {0, "none", 0, FileCause::None, 0},
        {ENOENT, "ENOENT", 2, FileCause::FileNotFound, 10107},
        {ENOTDIR, "ENOTDIR", 3, FileCause::BadPath, 10107},
        {EACCES, "EACCES", 5, FileCause::AccessDenied, 10013},
        {EPERM, "EPERM", 5, FileCause::AccessDenied, 10013},
        {EROFS, "EROFS", 19, FileCause::AccessDenied, 10107},
        {ENXIO, "ENXIO", 21, FileCause::HardIO, 10107},
        {ENOMEDIUM, "ENOMEDIUM", 21, FileCause::HardIO, 10107},
        {ENOSPC, "ENOSPC", 112, FileCause::DiskFull, 10107},
        {EDQUOT, "EDQUOT", 112, FileCause::DiskFull, 10069},
        {EMFILE, "EMFILE", 4, FileCause::TooManyOpenFiles, 10024},
        {EIO, "EIO", 23, FileCause::HardIO, 10107},
        {ETXTBSY, "ETXTBSY", 32, FileCause::SharingViolation, 10107},
        {EAGAIN, "EAGAIN", 33, FileCause::LockViolation, 10035},
        {ESPIPE, "ESPIPE", 25, FileCause::BadSeek, 10107},
        {ECANCELED, "ECANCELED", 1235, FileCause::Generic, 10103},
        {EINPROGRESS, "EINPROGRESS", 10035, FileCause::Generic, 10035},
        {ECONNREFUSED, "ECONNREFUSED", 10061, FileCause::Generic, 10061},
        {ETIMEDOUT, "ETIMEDOUT", 10060, FileCause::Generic, 10060},
        {EHOSTUNREACH, "EHOSTUNREACH", 10065, FileCause::Generic, 10065},
        {ENETUNREACH, "ENETUNREACH", 10051, FileCause::Generic, 10051},
        {ECONNRESET, "ECONNRESET", 10054, FileCause::Generic, 10054},
        {EPIPE, "EPIPE", 109, FileCause::Generic, 10054},
        {99999, "unknown", 31, FileCause::Generic, 10107},
        {-1, "negative", 31, FileCause::Generic, 10107},
    };
    for (const Case& c : cases) {
        // The label is streamed so that a failure names its row.
        EXPECT_EQ(qnd::last_error_from_errno(c.err), c.last_error) << c.name;
        EXPECT_EQ(qnd::file_cause_from_errno(c.err), c.cause) << c.name;
        EXPECT_EQ(qnd::socket_error_from_errno(c.err), c.socket_error) << c.name;
    }
}

TEST(Errors, RealFailuresOfTheSystem) {
    EXPECT_EQ(::open("/nonexistent-folder-qnd/x.dec", O_RDONLY), -1);
    EXPECT_EQ(qnd::last_error_from_errno(errno), 2u);
    // /etc/passwd is a file, so using it as a folder fails with ENOTDIR, which must map to
    // BadPath.
    EXPECT_EQ(::open("/etc/passwd/x", O_RDONLY), -1);
    EXPECT_EQ(qnd::file_cause_from_errno(errno), FileCause::BadPath);

    // /dev/full answers every write with "no space left".
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    EXPECT_EQ(::write(full, "x", 1), -1);
    // Saved before close, which may set errno itself.
    const int write_err = errno;
    ::close(full);
    EXPECT_EQ(qnd::last_error_from_errno(write_err), 112u);
    EXPECT_EQ(qnd::file_cause_from_errno(write_err), FileCause::DiskFull);

    // A loopback port nobody listens on refuses the connection.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // The zeroed port lets bind pick a free one, and getsockname writes that port back into
    // `addr`.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    ::close(listener);  // bound, never listening: the port is now closed
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    // The bound socket was closed without listening, so the connection is refused and ECONNREFUSED
    // must give 10061.
    EXPECT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), -1);
    const int connect_err = errno;
    ::close(s);
    // On failure, strerror names the errno that came instead.
    EXPECT_EQ(qnd::socket_error_from_errno(connect_err), 10061) << std::strerror(connect_err);
}

}  // namespace
