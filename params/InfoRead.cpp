/*
 * InfoRead: the parameter-file reader, and the search directories for relative file names.
 *
 * The whole file is read into one buffer and cut into lines in place (line ends become NULs),
 * so values and text lines point into it and reading allocates little beyond the key index.
 * A broken line never stops the read: it becomes a message with file and line, is kept as raw
 * text (so writing the file back keeps it) and the next line is read.
 */
#include "infoInt.h"

#include "base/Utils.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace {

constexpr size_t maxFileSize = (size_t)1 << 30;   /* 1 GiB: far beyond any parameter file */
constexpr int maxIncludeDepth = 16;
/* One parameter file with all its includes: a file that includes the next one k times would
 * otherwise read k^depth files, and every included buffer stays in memory. */
constexpr int defaultFilesRead = 10000;
constexpr size_t defaultBytesRead = (size_t)256 << 20;
int maxFilesRead = defaultFilesRead;
size_t maxBytesRead = defaultBytesRead;

std::mutex dirsLock;
std::vector<std::string>& searchDirs()
{
    static auto* d = new std::vector<std::string>;   /* never destroyed, as the other settings */
    return *d;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string slashes(std::string p)
{
    for (char& c : p)
        if (c == '\\')
            c = '/';
    return p;
}

/* "a/./b/../c" -> "a/c": lexical only, enough to recognise a file including itself. */
std::string normalPath(const std::string& path)
{
    std::string abs = slashes(EnvUtils_IsAbsPath(path.c_str()) ? path : std::string(EnvUtils_AbsPath(path.c_str())));
    std::vector<std::string_view> parts;
    std::string_view s(abs);
    size_t i = 0;
    while (i <= s.size()) {
        size_t j = s.find('/', i);
        if (j == std::string_view::npos)
            j = s.size();
        std::string_view p = s.substr(i, j - i);
        if (p == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!p.empty() && p != ".")
            parts.push_back(p);
        i = j + 1;
    }
    std::string r;
    for (auto p : parts) {
        r += '/';
        r.append(p);
    }
    return r.empty() ? "/" : r;
}

/* The path with symbolic links resolved, for recognising a file that includes itself through a
 * linked folder; the lexical form when it can't be resolved. */
std::string canonicalPath(const std::string& path)
{
    char* real = realpath(path.c_str(), nullptr);
    if (!real)
        return normalPath(path);
    std::string r(real);
    free(real);
    return r;
}

/* Reads at most limit bytes of a file into a new buffer with one spare byte for a final NUL.
 * whole: a file larger than limit is refused (EFBIG) before it is read; else it is cut.
 * 0 or an errno value. */
int loadFile(const char* path, size_t limit, tInfoBuf& buf, size_t& len, bool& cut, bool whole)
{
    int64_t size = 0;
    errno = 0;
    int kind = Plat_Stat(path, nullptr, &size);
    if (kind == 0)
        return errno ? errno : ENOENT;   /* ELOOP names a symbolic link loop */
    if (kind == PLAT_DIR)
        return EISDIR;
    if (kind != PLAT_FILE)
        return EINVAL;   /* devices and pipes: no end to rely on */
    if (whole && size > 0 && (uint64_t)size > limit)
        return EFBIG;
    FILE* fp = fopen(path, "rb");
    if (!fp)
        return errno ? errno : EIO;
    size_t cap = (size_t)(size > 0 ? size : 0) + 1;
    if (cap > limit + 1)
        cap = limit + 1;
    buf = infoBufMake(cap + 1);
    len = 0;
    cut = false;
    int err = 0;
    for (;;) {
        size_t n = fread(buf.get() + len, 1, cap - len, fp);
        len += n;
        if (len > limit) {
            len = limit;
            cut = true;
            break;
        }
        if (len < cap) {
            if (ferror(fp))
                err = errno ? errno : EIO;
            break;
        }
        /* The file grew while we read it. */
        size_t ncap = std::min(cap * 2, limit + 1);
        tInfoBuf nb = infoBufMake(ncap + 1);
        memcpy(nb.get(), buf.get(), len);
        buf = std::move(nb);
        cap = ncap;
    }
    fclose(fp);
    buf[len] = '\0';
    if (!err && whole && cut)
        err = EFBIG;   /* it grew beyond the limit while read */
    return err;
}

struct Reader {
    tInfo* Inf;
    bool   Head;                        /* InfoReadHead: no includes */
    std::vector<std::string> Stack;     /* canonical paths of the files being read */
    int    Files = 1;                   /* read so far, the main file included */
    size_t Bytes = 0;
    bool   Bounded = false;             /* a bound was reached: no more includes */
    /* By key number: the index of a key's first line in Lines, for a key defined again (of the
     * file read: included keys have none). */
    tPlatBigVector<uint32_t> FirstLine;   /* a file of at most 1 GiB has fewer lines */
};

struct TextBlock {
    tInfoKey*   Key = nullptr;
    uint32_t    Num = 0;          /* Key's number */
    int         Line = 0;
    const char* Src = nullptr;
    size_t      SrcLen = 0;
};

class FileParser {
public:
    FileParser(Reader& r, const std::string& file, bool main) : R(r), File(file), Main(main)
    {
        SrcIdx = uint16_t(r.Inf->SrcFiles.size());   /* below INFO_MAX_SRC: the files read are bounded */
        r.Inf->SrcFiles.push_back(file);
    }
    void parse(char* buf, size_t len);

private:
    void msg(int line, std::string text, const char* src, size_t srcLen)
    {
        infoAddMsg(R.Inf, File, line, std::move(text), src, srcLen);
    }
    void closeText();
    void keyLine(char* p, char* e, int lineNo);
    void defineKey(std::string_view name, bool owned, bool text, const char* value, size_t valueLen, int lineNo);
    void directive(const char* p, const char* e, int lineNo);
    void pushRaw(const char* p, size_t len)
    {
        if (Main)
            R.Inf->Lines.push_back({p, (uint32_t)len, tInfoKeys::NoKey});
    }

    /* Whether the n bytes at p hold a '$': the first one at or after a place, searched again
     * only once passed (p only grows), as a file holds few if any. */
    bool holdsDollar(const char* p, size_t n)
    {
        if (Dollar < p) {
            Dollar = static_cast<const char*>(memchr(p, '$', size_t(End - p)));
            if (!Dollar)
                Dollar = End;
        }
        return Dollar < p + n;
    }

    Reader&            R;
    const std::string& File;
    bool               Main;
    const char*        End = nullptr;      /* of the buffer being parsed */
    const char*        Dollar = nullptr;   /* see holdsDollar */
    uint16_t           SrcIdx;
    TextBlock          Text;
    std::vector<const char*> TextLines;   /* of the text key being read, until it ends */
    const char*        LineStart = nullptr;
    size_t             LineLen = 0;
};

void FileParser::closeText()
{
    tInfoKey* k = Text.Key;
    if (!k)
        return;
    Text.Key = nullptr;
    if (TextLines.empty())
        return;
    /* One allocation of the right size: a table of a few rows grew its list two or three times. */
    const std::vector<const char*>& lines = k->ext().Lines = TextLines;
    TextLines.clear();
    std::string why;
    if (strncmp(lines[0], INFO_BINARY_TAG, strlen(INFO_BINARY_TAG)) == 0) {
        if (!infoBinaryDecode(lines, nullptr, &why))
            msg(Text.Line, "Bad binary value '" + std::string(k->name()) + "': " + why, Text.Src, Text.SrcLen);
    } else if (strncmp(lines[0], INFO_MATRIX_TAG, strlen(INFO_MATRIX_TAG)) == 0) {
        if (!infoCheckMatrix(lines, &why))
            msg(Text.Line, "Bad matrix '" + std::string(k->name()) + "': " + why, Text.Src, Text.SrcLen);
    }
}

/* name is a view of the buffer, or (owned) a text of its own that the key copies. Every
 * definition makes a key: the index is built once the file is read, and a name defined again
 * then goes to its first key (redefine). */
void FileParser::defineKey(std::string_view name, bool owned, bool text, const char* value, size_t valueLen,
                           int lineNo)
{
    tInfo* inf = R.Inf;
    const uint32_t num = (uint32_t)inf->Keys.size();
    tInfoKey* k = &inf->Keys.emplace_back();
    if (owned)
        infoNameKey(k, name, true);
    else
        k->setName(name);   /* a fresh key: no part of its own to clear */
    k->Kind = text ? INFO_KEY_TEXT : INFO_KEY_STRING;
    k->Src = SrcIdx;
    k->Foreign = !Main;
    k->Listed = Main;
    if (Main) {
        if (R.FirstLine.size() < num)
            R.FirstLine.resize(num);   /* after included keys, which have no lines */
        R.FirstLine.push_back(uint32_t(inf->Lines.size()));
        inf->Lines.push_back({LineStart, (uint32_t)LineLen, num});
    }
    if (text) {
        Text.Key = k;
        Text.Num = num;
        Text.Line = lineNo;
        Text.Src = LineStart;
        Text.SrcLen = LineLen;
    } else if (value[valueLen] == '\0') {
        k->setValue(value);
        k->HasDollar = holdsDollar(value, valueLen);
    } else {
        /* Trailing blanks: the raw line must stay intact, so the value gets its own copy. */
        tInfoKeyExt& x = k->ext();
        x.Store = infoCopyText(std::string_view(value, valueLen));
        k->setValue(x.Store.get());
        k->HasDollar = holdsDollar(value, valueLen);
    }
}

void FileParser::keyLine(char* p, char* e, int lineNo)
{
    std::string_view prefix;   /* of the line */
    const char* s = p;
    while (*s == ' ')
        s++;
    const bool bracket = *s == '[';
    if (bracket) {
        const char* close = (const char*)memchr(s, ']', (size_t)(e - s));
        if (!close) {
            msg(lineNo, "Missing ']' after the key prefix", LineStart, LineLen);
            pushRaw(LineStart, LineLen);
            return;
        }
        prefix = std::string_view(s + 1, (size_t)(close - s - 1));
        while (!prefix.empty() && isBlank(prefix.back()))
            prefix.remove_suffix(1);
        while (!prefix.empty() && isBlank(prefix.front()))
            prefix.remove_prefix(1);
        s = close + 1;
        while (isBlank(*s))
            s++;
    }
    const char* w = s;
    /* The line ends in a NUL and holds none before (parse turns such lines away). */
    s += strcspn(s, " \t=");
    std::string_view word(w, (size_t)(s - w));
    const char* r = s;
    while (isBlank(*r))
        r++;
    bool isString = *r == '=';
    bool isText = !isString && word.size() > 1 && word.back() == ':' && r == e;
    if (isText)
        word.remove_suffix(1);
    std::string owned;
    if (!prefix.empty())
        owned.append(prefix).append(1, '.').append(word);
    std::string_view full = prefix.empty() ? word : std::string_view(owned);
    /* Without a bracket the word holds no character a name refuses (it ends at the first blank
     * or '=', and the line holds no NUL or line end) and starts with none that opens another
     * kind of line (parse reads those so): only its length is left to check. */
    const bool valid = bracket ? infoValidKeyName(full) : word.size() <= INFO_MAX_NAME;
    if ((!isString && !isText) || word.empty() || !valid) {
        std::string f(full);
        msg(lineNo, word.empty() ? "Missing key name" : isString || isText ? "Invalid key name '" + f + "'"
                                                                           : "Missing '=' after key '" + f + "'",
            LineStart, LineLen);
        pushRaw(LineStart, LineLen);
        return;
    }
    if (isText) {
        defineKey(full, !prefix.empty(), true, nullptr, 0, lineNo);
        return;
    }
    const char* v = r + 1;
    while (isBlank(*v))
        v++;
    const char* ve = e;
    while (ve > v && isBlank(ve[-1]))
        ve--;
    defineKey(full, !prefix.empty(), false, v, (size_t)(ve - v), lineNo);
}

void FileParser::directive(const char* p, const char* e, int lineNo)
{
    pushRaw(LineStart, LineLen);
    const char* w = p + 1;
    const char* we = w;
    while (we < e && !isBlank(*we))
        we++;
    std::string_view name(w, (size_t)(we - w));
    if (name != "include") {
        msg(lineNo, "Unknown directive '!" + std::string(name) + "'", LineStart, LineLen);
        return;
    }
    const char* a = we;
    while (isBlank(*a))
        a++;
    const char* ae = e;
    while (ae > a && isBlank(ae[-1]))
        ae--;
    if (ae - a >= 2 && *a == '"' && ae[-1] == '"') {
        a++;
        ae--;
    }
    if (a == ae) {
        msg(lineNo, "Missing file name after '!include'", LineStart, LineLen);
        return;
    }
    if (R.Head)
        return;
    std::string path = slashes(std::string(a, (size_t)(ae - a)));
    if (!EnvUtils_IsAbsPath(path.c_str()))
        path = std::string(EnvUtils_DirName(File.c_str())) + "/" + path;
    if (R.Bounded)
        return;   /* said once, where the bound was reached */
    std::string norm = canonicalPath(path);
    for (auto& f : R.Stack)
        if (f == norm) {
            msg(lineNo, "Include cycle: '" + path + "' is already being read", LineStart, LineLen);
            return;
        }
    if ((int)R.Stack.size() >= maxIncludeDepth) {
        msg(lineNo, "Includes nested too deeply at '" + path + "'", LineStart, LineLen);
        return;
    }
    auto bound = [&](const std::string& what) {
        msg(lineNo, "Include of '" + path + "' not read: " + what + " read for one parameter file", LineStart,
            LineLen);
        R.Bounded = true;
    };
    if (R.Files >= maxFilesRead) {
        bound("more than " + std::to_string(maxFilesRead) + " files");
        return;
    }
    size_t room = maxBytesRead - std::min(R.Bytes, maxBytesRead);
    tInfoBuf buf;
    size_t len = 0;
    bool cut = false;
    int err = loadFile(path.c_str(), std::min(maxFileSize, room), buf, len, cut, true);
    int64_t size = 0;
    if (err == EFBIG && room < maxFileSize && Plat_Stat(path.c_str(), nullptr, &size) == PLAT_FILE &&
        (uint64_t)size <= maxFileSize) {
        bound("more than " + (maxBytesRead % ((size_t)1 << 20) == 0 ? std::to_string(maxBytesRead >> 20) + " MiB"
                                                                     : std::to_string(maxBytesRead) + " bytes"));
        return;
    }
    if (err) {
        msg(lineNo, "Can't read include file '" + path + "': " + strerror(err), LineStart, LineLen);
        return;
    }
    R.Files++;
    R.Bytes += len;
    R.Stack.push_back(norm);
    char* b = buf.get();
    R.Inf->Buffers.push_back(std::move(buf));
    FileParser sub(R, path, false);
    sub.parse(b, len);
    R.Stack.pop_back();
}

void FileParser::parse(char* buf, size_t len)
{
    char* p = buf;
    char* end = buf + len;
    int lineNo = 0;
    /* The first CR at or after p, searched again only once passed: a file without CRs is
     * searched for them once, not line by line. */
    auto firstCr = [end](char* from) {
        char* c = static_cast<char*>(memchr(from, '\r', size_t(end - from)));
        return c ? c : end;
    };
    char* cr = firstCr(p);
    /* The same for a NUL: a line's own end, made a NUL below, lies before the next line. */
    auto firstNul = [end](char* from) {
        char* c = static_cast<char*>(memchr(from, '\0', size_t(end - from)));
        return c ? c : end;
    };
    char* nul = firstNul(p);
    End = end;
    Dollar = static_cast<const char*>(memchr(p, '$', len));
    if (!Dollar)
        Dollar = end;
    while (p < end) {
        /* A line ends in LF, in CRs before an LF, or in a lone CR; it never keeps a CR, so it
         * writes back as read. */
        /* By memchr: a byte loop here was a third of the parse. */
        char* e = static_cast<char*>(memchr(p, '\n', size_t(end - p)));
        if (!e)
            e = end;
        if (cr < p)
            cr = firstCr(p);
        if (cr < e)
            e = cr;
        if (nul < p)
            nul = firstNul(p);   /* before the line's end becomes a NUL */
        char* next = e;
        if (e < end) {
            char* k = e;
            while (k < end && *k == '\r')
                k++;
            next = k < end && *k == '\n' ? k + 1 : e + 1;
        }
        *e = '\0';
        lineNo++;
        LineStart = p;
        LineLen = (size_t)(e - p);

        if (Main && lineNo == 1) {
            if (strncmp(p, "#QUORVANT1", 10) == 0) {
                R.Inf->Header.assign(p, LineLen);
                p = next;
                continue;
            }
            msg(1, "Missing header line '" INFO_HEADER_LINE "'", p, LineLen);
        }
        if (nul < e) {
            if (Text.Key)
                closeText();
            msg(lineNo, "Line holds a NUL character", p, strlen(p));
            pushRaw(p, LineLen);
        } else if (*p == '\t' && Text.Key) {
            TextLines.push_back(p + 1);
            if (holdsDollar(p + 1, LineLen - 1))
                Text.Key->HasDollar = true;
            if (Main)
                R.Inf->Lines.push_back({p, (uint32_t)LineLen, Text.Num});
        } else {
            if (Text.Key)
                closeText();
            const char* s = p;
            while (isBlank(*s))
                s++;
            if (*s == '\0' || *s == '#')
                pushRaw(p, LineLen);
            else if (*p == '\t') {
                msg(lineNo, "Indented line outside a text key", p, LineLen);
                pushRaw(p, LineLen);
            } else if (*s == '!')
                directive(s, e, lineNo);
            else
                keyLine(p, e, lineNo);
        }
        p = next;
    }
    closeText();
}

/* A later definition of a key wins: the key that held the name (num) takes what the later
 * one (again) holds, lines included, and the later one is left dead. The earlier definition's
 * lines stay in the file as raw text. */
void redefine(tInfo* inf, Reader& r, uint32_t num, uint32_t again)
{
    tInfoKey& k = inf->Keys[num];
    tInfoKey& d = inf->Keys[again];
    auto& lines = inf->Lines;
    if (k.Listed)
        for (size_t i = r.FirstLine[num]; i < lines.size() && lines[i].Key == num; i++)
            lines[i].Key = tInfoKeys::NoKey;
    if (d.Listed) {
        for (size_t i = r.FirstLine[again]; i < lines.size() && lines[i].Key == again; i++)
            lines[i].Key = num;
        r.FirstLine[num] = r.FirstLine[again];
    }
    infoResetValue(&k);
    const char* value = d.value();
    if (d.Ext && (d.Ext->Store || !d.Ext->Lines.empty())) {
        tInfoKeyExt& x = k.ext();
        x.Store = std::move(d.Ext->Store);
        x.Lines = std::move(d.Ext->Lines);
    }
    k.setValue(value);
    k.Kind = d.Kind;
    k.Src = d.Src;
    k.Foreign = d.Foreign;
    k.Listed = d.Listed;
    k.HasDollar = d.HasDollar;
    k.Dirty = false;
    infoResetValue(&d);
    d.Kind = INFO_KEY_NONE;
    d.Listed = d.Foreign = false;
}

void parseMain(tInfo* inf, tInfoBuf buf, size_t len, bool head)
{
    Reader r{inf, head, {canonicalPath(inf->FileName)}, 1, len, false, {}};
    char* b = buf.get();
    inf->Buffers.push_back(std::move(buf));
    /* Room for every line and for a key a line that starts with a name, made once: a file of
     * 350 000 keys grows neither list by doubling. The count is a hint; comments and directives
     * make it a little large. (The index is made to the size of the keys read.) */
    size_t lines = 1, names = 0;
    for (const char* q = b; (q = static_cast<const char*>(memchr(q, '\n', size_t(b + len - q)))) != nullptr;) {
        lines++;
        const char c = ++q < b + len ? *q : '\0';
        names += c != '\t' && c != ' ' && c != '#' && c != '\n' && c != '\r' && c != '\0';
    }
    inf->Lines.reserve(inf->Lines.size() + lines);
    r.FirstLine.reserve(names + 1);
    const uint32_t first = uint32_t(inf->Keys.size());
    FileParser fp(r, inf->FileName, true);
    fp.parse(b, len);
    std::vector<std::pair<uint32_t, uint32_t>> again;
    inf->Index.insertFrom(first, again);
    for (const auto& [num, later] : again)
        redefine(inf, r, num, later);
    if (!head)
        infoApplyOverrides(inf, {});
    infoPublishMsgs(inf);
}

/* Reads path into inf (cleared first). Returns the message count, or -errno. */
int readInto(tInfo* inf, const char* path, bool head, size_t limit)
{
    infoClear(inf);
    if (!path || !*path) {
        infoAddMsg(inf, "", 0, "Can't read file '': No file name", nullptr, 0);
        infoPublishMsgs(inf);
        return -ENOENT;
    }
    inf->FileName = path;
    tInfoBuf buf;
    size_t len = 0;
    bool cut = false;
    int err = loadFile(path, limit, buf, len, cut, !head);
    if (err) {
        std::string why = Plat_OpenRegularWhy(err);   /* a pipe or a device: "not a regular file" */
        infoAddMsg(inf, path, 0, "Can't read file '" + std::string(path) + "': " + why, nullptr, 0);
        infoPublishMsgs(inf);
        return -err;
    }
    if (head && cut) {
        /* Keep whole lines only. */
        while (len > 0 && buf[len - 1] != '\n' && buf[len - 1] != '\r')
            len--;
        buf[len] = '\0';
    }
    parseMain(inf, std::move(buf), len, head);
    return (int)inf->MsgRecs.size();
}

std::string expandEnv(const std::string& dir, bool& ok)
{
    std::string r;
    ok = true;
    size_t i = 0;
    while (i < dir.size()) {
        size_t d = dir.find("$(", i);
        if (d == std::string::npos) {
            r.append(dir, i, std::string::npos);
            break;
        }
        size_t close = dir.find(')', d + 2);
        if (close == std::string::npos) {
            r.append(dir, i, std::string::npos);
            break;
        }
        r.append(dir, i, d - i);
        std::string name = dir.substr(d + 2, close - d - 2);
        const char* v = getenv(name.c_str());
        if (!v) {
            ok = false;
            return r;
        }
        r += v;
        i = close + 1;
    }
    return r;
}

} // namespace

