/* Geometric kinematics kinds and the compliance kinds over force inputs. */
#include "vehicle/SuspKnC.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "numerics/LinMap.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Sums two separate error counters, so an error that raises either one shows up. The tests compare
// it before and after a call, because earlier tests may have left it above zero.
int errCount()
{
    return iGetErrorCount() + Log_nError;
}

// Fixture with one zeroed axle, two cross-linked corners and an empty parameter set. Tests either
// run the whole axle through SuspKnC_New and SuspKnC_Calc, or create a single kind directly from
// cfg() and keys under the prefix "P.".
class KnCKinds : public ::testing::Test {
protected:
    void SetUp() override
    {
        Model_Init();
        SuspKnC_RegisterAll();
        // The memory has to start as zeros: TearDown calls SuspKnC_Delete even in tests that never
        // build a model on this axle, and it must then find null pointers rather than garbage.
        axle = static_cast<tSuspAxle*>(std::calloc(1, sizeof(tSuspAxle)));
        axle->Main.index = 0;
        axle->Opp.index = 1;
        axle->Main.mirror = &axle->Opp;
        axle->Opp.mirror = &axle->Main;
        // Corner 0 is reported as "front left" and corner 1 as "front right" in the messages
        // checked below. The configuration pointer refers into the corner itself, so it lives
        // exactly as long as the axle.
        for (tSuspCorner* c : {&axle->Main, &axle->Opp}) {
            c->kinIF.SuspNo = c->index;
            c->knc.Cfg = &c->kinIF;
        }
        inf = InfoCreate();
        // SimCore is global, so the pointer is parked here and put back in TearDown. Without that,
        // later tests in the same process would run with a null SimParam.
        savedSimParam = SimCore.SimParam;
        SimCore.SimParam = nullptr;
    }
    void TearDown() override
    {
        // The models hang off the axle, so they have to go before the axle's memory is freed.
        SuspKnC_Delete(axle);
        std::free(axle);
        InfoDestroy(inf);
        for (int id : {11, 12})
            InfoParam_Bind(id, nullptr);
        SimCore.SimParam = savedSimParam;
        Model_Cleanup();
    }
    void set(const std::string& key, const std::string& value)
    {
        InfoSetString(inf, key.c_str(), value.c_str());
    }
    /* A table of several rows. */
    void rows(const std::string& key, const std::vector<std::string>& lines)
    {
        // Holds borrowed pointers into the strings of lines, which outlive the call. The closing
        // null marks the end of the list, so it must stay the last entry.
        std::vector<const char*> p;
        for (const std::string& l : lines)
            p.push_back(l.c_str());
        p.push_back(nullptr);
        InfoSetText(inf, key.c_str(), p.data());
    }
    // Mass and inertia are fixed fillers here; the tests vary the position alone.
    void carrier(const char* shortName, const std::string& pos)
    {
        const std::string k = std::string("WheelCarrier.") + shortName;
        set(k + ".mass", "20");
        set(k + ".pos", pos);
        set(k + ".I", "1 1 1");
    }
    // Returns a fresh zeroed configuration, so nothing a constructor wrote into an earlier one,
    // such as FrcFrame, leaks into the next model.
    tSuspKnCCfg cfg(int corner)
    {
        tSuspKnCCfg c {};
        c.SuspNo = corner;
        return c;
    }
    tSuspAxle* axle = nullptr;
    tInfo* inf = nullptr;
    tInfo* savedSimParam = nullptr;
};

/* ---------------- geometric kinematics ---------------- */

TEST_F(KnCKinds, CrankThroughTheManager)
{
    set("SuspF.Kin.Kind", "Crank");
    set("SuspF.Kin.L.lCrank", "0.4");
    set("SuspF.Com.N", "0");
    // Building the axle already evaluates the kinematics at q = 0, which the loop below reads
    // without a call to SuspKnC_Calc. There the crank gives tz' = 0.4 * cos 0 = 0.4 and tx' = 0.4
    // * sin 0 = 0.
    ASSERT_EQ(SuspKnC_New(inf, axle), 0);
    for (const tSuspCorner* c : {&axle->Main, &axle->Opp}) {
        EXPECT_EQ(c->rotOrder, 1);   /* Ry Rz Rx */
        EXPECT_EQ(c->kin[SUSP_TX], 0.0);
        EXPECT_EQ(c->kin[SUSP_TZ], 0.0);
        EXPECT_NEAR(c->dq[0][SUSP_TZ], 0.4, 1e-15);
        EXPECT_EQ(c->dq[0][SUSP_TX], 0.0);
    }
    // At 0.3 rad the wheel centre moves back by 0.4 * (1 - 0.95534) = 0.01787 and the spring
    // length shrinks by 0.4 * 0.29552 = 0.11821. The stabilizer derivative is 0.4 * 0.95534 =
    // 0.38213.
    axle->Main.q[0] = 0.3;
    ASSERT_EQ(SuspKnC_Calc(axle, 0.001), 0);
    EXPECT_NEAR(axle->Main.kin[SUSP_TX], 0.4 * (1 - std::cos(0.3)), 1e-15);
    EXPECT_NEAR(axle->Main.kin[SUSP_RY], 0.3, 1e-15);
    EXPECT_NEAR(axle->Main.kin[SUSP_LSPRING], -0.4 * std::sin(0.3), 1e-15);
    EXPECT_NEAR(axle->Main.dq[0][SUSP_LSTABI], 0.4 * std::cos(0.3), 1e-15);

    // The first model is released before the axle is built again. TearDown deletes once more after
    // the failed build, so SuspKnC_Delete has to cope with an axle that was already deleted.
    SuspKnC_Delete(axle);
    set("SuspF.Kin.L.lCrank", "0");
    // The catcher has to exist before the call whose message it should hold.
    LogCatcher log;
    EXPECT_EQ(SuspKnC_New(inf, axle), -1);
    EXPECT_TRUE(log.has("Suspension KnC front left: No compression kinematics defined"));
}

