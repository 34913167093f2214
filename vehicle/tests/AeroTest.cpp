/* The aero record and its kinds: against the oracle's coefficient law and crosswind build-up,
 * the parameter checks of the coefficient model and the record's life cycle. */
#include "vehicle/Aero.h"

#include "base/Log.h"
#include "base/Model.h"
#include "records/EnvRecord.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "vehicle/Car.h"
#include "vehicle/Vehicle.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Nine-digit degree factor, not M_PI / 180. The clamp limits below are compared with EXPECT_EQ
// against 90 * Deg, so changing a digit here breaks those comparisons.
constexpr double Deg = 0.017453292;

// A row is a flow angle in degrees followed by six coefficients. The table is deliberately uneven
// about 0, so a swapped sign or side shows up in the results, and its ends at -90 and 90 are the
// limits the clamp test expects.
const char* CoeffTable =
    "-90 0.50 -0.80 0.10 -0.05 0.02 0.10\n"
    "0 0.30 0.00 0.05 0.00 -0.01 0.00\n"
    "45 0.40 0.60 0.12 0.03 0.03 -0.05\n"
    "90 0.50 0.90 0.15 0.05 0.04 -0.08\n";

/* Rotation about z, then y, then x (yaw, pitch, roll in degrees), row-major: body axes as
 * columns, as the owner hands it. */
void rotZYX(double yaw, double pitch, double roll, double* R)
{
    const double cy = std::cos(yaw * M_PI / 180), sy = std::sin(yaw * M_PI / 180);
    const double cp = std::cos(pitch * M_PI / 180), sp = std::sin(pitch * M_PI / 180);
    const double cr = std::cos(roll * M_PI / 180), sr = std::sin(roll * M_PI / 180);
    // Row-major, so the body's x axis in global coordinates is the first column, elements 0, 3 and
    // 6. For a yaw of 20 degrees alone it is (0.940, 0.342, 0).
    const double M[9] = {cy * cp, cy * sp * sr - sy * cr, cy * sp * cr + sy * sr,
                         sy * cp, sy * sp * sr + cy * cr, sy * sp * cr - cy * sr,
                         -sp,     cp * sr,                cp * cr};
    std::copy_n(M, 9, R);
}

// Each test gets its own vehicle data set and zeroed aero record. A test fills the data set, calls
// Aero_New, writes the motion with inputs() and then calls Aero_Calc. What stays global between
// tests (model registry, log, Vehicle, Env, parameter bindings) is put in order by SetUp and
// TearDown.
struct Aero : ::testing::Test {
    tInfo* vhcl = nullptr;
    tAero aero{};
    std::string sepPath;

