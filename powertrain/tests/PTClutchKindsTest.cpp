/* The clutch kinds: the Manual clutch's stick-slip law (pedal decides, torque limit holds, a run
 * against the oracle of pt_transm_oracle.py), its parameter rules and messages, and the Open,
 * Closed and DVA kinds. */
#include "powertrain/tests/ptTestKinds.h"
#include "powertrain/tests/ptOracleRows.h"

#include "powertrain/components/PTTransmKinds.h"
#include "quantities/DDict.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Steps one clutch kind at a time against inputs set by hand in the global PowerTrain.ClutchIF,
// with no engine or gearbox around it. A test writes its parameters, creates the kind with
// PTClutch_New, fills the interface and runs the kind through step(). Results are read from the
// same interface or, for the Manual kind, from its instance. The interface is one shared record,
// so the integrated input speed and angle carry over from step to step.
class PTClutchKinds : public PTFixture {
protected:
    void SetUp() override
    {
        PTFixture::SetUp();
        PTClutch_Dummy_Register();
        PTClutch_Open_Register();
        PTClutch_Closed_Register();
        PTClutch_Manual_Register();
        PTClutch_DVA_Register();
        DDict_Init();
    }
    void TearDown() override
    {
        // Runs also after a test that has already deleted its clutch, so deleting without an
        // instance has to be harmless. It comes before the dictionary is cleaned up, because a
        // kind may still have quantities there.
        PTClutch_Delete();
        DDict_Cleanup();
        PTFixture::TearDown();
    }
    static tPTClutchIF& IF() { return PowerTrain.ClutchIF; }
    // Valid only while the Manual kind is loaded: the cast is unchecked and would read another
    // kind's instance with the wrong layout.
    static tPTClutchFriction& manual() { return *static_cast<tPTClutchFriction*>(powerTrain.Clutch.K.Inst); }
    // Fetches the calculation slot from the loaded kind's descriptor and calls it directly, so the
    // inputs reach the clutch law without passing through the class frame.
    static void step(double dt = 0.001)
    {
        const tPTClassSlot& K = powerTrain.Clutch.K;
        Model_SlotFunc<int(void*, tPTClutchIF*, double)>(&K.Descr, MODEL_SLOT_CALC)(K.Inst, &IF(), dt);
    }
    /* The engine side at 100 rad/s against a gearbox input standing still. */
    static void slipping(double pos, double trqIn)
    {
        IF().Pos = pos;
        IF().Inert_in = 0.15;
        IF().Trq_in = trqIn;
        IF().rotv_in = 100.0;
        IF().rotv_out = 0.0;
    }
};

// The transmitted share falls linearly from 1 at pedal 0.3 to 0 at pedal 0.7: at 0.303 it is 1 -
// 0.003 / 0.4 = 0.9925. Sticking ends somewhere between the shares 0.9925 and 0.9875, so an almost
// engaged clutch still sticks, even with 100 rad/s between its sides.
TEST_F(PTClutchKinds, ManualPedalDecidesStickAndRatio)
{
    struct Case {
        double pos;
        int stick;
        double ratio;
    } const cases[] = {
        {0.0, 1, 1.0}, {0.3, 1, 1.0}, {0.303, 1, 0.9925}, {0.305, 0, 0.9875}, {0.5, 0, 0.5}, {0.7, 0, 0.0}, {1.0, 0, 0.0},
    };
    for (const Case& c : cases) {
        PTParams p;
        p.set("PowerTrain.Clutch.Kind", "Manual");
        ASSERT_EQ(PTClutch_New(p.inf), 0) << c.pos;
        EXPECT_EQ(powerTrain.Clutch.CfgIF.ClKind, ClKind_Friction);
        slipping(c.pos, 50.0);
        step();
        EXPECT_EQ(manual().Stick, c.stick) << c.pos;
        EXPECT_NEAR(IF().i_TrqIn2Out, c.ratio, 1e-12) << c.pos;
        if (c.pos >= 0.7) {
            EXPECT_EQ(IF().Trq_out, 0.0) << "a released clutch transmits nothing";
        }
        /* the pedal opening it again lets it slip */
        if (c.stick) {
            IF().Pos = 0.6;
            step();
            EXPECT_EQ(manual().Stick, 0);
        }
        PTClutch_Delete();
    }
}

