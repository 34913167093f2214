/*
 * Named shared memory and named semaphores (POSIX shm_open / sem_open), for processes of this
 * program that run side by side. Names live in /dev/shm; whoever creates an object removes it.
 */
#include "platform/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates, opens and removes shared memory and semaphores that processes find by name. Each call
// taking such a name checks it here first; the bound of 252 counts the leading slash. A region is
// described by a tPlatShm, which holds the mapping, its size and the descriptor kept open for
// later size queries and remapping. Closing ends only this process's use, while unlinking removes
// the name and leaves existing mappings working.
bool validName(const char* name)
{
    return name && name[0] == '/' && name[1] && !strchr(name + 1, '/') && strlen(name) <= 252;
}

// Fills shm only on success. On failure the descriptor still belongs to the caller, which must
// close it.
int mapFd(tPlatShm* shm, int fd, size_t size)
{
    void* a = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (a == MAP_FAILED)
        return errno;
    shm->Addr = a;
    shm->Size = size;
    shm->Fd = fd;
    return 0;
}

} // namespace

int Plat_ShmCreate(tPlatShm* shm, const char* name, size_t size)
{
    if (!shm || !validName(name) || size == 0)
        return EINVAL;
    *shm = tPlatShm{nullptr, 0, -1};
    // Only the name goes: a process still mapping the older object keeps it and won't see the new
    // one. O_EXCL then makes sure that the object opened below is newly created.
    shm_unlink(name);   /* left by a crashed run */
    int fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return errno;
    if (ftruncate(fd, (off_t)size) != 0) {   /* the new pages read as zero */
        // close and shm_unlink may change errno, so the cause is saved first.
        int e = errno;
        close(fd);
        shm_unlink(name);
        return e;
    }
    int e = mapFd(shm, fd, size);
    if (e) {
        close(fd);
        shm_unlink(name);
    }
    return e;
}

int Plat_ShmOpen(tPlatShm* shm, const char* name, size_t size)
{
    if (!shm || !validName(name))
        return EINVAL;
    *shm = tPlatShm{nullptr, 0, -1};
    int fd = shm_open(name, O_RDWR, 0600);
    if (fd < 0)
        return errno;
    struct stat st;
    // The size is tested only when one was asked for, but an empty object is refused either way.
    // This also catches an object whose creator hasn't yet reached ftruncate.
    if (fstat(fd, &st) != 0 || st.st_size <= 0 || (size && (size_t)st.st_size < size)) {
        close(fd);
        return EINVAL;   /* mapping beyond its end would fault on access */
    }
    int e = mapFd(shm, fd, size ? size : (size_t)st.st_size);
    if (e)
        close(fd);
    return e;
}

size_t Plat_ShmFileSize(const tPlatShm* shm)
{
    struct stat st;
    if (!shm || shm->Fd < 0 || fstat(shm->Fd, &st) != 0 || st.st_size < 0)
        return 0;
    return (size_t)st.st_size;
}

int Plat_ShmRemap(tPlatShm* shm, size_t size)
{
    // Plat_ShmFileSize returns 0 on failure, which is below the nonzero size and so ends here too.
    if (!shm || shm->Fd < 0 || size == 0 || Plat_ShmFileSize(shm) < size)
        return EINVAL;
    void* a = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, shm->Fd, 0);
    if (a == MAP_FAILED)
        return errno;
    // The old mapping goes only once the new one exists, so a failed remap leaves shm usable as
    // before. After success the address may differ, and pointers into the old mapping are invalid.
    munmap(shm->Addr, shm->Size);
    shm->Addr = a;
    shm->Size = size;
    return 0;
}

void Plat_ShmClose(tPlatShm* shm)
{
    if (!shm)
        return;
    // The reset afterwards makes a second close do nothing.
    if (shm->Addr)
        munmap(shm->Addr, shm->Size);
    if (shm->Fd >= 0)
        close(shm->Fd);
    *shm = tPlatShm{nullptr, 0, -1};
}

int Plat_ShmUnlink(const char* name)
{
    if (!validName(name))
        return EINVAL;
    return shm_unlink(name) == 0 ? 0 : errno;
}

int Plat_SemCreate(tPlatSem* sem, const char* name, unsigned initial)
{
    if (!sem || !validName(name))
        return EINVAL;
    *sem = nullptr;
    sem_unlink(name);   /* left by a crashed run, maybe with another count */
    // The initial count takes effect only when the semaphore is created, so an older one must be
    // gone by now.
    sem_t* s = sem_open(name, O_CREAT | O_EXCL, 0600, initial);
    if (s == SEM_FAILED)
        return errno;
    *sem = s;
    return 0;
}

int Plat_SemOpen(tPlatSem* sem, const char* name)
{
    if (!sem || !validName(name))
        return EINVAL;
    *sem = nullptr;
    sem_t* s = sem_open(name, 0);
    if (s == SEM_FAILED)
        return errno;
    *sem = s;
    return 0;
}

int Plat_SemPost(tPlatSem sem)
{
    if (!sem)
        return EINVAL;
    return sem_post(static_cast<sem_t*>(sem)) == 0 ? 0 : errno;
}

int Plat_SemWait(tPlatSem sem, double timeout)
{
    if (!sem)
        return EINVAL;
    sem_t* s = static_cast<sem_t*>(sem);
    if (timeout < 0) {
        while (sem_wait(s) != 0)
            if (errno != EINTR)
                return errno;
        return 0;
    }
    timespec dl;
    clock_gettime(CLOCK_MONOTONIC, &dl);
    // The cast cuts off the fraction: 2.75 gives 2 s and 750000000 ns. If the clock stood at
    // 400000000 ns, the sum of 1150000000 carries one second and leaves 150000000, as tv_nsec must
    // stay below a full second.
    const double whole = (double)(int64_t)timeout;
    dl.tv_sec += (time_t)whole;
    dl.tv_nsec += (long)((timeout - whole) * 1e9);
    if (dl.tv_nsec >= 1000000000L) {
        dl.tv_sec++;
        dl.tv_nsec -= 1000000000L;
    }
    // The deadline is absolute, so waiting again after a signal doesn't lengthen the timeout.
    while (sem_clockwait(s, CLOCK_MONOTONIC, &dl) != 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

void Plat_SemClose(tPlatSem* sem)
{
    if (sem && *sem) {
        sem_close(static_cast<sem_t*>(*sem));
        *sem = nullptr;
    }
}

int Plat_SemUnlink(const char* name)
{
    if (!validName(name))
        return EINVAL;
    return sem_unlink(name) == 0 ? 0 : errno;
}

bool Plat_ShmPath(const char* name, char* buf, size_t size)
{
    if (!validName(name))
        return false;
    int n = snprintf(buf, size, "/dev/shm%s", name);
    // snprintf returns the length the whole text needs, so a value of size or more means the path
    // was cut.
    return n > 0 && (size_t)n < size;
}

bool Plat_SemPath(const char* name, char* buf, size_t size)
{
    if (!validName(name))
        return false;
    // The slash of the name is dropped behind the prefix: "/run" becomes "/dev/shm/sem.run".
    int n = snprintf(buf, size, "/dev/shm/sem.%s", name + 1);
    return n > 0 && (size_t)n < size;
}

int Plat_UnlinkPath(const char* path)
{
    return path && *path && unlink(path) == 0 ? 0 : errno;
}

int Plat_GetUid(void)
{
    return (int)getuid();
}
