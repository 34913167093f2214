/*
 * Shared machinery of the powertrain FMU proxies. Every class's proxy is one tPTFMUClass row:
 * its ordered declarations (parameters, then ports as the interface record lays them out), its
 * documentation items, its instance prefix, step and reader of common parameters. Registration,
 * New and Delete walk that row; Calc is a direct FMU step. A sub-record is one table of its
 * fields, declared for the record or for each element of an array of them; a field's FMU name is
 * the group's followed by its own ("MotorIn.m%i." and "Trq" give "MotorIn.m2.Trq").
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

#include "base/Model.h"
#include "fmu/FMU.h"
#include "powertrain/PowerTrain.h"
#include "powertrain/PowerTrainXWD.h"
#include "quantities/DDict.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>

struct tInfo;

enum { PTFMU_PARAM = 0, PTFMU_IN = 1, PTFMU_OUT = 2, PTFMU_INOUT = 3, PTFMU_GROUP = 4 };
enum { PTFMU_MAXDOCLINES = 6 };
enum { PTFMU_STEP_COMPONENT = 0, PTFMU_STEP_CYCLE = 1 };

/* One declaration: a parameter (offset into the configuration record), a port (offset into the
 * interface record), or a group of them (PTFMU_GROUP) that the fields of a sub-record make.
 * Count > 1 declares the first Count elements of an array one after the other, the name then
 * holding one "%i" (0, 1, ...) or "%s" (FL, FR, RL, RR) for the element; a group declares all its
 * rows for one element before the next, each row's name after the group's, its offset from the
 * element's. */