TEST_F(KnCKinds, SleeveMirrorsToeAndCamber)
{
    set("SuspF.Kin.Kind", "Sleeve");
    set("SuspF.Kin.L.Camber", "0.01");
    set("SuspF.Kin.L.Toe", "0.002");
    set("SuspF.Com.N", "0");
    ASSERT_EQ(SuspKnC_New(inf, axle), 0);
    // Only the main corner is compressed; the other stays at q = 0. Both still show the full
    // camber and toe, so these angles are constant offsets that do not scale with compression.
    axle->Main.q[0] = 0.02;
    ASSERT_EQ(SuspKnC_Calc(axle, 0.001), 0);
    // A positive input angle becomes a negative rotation on the left and a positive one on the
    // right. Just the sign changes, hence the exact comparisons.
    EXPECT_EQ(axle->Main.kin[SUSP_RX], -0.01);
    EXPECT_EQ(axle->Opp.kin[SUSP_RX], 0.01);
    EXPECT_EQ(axle->Main.kin[SUSP_RZ], -0.002);
    EXPECT_EQ(axle->Opp.kin[SUSP_RZ], 0.002);
    EXPECT_EQ(axle->Main.kin[SUSP_TZ], 0.02);
    EXPECT_EQ(axle->Main.kin[SUSP_LDAMP], -0.02);
    EXPECT_EQ(axle->Main.rotOrder, 0);
}

/* Swing about +y with the carrier 0.4 m behind the axis is a crank of 0.4 m; the right corner
 * mirrors the left points and uses its own carrier. */
TEST_F(KnCKinds, SemiTrailingArmAlongYIsACrank)
{
    set("P.L.AxlePos1", "1.1 0.3 0.25");
    set("P.L.AxlePos2", "1.1 0.8 0.25");
    set("RefPointInputSystem", "0.1 0 0.05");
    // The arm length is 1.1 - 0.7 = 0.4 in x, with carrier and axis at the same height. The
    // nonzero reference point must not alter that length. On the right the carrier sits at y =
    // -0.3, in line with the mirrored first point.
    carrier("fl", "0.7 0.3 0.25");
    carrier("fr", "0.7 -0.3 0.25");
    set("P.L.lCrank", "0.4");
    // No "P.R." keys exist, so corner 1 has to derive its axis points and crank length from the
    // left data.
    for (int corner : {0, 1}) {
        SCOPED_TRACE(corner);
        tSuspKnCCfg c = cfg(corner);
        void* sta = SuspKnC_Kin_SemiTrailingArm_New(inf, &c, "P.");
        void* crank = SuspKnC_Kin_Crank_New(inf, &c, "P.");
        ASSERT_NE(sta, nullptr);
        ASSERT_NE(crank, nullptr);
        for (int i = -60; i <= 60; i += 3) {
            const double q = i * M_PI / 180.0;
            // The structures are zeroed for each angle, so no result of the previous angle can
            // hide a value that was not written.
            tSuspKnCIF a {}, b {}, opp {};
            a.qComp = b.qComp = q;
            SuspKnC_Kin_SemiTrailingArm_Calc(sta, &a, &opp, 0.001);
            SuspKnC_Kin_Crank_Calc(crank, &b, &opp, 0.001);
            // Up to 45 degrees the two kinds must agree within 1e-6, beyond that within 1e-4. The
            // derivative is compared in the inner range alone.
            const double tol = std::abs(i) <= 45 ? 1e-6 : 1e-4;
            for (int k = 0; k < SUSP_NKIN; k++)
                EXPECT_NEAR(a.Kin[k], b.Kin[k], tol) << "q " << i << " k " << k;
            if (std::abs(i) <= 45) {
                EXPECT_NEAR(a.dqComp[SUSP_TZ], b.dqComp[SUSP_TZ], 1e-5) << i;
            }
        }
        SuspKnC_Kin_SemiTrailingArm_Delete(sta);
        // The crank was handed out as a void pointer; it needs the cast to its real type, since
        // deleting through void* is undefined.
        delete static_cast<tSuspKnCCrank*>(crank);
    }
}

// The fixture file is read in order: a "sta" row builds a model from two axis points and a carrier
// position, and the "stap" rows after it are evaluated on that model. Reordering rows would check
// points against the wrong geometry.
TEST_F(KnCKinds, SemiTrailingArmOnSkewAxesMatchesScipy)
{
    carrier("fl", "0 0 0");
    int cases = 0;
    void* sta = nullptr;
    for (const auto& row : fixtureRows("knc_kinds.txt")) {
        if (row[0] == "sta") {
            // Releases the model of the previous "sta" row. On the first such row the pointer is
            // still null, so the delete function must accept null.
            SuspKnC_Kin_SemiTrailingArm_Delete(sta);
            set("P.L.AxlePos1", row[1] + " " + row[2] + " " + row[3]);
            set("P.L.AxlePos2", row[4] + " " + row[5] + " " + row[6]);
            set("WheelCarrier.fl.pos", row[7] + " " + row[8] + " " + row[9]);
            tSuspKnCCfg c = cfg(0);
            sta = SuspKnC_Kin_SemiTrailingArm_New(inf, &c, "P.");
            ASSERT_NE(sta, nullptr);
            cases++;
        } else if (row[0] == "stap") {
            tSuspKnCIF own {}, opp {};
            own.qComp = std::stod(row[1]);
            SuspKnC_Kin_SemiTrailingArm_Calc(sta, &own, &opp, 0.001);
            // Column 1 holds the compression angle and columns 2 to 7 the six translations and
            // rotations.
            for (int k = 0; k < 6; k++)
                EXPECT_NEAR(own.Kin[k], std::stod(row[2 + k]), 1e-6) << row[1] << " k " << k;
        }
    }
    SuspKnC_Kin_SemiTrailingArm_Delete(sta);
    // Guards against a fixture file that is empty or cut short, with which the loop would pass
    // without checking anything.
    EXPECT_EQ(cases, 4);
}

