/*
 * What the CRUISE coupling and its interface-module kinds share: the layout of the library's
 * memory (byte offsets, read field by field, never as a struct), the operation types of the
 * class PTCruiseIF and the calls into the started library.
 *
 * The library's memory is outside data: every count read from it is checked against the table
 * it indexes, every text is read within its field.
 */
#ifndef KS_POWERTRAIN_COUPLINGS_PTCRUISEINT_H
#define KS_POWERTRAIN_COUPLINGS_PTCRUISEINT_H

#include <cstddef>
#include <cstring>
#include <string>

#include "powertrain/PowerTrain.h"

namespace cruise {

/* The interface object: operations as pointers, 8 bytes apart. */
constexpr size_t IF_ModelDescr = 8, IF_StartUp = 24, IF_Initialize = 32, IF_Operate = 40, IF_Publish = 48,
                 IF_Exit = 56, IF_SetValue = 136, IF_GetValue = 168, IF_GetMap = 184, IF_ErrText = 208,
                 IF_GetIniValue = 256, IF_SetIniValue = 264;
/* The model description. */
constexpr size_t MD_nPorts = 56, MD_Ports = 64, MD_nGroups = 72, MD_Groups = 80;
/* A port (interface module). */
constexpr size_t PORT_Size = 3912, PORT_Name = 0, PORT_NameLen = 664, PORT_InVals = 664, PORT_OutVals = 3040,
                 PORT_InList = 3848, PORT_InDescr = 3864, PORT_OutList = 3888, PORT_OutDescr = 3904;
/* A signal descriptor. */
constexpr size_t SIG_Size = 312, SIG_Name = 8, SIG_NameLen = 256, SIG_Unit = 264, SIG_UnitLen = 10,
                 SIG_Active = 274, SIG_InIntPtr = 280, SIG_InDblPtr = 288, SIG_OutDbl = 280, SIG_OutInt = 288,
                 SIG_OutDblFlag = 292, SIG_OutIntFlag = 296;
/* An energy-flow group and one of its variables. */
constexpr size_t EFG_Size = 272, EFG_Name = 128, EFG_NameLen = 128, EFG_nVars = 256, EFG_Vars = 264;
constexpr size_t VAR_Size = 312, VAR_Name = 8, VAR_NameLen = 256, VAR_Num1 = 264, VAR_Num2 = 268, VAR_Unit = 272,
                 VAR_UnitLen = 32, VAR_Value = 304;

/* Signal numbers 0..99: the value areas hold 100 doubles each direction. */
enum { NSIGNALS = 100, NPORTS = 16 };

template <class T>
inline T rd(const void* base, size_t off)
{
    T v;
    std::memcpy(&v, static_cast<const char*>(base) + off, sizeof v);
    return v;
}
/* A text field of at most len bytes (not necessarily terminated). */
inline std::string rdText(const void* base, size_t off, size_t len)
{
    const char* p = static_cast<const char*>(base) + off;
    return std::string(p, strnlen(p, len));
}
template <class F>
inline F* op(const void* ifo, size_t off)
{
    return rd<F*>(ifo, off);
}

/* The signal list of a port (dir 0 inputs, 1 outputs): its count, or -1 when the list is
 * missing or its count lies outside 0..100; *nums the signal numbers. */
int SignalList(const char* port, int dir, const int** nums);
/* The descriptor of signal number num (0..99) of a port, NULL when none. */
const char* SignalDescr(const char* port, int dir, int num);
inline int SignalActive(const char* d) { return rd<int16_t>(d, SIG_Active) != 0; }

} // namespace cruise

/* Operation types of the class PTCruiseIF (slots 1, 2 and 3, 5, 6). */
typedef void* (*tPTCruiseIFNewFunc)(tInfo* inf, tPowerTrainCfgIF* cfg, const char* key, const char* port,
                                   int portIdx);
typedef int (*tPTCruiseIFStepFunc)(void* inst, tPowerTrainIF* IF, double dt, double* values);
typedef void (*tPTCruiseIFDeleteFunc)(void* inst);
typedef void (*tPTCruiseIFDeclQuantsFunc)(void* inst, const char* port, int portIdx);
enum { PTCRUISEIF_SLOT_BEFORE = 2, PTCRUISEIF_SLOT_AFTER = 3, PTCRUISEIF_SLOT_DELETE = 5,
       PTCRUISEIF_SLOT_DECLQUANTS = 6 };

/* The started library's calls for the interface-module kinds (component numbers are ints;
 * every call answers 0 on success). NULL/-1 while no library is started. */
extern int  ptCruise_Debug;                       /* "Cruise.Debug" */
const char* ptCruise_PortRecord(int portIdx);     /* the port record, NULL outside the model */
int         ptCruise_GetMap(int comp, const char* compName, const char* query, const char* map, double** data,
                            int* rows, int* cols);
int         ptCruise_GetValue(int comp, const char* name, double* value);
int         ptCruise_SetValue(int comp, const char* name, double value, const char* unit);
const char* ptCruise_ErrText(int code);           /* "" when the library has none */
int         ptCruise_ReleaseMemory(void* p);

#endif
