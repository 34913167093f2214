/*
 * Internals shared by the XCP block parsers and the XCP data reader: the stack of names of
 * skipped blocks, array growth and number reading.
 */
#ifndef KS_XCP_A2L_XCPINT_H
#define KS_XCP_A2L_XCPINT_H

#include "xcp/a2l/XCPData.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace xcpa2l {

inline bool is(const char* t, const char* s)
{
    return strcmp(t, s) == 0;
}
inline uint32_t num(const char* t)
{
    return (uint32_t)strtoul(t, nullptr, 0);
}
inline long snum(const char* t)
{
    return strtol(t, nullptr, 0);
}

/* Names of the skipped blocks of one level: slot 0 stays empty, so 19 names fit; a push onto
 * a full stack overwrites the last slot, and a name is cut at 255 characters. */
struct NameStack {
    enum { SLOTS = 20, NAME = 256 };
    char Name[SLOTS][NAME];
    int  Top;
    bool AfterBegin, AfterEnd;

    void clear() { Top = 0, AfterBegin = AfterEnd = false; }
    bool active() const { return Top > 0; }
    void push(const char* n)
    {
        if (Top < SLOTS - 1)
            Top++;
        size_t len = strnlen(n, NAME - 1);
        memcpy(Name[Top], n, len);
        Name[Top][len] = '\0';
    }
    /* One token inside a skipped block; nested blocks are stacked so that an inner "/end" of
     * the same name does not end the outer one. */
    void feed(const char* t)
    {
        if (AfterBegin) {
            AfterBegin = false;
            push(t);
        } else if (AfterEnd) {
            AfterEnd = false;
            if (std::string_view(t).substr(0, NAME - 1) == Name[Top])
                Top--;
        } else if (is(t, "/begin")) {
            AfterBegin = true;
        } else if (is(t, "/end")) {
            AfterEnd = true;
        }
    }
};

/* The parts of a tag section every block parser and transport block shares: "/begin" (name next), "/end" (name next),
 * skipped foreign blocks. */
struct Section {
    enum Frame { NONE, SKIPPED, BEGIN_NAME, END_NAME };
    NameStack Skip;
    bool      AfterBegin, AfterEnd;
    void      clear() { Skip.clear(), AfterBegin = AfterEnd = false; }
    /* What the token is for the frame of the section: inside a skipped block, the name after
     * "/begin" or "/end", or none of these. */
    int frame(const char* t)
    {
        if (Skip.active()) {
            Skip.feed(t);
            return SKIPPED;
        }
        if (AfterEnd) {
            AfterEnd = false;
            return END_NAME;
        }
        if (AfterBegin) {
            AfterBegin = false;
            return BEGIN_NAME;
        }
        return NONE;
    }
    /* "/begin", "/end" (their names follow) and "/include" (2) of the tag section; -2 for any
     * other token. */
    int mark(const char* t)
    {
        if (is(t, "/begin"))
            return AfterBegin = true, 0;
        if (is(t, "/end"))
            return AfterEnd = true, 0;
        return is(t, "/include") ? 2 : -2;
    }
};

/* Appends one zero-filled element; the array grows by `step` elements. NULL when out of
 * memory (array and count unchanged). */
template <typename T>
T* grow(T*& arr, uint32_t& count, uint32_t& cap, uint32_t step)
{
    if (cap < count)
        cap = count;
    if (count == cap) {
        if (count > UINT32_MAX / 2)
            return nullptr;
        void* n = realloc(arr, ((size_t)count + step) * sizeof(T));
        if (!n)
            return nullptr;
        arr = static_cast<T*>(n);
        memset(static_cast<void*>(arr + count), 0, step * sizeof(T));
        cap = count + step;
    }
    return &arr[count++];
}

/* Shrinks an array to its count (released and NULL for 0); cap follows. */
template <typename T>
void shrink(T*& arr, uint32_t count, uint32_t& cap)
{
    if (count == 0) {
        free(arr);
        arr = nullptr;
        cap = 0;
    } else if (void* n = realloc(arr, (size_t)count * sizeof(T))) {
        arr = static_cast<T*>(n);
        cap = count;
    }   /* a failed shrink keeps the larger array and its capacity */
}

template <typename T>
T* newRec()
{
    return static_cast<T*>(calloc(1, sizeof(T)));
}

} // namespace xcpa2l

#endif
