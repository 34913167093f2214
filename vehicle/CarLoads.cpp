/*
 * The car's loads and mounted bodies at test-run start: trim loads of the vehicle data set,
 * vehicle loads of the test run, the mountings of the powertrain's component bodies, and the
 * sums per body part and per mounted body that the equations take.
 *
 * Sums in Fr1 coordinates: car.PartA/PartB and car.MountLoads (and the engine's Body); sums
 * relative to a mount's joint: its RelBody (engine), TrimLoad and Load.
 */
#include "vehicle/CarParams.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "params/InfoAccess.h"
#include "vehicle/Car.h"
#include "vehicle/CarCalc.h"
#include "vehicle/Mount.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Car_ReadLoads builds the load sums of the two body parts and of the mounted cab, platform and
// engine at the start of a test run. Trim loads come first, then the powertrain mountings, then
// the mass of each body part, and last the vehicle loads of the test run. Results are kept in the
// shared car, Car and PTBodyMount records. The mounts have to be read beforehand, because loads
// are routed by their Active flags and shifted by their joint positions. Car_ReadMounting turns a
// single mounting entry into frame, position and orientation.
constexpr double DegToRad = 0.017453292;
constexpr double Small = 1e-10;

/* Trim-load targets; the engine's is its Body. */
enum tTarget { T_None, T_A, T_B, T_Cab, T_Plf, T_Eng };

bool active(int k)
{
    return car.Mount[k].Active != 0;
}

/* Trim loads: a mounted body that is not there gives way to the part it would sit on; any
 * other name drops the load. */
tTarget trimTarget(const char* name)
{
    // A load without a ".mounted" entry arrives here as an empty name and so goes to body part A.
    if (!std::strcmp(name, "") || !std::strcmp(name, "Fr1A") || !std::strcmp(name, "Fr1"))
        return T_A;
    if (!std::strcmp(name, "Fr1B"))
        return T_B;
    // The cab and the engine fall back to part A and the platform to part B, the same parts whose
    // mass Car_ReadLoads adds them to. With no active platform, a load on FrPlf therefore still
    // counts, as a load of part B.
    if (!std::strcmp(name, "FrCab"))
        return active(MOUNT_CAB) ? T_Cab : T_A;
    if (!std::strcmp(name, "FrPlf"))
        return active(MOUNT_PLF) ? T_Plf : T_B;
    if (!std::strcmp(name, "FrEng"))
        return active(MOUNT_ENG) ? T_Eng : T_A;
    return T_None;
}

/* Vehicle loads: frame id 0..3, or -1 (the engine carries none). */
int vhclLoadFrame(const char* name)
{
    // The result is also stored as Car.Load[].MountFrame, so the numbers are data and not just a
    // local choice. An inactive cab turns 2 into 0 and an inactive platform turns 3 into 1. FrEng
    // ends at -1 here, although trim loads accept it.
    if (!std::strcmp(name, "") || !std::strcmp(name, "Fr1A") || !std::strcmp(name, "Fr1"))
        return 0;
    if (!std::strcmp(name, "Fr1B"))
        return 1;
    if (!std::strcmp(name, "FrCab"))
        return active(MOUNT_CAB) ? 2 : 0;
    if (!std::strcmp(name, "FrPlf"))
        return active(MOUNT_PLF) ? 3 : 1;
    return -1;
}

// Takes b in the same coordinates as sum. The 1e-10 threshold is applied to the running sum after
// each load, not to the load itself.
void addLoad(tMassBody* sum, const tMassBody& b)
{
    MassBody_Add(sum, &b);
    MassBody_ZeroSmall(sum, Small);
}

/* b relative to mount k's joint, added to sum. */
void addJointRel(tMassBody* sum, tMassBody b, int k)
{
    // b is passed by value, so the shift to the joint stays local and the caller can add the same
    // load, still in Fr1 coordinates, to another sum.
    Mount_SubJointPos(k, b.pos);
    addLoad(sum, b);
}

/* R I R^T. */
void rotateInertia(tMassBody& b, const double R[9])
{
    // R is stored row by row, so R[3 * j + k] in the second product is the transposed element. The
    // result is collected in out because b.I is still being read. With a quarter turn about z, an
    // inertia of diag(1, 2, 3) becomes diag(2, 1, 3).
    double RI[3][3] = {}, out[3][3] = {};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++)
                RI[i][j] += R[3 * i + k] * b.I[k][j];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++)
                out[i][j] += RI[i][k] * R[3 * j + k];
    std::memcpy(b.I, out, sizeof out);
}

/* A trim load on the mounted engine. Positions and inertia end up in Fr1 axes: one given in
 * the engine's frame is turned and placed by the engine's mounting, one in the data set's
 * input system is already shifted. Both sums get the same body, Body from the Fr1 origin and
 * RelBody from the engine joint, as the mount's own records are kept. */