// Drives 300 Nm into a clutch limited to 250 Nm. The torsion spring winds up to 250 / 1500 =
// 0.1667 rad and is held there, while the remaining 50 Nm accelerate the engine side with 50 /
// 0.1501 = 333.1 rad/s2. Exceeding the limit therefore shows as a speed difference, not as a
// change of Stick.
TEST_F(PTClutchKinds, ManualStuckBeyondTrqMaxPassesTrqMax)
{
    PTParams p;
    p.set("PowerTrain.Clutch.Kind", "Manual").set("PowerTrain.Clutch.Trq_max", "250");
    ASSERT_EQ(PTClutch_New(p.inf), 0);
    slipping(0.0, 300.0);
    IF().rotv_in = 0.0;
    const double J = 0.15 + 0.0001;
    for (int k = 0; k < 3000; k++) {
        const double w0 = IF().rotv_in;
        step();
        ASSERT_EQ(manual().Stick, 1) << "the torque never unsticks it";
        ASSERT_LE(IF().Trq_out, 250.0);
        // The first second is left for the spring to wind up; until then only the upper bound on
        // the torque holds.
        if (k > 1000) {
            ASSERT_EQ(IF().Trq_out, 250.0) << k;
            ASSERT_NEAR((IF().rotv_in - w0) / 0.001, 50.0 / J, 1e-6) << "the excess accelerates the engine";
            /* the spring is held at the limit angle */
            ASSERT_NEAR(manual().drot_Stick, 250.0 / 1500.0, 1e-9);
        }
    }
}

TEST_F(PTClutchKinds, ManualAgainstOracle)
{
    struct Row {
        double lambda, trq, rotv, rot, stick, drot;
    };
    std::vector<Row> rows;
    // Column 0 is not compared: the row index alone ties a row to its step, so the rows must be
    // complete and in order.
    for (const auto& v : pttest::taggedRows("pt_transm_oracle.csv", "clutch")) {
        ASSERT_EQ(v.size(), 7u);
        rows.push_back({v[1], v[2], v[3], v[4], v[5], v[6]});
    }
    ASSERT_EQ(rows.size(), 800u);

    PTParams p;
    p.set("PowerTrain.Clutch.Kind", "Manual").set("PowerTrain.Clutch.Trq_max", "250");
    ASSERT_EQ(PTClutch_New(p.inf), 0);
    tPTClutchStartCond sc{1.0, 100.0};
    ASSERT_EQ(PTClutch_StartCond(&sc), 0);
    IF().Inert_in = 0.15;
    IF().Trq_in = 100.0;
    IF().rotv_out = 50.0;
    IF().rot_out = 0.0;
    bool stuckSeen = false;
    for (size_t k = 0; k < rows.size(); k++) {
        IF().Pos = std::max(0.0, 1.0 - k * 0.001 / 0.5);
        step();
        const Row& r = rows[k];
        ASSERT_NEAR(manual().lambda, r.lambda, 1e-12) << k;
        ASSERT_NEAR(IF().Trq_out, r.trq, 1e-7 * (1.0 + std::fabs(r.trq))) << k;
        ASSERT_NEAR(IF().rotv_in, r.rotv, 1e-8 * (1.0 + std::fabs(r.rotv))) << k;
        ASSERT_NEAR(IF().rot_in, r.rot, 1e-8 * (1.0 + std::fabs(r.rot))) << k;
        ASSERT_EQ(manual().Stick, static_cast<int>(r.stick)) << k;
        ASSERT_NEAR(manual().drot_Stick, r.drot, 1e-8) << k;
        stuckSeen |= r.stick != 0;
        IF().rot_out += 50.0 * 0.001;
    }
    EXPECT_TRUE(stuckSeen);
}

