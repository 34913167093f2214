/*
 * InfoWrite: writes a `tInfo` back as a parameter file.
 *
 * Lines of keys that were not changed are copied as read, so a file read and written again is
 * byte-identical (apart from CRLF line ends, which become LF). A changed key is written in its
 * plain form at the place of its first line. Files are written as "<path>.tmp<pid>" in the same
 * folder and renamed over the target, so a crash never leaves a torn file: the temporary file reaches
 * the disk before the rename. Files that only describe the running process and are written anew
 * at every start, and result descriptions (InfoWriteNoSync), skip that wait; the rename still
 * shows readers the old file or the new one, never a part.
 */
#include "infoInt.h"

#include "base/Utils.h"
#include "platform/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

void appendKey(std::string& out, const tInfoKey* k)
{
    out.append(k->name());
    if (k->Kind == INFO_KEY_STRING) {
        if (const char* v = k->value(); *v) {
            out += " = ";
            out += v;
        } else
            out += " =";
        out += '\n';
        return;
    }
    out += ":\n";
    for (const char* l : k->lines()) {
        out += '\t';
        out += l;
        out += '\n';
    }
}

} // namespace

std::string infoRender(const tInfo* inf)
{
    std::string out;
    size_t guess = inf->Header.size() + 1;
    for (auto& l : inf->Lines)
        guess += l.Len + 1;
    out.reserve(guess + guess / 8);
    out += inf->Header.empty() ? INFO_HEADER_LINE : inf->Header;
    out += '\n';
    const tInfoKey* prev = nullptr;
    for (auto& l : inf->Lines) {
        const tInfoKey* k = l.Key == tInfoKeys::NoKey ? nullptr : &inf->Keys[l.Key];
        if (k && (k->Dirty || !l.Text)) {
            if (k != prev)
                appendKey(out, k);
            prev = k;
            continue;
        }
        prev = k;
        out.append(l.Text, l.Len);
        out += '\n';
    }
    return out;
}

namespace {

int writeAll(FILE* fp, const std::string& s)
{
    return fwrite(s.data(), 1, s.size(), fp) == s.size() && fflush(fp) == 0 ? 0 : -1;
}

int writeFile(tInfo* inf, const char* path, bool sync)
{
    if (!inf || !path || !*path)
        return -1;
    std::string text = infoRender(inf);
    if (strcmp(path, "stdout") == 0)
        return writeAll(stdout, text);
    if (strcmp(path, "stderr") == 0)
        return writeAll(stderr, text);
    if (EnvUtils_IsDir(path)) {
        errno = EISDIR;
        return -1;
    }
    /* a temporary name of this process alone: two programs sharing a project may write the same
     * file at once, and a shared name let the second one's rename find it gone */
    std::string tmp = Plat_TempSibling(path);
    FILE* fp = fopen(tmp.c_str(), "wb");
    if (!fp)
        return -1;
    int err = 0;
    if (writeAll(fp, text) != 0)
        err = errno ? errno : EIO;
    else if (sync)
        err = Plat_FSync(fileno(fp));
    if (fclose(fp) != 0 && !err)
        err = errno ? errno : EIO;
    if (!err)
        err = Plat_Rename(tmp.c_str(), path);
    if (err) {
        Plat_Remove(tmp.c_str());
        errno = err;
        return -1;
    }
    return 0;
}

} // namespace

int InfoWrite(tInfo* inf, const char* path)
{
    return writeFile(inf, path, true);
}

int InfoWriteNoSync(tInfo* inf, const char* path)
{
    return writeFile(inf, path, false);
}
