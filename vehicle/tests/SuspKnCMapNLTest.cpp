/* Mapping kinematics MapNL: kinds, evaluation, reading faults, rotation order and mirroring. */
#include "vehicle/SuspKnC.h"

#include "base/Log.h"
#include "base/Model.h"
#include "numerics/SplineMap.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "vehicle/SuspMBSMap.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct MapNLDel {
    void operator()(tSuspKinMapNL* m) const { SuspKnC_MapNL_Delete(m); }
};
using MapNLPtr = std::unique_ptr<tSuspKinMapNL, MapNLDel>;

class MapNL : public ::testing::Test {
protected:
    void SetUp() override
    {
        Model_Init();
        inf = InfoCreate();
        set("FileIdent", "Kestrion-SuspKnC-MapNL 2");
    }
    void TearDown() override
    {
        InfoDestroy(inf);
        Model_Cleanup();
    }
    void set(const std::string& key, const std::string& value)
    {
        InfoSetString(inf, key.c_str(), value.c_str());
    }
    void rows(const std::string& key, const std::vector<std::string>& lines)
    {
        std::vector<const char*> p;
        for (const std::string& l : lines)
            p.push_back(l.c_str());
        p.push_back(nullptr);
        InfoSetText(inf, key.c_str(), p.data());
    }
    /* a 1-D map of columns "tx tz ty" over arg: tx = x^2, tz = x, ty = 0.1 x + 0.02 */
    void map1D(const std::string& argKey, const std::string& dataKey, const std::string& arg)
    {
        set("P.L." + argKey, arg);
        set("P.L." + dataKey + ".Name", "tx tz ty");
        std::vector<std::string> r;
        double x;
        for (const char* s = arg.c_str(); std::sscanf(s, "%lf", &x) == 1;) {
            r.push_back(std::to_string(x * x) + " " + std::to_string(x) + " "
                        + std::to_string(0.1 * x + 0.02));
            while (*s == ' ')
                s++;
            while (*s && *s != ' ')
                s++;
        }
        rows("P.L." + dataKey, r);
    }
    /* a 2-D map over 4 x 5 points: tz = a + 0.1 b, ty = 0.2 a b, rz = 3 b */
    void map2D(const std::string& a0, const std::string& a1, const std::string& data,
               int nRows = 20)
    {
        set("P.L.Arg" + a0, "-0.06 -0.02 0.02 0.06");
        set("P.L.Arg" + a1, "-0.1 -0.05 0 0.05 0.1");
        set("P.L." + data + ".Name", "tz ty rz");
        const double A[] = {-0.06, -0.02, 0.02, 0.06}, B[] = {-0.1, -0.05, 0, 0.05, 0.1};
        std::vector<std::string> r;
        for (double a : A)
            for (double b : B)
                r.push_back(std::to_string(a + 0.1 * b) + " " + std::to_string(0.2 * a * b) + " "
                            + std::to_string(3 * b));
        r.resize(static_cast<size_t>(nRows));
        rows("P.L." + data, r);
    }
    MapNLPtr make(int corner, tSuspKnCCfg* c = nullptr)
    {
        tSuspKnCCfg local {};
        if (!c)
            c = &local;
        c->SuspNo = corner;
        return MapNLPtr(static_cast<tSuspKinMapNL*>(SuspKnC_MapNL_New(inf, c, "P.Kind", "P.")));
    }
    static int errs() { return iGetErrorCount() + Log_nError; }
    tInfo* inf = nullptr;
};

tSuspKnCIF corner(double q, double s)
{
    tSuspKnCIF r {};
    r.qComp = q;
    r.qSteer = s;
    return r;
}

TEST_F(MapNL, CompGivesKind1WithResampledMapAndEndBehaviour)
{
    set("P.L.Arg", "comp");
    map1D("Arg0", "Data", "-0.08 -0.02 0.03 0.08");
    const int e0 = errs();
    MapNLPtr m = make(0);
    ASSERT_TRUE(m);
    EXPECT_EQ(errs(), e0);
    EXPECT_EQ(m->kind, 1);
    ASSERT_TRUE(m->map1D[0]);
    EXPECT_EQ(m->map1D[0]->intervalCount, 16);
    EXPECT_GT(m->map1D[0]->invStep, 0.0);   /* equidistant */

    tSuspKnCIF own = corner(0.03, 0), opp = corner(0, 0);
    SuspKnC_MapNL_Calc(m.get(), &own, &opp, 0.001);
    EXPECT_NEAR(own.Kin[SUSP_TZ], 0.03, 1e-6);
    EXPECT_NEAR(own.dqComp[SUSP_TZ], 1.0, 1e-4);
    /* no length columns: spring and damper -tz, stabiliser +tz */
    EXPECT_NEAR(own.Kin[6], -0.03, 1e-6);
    EXPECT_NEAR(own.Kin[9], 0.03, 1e-6);

    /* beyond the end tz keeps its slope, tx holds its end value */
    own = corner(0.1, 0);
    SuspKnC_MapNL_Calc(m.get(), &own, &opp, 0.001);
    double v[SUSP_NKIN], d[SUSP_NKIN];
    SuspMBS_EvalMap1D(m->map1D[0], 0.08, v, d);
    EXPECT_NEAR(own.Kin[SUSP_TZ], v[SUSP_TZ] + 0.02 * d[SUSP_TZ], 1e-12);
    EXPECT_NEAR(own.Kin[SUSP_TZ], 0.1, 1e-5);
    EXPECT_DOUBLE_EQ(own.Kin[SUSP_TX], v[SUSP_TX]);
    EXPECT_NEAR(own.Kin[SUSP_TX], 0.0064, 1e-6);
}

