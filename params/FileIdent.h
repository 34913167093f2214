/*
 * File identities, the parameters of model classes, and the bindings of parameter objects to
 * the program's parameter-file ids.
 *
 * Every parameter file begins with the key FileIdent = "Kestrion-<kind> <version>"; the
 * parameters of a model kind are either a separate file "Kestrion-<Class>-<kind> <version>"
 * named by "<prefix>.FName", or the value "<kind> [<version>]" of "<prefix>.Kind". The checks log
 * their own errors (EC_Init) with the file name in front.
 *
 * Kind names come in a per-thread buffer that the next check overwrites; copy them.
 */
#ifndef KS_PARAMS_FILEIDENT_H
#define KS_PARAMS_FILEIDENT_H

#include "base/Model.h"
#include "params/Info.h"

#define FILEIDENT_PRODUCT "Kestrion"
enum { FILEIDENT_STD_VERSION = 9 };   /* version of separate files of kinds registered "Std" */

/* "Kestrion-<kind> <version>" with lo <= version <= hi (lo == hi: exactly; a bound < 0: none).
 * A kind ending in '*' accepts any ending ("SuspKnC-*"). 0, or -1 after the error. */
int FileIdent_Check(tInfo* inf, const char* kind, int lo, int hi, int* ver);
/* key NULL, "" or "FileIdent": the kind of "Kestrion-<Class>-<kind> <version>"; another key:
 * the kind of the value "<kind> [<version>]" of that key (or of key + ".Kind"). lo = hi = -1
 * accept any version. The kind name, or NULL after the error. */
const char* FileIdent_CheckModelclass(tInfo* inf, int cls, const char* key, int lo, int hi, int* ver);
/* The kind of the value of prefix + ".Kind" (def when that is missing or empty). */
const char* FileIdent_CheckKind(tInfo* inf, const char* prefix, const char* def, int lo, int hi, int* ver);
/* The variant of "Kestrion-<kind>-<variant> <version>". */
const char* FileIdent_CheckVariant(tInfo* inf, const char* kind, int lo, int hi, int* ver);
/* The separate file named by prefix + ".FName", read from the folder "VehicleControl" (prefixes
 * beginning "VehicleControl"), "UserDriver" ("DrivMan.UserDriver") or "Misc" of the data search
 * directories (see InfoFindFile); inf itself when there is no such name. NULL when both that key
 * and prefix + ".Kind" are set, or the file cannot be read. A new object belongs to the caller. */
tInfo* FileIdent_FindSeparateFile(tInfo* inf, const char* prefix);

struct tIdentifiedParams {
    tInfo*      Info;           /* where the kind's parameters are */
    int         SeparateFile;   /* 1: Info was read from a separate file (the caller's) */
    int         Version;        /* -1: none given */
    const char* KindName;       /* NULL when not identified; valid for the whole run */
};

/* Finds the parameters of a model class: a separate file (prefix + ".FName"), else the kind value
 * prefix + ".Kind" of inf, else def ("kind version"). Returns ip->Info; NULL when the separate
 * file cannot be read or both keys are set. ip->KindName is NULL after "%s: Missing parameter
 * '%s'", "%s: Illegal value for key '%s'" or a file-identity error; the separate file of a kind
 * registered with Model_RegisterStd must have version 9. */
tInfo* Vehicle_IdentifyParams(tIdentifiedParams* ip, tInfo* inf, int cls, const char* prefix, const char* def);
tInfo* Testrun_IdentifyParams(tIdentifiedParams* ip, tInfo* inf, int cls, const char* prefix, const char* def);

/* ---------------- Bindings ---------------- */

