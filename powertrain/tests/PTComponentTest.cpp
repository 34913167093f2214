/* The helpers and the component class frames: bodies turned into the vehicle frame (checked
 * against pt_body_oracle.py), the engine frame with its fuel tank, the clutch and gearbox frames
 * with direct variable access, and the drive-line frame. */
#include "powertrain/tests/ptTestKinds.h"

#include "quantities/DDict.h"
#include "quantities/DVA.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

// Checks the helpers and component frames one at a time. A test sets inputs in the global
// PowerTrain records, calls a frame function and reads the result from the same records, from the
// configuration in powerTrain, or from Tk, where the test kinds note what reached them. Tk also
// works the other way and presets what a test kind reports, such as its drive source positions.
class PTComponents : public PTFixture {};

TEST_F(PTComponents, BodyInertiaTurnedByTheMountingAngles)
{
    std::ifstream f(KS_TEST_DATA_DIR "/pt_readbody.txt");
    ASSERT_TRUE(f) << "pt_readbody.txt: run pt_body_oracle.py";
    std::string line;
    int n = 0;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream in(line);
        // Columns of an oracle row: 0 to 2 the mounting angles in degrees, 3 the mass, 4 to 9 the
        // inertia values of the key, 10 to 18 the nine expected entries after the mass, 19 to 27
        // the expected rotation matrix row by row. A row with fewer numbers fails the stream check
        // below.
        double v[28];
        for (double& x : v)
            in >> x;
        ASSERT_TRUE(in) << line;
        PTParams p;
        char buf[160];
        // 17 significant digits carry a double through text without loss, so the mass can be
        // compared exactly.
        std::snprintf(buf, sizeof buf, "%.17g", v[3]);
        p.set("B.mass", buf);
        std::snprintf(buf, sizeof buf, "%.17g %.17g %.17g %.17g %.17g %.17g", v[4], v[5], v[6], v[7], v[8], v[9]);
        p.set("B.I", buf);
        const double angles[3] = {v[0] * M_PI / 180.0, v[1] * M_PI / 180.0, v[2] * M_PI / 180.0};
        double body[10];
        ASSERT_EQ(PT_ReadBody(p.inf, "B", body, angles, 1), 0);
        EXPECT_EQ(body[0], v[3]);
        for (int k = 0; k < 9; k++)
            EXPECT_NEAR(body[1 + k], v[10 + k], 1e-8) << line << " entry " << k;
        double R[3][3];
        PT_MountRotation(angles, R);
        for (int k = 0; k < 9; k++)
            EXPECT_NEAR(R[k / 3][k % 3], v[19 + k], 1e-12) << k;
        n++;
    }
    EXPECT_EQ(n, 4);

    /* required keys missing fail; optional ones give an empty body */
    PTParams p;
    const double zero[3] = {0, 0, 0};
    double body[10] = {1};
    PTLog log;
    EXPECT_EQ(PT_ReadBody(p.inf, "B", body, zero, 1), -1);
    EXPECT_EQ(PT_ReadBody(p.inf, "B", body, zero, 0), 0);
    EXPECT_EQ(body[0], 0.0);
}

// Bodies booked on the same index add up, here 20 + 20 = 40 kg on index 4. The highest index
// accepted is 12; 13 and -1 are refused.
TEST_F(PTComponents, BodiesAddedPerCarBody)
{
    tPowerTrainCfgIF cfg{};
    tMassBody b{};
    b.mass = 20.0;
    b.pos[0] = 1.0;
    EXPECT_EQ(PT_AddBody(&cfg, &b, 4), 0);
    EXPECT_EQ(PT_AddBody(&cfg, &b, 4), 0);
    EXPECT_EQ(PT_AddBody(&cfg, &b, 12), 0);
    EXPECT_EQ(PT_AddBody(&cfg, &b, 13), -1);
    EXPECT_EQ(PT_AddBody(&cfg, &b, -1), -1);
    EXPECT_EQ(cfg.Bdy[4].mass, 40.0);
    EXPECT_EQ(cfg.Bdy[12].mass, 20.0);
    EXPECT_EQ(cfg.Bdy[0].mass, 0.0);
}

// The body carrying a component takes the torque with opposite sign, so 100 Nm about y are booked
// as -100. Two mounts share each accumulator, and the reset before each case makes sure that the
// value read comes from this mount alone.
TEST_F(PTComponents, SupportTorquesBookedByMountBody)
{
    const double y[3] = {0, 1, 0};
    struct Case {
        int mount;
        const double* acc;
    } const cases[] = {{0, PowerTrain.IF.Trq_Supp2Bdy1},   {3, PowerTrain.IF.Trq_Supp2Bdy1},
                       {1, PowerTrain.IF.Trq_Supp2Bdy1B},  {2, PowerTrain.IF.Trq_Supp2Bdy1B},
                       {4, PowerTrain.IF.Trq_Supp2BdyEng}, {7, PowerTrain.IF.Trq_Supp2BdyEng}};
    for (const Case& c : cases) {
        PT_ResetSuppTrq();
        PT_AddSuppTrq(c.mount, y, 100.0);
        EXPECT_EQ(c.acc[1], -100.0) << c.mount;
    }
}

