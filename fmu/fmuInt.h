/*
 * Internal records of the FMU import (fmu/): the catalogue entry with its classified
 * variables and resolved FMI functions, the instance with its variable slots and links, the OSMP
 * connection, and the calls the files of this folder make into each other.
 *
 * Ownership: the catalogue owns its entries (FMUCatalogue.cpp); an instance points at its entry
 * and holds the entry's library while it lives (fmu_load_library / fmu_unload_library). The
 * instance table (FMU2.cpp) pairs each live FMI component with its entry for the loggers.
 *
 * Threads: entries and instances are made and freed in the test-run start and end threads
 * (model New and Delete); FMU_Calc runs in the main thread. Nothing takes a lock: the core never
 * runs a model's New or Delete beside its Calc.
 */
#ifndef KS_COSIM_FMU_FMUINT_H
#define KS_COSIM_FMU_FMUINT_H

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fmu/FMU.h"
#include "fmu/FMI.h"
#include "base/Log.h"

/* The catalogue and instance functions a test double may replace (cosim/testing): a binary that
 * links the double gets its strong definitions even when the linker pulls one of our files in
 * for some shared inline function. */
#define KS_FMU_REPLACEABLE __attribute__((weak))

struct _mxml_node_s;
struct tTxtObj;
struct tUDF;
typedef struct tUDF UDF;

enum tFMU_VarGroup {
    FMUVar_Ignored = 0,
    FMUVar_PreInit,
    FMUVar_Fixed,
    FMUVar_Tunable,
    FMUVar_CalcParam,
    FMUVar_Input,
    FMUVar_Output,
    FMUVar_nGroups
};

enum { FMUT_Real = 1, FMUT_Integer, FMUT_Boolean, FMUT_String, FMUT_Enum };

/* Codes of variability, causality and initial; FMI 1.0 and 2.0 use disjoint ranges. */
enum {
    FMU1_Var_Constant = 1, FMU1_Var_Parameter, FMU1_Var_Discrete, FMU1_Var_Continuous,
    FMU2_Var_Constant = 5, FMU2_Var_Fixed, FMU2_Var_Tunable, FMU2_Var_Discrete, FMU2_Var_Continuous
};
enum {
    FMU1_Caus_Input = 1, FMU1_Caus_Output, FMU1_Caus_Internal, FMU1_Caus_None,
    FMU2_Caus_Parameter = 5, FMU2_Caus_CalcParam, FMU2_Caus_Input, FMU2_Caus_Output, FMU2_Caus_Local,
    FMU2_Caus_Independent
};
enum { FMU2_Init_None = 0, FMU2_Init_Exact, FMU2_Init_Approx, FMU2_Init_Calculated };

struct tFMU_ScalarVar {
    char*    Name;
    unsigned Group;        /* tFMU_VarGroup */
    int      Causality;
    int      Variability;
    int      Initial;      /* FMI 2.0 only */
    int      Type;         /* FMUT_* */
    char*    Unit;         /* FMI 2.0 Real only, else NULL */
    int      HasStart;
    double   Start;
    char*    StartText;    /* String start */
    uint32_t ValueRef;
};

/* ---- OSMP (FMUOsmp.cpp) ---- */


struct tFMU_OSMPInput {
    tFMU_OSMPCreate  Create;
    tFMU_OSMPRelease Release;
    void*            Ptr;       /* low half, then high half in memory (little-endian) */
    int32_t          Size;
    char*            Ident;
};

struct tFMU_OSMPOutput {
    tFMU_OSMPReceive Receive;
    void*            Ptr;
    int32_t          Size;
    char*            Ident;
};

struct tFMU_OSMPConn {
    unsigned          nIn;
    tFMU_OSMPInput**  In;
    unsigned          nOut;
    tFMU_OSMPOutput** Out;
    unsigned          nCfg;
    tFMU_OSMPInput**  Cfg;
    unsigned char     Version[4];   /* major, minor, patch, build */
};

