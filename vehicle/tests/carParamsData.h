/* The car's parameter reader on a data set built in code: the keys of the rigid default vehicle
 * data set that the reader needs (body, carriers, wheels, hitch, linear suspensions), with an
 * empty simulation parameter file and test run, and the reset that the car's New does before
 * reading. For the parameter tests and the reader's benchmark. */
#ifndef KS_VEHICLE_TESTS_CARPARAMSDATA_H
#define KS_VEHICLE_TESTS_CARPARAMSDATA_H

#include "base/Model.h"
#include "core/SimCore.h"
#include "core/VhclHelpers.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/Car.h"
#include "vehicle/CarParams.h"
#include "vehicle/Mount.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/Suspension.h"
#include "vehicle/Vehicle.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace carparams {

inline void setText2(tInfo* inf, const std::string& key, const char* l0, const char* l1)
{
    const char* lines[] = {l0, l1, nullptr};
    InfoSetText(inf, key.c_str(), lines);
}

/* Carriers and wheels of the four corners at x front/rear, y +-halfTrack, z 0.298. */
inline void writeCorners(tInfo* inf, double xFront = 1.9, double xRear = 0.1,
                         double halfTrack = 1.0)
{
    static const char* const sn[4] = {"fl", "fr", "rl", "rr"};
    for (const char* part : {"WheelCarrier", "Wheel"})
        for (int i = 0; i < 4; i++) {
            char key[64], pos[64];
            std::snprintf(pos, sizeof pos, "%g %g 0.298", i < 2 ? xFront : xRear,
                          i & 1 ? -halfTrack : halfTrack);
            std::snprintf(key, sizeof key, "%s.%s.mass", part, sn[i]);
            InfoSetString(inf, key, "20");
            std::snprintf(key, sizeof key, "%s.%s.pos", part, sn[i]);
            InfoSetString(inf, key, pos);
            std::snprintf(key, sizeof key, "%s.%s.I", part, sn[i]);
            InfoSetString(inf, key, part[5] == 'C' ? "0.3 0.3 0.3" : "0.4 1.0 0.4");
        }
}

inline void writeSuspension(tInfo* inf, const std::string& S)
{
    auto set = [&](const char* k, const char* v) { InfoSetString(inf, (S + k).c_str(), v); };
    set("Kin.N", "1");
    set("Kin.0.Kind", "Linear2D");
    set("Kin.0.L.InputSide", "left");
    set(S == "SuspF." ? "Kin.0.L.tx" : "Kin.0.L.dtx", "0     0     0");
    set("Kin.0.L.ty", "0     0     0");
    set("Kin.0.L.tz", "0     1     0");
    set("Kin.0.L.rx", "0.01  0     0");
    set("Kin.0.L.ry", "0     0     0");
    set("Kin.0.L.rz", S == "SuspF." ? "0.003 0.035 5" : "0.003 0.035 0");
    for (const char* l : {"Kin.0.L.lSpring", "Kin.0.L.lDamp", "Kin.0.L.lBuf", "Kin.0.L.lStabi"})
        set(l, "0.15 -1.0 0.0");
    set("Com.N", "0");
    set("Com.0.Kind", "");
    set("Spring.Amplify", "1");
    set("Spring.l0", "0.1");
    for (const char* e : {"Spring", "Buf_Pull", "Buf_Push", "Damp_Pull", "Damp_Push"})
        setText2(inf, S + e, "0.0\t0.0", "1.0\t24000.0");
    set("Buf_Pull.tz0", "-0.02");
    set("Buf_Pull.Amplify", "1");
    set("Buf_Push.tz0", "0.02");
    set("Buf_Push.Amplify", "1");
    set("Damp_Pull.Amplify", "1");
    set("Damp_Push.Amplify", "1");
    set("Stabi.Amplify", "1");
    set("Stabi", "10000");
}

