/* The hydromount: reading and checking its data, the identification against the python oracle
 * (vehicle/tests/oracle_hydromount.py), the amplitude estimate and the shared tables. */
#include "vehicle/HydromountInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "numerics/LinMap.h"
#include "params/InfoAccess.h"
#include "vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace {

constexpr double TwoPi = 6.283185307179586;
// The tests spell out their keys with this same prefix; a key that differs from it would not
// belong to the mount that make() creates.
const char* const Prefix = "Eng.Frc.0.Z";
const char* const DynKey = "Eng.Frc.0.Z.Hydromount.Dynamic.Data";

// Passes the rows on as an array of C strings. The pointers borrow from rows, which outlives the
// call.
void setTable(tInfo* inf, const std::string& key, const std::vector<std::string>& rows)
{
    std::vector<const char*> p;
    for (const std::string& r : rows)
        p.push_back(r.c_str());
    // The null pointer marks the end of the list, which is passed without a length.
    p.push_back(nullptr);
    InfoSetText(inf, key.c_str(), p.data());
}

/* The rows of an oracle table, as its text. */
std::vector<std::string> fixtureTable(const char* name)
{
    std::vector<std::string> rows;
    // The columns are amplitude in mm, frequency in Hz, stiffness in N/mm and phase in degrees.
    for (const auto& r : fixtureRows(name))
        rows.push_back(r[0] + " " + r[1] + " " + r[2] + " " + r[3]);
    return rows;
}

// Holds the parameters of one mount and owns the mounts made from them. The tables shared between
// mounts exist as long as one mount lives, so a mount left over would carry its step size into the
// next test.
class HydromountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must be set before the first creation, which derives the table sizes from it. Some tests
        // change it, so it is set anew each time.
        SimCore.DeltaT = 0.001;
        inf = InfoCreate();
        InfoSetString(inf, "Eng.Frc.0.Z.Hydromount.Amplify", "1");
        // The line has a slope of 3000 N / 0.01 m = 3e5 N/m, the figure behind the expected C,
        // preload deflection and static force further down.
        setTable(inf, "Eng.Frc.0.Z.Hydromount.Static.Data", {"-0.01 -3000", "0 0", "0.01 3000"});
    }
    void TearDown() override
    {
        for (tHydromount* hm : made)
            Hydromount_Delete(hm);
        InfoDestroy(inf);
    }
    // Overwrites the dynamic table and creates a mount. Only a successful creation is recorded for
    // TearDown; a failed one returns null.
    tHydromount* make(const std::vector<std::string>& dyn, double preload = 0)
    {
        setTable(inf, DynKey, dyn);
        tHydromount* hm = Hydromount_New(inf, Prefix, preload);
        if (hm != nullptr)
            made.push_back(hm);
        return hm;
    }
    void drop(tHydromount* hm)
    {
        // Taken off the list before it is deleted, otherwise TearDown would delete it a second
        // time.
        std::erase(made, hm);
        Hydromount_Delete(hm);
    }
    tInfo* inf = nullptr;
    std::vector<tHydromount*> made;
};

/* K(j omega) of the lumped model at amplitude a of hm. */
std::complex<double> modelK(const tHydromount* hm, double a, double f)
{
    // Each parameter is a map over amplitude, so the model is linear in frequency response only
    // for a fixed a.
    const double k1 = LinMap_Eval(hm->k1Map, a), c1 = LinMap_Eval(hm->c1Map, a);
    const double I = LinMap_Eval(hm->IMap, a), R = LinMap_Eval(hm->RMap, a);
    const double Rd = LinMap_Eval(hm->RdMap, a), C = LinMap_Eval(hm->CMap, a);
    const std::complex<double> s(0, TwoPi * f);
    // At s = 0 the fraction vanishes and k1 is left; at high frequency it tends to C, so the
    // stiffness part rises from k1 to k1 + C.
    return k1 + c1 * s + C * Rd * s * (I * s + R) / (I * Rd * s * s + (R * Rd + C * I) * s + C * (Rd + R));
}

