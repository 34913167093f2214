/*
 * OSMP registry: the user's code registers, by identifier, the functions that create and release
 * the serialized OSI messages for FMU inputs and configurations and that receive those an FMU
 * outputs. A pluginfo connects an FMU's OSMP variables to the identifiers; the FMI 2.0 instances
 * call the functions around their steps. The program moves only addresses and sizes.
 *
 * Registration happens after FMU_Init and before the FMUs are loaded (main thread); afterwards
 * the records are only read, and their buffer cells written by the instances (main thread).
 */
#include "fmu/fmuInt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/Log.h"

namespace {

// These three lists own their records until FMU_OSMP_Cleanup; the slots of a tFMU_OSMPConn only
// borrow pointers to them. Configs share the record type of inputs but have their own list, so
// FMU_Connect_OSMP can tell them apart.
std::vector<tFMU_OSMPInput*> osmp_input;
std::vector<tFMU_OSMPOutput*> osmp_output;
std::vector<tFMU_OSMPInput*> osmp_config;

// Linear search with strcmp, so ident must not be NULL; the callers test that first.
template <class T>
T* findIdent(const std::vector<T*>& list, const char* ident)
{
    for (T* r : list)
        if (std::strcmp(r->Ident, ident) == 0)
            return r;
    return nullptr;
}

/* Step 2 of every registration: the identifier must be new in all three lists. */
bool identTaken(const char* ident)
{
    if (findIdent(osmp_input, ident)) {
        LogErrF(EC_Init, "An OSMP input with identifier '%s' has already been registered.", ident);
        return true;
    }
    if (findIdent(osmp_output, ident)) {
        LogErrF(EC_Init, "An OSMP output with identifier '%s' has already been registered.", ident);
        return true;
    }
    if (findIdent(osmp_config, ident)) {
        LogErrF(EC_Init, "An OSMP config with identifier '%s' has already been registered.", ident);
        return true;
    }
    return false;
}

// Shared body of input and config registration; cfg only selects the wording of the messages, list
// decides where the record goes. All checks come before the allocation, so a refused call leaves
// the lists unchanged.
int registerIn(std::vector<tFMU_OSMPInput*>& list, bool cfg, tFMU_OSMPCreate create, tFMU_OSMPRelease release,
               const char* ident)
{
    const char* fn = cfg ? "FMU_Register_OSMP_Config" : "FMU_Register_OSMP_Input";
    if (!create) {
        LogErrF(EC_Init, "Argument 'CreateProtobuf' of function %s must not be NULL.", fn);
        return -1;
    }
    if (!release) {
        LogErrF(EC_Init, "Argument 'ReleaseProtobuf' of function %s must not be NULL.", fn);
        return -1;
    }
    if (!ident) {
        LogErrF(EC_Init, "Argument 'Identifier' of function %s must not be NULL.", fn);
        return -1;
    }
    if (identTaken(ident))
        return -1;
    // One create function may serve several identifiers, but within a list it must keep one
    // release function. Example: A with X as "s1" and A with X as "s2" are both accepted; A with Y
    // as "s3" then returns -1.
    for (tFMU_OSMPInput* r : list) {
        if (r->Create == create && r->Release != release) {
            if (cfg)
                LogErrF(EC_Init,
                        "CreateProtobuf of Config '%s' has already been registered with a different ReleaseProtobuf "
                        "function.",
                        ident);
            else
                LogErrF(EC_Init,
                        "CreateProtobuf of '%s' has already been registered with a different ReleaseProtobuf function.",
                        ident);
            return -1;
        }
    }
    // calloc leaves the fields not set below at zero. The identifier is duplicated, so the
    // caller's string need not outlive the call.
    auto* r = static_cast<tFMU_OSMPInput*>(calloc(1, sizeof(tFMU_OSMPInput)));
    if (!r)
        return -1;
    r->Create = create;
    r->Release = release;
    r->Ident = strdup(ident);
    list.push_back(r);
    return 0;
}

/* Grows a slot array to n entries (new ones NULL). */
template <class T>
bool growSlots(T**& slots, unsigned& count, unsigned n)
{
    // Never shrinks: a smaller index than before keeps the array as it is.
    if (count >= n)
        return true;
    // The result goes to a local first: if realloc fails, slots and count still describe the old,
    // valid array.
    auto* s = static_cast<T**>(realloc(slots, sizeof(T*) * n));
    if (!s)
        return false;
    // Example: count 1 and n 4 set entries 1 to 3 to NULL; the caller then fills entry 3. Indices
    // that were never connected therefore stay NULL.
    for (unsigned i = count; i < n; i++)
        s[i] = nullptr;
    slots = s;
    count = n;
    return true;
}

}  // namespace

int FMU_Register_OSMP_Input(tFMU_OSMPCreate create, tFMU_OSMPRelease release, const char* ident)
{
    return registerIn(osmp_input, false, create, release, ident);
}