struct tPTFMUVar {
    const char*      Name;
    const char*      Unit;
    unsigned         Type;     /* DDT_Int or DDT_Double (DDT_Char for a one-byte flag) */
    int              Dir;      /* PTFMU_PARAM, _IN, _OUT, _INOUT, _GROUP */
    int              Offset;   /* bytes, of the first element */
    int              Count;    /* elements, at least 1 */
    int              Stride;   /* bytes from one element to the next */
    const tPTFMUVar* Rows;     /* PTFMU_GROUP: the sub-record's rows */
    int              nRows;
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

/* The four functions of a class X's proxy that only hand over to the shared ones: X_FMU_New
 * (with or without the suffix argument, as PTFMU.h declares it), X_FMU_Calc, X_FMU_Delete and
 * X_FMU_Register, which registers the three. PTFMU_PROXY_REST is the last three alone, for a
 * class with a New of its own. */
#define PTFMU_PROXY_REST(X, IFT, cls)                                                            \
    int  X##_FMU_Calc(void* inst, IFT* IF, double dt) { return ptFMU_Calc(inst, IF, dt); }       \
    void X##_FMU_Delete(void* inst) { ptFMU_Delete(inst); }                                      \
    void X##_FMU_Register(void) { ptFMU_Register(cls, &X##_FMU_New, &X##_FMU_Calc, &X##_FMU_Delete); }
#define PTFMU_PROXY(X, CfgT, IFT, cls)                                                                           \
    void* X##_FMU_New(tInfo* inf, CfgT* cfg, const char* key) { return ptFMU_New(cls, inf, cfg, key, nullptr); } \
    PTFMU_PROXY_REST(X, IFT, cls)
#define PTFMU_PROXY_SUFFIX(X, CfgT, IFT, cls)                                 \
    void* X##_FMU_New(tInfo* inf, CfgT* cfg, const char* key, const char* suffix) \
    {                                                                         \
        return ptFMU_New(cls, inf, cfg, key, suffix);                         \
    }                                                                         \
    PTFMU_PROXY_REST(X, IFT, cls)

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

/* A name fits its count: one "%i" or "%s" (at most four wheels) for an array, none for one field. */
consteval bool ptFMU_NameFits(const char* name, int count)
{
    int marks = 0;
    for (const char* c = name; *c; c++) {
        if (c[0] == '%' && (c[1] == 'i' || (c[1] == 's' && count <= 4)))
            marks++;
        else if (c[0] == '%')
            return false;
    }
    return count > 1 ? marks == 1 : marks == 0;
}

consteval const char* ptFMU_Name(const char* name, int count)
{
    if (!ptFMU_NameFits(name, count))
        throw "a name needs one %i or %s for an array's element and none for a single field";
    return name;
}

/* The group of a sub-record, refused at compile time when the field is not of the rows' record
 * type E. */
template <class E, class Field, size_t N>
consteval tPTFMUVar ptFMU_GroupOf(const char* name, size_t off, int count, const tPTFMUVar (&rows)[N])
{
    static_assert(std::is_same_v<std::remove_cvref_t<Field>, E>, "the rows are of another record type");
    return {ptFMU_Name(name, count), "", 0, PTFMU_GROUP, static_cast<int>(off), count, static_cast<int>(sizeof(E)),
            rows, static_cast<int>(N)};
}

#define PTFMU_FIELD(T, type, member) \
    ptFMU_Offset<decltype(std::declval<T&>().member), type>(offsetof(T, member))
#define PTFMU_PARAM(T, name, unit, type, member) \
    {ptFMU_Name(name, 1), unit, type, PTFMU_PARAM, PTFMU_FIELD(T, type, member), 1, 0, nullptr, 0}
#define PTFMU_PORT(T, name, unit, type, dir, member) \
    {ptFMU_Name(name, 1), unit, type, dir, PTFMU_FIELD(T, type, member), 1, 0, nullptr, 0}
/* The first n elements of an array: of scalars, or (with the rest of the path, ".Pos") one field
 * of each record. */
#define PTFMU_PARAMS(T, name, unit, type, array, n, ...) \
    {ptFMU_Name(name, n), unit, type, PTFMU_PARAM, PTFMU_FIELD(T, type, array[0] __VA_ARGS__), n, \
     static_cast<int>(sizeof(std::declval<T&>().array[0])), nullptr, 0}
#define PTFMU_PORTS(T, name, unit, type, dir, array, n, ...) \
    {ptFMU_Name(name, n), unit, type, dir, PTFMU_FIELD(T, type, array[0] __VA_ARGS__), n, \
     static_cast<int>(sizeof(std::declval<T&>().array[0])), nullptr, 0}
/* The rows (of record type E) for a sub-record, for the first n elements of an array of them, or
 * for the record itself (a share of another record's rows). */
#define PTFMU_SUB(T, name, E, member, rows) \
    ptFMU_GroupOf<E, decltype(std::declval<T&>().member)>(name, offsetof(T, member), 1, rows)
#define PTFMU_SUBS(T, name, E, array, n, rows) \
    ptFMU_GroupOf<E, decltype(std::declval<T&>().array[0])>(name, offsetof(T, array[0]), n, rows)
#define PTFMU_SHARE(E, rows) ptFMU_GroupOf<E, E>("", 0, 1, rows)
/* The record type of a member, for sub-records declared without a name of their own. */
#define PTFMU_TYPEOF(T, member) std::remove_cvref_t<decltype(std::declval<T&>().member)>

/* The machine and gearbox configurations that the control unit and the any-wheel powertrain
 * share. */
inline constexpr tPTFMUVar ptFMU_MachineCfg[] = {
    PTFMU_PARAM(tPTControlMachineCfg, "Level", "", DDT_Int, Level),
    PTFMU_PARAM(tPTControlMachineCfg, "Ratio", "", DDT_Double, Ratio),
    PTFMU_PARAM(tPTControlMachineCfg, "rotv_Mot_max", "rad/s", DDT_Double, rotv_Mot_max),
    PTFMU_PARAM(tPTControlMachineCfg, "rotv_Gen_max", "rad/s", DDT_Double, rotv_Gen_max),
};
inline constexpr tPTFMUVar ptFMU_GearBoxCfg[] = {
    PTFMU_PARAM(tPTControlGearBoxCfg, "GBKind", "", DDT_Int, GBKind),
    PTFMU_PARAM(tPTControlGearBoxCfg, "ClKind", "", DDT_Int, ClKind),
    PTFMU_PARAM(tPTControlGearBoxCfg, "nFGears", "", DDT_Int, nFGears),
    PTFMU_PARAM(tPTControlGearBoxCfg, "nBGears", "", DDT_Int, nBGears),
};
/* The wheels of the any-wheel drive line, as the drive line and the any-wheel powertrain see them. */
inline constexpr tPTFMUVar ptFMU_XWDWheelIn[] = {
    PTFMU_PORT(tPTXWDWheelIn, "rot", "rad", DDT_Double, PTFMU_IN, rot),
    PTFMU_PORT(tPTXWDWheelIn, "rotv", "rad/s", DDT_Double, PTFMU_IN, rotv),
};
inline constexpr tPTFMUVar ptFMU_XWDWheelOut[] = {
    PTFMU_PORT(tPTXWDWheelOut, "Inert_in", "kgm2", DDT_Double, PTFMU_OUT, Inert_in),
    PTFMU_PORT(tPTXWDWheelOut, "Trq_Drive", "Nm", DDT_Double, PTFMU_OUT, Trq_Drive),
    PTFMU_PORT(tPTXWDWheelOut, "Trq_Supp2WC", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2WC),
};

#endif
