/* The trailer's own start on the demo trailer (DemoTrailer, and its one-axle variant) behind a
 * towing hitch 20 m along a straight route: the load ramp, the unknowns of each phase, a stop
 * request, a run without route, and the placement on the route. */
#include "base/Log.h"
#include "core/SimCore.h"
#include "records/DrivManRecord.h"
#include "records/EnvRecord.h"
#include "vehicle/tests/trailerStepUtil.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <cmath>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double HitchX = 20.0, HitchZ = 0.43;   /* m, the towing hitch */

class TrailerStartCond : public TrailerDemoFixture {
protected:
    void SetUp() override
    {
        TrailerDemoFixture::SetUp();
        SimCore.State = SCState_StartSim;
        DrivMan.Init.StartS = HitchX;
        Vehicle.Hitch[0] = HitchX;
        Vehicle.Hitch[2] = HitchZ;
        for (int i = 0; i < 9; i++)
            Vehicle.Fr1.Tr2Fr0[i] = i % 4 == 0 ? 1.0 : 0.0;
    }
    /* The load of the test run, before make(). */
    void load(const char* mass)
    {
        InfoSetString(run, "TrailerLoad.0.mass", mass);
        InfoSetString(run, "TrailerLoad.0.pos", "-2.5 0 0.8");
        InfoSetString(run, "TrailerLoad.0.I", "100 100 100");
    }
};

/* The weights of the ramp's steps as the trace lists them. */
std::vector<double> rampWeights(const std::string& log)
{
    std::vector<double> g;
    const std::regex re(R"(G= *(-?[0-9.]+) i= *[0-9]+ Trailer:)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), re); it != std::sregex_iterator(); ++it)
        g.push_back(std::stod((*it)[1]));
    return g;
}

/* The unknown counts of the solves in the order they ran, from the iteration lines. */
std::vector<int> unknownCounts(const std::string& log)
{
    std::vector<int> n;
    std::istringstream in(log);
    std::string line;
    const std::regex re(R"(^\s*[0-9]+: x:(.*)  f:)");
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_search(line, m, re)) {
            std::istringstream xs(m[1]);
            int k = 0;
            for (double v; xs >> v;)
                k++;
            if (n.empty() || n.back() != k)
                n.push_back(k);
        }
    return n;
}

/* Loads go on in steps of 200 N of weight, the last step the complete load; without loads a
 * single step. The trailer ends at rest on the route with its hitch at the towing hitch. */
TEST_F(TrailerStartCond, LoadsGoOnInStepsOf200N)
{
    const struct {
        const char* mass;
        size_t steps;
    } cases[] = {{"1000", 50}, {"0", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mass);
        load(c.mass);
        ASSERT_EQ(remake(), 0);
        AppStartInfo.DiagOutput = 1;
        LogCatcher log;
        ASSERT_EQ(Trailer_StartCond(), 0) << log.text();
        const std::vector<double> g = rampWeights(log.text());
        ASSERT_EQ(g.size(), c.steps) << log.text();
        for (size_t i = 0; i + 1 < g.size(); i++)
            EXPECT_NEAR(g[i], -200.0 * (i + 1), 0.05) << i;
        const double full = -9.806 * std::stod(c.mass);
        EXPECT_NEAR(g.back(), full, 0.05);
        EXPECT_EQ(trailer.Load.weight, full);
        EXPECT_EQ(trailer.LiveLoads, 1);
        EXPECT_EQ(Trailer.SimPhase, SP_Sim);
        EXPECT_EQ(Log_nError, 0) << log.text();
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(trailer.Hitch.t_0[k], Vehicle.Hitch[k], 1e-3) << k;
        EXPECT_NEAR(trailer.Fr1.r_zyx[2], 0.0, 1e-9);
        EXPECT_NEAR(trailer.Fr1.a_0[2], 0.0, 5e-3);
        /* the tongue load carries what the axles do not: all of it sums to the weight */
        double fz = Trailer.Hitch.Frc2Tr[2];
        for (int i = 0; i < 4; i++)
            fz += Trailer.Wheel[i].Fz;
        EXPECT_NEAR(fz, 9.806 * (640 + std::stod(c.mass)), 1.0);
        EXPECT_GT(Trailer.Hitch.Frc2Tr[2], 0.0);
        AppStartInfo.DiagOutput = 0;
    }
}

/* Each phase has its unknowns: body position and attitude but the lateral place and the yaw in
 * the first, the lateral place too in the start position, one wheel speed per wheel. */