TEST_F(HydromountTest, SharedTablesLiveWithTheLastHydromount)
{
    const std::vector<std::string> dyn = fixtureTable("hydromount_ident.dat");
    EXPECT_EQ(Hydromount_LiveCount(), 0);
    tHydromount* a = make(dyn);
    ASSERT_NE(a, nullptr);
    const tHydromountSizes s = Hydromount_GetSizes();
    // The order must match want[]. The history length agrees with the first two sizes: 50 * (41 -
    // 1) + 1 = 2001 samples, two seconds at 1 ms.
    const int got[] = {s.D1, s.N1, s.L, s.D2, s.N2, s.nShort, s.bin4, s.binLo, s.binHi, s.M, s.P};
    const int want[] = {50, 41, 2001, 8, 33, 52, 4, 1, 16, 64, 2};
    for (int i = 0; i < 11; i++)
        EXPECT_EQ(got[i], want[i]) << "size " << i;
    EXPECT_EQ((int)a->Hist.size(), 2001);

    tHydromount* b = make(dyn);
    ASSERT_NE(b, nullptr);
    {
        LogCatcher log;   /* a failing creation leaves the tables of the live ones alone */
        InfoSetString(inf, "Eng.Frc.0.Z.Hydromount.Static.Data", "");
        EXPECT_EQ(make(dyn), nullptr);
        EXPECT_TRUE(log.has("Missing characteristic 'Eng.Frc.0.Z.Hydromount.Static.Data'"));
    }
    EXPECT_EQ(Hydromount_LiveCount(), 2);
    EXPECT_EQ(Hydromount_GetSizes().L, 2001);
    drop(a);
    EXPECT_EQ(Hydromount_GetSizes().L, 2001);
    // The mount that caused the tables to be built is gone; the remaining one must still be able
    // to calculate with them.
    for (int i = 0; i < 100; i++)
        Hydromount_CalcFrc(b, 1e-3 * std::sin(i * 0.1), 0, 0.001);
    drop(b);
    EXPECT_EQ(Hydromount_LiveCount(), 0);
    EXPECT_EQ(Hydromount_GetSizes().L, 0);

    /* the next creation builds for the step size then valid and reads the rate again */
    SimCore.DeltaT = 0.0005;
    // The static table was overwritten for the failing creation above and has to be back before
    // the next make().
    setTable(inf, "Eng.Frc.0.Z.Hydromount.Static.Data", {"-0.01 -3000", "0 0", "0.01 3000"});
    InfoSetString(inf, "Eng.Frc.Hydromount.OSRate", "0");
    LogCatcher log;
    ASSERT_NE(make(dyn), nullptr);
    // Half the step size doubles the count from 50 to 100, so the span stays at 50 ms.
    EXPECT_EQ(Hydromount_GetSizes().D1, 100);
    EXPECT_TRUE(log.has("Eng.Frc.Hydromount.OSRate > 0 required. Value is set to 1\n"));
    drop(made.back());

    /* 2.5 ms puts the 50 Hz bin at 64: the search stays inside the spectrum's halves */
    SimCore.DeltaT = 0.0025;
    tHydromount* c = make(dyn);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Hydromount_GetSizes().nShort, 64);
    // 2000 steps of 2.5 ms are 5 s of a 45 Hz sine, which puts the peak close to the upper end of
    // the search.
    for (int n = 0; n < 2000; n++)
        Hydromount_CalcFrc(c, 1e-3 * std::sin(TwoPi * 45 * n * 0.0025), 0, 0.0025);
    EXPECT_LE(c->PeakBin, 63);
    EXPECT_TRUE(std::isfinite(c->Frc));
}

