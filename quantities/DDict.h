/*
 * The data dictionary: every named simulation quantity ("Time", "Car.v", "UserOut_00", ...)
 * with its type, unit, the address of the variable that holds it and its direct-variable-access
 * place. Modules declare quantities over their own variables; the dictionary reads and writes
 * them through the type's functions.
 *
 * Ownership: an entry is allocated once and never moves, so callers may keep tDDictEntry*; its
 * variable belongs to the declaring module, which parks it on a variable of its own (a new
 * definition of the same name) before freeing the memory it points into.
 *
 * Threads: definitions come from the main thread (DeclQuants) and from the test-run start
 * thread (New steps, state StartWait). While the start thread defines, the main thread does not
 * walk the dictionary: the in- and out-phase users (scripts, audits, DVA, the communication
 * mirror) pause in StartWait. DDictFind and DDictLookup take no lock.
 */
#ifndef KS_QUANTITIES_DDICT_H
#define KS_QUANTITIES_DDICT_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/Log.h"   /* KS_PRINTF */

enum tDDictType {
    DDT_Double = 0,
    DDT_Float,
    DDT_LLong,
    DDT_ULLong,
    DDT_Long,      /* never stored: 32-bit long is declared as int */
    DDT_ULong,     /* never stored */
    DDT_Int,
    DDT_UInt,
    DDT_Short,
    DDT_UShort,
    DDT_Char,
    DDT_UChar,
    DDT_nTypes
};

enum tDVAPlace {
    DVA_None = 0,
    DVA_IO_In,
    DVA_DM,
    DVA_VC,
    DVA_BC,
    DVA_PTC,
    DVA_IO_Out,
    DVA_Private,
    DVA_nPlaces
};

typedef double (*tDDictReadFunc)(const void* addr);
typedef void (*tDDictWriteFunc)(void* addr, double value);

struct tDDTypeInfo {
    const char*     Name;   /* "double", "float", ... */
    int             Size;   /* bytes */
    tDDictReadFunc  Read;
    tDDictWriteFunc Write;
};
extern const tDDTypeInfo DDTypeInfo[DDT_nTypes];

/* Flag bits of an entry. */
enum {
    DDICT_FLAG_RDONLY = 1,      /* expressions and DVA must not write it */
    DDICT_FLAG_NOSTORE = 2,     /* not offered for storage and streaming */
    DDICT_FLAG_DOUBLE4 = 0x100  /* a double carried as a 4-byte float to the clients */
};

struct tDDictEntry {
    const char*    Name;
    int            Type;        /* tDDictType */
    const char*    Unit;
    void*          Addr;
    int            Place;       /* tDVAPlace */
    tDDictReadFunc Read;
    int            Flags;
    int            nStates;     /* integer quantities with named states; 0 none */
    int            FirstState;
    int            Placeholder; /* referenced before being declared */
    int            Id;          /* order of first definition */
    double         Scratch;     /* a placeholder's storage (8 bytes, suits every type) */
    int            ReadMark;    /* 1 once a reader took it (see DDictIsRead); atomic access */
};

struct tDDictPrefix {
    char* Text;      /* heap copy */
    int   Len;
    char* NameBuf;   /* prefix + name, built for each definition */
    int   NameSize;
};

/* Set-up (the core calls these): Init makes the dictionary accept definitions. */
int  DDict_Init(void);
void DDict_Cleanup(void);
int  DDict_Count(void);
/* The entry at a position of the name-sorted order (0 .. DDict_Count()-1). */
tDDictEntry* DDict_GetSorted(int idx);
/* Calls fn for every entry, in the name-sorted order (sorted != 0, what DDict_GetSorted gives)
 * or in the order of first definition (no sort needed), under one lock for the whole walk; fn
 * returns nonzero to stop and must neither define nor walk. The count of entries fn was given. */
int DDict_Walk(int sorted, int (*fn)(tDDictEntry* e, void* arg), void* arg);

tDDictPrefix* DDictPrefixNew(const char* fmt, ...) KS_PRINTF(1, 2);
void          DDictPrefixSet(tDDictPrefix* pfx, const char* fmt, ...) KS_PRINTF(2, 3);
void          DDictPrefixDelete(tDDictPrefix* pfx);

/* Definitions: prefix or NULL, name, unit, address of the variable, DVA place. The entry, or
 * NULL before DDict_Init, after an error, or when a define hook took the definition. */
tDDictEntry* DDefDouble(tDDictPrefix* pfx, const char* name, const char* unit, double* addr, int place);
tDDictEntry* DDefDouble4(tDDictPrefix* pfx, const char* name, const char* unit, double* addr, int place);
tDDictEntry* DDefFloat(tDDictPrefix* pfx, const char* name, const char* unit, float* addr, int place);
tDDictEntry* DDefLLong(tDDictPrefix* pfx, const char* name, const char* unit, int64_t* addr, int place);
tDDictEntry* DDefULLong(tDDictPrefix* pfx, const char* name, const char* unit, uint64_t* addr, int place);
tDDictEntry* DDefInt(tDDictPrefix* pfx, const char* name, const char* unit, int32_t* addr, int place);
tDDictEntry* DDefUInt(tDDictPrefix* pfx, const char* name, const char* unit, uint32_t* addr, int place);
tDDictEntry* DDefShort(tDDictPrefix* pfx, const char* name, const char* unit, int16_t* addr, int place);
tDDictEntry* DDefUShort(tDDictPrefix* pfx, const char* name, const char* unit, uint16_t* addr, int place);
tDDictEntry* DDefChar(tDDictPrefix* pfx, const char* name, const char* unit, signed char* addr, int place);
tDDictEntry* DDefUChar(tDDictPrefix* pfx, const char* name, const char* unit, unsigned char* addr, int place);
tDDictEntry* DDefAny(tDDictPrefix* pfx, const char* name, const char* unit, int type, void* addr, int place,
                     int flags, int nStates, int firstState);
