/*
 * Path, environment and library helpers. Paths are handled with '/' inside; '\\' from files
 * written on Windows is turned into '/' wherever a path is joined.
 */
#include "base/Log.h"
#include "base/Utils.h"
#include "platform/Platform.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

bool isSep(char c)
{
    return c == '/' || c == '\\';
}

bool restartsPath(const char* p)
{
    return isSep(p[0]) || (std::isalpha((unsigned char)p[0]) && p[1] == ':');
}

/* Appends part to buf (length *len) with the join rules; false when it does not fit. */
bool appendPart(char* buf, size_t size, size_t* len, const char* part)
{
    if (restartsPath(part))
        *len = 0;
    else if (*len > 0 && buf[*len - 1] != '/') {
        if (*len + 1 >= size)
            return false;
        buf[(*len)++] = '/';
    }
    for (const char* p = part; *p; p++) {
        char c = *p == '\\' ? '/' : *p;
        if (c == '/' && *len > 0 && buf[*len - 1] == '/')
            continue;
        if (*len + 1 >= size)
            return false;
        buf[(*len)++] = c;
    }
    buf[*len] = '\0';
    return true;
}

thread_local std::string loadError;
thread_local bool haveLoadError = false;

} // namespace

const char* EnvUtils_PathJoin(int n, ...)
{
    thread_local char buf[ENVUTILS_PATH_SIZE];
    size_t len = 0;
    buf[0] = '\0';
    va_list ap;
    va_start(ap, n);
    bool ok = true;
    for (int i = 0; i < n && ok; i++) {
        const char* part = va_arg(ap, const char*);
        if (part && *part)
            ok = appendPart(buf, sizeof buf, &len, part);
    }
    va_end(ap);
    if (!ok) {
        LogWarnF(EC_General, "EnvUtils_PathJoin: path longer than %d characters", ENVUTILS_PATH_SIZE - 1);
        buf[0] = '\0';
    }
    return buf;
}

const char* EnvUtils_BaseName(const char* path)
{
    if (!path)
        return nullptr;
    const char* base = path;
    for (const char* p = path; *p; p++)
        if (isSep(*p))
            base = p + 1;
    return base;
}

const char* EnvUtils_DirName(const char* path)
{
    thread_local char buf[ENVUTILS_PATH_SIZE];
    const char* base = EnvUtils_BaseName(path ? path : "");
    if (!path || base == path) {
        strcpy(buf, ".");
        return buf;
    }
    size_t n = (size_t)(base - path) - 1;   /* without the separator */
    if (n == 0) {
        strcpy(buf, "/");
        return buf;
    }
    if (n >= sizeof buf)
        n = sizeof buf - 1;
    memcpy(buf, path, n);
    buf[n] = '\0';
    for (char* p = buf; *p; p++)
        if (*p == '\\')
            *p = '/';
    return buf;
}

int EnvUtils_IsAbsPath(const char* path)
{
    return path && *path && restartsPath(path) ? 1 : 0;
}

const char* EnvUtils_AbsPath(const char* path)
{
    thread_local char buf[ENVUTILS_PATH_SIZE];
    size_t len = 0;
    buf[0] = '\0';
    if (!path)
        return buf;
    bool ok = true;
    if (!EnvUtils_IsAbsPath(path)) {
        char cwd[ENVUTILS_PATH_SIZE];
        ok = Plat_GetCwd(cwd, sizeof cwd) == 0 && appendPart(buf, sizeof buf, &len, cwd);
    }
    if (ok && *path)
        ok = appendPart(buf, sizeof buf, &len, path);
    if (!ok) {
        LogWarnF(EC_General, "EnvUtils_AbsPath: path longer than %d characters", ENVUTILS_PATH_SIZE - 1);
        buf[0] = '\0';
    }
    return buf;
}

char* EnvUtils_PathDupSlash(const char* path)
{
    char* d = Str_Dup(path);
    if (d)
        for (char* p = d; *p; p++)
            if (*p == '\\')
                *p = '/';
    return d;
}