// Both ends of the range 0 to 100 are allowed, and the message appears exactly when creation is
// refused.
TEST_F(PTComponents, EngineTankFillingChecked)
{
    struct Case {
        const char* level;
        int rv;
    } const cases[] = {{"100.5", -1}, {"0", 0}, {"100", 0}, {"-0.1", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        PTParams p;
        p.set("PowerTrain.Engine.Kind", "TEng").set("PowerTrain.Engine.FuelLevel", c.level);
        PTLog log;
        EXPECT_EQ(PTEngine_New(p.inf), c.rv);
        EXPECT_EQ(log.has("PowerTrain.Engine: initial fuel tank filling must be in the range 0...100"), c.rv < 0);
        PTEngine_Delete();
    }
    PTParams p;
    p.set("PowerTrain.Engine.Kind", "TEng").set("PowerTrain.Engine.TankVolume", "0");
    PTLog log;
    EXPECT_EQ(PTEngine_New(p.inf), -1);
    EXPECT_TRUE(log.has("PowerTrain.Engine: fuel tank volume must be positive"));
}

TEST_F(PTComponents, TankFillsToFullAndEmptiesBelowZero)
{
    PTParams p;
    p.set("PowerTrain.Engine.Kind", "TEng").set("PowerTrain.Engine.FuelLevel", "99");
    ASSERT_EQ(PTEngine_New(p.inf), 0);
    EXPECT_EQ(PowerTrain.EngineIF.CfgIF, &powerTrain.Engine.CfgIF);
    /* 0.5 l of 50 l missing, 0.1 l/s flowing in */
    PowerTrain.Engine.FuelFlow_ext = 0.1;
    for (int k = 0; k < 4; k++)
        PTEngine_Calc(1.0);
    EXPECT_NEAR(PowerTrain.Engine.FuelLevel, 99.8, 1e-9);
    PTEngine_Calc(1.0);
    PTEngine_Calc(1.0);
    EXPECT_EQ(PowerTrain.Engine.FuelLevel, 100.0);
    EXPECT_EQ(powerTrain.Engine.Tank.Content, 50.0);
    /* drained: the level goes negative; reported in Simulate only */
    PowerTrain.Engine.FuelFlow_ext = -30.0;
    SimCore.State = SCState_EndIdleGet;
    {
        PTLog log;
        PTEngine_Calc(2.0);
        EXPECT_NEAR(PowerTrain.Engine.FuelLevel, -20.0, 1e-9);
        EXPECT_FALSE(log.has("Empty fuel tank"));
    }
    SimCore.State = SCState_Simulate;
    PTLog log;
    PTEngine_Calc(0.001);
    EXPECT_TRUE(log.has("Empty fuel tank"));
    EXPECT_LT(PowerTrain.Engine.FuelLevel, -20.0);
}

// A full load table whose speeds fall from 3000 to 2000 fails the read and leaves no curve behind.
// A negative idle speed also returns -1, but 800 rpm (83.78 rad/s) take its place and the other
// parameters are still read.
TEST_F(PTComponents, EngineCommonParameters)
{
    {
        PTParams p;
        p.set("PowerTrain.Engine.Bdy.mass", "120").set("PowerTrain.Engine.Bdy.I", "1 2 3");
        p.text("PowerTrain.Engine.TrqFull", {"1000 100", "3000 150", "2000 120"});
        tPTEngineCfgIF cfg{};
        PTLog log;
        EXPECT_EQ(PTEngine_ReadCommon(p.inf, &cfg, "DVA"), -1);
        EXPECT_TRUE(log.has("PowerTrain.Engine DVA: Can't initalize engine full load torque look-up table "
                            "'PowerTrain.Engine.TrqFull'"))
            << log.all();
        EXPECT_EQ(cfg.TrqFull, nullptr);
        PTEngine_Delete();
    }
    struct Case {
        const char* ori;
        double axis[3];
    } const cases[] = {{"x-axis", {1, 0, 0}}, {"y-axis", {0, 1, 0}}, {"z-axis", {0, 0, 1}}};
    for (const Case& c : cases) {
        PTParams p;
        p.set("PowerTrain.Engine.Bdy.mass", "120").set("PowerTrain.Engine.Bdy.I", "1 2 3");
        p.set("PowerTrain.Engine.Crankshaft.Orientation", c.ori).set("PowerTrain.Engine.rotv_idle", "-5");
        p.text("PowerTrain.Engine.TrqFull", {"1000 100", "3000 150"});
        // The configuration has to be the global one here, because PTEngine_Delete takes no
        // argument and frees the curves held there.
        tPTEngineCfgIF& cfg = powerTrain.Engine.CfgIF;
        PTLog log;
        EXPECT_EQ(PTEngine_ReadCommon(p.inf, &cfg, "DVA"), -1);   /* the idle speed */
        EXPECT_TRUE(log.has("Engine idle speed isn't allowed to be zero or negative"));
        EXPECT_NEAR(cfg.rotv_idle, 800 * 0.104719755, 1e-9);
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(cfg.CrankAxis[k], c.axis[k]) << c.ori;
        ASSERT_NE(cfg.TrqFull, nullptr);
        EXPECT_EQ(cfg.OwnsMaps, 1);
        EXPECT_EQ(cfg.Bdy.Body.mass, 120.0);
        PTEngine_Delete();   /* frees the curves it owns */
        EXPECT_EQ(cfg.TrqFull, nullptr);
    }
}

// Three torques meet at the gearbox input: 10 Nm from the clutch, 1 from the retarder and 50 by
// direct variable access, so the test kind must record 61. The written value is put in place by
// DVA_ApplyAtPlace, which therefore comes before PTGearBox_Calc. Without a gearbox the ratio rests
// at 1, not 0.
TEST_F(PTComponents, GearBoxResetAndExternalTorqueByDVA)
{
    PowerTrain.GearBoxIF.Trq_out = 5.0;
    PowerTrain.GearBox.Trq_Ext2GB_In = 3.0;
    PTGearBox_Reset();
    EXPECT_EQ(PowerTrain.GearBoxIF.i, 1.0);
    EXPECT_EQ(PowerTrain.GearBoxIF.Trq_out, 0.0);
    EXPECT_EQ(PowerTrain.GearBox.Trq_Ext2GB_In, 0.0);

    PTParams p;
    p.set("PowerTrain.GearBox.Kind", "TGB");
    ASSERT_EQ(PTGearBox_New(p.inf), 0);
    DDict_Init();
    PTGearBox_DeclQuants();
    tDDictEntry* e = DDictFind("PT.GearBox.Trq_Ext2GB_In");
    ASSERT_NE(e, nullptr);
    PowerTrain.ClutchIF.Trq_out = 10.0;
    PowerTrain.Retarder.Trq_R2GB_In = 1.0;
    ASSERT_EQ(DVA_WriteQuantValue(e, 50.0), 0);
    DVA_ApplyAtPlace(DVA_VC);
    PTGearBox_Calc(0.0002);
    ASSERT_EQ(Tk.gbTrqIn.size(), 1u);
    EXPECT_EQ(Tk.gbTrqIn[0], 61.0);
    DVA_ReleaseAll();
    DDict_Cleanup();
    PTGearBox_Delete();
    EXPECT_EQ(PowerTrain.GearBoxIF.i, 1.0);
}

// The kind key holds a name and a version separated by a space, so "Nope 2" is reported as kind
// Nope, version 2.
TEST_F(PTComponents, GearBoxNewWithoutKindFails)
{
    PTParams p;
    PTLog log;
    EXPECT_EQ(PTGearBox_New(p.inf), -1);
    p.set("PowerTrain.GearBox.Kind", "Nope 2");
    EXPECT_EQ(PTGearBox_New(p.inf), -1);
    EXPECT_TRUE(log.has("PowerTrain.GearBox: Unknown kind 'Nope', version 2")) << log.all();
}

// With NoGearBox neither clutch kind nor ratios are required. Ratios are stored from index 1, so
// the gear number is the index: the third of 3.5, 2 and 1.3 stands in iForwardGears[3].
TEST_F(PTComponents, GearBoxCommonParameters)
{
    PTParams p;
    p.set("PowerTrain.GearBox.GBKind", "NoGearBox");
    p.set("PowerTrain.GearBox.Bdy.mass", "30").set("PowerTrain.GearBox.Bdy.I", "1 1 1");
    tPTGearBoxCfgIF cfg{};
    EXPECT_EQ(PTGearBox_ReadCommon(p.inf, &cfg, "FMU", ""), 0);   /* no clutch kind, no ratios */
    EXPECT_EQ(cfg.Bdy.Body.mass, 30.0);
    p.set("PowerTrain.GearBox.GBKind", "Manual").set("PowerTrain.GearBox.ClKind", "DualFriction");
    p.set("PowerTrain.GearBox.iForwardGears", "3.5 2 1.3").set("PowerTrain.GearBox.iBackwardGears", "-3.2");
    EXPECT_EQ(PTGearBox_ReadCommon(p.inf, &cfg, "FMU", ""), 0);
    EXPECT_EQ(cfg.ClKind, ClKind_DualFriction);
    EXPECT_EQ(cfg.nFGears, 3);
    EXPECT_EQ(cfg.iForwardGears[3], 1.3);
    EXPECT_EQ(cfg.iBackwardGears[1], -3.2);
    p.set("PowerTrain.GearBox.ClKind", "Sticky");
    PTLog log;
    EXPECT_EQ(PTGearBox_ReadCommon(p.inf, &cfg, "FMU", ""), -1);
    EXPECT_TRUE(log.has("PowerTrain.GearBox FMU: PowerTrain.GearBox.ClKind = Sticky is not a valid Clutch kind."));
}

// The count is the highest used position index plus one, gaps included: positions at 0 and 3 give
// 4. The kind's own count matters only if no position is set, so the second case gives 2, while
// the third gives 1 in spite of the kind's 3.
TEST_F(PTComponents, DriveSourceCountFromThePositions)
{
    struct Case {
        int pos0, pos3;
        int kindCount;
        int want;
    } const cases[] = {{DSrcPos_Center, DSrcPos_Rear, 1, 4}, {0, 0, 2, 2}, {DSrcPos_FL, 0, 3, 1}};
    for (const Case& c : cases) {
        Tk.dlPos[0] = c.pos0;
        Tk.dlPos[3] = c.pos3;
        Tk.dlCount = c.kindCount;
        PTParams p;
        p.set("PowerTrain.DL.Kind", "TDL");
        ASSERT_EQ(PTDriveLine_New(p.inf), 0);
        EXPECT_EQ(powerTrain.DriveLine.CfgIF.nDriveSource, c.want);
        PTDriveLine_Delete();
    }

    // The key of source 0 carries no number, that of source 1 ends in 1. A source without a key
    // keeps the position the configuration held before the call.
    PTParams p;
    p.set("PowerTrain.DL.nDriveSource", "2").set("PowerTrain.DL.DriveSourcePos", "Center");
    tPTDriveLineCfgIF cfg{};
    cfg.DriveSourcePos[1] = DSrcPos_RR;
    EXPECT_EQ(PTDriveLine_ReadCommon(p.inf, &cfg, "FMU"), 0);
    EXPECT_EQ(cfg.DriveSourcePos[0], DSrcPos_Center);
    EXPECT_EQ(cfg.DriveSourcePos[1], DSrcPos_RR);   /* no key: unchanged */
    EXPECT_EQ(cfg.iDiff_mean, 3.0);
    p.set("PowerTrain.DL.DriveSourcePos1", "Middle");
    PTLog log;
    EXPECT_EQ(PTDriveLine_ReadCommon(p.inf, &cfg, "FMU"), -1);
    EXPECT_TRUE(log.has("PowerTrain.DL FMU: PowerTrain.DL.DriveSourcePos1 = Middle is not a valid Drive Source "
                        "Position."));
}

// Source 0 collects the gearbox output torque, the external torque there and its own external
// torque, 100 + 5 + 7 = 112 Nm; source 2 gets just its external 9 Nm. In return the drive line's
// 25 rad/s become the gearbox output speed.
TEST_F(PTComponents, ExternalDriveSourceTorqueReachesTheDriveLine)
{
    PTParams p;
    p.set("PowerTrain.DL.Kind", "TDL");
    ASSERT_EQ(PTDriveLine_New(p.inf), 0);
    PowerTrain.GearBoxIF.Trq_out = 100.0;
    PowerTrain.GearBox.Trq_Ext2GB_Out = 5.0;
    PowerTrain.DL.Trq_ext[0] = 7.0;
    PowerTrain.DL.Trq_ext[2] = 9.0;
    Tk.dlOutSpeed = 25.0;
    PTDriveLine_ClearDriveTrq();
    PTDriveLine_Calc(0.0002);
    EXPECT_EQ(Tk.dlDriveTrq.back(), 112.0);
    EXPECT_EQ(PowerTrain.DriveLineIF.DriveIn[2].Trq_in, 9.0);
    EXPECT_EQ(PowerTrain.GearBoxIF.rotv_out, 25.0);
    /* uncoupled: the gearbox is neither source nor follower */
    PowerTrain.GearBoxIF.rotv_out = 1.0;
    PTDriveLine_ClearDriveTrq();
    // The argument 0 uncouples the gearbox: of the 112 Nm only the source's external 7 remain.
    PTDriveLine_CalcStep(0.0002, 0);
    EXPECT_EQ(Tk.dlDriveTrq.back(), 7.0);
    EXPECT_EQ(PowerTrain.GearBoxIF.rotv_out, 1.0);
    PTDriveLine_Delete();
}

} // namespace
