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