TEST_F(PTClutchKinds, ManualParameterRules)
{
    struct Case {
        std::vector<std::pair<const char*, const char*>> keys;
        bool ok;
        const char* msg;
    } const cases[] = {
        {{{"Trq_max", "0.5"}}, true, nullptr},
        {{{"c.Kind", "curve"}}, true, nullptr},
        {{{"ConnectPos", "0.7"}, {"DisconnectPos", "0.3"}}, false,
         "Clutch.Connect (0.700) must be smaller than Disconnect (0.300)"},
        {{{"ConnectPos", "-1"}, {"DisconnectPos", "2"}}, true, nullptr},
        {{{"I_in", "0"}}, false, "Clutch input inertia isn't allowed to be zero or negative"},
        {{{"I_out", "-1"}}, false, "Clutch output inertia isn't allowed to be zero or negative"},
        {{{"c.Kind", "Curve"}}, false, "Failed to read the parameter 'PowerTrain.Clutch.c.Data'"},
        {{{"c.Kind", "Curve"}, {"c.Data", "0 0\n2 10\n1 20"}}, false,
         "Can't initialize curve 'PowerTrain.Clutch.c.Data'"},
    };
    for (const Case& c : cases) {
        PTLog log;
        PTParams p;
        p.set("PowerTrain.Clutch.Kind", "Manual");
        for (const auto& [k, v] : c.keys) {
            const std::string key = std::string("PowerTrain.Clutch.") + k;
            if (std::strchr(v, '\n')) {
                std::vector<std::string> lines;
                std::istringstream s(v);
                for (std::string l; std::getline(s, l);)
                    lines.push_back(l);
                // The pointers are collected only once the vector of lines is complete: a growing
                // vector may move its strings and leave earlier c_str() pointers dangling.
                std::vector<const char*> ptrs;
                for (const auto& l : lines)
                    ptrs.push_back(l.c_str());
                p.text(key.c_str(), ptrs);
            } else {
                p.set(key.c_str(), v);
            }
        }
        const int rv = PTClutch_New(p.inf);
        EXPECT_EQ(rv == 0, c.ok) << c.keys[0].first << log.all();
        if (c.msg) {
            EXPECT_TRUE(log.has(c.msg)) << log.all();
        }
        PTClutch_Delete();
    }

    /* the clamps and the default slope after them */
    PTParams p;
    // A Trq_max of 0.5 is raised to 1 and a stiffness of 0 to 0.001, so neither the torque limit
    // nor the spring can vanish. The lower-case "curve" selects the constant stiffness of key c.
    p.set("PowerTrain.Clutch.Kind", "Manual").set("PowerTrain.Clutch.Trq_max", "0.5");
    p.set("PowerTrain.Clutch.c.Kind", "curve").set("PowerTrain.Clutch.c", "0");
    ASSERT_EQ(PTClutch_New(p.inf), 0);
    EXPECT_EQ(manual().Fric.limit, 1.0);
    EXPECT_EQ(manual().Fric.slope, 1.0);
    EXPECT_EQ(manual().CurveKind, 0) << "only \"Curve\" selects the curve";
    EXPECT_EQ(manual().c, 0.001);
}

// The curve rises by 100 Nm per degree and the factor 2 makes that 200, so 0.5 degrees of torsion
// give 100 Nm. The interface holds angles in radians, hence the factor 0.017453292.
TEST_F(PTClutchKinds, ManualCurveStiffnessInDegreesAmplified)
{
    PTParams p;
    p.set("PowerTrain.Clutch.Kind", "Manual").set("PowerTrain.Clutch.c.Kind", "Curve");
    p.set("PowerTrain.Clutch.c.Amplify", "2").text("PowerTrain.Clutch.c.Data", {"-1 -100", "1 100"});
    ASSERT_EQ(PTClutch_New(p.inf), 0);
    ASSERT_EQ(manual().CurveKind, 1);
    IF().Inert_in = 0.15;
    step();   /* sticks at angle 0 */
    IF().rot_in = 0.5 * 0.017453292;
    IF().rotv_in = IF().rotv_out = 0.0;
    step();
    EXPECT_NEAR(IF().Trq_out, 100.0, 1e-3) << "half a degree on 200 Nm per degree";
}

