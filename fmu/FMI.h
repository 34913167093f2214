/*
 * The C interface of FMI 1.0 co-simulation (stand-alone) and FMI 2.0 co-simulation: the types,
 * statuses, callback records and function types an importer needs. Written from the two
 * standards' text; the FMU's library exports the functions, this program only calls them through
 * the pointers the catalogue resolves. Used by the importer and by the test FMUs alike, so it is
 * plain C.
 */
#ifndef KS_COSIM_FMU_FMI_H
#define KS_COSIM_FMU_FMI_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------- FMI 2.0 ---------------- */

typedef void*        fmi2Component;
/* Belongs to the importer: the library just hands it back in the callbacks, which lets them find
   their own data. */
typedef void*        fmi2ComponentEnvironment;
typedef void*        fmi2FMUstate;
/* Identifies a variable only together with its base type, so a real and an integer may share a
   number. */
typedef unsigned int fmi2ValueReference;
typedef double       fmi2Real;
typedef int          fmi2Integer;
/* As wide as an int here but a single char in 1.0, so boolean arrays of the two versions cannot be
   exchanged by a cast. */
typedef int          fmi2Boolean;
typedef char         fmi2Char;
typedef const fmi2Char* fmi2String;
typedef char         fmi2Byte;

#define fmi2True  1
#define fmi2False 0

/* The library returns these as plain numbers, 0 for OK up to 5 for pending, so the order of the
   names is part of the binary interface. */
typedef enum { fmi2OK, fmi2Warning, fmi2Discard, fmi2Error, fmi2Fatal, fmi2Pending } fmi2Status;
/* The order matters here too: model exchange is 0 and co-simulation is 1. */
typedef enum { fmi2ModelExchange, fmi2CoSimulation } fmi2Type;

/* The message is a printf-style format and the remaining arguments fill it in, so it cannot be
   printed complete without them. */
typedef void  (*fmi2CallbackLogger)(fmi2ComponentEnvironment env, fmi2String instanceName, fmi2Status status,
                                    fmi2String category, fmi2String message, ...);
/* Follows calloc, with a count and an element size, and has to return zeroed memory or NULL. */
typedef void* (*fmi2CallbackAllocateMemory)(size_t nobj, size_t size);
typedef void  (*fmi2CallbackFreeMemory)(void* obj);
/* Concerns steps that returned pending and finish later; an importer that steps synchronously may
   leave it NULL. */
typedef void  (*fmi2StepFinished)(fmi2ComponentEnvironment env, fmi2Status status);

/* The library reads this record by position, so neither the order nor the types of the members may
   change. */
typedef struct {
    fmi2CallbackLogger         logger;
    fmi2CallbackAllocateMemory allocateMemory;
    fmi2CallbackFreeMemory     freeMemory;
    fmi2StepFinished           stepFinished;
    fmi2ComponentEnvironment   componentEnvironment;
} fmi2CallbackFunctions;

/* These are function types, not pointers. A resolved symbol is held as, for example,
   fmi2DoStepTYPE*, and the compiler then checks each call against the signature. */
typedef const char*   fmi2GetVersionTYPE(void);
/* The callbacks go in by pointer, and a library may keep that pointer, so the record should live
   as long as the instance. */
typedef fmi2Component fmi2InstantiateTYPE(fmi2String instanceName, fmi2Type fmuType, fmi2String fmuGUID,
                                          fmi2String fmuResourceLocation, const fmi2CallbackFunctions* functions,
                                          fmi2Boolean visible, fmi2Boolean loggingOn);
/* tolerance and stopTime carry meaning only when the flag in front of them is true. */
typedef fmi2Status fmi2SetupExperimentTYPE(fmi2Component c, fmi2Boolean toleranceDefined, fmi2Real tolerance,
                                           fmi2Real startTime, fmi2Boolean stopTimeDefined, fmi2Real stopTime);
typedef fmi2Status fmi2EnterInitializationModeTYPE(fmi2Component c);
typedef fmi2Status fmi2ExitInitializationModeTYPE(fmi2Component c);
typedef fmi2Status fmi2TerminateTYPE(fmi2Component c);
typedef void       fmi2FreeInstanceTYPE(fmi2Component c);
/* The step runs from the communication point over the step size: 2.0 and 0.01 ask for the results
   at 2.01. */
typedef fmi2Status fmi2DoStepTYPE(fmi2Component c, fmi2Real currentCommunicationPoint,
                                  fmi2Real communicationStepSize, fmi2Boolean noSetFMUStatePriorToCurrentPoint);
typedef fmi2Status fmi2CancelStepTYPE(fmi2Component c);
/* vr and value run in parallel with nvr entries each, and the caller provides both arrays:
   value[i] belongs to vr[i]. */
