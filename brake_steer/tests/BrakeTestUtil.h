/* Helpers of the brake tests: the registered kinds, a vehicle data set from key/value pairs, and
 * a fixture with a four-wheeled car in Simulate, a fresh dictionary and the brake's defaults. */
#ifndef KS_BRAKE_STEER_TESTS_BRAKETESTUTIL_H
#define KS_BRAKE_STEER_TESTS_BRAKETESTUTIL_H

#include "brake_steer/Brake.h"
#include "brake_steer/BrakeKinds.h"
#include "brake_steer/TrBrake.h"
#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "fmu/FMU.h"
#include "records/CarRecord.h"
#include "records/EnvRecord.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "quantities/DVA.h"
#include "quantities/ExtInp.h"
#include "vehicle/Vehicle.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

/* What the test kinds saw and are told to do. */
struct tBrakeSpy {
    double PedalSeen = -1;          /* the pedal the kind or control unit got */
    uint32_t PhaseSeen = 0;         /* the car's simulation phase the kind "Fixed" ran in */
    int    nCalc = 0;
    bool   FailCalc = false;        /* the test kinds' Calc returns -1 */
    double Torque = 0;              /* Nm, what the torque kinds write */
};
inline tBrakeSpy BrakeSpy;

/* Brake kind "Fixed": every wheel Torque as service and Torque/10 as park brake torque. */
inline int fixedCalc(void*, tBrakeIF* B, double)
{
    BrakeSpy.PedalSeen = B->Pedal;
    BrakeSpy.PhaseSeen = Car.SimPhase;
    BrakeSpy.nCalc++;
    for (int i = 0; i < BRAKE_NWHEELS; i++) {
        B->Trq_WB[i] = BrakeSpy.Torque;
        B->Trq_PB[i] = BrakeSpy.Torque / 10;
    }
    return BrakeSpy.FailCalc ? -1 : 0;
}

/* HydBrakeSystem "TestSys": Torque at every wheel, fails on demand. */
inline char sysMarker;
inline void* testSysNew(tInfo*, tHydBrakeCfgIF*, const char*) { return &sysMarker; }
inline int testSysCalc(void*, tHydBrakeSystemIF* S, double)
{
    if (BrakeSpy.FailCalc)
        return -1;
    for (int i = 0; i < BRAKE_NWHEELS; i++)
        S->Trq_WB[i] = BrakeSpy.Torque;
    return 0;
}
inline void testSysDelete(void*) {}

/* HydBrakeControl "Spy": records the pedal, asks nCalc Nm of regenerative torque. "AirCtl"
 * turns its configuration into an air brake. */
inline char ctrlMarker;
inline void* spyCtrlNew(tInfo*, tHydBrakeCfgIF*, const char*) { return &ctrlMarker; }
inline void* airCtrlNew(tInfo*, tHydBrakeCfgIF* cfg, const char*)
{
    cfg->BrakeKind = BrakeKind_Air;
    return &ctrlMarker;
}
inline int spyCtrlCalc(void*, tHydBrakeControlIF* C, double)
{
    BrakeSpy.PedalSeen = C->Pedal;
    BrakeSpy.nCalc++;
    for (int i = 0; i < BRAKE_NWHEELS; i++)
        C->Trq_Reg_trg[i] = BrakeSpy.nCalc;
    return 0;
}
inline void spyCtrlDelete(void*) {}

/* Registers the brake kinds unless they are (a test of another suite may have emptied the
 * registry since). */
inline void registerBrakeKinds(void)
{
    if (Model_Lookup(ModelClass_Brake, "Fixed") != nullptr)
        return;
    Model_Init();
    Brake_Dummy_Register();
    Brake_Hyd_Register();
    HydBrakeSystem_PresDistrib_Register();
    HydBrakeControl_HydBasic_Register();
    HydBrakeControl_HydHIL_Register();

    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_CALC, &fixedCalc);
    Model_RegisterStd(ModelClass_Brake, "Fixed", &d);

    d = tModelClassDescr{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &testSysNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &testSysCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &testSysDelete);
    Model_RegisterStd(ModelClass_HydBrakeSystem, "TestSys", &d);
    HydBrakeSystem_TrPresDistrib_Register();

    d = tModelClassDescr{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &spyCtrlNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &spyCtrlCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &spyCtrlDelete);
    Model_RegisterStd(ModelClass_HydBrakeControl, "Spy", &d);
    Model_SetSlot(&d, MODEL_SLOT_NEW, &airCtrlNew);
    Model_RegisterStd(ModelClass_HydBrakeControl, "AirCtl", &d);
}

using tKeys = std::initializer_list<std::pair<const char*, const char*>>;

inline tInfo* infoWith(tKeys keys)
{
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "FileIdent", "Kestrion-Car 9");
    for (const auto& [k, v] : keys)
        InfoSetString(inf, k, v);
    return inf;
}

/* The demo-like hydraulic brake: PresDistrib, 100 bar at full pedal. */
inline tKeys hydBrakeKeys = {{"Brake.Kind", "Hyd"},
                             {"Brake.System.Kind", "PresDistrib 1"},
                             {"Brake.System.PedalAct2pMC", "100"},
                             {"Brake.System.pWB2Trq", "14 14 8 8"},
                             {"Brake.System.Park.Torque_max", "0 0 1000 1000"}};

struct BrakeFixture : ::testing::Test {
    tInfo* vhcl = nullptr;

    void SetUp() override
    {
        registerBrakeKinds();
        Log_Reset();
        ErrClass_ResetDefaults();
        DDict_Init();
        Vehicle_Init();
        Vehicle.nWheels = 4;
        SimCore.VhclClass = 1;
        SimCore.State = SCState_Simulate;
        Env.Temperature = 293.15;
        for (tExtInpChannel& ch : ExtInp_IF)
            ch = tExtInpChannel{};
        FMU_Cleanup();   /* Brake_Init declares the FMU proxies as at program start */
        Brake_Init();
        BrakeDisabled = 0;
        BrakeSpy = tBrakeSpy{};
    }
    void TearDown() override
    {
        Brake_Delete();
        for (tExtInpChannel& ch : ExtInp_IF)
            ch = tExtInpChannel{};
        Brake_HydSys_Ped2pMC = nullptr;
        DVA_ReleaseAll();
        DDict_Cleanup();
        for (int id : {InfoParamId_Brake, InfoParamId_BrakeSystem, InfoParamId_BrakeControl,
                       InfoParamId_TrBrakeSystem, InfoParamId_TrBrakeControl})
            InfoParam_Bind(id, nullptr);
        InfoDestroy(vhcl);
        Log_Reset();
    }
    /* A brake made from these keys; the result of Brake_New. */
    int make(tKeys keys, tKeys more = {})
    {
        vhcl = infoWith(keys);
        for (const auto& [k, v] : more)
            InfoSetString(vhcl, k, v);
        return Brake_New(vhcl);
    }
    /* n cycles of dt at the given pedal. */
    int run(int n, double dt, double pedal)
    {
        int rv = 0;
        for (int k = 0; k < n; k++) {
            Brake.Pedal = pedal;
            rv |= Brake_Calc(dt);
        }
        return rv;
    }
};

#endif