int EnvUtils_MkDirP(const char* path)
{
    if (!path || !*path)
        return -1;
    std::string p(path);
    for (char& c : p)
        if (c == '\\')
            c = '/';
    for (size_t i = 1; i <= p.size(); i++) {
        if (i < p.size() && p[i] != '/')
            continue;
        std::string sub = p.substr(0, i);
        if (Plat_Stat(sub.c_str(), nullptr, nullptr) == PLAT_DIR)
            continue;
        int rv = Plat_MkDir(sub.c_str());
        if (rv != 0 && !(rv == EEXIST && Plat_Stat(sub.c_str(), nullptr, nullptr) == PLAT_DIR))
            return -1;
    }
    return 0;
}

int EnvUtils_MkDirForFile(const char* path)
{
    if (!path)
        return -1;
    std::string dir = EnvUtils_DirName(path);
    return EnvUtils_MkDirP(dir.c_str());
}

int64_t EnvUtils_FileModTime(const char* path)
{
    int64_t t = 0;
    return Plat_Stat(path, &t, nullptr) ? t : 0;
}

int EnvUtils_IsFile(const char* path)
{
    return Plat_Stat(path, nullptr, nullptr) == PLAT_FILE;
}

int EnvUtils_IsDir(const char* path)
{
    return Plat_Stat(path, nullptr, nullptr) == PLAT_DIR;
}

int EnvUtils_SetEnv(const char* name, const char* value)
{
    if (!name || !*name)
        return -1;
    return Plat_SetEnv(name, value) == 0 ? 0 : -1;
}

int EnvUtils_PathInside(const char* base, const char* rel, char* buf, size_t size)
{
    namespace fs = std::filesystem;
    if (!base || !*base || !rel || !buf || size == 0 || restartsPath(rel))
        return -1;
    /* ".." is refused wherever it stands, even where it would stay inside: the name came from
     * outside and is meant to name a place below base. */
    for (const char* p = rel; *p;) {
        size_t n = strcspn(p, "/\\");
        if (n == 2 && p[0] == '.' && p[1] == '.')
            return -1;
        p += n;
        if (*p)
            p++;
    }
    char joined[ENVUTILS_PATH_SIZE];
    size_t len = 0;
    joined[0] = '\0';
    if (!appendPart(joined, sizeof joined, &len, base) || (*rel && !appendPart(joined, sizeof joined, &len, rel)) ||
        len + 1 > size)
        return -1;
    /* The deepest part that exists decides: a symbolic link on the way (dangling ones included)
     * must lead to a place inside base; the parts after it do not exist yet and cannot leave. */
    std::error_code ec;
    fs::path realBase = fs::canonical(base, ec);
    if (ec)
        return -1;
    fs::path p(joined);
    for (;;) {
        if (fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec) {
            fs::path real = fs::canonical(p, ec);
            if (ec)
                return -1;
            auto rb = realBase.begin(), rr = real.begin();
            for (; rb != realBase.end(); ++rb, ++rr)
                if (rr == real.end() || *rr != *rb)
                    return -1;
            break;
        }
        if (!p.has_relative_path() || p.parent_path() == p)
            return -1;
        p = p.parent_path();
    }
    memcpy(buf, joined, len + 1);
    return 0;
}

void* EnvUtils_LoadLibrary(const char* path)
{
    char err[512];
    errno = 0;
    void* h = Plat_DlOpen(path, err, sizeof err);
    if (h) {
        haveLoadError = false;
        return h;
    }
    char text[700];
    snprintf(text, sizeof text, "LoadLibrary() failed (error code %ld): %s", (long)errno, err);
    loadError = text;
    haveLoadError = true;
    return nullptr;
}

void* EnvUtils_GetProcAddress(void* handle, const char* name)
{
    return Plat_DlSym(handle, name);
}

void EnvUtils_FreeLibrary(void* handle)
{
    Plat_DlClose(handle);
}

const char* EnvUtils_LoadError(void)
{
    return haveLoadError ? loadError.c_str() : nullptr;
}
