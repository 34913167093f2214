// FMU instances of FMI 2.0 and 1.0: explicit Euler of the Dahlquist FMU against the oracle's
// values (data/dahlquist.txt from dahlquist_oracle.py), the sampling between application and FMU
// steps, tunable parameters, a failing step, parameter values and instance naming.
#include "fmu/tests/FMUTestSupport.h"

#include <cmath>
#include <map>

namespace {

// Maps the name of a case to the final x of the reference run. Without the data file the map stays
// empty, and at() in the tests then throws instead of comparing with 0.
struct Oracle {
    std::map<std::string, double> x;
    Oracle()
    {
        std::ifstream in(std::string(KS_SOURCE_DIR) + "/fmu/tests/data/dahlquist.txt");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream ss(line);
            std::string name;
            double k, x0, h, n, xn;
            // Only the first and the sixth column are kept; the four between are read to get past
            // them.
            ss >> name >> k >> x0 >> h >> n >> xn;
            x[name] = xn;
        }
    }
};

class FMUInstance : public fmutest::Fixture {
protected:
    /* Dahlquist of FMI 2.0 ("Dahlquist") or 1.0 ("Dahlquist1") with extra pluginfo keys. */
    tFMU_Inst* make(const std::string& fmu, const std::string& extra = "", double dt = 0.001)
    {
        import(fmu, "FMU.Name = " + fmu + "\nModelclass = Brake\n" + extra);
        // A refused FMU and a refused instance both end in null, so tests that expect one of them
        // also look for its message in the log.
        tFMU_Descr* e = lookup(fmu);
        if (!e)
            return nullptr;
        return FMU_New(e, nullptr, "Brake", params, dt);
    }
    static double x(tFMU_Inst* fi) { return slot(fi, "x")->Value.d; }
    static int steps(tFMU_Inst* fi) { return slot(fi, "steps")->Value.i; }
};

/* The same explicit Euler through FMI 2.0 and 1.0, for FMU steps equal to, ten times and a tenth
 * of the application's 1 ms. */
TEST_F(FMUInstance, DahlquistMatchesTheOracleInBothVersions)
{
    static const Oracle oracle;
    // 1000 Calcs of 1 ms cover 1 s, so the FMU takes 1000 steps of 1 ms, 100 of 10 ms or 10000 of
    // 0.1 ms. An empty fmuDeltaT leaves the step to the application.
    struct Case {
        const char* fmuDeltaT;
        const char* oracleCase;
        int stepsPerThousand;
    } cases[] = {{"", "fmu_1ms", 1000}, {"FMU.DeltaT = 0.01\n", "fmu_10ms", 100},
                 {"FMU.DeltaT = 0.0001\n", "fmu_100us", 10000}};
    for (const char* fmu : {"Dahlquist", "Dahlquist1"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(fmu) + " " + c.fmuDeltaT);
            FMU_Init();
            FMU_Register_Proxy(Cls, nullptr);
            tFMU_Inst* fi = make(fmu, c.fmuDeltaT);
            ASSERT_NE(fi, nullptr) << all();
            fmutest::IO io{};
            for (int i = 0; i < 1000; i++)
                ASSERT_EQ(FMU_Calc(fi, 0.001, &io), 0);
            EXPECT_NEAR(x(fi), oracle.x.at(c.oracleCase), 1e-12);
            EXPECT_EQ(steps(fi), c.stepsPerThousand);
            FMU_Delete(fi);
        }
    }
    // Checks the oracle file itself against the closed form (1 - h)^n for a decay rate and start
    // value of 1: 0.999^1000, 0.99^100 and 0.9999^10000. A wrong data file can't pass unnoticed
    // along with an equally wrong FMU.
    EXPECT_NEAR(oracle.x.at("fmu_1ms"), 0.3676954248, 1e-10);
    EXPECT_NEAR(oracle.x.at("fmu_10ms"), 0.3660323413, 1e-10);
    EXPECT_NEAR(oracle.x.at("fmu_100us"), 0.3678610464, 1e-10);
}

