/* Elastically mounted bodies: reading the three records, their quantities, the per-cycle
 * forces of GenFrc and point joints and the point helpers, on a car filled in code. */
#include "vehicle/Mount.h"

#include "core/SimCore.h"
#include "core/VhclHelpers.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/Car.h"
#include "vehicle/Vehicle.h"
#include "vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using MountKeys = std::vector<std::pair<std::string, std::string>>;

// The entries 0, 4 and 8 are the diagonal of a 3x3 matrix kept as nine doubles in a row, and these
// are the indices i % 4 == 0 picks.
void identity(double* R)
{
    for (int i = 0; i < 9; i++)
        R[i] = i % 4 == 0 ? 1 : 0;
}

// Fixture on process-wide state: car, Car, SimCore, the quantity dictionary and the frame
// registry. A test calls readAll to fill car.Mount from a key list, may place the frames with
// placeAtDesign, and then runs Mount_CalcFrc. A second run within one test has to go through
// cleanupFrames and resetCar first, with Mount_DeleteFrcElems ahead of them where elements were
// made.
class MountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ErrClass_SetWarnLimit(EC_Init, 1000, 1);
        ASSERT_EQ(DDict_Init(), 0);
        resetCar();
    }
    void TearDown() override
    {
        // The elements go while car still holds the mount records; the memset further down wipes
        // these.
        Mount_DeleteFrcElems();
        cleanupFrames();
        /* the input system's reference point is the process's: back to the origin */
        tInfo* none = InfoCreate();
        RefPointInputSystem_Read(none, car.RefPointInputSystem);
        InfoDestroy(none);
        std::memset(&car, 0, sizeof car);
        std::memset(&Car, 0, sizeof Car);
        InfoDestroy(inf);
        Vehicle_nAxle = 0;
        SimCore.State = SCState_Unknown;
        ErrClass_ResetDefaults();
    }
    static void cleanupFrames()
    {
        // The reload flag is up only around the cleanup call, so the set-up that follows does not
        // run with it.
        SimCore.VhclReloaded = 1;
        BodyFrame_Cleanup();
        SimCore.VhclReloaded = 0;
    }
    /* What the car reset and the frame set-up give a test run: zeroed records, Fr1A and Fr1B
     * registered on the car's frames, at rest at the origin. */
    static void resetCar()
    {
        // The records are zeroed before the registration, since the registry is handed addresses
        // inside car. The ASSERT macros return from the function they stand in, so this one has to
        // stay void.
        std::memset(&car, 0, sizeof car);
        std::memset(&Car, 0, sizeof Car);
        SimCore.CycleNo = 10;
        ASSERT_EQ(BodyFrame_Init(), 0);
        ASSERT_NE(BodyFrame_Register("Vehicle_Fr1A", &car.Fr1), nullptr);
        ASSERT_NE(BodyFrame_Register("Vehicle_Fr1B", &car.Fr1B), nullptr);
        // After the memset the rotation is all zeros, which would turn any vector into zero; a
        // frame at rest needs the unit matrix. The origin t_0 can stay at the zeros.
        identity(car.Fr1.Tr2Fr0);
        identity(car.Fr1B.Tr2Fr0);
        car.dt = 0.001;
    }
    int readAll(const MountKeys& keys)
    {
        // The data set of an earlier call in the same test is dropped here; on the first call inf
        // is still nullptr. Pointers or strings taken from the old set must not be used after
        // this.
        InfoDestroy(inf);
        inf = InfoCreate();
        // Positions in the keys count from the vehicle's origin, while the records hold them less
        // this point: a joint at "2 0 1" is expected at 1.5, 0, 0.8.
        InfoSetString(inf, "RefPointInputSystem", "0.5 0 0.2");
        for (auto& [k, v] : keys)
            InfoSetString(inf, k.c_str(), v.c_str());
        // The reference point has to be in place before the mounts are read, as their joint
        // positions are formed with it.
        RefPointInputSystem_Read(inf, car.RefPointInputSystem);
        return Mount_ReadAll(inf);
    }
    /* The mounted bodies' frames at their design position: origin at the joint, not turned. */
    static void placeAtDesign()
    {
        // Needs a finished readAll, because JointPos comes from there. Copying it into t_0 is
        // right only while Fr1A lies unturned at the origin, as resetCar leaves it. Point
        // deflections are then zero and just the preload remains.
        for (tMount& m : car.Mount) {
            identity(m.Frame.Tr2Fr0);
            std::memcpy(m.Frame.t_0, m.JointPos, sizeof m.JointPos);
        }
    }
    // Owned by the fixture: made in readAll, destroyed by the next readAll or by TearDown. Tests
    // may look into it after reading.
    tInfo* inf = nullptr;
};