/* The rigid default car: 1000 kg body at (1, 0, 0.7), axles at x 1.9 and 0.1, track 2 m. */
inline void writeDataSet(tInfo* inf)
{
    InfoSetString(inf, "FileIdent", "Kestrion-Car 9");
    InfoSetString(inf, "Body.mass", "1000");
    InfoSetString(inf, "Body.pos", "  1.0    0.0    0.7");
    InfoSetString(inf, "Body.I", "300.0 2000.0 2000.0");
    writeCorners(inf);
    InfoSetString(inf, "Hitch.pos", "  0.0  0   0.4");
    InfoSetString(inf, "Aero.Kind", "");
    writeSuspension(inf, "SuspF.");
    writeSuspension(inf, "SuspR.");
}

/* What the car's reset does before the reader runs: a zeroed car with its tables wired and
 * fresh frames. */
inline void resetCar(void)
{
    Car_ResetParams();
    CarSusp_DeleteExtFrcs();
    Mount_DeleteFrcElems();
    BodyFrame_DeleteAll();
    std::memset(&car, 0, sizeof car);
    std::memset(&Car, 0, sizeof Car);
    tSuspAxle* axles[4] = {&car.AxleF, &car.AxleR, &car.AxleR2, &car.AxleF2};
    for (int a = 0; a < 4; a++) {
        car.Axle[a] = axles[a];
        car.Corner[2 * a] = &axles[a]->Main;
        car.Corner[2 * a + 1] = &axles[a]->Opp;
    }
    CarCorner_Init();
    for (int i = 0; i < CAR_NWHEELS; i++) {
        car.Corner[i]->kinIF.SuspNo = i;
        car.Corner[i]->knc.Cfg = &car.Corner[i]->kinIF;
    }
    for (int i = 0; i < 9; i++)
        car.Fr1.Tr2Fr0[i] = car.Fr1B.Tr2Fr0[i] = i % 4 == 0 ? 1.0 : 0.0;
}

/* The process state of one reader run; restores what it changed when it ends. */
class ReadEnv {
public:
    ReadEnv()
    {
        Model_Init();
        SuspKnC_RegisterAll();
        Vehicle_Init();
        Vehicle.nWheels = 4;
        Vehicle_nAxle = 0;
        VehicleModelId = 0;
        SimCore.VhclReloaded = 1;
        AppStartInfo.ModelCheck = 0;
        BodyFrame_Init();
        oldSim = SimCore.SimParam;
        oldTr = SimCore.TestRunInf;
        SimCore.SimParam = sim = InfoCreate();
        SimCore.TestRunInf = tr = InfoCreate();
        vhcl = InfoCreate();
        writeDataSet(vhcl);
        resetCar();
    }
    ~ReadEnv()
    {
        resetCar();
        /* the aerodynamics bound the data set, which ends here */
        InfoParam_Bind(InfoParamId_Aero, nullptr);
        BodyFrame_Cleanup();
        InfoDestroy(vhcl);
        InfoDestroy(sim);
        InfoDestroy(tr);
        SimCore.SimParam = oldSim;
        SimCore.TestRunInf = oldTr;
        SimCore.VhclReloaded = 0;
        tInfo* none = InfoCreate();
        RefPointInputSystem_Read(none, car.RefPointInputSystem);
        InfoDestroy(none);
        std::memset(&car, 0, sizeof car);
        std::memset(&Car, 0, sizeof Car);
        Vehicle_Init();
        Vehicle_nAxle = 0;
        VehicleModelId = 0;
        Model_Cleanup();
    }
    ReadEnv(const ReadEnv&) = delete;
    ReadEnv& operator=(const ReadEnv&) = delete;

    tInfo* vhcl = nullptr;
    tInfo* sim = nullptr;
    tInfo* tr = nullptr;

private:
    tInfo* oldSim = nullptr;
    tInfo* oldTr = nullptr;
};

} // namespace carparams

#endif