    void SetUp() override
    {
        /* registered anew after a test that cleared the registry ran before this one */
        if (!Model_Lookup(ModelClass_Aero, "Dummy") || !Model_Lookup(ModelClass_Aero, "Coeff6x1")) {
            Model_Init();
            Aero_Dummy_Register();
            Aero_Coeff6x1_Register();
        }
        Log_Reset();
        Vehicle_Init();
        // The expected forces below carry this density as the literal 1.205, so the two must
        // change together.
        Env.AirDensity = 1.205;
        vhcl = InfoCreate();
        InfoSetString(vhcl, "FileIdent", "Kestrion-Car 9");
    }
    void TearDown() override
    {
        // Some tests have already deleted the record when this runs, so Aero_Delete has to accept
        // a record without an instance.
        Aero_Delete(&aero);
        // The ids are unbound before the data set is destroyed, so that no binding outlives it.
        for (int id : {InfoParamId_Aero, InfoParamId_TrAero, InfoParamId_Tr2Aero})
            InfoParam_Bind(id, nullptr);
        InfoDestroy(vhcl);
        // Removing the file here rather than in the test also covers a test that an ASSERT leaves
        // early.
        if (!sepPath.empty())
            std::remove(sepPath.c_str());
        Log_Reset();
    }
    void set(const char* key, const char* value) { InfoSetString(vhcl, key, value); }
    /* The oracle's coefficient model in the vehicle data set. */
    void coeffModel(const char* table = CoeffTable)
    {
        set("Aero.Kind", "Coeff6x1");
        set("RefPointInputSystem", "0.2 0 0");
        set("Aero.Ax", "2");
        set("Aero.pos", "1.2 0 0.5");
        set("Aero.lReference", "2.5");
        // The pointer array is a temporary that lives only to the end of this statement; the
        // characters stay in splitLines' static store until its next call.
        InfoSetText(vhcl, "Aero.Coeff", splitLines(table).data());
    }
    // Turns a text into the null-terminated array of line pointers that InfoSetText takes. The
    // pointers refer to a static store that the next call clears, so a result must be used before
    // splitLines is called again.
    static std::vector<const char*> splitLines(const char* text)
    {
        static std::vector<std::string> store;
        store.clear();
        std::string s(text);
        // A last line without a newline is taken too, and a closing newline adds no empty line:
        // for "a\nb\n" p runs 0, 2, 4 and stops at the size 4. An empty text gives just the
        // terminating null.
        for (size_t p = 0, e; p < s.size(); p = e + 1) {
            e = s.find('\n', p);
            if (e == std::string::npos)
                e = s.size();
            store.push_back(s.substr(p, e - p));
        }
        // The pointers are taken in a second pass, once the store has stopped growing: a push_back
        // may move the strings, and c_str() of a moved short string would dangle.
        std::vector<const char*> lines;
        for (const auto& l : store)
            lines.push_back(l.c_str());
        lines.push_back(nullptr);
        return lines;
    }
    /* Inputs of one Calc: body straight along x unless R is given. */
    void inputs(const double* vBody, const double* wind, const double* refPos = nullptr, const double* R = nullptr)
    {
        static const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy_n(R ? R : I, 9, aero.BodyTr2Fr0);
        std::copy_n(vBody, 3, aero.BodyVel_0);
        std::copy_n(wind, 3, aero.WindIn_0);
        if (refPos)
            std::copy_n(refPos, 3, aero.RefPos_0);
    }
};

TEST_F(Aero, CoefficientLawMatchesOracle)
{
    coeffModel();
    ASSERT_EQ(Aero_New(vhcl, &aero, 1), 0) << LogCatcher::text();
    EXPECT_NEAR(Vehicle.AeroDragFactor, 0.5 * 1.205 * 2 * 0.3, 1e-7);
    const auto rows = fixtureRows("aero_coeff.txt");
    // The fixed row count makes a shortened fixture fail instead of passing with fewer checks.
    ASSERT_EQ(rows.size(), 7u);
    const double poa[3] = {1.0, 0, 0.5};   /* Aero.pos less the input reference point */
    for (const auto& r : rows) {
        // Columns of a row: 0-2 yaw, pitch and roll, 3-5 body velocity, 6-8 wind, then the
        // expected values: 9-11 approach velocity, 12 flow angle, 13-15 force, 16-18 torque.
        std::vector<double> v;
        for (const auto& w : r)
            v.push_back(std::stod(w));
        double R[9];
        rotZYX(v[0], v[1], v[2], R);
        inputs(&v[3], &v[6], nullptr, R);
        ASSERT_EQ(Aero_Calc(&aero, 0.001), 0);
        const tAeroIF& IF = aero.IF;
        SCOPED_TRACE(r[0] + " " + r[3] + " " + r[7]);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(IF.ApproachVel_1[i], v[9 + i], 1e-9);
        EXPECT_NEAR(IF.tau_1, v[12], 1e-9);
        for (int i = 0; i < 3; i++) {
            /* the map's slopes are single precision */
            EXPECT_NEAR(IF.Frc_1[i], v[13 + i], 1e-4);
            EXPECT_NEAR(IF.Trq_1[i], v[16 + i], 1e-4);
            EXPECT_NEAR(IF.PoA_1[i], poa[i], 1e-12);
        }
    }
}