// Two coincident points give no direction for the swing axis, so the constructor must refuse with
// null and a message instead of dividing by a zero length.
TEST_F(KnCKinds, SemiTrailingArmNeedsTwoPoints)
{
    set("P.L.AxlePos1", "1 0.5 0.2");
    set("P.L.AxlePos2", "1 0.5 0.2");
    carrier("fl", "0.6 0.5 0.2");
    tSuspKnCCfg c = cfg(0);
    LogCatcher log;
    EXPECT_EQ(SuspKnC_Kin_SemiTrailingArm_New(inf, &c, "P."), nullptr);
    EXPECT_TRUE(log.has("SemiTrailingArm: No distance between points of trailer chassis"));
}

/* ---------------- force inputs, rotation order, lag ---------------- */

TEST(KnCForce, IndexAndInput)
{
    struct Case {
        const char* word;
        int index, opposite;
    } cases[] = {{"Frc.x", 0, 0},      {"FrcOpp.y", 1, 1}, {"Trq.z", 5, 0}, {"TrqOpp.x", 3, 1},
                 {"FrcDamp", 7, 0},    {"FrcDampOpp", 7, 1}, {"Frc", -1, 0}, {"frc.x", -1, 0},
                 {"Frc.x ", -1, 0}};
    for (const Case& c : cases) {
        // Starts at a value no case expects, which proves that the function writes the side flag
        // for unknown words too. Words must match exactly: lower case "frc.x" and a trailing blank
        // both give -1.
        int opp = 9;
        EXPECT_EQ(SuspKnC_ForceIndex(c.word, &opp), c.index) << c.word;
        EXPECT_EQ(opp, c.opposite) << c.word;
    }
    tSuspKnCIF r {};
    // Indices count through the force components first and then the torques, so 4 lands on torque
    // component 4 - 3 = 1. An index outside the range, such as -1, yields null, which a caller
    // must test before reading.
    EXPECT_EQ(SuspKnC_ForceInput(&r, 1), &r.Frc2WC[1]);
    EXPECT_EQ(SuspKnC_ForceInput(&r, 4), &r.Trq2WC[1]);
    EXPECT_EQ(SuspKnC_ForceInput(&r, 6), &r.FrcDamp);
    EXPECT_EQ(SuspKnC_ForceInput(&r, 7), nullptr);
    EXPECT_EQ(SuspKnC_ForceInput(&r, -1), nullptr);
}

TEST(KnCForce, RotationOrderMatchesScipy)
{
    int n = 0;
    for (const auto& row : fixtureRows("knc_kinds.txt")) {
        if (row[0] != "zyx")
            continue;
        // Three input angles, overwritten in place by the converted ones; columns 4 to 6 hold the
        // expected result.
        double r[3] = {std::stod(row[1]), std::stod(row[2]), std::stod(row[3])};
        SuspKnC_RotZyxToZxy(r);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(r[i], std::stod(row[4 + i]), 1e-12) << row[1];
        n++;
    }
    EXPECT_EQ(n, 7);
}