void infoSetReadBounds(int files, size_t bytes)
{
    maxFilesRead = files > 0 ? std::min(files, int(INFO_MAX_SRC)) : defaultFilesRead;
    maxBytesRead = bytes > 0 ? bytes : defaultBytesRead;
}

int infoReadBuffer(tInfo* inf, const char* name, const char* data, size_t len)
{
    infoClear(inf);
    inf->FileName = name ? name : "";
    tInfoBuf buf = infoBufMake(len + 1);
    if (len)
        memcpy(buf.get(), data, len);
    buf[len] = '\0';
    parseMain(inf, std::move(buf), len, false);
    return (int)inf->MsgRecs.size();
}

int InfoRead(const tInfoMsgList** msgs, tInfo* inf, const char* path)
{
    if (!inf)
        return -EINVAL;
    int rv = readInto(inf, path, false, maxFileSize);
    if (msgs)
        *msgs = &inf->Msgs;
    return rv;
}

int InfoReadHead(tInfo* inf, const char* path, int nbytes)
{
    if (!inf || nbytes <= 0)
        return -EINVAL;
    return readInto(inf, path, true, (size_t)nbytes);
}

int InfoScanIntKey(const char* path, const char* key, int* value)
{
    if (!path || !*path || !key || !*key || !value)
        return 0;
    tInfoBuf buf;
    size_t len = 0;
    bool cut = false;
    if (int err = loadFile(path, maxFileSize, buf, len, cut, true))
        return -err;
    const std::string_view k(key);
    const char* text = buf.get();
    const char* end = text + len;
    /* A line starts after a CR or an LF, as the parser splits them; the buffer is searched
     * whole (memchr, memmem), as the thousands of lines hold the key once and no directive.
     * Any directive, or the key in a line of another form, leaves the answer to the parser. */
    auto lineStart = [text](const char* p) {
        while (p > text && p[-1] != '\n' && p[-1] != '\r')
            p--;
        return p;
    };
    for (const char* p = text; (p = (const char*)memchr(p, '!', (size_t)(end - p))) != nullptr; p++) {
        const char* b = lineStart(p);
        while (b < p && isBlank(*b))
            b++;
        if (b == p)
            return 0;
    }
    int found = 0;
    long v = 0;
    for (const char* p = text; (p = (const char*)memmem(p, (size_t)(end - p), k.data(), k.size())) != nullptr;
         p++) {
        if (lineStart(p) != p || end - p < (ptrdiff_t)k.size() + 4 || memcmp(p + k.size(), " = ", 3) != 0)
            return 0;
        const char* d = p + k.size() + 3;
        const char* de = d;
        while (de < end && *de >= '0' && *de <= '9')
            de++;
        if (de - d > 9 || de == d || *d == '0' || (de < end && *de != '\n' && *de != '\r'))
            return 0;
        v = 0;
        for (const char* c = d; c < de; c++)
            v = v * 10 + (*c - '0');
        if (++found > 1)
            return 0;   /* the later one wins in the parser: let it say so */
    }
    if (found != 1 || infoOverridesKey(k))
        return 0;
    *value = (int)v;
    return 1;
}

