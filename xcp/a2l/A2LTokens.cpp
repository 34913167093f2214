/*
 * The token source of the A2L readers (see A2LTokens.h).
 */
#include "xcp/a2l/A2LTokens.h"

#include "base/Log.h"
#include "base/Utils.h"
#include "platform/Platform.h"

#include <sys/stat.h>

#include <cerrno>

namespace a2l {

// Keeps the open A2L files as a stack: run() reads the top file to its end, closes it and goes on
// with the one below. A callback that calls include() puts a new file on top and sets Pushed, so
// run() drops the current line after keepRest() has stored its tail. InComment carries an open
// block comment across tokens, lines and files. Whatever is still open is closed by the
// destructor.
TokenSource::~TokenSource()
{
    for (OpenFile& f : Files)
        fclose(f.Fp);
}

bool TokenSource::push(const char* path, int* err)
{
    struct stat st {};
    bool known = stat(path, &st) == 0;
    if (known && !S_ISREG(st.st_mode)) {
        *err = EINVAL;   /* a device or a pipe could block the read for ever */
        return false;
    }
    // Device and inode identify the file, so another spelling of the path or a link is recognised
    // too. A file already read to its end has left the stack and may be included again.
    if (known)
        for (const OpenFile& f : Files)
            if (f.Dev == st.st_dev && f.Ino == st.st_ino) {
                *err = ELOOP;   /* it is being read: including it again never ends */
                return false;
            }
    if (Files.size() >= MAX_OPEN_FILES) {
        *err = ELOOP;
        return false;
    }
    FILE* fp = Plat_OpenRegular(path, PLAT_INPUT_FILE_MAX, err);
    if (!fp)
        return false;
    struct stat fst {};
    fstat(fileno(fp), &fst);
    Files.push_back({fp, fst.st_dev, fst.st_ino, path, 0, {}, false});
    Pushed = true;
    return true;
}

void TokenSource::keepRest(const char* t, const char* save)
{
    if (Files.size() < 2)
        return;
    // The include is already on top, so the including file is the second from the top.
    OpenFile& below = Files[Files.size() - 2];
    below.Rest.clear();
    if (t) {
        /* strtok_r cut the line at t's end: put the blank back that it took */
        below.Rest = t;
        // For "/include x.a2l /begin A B", t is "/begin" and save points to "A B", giving "/begin
        // A B".
        if (save && *save)
            below.Rest.append(" ").append(save);
    }
    below.HasRest = !below.Rest.empty();
}

bool TokenSource::open(const char* path)
{
    int err = 0;
    FILE* fp = Plat_OpenRegular(path, PLAT_INPUT_FILE_MAX, &err);
    if (!fp) {
        errno = err;
        return false;
    }
    struct stat st {};
    fstat(fileno(fp), &st);
    Files.push_back({fp, st.st_dev, st.st_ino, path, 0, {}, false});
    // Includes inside includes are also looked up beside the main file, as this is set here alone.
    TopDir = EnvUtils_DirName(path);
    InComment = false;
    Failed = false;
    Pushed = false;
    return true;
}

void TokenSource::nulByte()
{
    // Must come before the clear: path and line number are taken from the top entry.
    LogErrF(EC_General, "ASAP2 file %s line %d: NUL byte, no text file", Files.back().Path.c_str(),
            Files.back().LineNo);
    for (OpenFile& f : Files)
        fclose(f.Fp);
    Files.clear();
    Failed = true;
}

void TokenSource::include(const char* name)
{
    std::string path = EnvUtils_IsAbsPath(name) ? std::string(name) : std::string(EnvUtils_PathJoin(2, TopDir.c_str(), name));
    int err = 0;
    if (!push(path.c_str(), &err))
        LogErrF(EC_General, "INCLUDE failed for ASAP2 file %s: %s", path.c_str(), err == ELOOP ? strerror(err) : Plat_OpenRegularWhy(err));
}

bool TokenSource::cutComments(char* t)
{
    for (char* open = strstr(t, "/*"); open; open = strstr(open, "/*")) {
        char* close = strstr(open + 2, "*/");
        if (!close) {
            InComment = true;
            return false;
        }
        memmove(open, close + 2, strlen(close + 2) + 1);
    }
    return true;
}

} // namespace a2l