TEST_F(HydromountTest, ReadingErrorsStopAtTheFirstFailingRow)
{
    const std::string k = std::string("Characteristic '") + DynKey + "' with ";
    // In the second case two rows are bad, and the message expected is that of the earlier one:
    // phase 190 in row 2, not stiffness -1 in row 3. In the seventh, 1.005 mm counts as the same
    // amplitude as 1 mm, so the step from 2 Hz back to 1 Hz is an error.
    const struct {
        std::vector<std::string> rows;
        std::string msg;
    } cases[] = {
        {{"1 1 200 1", "1 2 200 1", "0.98 3 200 1"}, k + "decreasing amplitude values"},
        {{"1 1 200 1", "1 2 200 190", "1 3 -1 1"}, k + "phase angle > 180\xB0"},
        {{"-1 1 200 1"}, k + "negative amplitude"},
        {{"1 -1 200 1"}, k + "negative frequency"},
        {{"1 1 -200 1"}, k + "negative dynamic stiffness"},
        {{"1 1 200 -1"}, k + "negative phase angle"},
        {{"1 2 200 1", "1.005 1 200 1", "1.005 3 200 1"}, k + "decreasing frequency values"},
        {{"1 1 200 1", "1 2 200 2", "1 3 200 3", "2 1 200 1", "2 2 200 1"},
         "Characteristic '" + std::string(DynKey) + "' with fewer than 3 frequencies at amplitude 2 mm"},
        /* no rows at all: nothing to identify */
        {{}, "Hydromount: Memory allocation failed for component Eng.Frc.0.Z"},
    };
    for (const auto& c : cases) {
        LogCatcher log;
        if (c.rows.empty())
            InfoSetString(inf, DynKey, "");
        // The case without rows calls Hydromount_New directly, because make() would write the key
        // again through setTable().
        EXPECT_EQ(c.rows.empty() ? Hydromount_New(inf, Prefix, 0) : make(c.rows), nullptr) << c.msg;
        EXPECT_TRUE(log.has(c.msg)) << c.msg << "\n" << LogCatcher::text();
    }
    EXPECT_EQ(Hydromount_LiveCount(), 0);

    const std::string sk = "'Eng.Frc.0.Z.Hydromount.Static.Data'";
    // The first table has falling deflections; the second falls from 10 N to -10 N over 0.02 m, a
    // slope of -1000 N/m.
    const struct {
        std::vector<std::string> rows;
        std::string msg;
    } statics[] = {
        {{"0.01 10", "0 0"}, "Can't initalize characteristic " + sk},
        {{"-0.01 10", "0.01 -10"}, "Characteristic " + sk + " with negative stiffness"},
    };
    for (const auto& c : statics) {
        LogCatcher log;
        setTable(inf, "Eng.Frc.0.Z.Hydromount.Static.Data", c.rows);
        // The dynamic table is one that identifies without error, so the null result comes from
        // the static data.
        EXPECT_EQ(make(fixtureTable("hydromount_ident.dat")), nullptr);
        EXPECT_TRUE(log.has(c.msg)) << c.msg;
    }
}

