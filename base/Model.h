/*
 * The model-class registry: exchangeable model kinds (tire models, brake systems, powertrain
 * components, ...) are rows of descriptors, registered by class and kind name at program start
 * and looked up by the value of a parameter key ("kind [version]") at each test-run start.
 *
 * Threads: kinds register in the register phase of the main thread; lookups happen later, in the
 * test-run start. The registry takes no lock, so registering while another thread looks up is
 * not allowed.
 *
 * Descriptor slots: slots 1..4 have the same meaning in every class (New, Calc, Delete,
 * DeclQuants); the others are class-specific, and the tire class keeps an integer in slot 9
 * (OwnRoadContact). A slot therefore is a union of a function pointer and an integer. Store an
 * operation with Model_SetSlot and read it back with Model_SlotFunc of the very same function
 * type: calling through another type is undefined (and trapped by the sanitizer build). The
 * common typedefs below are the types every kind uses for Calc, Delete, DeclQuants and the
 * parameters-changed check; New differs between classes (the tire New takes five arguments), so
 * tModelNewFunc is only the common three-argument form.
 */
#ifndef KS_CORE_MODEL_H
#define KS_CORE_MODEL_H

#include <cstdint>

struct tInfo;

/* Model classes 1..45. Unnamed numbers (29, 38, 44, 45) are free; ModelClass_Name gives
 * "ModelClass_<n>" for them. */
enum tModelClass {
    ModelClass_Environment = 1,
    ModelClass_PTEngineCU = 2,
    ModelClass_PTEngine = 3,
    ModelClass_PTMotorCU = 4,
    ModelClass_PTMotor = 5,
    ModelClass_PTTransmCU = 6,
    ModelClass_PTClutch = 7,
    ModelClass_PTGearBox = 8,
    ModelClass_PTDriveLine = 9,
    ModelClass_PTDriveLineXWD = 10,
    ModelClass_PowerTrain = 11,
    ModelClass_PowerTrainXWD = 12,
    ModelClass_PTControl = 13,
    ModelClass_PTControlOSM = 14,
    ModelClass_PTGenCoupling = 15,
    ModelClass_PTBatteryCU = 16,
    ModelClass_PTBattery = 17,
    ModelClass_PTPowerSupply = 18,
    ModelClass_Steering = 19,
    ModelClass_Tire = 20,
    ModelClass_TireCPMod = 21,
    ModelClass_Aero = 22,
    ModelClass_SuspExtFrcs = 23,
    ModelClass_SuspEF_Spring = 24,
    ModelClass_SuspEF_Damper = 25,
    ModelClass_SuspEF_Buffer = 26,
    ModelClass_SuspEF_Stabi = 27,
    ModelClass_GenericPlugin = 28,
    ModelClass_UserDriver = 30,
    ModelClass_TrfFollow = 31,
    ModelClass_VehicleControl = 32,
    ModelClass_VhclOperator = 33,
    ModelClass_PTCruiseIF = 34,
    ModelClass_Brake = 35,
    ModelClass_HydBrakeSystem = 36,
    ModelClass_HydBrakeControl = 37,
    ModelClass_AirBrakeControl = 39,
    ModelClass_SuspKnC = 40,
    ModelClass_SuspKnC_Kin = 41,
    ModelClass_SuspKnC_Com = 42,
    ModelClass_Vehicle = 43,
    ModelClass_First = 1,
    ModelClass_Last = 45
};

/* ---------------- Descriptor ---------------- */

enum { MODEL_NSLOTS = 10 };

/* Slot numbers (1-based, as the class documentation counts them). */
enum {
    MODEL_SLOT_NEW = 1,
    MODEL_SLOT_CALC = 2,
    MODEL_SLOT_DELETE = 3,
    MODEL_SLOT_DECLQUANTS = 4
};

typedef void (*tModelFunc)(void);   /* a slot's operation, cast to its real type before a call */

union tModelSlot {
    tModelFunc Func;   /* NULL: the kind has no such operation */
    intptr_t   Int;    /* class-specific integers (tire: OwnRoadContact in slot 9) */
};

struct tModelClassDescr {
    int        Version;         /* <= 0 is registered as 1 */
    int        CompatVersion;   /* oldest parameter version still read; <= 0: the version */
    tModelSlot Slot[MODEL_NSLOTS];   /* slot n is Slot[n-1] */
};