/* Three quantities over double[3]: name + ".x", ".y", ".z" (NoDot: "x", "y", "z"). */
void DDefVecDouble(tDDictPrefix* pfx, const char* name, const char* unit, double* addr, int place);
void DDefVecDouble4(tDDictPrefix* pfx, const char* name, const char* unit, double* addr, int place);
void DDefVecDoubleNoDot(tDDictPrefix* pfx, const char* name, const char* unit, double* addr, int place);
void DDefVecDouble4NoDot(tDDictPrefix* pfx, const char* name, const char* unit, double* addr, int place);

/* State range of an integer quantity (not double or float), unless an override sets it; the
 * entry is published again. */
tDDictEntry* DDefStates(tDDictEntry* e, int nStates, int firstState);
tDDictEntry* DDefFlags(tDDictEntry* e, int flags);

tDDictEntry* DDictFind(const char* name);
/* The variable address of a declared quantity with its type and accessors; NULL when unknown. */
void* DDictLookup(const char* name, int* type, tDDictReadFunc* rd, tDDictWriteFunc* wr);
/* The entry, or a placeholder with scratch storage for a name not declared yet. */
tDDictEntry* DDictGetOrPlaceholder(const char* name);
int          DDictIsPlaceholder(const tDDictEntry* e);

/* Readers. An entry counts as read once any code found it by name (DDictFind, DDictLookup and
 * DDictGetOrPlaceholder mark it: storage selection, expressions, DVA, mappings, pointer users) or
 * a reader holding it some other way marked it (DDictMarkRead: the communication mirror's
 * subscriptions); while a reader of every value runs (DDictReadAllBegin .. End, counted), every
 * quantity does. A mark stays until DDict_Cleanup. Modules that compute values only for their
 * quantities ask DDictIsRead again when DDictReadGen changed (a new mark, a new entry, a begin or
 * end of read-all, a cleanup); a name the dictionary does not know counts as read. Marks and the
 * generation may change from any thread; DDictIsRead looks the name up like DDictFind. */
void     DDictMarkRead(tDDictEntry* e);
int      DDictIsRead(const char* name);
void     DDictReadAllBegin(void);
void     DDictReadAllEnd(void);
/* The generation itself, read inline: modules ask it every cycle. */
extern std::atomic<unsigned> DDict_ReadGenValue;
inline unsigned DDictReadGen(void)
{
    return DDict_ReadGenValue.load(std::memory_order_acquire);
}
/* A module's kept answers about its quantities' readers: due to be found again the first time
 * and after every change of the read generation (DDictReadCheckDue takes the generation then);
 * Valid false makes them due at once. */
struct tDDictReadCheck {
    unsigned Gen = 0;
    bool     Valid = false;
};
inline bool DDictReadCheckDue(tDDictReadCheck* c)
{
    const unsigned gen = DDictReadGen();
    if (c->Valid && c->Gen == gen)
        return false;
    c->Gen = gen;
    c->Valid = true;
    return true;
}

/* Publishes the dictionary to the communication clients (the hook the communication library
 * installs); also reports names still placeholders. 0 or negative. */
int  DDictReady(void);
typedef int (*tDDictPublishHook)(void);
void DDictSetPublishHook(tDDictPublishHook hook);
/* Called when an entry's states change after publishing (the communication mirror). */
typedef void (*tDDictEntryHook)(tDDictEntry* e);
void DDictSetRepublishHook(tDDictEntryHook hook);

/* A define hook receives every following definition instead of the dictionary (NULL removes). */
typedef void (*tDDictDefineHook)(const char* name, const char* unit, int type, void* addr, int place, int flags);
tDDictDefineHook DDictSetDefineHook(tDDictDefineHook hook);

/* Override directives: "<name> <nStates> <firstState>" lines; they beat DDefStates. The core
 * takes them from the text key "DDictOverride" of the simulation parameters. */
int DDictOverride(const char* const* lines);

int         DDictDVAPlaceFromName(const char* name);   /* -1 when unknown */
const char* DDictDVAPlaceName(int place);              /* "unknown" when out of range */
const char* DDictTypeName(int type);                   /* "double" ... "uchar", "" */

/* Reads/writes a quantity as a double. */
double DDictRead(const tDDictEntry* e);
void   DDictWrite(tDDictEntry* e, double v);

/* Pseudo quantities from the file named by KS_QUANTLIST ("name unit" lines). */
int DDict_ReadQuantList(const char* path);
/* "Kestrion-DataDict 1": every quantity with type, unit and place. 0 or -1. */
int DumpDDict(const char* path);

#endif
