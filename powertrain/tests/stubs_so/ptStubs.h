/*
 * The scripts of the stand-in CRUISE and GT link libraries of the coupling tests: a test loads
 * the stand-in itself (so that its state outlives the coupling's unload), takes the script
 * record from the export "CruiseStub_Script" or "GTStub_Script", sets what the library shall
 * answer and reads back what it was given.
 */
#ifndef KS_POWERTRAIN_TESTS_STUBS_SO_PTSTUBS_H
#define KS_POWERTRAIN_TESTS_STUBS_SO_PTSTUBS_H

#include <cstdint>

enum { STUB_MAXPORTS = 20, STUB_NSIG = 100, STUB_MAXLIST = 120, STUB_MAXVALS = 16, STUB_MAXROWS = 8 };

struct tCruiseStubSignal {
    int  Num;
    int  Active;
    int  IsInt;           /* inputs: an int value instead of a double; outputs: the int flag */
    int  NoValue;         /* neither value pointer nor flag */
    char Name[64];
    char Unit[10];
};

struct tCruiseStubPort {
    char Name[64];
    int  nIn, nOut;       /* a count above STUB_MAXLIST is written as it is, the list stays short */
    tCruiseStubSignal In[STUB_MAXLIST], Out[STUB_MAXLIST];
    double InVals[STUB_NSIG];      /* what Operate writes into the port's input-value area */
    double OutSeen[STUB_NSIG];     /* the port's output-value area at the last Operate */
};

struct tCruiseStubNamedValue {
    char   Name[32];
    double Value;
    int    Rc;            /* GetValue's answer for it */
};

struct tCruiseStubScript {
    /* answers */
    char   Version[64];
    int    RcStartUp, RcInitialize, RcOperate, RcPublish, RcSetIni, RcReleaseMemory;
    int    NoLoadInterface;      /* LoadInterface gives NULL */
    int    nPorts;
    tCruiseStubPort Ports[STUB_MAXPORTS];
    int    nIFValues;            /* values of the component "ZOR_IF_KS" */
    tCruiseStubNamedValue IFValues[STUB_MAXVALS];
    int    RcIFComponents;       /* GetMap of "ZOR_IF_KS" component numbers */
    int    nGearRows;            /* rows of "GB_RATIO_TABLE_KS", -1: the map fails */
    double GearRows[STUB_MAXROWS][2];
    int    nHubs;
    double HubPos[4];            /* "EINBAUORT" of each hub */
    int    nGroups;              /* energy-flow groups, two variables each */
    /* what the library was given */
    char   Project[512];
    int    nStartUp, nInitialize, nOperate, nPublish, nExit, nLoads;
    double LastOperateArg;
    int    nIniSet;
    double HubInertia[4];        /* "TRAEGHEITSMOMENT" per hub */
    double InitialCharge[2];     /* "ANFANGSLADUNG" of BATTERIE and BATTERIE_1, -1 when not set */
    int    nUnreleased;          /* GetMap results not given back */
};

struct tGTStubScript {
    char   Version[32];
    int    RcInitialize;         /* 1 success */
    int    RcFileCheck;          /* 1 accepted */
    int    RcStartup;
    int    RcAdvance, RcUpdate;
    int    nIn, nOut;
    char   InName[8][32];        /* names of inputs 101.. */
    char   OutName[8][32];
    int    BrakeLoc, DriverLoc, StartWithSST, PTKind, GBKind, nFGears;
    double FGears[8];
    double BGear, iDiff, RotvMax, RotvIdle, VMax;
    double OutVals[128];         /* what gtUpdate writes, by index */
    /* what the library was given */
    char   Params[128];
    int    nParams;
    char   LinkEnv[128];         /* GTSUITE_ARGS_GTLINK at gtStartup_2 */
    int    nAdvance, nFinalAdvance, nSlClose, nCheckBack, nShutDown, nUpdate;
    double LastIn[128];          /* the inputs of the last advance */
};

#endif