typedef void* (*tModelNewFunc)(tInfo* inf, void* cfg, const char* key);   /* instance or NULL */
typedef int   (*tModelCalcFunc)(void* inst, void* IF, double dt);          /* 0 or negative */
typedef void  (*tModelDeleteFunc)(void* inst);
typedef void  (*tModelDeclQuantsFunc)(void* inst);                         /* inst NULL: once */
typedef int   (*tModelParamsChangedFunc)(void* inst);                      /* 1: reload needed */

template <class F>
inline void Model_SetSlot(tModelClassDescr* d, int slot, F* fn)
{
    d->Slot[slot - 1].Func = reinterpret_cast<tModelFunc>(fn);
}
template <class F>
inline F* Model_SlotFunc(const tModelClassDescr* d, int slot)
{
    return reinterpret_cast<F*>(d->Slot[slot - 1].Func);
}
inline void     Model_SetSlotInt(tModelClassDescr* d, int slot, intptr_t v) { d->Slot[slot - 1].Int = v; }
inline intptr_t Model_SlotInt(const tModelClassDescr* d, int slot) { return d->Slot[slot - 1].Int; }

/* The common slots in their common types. */
inline tModelNewFunc Model_NewFunc(const tModelClassDescr* d)
{
    return reinterpret_cast<tModelNewFunc>(d->Slot[MODEL_SLOT_NEW - 1].Func);
}
inline tModelCalcFunc Model_CalcFunc(const tModelClassDescr* d)
{
    return reinterpret_cast<tModelCalcFunc>(d->Slot[MODEL_SLOT_CALC - 1].Func);
}
inline tModelDeleteFunc Model_DeleteFunc(const tModelClassDescr* d)
{
    return reinterpret_cast<tModelDeleteFunc>(d->Slot[MODEL_SLOT_DELETE - 1].Func);
}
inline tModelDeclQuantsFunc Model_DeclQuantsFunc(const tModelClassDescr* d)
{
    return reinterpret_cast<tModelDeclQuantsFunc>(d->Slot[MODEL_SLOT_DECLQUANTS - 1].Func);
}

/* ---------------- Registry ---------------- */

/* Registration flags, handed back by Model_LookupFlags to the readers of a kind's parameters. */
enum {
    MODEL_FLAG_STD = 1,      /* a separate parameter file must carry the product's version */
    MODEL_FLAG_ANYVER = 2    /* ... any version is accepted */
};

/* Registers kind name of class cls with a copy of *descr, then calls its DeclQuants once with
 * NULL. 0; -2 for a class outside 1..45; -4 when the kind is registered in that class with an
 * overlapping version range. Both errors are logged. */
int Model_Register(int cls, const char* name, const tModelClassDescr* descr, int flags);
int Model_RegisterStd(int cls, const char* name, const tModelClassDescr* descr);        /* flags 1 */
int Model_RegisterStdAnyVer(int cls, const char* name, const tModelClassDescr* descr);  /* flags 3 */
int Model_RegisterUser(int cls, const char* name, const tModelClassDescr* descr);       /* flags 0 */

/* The descriptor of kind value "kind [version]": version 0 or none matches any registered
 * version, another one a registration whose CompatVersion..Version holds it; the latest
 * registration wins. Without a match the class's FMU proxy (when the FMU lookup is installed and
 * finds an FMU of that kind; its flags are 0), else NULL. Logs nothing. The pointer stays valid
 * until Model_Cleanup. */
const tModelClassDescr* Model_Lookup(int cls, const char* value);
/* The same, also giving the registration flags in *flags (untouched when nothing is found). */
const tModelClassDescr* Model_LookupFlags(int cls, const char* value, int* flags);

/* The FMU import answers lookups that no compiled kind matched; NULL (the default) answers none. */
typedef const tModelClassDescr* (*tModelFMULookupFunc)(int cls, const char* kind);
void Model_SetFMULookup(tModelFMULookupFunc fn);
/* The FMU import's module init and cleanup, called by Model_Init and Model_Cleanup. */
void Model_SetFMUInitCleanup(void (*init)(void), void (*cleanup)(void));

/* The class name; "ModelClass_<n>" (per-thread buffer) for a number without a name. */
const char* ModelClass_Name(int cls);
/* The class number of a name (exact comparison), 0 when no class has it. */
int ModelClass_FromName(const char* name);

/* The parameters-changed check of kinds that read no further files: never a change. */
int ParamsChanged_IgnoreCheck(void* inst);

void Model_Init(void);      /* empty registry; FMU init; before any kind registers */
void Model_Cleanup(void);   /* forgets every kind; FMU cleanup */

#endif