TEST_F(Aero, StraightDrivingAndClampedFlowAngle)
{
    coeffModel();
    ASSERT_EQ(Aero_New(vhcl, &aero, 1), 0);
    const double v10[3] = {10, 0, 0}, calm[3] = {};
    inputs(v10, calm);
    ASSERT_EQ(Aero_Calc(&aero, 0.001), 0);
    EXPECT_EQ(aero.IF.ApproachVel_1[0], -10);
    EXPECT_EQ(aero.IF.ApproachVel_1[1], 0);
    EXPECT_EQ(aero.IF.tau_1, 0);
    // Half the density times area times drag coefficient times speed squared: 0.5 * 1.205 * 2 *
    // 0.3 * 10 * 10 = 36.15, pointing backwards.
    EXPECT_NEAR(aero.IF.Frc_1[0], -36.15, 1e-5);

    /* Flow from straight behind (+pi) lies beyond the table's 90 degrees and stays clamped. */
    const double back[3] = {-5, 0, 0};
    inputs(back, calm);
    ASSERT_EQ(Aero_Calc(&aero, 0.001), 0);
    // tau_1 is clamped to the table while tau_1Wrapped keeps the full angle. The sign of the half
    // turn matters: from -pi the clamp would end at -90 degrees.
    EXPECT_EQ(aero.IF.tau_1, 90 * Deg);
    EXPECT_NEAR(aero.IF.tau_1Wrapped, M_PI, 1e-15);
    double c[6];
    // -3 rad is about -172 degrees, beyond the table's lower end. GetCoeffs writes the clamped
    // angle back into the interface, and the coefficients checked here are those of the -90 row
    // with their signs turned.
    aero.IF.tau_1 = -3;
    Aero_Coeff6x1_GetCoeffs(aero.Instance, &aero.IF, c);
    EXPECT_EQ(aero.IF.tau_1, -90 * Deg);
    EXPECT_NEAR(c[0], -0.5, 1e-7);
    EXPECT_NEAR(c[1], 0.8, 1e-7);
    EXPECT_NEAR(c[5], -0.1, 1e-7);
}

TEST_F(Aero, LinearCrosswindMatchesOracle)
{
    coeffModel();
    set("Aero.Crosswind.Kind", "Linear");
    aero.lReference = 4;
    ASSERT_EQ(Aero_New(vhcl, &aero, 1), 0);
    EXPECT_EQ(aero.CrosswindKind, 1);
    double R[9];
    rotZYX(20, 0, 0, R);
    // 10 m/s along the body's own x axis, so that the yawed car drives straight ahead and only the
    // wind brings in a side flow.
    const double vBody[3] = {10 * R[0], 10 * R[3], 10 * R[6]};
    const auto rows = fixtureRows("aero_linear.txt");
    ASSERT_EQ(rows.size(), 30u);
    // Columns: 0 time, 1-3 reference position, 4-6 wind, 7-9 expected built-up wind, 10-12
    // expected approach velocity. The rows are successive steps of one run and the record carries
    // the build-up from one to the next, so they must be taken in order.
    for (const auto& r : rows) {
        std::vector<double> v;
        for (const auto& w : r)
            v.push_back(std::stod(w));
        inputs(vBody, &v[4], &v[1], R);
        ASSERT_EQ(Aero_Calc(&aero, 0.05), 0);
        SCOPED_TRACE("t " + r[0]);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(aero.Wind_0[i], v[7 + i], 1e-9);
            EXPECT_NEAR(aero.IF.ApproachVel_1[i], v[10 + i], 1e-9);
        }
    }
}