TEST_F(KnCKinds, CoeffConstRotationOrder)
{
    set("P.L.Data.Name", "rx ry rz");
    set("P.L.Frc.z", "0.1 0.2 0.3");
    set("P.RotOrder", "zyx");
    tSuspKnCCfg c = cfg(0);
    // The coefficients for one force form a triple of angles in zyx order, which is converted once
    // when the model is created. C is indexed by output coordinate, then by force, so column 2
    // belongs to Frc.z.
    auto* m = static_cast<tSuspKnCCoeffConst*>(SuspKnC_Com_CoeffConst_New(inf, &c, "P.", 1));
    ASSERT_NE(m, nullptr);
    // The constructor writes into the caller's configuration: 2 here with last argument 1 and
    // order zyx, and 0 further down with last argument 0 and order zxy.
    EXPECT_EQ(c.FrcFrame, 2);
    // The reference values carry six decimals, hence the tolerance of half a unit in the last one.
    EXPECT_NEAR(m->C[SUSP_RX][2], 0.098000, 5e-7);
    EXPECT_NEAR(m->C[SUSP_RY][2], 0.200977, 5e-7);
    EXPECT_NEAR(m->C[SUSP_RZ][2], 0.280069, 5e-7);
    SuspKnC_Com_CoeffConst_Delete(m);

    /* an angle not selected counts as 0, and its converted value is dropped */
    set("P.L.Data.Name", "rx ry");
    set("P.L.Frc.z", "0.1 0.2");
    m = static_cast<tSuspKnCCoeffConst*>(SuspKnC_Com_CoeffConst_New(inf, &c, "P.", 1));
    ASSERT_NE(m, nullptr);
    double r[3] = {0.1, 0.2, 0.0};
    SuspKnC_RotZyxToZxy(r);
    EXPECT_EQ(m->C[SUSP_RX][2], r[0]);
    EXPECT_EQ(m->C[SUSP_RY][2], r[1]);
    EXPECT_EQ(m->C[SUSP_RZ][2], 0.0);
    // Makes sure the conversion really produces a third angle from (0.1, 0.2, 0). Otherwise the
    // zero stored for rz above would prove nothing about dropping it.
    EXPECT_NE(r[2], 0.0);
    SuspKnC_Com_CoeffConst_Delete(m);

    set("P.L.Data.Name", "rx ry rz");
    set("P.L.Frc.z", "0.1 0.2 0.3");
    set("P.RotOrder", "zxy");
    m = static_cast<tSuspKnCCoeffConst*>(SuspKnC_Com_CoeffConst_New(inf, &c, "P.", 0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(c.FrcFrame, 0);
    // With zxy no conversion takes place, so the input value must come back bit for bit.
    EXPECT_EQ(m->C[SUSP_RX][2], 0.1);
    SuspKnC_Com_CoeffConst_Delete(m);

    set("P.RotOrder", "xyz");
    LogCatcher log;
    EXPECT_EQ(SuspKnC_Com_CoeffConst_New(inf, &c, "P.", 1), nullptr);
    EXPECT_TRUE(log.has("Suspension KnC 'CoeffConst' front left: Model supports only RotOrder "
                        "'zyx' or 'zxy'"));
}

TEST_F(KnCKinds, LagOfAConstantForce)
{
    set("P.L.Data.Name", "tz");
    set("P.L.Frc.z", "1e-5");
    tSuspKnCCfg c = cfg(0);
    void* m = SuspKnC_Com_CoeffConst_New(inf, &c, "P.", 1);
    ASSERT_NE(m, nullptr);
    tSuspKnCIF own {}, opp {};
    own.Frc2WC[2] = 2000.0;   /* target 0.02 */
    own.Com[SUSP_TZ] = 1.0;   /* added to, never set */
    // A zero time step resets the lag and adds nothing, so the 1.0 placed in Com survives.
    SuspKnC_Com_CoeffConst_Calc(m, &own, &opp, 0.0);
    EXPECT_EQ(own.Com[SUSP_TZ], 1.0);
    // The second pass repeats the same numbers, which can hold only if the zero step at the end of
    // the first one cleared the stored state.
    for (int pass = 0; pass < 2; pass++) {
        own.Com[SUSP_TZ] = 0.0;
        SuspKnC_Com_CoeffConst_Calc(m, &own, &opp, 0.001);
        // Each step of 0.001 closes 1/11 of the gap to the target: the first gives 0.02 / 11 =
        // 0.001818.
        EXPECT_NEAR(own.Com[SUSP_TZ], 0.02 / 11, 1e-15);
        own.Com[SUSP_TZ] = 0.0;
        SuspKnC_Com_CoeffConst_Calc(m, &own, &opp, 0.001);
        // After two steps (10/11)^2 = 100/121 of the gap is left, so the output is 0.02 * 21/121 =
        // 0.003471.
        EXPECT_NEAR(own.Com[SUSP_TZ], 0.02 * (1 - 100.0 / 121), 1e-15);
        own.Com[SUSP_TZ] = 0.0;
        SuspKnC_Com_CoeffConst_Calc(m, &own, &opp, 0.0);   /* resets: the next pass starts again */
        EXPECT_EQ(own.Com[SUSP_TZ], 0.0);
    }
    SuspKnC_Com_CoeffConst_Delete(m);
}

// Feeds a full matrix of 6 outputs by 14 force inputs and compares a lagged time series with
// reference results. The lag state carries over from one "cc_step" row to the next, so their order
// in the file matters.
TEST_F(KnCKinds, CoeffConstFollowsNumpy)
{
    static const char* const Words[14] = {"Frc.x", "Frc.y", "Frc.z", "Trq.x", "Trq.y",
                                          "Trq.z", "FrcDamp", "FrcOpp.x", "FrcOpp.y",
                                          "FrcOpp.z", "TrqOpp.x", "TrqOpp.y", "TrqOpp.z",
                                          "FrcDampOpp"};
    const auto fx = fixtureRows("knc_kinds.txt");
    // The file stores the matrix by output, while a parameter key lists one force's values over
    // all outputs. Collecting by column transposes it, which relies on the "cc_row" rows coming in
    // the order tx ty tz rx ry rz.
    std::string col[14];
    double dt = 0;
    for (const auto& row : fx) {
        if (row[0] == "cc_dt")
            dt = std::stod(row[1]);
        if (row[0] == "cc_row")
            for (int l = 0; l < 14; l++)
                col[l] += row[2 + l] + " ";
    }
    set("P.L.Data.Name", "tx ty tz rx ry rz");
    for (int l = 0; l < 14; l++)
        set(std::string("P.L.") + Words[l], col[l]);
    tSuspKnCCfg c = cfg(0);
    void* m = SuspKnC_Com_CoeffConst_New(inf, &c, "P.", 1);
    ASSERT_NE(m, nullptr);
    // Resets the lag before the series. With a zero time step the corner data must not be touched,
    // as both pointers are null.
    SuspKnC_Com_CoeffConst_Calc(m, nullptr, nullptr, 0.0);
    int steps = 0;
    for (const auto& row : fx) {
        if (row[0] != "cc_step")
            continue;
        // Columns 1 to 7 hold force, torque and damper force of the own corner, 8 to 14 the same
        // for the opposite one, and 15 to 20 the expected displacements.
        tSuspKnCIF own {}, opp {};
        for (int i = 0; i < 3; i++) {
            own.Frc2WC[i] = std::stod(row[1 + i]);
            own.Trq2WC[i] = std::stod(row[4 + i]);
            opp.Frc2WC[i] = std::stod(row[8 + i]);
            opp.Trq2WC[i] = std::stod(row[11 + i]);
        }
        own.FrcDamp = std::stod(row[7]);
        opp.FrcDamp = std::stod(row[14]);
        SuspKnC_Com_CoeffConst_Calc(m, &own, &opp, dt);
        for (int k = 0; k < 6; k++)
            EXPECT_NEAR(own.Com[k], std::stod(row[15 + k]), 1e-12) << steps << " k " << k;
        for (int k = 6; k < SUSP_NKIN; k++)
            EXPECT_EQ(own.Com[k], 0.0);
        steps++;
    }
    EXPECT_EQ(steps, 25);
    SuspKnC_Com_CoeffConst_Delete(m);
}

/* ---------------- sides and reading of CoeffConst and Coeff1D ---------------- */

TEST_F(KnCKinds, CoeffConstSides)
{
    set("P.L.Data.Name", "ty lSpring");
    set("P.L.Frc.x", "1e-6 3e-6");
    set("P.L.Frc.y", "2e-6 0");
    set("P.R.Data.Name", "ty");
    set("P.R.Frc.x", "5e-6");
    // With "left", corner 1 gets mirrored left data: ty changes sign and a longitudinal force does
    // not, so 1e-6 turns into -1e-6. Lateral force and ty both change sign, so 2e-6 stays. With
    // "left+right" it reads its own keys, and the absent P.R.Frc.y counts as 0.
    struct Case {
        const char* input;
        int corner;
        double fxTy, fyTy;
    } cases[] = {{"left", 0, 1e-6, 2e-6},
                 {"left", 1, -1e-6, 2e-6},
                 {"left+right", 0, 1e-6, 2e-6},
                 {"left+right", 1, 5e-6, 0.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.input) + " " + std::to_string(k.corner));
        set("P.InputSide", k.input);
        tSuspKnCCfg c = cfg(k.corner);
        auto* m = static_cast<tSuspKnCCoeffConst*>(SuspKnC_Com_CoeffConst_New(inf, &c, "P.", 1));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->C[SUSP_TY][0], k.fxTy);
        EXPECT_EQ(m->C[SUSP_TY][1], k.fyTy);
        SuspKnC_Com_CoeffConst_Delete(m);
    }

    /* the length row is kept but changes nothing */
    set("P.InputSide", "left");
    tSuspKnCCfg c = cfg(0);
    auto* m = static_cast<tSuspKnCCoeffConst*>(SuspKnC_Com_CoeffConst_New(inf, &c, "P.", 1));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->C[SUSP_LSPRING][0], 3e-6);
    tSuspKnCIF own {}, opp {};
    // If the length row were applied, this force would aim at 3e-6 * 1000 = 0.003 for the spring.
    own.Frc2WC[0] = 1000;
    SuspKnC_Com_CoeffConst_Calc(m, &own, &opp, 0.001);
    EXPECT_EQ(own.Com[SUSP_LSPRING], 0.0);
    EXPECT_NE(own.Com[SUSP_TY], 0.0);
    SuspKnC_Com_CoeffConst_Delete(m);

    /* a valid side that excludes the corner: no model, no message */
    set("P.ValidSide", "left");
    c = cfg(1);
    {
        LogCatcher log;
        // Null has two meanings that the error count tells apart: unchanged, the kind does not
        // apply to this corner; raised, the parameters are faulty.
        const int e0 = errCount();
        EXPECT_EQ(SuspKnC_Com_CoeffConst_New(inf, &c, "P.", 1), nullptr);
        EXPECT_EQ(errCount(), e0);
        EXPECT_EQ(LogCatcher::text(), "");
    }
}