/* The parameter-file ids: X(name, id, model class or 0). The one table of them. */
#define INFOPARAM_IDS(X)                                            \
    X(Environment, 0, ModelClass_Environment)                       \
    X(Road, 1, 0)                                                   \
    X(VehicleControl, 2, ModelClass_VehicleControl)                 \
    X(VhclOperator, 3, ModelClass_VhclOperator)                     \
    X(Vehicle, 4, 0)                                                \
    X(VehicleExtraData, 5, 0)                                       \
    X(Aero, 6, ModelClass_Aero)                                     \
    X(Brake, 7, ModelClass_Brake)                                   \
    X(BrakeSystem, 8, ModelClass_HydBrakeSystem)                    \
    X(BrakeControl, 9, ModelClass_HydBrakeControl)                  \
    X(Steering, 10, ModelClass_Steering)                            \
    X(SuspF, 11, ModelClass_SuspKnC)                                \
    X(SuspR, 12, ModelClass_SuspKnC)                                \
    X(SuspR2, 13, ModelClass_SuspKnC)                               \
    X(SuspF2, 14, ModelClass_SuspKnC)                               \
    X(SuspExtFrcs, 15, ModelClass_SuspExtFrcs)                      \
    X(SuspEF_Spring, 16, ModelClass_SuspEF_Spring)                  \
    X(SuspEF_Damper, 17, ModelClass_SuspEF_Damper)                  \
    X(SuspEF_Buffer, 18, ModelClass_SuspEF_Buffer)                  \
    X(SuspEF_Stabi, 19, ModelClass_SuspEF_Stabi)                    \
    X(TireFL, 20, ModelClass_Tire)                                  \
    X(TireFR, 21, ModelClass_Tire)                                  \
    X(TireRL, 22, ModelClass_Tire)                                  \
    X(TireRR, 23, ModelClass_Tire)                                  \
    X(TireRL2, 24, ModelClass_Tire)                                 \
    X(TireRR2, 25, ModelClass_Tire)                                 \
    X(TireFL2, 26, ModelClass_Tire)                                 \
    X(TireFR2, 27, ModelClass_Tire)                                 \
    X(PTControl, 28, ModelClass_PTControl)                          \
    X(PTControlOSM, 29, ModelClass_PTControlOSM)                    \
    X(PowerTrain, 30, ModelClass_PowerTrain)                        \
    X(PTEngineCU, 32, ModelClass_PTEngineCU)                        \
    X(PTEngine, 33, ModelClass_PTEngine)                            \
    X(PTMotorCU, 34, ModelClass_PTMotorCU)                          \
    X(PTISG, 35, ModelClass_PTMotor)                                \
    X(PTMotor0, 36, ModelClass_PTMotor)                             \
    X(PTMotor1, 37, ModelClass_PTMotor)                             \
    X(PTMotor2, 38, ModelClass_PTMotor)                             \
    X(PTMotor3, 39, ModelClass_PTMotor)                             \
    X(PTGearBoxM, 40, ModelClass_PTGearBox)                         \
    X(PTGearBoxM1, 41, ModelClass_PTGearBox)                        \
    X(PTGearBoxM2, 42, ModelClass_PTGearBox)                        \
    X(PTGearBoxM3, 43, ModelClass_PTGearBox)                        \
    X(PTTransmCU, 44, ModelClass_PTTransmCU)                        \
    X(PTClutch, 45, ModelClass_PTClutch)                            \
    X(PTGearBox, 46, ModelClass_PTGearBox)                          \
    X(PTGenCoupling_Front, 47, ModelClass_PTGenCoupling)            \
    X(PTGenCoupling_Rear, 48, ModelClass_PTGenCoupling)             \
    X(PTGenCoupling_Center, 49, ModelClass_PTGenCoupling)           \
    X(PTGenCoupling_Rear2, 50, ModelClass_PTGenCoupling)            \
    X(PTGenCoupling_Front2, 51, ModelClass_PTGenCoupling)           \
    X(PTGenCoupling_HangOn, 52, ModelClass_PTGenCoupling)           \
    X(PTGenCoupling_CenterFront, 53, ModelClass_PTGenCoupling)      \
    X(PTGenCoupling_CenterRear, 54, ModelClass_PTGenCoupling)       \
    X(PTDriveLine, 55, ModelClass_PTDriveLine)                      \
    X(PTGearBoxM4, 56, ModelClass_PTGearBox)                        \
    X(PTGearBoxM5, 57, ModelClass_PTGearBox)                        \
    X(PTGearBoxM6, 58, ModelClass_PTGearBox)                        \
    X(PTGearBoxM7, 59, ModelClass_PTGearBox)                        \
    X(PTBatteryCU, 60, ModelClass_PTBatteryCU)                      \
    X(PTPowerSupply, 61, ModelClass_PTPowerSupply)                  \
    X(UserDriver, 67, ModelClass_UserDriver)                        \
    X(TrAero, 71, ModelClass_Aero)                                  \
    X(TrBrake, 72, ModelClass_Brake)                                \
    X(TrBrakeSystem, 73, ModelClass_HydBrakeSystem)                 \
    X(TrBrakeControl, 74, ModelClass_HydBrakeControl)               \
    X(TrSuspF, 75, ModelClass_SuspKnC)                              \
    X(TrSuspR, 76, ModelClass_SuspKnC)                              \
    X(TrSuspM, 77, ModelClass_SuspKnC)                              \
    X(TrSuspExtFrcs, 78, ModelClass_SuspExtFrcs)                    \
    X(TrSuspEF_Spring, 79, ModelClass_SuspEF_Spring)                \
    X(TrSuspEF_Damper, 80, ModelClass_SuspEF_Damper)                \
    X(TrSuspEF_Buffer, 81, ModelClass_SuspEF_Buffer)                \
    X(TrSuspEF_Stabi, 82, ModelClass_SuspEF_Stabi)                  \
    X(TrTireFL, 83, ModelClass_Tire)                                \
    X(TrTireFR, 84, ModelClass_Tire)                                \
    X(TrTireRL, 85, ModelClass_Tire)                                \
    X(TrTireRR, 86, ModelClass_Tire)                                \
    X(TrTireML, 87, ModelClass_Tire)                                \
    X(TrTireMR, 88, ModelClass_Tire)                                \
    X(Tr2Aero, 90, ModelClass_Aero)                                 \
    X(Tr2Brake, 91, ModelClass_Brake)                               \
    X(Tr2BrakeSystem, 92, ModelClass_HydBrakeSystem)                \
    X(Tr2BrakeControl, 93, ModelClass_HydBrakeControl)              \
    X(Tr2SuspF, 94, ModelClass_SuspKnC)                             \
    X(Tr2SuspR, 95, ModelClass_SuspKnC)                             \
    X(Tr2SuspM, 96, ModelClass_SuspKnC)                             \
    X(Tr2SuspExtFrcs, 97, ModelClass_SuspExtFrcs)                   \
    X(Tr2SuspEF_Spring, 98, ModelClass_SuspEF_Spring)               \
    X(Tr2SuspEF_Damper, 99, ModelClass_SuspEF_Damper)               \
    X(Tr2SuspEF_Buffer, 100, ModelClass_SuspEF_Buffer)              \
    X(Tr2SuspEF_Stabi, 101, ModelClass_SuspEF_Stabi)                \
    X(Tr2TireFL, 102, ModelClass_Tire)                              \
    X(Tr2TireFR, 103, ModelClass_Tire)                              \
    X(Tr2TireRL, 104, ModelClass_Tire)                              \
    X(Tr2TireRR, 105, ModelClass_Tire)                              \
    X(Tr2TireML, 106, ModelClass_Tire)                              \
    X(Tr2TireMR, 107, ModelClass_Tire)                              \
    X(Radar_AntGain, 109, 0)                                        \
    X(USonicRSI_SLobe, 110, 0)                                      \
    X(LidarRSI_Beams, 111, 0)                                       \
    X(RadarRSI_AntGain, 112, 0)                                     \
    X(RSI_MatLib, 113, 0)

