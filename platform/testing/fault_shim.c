/* A preloaded library for tests that makes the N-th step that changes a file
 * under one folder fail, or kills the process just before that step, so a
 * test can show what a crash, a full disk, a read-only folder or a failing
 * disk leaves behind.
 *
 * Environment (read once, at the first counted call):
 *   QND_FAULT_DIR     only files under this folder count (absolute path)
 *   QND_FAULT_AT      the step that fails, counted from 1; 0 or unset: none
 *   QND_FAULT_ACTION  "kill", the error: ENOSPC, EROFS, EIO, EDQUOT,
 *                     "stall:MS": the step waits MS milliseconds, then runs
 *                     (a slow disk), or "stop": the step runs, then the
 *                     process stops itself (SIGSTOP) until it is continued,
 *                     so that a test can act in that instant
 *   QND_FAULT_MARKER  a file created when the fault fires (errors only)
 *   QND_FAULT_STEPS   "folder-flush": only the flushes of folders count (the
 *                     fsync after a rename or an exclusive create), so that
 *                     a test can fail the flush alone; "folder-create":
 *                     only the folders made count (mkdir, mkdtemp); unset:
 *                     every step but the folders made
 *
 * Counted steps: opening a file to create, truncate or write it (open,
 * openat, creat, fopen, freopen); write, pwrite, writev, fwrite, fputs,
 * fputc, fflush, fclose of a written stream; fsync, fdatasync; ftruncate,
 * truncate; rename, renameat, renameat2, link; unlink, unlinkat, remove. The standard
 * library's own internal calls are not seen, which is why its stream
 * functions are counted themselves. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#undef fwrite_unlocked
#undef fputc
#undef fputs

static int g_ready;
static char g_dir[PATH_MAX];
static size_t g_dir_length;
static long g_at;
static long g_count;
static int g_kill;
static long g_stall_ms;
static int g_error;
static char g_marker[PATH_MAX];
static int g_folder_flush_only;
static int g_folder_create_only;
static int g_stop;
static __thread int g_inside;

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

static void setup(void) {
    if (g_ready) return;
    g_ready = 1;
    const char* dir = getenv("QND_FAULT_DIR");
    const char* at = getenv("QND_FAULT_AT");
    const char* action = getenv("QND_FAULT_ACTION");
    const char* marker = getenv("QND_FAULT_MARKER");
    const char* steps = getenv("QND_FAULT_STEPS");
    g_folder_flush_only = steps != NULL && strcmp(steps, "folder-flush") == 0;
    g_folder_create_only = steps != NULL && strcmp(steps, "folder-create") == 0;
    if (dir == NULL || at == NULL || action == NULL) return;
    snprintf(g_dir, sizeof g_dir, "%s", dir);
    g_dir_length = strlen(g_dir);
    while (g_dir_length > 1 && g_dir[g_dir_length - 1] == '/') g_dir[--g_dir_length] = '\0';
    g_at = strtol(at, NULL, 10);
    if (marker != NULL) snprintf(g_marker, sizeof g_marker, "%s", marker);
    if (strcmp(action, "kill") == 0) g_kill = 1;
    else if (strncmp(action, "stall:", 6) == 0) g_stall_ms = strtol(action + 6, NULL, 10);
    else if (strcmp(action, "stop") == 0) g_stop = 1;
    else if (strcmp(action, "ENOSPC") == 0) g_error = ENOSPC;
    else if (strcmp(action, "EROFS") == 0) g_error = EROFS;
    else if (strcmp(action, "EIO") == 0) g_error = EIO;
    else if (strcmp(action, "EDQUOT") == 0) g_error = EDQUOT;
    else g_at = 0;
}

static int under_folder(const char* path) {
    if (path == NULL || g_dir_length == 0) return 0;
    char absolute[2 * PATH_MAX + 2];
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == NULL) return 0;
        snprintf(absolute, sizeof absolute, "%s/%s", cwd, path);
        path = absolute;
    }
    return strncmp(path, g_dir, g_dir_length) == 0 && (path[g_dir_length] == '/' || path[g_dir_length] == '\0');
}

static int fd_under_folder(int fd) {
    char link[64];
    char path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return 0;
    path[n] = '\0';
    return under_folder(path);
}

static int stream_under_folder(FILE* f) { return f != NULL && fd_under_folder(fileno(f)); }

static int written_stream(FILE* f) {
    const int flags = fcntl(fileno(f), F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

static int writing_open(int flags) { return (flags & (O_CREAT | O_TRUNC)) != 0 || (flags & O_ACCMODE) != O_RDONLY; }

static int writing_mode(const char* mode) { return mode != NULL && (strchr(mode, 'w') || strchr(mode, 'a') || strchr(mode, '+')); }

static void leave_marker(void) {
    if (g_marker[0] == '\0') return;
    const int fd = REAL(open)(g_marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) REAL(close)(fd);
}

/* 1 when this counted step is the one that fails (errno set). */
static int fault_now(int counts) {
    if (g_inside || !counts) return 0;
    setup();
    if (g_at <= 0 || g_stop) return 0;
    /* Threads of one process may take steps at once. */
    if (__atomic_add_fetch(&g_count, 1, __ATOMIC_SEQ_CST) != g_at) return 0;
    if (g_kill) raise(SIGKILL);
    if (g_stall_ms > 0) {
        struct timespec pause = {g_stall_ms / 1000, (g_stall_ms % 1000) * 1000000L};
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
        return 0;
    }
    g_inside = 1;
    leave_marker();
    g_inside = 0;
    errno = g_error;
    return 1;
}