TEST_F(KnCKinds, CoeffConstReadingFaults)
{
    set("P.L.Data.Name", "ty foo tz");
    rows("P.L.Frc.y", {"1 2 3", "4 5 6"});
    set("P.L.Frc.z", "1 2 3");
    set("P.L.Frc.Fac2SI", "10 0 100");
    set("P.L.Trq.Fac2SI", "0.5 0 0.25");
    set("P.L.Trq.x", "1 2 4");
    tSuspKnCCfg c = cfg(0);
    LogCatcher log;
    const int e0 = errCount();
    auto* m = static_cast<tSuspKnCCoeffConst*>(SuspKnC_Com_CoeffConst_New(inf, &c, "P.", 1));
    ASSERT_NE(m, nullptr);   /* returned; the logged error fails the axle */
    EXPECT_EQ(errCount(), e0 + 1);
    EXPECT_TRUE(log.has("Suspension KnC 'CoeffConst' front left: Wrong number of values, key "
                        "'P.L.Frc.y'"));
    // The rejected key leaves its column at zero: two rows of three values do not fit three named
    // columns.
    EXPECT_EQ(m->C[SUSP_TY][1], 0.0);
    EXPECT_EQ(m->C[SUSP_TY][2], 10.0);   /* the word "foo" only occupies its column */
    // Factors go by column of Data.Name, not by force component: ty is 1 * 10 = 10 and tz is 3 *
    // 100 = 300. The torque column likewise gives 1 * 0.5 and 4 * 0.25.
    EXPECT_EQ(m->C[SUSP_TZ][2], 300.0);
    EXPECT_EQ(m->C[SUSP_TY][3], 0.5);
    EXPECT_EQ(m->C[SUSP_TZ][3], 1.0);
    SuspKnC_Com_CoeffConst_Delete(m);

    set("P.L.Data.Name", "foo");
    m = static_cast<tSuspKnCCoeffConst*>(SuspKnC_Com_CoeffConst_New(inf, &c, "P.", 1));
    EXPECT_NE(m, nullptr);
    EXPECT_TRUE(log.has("No coordinate selected, key 'P.L.Data.Name'"));
    SuspKnC_Com_CoeffConst_Delete(m);
}