int  FMU_Connect_OSMP(tFMU_OSMPConn** cell, const char* ident, int index);
int  FMU_OSMP_ParseVersion(const char* text, unsigned char version[4]);
int  FMU_OSMP_CmpVersion(const unsigned char a[4], const unsigned char b[4]);
void FMU_OSMP_FreeConn(tFMU_OSMPConn* c);
void FMU_OSMP_Init(void);
void FMU_OSMP_Cleanup(void);

/* ---- Catalogue (FMUCatalogue.cpp) ---- */

struct tFMU1Funcs {
    fmiGetVersionTYPE*        GetVersion;
    fmiInstantiateSlaveTYPE*  InstantiateSlave;
    fmiInitializeSlaveTYPE*   InitializeSlave;
    fmiTerminateSlaveTYPE*    TerminateSlave;
    fmiFreeSlaveInstanceTYPE* FreeSlaveInstance;
    fmiDoStepTYPE*            DoStep;
    fmiCancelStepTYPE*        CancelStep;
    fmiGetRealTYPE*           GetReal;
    fmiSetRealTYPE*           SetReal;
    fmiGetIntegerTYPE*        GetInteger;
    fmiSetIntegerTYPE*        SetInteger;
    fmiGetBooleanTYPE*        GetBoolean;
    fmiSetBooleanTYPE*        SetBoolean;
    fmiGetStringTYPE*         GetString;
    fmiSetStringTYPE*         SetString;
};

struct tFMU2Funcs {
    fmi2GetVersionTYPE*              GetVersion;
    fmi2InstantiateTYPE*             Instantiate;
    fmi2SetupExperimentTYPE*         SetupExperiment;
    fmi2EnterInitializationModeTYPE* EnterInitializationMode;
    fmi2ExitInitializationModeTYPE*  ExitInitializationMode;
    fmi2TerminateTYPE*               Terminate;
    fmi2FreeInstanceTYPE*            FreeInstance;
    fmi2DoStepTYPE*                  DoStep;
    fmi2CancelStepTYPE*              CancelStep;
    fmi2GetRealTYPE*                 GetReal;
    fmi2SetRealTYPE*                 SetReal;
    fmi2GetIntegerTYPE*              GetInteger;
    fmi2SetIntegerTYPE*              SetInteger;
    fmi2GetBooleanTYPE*              GetBoolean;
    fmi2SetBooleanTYPE*              SetBoolean;
    fmi2GetStringTYPE*               GetString;
    fmi2SetStringTYPE*               SetString;
};

struct tFMU_Descr {
    char*           Name;            /* FMU name = kind name */
    unsigned        ModelClass;
    int             ValidCycle;      /* test-run start number of the last validation */
    char*           LocationURI;     /* "file:" URI of the unpacked folder */
    char*           DescrPath;
    int64_t         DescrTime;
    char*           LibPath;
    int64_t         LibTime;
    char*           PlugInfoPath;
    int64_t         PlugInfoTime;
    tInfo*          PlugInfo;
    _mxml_node_s*   Tree;
    void*           LibHandle;
    int             LibUsers;
    char*           FmiVersion;
    char*           ModelIdentifier;
    char*           Guid;
    int             InitParamStartValues;
    int             ParamsEarly;
    int             DebugLogging;
    double          LoggingStart;    /* s of simulation time */
    int             SuppressedCount;
    tTxtObj*        ExclCategs;
    char*           AuxModel;
    int             nVar;
    tFMU_ScalarVar* Var;
    tFMU_OSMPConn*  OSMP;
    tFMU1Funcs      F1;
    tFMU2Funcs      F2;
};

/* What fmu_make_fileinfo finds: heap strings owned by the caller. */
struct tFMU_FileInfo {
    char*   LocationURI;
    char*   DescrPath;
    int64_t DescrTime;
    char*   PlugInfoPath;
    int64_t PlugInfoTime;
};

tFMU_Descr*     fmucat_get_entry(int cls, const char* name);
int             fmu_make_fileinfo(tFMU_FileInfo* fi, const char* name);
void            fmu_free_fileinfo(tFMU_FileInfo* fi);
int             fmu_load_library(tFMU_Descr* e);
void            fmu_unload_library(tFMU_Descr* e);
tFMU_ScalarVar* FMU_FindVarByRef(const tFMU_Descr* e, int type, uint32_t vr);
/* Parses a model description into the entry (version, identifiers, variables, OSMP checks):
 * 0 or -1 with the reason logged. The catalogue's step, open for the fuzz target. */
