/*
 * FMU proxy registry: a model class whose kinds an FMU may serve announces, once at program
 * start, a proxy: the adapter operations (New, Calc, Delete in a tModelClassDescr) and its
 * interface as an FMU sees it (variables handed to the FMU, variables taken back, parameters,
 * configuration items). The registry answers the model lookup when no compiled kind matched and
 * writes the plug-interfaces file for tools outside the simulation.
 *
 * The registry owns every string and array of its records; an FMU instance copies the variable
 * array of its class's proxy and so keeps the proxy as it was when the instance was made.
 *
 * Threads: proxies register in the main thread during the register phase of the start-up, after
 * FMU_Init and before any test run; afterwards the records are only read (the model lookup of
 * the test-run start, in "sim_start"). The catalogue and the instances (fmu/) are written
 * by the start and end threads (model New and Delete); FMU_Calc runs in the main thread and
 * writes only its instance. Nothing takes a lock.
 */
#ifndef KS_COSIM_FMU_H
#define KS_COSIM_FMU_H

#include <cstdint>

#include "base/Model.h"
#include "quantities/DDict.h"

struct tInfo;

enum { FMU_NPROXIES = ModelClass_Last + 1 };   /* indexed by the class number; 0 is no class */

enum {
    FMU_IFVAR_IN = 1,      /* handed to the FMU */
    FMU_IFVAR_OUT = 2,     /* taken from the FMU */
    FMU_IFVAR_PARAM = 4
};

enum { FMU_CFG_STRING = 1, FMU_CFG_TEXT = 2 };

struct tFMU_IFVar {
    char*           Name;     /* unique within the class, e.g. "Pedal", "CfgIF.nWheels" */
    char*           Unit;     /* may be empty */
    int             Flags;    /* FMU_IFVAR_*; IN and OUT may be set together */
    unsigned        Type;     /* tDDictType */
    tDDictReadFunc  Read;     /* of the type's DDTypeInfo row */
    tDDictWriteFunc Write;
    void*           Addr;     /* absolute address, or NULL */
    int             Offset;   /* bytes into the class's I/O record when Addr is NULL */
};

struct tTxtObj;
struct tFMU_CfgItem {
    char*    Name;
    int      Kind;   /* FMU_CFG_STRING or FMU_CFG_TEXT */
    tTxtObj* Doc;    /* documentation lines */
};

/* The variable array holds nVar entries and after them one zeroed entry (Name NULL), so that
 * FMU_FindIFVar needs no count. */
struct tFMU_Proxy {
    int              Registered;
    tModelClassDescr Descr;     /* copy of the adapter's descriptor */
    int              nVar;
    int              VarCap;    /* 9 at registration, doubled when full */
    tFMU_IFVar*      Var;
    int              nCfg;
    int              CfgCap;    /* 3 at registration, doubled when full */
    tFMU_CfgItem*    Cfg;
};

/* Registers (or, with a warning, replaces) the proxy of a class. A class outside 1..45 is
 * refused with an error and has no proxy. */
void FMU_Register_Proxy(int cls, const tModelClassDescr* descr);
/* Interface variables: 0, or -1 with an error or warning (no proxy, both address and offset
 * given, a different redefinition). One name declared as input and output with the same type,
 * address and offset is one variable with both flags. */
int FMU_AddInput(int cls, const char* name, const char* unit, unsigned type, void* addr, int offset);
int FMU_AddOutput(int cls, const char* name, const char* unit, unsigned type, void* addr, int offset);
int FMU_AddParam(int cls, const char* name, const char* unit, unsigned type, void* addr, int offset);
/* Configuration items with their documentation lines, the list ended by NULL. 0 or -1. */
int FMU_AddConfigStr(int cls, const char* name, ...);
int FMU_AddConfigTxt(int cls, const char* name, ...);

tFMU_Proxy* FMU_GetProxy(int cls);   /* NULL outside 1..45 */
/* The first variable of that name whose flags share a bit with mask, or NULL. */
tFMU_IFVar* FMU_FindIFVar(tFMU_IFVar* vars, const char* name, int mask);
/* The model lookup's fallback: the proxy's descriptor when the class has a proxy and the
 * catalogue has an FMU of that kind; NULL otherwise. */
const tModelClassDescr* FMU_ModelLookup(int cls, const char* kind);

/* The plug-interfaces file: 0, or non-zero (with a warning) when it could not be written. */
int FMU_WritePlugInterfaces(const char* path, const char* creator);
/* 1 when the file is missing, unreadable or older than this program's format; else 0. */
int FMU_PlugInterfacesOutdated(const char* path);

void FMU_Init(void);      /* installed with Model_SetFMUInitCleanup */
void FMU_Cleanup(void);

/* ---- Catalogue and instances ---- */

struct tFMU_Descr;   /* a catalogued FMU */
struct tFMU_Inst;    /* a running copy of one */

tFMU_Descr* FMU_Find(int cls, const char* name);
const char* FMU_GetName(const tFMU_Descr* entry);
tInfo*      FMU_GetParamFile(const tFMU_Descr* entry);
const char* FMU_GetAuxModel(const tFMU_Descr* entry);   /* auxiliary model kind or NULL */
tFMU_Inst*  FMU_New(tFMU_Descr* entry, const char* suffix, const char* prefix, tInfo* paramFile, double dt);
int         FMU_Calc(tFMU_Inst* inst, double dt, void* io);   /* 0 or non-zero */
void        FMU_Delete(tFMU_Inst* inst);
void        FMU_SetUserData(tFMU_Inst* inst, void* data);
void*       FMU_GetUserData(tFMU_Inst* inst);
int         FMU_SetAddr(tFMU_Inst* inst, const char* name, void* addr);   /* 0 or -1 */

const char* FMU_GetFMIVersion(const tFMU_Descr* entry);   /* "1.0" or "2.0" */

/* Module settings (FMU.Debug, FMU.UseDVA, FMU.Logging.*, FMU.LocationFormat) from the simulation
 * parameters; the core calls it at each test-run start but the internal first one. */
void FMU_ReadSettings(void);
/* User code may filter the FMUs' messages: 0 swallows one (instance name, category, text). */
typedef int (*tFMU_LogFilterHook)(const char* instName, const char* category, const char* text);
extern tFMU_LogFilterHook FMU_LoggingFilterHook;

/* ---- OSMP registry: the user's code registers, by identifier, the functions that make and
 * release the serialized OSI messages of FMU inputs and configurations and that receive those of
 * FMU outputs. After FMU_Init, before the FMUs naming them are loaded. 0 or -1. ---- */
typedef void (*tFMU_OSMPCreate)(void** ptr, int32_t* size);
typedef void (*tFMU_OSMPRelease)(void* ptr);
typedef void (*tFMU_OSMPReceive)(void* ptr, int32_t size);
int FMU_Register_OSMP_Input(tFMU_OSMPCreate create, tFMU_OSMPRelease release, const char* ident);
int FMU_Register_OSMP_Output(tFMU_OSMPReceive receive, const char* ident);
int FMU_Register_OSMP_Config(tFMU_OSMPCreate create, tFMU_OSMPRelease release, const char* ident);

#endif