int FMU_Register_OSMP_Config(tFMU_OSMPCreate create, tFMU_OSMPRelease release, const char* ident)
{
    return registerIn(osmp_config, true, create, release, ident);
}

int FMU_Register_OSMP_Output(tFMU_OSMPReceive receive, const char* ident)
{
    if (!receive) {
        LogErrF(EC_Init, "Argument 'ReceiveProtobuf' of function FMU_Register_OSMP_Output must not be NULL.");
        return -1;
    }
    if (!ident) {
        LogErrF(EC_Init, "Argument 'Identifier' of function FMU_Register_OSMP_Output must not be NULL.");
        return -1;
    }
    if (identTaken(ident))
        return -1;
    auto* r = static_cast<tFMU_OSMPOutput*>(calloc(1, sizeof(tFMU_OSMPOutput)));
    if (!r)
        return -1;
    r->Receive = receive;
    r->Ident = strdup(ident);
    osmp_output.push_back(r);
    return 0;
}

// Index counts from 1. On an empty cell, index 3 for an input gives nIn = 3 with In[0] and In[1]
// NULL and In[2] set. Connecting the same kind and index again replaces the slot.
int FMU_Connect_OSMP(tFMU_OSMPConn** cell, const char* ident, int index)
{
    if (!cell) {
        LogErrF(EC_Init, "Argument osmp of function FMU_Connect_OSMP must not be NULL.");
        return -1;
    }
    if (!ident || index < 1) {
        LogErrF(EC_Init, "No OSMP input or output with identifier '%s' registered.", ident ? ident : "");
        return -1;
    }
    // identTaken keeps identifiers unique over the three lists, so at most one of these lookups
    // can match and their order does not change the result.
    tFMU_OSMPInput* in = findIdent(osmp_input, ident);
    tFMU_OSMPOutput* out = in ? nullptr : findIdent(osmp_output, ident);
    tFMU_OSMPInput* cfg = in || out ? nullptr : findIdent(osmp_config, ident);
    if (!in && !out && !cfg) {
        LogErrF(EC_Init, "No OSMP input or output with identifier '%s' registered.", ident);
        return -1;
    }
    // The connection object is created only once the identifier is known, so a failed lookup
    // leaves *cell as it was. If growing a slot array fails later, the new object stays in *cell
    // and the caller still has to free it.
    if (!*cell) {
        *cell = static_cast<tFMU_OSMPConn*>(calloc(1, sizeof(tFMU_OSMPConn)));
        if (!*cell)
            return -1;
    }
    tFMU_OSMPConn* c = *cell;
    const unsigned n = (unsigned)index;
    if (in) {
        if (!growSlots(c->In, c->nIn, n))
            return -1;
        c->In[n - 1] = in;
    } else if (out) {
        if (!growSlots(c->Out, c->nOut, n))
            return -1;
        c->Out[n - 1] = out;
    } else {
        if (!growSlots(c->Cfg, c->nCfg, n))
            return -1;
        c->Cfg[n - 1] = cfg;
    }
    return 0;
}

// Missing parts count as 0: "3.5" gives 3, 5, 0, 0. Without a leading number, or with a NULL text,
// it returns -1 and leaves version untouched.
int FMU_OSMP_ParseVersion(const char* text, unsigned char version[4])
{
    unsigned v[4] = {0, 0, 0, 0};
    int n = text ? std::sscanf(text, "%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]) : 0;
    if (n < 1)
        return -1;
    // Only the low 8 bits of each part are kept, so 300 would be stored as 44.
    for (int i = 0; i < 4; i++)
        version[i] = (unsigned char)(v[i] & 0xff);
    return 0;
}

int FMU_OSMP_CmpVersion(const unsigned char a[4], const unsigned char b[4])
{
    for (int i = 0; i < 4; i++) {
        if (a[i] != b[i])
            return a[i] > b[i] ? 1 : -1;
    }
    return 0;
}

// Frees the slot arrays and the object but not the records they point to, which belong to the
// registration lists.
void FMU_OSMP_FreeConn(tFMU_OSMPConn* c)
{
    if (!c)
        return;
    free(c->In);
    free(c->Out);
    free(c->Cfg);
    free(c);
}

// Starts with empty lists by dropping whatever was registered, so registrations made before this
// call are lost.
void FMU_OSMP_Init(void)
{
    FMU_OSMP_Cleanup();
}

// Slots of connections that still exist point to freed records afterwards, so no FMU may use its
// connection after this. Clearing the lists makes a second call do nothing.
void FMU_OSMP_Cleanup(void)
{
    for (tFMU_OSMPInput* r : osmp_input) {
        free(r->Ident);
        free(r);
    }
    for (tFMU_OSMPOutput* r : osmp_output) {
        free(r->Ident);
        free(r);
    }
    for (tFMU_OSMPInput* r : osmp_config) {
        free(r->Ident);
        free(r);
    }
    osmp_input.clear();
    osmp_output.clear();
    osmp_config.clear();
}