TEST_F(MapNL, SecondMapOnlyAddsItsShareAwayFromNeutral)
{
    /* comp steer: at s = 0 the value is M0(q) */
    set("P.L.Arg", "comp steer");
    map1D("Arg0", "Data", "-0.08 -0.02 0.03 0.08");
    map1D("Arg1", "Data1", "-0.1 -0.05 0.05 0.1");
    tSuspKnCCfg c {};
    MapNLPtr m = make(0, &c);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, 2);
    EXPECT_EQ(m->steer, 1);
    EXPECT_EQ(c.Use_qSteer, 1);
    EXPECT_EQ(c.Use_qCompOpp, 0);
    tSuspKnCIF own = corner(0.02, 0), opp = corner(-0.01, 0);
    SuspKnC_MapNL_Calc(m.get(), &own, &opp, 0.001);
    double v[SUSP_NKIN], d[SUSP_NKIN];
    SuspMBS_EvalMap1D(m->map1D[0], 0.02, v, d);
    for (int k = 0; k < SUSP_NKIN; k++)
        EXPECT_NEAR(own.Kin[k], v[k], 1e-12) << k;
    EXPECT_NEAR(own.dqSteer[SUSP_TY], 0.1, 1e-4);
    own = corner(0.02, 0.05);
    SuspKnC_MapNL_Calc(m.get(), &own, &opp, 0.001);
    EXPECT_NEAR(own.Kin[SUSP_TY], v[SUSP_TY] + 0.1 * 0.05, 1e-6);

    /* compsteer compcomp: with o = q the value is N0(q, s) */
    set("P.L.Arg", "compsteer compcomp");
    map2D("0", "1", "Data");
    map2D("2", "3", "Data1");
    c = {};
    m = make(0, &c);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, 8);
    EXPECT_EQ(c.Use_qSteer, 1);
    EXPECT_EQ(c.Use_qCompOpp, 1);
    own = corner(0.01, 0.03);
    opp = corner(0.01, 0);
    SuspKnC_MapNL_Calc(m.get(), &own, &opp, 0.001);
    double a[SUSP_NKIN], b[SUSP_NKIN];
    SuspMBS_EvalMap2D(m->map2D[0], 0.01, 0.03, v, a, b);
    for (int k = 0; k < SUSP_NKIN; k++)
        EXPECT_NEAR(own.Kin[k], v[k], 1e-12) << k;
    EXPECT_NEAR(own.Kin[SUSP_TZ], 0.01 + 0.003, 1e-6);
    EXPECT_NEAR(own.dqComp[SUSP_TZ], 1.0, 1e-4);
    EXPECT_NEAR(own.dqSteer[SUSP_RZ], 3.0, 1e-4);
    EXPECT_NEAR(own.dqCompOpp[SUSP_TZ], 0.1, 1e-4);   /* the second map over o */
}

TEST_F(MapNL, ArgumentWordsChooseTheKind)
{
    struct Case {
        const char* arg;
        int kind, steer, order, useSteer, useOpp;
    } cases[] = {
        {"compcomp", 4, 0, 0, 0, 1},      {"compsteer", 4, 1, 0, 1, 0},
        {"comp comp", 2, 0, 0, 0, 1},     {"compcomp steer", 5, 1, 0, 1, 1},
        {"compsteer comp", 6, 1, 1, 1, 1}, {"compcomp compsteer", 7, 1, 0, 1, 1},
        {"comp comp steer", 3, 1, 0, 1, 1}, {"comp steer comp", 3, 1, 1, 1, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.arg);
        set("P.L.Arg", k.arg);
        LogCatcher log;
        tSuspKnCCfg c {};
        MapNLPtr m = make(0, &c);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->kind, k.kind);
        EXPECT_EQ(m->steer, k.steer);
        EXPECT_EQ(m->order, k.order);
        EXPECT_EQ(c.Use_qSteer, k.useSteer);
        EXPECT_EQ(c.Use_qCompOpp, k.useOpp);
    }
    struct Bad {
        const char* arg;
        const char* message;
    } bad[] = {
        {"steer", "Suspension KnC 'MapNL' front left: Unsupported first argument 'steer', key 'P.L.Arg'"},
        {"comp compcomp", "Unsupported second argument 'compcomp', key 'P.L.Arg'"},
        {"comp comp comp", "Unsupported third argument 'comp', key 'P.L.Arg'"},
        {"comp comp steer steer", "Unsupported arguments, key 'P.L.Arg'"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.arg);
        set("P.L.Arg", b.arg);
        LogCatcher log;
        EXPECT_FALSE(make(0));
        EXPECT_TRUE(log.has(b.message)) << log.text();
    }
}