// The torsion is kept only while the simulation runs: a step in the idle state sets drot_Stick to
// 0 but leaves the clutch stuck.
TEST_F(PTClutchKinds, ManualTorsionDisplayZeroOutsideTheRun)
{
    ScopedSimParams simParams;
    InfoSetString(SimParameters, "DataDict.AddQuants", "Clutch-Manual");
    PTParams p;
    p.set("PowerTrain.Clutch.Kind", "Manual");
    ASSERT_EQ(PTClutch_New(p.inf), 0);
    EXPECT_NE(DDictFind("PT.C.Man.drot_Stick"), nullptr);
    EXPECT_NE(DDictFind("PT.C.Man.Trq_In2Out"), nullptr);
    slipping(0.0, 100.0);
    IF().rotv_in = 0.0;
    for (int k = 0; k < 5; k++)
        step();
    EXPECT_GT(manual().drot_Stick, 0.0);
    SimCore.State = SCState_Idle;
    step();
    EXPECT_EQ(manual().drot_Stick, 0.0);
    EXPECT_EQ(manual().Stick, 1);
}

TEST_F(PTClutchKinds, ManualRepeatsOnlyASlipThatWritesItselfAgain)
{
    /* After a few steps the answer the frame forms, the slot's yes and the same outputs written
     * into the trial record: a yes must leave the instance and every output but the integrated
     * crank angle as they are, step after step; the question changes nothing. */
    struct Case {
        double pos, trqIn, rotvIn;
        bool repeats;
    } const cases[] = {
        {1.0, 0.0, 83.775804, true},    /* released, no torque: the idling crank */
        {1.0, -0.0, 0.0, true},         /* released at rest */
        {0.8, 0.0, 50.0, true},         /* beyond the disconnect point */
        {1.0, 40.0, 83.0, false},       /* the free crank accelerates */
        {0.5, 0.0, 100.0, false},       /* half engaged against the standing gearbox */
        {0.0, 0.0, 0.0, false},         /* stuck: the spring reads the angles */
    };
    auto repeats = Model_SlotFunc<int(void*, tPTClutchIF*, double)>;
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        PTParams p;
        p.set("PowerTrain.Clutch.Kind", "Manual");
        ASSERT_EQ(PTClutch_New(p.inf), 0);
        slipping(c.pos, c.trqIn);
        IF().rotv_in = c.rotvIn;
        for (int k = 0; k < 3; k++)
            step();
        const tPTClassSlot& K = powerTrain.Clutch.K;
        const tPTClutchIF before = IF();
        tPTClutchFriction state;
        std::memcpy(&state, &manual(), sizeof state);   /* the padding too */
        // The slot gets a copy to write into, so IF() keeps the values of the last step whatever
        // the answer is.
        tPTClutchIF trial = IF();
        bool yes = repeats(&K.Descr, PT_SLOT_REPEATS)(K.Inst, &trial, 0.001) != 0;
        // The angle of a turning crank moves on with every step, so it is taken out before the
        // comparison. Comparing bytes is stricter than ==, as 0.0 and -0.0 count as different.
        trial.rot_in = before.rot_in;
        yes = yes && std::memcmp(&trial, &before, sizeof trial) == 0;
        EXPECT_EQ(yes, c.repeats);
        EXPECT_EQ(std::memcmp(&state, &manual(), sizeof state), 0) << "the question changed the state";
        if (!yes) {
            PTClutch_Delete();
            continue;
        }
        for (int k = 0; k < 3; k++) {
            const double rot = IF().rot_in;
            step();
            EXPECT_EQ(std::memcmp(&state, &manual(), sizeof state), 0);
            tPTClutchIF after = IF();
            EXPECT_EQ(after.rot_in, rot + after.rotv_in * 0.001);
            after.rot_in = before.rot_in;
            EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0);
        }
        PTClutch_Delete();
    }
}