int InfoSetSearchDirs(const char* const* dirs)
{
    std::vector<std::string> d;
    for (int i = 0; dirs && dirs[i]; i++)
        d.push_back(slashes(dirs[i]));
    std::lock_guard<std::mutex> g(dirsLock);
    searchDirs() = std::move(d);
    return 0;
}

char* InfoFindFile(const char* name, int flag)
{
    if (!name || !*name)
        return nullptr;
    /* any entry: a reader names a pipe or a folder as such instead of calling it missing */
    auto found = [flag](const std::string& p) {
        struct stat st;
        return (flag & INFO_FIND_ANY) ? stat(p.c_str(), &st) == 0 : EnvUtils_IsFile(p.c_str()) != 0;
    };
    std::string n = slashes(name);
    std::vector<std::string> dirs;
    if (!EnvUtils_IsAbsPath(n.c_str())) {
        std::lock_guard<std::mutex> g(dirsLock);
        dirs = searchDirs();
    }
    if (dirs.empty())
        return found(n) ? strdup(n.c_str()) : nullptr;
    for (auto& d : dirs) {
        bool ok;
        std::string dir = expandEnv(d, ok);
        if (!ok)
            continue;
        std::string p = dir.empty() ? n : dir + "/" + n;
        if (found(p))
            return strdup(p.c_str());
    }
    return nullptr;
}