TEST_F(MapNL, ReadingFaultsAreLogged)
{
    set("P.L.Arg", "comp");
    map1D("Arg0", "Data", "-0.08 0 0.08");
    {
        LogCatcher log;
        const int e0 = errs();
        MapNLPtr m = make(0);
        ASSERT_TRUE(m);   /* the model exists, its failed map shows as an error */
        EXPECT_FALSE(m->map1D[0]);
        EXPECT_GT(errs(), e0);
        EXPECT_TRUE(log.has("Too few points for Arg0, key 'P.L.Arg0'")) << log.text();
    }
    set("P.L.Arg", "compsteer");
    map2D("0", "1", "Data", 19);
    {
        LogCatcher log;
        MapNLPtr m = make(0);
        ASSERT_TRUE(m);
        EXPECT_FALSE(m->map2D[0]);
        EXPECT_TRUE(log.has("Wrong mapping dimension, found 19 points in 3 columns, expected 4 x "
                            "5 = 20, key 'P.L.Data'"))
            << log.text();
    }
    /* tz falling along the compression */
    map2D("0", "1", "Data");
    set("P.L.Data.Fac2SI", "-1 1 1");
    {
        LogCatcher log;
        MapNLPtr m = make(0);
        ASSERT_TRUE(m);
        EXPECT_FALSE(m->map2D[0]);
        EXPECT_TRUE(log.has("compression tz is not increasing monotonously")) << log.text();
    }
}

TEST_F(MapNL, RotationOrderZyxIsConverted)
{
    set("P.L.Arg", "comp");
    set("P.RotOrder", "zyx");
    set("P.L.Arg0", "-0.1 0 0.1 0.2");
    set("P.L.Data.Name", "tz rx ry rz");
    rows("P.L.Data", {"-0.1 0.1 0.2 0.3", "0 0.1 0.2 0.3", "0.1 0.1 0.2 0.3", "0.2 0.1 0.2 0.3"});
    MapNLPtr m = make(0);
    ASSERT_TRUE(m);
    tSuspKnCIF own = corner(0.05, 0), opp = corner(0, 0);
    SuspKnC_MapNL_Calc(m.get(), &own, &opp, 0.001);
    /* scipy: from_euler('ZYX', [0.3, 0.2, 0.1]).as_euler('ZXY') */
    EXPECT_NEAR(own.Kin[SUSP_RX], 0.098000, 2e-6);
    EXPECT_NEAR(own.Kin[SUSP_RY], 0.200977, 2e-6);
    EXPECT_NEAR(own.Kin[SUSP_RZ], 0.280069, 2e-6);

    set("P.RotOrder", "xyz");
    LogCatcher log;
    EXPECT_FALSE(make(0));
    EXPECT_TRUE(log.has("Model supports only RotOrder 'zyx' or 'zxy'"));
}

TEST_F(MapNL, MirroredSideReversesTheSteeringAxis)
{
    set("P.L.Arg", "comp steer");
    map1D("Arg0", "Data", "-0.08 -0.02 0.03 0.08");
    map1D("Arg1", "Data1", "-0.1 -0.05 0.06 0.12");
    MapNLPtr left = make(0), right = make(1);
    ASSERT_TRUE(left);
    ASSERT_TRUE(right);
    const SplineMap* L = left->map1D[1];
    const SplineMap* R = right->map1D[1];
    EXPECT_NEAR(R->xStart, -0.12, 1e-7);
    EXPECT_NEAR(R->xEnd, 0.1, 1e-7);
    EXPECT_NEAR(right->map1D[0]->xStart, -0.08, 1e-7);   /* compression kept */
    double vl[SUSP_NKIN], dl[SUSP_NKIN], vr[SUSP_NKIN], dr[SUSP_NKIN];
    for (double s : {-0.1, -0.03, 0.0, 0.04, 0.1}) {
        SuspMBS_EvalMap1D(L, s, vl, dl);
        SuspMBS_EvalMap1D(R, -s, vr, dr);
        EXPECT_NEAR(vr[SUSP_TY], -vl[SUSP_TY], 1e-6) << s;
        EXPECT_NEAR(vr[SUSP_TX], vl[SUSP_TX], 1e-6) << s;
    }
    /* the compression map only changes the signs of ty, rx, rz */
    SuspMBS_EvalMap1D(left->map1D[0], 0.05, vl, dl);
    SuspMBS_EvalMap1D(right->map1D[0], 0.05, vr, dr);
    EXPECT_NEAR(vr[SUSP_TY], -vl[SUSP_TY], 1e-7);
    EXPECT_NEAR(vr[SUSP_TZ], vl[SUSP_TZ], 1e-7);
}

} // namespace
