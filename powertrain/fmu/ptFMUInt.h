/*
 * Shared machinery of the powertrain FMU proxies. Every class's proxy is one tPTFMUClass row:
 * its ordered declarations (parameters, then ports as the interface record lays them out), its
 * documentation items, its instance prefix, step and reader of common parameters. Registration,
 * New and Delete walk that row; Calc is a direct FMU step.
 *
 * Offsets are taken with offsetof on the class's records and each field's C++ type is checked
 * against its declared data-dictionary type at compile time, so a table cannot point the FMU at
 * the wrong bytes.
 *
 * Threads: registration in the main thread at program start; New in the test-run start thread,
 * Delete in the end thread, Calc in the main thread. No module state besides the allocator seam.
 */
#ifndef KS_POWERTRAIN_FMU_PTFMUINT_H
#define KS_POWERTRAIN_FMU_PTFMUINT_H

#include "core/base/Model.h"
#include "cosim/FMU.h"
#include "quantities/DDict.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>

struct tInfo;

enum { PTFMU_PARAM = 0, PTFMU_IN = 1, PTFMU_OUT = 2, PTFMU_INOUT = 3 };
enum { PTFMU_MAXDOCLINES = 6 };
enum { PTFMU_STEP_COMPONENT = 0, PTFMU_STEP_CYCLE = 1 };

/* One declaration: a parameter (offset into the configuration record) or a port (offset into
 * the interface record). */
struct tPTFMUVar {
    const char* Name;
    const char* Unit;
    unsigned    Type;     /* DDT_Int or DDT_Double (DDT_Char for a one-byte flag) */
    int         Dir;      /* PTFMU_PARAM, _IN, _OUT, _INOUT */
    int         Offset;   /* bytes */
};

struct tPTFMUDoc {
    const char* Key;
    int         Kind;     /* FMU_CFG_STRING or FMU_CFG_TEXT */
    const char* Lines[PTFMU_MAXDOCLINES];   /* unused entries NULL */
};

/* Reader of common parameters: FMU pluginfo file, configuration record, FMU kind name, the
 * New's suffix. 0, or non-zero when it failed (it has logged why). */
using tPTFMUReadFunc = int (*)(tInfo* pinf, void* cfg, const char* kindName, const char* suffix);

struct tPTFMUClass {
    int            Cls;
    const char*    PrefixHead;   /* the instance prefix is PrefixHead + suffix + PrefixTail */
    const char*    PrefixTail;
    int            Step;         /* PTFMU_STEP_* */
    tPTFMUReadFunc Read;         /* NULL: the class glue filled the configuration */
    const char*    OOMMsg;
    std::span<const tPTFMUVar> Vars;
    std::span<const tPTFMUDoc> Docs;
    int            PseudoOpState;   /* PowerTrain only: read "PowerTrain.Idle.UsePseudoOpState" */
};

/* The configuration copy: element 0 carries UsePseudoOpState, then one value per parameter in
 * declaration order. Allocated with ptFMU_Calloc, freed with std::free. */
union tPTFMUValue {
    int32_t i;
    double  d;
};

/* Allocation seam so that tests can make the configuration copy fail; std::calloc otherwise. */
extern void* (*ptFMU_Calloc)(size_t n, size_t size);

/* Registers the proxy (descriptor with New, Calc and Delete only) and makes its declarations. */
void       ptFMU_Declare(const tPTFMUClass& c, const tModelClassDescr* d);
template <class NewF, class CalcF, class DelF>
void ptFMU_Register(const tPTFMUClass& c, NewF* newFn, CalcF* calcFn, DelF* deleteFn)
{
    tModelClassDescr d {};
    Model_SetSlot(&d, MODEL_SLOT_NEW, newFn);
    Model_SetSlot(&d, MODEL_SLOT_CALC, calcFn);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, deleteFn);
    ptFMU_Declare(c, &d);
}
tFMU_Inst* ptFMU_New(const tPTFMUClass& c, tInfo* inf, void* cfg, const char* key, const char* suffix);
void       ptFMU_Delete(void* inst);

inline int ptFMU_Calc(void* inst, void* IF, double dt)
{
    return FMU_Calc(static_cast<tFMU_Inst*>(inst), dt, IF) != 0 ? -1 : 0;
}

/* The offset of a field, refused at compile time when the field's type is not the declared one. */
template <class Field, unsigned Type>
consteval int ptFMU_Offset(size_t off)
{
    using F = std::remove_cvref_t<Field>;
    static_assert(Type != DDT_Int || (std::is_same_v<F, int32_t> || std::is_same_v<F, int>),
                  "an int declaration needs a 32-bit int field");
    static_assert(Type != DDT_Double || std::is_same_v<F, double>, "a double declaration needs a double field");
    static_assert(Type != DDT_Char || std::is_same_v<F, signed char>, "a char declaration needs a signed char field");
    return static_cast<int>(off);
}

#define PTFMU_FIELD(T, type, member) \
    ptFMU_Offset<decltype(std::declval<T&>().member), type>(offsetof(T, member))
#define PTFMU_PARAM(T, name, unit, type, member) {name, unit, type, PTFMU_PARAM, PTFMU_FIELD(T, type, member)}
#define PTFMU_PORT(T, name, unit, type, dir, member) {name, unit, type, dir, PTFMU_FIELD(T, type, member)}

#endif
