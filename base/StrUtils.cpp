/*
 * String helpers shared by all modules.
 */
#include "base/Log.h"
#include "base/Utils.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

const char* cat(const char* a, const char* b)
{
    thread_local char buf[CAT_BUF_SIZE];
    if (!a)
        a = "";
    if (!b)
        b = "";
    auto inBuf = [](const char* p) { return p >= buf && p < buf + sizeof buf; };
    size_t la = strlen(a), lb = strlen(b);
    if (la + lb > CAT_BUF_SIZE - 1) {
        LogWarnF(EC_General, "cat: result cut to %d characters", CAT_BUF_SIZE - 1);
        if (la > CAT_BUF_SIZE - 1)
            la = CAT_BUF_SIZE - 1;
        lb = CAT_BUF_SIZE - 1 - la;
    }
    if (inBuf(a) || inBuf(b)) {
        /* A caller passed our own result back: join in a copy so neither part is overwritten. */
        LogErrF(EC_General, "Internal error - buffer overlap: cat('%s', '%s')", a, b);
        char tmp[CAT_BUF_SIZE];
        memcpy(tmp, a, la);
        memcpy(tmp + la, b, lb);
        tmp[la + lb] = '\0';
        memcpy(buf, tmp, la + lb + 1);
        return buf;
    }
    memcpy(buf, a, la);
    memcpy(buf + la, b, lb);
    buf[la + lb] = '\0';
    return buf;
}

char* Str_CpyCat(char* buf, const char* a, const char* b)
{
    size_t la = a ? strlen(a) : 0, lb = b ? strlen(b) : 0;
    if (a && a != buf)
        memmove(buf, a, la);
    if (b)
        memmove(buf + la, b, lb);
    buf[la + lb] = '\0';
    return buf;
}

static bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

const char* Str_NextWord(const char* s, const char** start, const char** end)
{
    if (!s)
        return nullptr;
    while (isBlank(*s))
        s++;
    if (*s == '\0')
        return nullptr;
    const char* e = s;
    while (*e && !isBlank(*e))
        e++;
    if (start)
        *start = s;
    if (end)
        *end = e;
    return s;
}

char* Str_CopyNextWord(const char* s, int* pos, const char** rest, char* buf, size_t size)
{
    if (!buf || size == 0)
        return nullptr;
    buf[0] = '\0';
    if (!s) {
        if (rest)
            *rest = nullptr;
        return buf;
    }
    const char* p = s + (pos ? *pos : 0);
    const char* ws;
    const char* we;
    if (!Str_NextWord(p, &ws, &we)) {
        p += strlen(p);
        if (pos)
            *pos = (int)(p - s);
        if (rest)
            *rest = p;
        return buf;
    }
    size_t n = (size_t)(we - ws);
    if (n >= size)
        return nullptr;
    memcpy(buf, ws, n);
    buf[n] = '\0';
    if (pos)
        *pos = (int)(we - s);
    if (rest)
        *rest = we;
    return buf;
}

int Str_IsBlankOrComment(const char* line)
{
    if (!line)
        return 1;
    while (isBlank(*line))
        line++;
    return *line == '\0' || *line == '#';
}

char* Str_Dup(const char* s)
{
    if (!s)
        return nullptr;
    size_t n = strlen(s) + 1;
    char* d = static_cast<char*>(malloc(n));
    if (d)
        memcpy(d, s, n);
    return d;
}

char* Str_Trim(char* s)
{
    if (!s)
        return s;
    char* b = s;
    while (isBlank(*b))
        b++;
    size_t n = strlen(b);
    while (n > 0 && isBlank(b[n - 1]))
        n--;
    memmove(s, b, n);
    s[n] = '\0';
    return s;
}

int Str_CaseCmp(const char* a, const char* b)
{
    return strcasecmp(a ? a : "", b ? b : "");
}