typedef fmi2Status fmi2GetRealTYPE(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Real value[]);
typedef fmi2Status fmi2SetRealTYPE(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                   const fmi2Real value[]);
typedef fmi2Status fmi2GetIntegerTYPE(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                      fmi2Integer value[]);
typedef fmi2Status fmi2SetIntegerTYPE(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                      const fmi2Integer value[]);
typedef fmi2Status fmi2GetBooleanTYPE(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                      fmi2Boolean value[]);
typedef fmi2Status fmi2SetBooleanTYPE(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                      const fmi2Boolean value[]);
/* The strings returned remain the library's own and may vanish with a later call, so the caller
   copies what it wants to keep. */
typedef fmi2Status fmi2GetStringTYPE(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                     fmi2String value[]);
typedef fmi2Status fmi2SetStringTYPE(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                     const fmi2String value[]);

/* ---------------- FMI 1.0 co-simulation ---------------- */

typedef void*        fmiComponent;
typedef unsigned int fmiValueReference;
typedef double       fmiReal;
typedef int          fmiInteger;
/* One byte per value, so a boolean array for 1.0 has to be built from chars and not from ints. */
typedef char         fmiBoolean;
typedef const char*  fmiString;

#define fmiTrue  1
#define fmiFalse 0

/* Same numbering as in 2.0, yet a separate type, so statuses of the two versions need an explicit
   conversion in C++. */
typedef enum { fmiOK, fmiWarning, fmiDiscard, fmiError, fmiFatal, fmiPending } fmiStatus;

/* The first argument is the component itself, where 2.0 passes the importer's environment pointer. */
typedef void  (*fmiCallbackLogger)(fmiComponent c, fmiString instanceName, fmiStatus status, fmiString category,
                                   fmiString message, ...);
typedef void* (*fmiCallbackAllocateMemory)(size_t nobj, size_t size);
typedef void  (*fmiCallbackFreeMemory)(void* obj);
typedef void  (*fmiStepFinished)(fmiComponent c, fmiStatus status);

/* There is no environment member as in 2.0, so a callback has to find its importer data by other
   means, such as the component or instance name. */
typedef struct {
    fmiCallbackLogger         logger;
    fmiCallbackAllocateMemory allocateMemory;
    fmiCallbackFreeMemory     freeMemory;
    fmiStepFinished           stepFinished;
} fmiCallbackFunctions;

/* Libraries of 1.0 export their functions with the model identifier as a prefix, so the symbol
   looked up is longer than the plain name. */
typedef const char*  fmiGetVersionTYPE(void);
/* the callback record is passed by value in 1.0 */
typedef fmiComponent fmiInstantiateSlaveTYPE(fmiString instanceName, fmiString fmuGUID, fmiString fmuLocation,
                                             fmiString mimeType, fmiReal timeout, fmiBoolean visible,
                                             fmiBoolean interactive, fmiCallbackFunctions functions,
                                             fmiBoolean loggingOn);
/* One call covers what 2.0 splits into setting up the experiment and entering and leaving
   initialization mode. */
typedef fmiStatus fmiInitializeSlaveTYPE(fmiComponent c, fmiReal tStart, fmiBoolean StopTimeDefined, fmiReal tStop);
typedef fmiStatus fmiTerminateSlaveTYPE(fmiComponent c);
typedef void      fmiFreeSlaveInstanceTYPE(fmiComponent c);
/* newStep tells the slave whether the previous step was accepted; false means that a step is being
   repeated. */
typedef fmiStatus fmiDoStepTYPE(fmiComponent c, fmiReal currentCommunicationPoint, fmiReal communicationStepSize,
                                fmiBoolean newStep);
typedef fmiStatus fmiCancelStepTYPE(fmiComponent c);
typedef fmiStatus fmiGetRealTYPE(fmiComponent c, const fmiValueReference vr[], size_t nvr, fmiReal value[]);
typedef fmiStatus fmiSetRealTYPE(fmiComponent c, const fmiValueReference vr[], size_t nvr, const fmiReal value[]);
typedef fmiStatus fmiGetIntegerTYPE(fmiComponent c, const fmiValueReference vr[], size_t nvr, fmiInteger value[]);
typedef fmiStatus fmiSetIntegerTYPE(fmiComponent c, const fmiValueReference vr[], size_t nvr,
                                    const fmiInteger value[]);
typedef fmiStatus fmiGetBooleanTYPE(fmiComponent c, const fmiValueReference vr[], size_t nvr, fmiBoolean value[]);
typedef fmiStatus fmiSetBooleanTYPE(fmiComponent c, const fmiValueReference vr[], size_t nvr,
                                    const fmiBoolean value[]);
/* As in 2.0, the returned pointers belong to the library and have to be copied to last. */
typedef fmiStatus fmiGetStringTYPE(fmiComponent c, const fmiValueReference vr[], size_t nvr, fmiString value[]);
typedef fmiStatus fmiSetStringTYPE(fmiComponent c, const fmiValueReference vr[], size_t nvr,
                                   const fmiString value[]);

#ifdef __cplusplus
}
#endif

#endif