/* With "stop": 1 when the process stops after this counted step. */
static int stop_after(int counts) {
    if (g_inside || !counts) return 0;
    setup();
    return g_at > 0 && g_stop && __atomic_add_fetch(&g_count, 1, __ATOMIC_SEQ_CST) == g_at;
}

static void stop_here(void) {
    const int saved = errno;
    raise(SIGSTOP);
    errno = saved;
}

static int every_step(void) { return !g_folder_flush_only && !g_folder_create_only; }

static int counts_path(const char* path) {
    setup();
    return g_at > 0 && every_step() && under_folder(path);
}
static int counts_fd(int fd) {
    setup();
    return g_at > 0 && every_step() && fd_under_folder(fd);
}
static int counts_stream(FILE* f) {
    setup();
    return g_at > 0 && every_step() && stream_under_folder(f);
}
static int counts_folder_create(const char* path) {
    setup();
    return g_at > 0 && g_folder_create_only && under_folder(path);
}
/* A flush: of any descriptor under the folder, or with QND_FAULT_STEPS, of
 * a folder's only. */
static int counts_flush(int fd) {
    setup();
    if (g_at <= 0 || g_folder_create_only || !fd_under_folder(fd)) return 0;
    if (!g_folder_flush_only) return 1;
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

/* The mode argument of the open calls, there only when they may create. */
static mode_t open_mode(int flags, va_list ap) {
    return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = open_mode(flags, ap);
    va_end(ap);
    if (writing_open(flags) && fault_now(counts_path(path))) return -1;
    return REAL(open)(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = open_mode(flags, ap);
    va_end(ap);
    if (writing_open(flags) && fault_now(counts_path(path))) return -1;
    return REAL(open64)(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = open_mode(flags, ap);
    va_end(ap);
    if (writing_open(flags) && (dirfd == AT_FDCWD || path[0] == '/') && fault_now(counts_path(path))) return -1;
    return REAL(openat)(dirfd, path, flags, mode);
}

int creat(const char* path, mode_t mode) {
    if (fault_now(counts_path(path))) return -1;
    return REAL(creat)(path, mode);
}

FILE* fopen(const char* path, const char* mode) {
    if (writing_mode(mode) && fault_now(counts_path(path))) return NULL;
    return REAL(fopen)(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    if (writing_mode(mode) && fault_now(counts_path(path))) return NULL;
    return REAL(fopen64)(path, mode);
}

FILE* fdopen(int fd, const char* mode) { return REAL(fdopen)(fd, mode); }

ssize_t write(int fd, const void* data, size_t size) {
    if (fault_now(counts_fd(fd))) return -1;
    return REAL(write)(fd, data, size);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    if (fault_now(counts_fd(fd))) return -1;
    return REAL(pwrite)(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
    if (fault_now(counts_fd(fd))) return -1;
    return REAL(pwrite64)(fd, data, size, offset);
}

ssize_t writev(int fd, const struct iovec* iov, int count) {
    if (fault_now(counts_fd(fd))) return -1;
    return REAL(writev)(fd, iov, count);
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* f) {
    if (size != 0 && count != 0 && fault_now(counts_stream(f))) return 0;
    return REAL(fwrite)(data, size, count, f);
}

size_t fwrite_unlocked(const void* data, size_t size, size_t count, FILE* f) {
    if (size != 0 && count != 0 && fault_now(counts_stream(f))) return 0;
    return REAL(fwrite_unlocked)(data, size, count, f);
}

int fputs(const char* text, FILE* f) {
    if (fault_now(counts_stream(f))) return EOF;
    return REAL(fputs)(text, f);
}

int fputc(int c, FILE* f) {
    if (fault_now(counts_stream(f))) return EOF;
    return REAL(fputc)(c, f);
}

int fflush(FILE* f) {
    if (f != NULL && written_stream(f) && fault_now(counts_stream(f))) return EOF;
    return REAL(fflush)(f);
}

int fclose(FILE* f) {
    if (f != NULL && written_stream(f) && fault_now(counts_stream(f))) {
        const int saved = errno;
        REAL(fclose)(f);  /* the stream is gone either way, as after a real failure */
        errno = saved;
        return EOF;
    }
    return REAL(fclose)(f);
}

int fsync(int fd) {
    if (fault_now(counts_flush(fd))) return -1;
    return REAL(fsync)(fd);
}

int fdatasync(int fd) {
    if (fault_now(counts_flush(fd))) return -1;
    return REAL(fdatasync)(fd);
}

int ftruncate(int fd, off_t length) {
    if (fault_now(counts_fd(fd))) return -1;
    return REAL(ftruncate)(fd, length);
}

int ftruncate64(int fd, off_t length) {
    if (fault_now(counts_fd(fd))) return -1;
    return REAL(ftruncate64)(fd, length);
}

int truncate(const char* path, off_t length) {
    if (fault_now(counts_path(path))) return -1;
    return REAL(truncate)(path, length);
}

int rename(const char* from, const char* to) {
    if (fault_now(counts_path(from) || counts_path(to))) return -1;
    return REAL(rename)(from, to);
}

int renameat(int fromfd, const char* from, int tofd, const char* to) {
    const int counted = (fromfd == AT_FDCWD && counts_path(from)) || (tofd == AT_FDCWD && counts_path(to));
    if (fault_now(counted)) return -1;
    return REAL(renameat)(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char* from, int tofd, const char* to, unsigned int flags) {
    const int counted = (fromfd == AT_FDCWD && counts_path(from)) || (tofd == AT_FDCWD && counts_path(to));
    if (fault_now(counted)) return -1;
    return REAL(renameat2)(fromfd, from, tofd, to, flags);
}

int link(const char* from, const char* to) {
    if (fault_now(counts_path(from) || counts_path(to))) return -1;
    return REAL(link)(from, to);
}

int unlink(const char* path) {
    if (fault_now(counts_path(path))) return -1;
    return REAL(unlink)(path);
}

int unlinkat(int dirfd, const char* path, int flags) {
    if (dirfd == AT_FDCWD && fault_now(counts_path(path))) return -1;
    return REAL(unlinkat)(dirfd, path, flags);
}

int remove(const char* path) {
    if (fault_now(counts_path(path))) return -1;
    return REAL(remove)(path);
}

int mkdir(const char* path, mode_t mode) {
    const int counted = counts_folder_create(path);
    if (fault_now(counted)) return -1;
    const int stop = stop_after(counted);
    const int rc = REAL(mkdir)(path, mode);
    if (stop) stop_here();
    return rc;
}

char* mkdtemp(char* model) {
    const int counted = counts_folder_create(model);
    if (fault_now(counted)) return NULL;
    const int stop = stop_after(counted);
    char* made = REAL(mkdtemp)(model);
    if (stop) stop_here();
    return made;
}