TEST_F(Aero, LinearSideWindBuildsUpOverReferenceLength)
{
    set("Aero.Kind", "Dummy");
    set("Aero.Crosswind.Kind", "Linear");
    aero.lReference = 4;
    ASSERT_EQ(Aero_New(vhcl, &aero, 1), 0);
    const double vBody[3] = {10, 0, 0}, calm[3] = {}, side[3] = {0, 8, 0};
    // Starting away from the origin shows that the distance counts from where the wind changed,
    // not from global zero.
    const double start[3] = {100, 0, 0};
    inputs(vBody, calm, start);
    // A step in calm air first, so that the side wind that follows is a change at a known
    // position.
    Aero_Calc(&aero, 0.01);
    // The lateral wind is 8 * travelled / 4, held at 8 once 4 m are covered: 1 m gives 2, 6 m
    // still gives 8. The positions jump by metres although 10 m/s covers just 0.1 m in 0.01 s, so
    // the build-up must follow the position and not speed times time.
    struct { double travelled, lateral; } cases[] = {{0, 0}, {1, 2}, {2, 4}, {4, 8}, {6, 8}};
    for (const auto& c : cases) {
        const double p[3] = {100 + c.travelled, 0, 0};
        inputs(vBody, side, p);
        Aero_Calc(&aero, 0.01);
        EXPECT_NEAR(aero.Wind_0[1], c.lateral, 1e-12) << c.travelled << " m";
    }
    /* Reference length 0: the new wind acts at once, and nothing divides by zero. */
    aero.lReference = 0;
    const double p[3] = {110, 0, 0}, gust[3] = {3, -5, 1};
    inputs(vBody, gust, p);
    Aero_Calc(&aero, 0.01);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(aero.Wind_0[i], gust[i]);

    /* A new run starts from calm air: the same wind at its first step builds up from zero. */
    aero.lReference = 4;
    ASSERT_EQ(Aero_New(vhcl, &aero, 1), 0);
    // The inputs are not set again: the gust written before Aero_New is still in the record and is
    // what this first step sees.
    Aero_Calc(&aero, 0.01);
    EXPECT_EQ(aero.Wind_0[1], 0);
    // Only the side component builds up; the wind along the body's x axis acts at once.
    EXPECT_EQ(aero.Wind_0[0], gust[0]);
}

TEST_F(Aero, LinearWithZeroReferenceLengthKeepsForcesFinite)
{
    coeffModel();
    set("Aero.Crosswind.Kind", "Linear");
    set("Aero.lReference", "0");
    // The length is zeroed in the data set and in the owner's preset alike, so neither source can
    // bring in another value.
    aero.lReference = 0;
    ASSERT_EQ(Aero_New(vhcl, &aero, 1), 0);
    const double v[3] = {20, 0, 0}, side[3] = {0, 6, 0}, p[3] = {};
    inputs(v, side, p);
    ASSERT_EQ(Aero_Calc(&aero, 0.001), 0);
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(std::isfinite(aero.IF.Frc_1[i]) && std::isfinite(aero.Wind_0[i]));
    EXPECT_EQ(aero.Wind_0[1], 6);
}