void addEngineTrimLoad(tInfo* inf, const char* prefix, tMassBody b, const double rawPos[3])
{
    const std::string key = std::string(prefix) + ".RefFr";
    const char* ref = iGetStringDef(inf, key.c_str(), nullptr);
    if (ref && !std::strcmp(ref, "FrEng")) {
        // The caller has already shifted b.pos from the input system, which is wrong for a
        // position given in the engine's frame. The unshifted one is put back before the engine's
        // mounting is applied.
        std::memcpy(b.pos, rawPos, sizeof b.pos);
        Mount_TransformPoint(MOUNT_ENG, b.pos);
        double R[9];
        Mount_GetRot(MOUNT_ENG, R);
        rotateInertia(b, R);
    } else if (ref && std::strcmp(ref, "FrD") != 0) {
        // An unknown name is reported, but the load is still added as if it were given in the
        // input system.
        LogErrF(EC_Init, "Unknown reference frame '%s', key '%s'", ref, key.c_str());
    }
    tMount& eng = car.Mount[MOUNT_ENG];
    addLoad(&eng.Body, b);
    addJointRel(&eng.RelBody, b, MOUNT_ENG);
}

void readTrimLoads(tInfo* inf)
{
    // Numbering has to be without gaps: the loop ends at the first number whose mass key is not of
    // kind 1. With loads 0, 1 and 3 in the data set, load 3 is not read.
    for (int i = 0;; i++) {
        char key[48], prefix[32];
        std::snprintf(key, sizeof key, "%s.%d.mass", "TrimLoad", i);
        if (InfoGetKeyKind(inf, key) != 1)
            break;
        std::snprintf(prefix, sizeof prefix, "%s.%d", "TrimLoad", i);
        tMassBody b;
        const int r = MassBody_ReadOptional(inf, prefix, &b);
        if (r == 1)
            continue;
        // A load that fails to read is reported and left out; the ones after it are still read.
        if (r < 0) {
            LogErrF(EC_Init, "TrimLoad '%s' failed", prefix);
            continue;
        }
        const std::string mk = std::string(prefix) + ".mounted";
        const char* name = iGetStringDef(inf, mk.c_str(), "");
        const tTarget t = trimTarget(name ? name : "");
        if (t == T_None)
            continue;
        // Kept from before the shift, since addEngineTrimLoad needs the position as written when
        // it refers to the engine's frame.
        const double raw[3] = {b.pos[0], b.pos[1], b.pos[2]};
        RefPointInputSystem_Sub(b.pos);
        switch (t) {
        case T_A: addLoad(&car.PartA.TrimLoads, b); break;
        case T_B: addLoad(&car.PartB.TrimLoads, b); break;
        case T_Cab:
            // A load on the cab or platform is booked twice on purpose: in Fr1 coordinates for the
            // mass of the body part, and relative to the joint for the mount itself.
            addLoad(&car.MountLoads[MOUNT_CAB].TrimLoads, b);
            addJointRel(&car.Mount[MOUNT_CAB].TrimLoad, b, MOUNT_CAB);
            break;
        case T_Plf:
            addLoad(&car.MountLoads[MOUNT_PLF].TrimLoads, b);
            addJointRel(&car.Mount[MOUNT_PLF].TrimLoad, b, MOUNT_PLF);
            break;
        case T_Eng: addEngineTrimLoad(inf, prefix, b, raw); break;
        case T_None: break;
        }
    }
}

// An entry that fails sets the result to -1 but does not end the loop, so the remaining mountings
// are still read and their errors reported too.
int readPTMountings(tInfo* vhcl)
{
    static const char* const Formats[PTBdy_N] = {
        "%s.Engine.Bdy", "%s.Engine.Tank.Bdy", "%s.GearBox.Bdy", "%s.Motor.Bdy",
        "%s.GearBoxM.Bdy", "%s.Motor1.Bdy", "%s.GearBoxM1.Bdy", "%s.Motor2.Bdy",
        "%s.GearBoxM2.Bdy", "%s.Motor3.Bdy", "%s.GearBoxM3.Bdy",
        "%s.PowerSupply.BattLV.Bdy.0", "%s.PowerSupply.BattLV.Bdy.1",
        "%s.PowerSupply.BattHV.Bdy.0", "%s.PowerSupply.BattHV.Bdy.1"};
    // Runs parallel to Formats: element i names the PTBodyMount record that the prefix of element
    // i fills. A new body has to be put at the same place in both tables.
    static const int Entry[PTBdy_N] = {
        PTBdy_Engine, PTBdy_EngineTank, PTBdy_GearBox, PTBdy_Motor, PTBdy_GearBoxM,
        PTBdy_Motor1, PTBdy_GearBoxM1, PTBdy_Motor2, PTBdy_GearBoxM2, PTBdy_Motor3,
        PTBdy_GearBoxM3, PTBdy_BattLV0, PTBdy_BattLV1, PTBdy_BattHV0, PTBdy_BattHV1};
    int rv = 0;
    for (int i = 0; i < PTBdy_N; i++) {
        char prefix[64];
        std::snprintf(prefix, sizeof prefix, Formats[i], "PowerTrain");
        tPTBodyMount& m = PTBodyMount[Entry[i]];
        if (Car_ReadMounting(vhcl, prefix, &m.MountFrame, m.pos, m.ori) != 0)
            rv = -1;
    }
    return rv;
}

