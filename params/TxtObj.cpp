/*
 * Text objects: growable string lists, kept NULL-terminated after every change so that Lines can
 * be handed to InfoSetText at any time.
 */
#include "params/StrVec.h"

#include <cstdlib>
#include <cstring>

namespace {

/* Room for at least n lines and the terminating NULL. */
bool reserve(tTxtObj* t, int n)
{
    // Capacity leaves out the slot of the terminating NULL, which the allocation below adds.
    if (n <= t->Capacity)
        return true;
    int cap = t->Capacity > 0 ? t->Capacity : 16;
    // Doubles until n fits: from 16, a request for 40 gives 64. The check before each doubling
    // keeps cap within an int.
    while (cap < n) {
        if (cap > (1 << 28))
            return false;
        cap *= 2;
    }
    // The result goes to a local first: when realloc fails, the old array still belongs to t and
    // stays usable.
    char** l = (char**)realloc(t->Lines, ((size_t)cap + 1) * sizeof(char*));
    if (!l)
        return false;
    t->Lines = l;
    t->Capacity = cap;
    return true;
}

} // namespace

tTxtObj* TxtObj_New(int n)
{
    tTxtObj* t = (tTxtObj*)calloc(1, sizeof(tTxtObj));
    if (!t)
        return nullptr;
    if (!reserve(t, n > 0 ? n : 16)) {
        free(t);
        return nullptr;
    }
    t->Lines[0] = nullptr;
    return t;
}

tTxtObj* TxtObj_NewFromList(const char* const* lines)
{
    int n = 0;
    while (lines && lines[n])
        n++;
    tTxtObj* t = TxtObj_New(n);
    if (t && TxtObj_AppendList(t, lines) != 0) {
        TxtObj_Delete(t);
        return nullptr;
    }
    return t;
}

// Stops at the first line that fails; the lines appended before it stay in t.
int TxtObj_AppendList(tTxtObj* t, const char* const* lines)
{
    if (!t)
        return -1;
    for (int i = 0; lines && lines[i]; i++)
        if (TxtObj_Insert(t, -1, lines[i]) != 0)
            return -1;
    return 0;
}

int TxtObj_Insert(tTxtObj* t, int idx, const char* line)
{
    if (!t || !line || idx < -1 || idx > t->Count)
        return -1;
    if (idx == -1)
        idx = t->Count;
    // Both allocations come before the array is shifted, so a failure leaves the lines and Count
    // as they were.
    if (!reserve(t, t->Count + 1))
        return -1;
    char* copy = strdup(line);
    if (!copy)
        return -1;
    // With Count 3 and idx 1, two pointers move up a place. The old NULL is not moved but written
    // anew below.
    memmove(t->Lines + idx + 1, t->Lines + idx, (size_t)(t->Count - idx) * sizeof(char*));
    t->Lines[idx] = copy;
    t->Count++;
    t->Lines[t->Count] = nullptr;
    return 0;
}

void TxtObj_Clear(tTxtObj* t)
{
    if (!t)
        return;
    for (int i = 0; i < t->Count; i++)
        free(t->Lines[i]);
    // The array and its Capacity are kept for later inserts.
    t->Count = 0;
    if (t->Lines)
        t->Lines[0] = nullptr;
}

void TxtObj_Delete(tTxtObj* t)
{
    if (!t)
        return;
    TxtObj_Clear(t);
    free(t->Lines);
    free(t);
}