int             fmu_parse_description(tFMU_Descr* e);
void            fmu_free_entry(tFMU_Descr* e);
void            fmucat_init(void);
void            fmucat_cleanup(void);

/* ---- Settings and logging (FMUSettings.cpp) ---- */

extern int      _FMUDebug;
extern int      FMU_UseDVA;
extern double   FMU_LoggingStart;
extern tTxtObj* FMU_LoggingCategs;
extern int      FMU_SuppressedLogCount;
extern FILE*    FMU_LogFp;
const char* const* fmu_location_formats(void);   /* NULL-terminated, or NULL */
/* Sorted copy of base plus extra lines, empty, '#' and repeated lines dropped. */
tTxtObj*    fmu_make_categs(const tTxtObj* base, const char* const* extra);
void        FMU_ExpandLogRefs(char* out, const tFMU_Descr* e, const char* text);
/* The loggers' common part: cfg NULL uses the global settings; refs expands "#r12#" references
 * (NULL: none). */
void        fmu_log_message(tFMU_Descr* cfg, const tFMU_Descr* refs, const char* instName, int status,
                            const char* category, const char* fmt, va_list ap);
void        FMU2_Logger(fmi2ComponentEnvironment env, fmi2String instName, fmi2Status status, fmi2String category,
                        fmi2String message, ...);
void        FMU1_Logger(fmiComponent c, fmiString instName, fmiStatus status, fmiString category, fmiString message,
                        ...);
void*       fmu_calloc(size_t n, size_t size);
void        fmu_free(void* p);
void        fmu_settings_init(void);
void        fmu_settings_cleanup(void);

struct tFMU_ParamMap {
    char* Param;
    char* Key;
};
tFMU_ParamMap* FMU_ReadParamMappings(tInfo* pluginfo, int* count);
const char*    FMU_MapParam(const tFMU_ParamMap* maps, int count, const char* param);
void           FMU_FreeParamMappings(tFMU_ParamMap* maps, int count);

/* ---- Instances (FMU2.cpp, FMU1.cpp) ---- */

/* One FMU variable of an instance. */
union tFMU_Cell {
    double  d;
    int32_t i;
    char    c;
    char*   s;
};

struct tFMU_VarSlot {
    tFMU_ScalarVar* Var;
    tDDictEntry*    Quant;
    tDDictReadFunc  Read;
    tDDictWriteFunc Write;
    void*           Addr;        /* &Value, NULL for String */
    tFMU_Cell       Value;
    tFMU_Cell       LastSent;    /* value last handed to the FMU (tunables) */
};

enum { FMU_LK_Invalid = 0, FMU_LK_None, FMU_LK_Expr, FMU_LK_IF, FMU_LK_FMU, FMU_LK_DDict, FMU_LK_Value, FMU_LK_Cell };
enum { FMU_LD_FMUIn = 0, FMU_LD_IF, FMU_LD_DDict, FMU_LD_OSMP };   /* destination class */

struct tFMU_Inst;
struct tFMU_Link {
    tFMU_Inst*    Inst;
    int           Done;
    double        Factor;
    double        Offset;
    int           Kind;
    /* destination, by table */
    tFMU_VarSlot* DstSlot;
    tFMU_IFVar*   DstIF;
    tDDictEntry*  DstQ;
    int32_t*      DstCell;
    const char*   DstName;   /* for messages */
    /* source, by kind */
    tFMU_IFVar*   SrcIF;
    tFMU_VarSlot* SrcSlot;
    tDDictEntry*  SrcQ;
    char*         SrcText;   /* heap copy of a constant */
    double        SrcNum;    /* the constant's number */
    int32_t*      SrcCell;
};

