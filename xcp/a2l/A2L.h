/*
 * The ASAP2 database of one ECU: its characteristics, measurements, conversion methods and
 * record layouts, grouped in modules under a project, as read from an A2L file (A2LRead.cpp)
 * or from its parameter-file form (A2LParams.cpp), and declared as data-dictionary quantities
 * (A2LQuants.cpp).
 *
 * Ownership: every string is a heap copy (malloc) owned by the record holding it; records of
 * one kind live by value in one contiguous array of their parent with an int32 count beside
 * it. Records refer to a compu method or a characteristic of their own module by index (-1:
 * none), never by pointer, so an array may move while it grows. A module's name index points
 * into the module's arrays and is valid only while they do not change.
 *
 * Threads: no locks. A database belongs to the master that owns it, which reads, declares and
 * frees it in its set-up phases (test-run start and end threads); the main thread reads the
 * value storage through the data dictionary. The reader keeps its parse state in the module:
 * one read at a time.
 *
 * Results: 0 / pointer on success, negative / NULL on failure; lookups give NULL without a
 * message.
 */
#ifndef KS_XCP_A2L_A2L_H
#define KS_XCP_A2L_A2L_H

#include <cstdint>

/* ---------------- Keyword values ---------------- */

enum tA2LDataType {
    A2L_DT_Unknown = 0,
    A2L_DT_UBYTE = 1,
    A2L_DT_SBYTE = 2,
    A2L_DT_UWORD = 3,
    A2L_DT_SWORD = 4,
    A2L_DT_ULONG = 5,
    A2L_DT_SLONG = 6,
    A2L_DT_FLOAT32_IEEE = 7,
    A2L_DT_FLOAT64_IEEE = 8,
    A2L_DT_BIT = 9
};

enum tA2LConversionType {
    A2L_CT_None = 0,
    A2L_CT_TAB_INTP = 1,
    A2L_CT_TAB_NOINTP = 2,
    A2L_CT_TAB_VERB = 3,
    A2L_CT_RAT_FUNC = 4,
    A2L_CT_FORM = 5,
    A2L_CT_LINEAR = 6
};

enum { A2L_MSB_LAST = 0, A2L_MSB_FIRST = 1 };

enum tA2LCompuKind { A2L_Hyperbolic = 0, A2L_Straight = 1, A2L_Const = 2 };

enum { A2L_PBYTE = 0, A2L_PWORD = 1, A2L_PLONG = 2, A2L_DIRECT = 3 };

/* Kind bits of a name index. */
enum {
    A2L_IDX_CHARACTERISTICS = 1,
    A2L_IDX_MEASUREMENTS = 2,
    A2L_IDX_COMPUMETHODS = 4,
    A2L_IDX_RECORDLAYOUTS = 8
};

enum { A2L_STRING_SIZE = 256 };   /* names and strings of the reader: 255 characters */

/* ---------------- Records ---------------- */

struct tA2LProject;
struct tA2LModule;
struct tA2LMeasurement;
struct tA2LIndex;

struct tA2LSysConst {
    char*  Name;
    double Value;
};

struct tA2LCharacteristic {
    char*    Name;
    char*    LongIdentifier;
    int32_t  Kind;                 /* 0 VALUE */
    uint32_t Address;
    char*    Deposit;              /* record layout name */
    double   MaxDiff;
    int32_t  Conversion;           /* compu method index, -1 none */
    double   LowerLimit, UpperLimit;
    int32_t  ByteOrder;            /* A2L_MSB_LAST / A2L_MSB_FIRST */
    int32_t  RefreshScalingUnit;   /* -1 when not given */
    int32_t  RefreshRate;          /* 1 when not given */
    uint32_t BitMask;              /* 0 none */
    uint8_t  AddressExtension;
    int32_t  DeclaredCount;
    void*    ValueStorage;
    char*    QuantName;
};

/* A reference to one element of a measurement. */
struct tA2LVarRef {
    tA2LProject*     Project;
    tA2LModule*      Module;
    tA2LMeasurement* Measurement;
    int32_t          ElementIndex;
};

/* A quantity mapping the masters attach to a measurement; owned by the measurement. */
struct tA2LMapping {
    char*      VarName;     /* ASAP2 name as written */
    tA2LVarRef Ref;
    int        Kind;        /* 2 quantity mapping, 3 constant mapping */
    char*      QuantName;
    int        QuantType;   /* tDDictType of the target */
    void*      Target;
    int        Flags;       /* bit 0 factor, 1 offset, 2 minimum, 3 maximum given */
    double     Factor, Offset, Min, Max;
};

