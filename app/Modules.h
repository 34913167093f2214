/*
 * The modules the application calls, one row each, in the order of their New steps. A row
 * whose functions are NULL is the call point of a module not built yet: the phases skip it.
 * A module that arrives fills its row.
 */
#ifndef KS_APP_MODULES_H
#define KS_APP_MODULES_H

struct tAppModule {
    const char* Name;
    int  (*Init)(void);
    int  (*DeclQuants)(void);
    int  (*New)(void);            /* at every test-run start, start thread */
    int  (*Calc)(double dt);      /* once per model cycle */
    void (*Delete)(void);         /* at every test-run end, end thread */
    void (*End)(void);
    void (*Cleanup)(void);
    int  Code;                    /* failure code of the New and Calc chains */
};

enum tAppModuleIdx {
    AM_ADASRP,
    AM_Environment,
    AM_ExtInput,
    AM_TrfLights,
    AM_DrivMan,
    AM_Vehicle,        /* the vehicle glue: vehicle, trailer, brakes, powertrain */
    AM_Traffic,
    AM_Sensors,
    AM_VehicleControl,
    AM_Driver,
    AM_QuantAliases,
    AM_XCP,
    AM_CCP,
    AM_PlugIns,
    AM_nModules
};

extern tAppModule AppModules[AM_nModules];

/* StartSim hook: non-zero while the XCP master is starting an ECU. */
int App_XCPStartPending(void);

/* The generic plug-ins' call points around every direct-variable-access place (place number,
 * dt in s): the plug-in module fills them with its Plugins_CalcBefore and Plugins_CalcAfter;
 * NULL until then. */
typedef void (*tAppPlaceFunc)(int place, double dt);
extern tAppPlaceFunc AppPlugins_CalcBefore;
extern tAppPlaceFunc AppPlugins_CalcAfter;

#endif