// Resets the per-slot loads as well as all their sums, because readVhclLoads only writes the slots
// it finds and adds to the sums. Without this, loads of an earlier run would remain.
void clearVhclLoads(void)
{
    for (tCarBodyPart* P : {&car.PartA, &car.PartB}) {
        MassBody_Clear(&P->VhclLoads);
        for (tMassBody& b : P->VhclLoad)
            MassBody_Clear(&b);
    }
    for (int k = 0; k < MOUNT_N; k++) {
        tCarMountLoads& ML = car.MountLoads[k];
        MassBody_Clear(&ML.VhclLoadsJ);
        MassBody_Clear(&ML.VhclLoads);
        for (tMassBody& b : ML.VhclLoad)
            MassBody_Clear(&b);
        MassBody_Clear(&car.Mount[k].Load);
    }
    std::memset(Car.Load, 0, sizeof Car.Load);
    car.LoadsTakenValid = 0;
    Car_MassTermsChanged();
}

// The slots are fixed, so unlike with trim loads a gap in the numbering is allowed, and load i is
// kept in slot i. An unreadable load ends the reading with -1, while one with an unknown frame is
// only reported and skipped.
int readVhclLoads(tInfo* tr)
{
    for (int i = 0; i < CAR_NLOADS; i++) {
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "VehicleLoad.%d", i);
        tMassBody b;
        const int r = MassBody_ReadOptional(tr, prefix, &b);
        if (r == 1)
            continue;
        if (r < 0) {
            LogErrF(EC_Init, "%s failed", prefix);
            return -1;
        }
        const std::string mk = std::string(prefix) + ".mounted";
        const char* name = iGetStringDef(tr, mk.c_str(), "");
        const int frame = vhclLoadFrame(name ? name : "");
        if (frame < 0) {
            LogErrF(EC_Init, "VehicleLoad: Unknown mount frame '%s', key '%s'", name, mk.c_str());
            continue;
        }
        /* test-run positions are Fr1 coordinates already */
        tMassBody* slot = nullptr;
        tMassBody* sum = nullptr;
        // Only meaningful for frames 2 and 3; for the body parts the value is not used.
        const int k = frame == 2 ? MOUNT_CAB : MOUNT_PLF;
        if (frame == 0 || frame == 1) {
            tCarBodyPart& P = frame == 0 ? car.PartA : car.PartB;
            slot = &P.VhclLoad[i];
            sum = &P.VhclLoads;
        } else {
            slot = &car.MountLoads[k].VhclLoad[i];
            sum = &car.MountLoads[k].VhclLoads;
        }
        MassBody_Copy(slot, &b);
        addLoad(sum, b);
        Car.Load[i].MountFrame = frame;
        Car.Load[i].mass = b.mass;
        std::memcpy(Car.Load[i].t, b.pos, sizeof Car.Load[i].t);
        // Loads on the cab or platform also enter the joint-relative sum, and the mount gets a
        // fresh copy of that sum after each one. The copy therefore matches VhclLoadsJ whichever
        // load comes last.
        if (frame >= 2) {
            addJointRel(&car.MountLoads[k].VhclLoadsJ, b, k);
            MassBody_Copy(&car.Mount[k].Load, &car.MountLoads[k].VhclLoadsJ);
        }
    }
    return 0;
}

} // namespace