/* Undersampling by 10: the Calcs in which the FMU steps, by cycle offset. */
TEST_F(FMUInstance, CycleOffsetDelaysTheSteps)
{
    // The offset counts Calcs before the first step: 0 steps in Calc 1, 3 in Calc 4, and each
    // again ten Calcs later. 12 is outside 0 to 9 and is reduced to 12 mod 10 = 2, so it steps in
    // Calc 3 and warns.
    struct Case {
        const char* offset;
        std::vector<int> stepCalcs;
        bool warns;
    } cases[] = {{"", {1, 11, 21}, false}, {"FMU.CycleOffset = 3\n", {4, 14, 24}, false},
                 {"FMU.CycleOffset = 12\n", {3, 13, 23}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        FMU_Init();
        FMU_Register_Proxy(Cls, nullptr);
        fmutest::lines().clear();
        tFMU_Inst* fi = make("Dahlquist", std::string("FMU.DeltaT = 0.01\n") + c.offset);
        ASSERT_NE(fi, nullptr);
        EXPECT_EQ(fi->UnderSamp, 10);
        EXPECT_EQ(logged("FMU 'Dahlquist': cycle offset has to be in range 0 - 9 (for specified step size 0.0100). "
                         "A value of 2 will be used."),
                  c.warns);
        std::vector<int> at;
        fmutest::IO io{};
        // 25 Calcs hold exactly three steps in each case: the latest third step is in Calc 24 and
        // the earliest fourth would be in Calc 31.
        for (int i = 1; i <= 25; i++) {
            // A Calc without an FMU step also returns 0, so the FMU's own step counter shows
            // whether it stepped.
            const int before = steps(fi);
            ASSERT_EQ(FMU_Calc(fi, 0.001, &io), 0);
            if (steps(fi) != before)
                at.push_back(i);
        }
        EXPECT_EQ(at, c.stepCalcs);
        FMU_Delete(fi);
    }
}

/* Sampling set-up: which pairs are refused. 0.0015 against 0.003 is a factor 2, which the
 * rounded comparison of scaled steps refused. */
TEST_F(FMUInstance, SampleTimesMustBeIntegerMultiples)
{
    // over is the number of FMU steps in a Calc, under the number of Calcs for an FMU step, with 0
    // when there is no undersampling. Application 0.003 against FMU 0.0015 gives 2 and 0, the
    // reverse 1 and 2; 0.002 against 0.003 is a factor 1.5 and is refused.
    struct Case {
        double app;
        const char* fmu;
        bool ok;
        int over, under;
    } cases[] = {{0.002, "0.003", false, 0, 0}, {0.0015, "0.003", true, 1, 2}, {0.003, "0.0015", true, 2, 0},
                 {0.001, "0.001", true, 1, 0}, {0.01, "0.001", true, 10, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.app) + " / " + c.fmu);
        FMU_Init();
        FMU_Register_Proxy(Cls, nullptr);
        fmutest::lines().clear();
        tFMU_Inst* fi = make("Dahlquist", std::string("FMU.DeltaT = ") + c.fmu + "\n", c.app);
        EXPECT_EQ(fi != nullptr, c.ok);
        EXPECT_EQ(logged("FMU 'Dahlquist': The sample times of FMU and application have to be integer multiples"),
                  !c.ok);
        if (fi) {
            EXPECT_EQ(fi->OverSamp, c.over);
            EXPECT_EQ(fi->UnderSamp, c.under);
            FMU_Delete(fi);
        }
        // Holds after a refusal as well as after a deletion: a creation that fails must give back
        // its use of the library.
        EXPECT_EQ(FMU_Find(Cls, "Dahlquist")->LibUsers, 0);
    }
    FMU_Init();
    FMU_Register_Proxy(Cls, nullptr);
    // A step of 0 means that the application's step varies, which a fixed FMU.DeltaT can't follow.
    EXPECT_EQ(make("Dahlquist", "FMU.DeltaT = 0.01\n", 0), nullptr);
    EXPECT_TRUE(logged("Fixed FMU sample time specified, but variable sample time required"));
}

