/*
 * Tire library globals, the default message printer and the case-blind compares of the file
 * readers. The globals are written by the test-run start thread only (see TireLib.h).
 */
#include "tire/library/TireLib.h"

#include <cstdarg>
#include <cstdio>
#include <string>

tTireMsgFunc TireErrorHandler = nullptr;
int ZORTIRE_ErrInd = 0;
double rho_input = 0.0;
int GetMeasKind = 0;

namespace {

std::string formatText(const char* fmt, va_list ap)
{
    va_list again;
    va_copy(again, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, again);
    va_end(again);
    if (n <= 0)
        return {};
    std::string s(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(s.data(), s.size(), fmt, ap);
    s.resize(static_cast<size_t>(n));
    return s;
}

const char* levelHeader(int level)
{
    switch (level) {
    case 2:   return "MESSAGE of ZORTire:";
    case 100: return "WARNING of ZORTire:";
    case 101: return "FATAL_ERROR of ZORTire:";
    case 200: return "ERROR of ZORTire:";
    default:  return nullptr;
    }
}

int lowerAscii(int c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

} // namespace

int TireMessage(int level, const char* fmt, ...)
{
    if (fmt == nullptr)
        return 0;
    va_list ap;
    va_start(ap, fmt);
    const std::string text = formatText(fmt, ap);
    va_end(ap);

    if (level == 1)
        return std::printf("%s", text.c_str());
    if (level <= 0)
        return std::printf("%s\n", text.c_str());
    const char* head = levelHeader(level);
    if (head != nullptr)
        return std::printf("\n%s\n%s\n\n", head, text.c_str());
    return std::printf("\n%s\n\n", text.c_str());
}

int strCaseCmp(const char* a, const char* b)
{
    for (;; a++, b++) {
        const int ca = lowerAscii(static_cast<unsigned char>(*a));
        const int cb = lowerAscii(static_cast<unsigned char>(*b));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

int strNCaseCmp(const char* a, const char* b, int n)
{
    for (int i = 0; i < n; i++) {
        const int ca = lowerAscii(static_cast<unsigned char>(a[i]));
        const int cb = lowerAscii(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            break;
    }
    return 0;
}