/* A cab (or platform) body with a point joint of n points; each axis a Coeff element whose
 * stiffness is c0 plus 1000 per point. */
MountKeys pointCab(const char* P, int n, double c0, const std::vector<std::string>& pos)
{
    // The Kind text is built from n, so n = 3 gives "3xFrc".
    MountKeys k = {{std::string(P) + ".Joint.pos", "2 0 1"}, {std::string(P) + ".Bdy.mass", "600"},
              {std::string(P) + ".Bdy.pos", "2.2 0 1.5"}, {std::string(P) + ".Bdy.I", "300 400 500"},
              {std::string(P) + ".Kind", std::to_string(n) + "xFrc"}};
    // pos is indexed without a check and must hold at least n entries. With c0 = 100000 the points
    // get 100000, 101000 and 102000, so a mix-up of points shows in the forces.
    for (int e = 0; e < n; e++) {
        const std::string N = std::string(P) + ".Frc." + std::to_string(e);
        k.push_back({N + ".pos", pos[e]});
        for (const char* ax : {"X", "Y", "Z"}) {
            k.push_back({N + "." + ax + ".Spring.c", std::to_string(c0 + 1000 * e)});
            k.push_back({N + "." + ax + ".Damper.d", "100"});
        }
    }
    return k;
}

// Keys of a joint with five spring-damper elements: three forces and the torques about x and y.
// All share stiffness 20000 and damping 300.
MountKeys genFrc(const char* P)
{
    MountKeys k = {{std::string(P) + ".Joint.pos", "1 0 0.6"}, {std::string(P) + ".Kind", "GenFrc"}};
    // The engine mount gets no body keys of its own; its mass comes from powertrain bodies whose
    // Mounting names FrEng.
    if (std::string(P) != "Eng") {
        k.push_back({std::string(P) + ".Bdy.mass", "100"});
        k.push_back({std::string(P) + ".Bdy.pos", "1.2 0.1 0.8"});
        k.push_back({std::string(P) + ".Bdy.I", "10 20 30"});
    }
    for (const char* e : {"Frc_X", "Frc_Y", "Frc_Z", "Trq_X", "Trq_Y"}) {
        k.push_back({std::string(P) + "." + e + ".Spring.c", "20000"});
        k.push_back({std::string(P) + "." + e + ".Damper.d", "300"});
    }
    return k;
}