TEST_F(PTClutchKinds, OpenClosedAndDVA)
{
    struct Case {
        const char* kind;
        int clKind;
        double trqOut, inertOut, ratio;
        double accel;   /* of the input side, rad/s2 */
    } const cases[] = {
        /* inputs: Trq_in 20, Inert_in 0.1, I_in 0.01, I_out 0.02, output at 30 rad/s */
        {"Open", ClKind_Open, 0.0, 0.02, 0.0, 20.0 / 0.11},
        {"Closed", ClKind_Closed, 20.0, 0.13, 1.0, 0.0},
        {"DVA", ClKind_Friction, 5.0, 0.02, 0.25, 15.0 / 0.11},
    };
    for (const Case& c : cases) {
        PTParams p;
        p.set("PowerTrain.Clutch.Kind", c.kind).set("PowerTrain.Clutch.I_in", "0.01");
        p.set("PowerTrain.Clutch.I_out", "0.02");
        ASSERT_EQ(PTClutch_New(p.inf), 0) << c.kind;
        EXPECT_EQ(powerTrain.Clutch.CfgIF.ClKind, c.clKind) << c.kind;
        if (std::strcmp(c.kind, "DVA") == 0)
            *static_cast<double*>(DDictLookup("PT.Clutch.DVA.Trq_A2B", nullptr, nullptr, nullptr)) = 5.0;
        IF().Trq_in = 20.0;
        IF().Inert_in = 0.1;
        IF().rotv_in = 10.0;
        IF().rotv_out = 30.0;
        IF().rot_out = 2.0;
        step(0.01);
        EXPECT_DOUBLE_EQ(IF().Trq_out, c.trqOut) << c.kind;
        EXPECT_DOUBLE_EQ(IF().Inert_out, c.inertOut) << c.kind;
        EXPECT_DOUBLE_EQ(IF().i_TrqIn2Out, c.ratio) << c.kind;
        // A closed clutch takes over speed and angle of the output instead of integrating its own;
        // the accel entry of its row is not read.
        if (c.clKind == ClKind_Closed) {
            EXPECT_EQ(IF().rotv_in, 30.0);
            EXPECT_EQ(IF().rot_in, 2.0);
        } else {
            EXPECT_NEAR(IF().rotv_in, 10.0 + c.accel * 0.01, 1e-9) << c.kind;
        }
        PTClutch_Delete();
    }
}

// The ratio is output over input torque, 10 / 40 = 0.25. With 0.005 Nm at the input the quotient
// would jump to 2000, so the last ratio is kept. Converter is accepted as clutch kind, Closed is
// refused.
TEST_F(PTClutchKinds, DVAKeepsRatioAtNoTorqueAndChecksItsKind)
{
    {
        PTParams p;
        p.set("PowerTrain.Clutch.Kind", "DVA").set("PowerTrain.Clutch.ClKind", "Converter");
        ASSERT_EQ(PTClutch_New(p.inf), 0);
        EXPECT_EQ(powerTrain.Clutch.CfgIF.ClKind, ClKind_Converter);
        double* trq = static_cast<double*>(DDictLookup("PT.Clutch.DVA.Trq_A2B", nullptr, nullptr, nullptr));
        *trq = 10.0;
        IF().Inert_in = 0.1;
        IF().Trq_in = 40.0;
        step();
        EXPECT_DOUBLE_EQ(IF().i_TrqIn2Out, 0.25);
        IF().Trq_in = 0.005;
        step();
        EXPECT_DOUBLE_EQ(IF().i_TrqIn2Out, 0.25);
        PTClutch_Delete();
        // trq is used only as an address to compare here; it must not be read after the delete.
        EXPECT_NE(DDictLookup("PT.Clutch.DVA.Trq_A2B", nullptr, nullptr, nullptr), trq)
            << "the quantity no longer points into the freed instance";
    }
    PTLog log;
    PTParams p;
    p.set("PowerTrain.Clutch.Kind", "DVA").set("PowerTrain.Clutch.ClKind", "Closed");
    EXPECT_LT(PTClutch_New(p.inf), 0);
    EXPECT_TRUE(log.has("Closed as clutch kind is not supported by the DVA clutch model")) << log.all();
}

} // namespace