struct tFMU_Inst {
    int   (*Calc)(tFMU_Inst* fi, double dt, void* io);
    void  (*Delete)(tFMU_Inst* fi);
    void  (*SetUserData)(tFMU_Inst* fi, void* data);
    void* (*GetUserData)(tFMU_Inst* fi);
    int   (*SetAddr)(tFMU_Inst* fi, const char* name, void* addr);
    tFMU_Descr*   Entry;
    char*         Name;
    char*         Prefix;
    void*         Component;
    void*         UserData;
    int           nIFVar;
    int           IFVarCap;
    tFMU_IFVar*   IFVar;              /* nIFVar entries and a zeroed one */
    int           nSlot[FMUVar_nGroups];
    tFMU_VarSlot* Slot[FMUVar_nGroups];
    int           InputsShown;
    int           OutputsShown;
    int           TunablesShown;
    int           nInLink;
    tFMU_Link*    InLink;
    int           nIFLink;
    tFMU_Link*    IFLink;
    int           nQLink;
    tFMU_Link*    QLink;
    int           nOsmpLink;
    tFMU_Link*    OsmpLink;
    UDF*          InExpr;
    UDF*          OutExpr;
    int           Failed;
    double        FMUTime;            /* s, communication point of the next step */
    double        FMUStep;            /* s */
    int           OverSamp;
    int           UnderSamp;
    int           UnderCnt;
    int           CycleOffset;
    int           IsFMI1;
};

/* Set or get the slots of one group through an FMI function table (tFMU2Funcs or tFMU1Funcs),
 * one value reference per call; the versions differ only in the Boolean cell (fmi2Boolean is an
 * int, fmiBoolean a char). Enumerations are not exchanged; a String is set only when its cell
 * holds a text, and a got one is copied. 1 when any call returned a status other than OK. */
template <class Funcs, class Bool>
int fmu_set_slots(const Funcs& f, void* c, tFMU_VarSlot* slots, int n, Bool tFMU_Cell::*boolCell)
{
    int bad = 0;
    for (int i = 0; i < n; i++) {
        tFMU_VarSlot& s = slots[i];
        const unsigned vr = s.Var->ValueRef;
        int st = 0;
        switch (s.Var->Type) {
        case FMUT_Real: st = f.SetReal(c, &vr, 1, &s.Value.d); break;
        case FMUT_Integer: st = f.SetInteger(c, &vr, 1, &s.Value.i); break;
        case FMUT_Boolean: st = f.SetBoolean(c, &vr, 1, &(s.Value.*boolCell)); break;
        case FMUT_String:
            if (s.Value.s) {
                const char* t = s.Value.s;
                st = f.SetString(c, &vr, 1, &t);
            }
            break;
        default: break;
        }
        bad |= st != 0;
    }
    return bad;
}

template <class Funcs, class Bool>
int fmu_get_slots(const Funcs& f, void* c, tFMU_VarSlot* slots, int n, Bool tFMU_Cell::*boolCell)
{
    int bad = 0;
    for (int i = 0; i < n; i++) {
        tFMU_VarSlot& s = slots[i];
        const unsigned vr = s.Var->ValueRef;
        int st = 0;
        switch (s.Var->Type) {
        case FMUT_Real: st = f.GetReal(c, &vr, 1, &s.Value.d); break;
        case FMUT_Integer: st = f.GetInteger(c, &vr, 1, &s.Value.i); break;
        case FMUT_Boolean: st = f.GetBoolean(c, &vr, 1, &(s.Value.*boolCell)); break;
        case FMUT_String: {
            const char* t = nullptr;
            st = f.GetString(c, &vr, 1, &t);
            free(s.Value.s);
            s.Value.s = t ? strdup(t) : nullptr;
            break;
        }
        default: break;
        }
        bad |= st != 0;
    }
    return bad;
}

/* Instance table: (entry, component) pairs of the live instances. */
void        fmuinst_init(void);
void        fmuinst_cleanup(void);
int         fmuinst_add(tFMU_Descr* e, void* component, const char* name);
int         fmuinst_remove(void* component);
tFMU_Descr* fmuinst_entry_of(void* component);
tFMU_Descr* fmuinst_entry_named(const char* instName);   /* of a live instance of that name */