TEST_F(HydromountTest, GroupsCorrectionsAndKind)
{
    InfoSetString(inf, "Eng.Frc.0.Z.Hydromount.thresholdFac", "2");
    InfoSetString(inf, "Eng.Frc.0.Z.Hydromount.Kind", "NonlinAdiguna_Decoupler");
    // 1500 N over 3e5 N/m gives the 0.005 m expected for xPre; the 100 N passed by the caller
    // would give about 0.00033 m.
    InfoSetString(inf, "Eng.Frc.0.Z.Hydromount.Static.Preload", "1500");
    /* 1.0 and 1.005 mm are one amplitude; the rows of the oracle follow at 2 mm */
    std::vector<std::string> dyn;
    for (const std::string& r : fixtureTable("hydromount_ident.dat"))
        if (r.rfind("2 ", 0) == 0)
            dyn.push_back(r);
    // Taken before the loop, since dyn grows while its first n rows are being copied.
    const int n = (int)dyn.size();
    // substr(2) cuts off the leading "2 ", so each copy keeps frequency, stiffness and phase and
    // gets a new amplitude.
    for (int i = 0; i < n; i++)
        dyn.push_back(std::string(i < 3 ? "1 " : "1.005 ") + dyn[i].substr(2));
    // Brings the appended rows near 1 mm in front of the 2 mm rows; the reading refuses decreasing
    // amplitudes.
    std::rotate(dyn.begin(), dyn.begin() + dyn.size() / 2, dyn.end());
    LogCatcher log;
    tHydromount* hm = make(dyn, 100);
    ASSERT_NE(hm, nullptr) << LogCatcher::text();
    EXPECT_TRUE(log.has("Eng.Frc.0.Z.Hydromount: 0.0 <= thresholdFac <= 1.0 required. Value is set to 0.10\n"));
    EXPECT_EQ(hm->Kind, 102);
    EXPECT_EQ(hm->nGroups, 2);
    // Three rows at 1 mm and seventeen at 1.005 mm form this one group, and its amplitude stays at
    // 1 mm.
    EXPECT_EQ(hm->GroupRows[0], 20);
    EXPECT_DOUBLE_EQ(hm->AmpMin, 0.001);
    EXPECT_DOUBLE_EQ(hm->AmpMax, 0.002);
    // Uses the corrected factor 0.10, not the 2 from the key, times the inertia of 76 behind the
    // table: about 7.6.
    EXPECT_NEAR(hm->inertiaThreshold, 0.1 * 76, 0.1);
    EXPECT_DOUBLE_EQ(hm->xPre, 0.005);   /* the preload key wins over the caller's */
    EXPECT_EQ(hm->allInertiaFree, 0);
    EXPECT_EQ(hm->allWithInertia, 1);
}

TEST_F(HydromountTest, IdentificationMatchesTheOracle)
{
    tHydromount* hm = make(fixtureTable("hydromount_ident.dat"));
    ASSERT_NE(hm, nullptr);
    ASSERT_EQ(hm->nGroups, 2);
    // The tolerances are relative. Rd gets the wider one of 2 percent; at 1e7 it stands far above
    // R with 2865.
    const struct {
        LinMap* map;
        double want, tol;
    } params[] = {
        {hm->k1Map, 2e5, 1e-3}, {hm->c1Map, 100, 1e-3}, {hm->CMap, 3e5, 1e-3},
        {hm->IMap, 76, 1e-3},   {hm->RMap, 2865, 1e-3}, {hm->RdMap, 1e7, 0.02},
    };
    for (double a : {0.0005, 0.002})
        for (const auto& p : params)
            EXPECT_NEAR(LinMap_Eval(p.map, a) / p.want, 1.0, p.tol) << p.want << " at " << a;

    /* the weighted fit of the first group against numpy's lstsq of the same equations */
    const int n = hm->GroupRows[0];
    const double* t = hm->DynData.data();
    // DynData is stored column after column, nDynRows values each: amplitude, frequency,
    // stiffness, phase. The group points into the last three, so it is valid only while hm lives;
    // its last field is the stiffness of the first row.
    const tHydromountGroup g{t + hm->nDynRows, t + 2 * hm->nDynRows, t + 3 * hm->nDynRows, n, t[2 * hm->nDynRows]};
    // Row 0 of the reference holds the five coefficients, row 1 the weights.
    const auto ref = fixtureRows("hydromount_lstsq.dat");
    std::vector<double> w(n);
    Hydromount_FitWeights(&g, 12, 1.5, w.data());
    for (int i = 0; i < n; i++)
        EXPECT_NEAR(w[i], std::stod(ref[1][i]), 1e-15);
    tHydromountFit fit{};
    ASSERT_EQ(Hydromount_FitRational(&g, w.data(), n, &fit), 0);
    const double got[] = {fit.a3, fit.a2, fit.a1, fit.b2, fit.b1};
    for (int i = 0; i < 5; i++)
        EXPECT_NEAR(got[i] / std::stod(ref[0][i]), 1.0, 1e-6) << "coefficient " << i;
}