TEST_F(KnCKinds, Coeff1DOverCompression)
{
    set("P.L.Arg0", "-50 0 50");
    set("P.L.Arg0.Fac2SI", "0.001");
    set("P.L.Data.Name", "q ty rz");
    // The first column repeats the argument and is not an output. Its place still counts for the
    // factors, so the 10 below belongs to ty.
    rows("P.L.Frc.z.Data", {"-50 1e-6 2e-6", "0 2e-6 4e-6", "50 4e-6 8e-6"});
    set("P.L.Frc.Fac2SI", "1 10 1");
    tSuspKnCCfg c = cfg(1);   /* mirrors the left data */
    LogCatcher log;
    const int e0 = errCount();
    auto* m = static_cast<tSuspKnCCoeff1D*>(SuspKnC_Com_Coeff1D_New(inf, &c, "P.", 0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(errCount(), e0);
    EXPECT_EQ(m->nMap, 1);
    EXPECT_EQ(m->map[0].force, 2);
    ASSERT_EQ(m->nOut, 2);
    EXPECT_EQ(m->out[0], SUSP_TY);
    EXPECT_EQ(m->out[1], SUSP_RZ);
    tSuspKnCIF own {}, opp {};
    // Arg0 is scaled to -0.05, 0, 0.05, so 0.025 lies halfway between the last two points: ty is
    // (2e-6 + 4e-6) / 2 * 10 = 3e-5 and rz is (4e-6 + 8e-6) / 2 = 6e-6. Both turn negative on the
    // right corner, and the first lag step passes 1/11.
    own.qComp = 0.025;
    own.Frc2WC[2] = 1100;
    opp.Frc2WC[2] = 1e6;   /* the other corner's force is not used */
    SuspKnC_Com_Coeff1D_Calc(m, &own, &opp, 0.001);
    EXPECT_NEAR(own.Com[SUSP_TY], -3e-5 * 1100 / 11, 1e-9);
    EXPECT_NEAR(own.Com[SUSP_RZ], -6e-6 * 1100 / 11, 1e-9);
    SuspKnC_Com_Coeff1D_Delete(m);

    /* one output alone */
    set("P.L.Data.Name", "q ~ rz");
    // The "~" occupies the ty column without selecting it, so rz keeps its own data and factor.
    m = static_cast<tSuspKnCCoeff1D*>(SuspKnC_Com_Coeff1D_New(inf, &c, "P.", 0));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->nOut, 1);
    // Calc adds to Com, so the previous model's result has to be cleared first.
    std::memset(own.Com, 0, sizeof own.Com);
    SuspKnC_Com_Coeff1D_Calc(m, &own, &opp, 0.001);
    EXPECT_NEAR(own.Com[SUSP_RZ], -6e-6 * 1100 / 11, 1e-9);
    EXPECT_EQ(own.Com[SUSP_TY], 0.0);
    SuspKnC_Com_Coeff1D_Delete(m);

    /* faults: a wrong point count, a key without a table, no force at all */
    rows("P.L.Frc.x.Data", {"1 2 3", "4 5 6"});
    // Unlike CoeffConst, which returns a model after a bad key, this kind returns null when a
    // table does not match the number of argument points.
    EXPECT_EQ(SuspKnC_Com_Coeff1D_New(inf, &c, "P.", 0), nullptr);
    EXPECT_TRUE(log.has("Suspension KnC 'Coeff1D' front right: Wrong mapping dimension, found 2 "
                        "points in 3 columns, expected 3, key 'P.L.Frc.x.Data'"));
    // An empty set drops every key written so far, so no table from above can supply a force.
    // TearDown destroys the replacement.
    InfoDestroy(inf);
    inf = InfoCreate();
    set("P.L.Arg0", "0 1");
    set("P.L.Data.Name", "tx");
    EXPECT_EQ(SuspKnC_Com_Coeff1D_New(inf, &c, "P.", 0), nullptr);
    EXPECT_TRUE(log.has("No compliance force selected, keys 'P.*'"));
}

/* ---------------- Displace1D ---------------- */

class KnCDisplace1D : public KnCKinds {
protected:
    void data()
    {
        set("P.L.Arg0", "-1000 0 2000");
        set("P.L.Data.Name", "F ty tz rz");
        rows("P.L.Data", {"-1000 -0.001 0.01 0.1", "0 0.002 0.02 0.2", "2000 0.003 0.04 0.5"});
    }
    // Stores the kind word under P.Kind, where the constructor reads it along with an optional
    // version number. The caller owns the result and must delete it.
    tSuspKnCDisplace1D* make(const char* kind, int corner)
    {
        set("P.Kind", kind);
        tSuspKnCCfg c = cfg(corner);
        return static_cast<tSuspKnCDisplace1D*>(
            SuspKnC_Com_Displace1D_New(inf, &c, "P.Kind", "P.", 1));
    }
    /* The left data at F: ty, tz, rz. */
    static void left(double F, double v[3])
    {
        // An independent piecewise linear reference. Outside the table it extends the end
        // segments: at F = -2000 the first segment gives t = -1 and ty = -0.001 - 0.003 = -0.004.
        // The mirroring test relies on this when it asks for the left data at -2000.
        const double x[3] = {-1000, 0, 2000};
        const double y[3][3] = {{-0.001, 0.01, 0.1}, {0.002, 0.02, 0.2}, {0.003, 0.04, 0.5}};
        const int i = F < 0 ? 0 : 1;
        const double t = (F - x[i]) / (x[i + 1] - x[i]);
        for (int k = 0; k < 3; k++)
            v[k] = y[i][k] + t * (y[i + 1][k] - y[i][k]);
    }
};

TEST_F(KnCDisplace1D, VersionAndArgument)
{
    data();
    set("P.L.Arg", "Frc.z");
    LogCatcher log;
    EXPECT_EQ(make("Displace1DFr1 2", 0), nullptr);
    EXPECT_TRUE(log.has("Suspension KnC 'Displace1D': Unsupported version (got 2, expected 0..1)"));
    tSuspKnCDisplace1D* m = make("Displace1DFr1", 0);
    ASSERT_NE(m, nullptr);
    SuspKnC_Com_Displace1D_Delete(m);
    m = make("DisplaceLinFr1 7", 0);   /* the older style checks no version */
    ASSERT_NE(m, nullptr);
    SuspKnC_Com_Displace1D_Delete(m);

    set("P.L.Arg", "FrcDampOpp");
    m = make("Displace1DFr1", 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->force, 6);
    EXPECT_EQ(m->opposite, 1);
    tSuspKnCIF own {}, opp {};
    // The opposite damper force hits the last table point, where rz is 0.5. The own force of -1000
    // would give 0.1 instead, so a mix-up of corners is caught.
    opp.FrcDamp = 2000;
    own.FrcDamp = -1000;
    SuspKnC_Com_Displace1D_Calc(m, &own, &opp, 0.001);
    EXPECT_NEAR(own.Com[SUSP_RZ], 0.5 / 11, 1e-8);
    SuspKnC_Com_Displace1D_Delete(m);

    set("P.L.Arg", "Frc");
    EXPECT_EQ(make("Displace1DFr1", 0), nullptr);
    EXPECT_TRUE(log.has("Suspension KnC 'Displace1D' front left: Unsupported force argument "
                        "'Frc', key 'P.L.Arg'"));
    InfoSetString(inf, "P.Kind", "");
    tSuspKnCCfg c = cfg(0);
    EXPECT_EQ(SuspKnC_Com_Displace1D_New(inf, &c, "P.Kind", "P.", 1), nullptr);
    EXPECT_TRUE(log.has("Missing Parameter for P.Kind"));
}

TEST_F(KnCDisplace1D, MirroringOfBothStyles)
{
    data();
    set("P.L.Arg", "Frc.y");
    rows("P.L.Data.Fac2SI", {"1 1 1 1", "2 2 2 2"});   /* two rows: ignored silently */
    LogCatcher log;
    const int e0 = errCount();
    tSuspKnCDisplace1D* newer = make("Displace1DFr2", 1);
    tSuspKnCDisplace1D* older = make("DisplaceLinFr2", 1);
    tSuspKnCDisplace1D* own = make("Displace1DFr2", 0);
    ASSERT_NE(newer, nullptr);
    ASSERT_NE(older, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(errCount(), e0);
    const double sOut[3] = {-1, 1, -1};   /* ty, tz, rz */
    for (double F : {-1000.0, -400.0, 0.0, 700.0, 2000.0}) {
        SCOPED_TRACE(F);
        double v[3], ref[3];
        // The newer style mirrors argument and outputs. At F = 700 it takes the left data at -700,
        // where ty = -0.001 + 0.3 * 0.003 = -0.0001, and returns +0.0001.
        LinMap_EvalVec(newer->disp, F, v);
        left(-F, ref);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(v[k], sOut[k] * ref[k], 1e-7);   /* values in single precision */
        // The older style leaves the force sign alone and uses the opposite output signs. At F =
        // 700 ty is +0.00235 and tz is -0.027.
        LinMap_EvalVec(older->disp, F, v);
        left(F, ref);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(v[k], -sOut[k] * ref[k], 1e-7);
        // The left corner is not mirrored. The check reuses ref, which must still hold the left
        // data at F and not at -F.
        LinMap_EvalVec(own->disp, F, v);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(v[k], ref[k], 1e-7);
    }
    for (auto* m : {newer, older, own})
        SuspKnC_Com_Displace1D_Delete(m);
}

/* ---------------- Displace2D ---------------- */

class KnCDisplace2D : public KnCKinds {
protected:
    /* value of output b at grid point (i, j) */
    static double val(int i, int j, int b) { return (b + 1) * (0.001 * i + 0.0001 * j * j + 1e-5); }
    void data(const std::string& arg, const std::string& arg1 = "0 1000 2000 3000.5")
    {
        set("P.L.Arg", arg);
        set("P.L.Arg0", "-0.1 0 0.05");
        set("P.L.Arg1", arg1);
        set("P.L.Data.Name", "a0 a1 tz ty rx");
        // Twelve rows with the second argument running fastest. The two leading columns are
        // dummies, as the grid comes from Arg0 and Arg1. All values are multiples of 0.00001, so
        // the six decimals of std::to_string lose nothing.
        std::vector<std::string> r;
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 4; j++)
                r.push_back("0 0 " + std::to_string(val(i, j, 0)) + " "
                            + std::to_string(val(i, j, 1)) + " " + std::to_string(val(i, j, 2)));
        rows("P.L.Data", r);
    }
    tSuspKnCDisplace2D* make(int corner)
    {
        tSuspKnCCfg c = cfg(corner);
        return static_cast<tSuspKnCDisplace2D*>(
            SuspKnC_Com_Displace2D_New(inf, &c, "P.Kind", "P.", 0));
    }
};

TEST_F(KnCDisplace2D, Arguments)
{
    // Mode 0 looks up compression and a force, mode 1 steering and a force, mode 2 the lateral
    // forces of both corners. The force and side fields describe the second argument. A null
    // message marks a case that must succeed.
    struct Case {
        const char* arg;
        int mode, force, opposite;
        const char* message;
    } cases[] = {
        {"comp Frc.z", 0, 2, 0, nullptr},
        {"steer FrcOpp.x", 1, 0, 1, nullptr},
        {"comp FrcDamp", 0, 6, 0, nullptr},
        {"Frc.y FrcOpp.y", 2, 1, 1, nullptr},
        {"Frc.y Trq.x", 0, 0, 0, "Unsupported force argument 'Trq.x', key 'P.L.Arg'"},
        {"Frc.z FrcOpp.z", 0, 0, 0, "Unsupported first argument 'Frc.z', key 'P.L.Arg'"},
        {"comp", 0, 0, 0, "Unsupported force argument '', key 'P.L.Arg'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        data(c.arg);
        LogCatcher log;
        tSuspKnCDisplace2D* m = make(0);
        if (c.message) {
            EXPECT_EQ(m, nullptr);
            EXPECT_TRUE(log.has(std::string("Suspension KnC 'Displace2D' front left: ") + c.message))
                << LogCatcher::text();
            continue;
        }
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->mode, c.mode);
        EXPECT_EQ(m->force, c.force);
        EXPECT_EQ(m->opposite, c.opposite);
        EXPECT_EQ(m->steer, c.mode == 1);
        EXPECT_EQ(m->comp, c.mode == 0);
        SuspKnC_Com_Displace2D_Delete(m);
    }
}

TEST_F(KnCDisplace2D, GridFaultsAndEquidistance)
{
    data("comp Frc.z");
    tSuspKnCDisplace2D* m = make(0);
    ASSERT_NE(m, nullptr);
    // An inverse step of 0 marks an axis whose points are not evenly spaced.
    EXPECT_EQ(m->disp->x1InvStep, 0.0);   /* steps 0.1 and 0.05: listed */
    EXPECT_NE(m->disp->x2InvStep, 0.0);   /* 1000.5 against 1000: within 1.0 */
    SuspKnC_Com_Displace2D_Delete(m);

    LogCatcher log;
    // The last step is now 1002 against 1000, a difference of 2 that exceeds the tolerance, so
    // this axis counts as uneven too.
    data("comp Frc.z", "0 1000 2000 3002");
    m = make(0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->disp->x2InvStep, 0.0);
    SuspKnC_Com_Displace2D_Delete(m);

    set("P.L.Arg0", "0.1");
    EXPECT_EQ(make(0), nullptr);
    EXPECT_TRUE(log.has("Suspension KnC 'Displace2D' front left: first argument must have as "
                        "minimum 2 values, key 'P.L.Arg0'"));
    // Restores the valid Arg0 and the 12-row table, so the five-point Arg1 is the one fault left:
    // 3 x 5 = 15 rows would be needed.
    data("comp Frc.z");
    set("P.L.Arg1", "0 1000 2000 3000 4000");
    EXPECT_EQ(make(0), nullptr);
    EXPECT_TRUE(log.has("Wrong mapping dimension, found 12 points in 5 columns, expected 3 x 5 = "
                        "15, key 'P.L.Data'"));
}

TEST_F(KnCDisplace2D, CalcTakesItsArguments)
{
    data("comp Frc.z", "0 1000 2000 3000");
    tSuspKnCDisplace2D* m = make(0);
    ASSERT_NE(m, nullptr);
    tSuspKnCIF own {}, opp {};
    // Compression 0.05 and force 1000 select grid point (2, 1), where tz is 0.002 + 0.0001 +
    // 0.00001 = 0.00211 before the lag. Steering and the opposite force point at other grid points
    // and would expose a wrong choice of input.
    own.qComp = 0.05;
    own.qSteer = -0.1;
    own.Frc2WC[2] = 1000;
    opp.Frc2WC[2] = 3000.5;
    SuspKnC_Com_Displace2D_Calc(m, &own, &opp, 0.001);
    EXPECT_NEAR(own.Com[SUSP_TZ], val(2, 1, 0) / 11, 1e-9);
    EXPECT_NEAR(own.Com[SUSP_TY], val(2, 1, 1) / 11, 1e-9);
    EXPECT_NEAR(own.Com[SUSP_RX], val(2, 1, 2) / 11, 1e-9);
    SuspKnC_Com_Displace2D_Delete(m);

    data("steer FrcOpp.x", "0 1000 2000 3000");
    m = make(0);
    ASSERT_NE(m, nullptr);
    std::memset(own.Com, 0, sizeof own.Com);
    // Steering is still -0.1 from above, so the grid point is (0, 2) and tz is 0.0004 + 0.00001 =
    // 0.00041.
    opp.Frc2WC[0] = 2000;
    SuspKnC_Com_Displace2D_Calc(m, &own, &opp, 0.001);
    EXPECT_NEAR(own.Com[SUSP_TZ], val(0, 2, 0) / 11, 1e-9);
    SuspKnC_Com_Displace2D_Delete(m);

    /* one output alone */
    set("P.L.Data.Name", "a0 a1 tz x y");
    // The words x and y select nothing but fill their columns, which leaves tz as the single
    // output.
    m = make(0);
    ASSERT_NE(m, nullptr);
    std::memset(own.Com, 0, sizeof own.Com);
    SuspKnC_Com_Displace2D_Calc(m, &own, &opp, 0.001);
    EXPECT_NEAR(own.Com[SUSP_TZ], val(0, 2, 0) / 11, 1e-9);
    EXPECT_EQ(own.Com[SUSP_TY], 0.0);
    SuspKnC_Com_Displace2D_Delete(m);
}

TEST_F(KnCDisplace2D, Mirroring)
{
    // The model holds its outputs in coordinate order, ty before tz, although the table lists tz
    // first.
    const double sOut[3] = {-1, 1, -1};   /* ty, tz, rx */
    for (const char* arg : {"steer Frc.y", "comp Frc.z"}) {
        SCOPED_TRACE(arg);
        const bool steer = arg[0] == 's';
        data(arg);
        tSuspKnCDisplace2D* L = make(0);
        tSuspKnCDisplace2D* R = make(1);
        ASSERT_NE(L, nullptr);
        ASSERT_NE(R, nullptr);
        for (double a : {-0.1, -0.03, 0.0, 0.05})
            for (double F : {0.0, 400.0, 2500.0, 3000.5}) {
                // Steering and lateral force change sign between the sides, compression and
                // vertical force do not. For "steer Frc.y" the left value at (-0.1, 400) is
                // therefore compared with the right one at (0.1, -400).
                const double ra = steer ? -a : a, rF = steer ? -F : F;
                double vl[3], vr[3];
                LinMap2D_EvalVec(L->disp, a, F, vl);
                LinMap2D_EvalVec(R->disp, ra, rF, vr);
                for (int k = 0; k < 3; k++)
                    EXPECT_NEAR(vr[k], sOut[k] * vl[k], 1e-9) << a << " " << F << " " << k;
            }
        SuspKnC_Com_Displace2D_Delete(L);
        SuspKnC_Com_Displace2D_Delete(R);
    }
}

} // namespace