// Joins two key lists. Duplicates are kept, and as readAll sets the keys in list order, the entry
// from b is set last. A braced list cannot stand as an operand, so callers write MountKeys{...}.
MountKeys operator+(MountKeys a, const MountKeys& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A Kind without a Joint.pos does not make a mount, nor is it an error: reading returns 0 and logs
// nothing.
TEST_F(MountTest, NothingMountedLeavesOnlyTheSupportTorqueStep)
{
    LogCatcher log;
    ASSERT_EQ(readAll({{"Cab.Kind", "3xFrc"}}), 0);
    // Cab, platform and engine have the indices 0 to 2, so 3 is one past the last and stands for
    // no active mount.
    EXPECT_EQ(car.MountFirstActive, 3);
    for (int i = 0; i < MOUNT_N; i++) {
        EXPECT_EQ(car.Mount[i].Active, 0);
        EXPECT_EQ(car.MountTab[i], &car.Mount[i]);
        EXPECT_DOUBLE_EQ(car.Mount[i].RelBody.mass, 1e-9);
        EXPECT_DOUBLE_EQ(car.Mount[i].RelBody.I[2][2], 1e-9);
    }
    const int nQuants = DDict_Count();
    EXPECT_EQ(Mount_DeclQuants(), 0);
    EXPECT_EQ(DDict_Count(), nQuants);
    EXPECT_TRUE(LogCatcher::text().empty()) << LogCatcher::text();

    /* The engine's support torque reaches the body only in the simulation proper. */
    const struct { int phase; double x; } cases[] = {{SP_PrepWhlRoad, 1}, {SP_Sim, 6}};
    // The torques are set anew in each pass because Mount_CalcFrc adds to them in place. In SP_Sim
    // x becomes 1 + 5 = 6 and y 2 + 7 = 9, while z keeps its 3; in the other phase all three stay
    // as set.
    for (const auto& c : cases) {
        car.Trq_Supp2Bdy1[0] = 1;
        car.Trq_Supp2Bdy1[1] = 2;
        car.Trq_Supp2Bdy1[2] = 3;
        car.Trq_Supp2BdyEng[0] = 5;
        car.Trq_Supp2BdyEng[1] = 7;
        Car.SimPhase = c.phase;
        Mount_CalcFrc();
        EXPECT_DOUBLE_EQ(car.Trq_Supp2Bdy1[0], c.x) << c.phase;
        EXPECT_DOUBLE_EQ(car.Trq_Supp2Bdy1[1], c.x == 1 ? 2 : 9);
        EXPECT_DOUBLE_EQ(car.Trq_Supp2Bdy1[2], 3);
    }
}

TEST_F(MountTest, RecordLevelOutcomes)
{
    {   /* Rigid: not mounted, yet frame and joint position are there */
        LogCatcher log;
        ASSERT_EQ(readAll({{"Cab.Joint.pos", "2 0 1"}, {"Cab.Kind", "Rigid"}, {"Cab.Bdy.mass", "10"},
                           {"Cab.Bdy.pos", "0 0 0"}, {"Cab.Bdy.I", "1 1 1"}}), 0);
        EXPECT_EQ(car.Mount[MOUNT_CAB].Active, 0);
        EXPECT_EQ(car.MountFirstActive, 3);
        EXPECT_EQ(BodyFrame_Find("Vehicle_FrCab", 0, 0), &car.Mount[MOUNT_CAB].Frame);
        // 2 - 0.5 = 1.5 and, below, 1 - 0.2 = 0.8: the reference point is taken off even for a
        // rigid body.
        EXPECT_DOUBLE_EQ(car.Mount[MOUNT_CAB].JointPos[0], 1.5);
        EXPECT_DOUBLE_EQ(car.Mount[MOUNT_CAB].JointPos[2], 0.8);
    }
    // The registry still points at the frames in car, so it is emptied before resetCar zeroes and
    // registers them again.
    cleanupFrames();
    resetCar();
    {   /* an unknown kind ends the reading; the engine after it is not read */
        LogCatcher log;
        EXPECT_EQ(readAll(MountKeys{{"Cab.Joint.pos", "2 0 1"}, {"Cab.Kind", "soft"}, {"Cab.Bdy.mass", "10"},
                               {"Cab.Bdy.pos", "0 0 0"}, {"Cab.Bdy.I", "1 1 1"}} + genFrc("Eng")),
                  -1);
        EXPECT_TRUE(log.has("Cab: No supported suspension kind 'soft'"));
        EXPECT_EQ(car.Mount[MOUNT_ENG].Active, 0);
        EXPECT_EQ(car.MountFirstActive, 3);
    }
    cleanupFrames();
    resetCar();
    {   /* an engine mount needs a two-axle car; the others are read on */
        LogCatcher log;
        // resetCar does not touch the axle count, so it is put back by hand at the end of the
        // block. The value 0, with which the other tests run, lets an engine mount through.
        Vehicle_nAxle = 1;
        EXPECT_EQ(readAll(genFrc("Plf") + genFrc("Eng")), 0);
        EXPECT_TRUE(log.has("Elastically mounted body 'Eng' only for two axle vehicle possible"));
        EXPECT_EQ(car.Mount[MOUNT_ENG].Active, 0);
        EXPECT_EQ(car.MountFirstActive, MOUNT_PLF);
        Vehicle_nAxle = 0;
    }
    cleanupFrames();
    resetCar();
    {   /* a missing kind, a joint position that is no point */
        LogCatcher log;
        // With a Joint.pos the body counts as wanted, so a missing Kind is now an error, unlike a
        // Kind without a Joint.pos.
        EXPECT_EQ(readAll({{"Eng.Joint.pos", "1 0 0.5"}}), -1);
        EXPECT_TRUE(log.has("Eng.Kind"));
    }
    cleanupFrames();
    resetCar();
    {
        LogCatcher log;
        // Two numbers where three are needed: the reading fails instead of filling up with zero.
        EXPECT_EQ(readAll({{"Eng.Joint.pos", "1 0"}, {"Eng.Kind", "GenFrc"}}), -1);
    }
}

TEST_F(MountTest, GenFrcJointsTakeTheJointCoordinates)
{
    /* cab with a massless body; engine with the engine body mounted on its frame */
    MountKeys keys = genFrc("Cab") + genFrc("Eng");
    // Set after the "100" from genFrc, so this is the value that gets read.
    keys.push_back({"Cab.Bdy.mass", "0"});
    // The zero moments about x and z are lifted to 1e-9 like the mass, and the 20 about y is kept.
    keys.push_back({"Cab.Bdy.I", "0 20 0"});
    keys.push_back({"PowerTrain.Engine.Bdy.Mounting", "FrEng"});
    keys.push_back({"PowerTrain.Engine.Bdy.mass", "100"});
    keys.push_back({"PowerTrain.Engine.Bdy.pos", "1.3 -0.1 0.7"});
    keys.push_back({"PowerTrain.GearBox.Bdy.mass", "50"});   /* on Fr1A: not the engine's */
    keys.push_back({"PowerTrain.GearBox.Bdy.pos", "1 0 0"});
    keys.push_back({"Eng.Ori", "0 0 90"});
    ASSERT_EQ(readAll(keys), 0);
    EXPECT_EQ(car.MountFirstActive, MOUNT_CAB);

    const tMount& cab = car.Mount[MOUNT_CAB];
    EXPECT_EQ(cab.JointKind, MountJoint_GenFrc);
    EXPECT_DOUBLE_EQ(cab.Body.mass, 1e-9);
    EXPECT_DOUBLE_EQ(cab.RelBody.mass, 1e-9);
    EXPECT_DOUBLE_EQ(cab.Body.I[0][0], 1e-9);
    EXPECT_DOUBLE_EQ(cab.Body.I[1][1], 20);
    // The reference point's 0.2 is in both heights and cancels out, leaving 0.2 above the joint.
    EXPECT_NEAR(cab.RelBody.pos[2], 0.8 - 0.6, 1e-12);   /* relative to the joint */
    EXPECT_DOUBLE_EQ(cab.GenFrcEl[2].El.Preload, 0);      /* no static load from mass 0 */

    const tMount& eng = car.Mount[MOUNT_ENG];
    // 980.6 from the engine body alone. Were the gearbox's 50 counted in, the preload would be
    // 1470.9.
    const double L = 9.806 * 100;
    EXPECT_NEAR(eng.GenFrcEl[2].El.Preload, L, 1e-9);
    // The spring is set off by as much as it takes to carry the load at zero deflection: 980.6 /
    // 20000 = 0.04903.
    EXPECT_NEAR(eng.GenFrcEl[2].El.x0, L / 20000, 1e-12);
    /* engine body's centre of mass relative to the joint: x 0.3, y -0.1 */
    EXPECT_NEAR(eng.GenFrcEl[3].El.x0, L * 0.1 / 20000, 1e-9);
    // The lever is 1.3 - 1 = 0.3, which gives 980.6 * 0.3 / 20000 = 0.014709 with a negative sign.
    EXPECT_NEAR(eng.GenFrcEl[4].El.x0, -L * 0.3 / 20000, 1e-9);
    // The rounded factor makes 1.57079628, about 4.7e-8 short of a right angle. The matrix below
    // therefore cannot match to better than that, hence its 1e-7.
    EXPECT_NEAR(eng.Ori[2], 90 * 0.017453292, 1e-12);
    const double rot[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    double got[9];
    Mount_GetRot(MOUNT_ENG, got);
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(got[i], rot[i], 1e-7) << i;

    // The joint coordinates are written straight into the record, in place of an integrator, and
    // Mount_CalcFrc is then asked for the forces.
    tMount& e = car.Mount[MOUNT_ENG];
    const double t[3] = {0.01, -0.02, 0.03}, v[3] = {0.1, 0.2, -0.3};
    std::memcpy(e.t, t, sizeof t);
    std::memcpy(e.v, v, sizeof v);
    e.rx = 0.04;
    e.ry = -0.05;
    e.rvx = 0.4;
    e.rvy = 0.5;
    Mount_CalcFrc();
    // Elements 0 to 2 take the shifts and 3 and 4 the angles about x and y, unchanged, although
    // this mount is turned by 90 degrees.
    const double l[5] = {t[0], t[1], t[2], 0.04, -0.05}, r[5] = {v[0], v[1], v[2], 0.4, 0.5};
    for (int i = 0; i < 5; i++) {
        const tMountFrcEl& el = e.GenFrcEl[i].El;
        EXPECT_DOUBLE_EQ(el.l, l[i]) << i;
        EXPECT_DOUBLE_EQ(el.v, r[i]) << i;
        // Spring plus damper, both against the motion. For z: (0.04903 - 0.03) * 20000 + 0.3 * 300
        // = 380.6 + 90 = 470.6.
        EXPECT_NEAR(el.Frc, (el.x0 - l[i]) * 20000 - r[i] * 300, 1e-9) << i;
        EXPECT_DOUBLE_EQ(e.GenFrcEl[i].NegFrc, -el.Frc) << i;
    }
}

TEST_F(MountTest, PointJointAtDesignPositionCarriesThePreload)
{
    /* point 2 sits at the reference point and hangs on Fr1B */
    MountKeys keys = pointCab("Cab", 3, 100000, {"2.5 0.6 1", "2.5 -0.6 1", "0.5 0 0.2"});
    // Less the reference point, point 2 lies at Fr1B's origin. Turning Fr1B later changes the axes
    // of its forces but does not move the point, so its deflection stays zero.
    keys.push_back({"Cab.Frc.2.Mounting", "Fr1B"});
    keys.push_back({"Cab.Frc.1.Z.Spring.Amplify", "2"});
    ASSERT_EQ(readAll(keys), 0);
    // The key list does not hold this key: reading has entered the default mounting into the data
    // set.
    EXPECT_EQ(iGetStringDef(inf, "Cab.Frc.0.Mounting", ""), std::string("Vehicle_FrCab"));
    /* Fr1B turned 90 deg about x: its z axis points along -y in Fr0 */
    const double Rx90[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    std::memcpy(car.Fr1B.Tr2Fr0, Rx90, sizeof Rx90);
    placeAtDesign();
    Car.SimPhase = SP_Sim;
    Mount_CalcFrc();

    const tMount& m = car.Mount[MOUNT_CAB];
    EXPECT_EQ(m.JointKind, 3);
    // At zero deflection a z element gives its offset, 0.2 on these cab points, times its
    // stiffness: 20000, 40400 and 20400. The 40400 has the factor 2 from Amplify.
    const double fz[3] = {0.2 * 100000, 0.2 * 101000 * 2, 0.2 * 102000};
    for (int e = 0; e < 3; e++) {
        const tMountFrcPoint& T = m.FrcPoint[e];
        EXPECT_NEAR(T.El[0].Frc, 0, 1e-6) << e;
        EXPECT_NEAR(T.El[1].Frc, 0, 1e-6) << e;
        EXPECT_NEAR(T.El[2].Frc, fz[e], 1e-6) << e;
        EXPECT_NEAR(T.El[2].l, 0, 1e-12) << e;
    }
    // Points 0 and 1 hang on Fr1A, which gets the equal and opposite force, and Fr1B gets nothing
    // from them.
    for (int e = 0; e < 2; e++) {
        EXPECT_NEAR(m.FrcOnBody[e].Frc[2], fz[e], 1e-6);
        EXPECT_NEAR(m.FrcOnFr1A[e].Frc[2], -fz[e], 1e-6);
        EXPECT_EQ(m.FrcOnFr1B[e].Frc[2], 0);
    }
    // The 20400 act along Fr1B's z axis, which is -y in Fr0. The body thus gets -20400 in y and
    // Fr1B +20400: forces are given in Fr0 axes, not in those of the carrier.
    EXPECT_NEAR(m.FrcOnBody[2].Frc[1], -fz[2], 1e-6);
    EXPECT_NEAR(m.FrcOnBody[2].Frc[2], 0, 1e-6);
    EXPECT_NEAR(m.FrcOnFr1B[2].Frc[1], fz[2], 1e-6);
    EXPECT_EQ(m.FrcOnFr1A[2].Frc[1], 0);
    /* application points in their own frames */
    EXPECT_NEAR(m.FrcOnBody[0].Pos[0], 0.5, 1e-12);
    // On the body the position counts from the joint (2.5 - 2 = 0.5 in x), on Fr1A from the
    // reference point (2.5 - 0.5 = 2).
    EXPECT_NEAR(m.FrcOnBody[0].Pos[1], 0.6, 1e-12);
    EXPECT_NEAR(m.FrcOnFr1A[1].Pos[0], 2.0, 1e-12);
    EXPECT_NEAR(m.FrcOnFr1A[1].Pos[2], 0.8, 1e-12);
    EXPECT_NEAR(m.FrcOnFr1B[2].Pos[0], 0, 1e-12);
    for (int e = 3; e < MOUNT_NPOINTS; e++)
        EXPECT_EQ(m.FrcOnBody[e].Frc[2], 0);
    // Kept outside car, because resetCar wipes the records before the second run is compared with
    // the first.
    double first[3][3];
    for (int e = 0; e < 3; e++)
        std::memcpy(first[e], m.FrcOnBody[e].Frc, sizeof first[e]);

    /* A reloaded vehicle: the next test run in the process, read from a fresh data set. */
    Mount_DeleteFrcElems();
    cleanupFrames();
    resetCar();
    ASSERT_EQ(readAll(keys), 0);
    // resetCar has put the unit matrix back, so the turn has to be made again before the forces
    // are formed.
    std::memcpy(car.Fr1B.Tr2Fr0, Rx90, sizeof Rx90);
    placeAtDesign();
    Mount_CalcFrc();
    for (int e = 0; e < 3; e++)
        for (int i = 0; i < 3; i++)
            EXPECT_DOUBLE_EQ(car.Mount[MOUNT_CAB].FrcOnBody[e].Frc[i], first[e][i]) << e;
}

// A law that ignores its three arguments and returns its own id, so an element's force tells which
// id it was run with. As a template each id is a function of its own, which a plain function
// pointer can hold.
template <int Id> double idLaw(double, double, double)
{
    return Id;
}

// The fold expression makes one call per number in the sequence. The shift by MOUNT_NGENFRC skips
// the ids of the generalized-force elements.
template <int... Ids> void installIdLaws(std::integer_sequence<int, Ids...>)
{
    (Set_UserCabFrcElFunc(idLaw<Ids + MOUNT_NGENFRC>, Ids + MOUNT_NGENFRC), ...);
}

TEST_F(MountTest, FourPointsUseIdsFiveToSixteen)
{
    // Three axes for five points make 15 laws; the four points below use twelve of them.
    installIdLaws(std::make_integer_sequence<int, 15>());
    MountKeys keys = pointCab("Cab", 4, 1000, {"2.5 0.6 1", "2.5 -0.6 1", "1.5 0.6 1", "1.5 -0.6 1"});
    for (int e = 0; e < 4; e++)
        for (const char* ax : {"X", "Y", "Z"})
            keys.push_back({"Cab.Frc." + std::to_string(e) + "." + ax + ".Kind", "User"});
    ASSERT_EQ(readAll(keys), 0);
    placeAtDesign();
    Mount_CalcFrc();
    const tMount& m = car.Mount[MOUNT_CAB];
    for (int e = 0; e < 4; e++)
        for (int j = 0; j < 3; j++) {
            // Ids run by point, then by axis: point 2, Y gives 5 + 3 * 2 + 1 = 12. The law's value
            // must arrive unchanged, so it is compared exactly.
            EXPECT_EQ(m.FrcPoint[e].El[j].Frc, 5 + 3 * e + j) << e << j;
            EXPECT_NEAR(m.FrcOnBody[e].Frc[j], 5 + 3 * e + j, 1e-12);
        }
    // The fifth point has a law installed but is not part of a 4xFrc joint, so its forces and
    // positions must stay zero.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(m.FrcOnBody[4].Frc[i], 0);
        EXPECT_EQ(m.FrcOnBody[4].Pos[i], 0);
        EXPECT_EQ(m.FrcOnFr1A[4].Frc[i], 0);
        EXPECT_EQ(m.FrcPoint[4].El[i].Frc, 0);
    }
}

TEST_F(MountTest, EnginePointsInTheEngineFrame)
{
    // Point 0 is given in the engine frame, counted from the joint, and points 1 and 2 in design
    // coordinates of the vehicle.
    MountKeys keys = {{"Eng.Joint.pos", "1.5 0 0.7"}, {"Eng.Ori", "0 0 90"}, {"Eng.Kind", "3xFrc"},
                 {"Eng.Frc.0.pos", "0.1 0 0"}, {"Eng.Frc.0.RefFr", "FrEng"},
                 {"Eng.Frc.1.pos", "1.5 0.3 0.7"}, {"Eng.Frc.1.RefFr", "FrD"},
                 {"Eng.Frc.1.Orientation", "0 90 0"},
                 {"Eng.Frc.2.pos", "1.5 -0.3 0.7"}, {"Eng.Frc.2.RefFr", "FrD"}};
    for (int e = 0; e < 3; e++)
        for (const char* ax : {"X", "Y", "Z"}) {
            keys.push_back({"Eng.Frc." + std::to_string(e) + "." + ax + ".Spring.c", "1000"});
            keys.push_back({"Eng.Frc." + std::to_string(e) + "." + ax + ".Damper.d", "10"});
        }
    ASSERT_EQ(readAll(keys), 0);
    const tMount& m = car.Mount[MOUNT_ENG];
    const tMountFrcPoint& P0 = m.FrcPoint[0];
    /* (0.1, 0, 0) in the engine frame turned 90 deg about z: 0.1 along the vehicle's y (the
     * degree factor is rounded, so the turned values are good to some 1e-8) */
    const double body[3] = {0, 0.1, 0}, carrier[3] = {1.0, 0.1, 0.5};
    // The joint lies at (1.0, 0, 0.5) after taking off the reference point, and the turned 0.1 is
    // added in y for the carrier. The application points are already there after reading; no force
    // calculation has run.
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(P0.BodyPoint.MountPos[i], body[i], 1e-7) << i;
        EXPECT_NEAR(P0.CarrierPoint.MountPos[i], carrier[i], 1e-7) << i;
        EXPECT_NEAR(m.FrcOnBody[0].Pos[i], body[i], 1e-7) << i;
        EXPECT_NEAR(m.FrcOnFr1A[0].Pos[i], carrier[i], 1e-7) << i;
    }
    EXPECT_STREQ(P0.BodyPoint.Frame->name, "Vehicle_FrEng");
    EXPECT_STREQ(P0.CarrierPoint.Frame->name, "Vehicle_Fr1A");
    /* axes: the engine frame's for point 0, the given orientation in design axes for point 1 */
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(P0.Rot[i], m.Rot[i], 1e-12) << i;
    const double Ry90[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(m.FrcPoint[1].Rot[i], Ry90[i], 1e-7) << i;
    /* x0 defaults to 0.1 times the axis' z: Ry90 puts the X axis on -z */
    EXPECT_NEAR(m.FrcPoint[1].El[0].x0, -0.1, 1e-7);
    // The turned Z axis is horizontal, so its offset is 0.1 * 0 = 0. Point 2 has no orientation
    // and keeps the full 0.1.
    EXPECT_NEAR(m.FrcPoint[1].El[2].x0, 0, 1e-7);
    EXPECT_NEAR(m.FrcPoint[2].El[2].x0, 0.1, 1e-12);

    // nullptr stands for a missing RefFr, "FrCab" for a frame that an engine point may not use.
    const struct { const char* refFr; } bad[] = {{nullptr}, {"FrCab"}};
    for (const auto& b : bad) {
        Mount_DeleteFrcElems();
        cleanupFrames();
        resetCar();
        // A copy, so that the second case starts from the full list again. A missing key is made
        // by renaming the entry to one that has no meaning here.
        MountKeys k = keys;
        for (auto& kv : k)
            if (kv.first == "Eng.Frc.2.RefFr")
                kv = b.refFr ? std::make_pair(kv.first, std::string(b.refFr))
                             : std::make_pair(std::string("Other"), std::string("x"));
        LogCatcher log;
        EXPECT_EQ(readAll(k), -1);
        // Both cases fail, but only the missing key is named in the log by its full name.
        EXPECT_EQ(log.has("Eng.Frc.2.RefFr"), b.refFr == nullptr);
    }
}

TEST_F(MountTest, QuantitiesOfTheActiveRecords)
{
    MountKeys keys = genFrc("Cab") + MountKeys{{"Eng.Joint.pos", "1.5 0 0.7"}, {"Eng.Kind", "3xFrc"}};
    for (int e = 0; e < 3; e++) {
        const std::string N = "Eng.Frc." + std::to_string(e);
        keys.push_back({N + ".pos", "1.5 0 0.7"});
        keys.push_back({N + ".RefFr", "FrD"});
        for (const char* ax : {"X", "Y", "Z"}) {
            keys.push_back({N + "." + ax + ".Spring.c", "1000"});
            keys.push_back({N + "." + ax + ".Damper.d", "10"});
        }
    }
    ASSERT_EQ(readAll(keys), 0);
    ASSERT_EQ(Mount_DeclQuants(), 0);
    // Motion quantities live in Car, element forces, lengths and speeds in car. The forces are
    // declared as DVA_IO_In, the others as DVA_None.
    const struct {
        const char* name;
        void* addr;
        int place;
    } present[] = {
        {"Car.Cab.tx", &Car.Mount[MOUNT_CAB].t[0], DVA_None},
        {"Car.Cab.az", &Car.Mount[MOUNT_CAB].a[2], DVA_None},
        {"Car.Cab.ray", &Car.Mount[MOUNT_CAB].ray, DVA_None},
        {"Car.Cab.GenFrc.z", &car.Mount[MOUNT_CAB].GenFrcEl[2].El.Frc, DVA_IO_In},
        {"Car.Cab.GenTrq.y", &car.Mount[MOUNT_CAB].GenFrcEl[4].El.Frc, DVA_IO_In},
        {"Car.Eng.rvx", &Car.Mount[MOUNT_ENG].rvx, DVA_None},
        {"Car.Eng.Frc.2.Frc.z", &car.Mount[MOUNT_ENG].FrcPoint[2].El[2].Frc, DVA_IO_In},
        {"Car.Eng.Frc.0.ly", &car.Mount[MOUNT_ENG].FrcPoint[0].El[1].l, DVA_None},
        {"Car.Eng.Frc.1.vx", &car.Mount[MOUNT_ENG].FrcPoint[1].El[0].v, DVA_None},
    };
    for (const auto& p : present) {
        const tDDictEntry* e = DDictFind(p.name);
        ASSERT_NE(e, nullptr) << p.name;
        EXPECT_EQ(e->Addr, p.addr) << p.name;
        EXPECT_EQ(e->Place, p.place) << p.name;
    }
    // Names that must not appear: an inactive body, points on a generalized-force joint,
    // generalized forces on a point joint, and a fourth point of three.
    for (const char* n : {"Car.Plf.tx", "Car.Cab.Frc.0.lx", "Car.Eng.GenFrc.x", "Car.Eng.Frc.3.lx"})
        EXPECT_EQ(DDictFind(n), nullptr) << n;
}

TEST_F(MountTest, PointHelpersAndNames)
{
    // The joint ends up at (0.5, 0, 0.4), the shift seen in the cases below. Mount_TransformPoint
    // turns (1, 0, 0) to (0, 1, 0) and adds it, giving (0.5, 1, 0.4); Mount_ToMountFrame goes the
    // same way back.
    ASSERT_EQ(readAll(genFrc("Eng") + MountKeys{{"Eng.Ori", "0 0 90"}}), 0);
    const struct {
        void (*fn)(int, double*);
        double in[3], out[3];
    } cases[] = {
        {Mount_SubJointPos, {1, 2, 3}, {0.5, 2, 2.6}},
        {Mount_AddJointPos, {1, 2, 3}, {1.5, 2, 3.4}},
        {Mount_TransformPoint, {1, 0, 0}, {0.5, 1, 0.4}},
        {Mount_ToMountFrame, {0.5, 1, 0.4}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        // The helpers change the point in place, so they get a copy of the table's input.
        double p[3] = {c.in[0], c.in[1], c.in[2]};
        c.fn(MOUNT_ENG, p);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(p[i], c.out[i], 1e-7) << i;
    }
    const struct { int idx; const char* name; } names[] = {
        {0, "Cab"}, {1, "Plf"}, {2, "Eng"}, {3, ""}, {-1, ""}};
    // An index outside 0 to 2 gives an empty string, not a null pointer, on either side of the
    // range.
    for (const auto& n : names)
        EXPECT_STREQ(Mount_ShortName(n.idx), n.name);
    // Left unset on purpose of the check: the zeros expected below can then come only from
    // Mount_GetRot writing them.
    double rot[9];
    Mount_GetRot(MOUNT_CAB, rot);   /* cab and platform keep no mount frame */
    for (double r : rot)
        EXPECT_EQ(r, 0);
}

} // namespace