struct tA2LMeasurement {
    char*         Name;
    char*         LongIdentifier;
    int32_t       DataType;            /* tA2LDataType; 0 unknown */
    int32_t       QuantType;           /* tDDictType, chosen at declaration */
    int32_t       Conversion;          /* compu method index, -1 none */
    int32_t       Resolution;
    double        Accuracy;
    double        LowerLimit, UpperLimit;
    int32_t       ArraySize;           /* 1 when not given */
    int32_t       ByteOrder;
    int32_t       RefreshScalingUnit;  /* -1 when not given */
    int32_t       RefreshRate;         /* 1 when not given */
    uint32_t      Address;
    uint32_t      BitMask;
    uint8_t       AddressExtension;
    int32_t       DeclaredCount;       /* elements declared as quantities */
    void*         ValueStorage;        /* DeclaredCount elements of the quantity type */
    char*         QuantName;           /* without element index */
    int32_t       Characteristic;      /* index of the characteristic it was made from, -1 */
    int32_t       nFixedEvents;
    uint16_t*     FixedEvents;
    int32_t       nAvailableEvents;
    uint16_t*     AvailableEvents;
    int32_t       nDefaultEvents;
    uint16_t*     DefaultEvents;
    int32_t       nMappings;
    tA2LMapping** Mappings;
    uint8_t       ElementSize;         /* bytes as the parameter-file form gives it; 0 from A2L */
};

struct tA2LCompuMethod {
    char*   Name;
    char*   LongIdentifier;
    int32_t ConversionType;   /* tA2LConversionType */
    char*   Format;
    char*   Unit;
    double  a, b, c, d, e, f; /* RAT_FUNC coefficients; LINEAR: a slope, b offset */
    char*   Formula;          /* FORM: the formula text (not evaluated) */
    int32_t Kind;             /* tA2LCompuKind */
    double  Factor;
    double  Offset;
};

struct tA2LRecordLayout {
    char*   Name;
    int32_t Position;
    int32_t DataType;
    int32_t IndexMode;
    int32_t AddressType;
};

struct tA2LModCommon {
    char*   Comment;
    int32_t ByteOrder;   /* copied into each record when it is created */
};

struct tA2LModPar {
    char*         Comment;
    int32_t       nSysConst;
    tA2LSysConst* SysConst;
};

struct tA2LModule {
    char*               Name;
    char*               LongIdentifier;
    tA2LModCommon       ModCommon;
    tA2LModPar          ModPar;
    int32_t             nCharacteristics;
    tA2LCharacteristic* Characteristics;
    int32_t             nMeasurements;
    tA2LMeasurement*    Measurements;
    int32_t             nCompuMethods;
    tA2LCompuMethod*    CompuMethods;
    int32_t             nRecordLayouts;
    tA2LRecordLayout*   RecordLayouts;
    tA2LIndex*          Index;   /* built when the measurements are declared */
};

struct tA2LProject {
    char*       Name;
    char*       LongIdentifier;
    char*       HeaderComment;
    char*       Version;
    char*       ProjectNo;
    int32_t     nModules;
    tA2LModule* Modules;
};

struct tA2LIndex {
    tA2LModule*          Module;   /* not owned */
    int32_t              Flags;    /* A2L_IDX_* */
    tA2LCharacteristic** Characteristics;
    int32_t              nCharacteristics;
    tA2LMeasurement**    Measurements;
    int32_t              nMeasurements;
    tA2LCompuMethod**    CompuMethods;
    int32_t              nCompuMethods;
    tA2LRecordLayout**   RecordLayouts;
    int32_t              nRecordLayouts;
};

/* ---------------- Module ---------------- */

/* Sets the initialised flag and installs the MDF writer's adapter for measurement channels. */
int A2L_Init(void);

/* ---------------- Reading (A2LRead.cpp, A2LParams.cpp) ---------------- */

/* Reads an A2L file with its includes. patterns: NULL or a NULL-terminated list of bare-name
 * patterns ('*' wildcard) selecting characteristics and measurements. NULL when the file
 * cannot be opened. */
tA2LProject* A2L_ReadFile(const char* path, const char* const* patterns);
/* One token inside a MODULE: 0 go on, 1 module ended, -1 ended with a wrong name or out of
 * memory, 2 "/include" met. */
int A2L_ParseModule(tA2LProject* p, int modIdx, char* token, const char* const* patterns);
/* Collects a string parameter into buf (A2L_STRING_SIZE bytes): 1 complete, 0 more tokens. */
int A2L_QuotedString(char* buf, const char* token);
int A2L_WildcardMatch(const char* text, const char* pattern);
/* The DAQ_EVENT block of a measurement's IF_DATA XCP: 0 go on, 2 "/include", other: ended. */
int A2L_DaqEvent(tA2LProject* p, int modIdx, int measIdx, const char* token);

struct tInfo;
tA2LProject* A2L_ReadParams(tInfo* inf, const char* prefix);

/* ---------------- Freeing ---------------- */

void A2L_FreeProject(tA2LProject* p);
void A2L_FreeCharacteristic(tA2LCharacteristic* c);
void A2L_FreeMeasurement(tA2LMeasurement* m);
void A2L_FreeCompuMethod(tA2LCompuMethod* cm);
void A2L_FreeRecordLayout(tA2LRecordLayout* rl);