char* FMU_InstanceName(const tFMU_Descr* e, const char* suffix);
tFMU_Inst* FMU2_New(tFMU_Descr* e, const char* suffix, const char* prefix, tInfo* paramFile, double dt);
tFMU_Inst* FMU1_New(tFMU_Descr* e, const char* suffix, const char* prefix, tInfo* paramFile, double dt);

/* Shared by both versions (FMU2.cpp). */
tFMU_Inst* fmuinst_alloc(tFMU_Descr* e, const char* name, const char* prefix, void* component, int fmi1);
int        fmuinst_sampling(tFMU_Inst* fi, double dt);
int        fmuinst_params(tFMU_Inst* fi, tInfo* paramFile, const int* groups, int nGroups, int fmi1);
void       fmuinst_show(tFMU_Inst* fi, int group, const char* word, int place);
void       fmuinst_free(tFMU_Inst* fi);
int        fmuinst_setaddr(tFMU_Inst* fi, const char* name, void* addr);
/* Number of fmiDoStep calls for this Calc and the step size of each; 0: no step now. */
int        fmuinst_steps(tFMU_Inst* fi, double dt, double* h);

/* The record of a just instantiated component `c` (nullptr: instantiation failed) with its Calc
 * and Delete, the inputs and outputs shown in the data dictionary when the entry asks for it.
 * Takes `name` (freed here). nullptr when there is no instance; the component is then released
 * through `release` and the library unloaded. */
tFMU_Inst* fmuinst_create(tFMU_Descr* e, char* name, const char* prefix, void* c, int fmi1,
                          int (*calc)(tFMU_Inst*, double, void*), void (*del)(tFMU_Inst*),
                          void (*release)(const tFMU_Descr*, void*));
/* Sampling, links and parameter values of a new instance: 0, or -1 (the caller shuts it down). */
int        fmuinst_prepare(tFMU_Inst* fi, double dt, tInfo* paramFile, const int* groups, int nGroups, int fmi1);
/* Links and expression that fill the FMU's inputs: 0, or 1 when one failed. */
int        fmuinst_inputs(tFMU_Inst* fi, void* io);
/* Delete: `terminate` ends and frees the component, then the record and the library go. */
void       fmuinst_delete(tFMU_Inst* fi, void (*terminate)(tFMU_Inst*));
/* Creation failed after instantiation: the component is ended by `terminate`, the record freed
 * and the library released; always nullptr. */
tFMU_Inst* fmuinst_discard(tFMU_Inst* fi, void (*terminate)(tFMU_Inst*));

/* The steps of one Calc through an FMI function table (OK is 0 in both versions): 0, or 1 after
 * the failed step was logged with the version's names and a pending one was cancelled. */
template <class Funcs, class Bool>
int fmu_do_steps(const Funcs& f, tFMU_Inst* fi, double dt, Bool newStep, int pending, const char* doStep,
                 const char* ok)
{
    double h = 0;
    const int n = fmuinst_steps(fi, dt, &h);
    for (int i = 0; i < n; i++) {
        const int st = f.DoStep(fi->Component, fi->FMUTime, h, newStep);
        if (st != 0) {
            LogErrF(EC_Sim, "FMU '%s': Calculation step failed at T=%gs, FMU's %s() returned %u (expected 0/%s)",
                    fi->Name, fi->FMUTime, doStep, (unsigned)st, ok);
            if (st == pending)
                f.CancelStep(fi->Component);
            return 1;
        }
        fi->FMUTime += h;
    }
    return 0;
}

/* ---- Links (FMULinks.cpp) ---- */

int   FMU_LinkKind(const char* word);
char* FMU_LinkExprText(const char* scope, const char* dst, const char* rel);
int   FMU_Resolve(void* ud, const char* name, int nameLen, int assigned, void** addr, long* offset);
/* All link tables and expressions of a new instance: 0, or -1 after every error was reported. */
int   FMU_LinksSetup(tFMU_Inst* fi);
int   FMU_ApplyLinks(tFMU_Link* links, int n, void* io, int dstClass);
void  FMU_FreeLinks(tFMU_Inst* fi);
int   fmu_is_osmp_ptr(const char* name, int input);

#endif
