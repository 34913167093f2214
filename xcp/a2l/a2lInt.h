/*
 * Internals of the ASAP2 database shared by its files: heap strings, the growth of the record
 * arrays and the reset hooks of the parse state.
 */
#ifndef KS_XCP_A2L_A2LINT_H
#define KS_XCP_A2L_A2LINT_H

#include "xcp/a2l/A2L.h"

#include "base/Utils.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace a2l {

/* A heap copy (malloc) of s, NULL for NULL or when out of memory. */
inline char* dup(const char* s)
{
    return Str_Dup(s);
}

/* Replaces a heap string by a copy of s. */
inline void setStr(char*& field, const char* s)
{
    free(field);
    field = dup(s);
}

/* Appends one zero-filled record to an array of cap records that grows by `block` records;
 * the caller keeps cap beside the array (after a trim it equals the count). NULL when out of
 * memory (the array is unchanged). */
template <typename T>
T* append(T*& arr, int32_t& count, int32_t& cap, int block)
{
    if (count < 0 || cap < count || count > INT32_MAX - block)
        return nullptr;
    if (count == cap) {
        size_t n = (size_t)count + (size_t)block;
        void* grown = realloc(arr, n * sizeof(T));
        if (!grown)
            return nullptr;
        arr = static_cast<T*>(grown);
        memset(static_cast<void*>(arr + count), 0, (size_t)block * sizeof(T));
        cap = (int32_t)n;
    }
    return &arr[count++];
}

/* Shrinks an array to its count; an empty array is freed. */
template <typename T>
void trim(T*& arr, int32_t count)
{
    if (count <= 0) {
        free(arr);
        arr = nullptr;
        return;
    }
    void* n = realloc(arr, (size_t)count * sizeof(T));
    if (n)
        arr = static_cast<T*>(n);
}

/* "PBYTE", "PWORD", "PLONG" or "unknown". */
const char* addressTypeText(int at);

/* The data type a characteristic-made measurement takes from its record layout (reports an
 * unsupported address type). */
int measurementDataType(tA2LModule* mod, tA2LMeasurement* m);

/* Moves the quantities of a record onto the module's dummies and frees its storage and name. */
void detachQuants(int32_t& declared, void*& storage, char*& quantName);

/* Parse state of the DAQ_EVENT block parser, back to its start (every read). */
void daqEventReset();

/* The open string of A2L_QuotedString closed (every read). */
void quotedReset();

/* Integer with automatic base; 0 for text that is no number. */
inline long toLong(const char* s)
{
    return strtol(s, nullptr, 0);
}
inline unsigned long toULong(const char* s)
{
    return strtoul(s, nullptr, 0);
}

} // namespace a2l

#endif