TEST_F(TrailerStartCond, UnknownsOfThePhases)
{
    const struct {
        const char* model;
        std::vector<int> counts;   /* glsModelKO (and the ramp), glsTireSlip, glsModel, glsTireSlip */
    } cases[] = {{"Semi_1Axle", {6, 2, 7, 2}}, {"Semi_2Axle", {8, 4, 9, 4}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        set("VehicleModel", c.model);
        ASSERT_EQ(remake(), 0);
        SimCore.LogVerbose = 4;
        LogCatcher log;
        ASSERT_EQ(Trailer_StartCond(), 0);
        SimCore.LogVerbose = 0;
        EXPECT_EQ(unknownCounts(log.text()), c.counts);
    }
}

/* A stop request during the start ends it: -2 from the trailer's start, -1 from the driver; the
 * loads are complete again. */
struct StopOnRamp {
    static tLogHook old;
    static int hook(int kind, const char* line)
    {
        if (std::strstr(line, "glsLoadRes"))
            SimCore.State = SCState_End;
        return old ? old(kind, line) : 1;
    }
};
tLogHook StopOnRamp::old = nullptr;

TEST_F(TrailerStartCond, StopRequestEndsTheStart)
{
    load("1000");
    ASSERT_EQ(make(), 0);
    AppStartInfo.DiagOutput = 1;
    LogCatcher log;
    for (int driver : {0, 1}) {
        SCOPED_TRACE(driver);
        SimCore.State = SCState_StartSim;
        StopOnRamp::old = Log_SetHook(StopOnRamp::hook);
        Trailer_SetHitchInput(&Trailer, &trailer);
        const int rv = driver ? Trailer_StartCond() : Trailer_StartCondOne(&Trailer, &trailer);
        Log_SetHook(StopOnRamp::old);
        EXPECT_EQ(rv, driver ? -1 : -2);
        EXPECT_EQ(Trailer.SimPhase, SP_End);
        EXPECT_EQ(trailer.Load.weight, -9806.0);
        EXPECT_EQ(Log_nError, 0) << log.text();
    }
}

/* Without a route the trailer cannot be placed: the start fails with the placement's message. */
TEST_F(TrailerStartCond, WithoutRouteTheStartFails)
{
    ASSERT_EQ(make(), 0);
    Env.Route.ObjId = -1;
    LogCatcher log;
    EXPECT_EQ(Trailer_StartCond(), -1);
    EXPECT_TRUE(log.has("Trailer StartCondition: failed to place trailer on the road (works only on route)"))
        << log.text();
    EXPECT_EQ(Trailer.SimPhase, SP_End);
}

/* The placement turns the trailer into the route's frame, turned further by the start heading,
 * puts its hitch on the towing hitch (which lies above the road) and gives it the start speed
 * along its own x axis. */
TEST_F(TrailerStartCond, PlacementOnTheRoute)
{
    ASSERT_EQ(make(), 0);
    const struct {
        double psi;        /* deg */
        double ex[3];      /* expected x axis of the trailer */
    } cases[] = {{0, {1, 0, 0}}, {90, {0, 1, 0}}, {-90, {0, -1, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.psi);
        onRoad();
        trailer.Fr1.r_zyx[2] = 0.0;
        const double hitch[3] = {30, 0.5, HitchZ};
        for (int k = 0; k < 3; k++)
            trailer.Vhcl.Hitch.t_0[k] = hitch[k];
        Env.StartPos.Yaw = c.psi * 0.017453292519943295;
        DrivMan.Init.Velocity = 5;
        LogCatcher log;
        Trailer_PlaceOnRoute(&trailer);
        EXPECT_EQ(Log_nError, 0) << log.text();
        trailer.Kin(&trailer);
        const double* R = trailer.Fr1.Tr2Fr0;
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(R[3 * k], c.ex[k], 1e-9) << k;
            EXPECT_NEAR(trailer.Hitch.t_0[k], hitch[k], 1e-9) << k;
            EXPECT_NEAR(trailer.Fr1.v_0[k], 5 * c.ex[k], 1e-9) << k;
        }
        EXPECT_NEAR(R[8], 1.0, 1e-9);
    }
}

/* The combined equilibrium is made for semi-trailers: behind a drawbar first trailer there is
 * nothing to do. */
TEST_F(TrailerStartCond, CarAndDrawbarTrailerHaveNoCommonEquilibrium)
{
    trailer.ModelKind = TrailerModel_Drawbar_2Axle;
    Trailer.SimPhase = SP_Sim;
    EXPECT_EQ(CarTrailer_StartCond(), 0);
    EXPECT_EQ(Trailer.SimPhase, SP_Sim);
    EXPECT_EQ(Log_nError, 0);
}

} // namespace