enum tInfoParamId {
#define INFOPARAM_ENUM(name, id, cls) InfoParamId_##name = id,
    INFOPARAM_IDS(INFOPARAM_ENUM)
#undef INFOPARAM_ENUM
    InfoParamId_None = -1,
    InfoParamId_Max = 113
};

/* Binds inf (NULL: none) to id and tags it with the id's name; the object previously bound and
 * owned by the id is destroyed unless another id also holds it. id -1: nothing happens. 0, or -1
 * with "InfoParam_Bind(): Invalid file id %d". */
int InfoParam_Bind(int id, tInfo* inf);
/* The binding becomes the owner of its object, unless another id owns it already. -1 ignored. */
int InfoParam_MarkForDeletion(int id);
/* The object bound to the id, NULL when none (or the id is invalid). */
tInfo* InfoParam_GetBound(int id);
/* Records the kind (a copy of its descriptor) and instance working with the id's parameters. */
int InfoParam_GetModelDescr(int id, const tModelClassDescr* descr, void* inst);
/* The recorded kind's parameters-changed operation with the recorded instance: 1 when files it
 * read besides its parameter file changed; 0 without a recorded kind. */
int InfoParam_CheckParamsChanged(int id);
/* Reads a file into a new object bound to id and owned by the binding; NULL (and logged) when
 * it cannot be read. */
tInfo* InfoParam_Read(int id, const char* path, const char* label);

/* ---------------- Simulation parameters ---------------- */

/* The simulation parameter file (the core reads it and sets this). */
extern tInfo* SimParameters;
/* 1 when "DataDict.AddQuants" of the simulation parameters lists name (or "*") among its words. */
int SimParam_IsAddQuant(const char* name);

#endif
