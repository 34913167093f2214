/*
 * Files, directories, environment, host and run-time loaded libraries.
 */
#include "platform/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Wraps POSIX calls on files, folders, the environment and shared libraries, so that most failures
// come back as an errno value instead of -1. Plat_Stat differs: it returns the kind of the path,
// and 0 when stat fails, in which case the outputs stay untouched. It follows symbolic links, so a
// link reports the kind of its target. Plat_OpenRegular does the most work, checking a path before
// and after opening it; Plat_OpenRegularWhy turns its error into text.
int Plat_Stat(const char* path, int64_t* mtime, int64_t* size)
{
    struct stat st;
    if (!path || stat(path, &st) != 0)
        return 0;
    if (mtime)
        *mtime = (int64_t)st.st_mtime;
    if (size)
        *size = (int64_t)st.st_size;
    if (S_ISREG(st.st_mode))
        return PLAT_FILE;
    if (S_ISDIR(st.st_mode))
        return PLAT_DIR;
    return PLAT_OTHER;
}

int Plat_IsExecutable(const char* path)
{
    struct stat st;
    // A folder usually has its execute bit set too, so the regular-file test is needed. The bit is
    // the owner's, whoever is calling.
    return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) ? 1 : 0;
}

int Plat_MkDir(const char* path)
{
    return mkdir(path, 0777) == 0 ? 0 : errno;
}

int Plat_ChDir(const char* path)
{
    return chdir(path) == 0 ? 0 : errno;
}

int Plat_GetCwd(char* buf, size_t size)
{
    return getcwd(buf, size) ? 0 : errno;
}

int Plat_ExePath(char* buf, size_t size)
{
    if (size == 0)
        return EINVAL;
    ssize_t n = readlink("/proc/self/exe", buf, size - 1);
    if (n < 0)
        return errno;
    // readlink cuts a long path silently and adds no terminator. A result that fills the room may
    // be cut, so it is refused: with size 10, at most 8 characters are accepted.
    if ((size_t)n >= size - 1)
        return ENAMETOOLONG;
    buf[n] = '\0';
    return 0;
}

int Plat_HostName(char* buf, size_t size)
{
    if (size == 0)
        return EINVAL;
    if (gethostname(buf, size) != 0)
        return errno;
    // gethostname may leave a name that was cut without a terminator.
    buf[size - 1] = '\0';
    return 0;
}

int Plat_Rename(const char* from, const char* to)
{
    return rename(from, to) == 0 ? 0 : errno;
}

std::string Plat_TempSibling(const char* path)
{
    // Staying in the folder of path keeps both names on one file system, which rename needs.
    return std::string(path) + ".tmp" + std::to_string(getpid());
}

int Plat_Remove(const char* path)
{
    return remove(path) == 0 ? 0 : errno;
}

int Plat_FSync(int fd)
{
    return fsync(fd) == 0 ? 0 : errno;
}

int Plat_GetPid(void)
{
    return (int)getpid();
}

int Plat_SetEnv(const char* name, const char* value)
{
    int rv = value ? setenv(name, value, 1) : unsetenv(name);
    return rv == 0 ? 0 : errno;
}

void* Plat_DlOpen(const char* path, char* err, size_t errSize)
{
    // RTLD_NOW resolves all functions here, so a missing one fails the load rather than a later
    // call. RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
    void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!h && err && errSize > 0) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char* e = dlerror();
        snprintf(err, errSize, "%s", e ? e : "unknown error");
    }
    return h;
}

void* Plat_DlOpenResident(const char* path, char* err, size_t errSize)
{
    void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!h && err && errSize > 0) {
        const char* e = dlerror();
        snprintf(err, errSize, "%s", e ? e : "unknown error");
    }
    return h;
}

void* Plat_DlSym(void* handle, const char* name)
{
    return handle ? dlsym(handle, name) : nullptr;
}

void Plat_DlClose(void* handle)
{
    if (handle)
        dlclose(handle);
}

int Plat_CreateNew(const char* path)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    close(fd);
    return 0;
}

FILE* Plat_OpenRegular(const char* path, int64_t maxBytes, int* err)
{
    int dummy;
    // Later code can set e without testing err; a caller that passed null just doesn't see it.
    int& e = err ? *err : dummy;
    e = 0;
    if (!path || !*path) {
        e = ENOENT;
        return nullptr;
    }
    /* Look before opening: opening some devices has effects of its own. */
    struct stat st;
    if (stat(path, &st) != 0) {
        e = errno ? errno : ENOENT;
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        e = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return nullptr;
    }
    /* The name may have been replaced since: O_NONBLOCK keeps a pipe from blocking the open,
     * fstat then tells what was opened. */
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        e = errno ? errno : EIO;
        return nullptr;
    }
    if (fstat(fd, &st) != 0)
        e = errno ? errno : EIO;
    else if (!S_ISREG(st.st_mode))
        e = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    else if (maxBytes >= 0 && (int64_t)st.st_size > maxBytes)
        e = EFBIG;
    else {
        int fl = fcntl(fd, F_GETFL);   /* plain blocking reads from here on */
        if (fl == -1 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == -1)
            e = errno ? errno : EIO;
    }
    // With an error already noted, no stream is made and the descriptor is closed below. Once
    // fdopen succeeds the stream owns the descriptor, and fclose closes both.
    FILE* fp = e ? nullptr : fdopen(fd, "rb");
    if (!fp) {
        if (!e)
            e = errno ? errno : EIO;
        close(fd);
    }
    return fp;
}

const char* Plat_OpenRegularWhy(int err)
{
    // EINVAL and EISDIR get their own words because Plat_OpenRegular sets them for the kind of
    // file found. An err of 0 reads as EIO, so the text never says success.
    switch (err) {
    case EISDIR:
        return "a folder, not a file";
    case EINVAL:
        return "not a regular file";
    case EFBIG:
        return "File too large";
    default:
        return strerror(err ? err : EIO);
    }
}