/* A tunable changed through its quantity goes out before the next step, an unchanged one never. */
TEST_F(FMUInstance, ChangedTunableIsSentOnce)
{
    tFMU_Inst* fi = make("Dahlquist");
    ASSERT_NE(fi, nullptr);
    tDDictEntry* k = DDictFind("FMU.Dahlquist.Par.k");
    ASSERT_NE(k, nullptr);
    fmutest::IO io{};
    for (int i = 0; i < 5; i++)
        ASSERT_EQ(FMU_Calc(fi, 0.001, &io), 0);
    // k was not written, so five Calcs have sent nothing.
    EXPECT_EQ(slot(fi, "nSetK")->Value.i, 0);
    *static_cast<double*>(k->Addr) = 2;
    ASSERT_EQ(FMU_Calc(fi, 0.001, &io), 0);
    EXPECT_EQ(slot(fi, "nSetK")->Value.i, 1);
    // Taken after the Calc that sent k, so the next Calc is one full step with k = 2 and must
    // scale x by 0.998.
    const double x0 = x(fi);
    ASSERT_EQ(FMU_Calc(fi, 0.001, &io), 0);
    EXPECT_NEAR(x(fi), x0 * (1 - 2 * 0.001), 1e-15);   /* stepped with the new k */
    for (int i = 0; i < 5; i++)
        ASSERT_EQ(FMU_Calc(fi, 0.001, &io), 0);
    EXPECT_EQ(slot(fi, "nSetK")->Value.i, 1);
    FMU_Delete(fi);
    /* the quantity no longer points into the freed instance */
    EXPECT_NE(DDictFind("FMU.Dahlquist.Par.k")->Addr, nullptr);
}

TEST_F(FMUInstance, FailedStepIsLoggedOnceThenRefusedSilently)
{
    import("Failing", "FMU.Name = Failing\nModelclass = Brake\n");
    tFMU_Inst* fi = FMU_New(lookup("Failing"), nullptr, "Brake", params, 0.1);
    ASSERT_NE(fi, nullptr) << all();
    fmutest::IO io{};
    int fails = 0;
    for (int i = 0; i < 10; i++)
        fails += FMU_Calc(fi, 0.1, &io) != 0;
    // The five steps from T=0 to T=0.4 succeed, the sixth fails at T=0.5 and the remaining four
    // are refused, which makes five non-zero results in ten Calcs.
    EXPECT_EQ(fails, 5);
    EXPECT_EQ(count("FMU 'Failing': Calculation step failed at T=0.5s, FMU's fmi2DoStep() returned 3 (expected 0/fmi2OK)"),
              1)
        << all();
    // The shorter text also catches a repeat that names another time or status, which the full
    // message above would not count.
    EXPECT_EQ(count("Calculation step failed"), 1);
    FMU_Delete(fi);
}

/* Parameters from the kind's parameter file: "<prefix>.<name>" beats the start value (FMI 1.0
 * before fmiInitializeSlave, FMI 2.0 in initialization), a mapping names another key, a text
 * key fails the creation. */
TEST_F(FMUInstance, ParameterValuesFromTheKindsFile)
{
    for (const char* fmu : {"Dahlquist", "Dahlquist1"}) {
        SCOPED_TRACE(fmu);
        FMU_Init();
        FMU_Register_Proxy(Cls, nullptr);
        InfoSetString(params, "Brake.x0", "5");
        tFMU_Inst* fi = make(fmu);
        ASSERT_NE(fi, nullptr);
        fmutest::IO io{};
        ASSERT_EQ(FMU_Calc(fi, 0.001, &io), 0);
        // One Euler step of 1 ms with k = 1 takes 5 to 4.995; the FMU's own start value would give
        // another result.
        EXPECT_NEAR(x(fi), 5 * 0.999, 1e-12);
        FMU_Delete(fi);
    }
    FMU_Init();
    FMU_Register_Proxy(Cls, nullptr);
    // Brake.x0 = 5 is still in params, so the 3 shows that the mapped key is read in place of the
    // usual one.
    InfoSetString(params, "Other.Start", "3");
    tFMU_Inst* fi = make("Dahlquist", "FMU.ParameterMappings:\n\tx0 Other.Start\n\tnope X.Y\n");
    ASSERT_NE(fi, nullptr);
    fmutest::IO io{};
    ASSERT_EQ(FMU_Calc(fi, 0.001, &io), 0);
    // 3 * 0.999 = 2.997, where the unmapped key would have given 4.995. The unknown name in the
    // mappings is only logged and does not stop the creation.
    EXPECT_NEAR(x(fi), 3 * 0.999, 1e-12);
    EXPECT_TRUE(logged("FMU 'Dahlquist': Parameter mappings: Unknown parameter 'nope'"));
    FMU_Delete(fi);

    const char* text[] = {"1", nullptr};
    InfoSetText(params, "Brake.k", text);
    EXPECT_EQ(make("Dahlquist"), nullptr);
    EXPECT_TRUE(logged("Parameter 'k': Invalid quorvant entry 'Brake.k'"));
    EXPECT_EQ(FMU_Find(Cls, "Dahlquist")->LibUsers, 0);
}