TEST_F(HydromountTest, IdentifiedModelReproducesItsTable)
{
    tHydromount* hm = make(fixtureTable("hydromount_repro.dat"));
    ASSERT_NE(hm, nullptr);
    for (const auto& r : fixtureRows("hydromount_repro.dat")) {
        // The table is in mm, the maps take metres. The stiffness goes the other way below, from
        // N/m to N/mm.
        const double a = std::stod(r[0]) * 1e-3, f = std::stod(r[1]);
        const std::complex<double> K = modelK(hm, a, f);
        EXPECT_NEAR(std::abs(K) / 1000 / std::stod(r[2]), 1.0, 0.01) << f;
        EXPECT_NEAR(std::arg(K) * 180 / M_PI, std::stod(r[3]), 0.5) << f;
    }
}

TEST_F(HydromountTest, FitWeightRegions)
{
    /* rising stiffness: every row lies between minimum and maximum */
    const double f[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const double Krise[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const double phi[] = {0.1, 0.5, 0.3, 0.2, 0.25, 0.3, 0.2, 0.1};
    std::vector<double> w(8);
    tHydromountGroup g{f, Krise, phi, 8, 1};
    // The minimum is row 0 and the maximum row 7, so all eight rows get 12, and 12 / 96 = 1/8
    // after scaling to a sum of 1.
    Hydromount_FitWeights(&g, 12, 3, w.data());
    for (double x : w)
        EXPECT_DOUBLE_EQ(x, 1.0 / 8);
    /* stiffness minimum at row 2, maximum at row 4; phase maximum at row 1, its minimum after
     * it up to row n - 6 = 2 is row 2: rows 0, 1 get 1, rows 5.. the tail weight */
    const double Kmid[] = {5, 4, 1, 3, 9, 6, 7, 8};
    g.K = Kmid;
    Hydromount_FitWeights(&g, 12, 3, w.data());
    // The sum is 2 * 1 + 3 * 12 + 3 * 3 = 47, the divisor below.
    const double raw[] = {1, 1, 12, 12, 12, 3, 3, 3};
    for (int i = 0; i < 8; i++)
        EXPECT_DOUBLE_EQ(w[i], raw[i] / 47) << i;
    /* fewer than six rows: every outside row gets the tail weight */
    g.n = 5;
    Hydromount_FitWeights(&g, 12, 3, w.data());
    // Only the first five rows count now, with minimum and maximum still at rows 2 and 4. The sum
    // is 2 * 3 + 3 * 12 = 42.
    const double raw5[] = {3, 3, 12, 12, 12};
    for (int i = 0; i < 5; i++)
        EXPECT_DOUBLE_EQ(w[i], raw5[i] / 42) << i;
}

TEST_F(HydromountTest, SingularDataFailTheCreation)
{
    /* all rows of the group at one frequency: the normal equations have no inverse */
    const double f[] = {5, 5, 5, 5};
    const double K[] = {2e5, 2e5, 2e5, 2e5};
    const double phi[] = {0.2, 0.2, 0.2, 0.2};
    const double w[] = {0.25, 0.25, 0.25, 0.25};
    tHydromountGroup g{f, K, phi, 4, 2e5};
    tHydromountFit fit{};
    // Four equal rows repeat the same equations, too few for the five coefficients, and the fit
    // reports this with -1.
    EXPECT_EQ(Hydromount_FitRational(&g, w, 4, &fit), -1);

    LogCatcher log;
    // The same situation through the whole creation. Four rows satisfy the minimum of three
    // frequencies and an equal frequency is not a decreasing one, so the data pass the reading and
    // fail in the identification.
    EXPECT_EQ(make({"1 5 200 10", "1 5 200 10", "1 5 200 10", "1 5 200 10"}), nullptr);
    EXPECT_TRUE(log.has("Characteristic '" + std::string(DynKey)
                        + "': no usable model parameters at amplitude 1 mm"))
        << LogCatcher::text();
    EXPECT_EQ(Hydromount_LiveCount(), 0);
}

TEST_F(HydromountTest, AmplitudeEstimate)
{
    const auto ref = fixtureRows("hydromount_amp.dat");
    ASSERT_EQ(ref.size(), 2u);
    tHydromount* hm = make(fixtureTable("hydromount_repro.dat"));   /* 0.5 and 2 mm */
    ASSERT_NE(hm, nullptr);
    // Resets first, so that no run sees the history of the one before. 3000 steps exceed the 2001
    // samples of the history, which is therefore full when Amp is read.
    auto run = [&](double f, double A, int steps) {
        Hydromount_Reset(hm);
        for (int n = 0; n < steps; n++)
            Hydromount_CalcFrc(hm, A * std::sin(TwoPi * f * n * 0.001), 0, 0.001);
        return hm->Amp;
    };
    /* 10 Hz from the short spectrum, 2 Hz from the long one */
    const double tol[] = {0.01, 0.05};
    for (int i = 0; i < 2; i++) {
        const double f = std::stod(ref[i][0]);
        const double a = run(f, 1e-3, 3000);
        // Two measures: the oracle's estimate must be met to 1e-9, the true amplitude of 1 mm only
        // to 1 percent at 10 Hz and 5 percent at 2 Hz.
        EXPECT_NEAR(a / std::stod(ref[i][1]), 1.0, 1e-9) << f;
        EXPECT_NEAR(a / 1e-3, 1.0, tol[i]) << f;
        EXPECT_EQ(hm->PeakBin, std::stoi(ref[i][2])) << f;
    }
    /* limited to the measured amplitudes */
    EXPECT_DOUBLE_EQ(run(10, 5e-3, 3000), 0.002);
    EXPECT_DOUBLE_EQ(run(10, 0.1e-3, 3000), 0.0005);
}

TEST_F(HydromountTest, AtRestTheMeanGrowsWithThePartlyFilledHistory)
{
    tHydromount* hm = make(fixtureTable("hydromount_repro.dat"));
    ASSERT_NE(hm, nullptr);
    const double x = 0.002;
    for (int n = 1; n <= 3000; n++) {
        const double F = Hydromount_CalcFrc(hm, x, 0, 0.001);
        if (n == 1000 || n == 3000) {
            // The sum is divided by the full length even while slots are still zero: after 1000
            // steps the mean is 0.002 * 1000 / 2001, about 0.0009995 m, and from step 2001 on it
            // is 0.002 m.
            const double mean = x * std::min(n, 2001) / 2001;
            EXPECT_NEAR(hm->Mean, mean, 1e-15) << n;
            // The static force acts against the mean deflection: about -299.85 N at step 1000 and
            // -600 N at step 3000.
            EXPECT_NEAR(hm->FrcStatic, -3e5 * mean, 1e-6) << n;
            EXPECT_DOUBLE_EQ(F, hm->FrcStatic + hm->FrcDyn);
        }
    }
    /* once the history is full of the held value nothing is left to excite */
    EXPECT_DOUBLE_EQ(hm->Amp, 0.0005);
    /* the chamber follows a held deflection: no dynamic force is left but k1's */
    EXPECT_NEAR(hm->z, x, 1e-6);
    // After a reset the mount must be as if never moved; a leftover sample would stay in the mean
    // until it is overwritten.
    Hydromount_Reset(hm);
    EXPECT_EQ(hm->Mean, 0.0);
    EXPECT_EQ(hm->z, 0.0);
    EXPECT_EQ(hm->HistIdx, 0);
    for (double v : hm->Hist)
        ASSERT_EQ(v, 0.0);
}

} // namespace