/* ---------------- Access ---------------- */

tA2LModule*         A2L_GetModule(tA2LProject* p, int modIdx);
tA2LCharacteristic* A2L_GetCharacteristic(tA2LProject* p, int modIdx, int idx);
tA2LMeasurement*    A2L_GetMeasurement(tA2LProject* p, int modIdx, int idx);
tA2LCompuMethod*    A2L_GetCompuMethod(tA2LProject* p, int modIdx, int idx);
tA2LRecordLayout*   A2L_GetRecordLayout(tA2LProject* p, int modIdx, int idx);
tA2LSysConst*       A2L_GetSysConst(tA2LModPar* mp, int idx);

/* ---------------- Conversion and types ---------------- */

/* Physical value of a raw value by the method's kind. */
double A2L_CompuPhys(const tA2LCompuMethod* cm, double raw);
/* (a x² + b x + c) / (d x² + e x + f) */
double A2L_RatFunc(const tA2LCompuMethod* cm, double x);
/* Raw-to-physical conversion of a measurement value with its own compu method. */
double A2L_MeasPhys(const tA2LModule* mod, const tA2LMeasurement* m, double raw);
/* Reduces the RAT_FUNC coefficients to kind, factor and offset (warning when too complex). */
void A2L_ReduceRatFunc(tA2LCompuMethod* cm);
/* The identity conversion every new compu method starts as. */
void A2L_CompuMethodDefaults(tA2LCompuMethod* cm);

/* Effective ASAP2 data type; size (bytes) when given. The indices must be valid. */
int A2L_MeasurementType(tA2LProject* p, int modIdx, int idx, int* size);
int A2L_CharacteristicType(tA2LProject* p, int modIdx, int idx, int* size);
int A2L_DataTypeSize(int dataType);

/* ---------------- Name index ---------------- */

tA2LIndex*          A2L_IndexNew(tA2LModule* mod, int flags);
void                A2L_IndexFree(tA2LIndex* idx);
void*               A2L_IndexFind(tA2LIndex* idx, const char* name, int* kind);
tA2LCharacteristic* A2L_IndexFindCharacteristic(tA2LIndex* idx, const char* name);
tA2LMeasurement*    A2L_IndexFindMeasurement(tA2LIndex* idx, const char* name);
tA2LCompuMethod*    A2L_IndexFindCompuMethod(tA2LIndex* idx, const char* name);
tA2LRecordLayout*   A2L_IndexFindRecordLayout(tA2LIndex* idx, const char* name);

/* ---------------- Values ---------------- */

double A2L_VarGet(const tA2LVarRef* ref);
void   A2L_VarSet(const tA2LVarRef* ref, double v);

/* ---------------- Quantities (A2LQuants.cpp) ---------------- */

/* Declares the measurements of all modules under prefix; returns the module's name buffer
 * holding the prefix (valid until the next call). */
char* A2L_DeclQuants(tA2LProject* p, const char* prefix, const char* const* patterns);
/* Prefix "CCP." for protocol 0, "XCP." for 1, "" otherwise. */
char* A2L_DeclQuantsOf(tA2LProject* p, int protocol, const char* const* patterns);
int   A2L_MeasurementQuantType(tA2LProject* p, int modIdx, int idx, int* size, int* nStates);
int   A2L_NameFilter(const char* name, const char* modName, const char* const* patterns);
tA2LMeasurement* A2L_FindVariable(tA2LProject* p, const char* name, tA2LModule** mod, int* elemIdx);
int   A2L_VarRef(tA2LProject* p, const char* name, tA2LVarRef* ref);
void* A2L_VarAddress(tA2LProject* p, const char* name, int* quantType);

/* ---------------- Helpers ---------------- */

uint32_t A2L_Swap32(int flag, uint32_t v);
uint16_t A2L_Swap16(int flag, uint16_t v);
void     A2L_CopyBytes(int flag, const void* src, void* dst, int n);
int      A2L_IsMsbFirst(int byteOrder);
/* Refresh period of MAX_REFRESH (scaling unit code, rate); 0 for an unknown code. */
int32_t  A2L_RefreshPeriod(int scalingUnit, int rate);

/* ---------------- Keyword tables ---------------- */

int         A2L_DataType(const char* kw);
const char* A2L_DataTypeName(int v);
int         A2L_ConversionType(const char* kw);
const char* A2L_ConversionTypeName(int v);
int         A2L_ByteOrder(const char* kw);
const char* A2L_ByteOrderName(int v);
int         A2L_IndexMode(const char* kw);
const char* A2L_IndexModeName(int v);
int         A2L_AddressType(const char* kw);
int         A2L_CompuKind(const char* kw);
const char* A2L_CompuKindName(int v);
int         A2L_BlockMode(const char* kw);
const char* A2L_BlockModeName(int v);
/* group (high nibble) or-ed with the supported bit */
const char* A2L_DaqPropertyName(int group, int supported);

#endif