TEST_F(FMUInstance, FurtherInstancesAreNumberedAndShareTheLibrary)
{
    tFMU_Inst* a = make("Dahlquist");
    ASSERT_NE(a, nullptr);
    tFMU_Descr* e = FMU_Find(Cls, "Dahlquist");
    // Made from the same entry without a suffix, so the number added to the name is all that tells
    // the instances apart.
    tFMU_Inst* b = FMU_New(e, nullptr, "Brake", params, 0.001);
    tFMU_Inst* c = FMU_New(e, nullptr, "Brake", params, 0.001);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(a->Name, "Dahlquist");
    EXPECT_STREQ(b->Name, "Dahlquist.1");
    EXPECT_STREQ(c->Name, "Dahlquist.2");
    EXPECT_EQ(e->LibUsers, 3);
    int data = 0;
    FMU_SetUserData(c, &data);
    EXPECT_EQ(FMU_GetUserData(c), &data);
    FMU_Delete(a);
    FMU_Delete(b);
    // Two of three users are gone, and the library must stay loaded for c; it is closed with the
    // last one.
    EXPECT_NE(e->LibHandle, nullptr);
    // The user data is still set here, which brings the warning. It is a local variable of the
    // test, so the instance must not free it.
    FMU_Delete(c);
    EXPECT_TRUE(logged("FMU 'Dahlquist.2': Context pointer still set, potential memory leak?"));
    EXPECT_EQ(e->LibHandle, nullptr);
    EXPECT_EQ(e->LibUsers, 0);
}

TEST_F(FMUInstance, SetAddrChecksTheVariable)
{
    tFMU_Inst* fi = make("Dahlquist");
    ASSERT_NE(fi, nullptr);
    EXPECT_EQ(FMU_SetAddr(fi, "Global", &global), 0);
    EXPECT_EQ(FMU_SetAddr(fi, "Nope", &global), -1);
    EXPECT_TRUE(logged("FMU 'Dahlquist': FMU_SetAddr(Nope): No such variable"));
    // Out is a known variable, but its address is already given relative to the interface, so an
    // absolute one is refused with a message of its own.
    EXPECT_EQ(FMU_SetAddr(fi, "Out", &global), -1);
    EXPECT_TRUE(logged("FMU 'Dahlquist': FMU_SetAddr(Out): Variable was previously declared IF-relative"));
    FMU_Delete(fi);
}

TEST_F(FMUInstance, Fmi1TimeoutDefaultsToOneSecond)
{
    for (const char* extra : {"", "FMU.Timeout = 2.5\n"}) {
        FMU_Init();
        FMU_Register_Proxy(Cls, nullptr);
        tFMU_Inst* fi = make("Dahlquist1", extra);
        ASSERT_NE(fi, nullptr);
        // *extra is the first character, 0 for the empty string, so that case expects the default
        // 1.0. Both values are exact in binary, which allows the plain comparison.
        EXPECT_EQ(slot(fi, "timeout")->Value.d, *extra ? 2.5 : 1.0);
        FMU_Delete(fi);
    }
}

}  // namespace