// Without a ".Mounting" key this returns 0 and leaves all outputs as they were, so the caller has
// to preset them. Otherwise frame is written even if the name is unknown, pos only if both vectors
// could be read, and ori only if its own vector could.
int Car_ReadMounting(tInfo* inf, const char* prefix, int32_t* frame, double pos[3],
                     double ori[3])
{
    const std::string P = prefix;
    const std::string mk = P + ".Mounting";
    if (!iKeyExists(inf, mk.c_str()))
        return 0;
    int rv = 0;
    const char* name = iGetString(inf, mk.c_str());
    // The index in this table is the frame id, so its order has to agree with the MassBody_Fr
    // constants. "Fr1" is not in it and is mapped to Fr1A separately.
    static const char* const Names[] = {"Fr1A",  "Fr1B",   "FrCab",  "FrPlf",  "FrEng",
                                        "Fr2FL", "Fr2FR",  "Fr2RL",  "Fr2RR",  "Fr2RL2",
                                        "Fr2RR2", "Fr2FL2", "Fr2FR2"};
    int id = MassBody_FrUnknown;
    if (name && !std::strcmp(name, "Fr1"))
        id = MassBody_Fr1A;
    for (int i = 0; name && i < static_cast<int>(sizeof Names / sizeof Names[0]); i++)
        if (!std::strcmp(name, Names[i]))
            id = i;
    *frame = id;
    if (id == MassBody_FrUnknown) {
        /* a missing value has its message from the access layer */
        if (name)
            LogErrF(EC_Init, "Unknown mount frame '%s', key '%s'", name, mk.c_str());
        rv = -1;
    }

    // The reference frame is only looked at for bodies mounted on the engine. "FrD" or no entry
    // means the data set's input system.
    bool fromEngine = false;
    if (id == MassBody_FrEng) {
        const std::string rk = P + ".RefFr";
        const char* ref = iGetStringDef(inf, rk.c_str(), nullptr);
        if (ref && !std::strcmp(ref, "FrEng")) {
            fromEngine = true;
        } else if (ref && std::strcmp(ref, "FrD") != 0) {
            LogErrF(EC_Init, "Unknown reference frame '%s', key '%s'", ref, rk.c_str());
            rv = -1;
        }
    }

    double p[3] = {0, 0, 0}, o[3] = {0, 0, 0};
    const std::string pk = P + ".pos", ok = P + ".Ori";
    const bool havePos = Car_ReadVec3(inf, pk.c_str(), p) == 0;
    if (!havePos)
        rv = -1;
    if (Car_ReadVec3(inf, ok.c_str(), o) != 0)
        return -1;
    if (fromEngine) {
        if (havePos) {
            Mount_TransformPoint(MOUNT_ENG, p);
            std::memcpy(pos, p, sizeof p);
        }
        // The engine's angles are added one by one to the body's own, after these are turned from
        // degrees to radians: 90 becomes about 1.5708.
        for (int i = 0; i < 3; i++)
            ori[i] = o[i] * DegToRad + car.Mount[MOUNT_ENG].Ori[i];
        return rv;
    }
    if (havePos) {
        RefPointInputSystem_Sub(p);
        std::memcpy(pos, p, sizeof p);
    }
    for (int i = 0; i < 3; i++)
        ori[i] = o[i] * DegToRad;
    return rv;
}

// The engine's trim loads go into its Body and RelBody, which are not cleared here. A second call
// needs engine records read afresh, or those loads would count twice.
int Car_ReadLoads(tInfo* vhcl)
{
    int rv = 0;
    for (tCarBodyPart* P : {&car.PartA, &car.PartB})
        MassBody_Clear(&P->TrimLoads);
    for (int k = 0; k < MOUNT_N; k++) {
        MassBody_Clear(&car.Mount[k].TrimLoad);
        MassBody_Clear(&car.MountLoads[k].TrimLoads);
    }

    readTrimLoads(vhcl);
    // Has to follow the trim loads, since they change the engine's Body.
    if (Mount_CheckEngineBody() < 0)
        rv = -1;

    tInfo* tr = SimCore.TestRunInf;
    const int dummyRun = tr ? iGetIntDef(tr, "~SimCore.DummyTestRun", 0) : 0;
    if (dummyRun == 0 && readPTMountings(vhcl) != 0)
        rv = -1;

    // The vehicle loads of the test run are not part of these masses. The engine's trim loads are
    // already inside its Body and so have no line of their own.
    tMassBody& A = car.PartA.Mass;
    MassBody_Copy(&A, &car.PartA.Body);
    MassBody_Add(&A, &car.PartA.TrimLoads);
    MassBody_Add(&A, &car.Mount[MOUNT_CAB].Body);
    MassBody_Add(&A, &car.MountLoads[MOUNT_CAB].TrimLoads);
    MassBody_Add(&A, &car.Mount[MOUNT_ENG].Body);
    tMassBody& B = car.PartB.Mass;
    MassBody_Copy(&B, &car.PartB.Body);
    MassBody_Add(&B, &car.PartB.TrimLoads);
    MassBody_Add(&B, &car.Mount[MOUNT_PLF].Body);
    MassBody_Add(&B, &car.MountLoads[MOUNT_PLF].TrimLoads);

    // Done even without a test run, so that no vehicle loads stay behind from an earlier one.
    clearVhclLoads();
    if (tr && readVhclLoads(tr) != 0)
        rv = -1;
    Car_MassTermsChanged();
    return rv;
}
