/*
 * The default vehicle data set: what the vehicle loader gets when a test run names no vehicle.
 * A minimal two-axle car that the built-in car reads as it is: dummy components, linear
 * suspension, classic steering. Keys are added in a fixed order to whatever the object holds.
 *
 * Threads: the test-run start thread (the vehicle loader), with an object nobody else reads yet.
 */
#include "core/SimCore.h"
#include "params/Info.h"
#include "vehicle/Vehicle.h"

#include <string>

namespace {

/* The one two-point characteristic used for every spring, buffer and damper. */
void setChar(tInfo* inf, const std::string& key)
{
    static const char* const lines[] = {"0.0\t0.0", "1.0\t24000.0", nullptr};
    InfoSetText(inf, key.c_str(), lines);
}

void writeSuspension(tInfo* inf, bool front)
{
    const std::string S = front ? "SuspF." : "SuspR.";
    auto set = [&](const char* rest, const char* value) {
        InfoSetString(inf, (S + rest).c_str(), value);
    };
    auto setD = [&](const char* rest, double value) {
        InfoSetDouble(inf, (S + rest).c_str(), value);
    };
    set("Kin.N", "1");
    set("Kin.0.Kind", "Linear2D");
    set("Kin.0.L.InputSide", "left");
    set(front ? "Kin.0.L.tx" : "Kin.0.L.dtx", "0     0     0");
    set("Kin.0.L.ty", "0     0     0");
    set("Kin.0.L.tz", "0     1     0");
    set("Kin.0.L.rx", "0.01  0     0");
    set("Kin.0.L.ry", "0     0     0");
    set("Kin.0.L.rz", front ? "0.003 0.035 5" : "0.003 0.035 0");
    for (const char* l : {"Kin.0.L.lSpring", "Kin.0.L.lDamp", "Kin.0.L.lBuf", "Kin.0.L.lStabi"})
        set(l, "0.15 -1.0 0.0");
    set("Com.N", "0");
    set("Com.0.Kind", "");
    setD("Spring.Amplify", 1);
    setD("Spring.l0", 0.1);
    setChar(inf, S + "Spring");
    setD("Buf_Pull.tz0", -0.02);
    setD("Buf_Pull.Amplify", 1);
    setChar(inf, S + "Buf_Pull");
    setD("Buf_Push.tz0", 0.02);
    setD("Buf_Push.Amplify", 1);
    setChar(inf, S + "Buf_Push");
    setD("Damp_Pull.Amplify", 1);
    setChar(inf, S + "Damp_Pull");
    setD("Damp_Push.Amplify", 1);
    setChar(inf, S + "Damp_Push");
    setD("Stabi.Amplify", 1);
    setD("Stabi", 10000);
}

} // namespace

void Car_WriteDefaultDataSet(tInfo* inf)
{
    if (Vehicle.KindUsed == VhclKind_KS4SL) {
        InfoSetStringF(inf, "FileIdent", "Kestrion-Car-KS4SL %d", 9);
        return;
    }
    InfoSetStringF(inf, "FileIdent", SimCore.VhclClass == 1 ? "Kestrion-Car %d" : "Kestrion-Truck %d",
                   9);

    static const char* const corners[] = {"fl", "fr", "rl", "rr"};
    /* Written here first and again with the wheels below: the later value stands. */
    for (const char* c : corners)
        InfoSetString(inf, (std::string("Wheel.") + c + ".I").c_str(), "1 1 1");

    InfoSetString(inf, "Brake.PedPres.Kind", "linear");
    InfoSetDouble(inf, "Brake.PedPres.Value", 100);
    InfoSetString(inf, "Brake.Kind", "Dummy");
    for (const char* k : {"PowerTrain.Kind", "PowerTrain.Engine.Kind", "PowerTrain.Clutch.Kind",
                          "PowerTrain.GearBox.Kind"})
        InfoSetString(inf, k, "Dummy");
    InfoSetString(inf, "Sensor.SAngle.0.pos", "  1    0    0.7");
    InfoSetString(inf, "Sensor.SAngle.0.name", "A00");

    if (VehicleModelId == 1) {
        InfoSetDouble(inf, "BodyA.mass", 500);
        InfoSetString(inf, "BodyA.pos", "  1.9    0.0    0.7");
        InfoSetString(inf, "BodyA.I", "100.0 1000.0 1000.0");
        InfoSetDouble(inf, "BodyB.mass", 500);
        InfoSetString(inf, "BodyB.pos", "  0.1    0.0    0.7");
        InfoSetString(inf, "BodyB.I", "100.0 1000.0 1000.0");
        /* The joint under the keys the car's reader takes (a bare "JointFr1Fr1B." form would
         * leave the flexible car without its joint). */
        InfoSetString(inf, "Flex.JointFr1Fr1B.pos", "  2.0    0.0    0.7");
        InfoSetString(inf, "Flex.JointFr1Fr1B.Kind", "Coeff");
        InfoSetDouble(inf, "Flex.JointFr1Fr1B.k.x", 10000.0);
        InfoSetDouble(inf, "Flex.JointFr1Fr1B.k.y", 10000.0);
        InfoSetDouble(inf, "Flex.JointFr1Fr1B.d.x", 1000.0);
        InfoSetDouble(inf, "Flex.JointFr1Fr1B.d.y", 1000.0);
    } else {
        InfoSetDouble(inf, "Body.mass", 1000);
        InfoSetString(inf, "Body.pos", "  1.0    0.0    0.7");
        InfoSetString(inf, "Body.I", "300.0 2000.0 2000.0");
    }

    static const char* const pos[] = {"  1.9  1.0  0.298", "  1.9 -1.0  0.298",
                                      "  0.1  1.0  0.298", "  0.1 -1.0  0.298"};
    for (int i = 0; i < 4; i++) {
        const std::string k = std::string("WheelCarrier.") + corners[i];
        InfoSetDouble(inf, (k + ".mass").c_str(), 20);
        InfoSetString(inf, (k + ".pos").c_str(), pos[i]);
        InfoSetString(inf, (k + ".I").c_str(), "  0.3  0.3  0.3");
    }
    for (int i = 0; i < 4; i++) {
        const std::string k = std::string("Wheel.") + corners[i];
        InfoSetDouble(inf, (k + ".mass").c_str(), 20);
        InfoSetString(inf, (k + ".pos").c_str(), pos[i]);
        InfoSetString(inf, (k + ".I").c_str(), "  0.4  1.0  0.4");
    }

    InfoSetString(inf, "Hitch.pos", "  0.0  0   0.4");
    InfoSetString(inf, "Aero.Kind", "");
    InfoSetString(inf, "Steering.Kind", "Classic");
    InfoSetDouble(inf, "Steering.Rack2StWhl", 100);

    writeSuspension(inf, true);
    writeSuspension(inf, false);
}