TEST_F(Aero, NewFailures)
{
    std::string rows73, rows74;
    for (int i = 0; i < 74; i++) {
        char line[96];
        // Steps of 5 degrees from -180: row 73 lies at 180, the full circle, and row 74 at 185.
        std::snprintf(line, sizeof line, "%d 0.3 0 0 0 0 0\n", -180 + 5 * i);
        (i < 73 ? rows73 : rows74) += line;
    }
    // Until here rows74 holds just the extra row.
    rows74 = rows73 + rows74;
    // One altered key per case, with the expected return value and a part of the expected log
    // text. A null msg means that the log is not checked, not that it must be empty; a message
    // with rv 0 is a warning.
    struct {
        const char* what;
        const char* key;
        std::string value;
        int rv;
        const char* msg;
    } cases[] = {
        {"73 rows", "Aero.Coeff", rows73, 0, nullptr},
        {"74 rows", "Aero.Coeff", rows74, -1, "Too many points for table 'Aero.Coeff'"},
        {"angles not increasing", "Aero.Coeff", "0 1 0 0 0 0 0\n0 1 0 0 0 0 0\n", -1,
         "Can't generate aero mapping"},
        {"negative length", "Aero.lReference", "-1", -1,
         "Aero Coeff6x1: Reference length out of range (l=-1 < 0)"},
        {"no area", "Aero.Ax", "", -1, "No entry 'Aero.Ax'"},
        {"unknown kind", "Aero.Kind", "Wing", -1, "Aero: Unknown kind 'Wing', version 0"},
        {"negative area", "Aero.Ax", "-2.2", -1, "Aero Coeff6x1: Negative frontal area -2.2 of 'Aero.Ax', file '"},
        {"no area at all", "Aero.Ax", "0", 0, nullptr},
        /* any strictly increasing angles make a table, the flow angle clamped to it: taken, with a
         * warning as they may tell of a wrong unit */
        {"angles of whole turns", "Aero.Coeff", "-720 0.3 0 0 0 0 0\n720 0.3 0 0 0 0 0\n", 0,
         "WARNING\t\tAero Coeff6x1: Flow angle -720 deg in row 1 of 'Aero.Coeff', file '"},
        {"a row at 200 deg", "Aero.Coeff", "-90 0.1 1 0 0 0 0\n0 0.3 0 0 0 0 0\n90 0.1 1 0 0 0 0\n200 0.1 1 0 0 0 0\n",
         0, "Flow angle 200 deg in row 4 of 'Aero.Coeff', file '(no associated file)', lies beyond -180..180 deg"},
        {"half turn both ways", "Aero.Coeff", "-180 -0.3 0 0 0 0 0\n0 0.3 0 0 0 0 0\n180 -0.3 0 0 0 0 0\n", 0,
         nullptr},
        {"negative drag", "Aero.Coeff", "-90 0.1 1 0 0 0 0\n0 -0.3 0 0 0 0 0\n90 0.1 1 0 0 0 0\n", -1,
         "Negative drag coefficient -0.3 at flow angle 0 deg in 'Aero.Coeff', file '"},
        /* straight-ahead flow is clamped to the table: the message names the angle it is read at */
        {"negative drag at the first angle", "Aero.Coeff", "10 -0.3 0 0 0 0 0\n90 0.1 1 0 0 0 0\n", -1,
         "Negative drag coefficient -0.3 at flow angle 10 deg (straight-ahead flow, clamped to the table's first "
         "angle) in 'Aero.Coeff', file '(no associated file)': the air would push the car along"},
        {"pull forwards in a side wind", "Aero.Coeff", "-90 -0.2 1 0 0 0 0\n0 0.3 0 0 0 0 0\n90 -0.2 1 0 0 0 0\n", 0,
         nullptr},
        {"drag of 1e300", "Aero.Coeff", "-90 1e300 0 0 0 0 0\n90 1e300 0 0 0 0 0\n", -1,
         "Coefficient 1e+300 out of range -100..100 in row 1, column 2 of 'Aero.Coeff', file '"},
        {"a large side force", "Aero.Coeff", "-90 0.5 -40 0 0 0 0\n90 0.5 40 0 0 0 0\n", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCatcher log;
        InfoDestroy(vhcl);
        vhcl = InfoCreate();
        // A complete, valid model is laid down first, so that the outcome depends on the one key
        // replaced next.
        coeffModel();
        if (std::string(c.key) == "Aero.Coeff")
            InfoSetText(vhcl, c.key, splitLines(c.value.c_str()).data());
        else
            set(c.key, c.value.c_str());
        EXPECT_EQ(Aero_New(vhcl, &aero, 1), c.rv);
        if (c.msg) {
            EXPECT_TRUE(log.has(c.msg)) << log.text();
        }
        // An instance exists exactly when Aero_New succeeded; a failure must not leave one behind.
        EXPECT_EQ(aero.Instance != nullptr, c.rv == 0);
        Aero_Delete(&aero);
    }
}

TEST_F(Aero, NoModelAndDummyGiveNoForces)
{
    // The cast gives the list a single element type; a bare nullptr would keep it from being
    // deduced.
    for (const char* kind : {"__NO_MODEL__", "Dummy", (const char*)nullptr}) {
        SCOPED_TRACE(kind ? kind : "no key");
        if (kind)
            set("Aero.Kind", kind);
        else
            InfoRemoveKey(vhcl, "Aero.Kind");
        // A value other than 0, so that the check shows Aero_New itself clearing the factor.
        Vehicle.AeroDragFactor = 5;
        ASSERT_EQ(Aero_New(vhcl, &aero, 1), 0);
        EXPECT_EQ(Vehicle.AeroDragFactor, 0);
        aero.IF.Frc_1[0] = 7;   /* whatever was there before */
        const double v[3] = {30, 0, 0}, w[3] = {0, 10, 0};
        inputs(v, w);
        EXPECT_EQ(Aero_Calc(&aero, 0.001), 0);
        // Dummy writes zero forces, while without a model the forces are not touched and the 7
        // stays. The null test must come first, as std::string cannot be built from a null
        // pointer.
        EXPECT_EQ(aero.IF.Frc_1[0], kind && std::string(kind) == "Dummy" ? 0 : 7);
        EXPECT_EQ(aero.IF.ApproachVel_1[0], -30);
        Aero_Delete(&aero);
    }
}

TEST_F(Aero, OwnerDefaultsAndSeparateFile)
{
    /* Without "Aero.lReference" the owner's preset is written in and used for the torques. */
    coeffModel();
    InfoRemoveKey(vhcl, "Aero.lReference");
    aero.lReference = 4.5;
    ASSERT_EQ(Aero_New(vhcl, &aero, 1), 0);
    EXPECT_DOUBLE_EQ(iGetDouble(vhcl, "Aero.lReference"), 4.5);
    const double v[3] = {10, 0, 0}, calm[3] = {};
    inputs(v, calm);
    Aero_Calc(&aero, 0.001);
    // The table's pitch coefficient at 0 degrees is -0.01 and its sign is turned: 0.01 * 120.5 *
    // 4.5 = 5.4225. Torques scale with the reference length, so this shows that the preset was
    // used.
    EXPECT_NEAR(aero.IF.Trq_1[1], 0.01 * 0.5 * 1.205 * 2 * 100 * 4.5, 1e-6);
    Aero_Delete(&aero);

    /* A separate aero file: its parameters count, the crosswind kind is the vehicle's. A trailer
     * owner leaves the drag factor alone. */
    char tmpl[] = "/tmp/aeroXXXXXX";
    const int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    // mkstemp leaves the file open, but only its name is needed; the stream below opens it again.
    close(fd);
    sepPath = tmpl;
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before Aero_New reads it.
    std::ofstream(sepPath) << "#QUORVANT1 - Do not remove this line!\nFileIdent = Kestrion-Aero-Coeff6x1 9\n"
                           << "Aero.Ax = 1\nAero.pos = 0 0 0\nAero.lReference = 3\n"
                           << "Aero.Crosswind.Kind = Step\nAero.Coeff:\n\t0 0.5 0 0 0 0 0\n\t10 0.5 0 0 0 0 0\n";
    // A fresh data set, so that no model key from the first half can stand in for one from the
    // file. It has no "Aero.Kind" either.
    InfoDestroy(vhcl);
    vhcl = InfoCreate();
    set("Aero.FName", sepPath.c_str());
    set("Aero.Crosswind.Kind", "Linear");
    Vehicle.AeroDragFactor = 9;
    ASSERT_EQ(Aero_New(vhcl, &aero, 4), 0) << LogCatcher::text();
    EXPECT_EQ(aero.CrosswindKind, 1);
    EXPECT_EQ(Vehicle.AeroDragFactor, 9);
    inputs(v, calm);
    Aero_Calc(&aero, 0.001);
    // With the file's area 1 and coefficient 0.5 this is -30.125; the vehicle model used above
    // would give -36.15.
    EXPECT_NEAR(aero.IF.Frc_1[0], -0.5 * 0.5 * 1.205 * 100, 1e-5);
}

} // namespace
