/* The twist-beam multibody axles (TwistBeam, TwistBeamExtend) on the frame's coupled sweep.
 * The equations are not generated yet: the tests install a linear double through the kind's
 * equation set, in which each wheel's height follows its own compression plus a tenth of the
 * opposite one. */
#include "AxleEnv.h"
#include "vehicle/mbs_susp/SuspMBSFrame.h"
#include "vehicle/mbs_susp/SuspMBS_TwistBeam.h"

#include "comm/AnimPublish.h"
#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "numerics/MassBody.h"
#include "numerics/SplineMap.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace {

const std::string kDemo = std::string(KS_TEST_DATA_DIR) + "/demo_axles_2m/";
const std::string kCheck = std::string(KS_TEST_DATA_DIR) + "/../../mbs_susp/tests/data/twistbeam_dw_check.txt";

using TB = tSuspMBS_TwistBeam;
using TBX = tSuspMBS_TwistBeamExtend;
template <class M> constexpr bool kX = std::is_same_v<M, TBX>;

/* ---- the linear double of the equation set ---- */
struct DoubleCtl {
    bool failInPassR = false;   /* fail at (qCompR 0.1, qCompL -0.05) once pass L is done */
    bool armed = false;
    bool failOnLoad = false;    /* NaN while a longitudinal wheel force acts */
    bool preload = false;       /* the start condition's own targets (PreloadTargets) */
    double unbalanced = 0;      /* the left arm's z and x targets: no preload balances them */
};
DoubleCtl gCtl;

/* The coordinates that carry each wheel's height in the double: the arms' angle about y. */
template <class M> int zIndex(int s) { return kX<M> ? (s ? 17 : 13) : (s ? 11 : 7); }

using susp_test::placePoint;

template <class M> void dblKin(M* m)
{
    static const double zero[3] = {0, 0, 0};
    for (int s = 0; s < 2; s++) {
        tSuspTB_Side& S = m->C.S[s];
        const double t[3] = {0, 0, *m->qRef[zIndex<M>(s)]};
        for (int k = 0; k < 3; k++)
            S.Whl.t[k] = S.Wheel.pos[k] + t[k];
        placePoint(S.SpringUppP, zero, zero);
        placePoint(S.DampUppP, zero, zero);
        placePoint(S.SpringLowP, S.Carrier.pos, t);
        placePoint(S.DampLowP, S.Carrier.pos, t);
        placePoint(S.Wheel2PlungP, S.Whl.t, zero);
        placePoint(S.Vhcl2TrlArmP, zero, zero);
        placePoint(S.TrlArm2VhclP, S.TrailArm.pos, zero);
        placePoint(S.TorsBeam2TrlArmP, m->C.TorsBeam.pos, zero);
        placePoint(S.TrlArmBush2TorsBeamP, S.TrailArm.pos, zero);
    }
}

/* Body-axes Length0 of a bushing (the kind keeps it in bushing axes). */
void bodyL0(const tSuspMBS_Bush& b, double* o)
{
    for (int i = 0; i < 3; i++) {
        o[i] = 0;
        for (int k = 0; k < 3; k++)
            o[i] += b.TrFrBush2Bdy[3 * i + k] * b.Length0[k];
    }
}

/* The start condition's targets of TwistBeamExtend, one equation per unknown. */
void preloadTargets(TBX* m)
{
    tSuspTB_Side &L = m->C.S[0], &R = m->C.S[1];
    double vL[3], vR[3], bL[3], bR[3];
    bodyL0(L.Bush2Vhcl, vL), bodyL0(R.Bush2Vhcl, vR);
    bodyL0(L.Bush2TorsBeam, bL), bodyL0(R.Bush2TorsBeam, bR);
    const double baseL = L.Wheel.pos[2] - L.Tire->NomRadius;
    const double baseR = R.Wheel.pos[2] - R.Tire->NomRadius;
    double* e[20] = {&m->C.Beam.a[0], &m->C.Beam.a[1], &m->C.Beam.a[2], &m->C.Beam.ra[0],
                     &m->C.Beam.ra[1], &m->C.Beam.ra[2], &L.TrlArm.a[0], &L.TrlArm.a[1],
                     &L.TrlArm.a[2], &L.TrlArm.ra[0], &L.TrlArm.ra[1], &L.TrlArm.ra[2],
                     &R.TrlArm.a[0], &R.TrlArm.a[1], &R.TrlArm.a[2], &R.TrlArm.ra[0],
                     &R.TrlArm.ra[1], &R.TrlArm.ra[2], &L.WC.ra[2], &R.WC.ra[2]};
    const double v[20] = {L.Tire->tz0 - baseL - 0.002, R.Tire->tz0 - baseR + 0.001,
                          vL[2] - 0.005, bL[2] + 0.002, L.Bush2TorsBeam.Trq_KO[0] - 1,
                          L.Bush2TorsBeam.Trq_KO[1] - 2, vL[0] - 0.001, vL[1] - 0.003,
                          bL[0] - 0.004, bL[1] - 0.006, L.Bush2TorsBeam.Trq_KO[2] - 3,
                          L.rz0_WC - 0.01, vR[0] + 0.001, vR[1] + 0.002, bR[0] - 0.007,
                          bR[1] - 0.008, R.Bush2TorsBeam.Trq_KO[0] - 4,
                          R.Bush2TorsBeam.Trq_KO[1] - 5, R.Bush2TorsBeam.Trq_KO[2] - 6,
                          R.rz0_WC - 0.02};
    for (int i = 0; i < 20; i++)
        *e[i] = v[i], m->B[i] = 0;
    /* two residuals that one preload moves against each other, and that no preload removes:
     * the least squares leave 24 on the arm along z, -12 along x */
    if (gCtl.unbalanced != 0) {
        L.TrlArm.a[2] = gCtl.unbalanced + v[8];
        L.TrlArm.a[0] = 2 * v[8];
    }
}

template <class M> void dblDyn(M* m, double h, double w)
{
    if constexpr (kX<M>) {
        if (gCtl.preload && *m->qRef[0] == 0 && m->C.S[0].Tire->zRef == m->C.S[0].Tire->tz0) {
            preloadTargets(m);
            return;
        }
    }
    const double q0 = m->C.S[0].Tire->zRef - m->C.S[0].Tire->tz0;
    const double q1 = m->C.S[1].Tire->zRef - m->C.S[1].Tire->tz0;
    constexpr int n = sizeof m->B / sizeof m->B[0];
    for (int i = 0; i < n; i++)
        m->B[i] = -*m->qRef[i];
    m->B[zIndex<M>(0)] += q0 + 0.1 * q1;
    m->B[zIndex<M>(1)] += q1 + 0.1 * q0;
    auto near = [](double a, double b) { return std::fabs(a - b) < 1e-12; };
    bool fail = gCtl.failOnLoad && m->C.S[0].Whl.Frc2WC[0] != 0.0;
    if (gCtl.failInPassR) {
        if (gCtl.armed && near(q1, 0.1) && near(q0, -0.05))
            fail = true;
        if (near(q0, -0.1) && near(q1, -0.1))
            gCtl.armed = true;
    }
    /* the implicit part uses the record's own one-time terms */
    const double c = h * w;
    for (int i = 0; i < n; i++) {
        if (fail)
            m->B[i] = std::numeric_limits<double>::quiet_NaN();
        *m->qppRef[i] = m->B[i] / (1.0 + c * c * m->Init.K[n * i + i]);
    }
}

/* One-time terms from the record's own torsion rates. */
template <class M> void dblInit(M* m)
{
    constexpr int n = sizeof m->B / sizeof m->B[0];
    for (int i = 0; i < n; i++)
        m->Init.K[n * i + i] = kX<M> ? m->C.S[0].cT_WC[2] : m->C.S[0].cT_TA[0];
    m->Init.Done = 1;
}

/* Installs the double for the life of the object. */
struct Doubles {
    susp_test::InstalledEqns<tSuspTB_Eqns<TB>> eqT {SuspKnC_TwistBeam_Eqns(),
                                                    {dblKin, dblDyn, dblInit}};
    susp_test::InstalledEqns<tSuspTB_Eqns<TBX>> eqX {SuspKnC_TwistBeamExtend_Eqns(),
                                                     {dblKin, dblDyn, dblInit}};
    susp_test::ResetCtl<DoubleCtl> ctl {gCtl};
};

/* DemoCar's rear wheels, carriers and tires. */
struct Env : susp_test::AxleEnv {
    Env() : AxleEnv(Rear) {}
};

tInfo* readDemo(const char* name, bool small = true)
{
    return susp_test::readAxle(kDemo + name, small, false);
}

using susp_test::beFloat;
using susp_test::clearIF;

/* Both kinds through one interface. */
struct Ops {
    const char* name;
    const char* file;
    void* (*New)(tInfo*, tSuspKnCCfg*, const char*, const char*);
    int (*Calc)(void*, tSuspKnCIF*, tSuspKnCIF*, double);
    void (*Delete)(void*);
    void (*SendAnim)(void*, int, int);
    tSuspMBSFrame* (*Frame)(void*);
    const unsigned char* (*Anim)(void*);
    void (*GenCarrier)(void*, double*, double*);
    tSuspTwistBeam_Core* (*Core)(void*);
};
const Ops kOps[2] = {
    {"TwistBeam", "DemoTwistBeamR", SuspKnC_TwistBeam_New, SuspKnC_TwistBeam_Calc,
     SuspKnC_TwistBeam_Delete, SuspKnC_TwistBeam_SendAnim, SuspMBS_InstFrame,
     SuspKnC_TwistBeam_AnimMsg, SuspMBS_InstGenCarrier,
     [](void* p) { return &SuspKnC_TwistBeam_Model(p)->C; }},
    {"TwistBeamExtend", "DemoTwistBeamExtR", SuspKnC_TwistBeamExtend_New,
     SuspKnC_TwistBeamExtend_Calc, SuspKnC_TwistBeamExtend_Delete,
     SuspKnC_TwistBeamExtend_SendAnim, SuspMBS_InstFrame,
     SuspKnC_TwistBeamExtend_AnimMsg, SuspMBS_InstGenCarrier,
     [](void* p) { return &SuspKnC_TwistBeamExtend_Model(p)->C; }},
};

TEST(TwistBeamKeys, SubStepsWeightAlignmentAndSettings)
{
    Doubles d;
    struct Case {
        const char* osRate;     /* nullptr: no key */
        double dt;
        int want;
    } cases[] = {{nullptr, 0.001, 1}, {"1", 0.0025, 3}, {"2", 0.001, 2}};
    for (const Ops& o : kOps)
        for (const Case& c : cases) {
            Env env;
            SimCore.DeltaT = c.dt;
            tInfo* inf = readDemo(o.file);
            if (c.osRate == nullptr)
                InfoRemoveKey(inf, "OSRate");
            else
                InfoSetString(inf, "OSRate", c.osRate);
            InfoRemoveKey(inf, "dano");
            InfoSetString(inf, "CarrierL.StaticCamber", "1");
            InfoSetString(inf, "CarrierR.StaticCamber", "1");
            InfoSetString(inf, "CarrierL.StaticToe", "60");
            InfoSetString(inf, "CarrierR.StaticToe", "60");
            env.cfg.Use_qSteer = 0;
            void* p = o.New(inf, &env.cfg, nullptr, nullptr);
            ASSERT_NE(p, nullptr) << o.name << LogCatcher::text();
            const tSuspMBSFrame* f = o.Frame(p);
            EXPECT_EQ(f->OSRate, c.want) << o.name << " " << c.dt;
            EXPECT_EQ(f->w, 0.6);
            const tSuspTwistBeam_Core* C = o.Core(p);
            EXPECT_DOUBLE_EQ(C->S[0].StaticCamber, -0.017453292);
            EXPECT_DOUBLE_EQ(C->S[1].StaticCamber, 0.017453292);
            EXPECT_DOUBLE_EQ(C->S[0].StaticToe, -0.017453292);
            EXPECT_DOUBLE_EQ(C->S[1].StaticToe, 0.017453292);
            EXPECT_EQ(env.cfg.DoubleSided, 1);
            EXPECT_EQ(env.cfg.FrcFrame, 2);
            EXPECT_EQ(env.cfg.Use_qCompOpp, 1);
            EXPECT_EQ(env.cfg.Use_qSteer, 0);
            EXPECT_EQ(env.cfg.JointType, 0);
            o.Delete(p);
            InfoDestroy(inf);
        }
}

/* A negative joint torsion or damping ended in "Model instability detected at T=0", naming no
 * key: it is refused at New with key, value and file. */
TEST(TwistBeamKeys, NegativeJointTorsionIsRefusedWithTheKey)
{
    SimCore.DeltaT = 0.001;
    const struct {
        bool plainOnly;
        const char* key;
        const char* value;
        const char* msg;
    } cases[] = {
        {true, "TrailArmL.cT", "0 -4000 0", "Negative value -4000 is set for 'TrailArmL.cT', file '"},
        {true, "TrailArmR.kT", "0 0 -1", "Negative value -1 is set for 'TrailArmR.kT', file '"},
        {false, "CarrierL.cT", "0 0 -30000", "Negative value -30000 is set for 'CarrierL.cT', file '"},
    };
    for (const Ops& o : kOps)
        for (const auto& c : cases) {
            if (c.plainOnly && std::strstr(o.name, "Extend") != nullptr)
                continue;
            SCOPED_TRACE(std::string(o.name) + " " + c.key);
            Env env;
            tInfo* inf = readDemo(o.file);
            InfoSetString(inf, c.key, c.value);
            LogCatcher log;
            EXPECT_EQ(o.New(inf, &env.cfg, nullptr, nullptr), nullptr);
            EXPECT_TRUE(log.has(c.msg)) << LogCatcher::text();
            InfoDestroy(inf);
        }
}

TEST(TwistBeamKeys, JointTorquesActOnlyThroughTheirAxes)
{
    Doubles d;
    Env env;
    struct Case {
        const char* carrierCT;
        const char* carrierKT;
    } cases[] = {{"0 0 30000", "0 0 50"}, {"7 -9 30000", "11 13 50"}};
    double trqWC[2] = {}, trqTA[2][3] = {};
    for (int c = 0; c < 2; c++) {
        tInfo* inf = readDemo("DemoTwistBeamR");
        InfoSetString(inf, "CarrierL.cT", cases[c].carrierCT);
        InfoSetString(inf, "CarrierL.kT", cases[c].carrierKT);
        InfoSetString(inf, "TrailArmL.cT", "100 200 300");
        InfoSetString(inf, "TrailArmL.kT", "1 2 3");
        void* p = SuspKnC_TwistBeam_New(inf, &env.cfg, nullptr, nullptr);
        ASSERT_NE(p, nullptr) << LogCatcher::text();
        tSuspTB_Side& L = SuspKnC_TwistBeam_Model(p)->C.S[0];
        /* the preload angles are the start condition's (0 with the double) */
        L.r0_TA[0] = 0.01, L.rz0_WC = 0.001;
        L.WC.r[2] = 0.002, L.WC.rv[2] = 0.5;
        L.TrlArm.r[0] = 0.1, L.TrlArm.r[1] = 0.2, L.TrlArm.r[2] = 0.3;
        L.TrlArm.rv[0] = 1, L.TrlArm.rv[1] = 2, L.TrlArm.rv[2] = 3;
        tSuspKnCIF Lf, Rf;
        clearIF(&Lf), clearIF(&Rf);
        tSuspMBSFrame* f = SuspMBS_InstFrame(p);
        /* the forces of an evaluation, without the double's kinematics moving the angles */
        f->Kind->Forces(f, 0.0);
        EXPECT_EQ(L.Trq2TrailArm[0], 0.0);
        EXPECT_EQ(L.Trq2TrailArm[1], 0.0);
        trqWC[c] = L.Trq2TrailArm[2];
        for (int k = 0; k < 3; k++)
            trqTA[c][k] = L.Trq2TorsBeam[k];
        SuspKnC_TwistBeam_Delete(p);
        InfoDestroy(inf);
    }
    EXPECT_DOUBLE_EQ(trqWC[0], 30000 * 0.003 + 50 * 0.5);
    EXPECT_EQ(trqWC[1], trqWC[0]);
    EXPECT_DOUBLE_EQ(trqTA[0][0], 100 * 0.11 + 1 * 1);
    EXPECT_DOUBLE_EQ(trqTA[0][1], 200 * 0.2 + 2 * 2);
    EXPECT_DOUBLE_EQ(trqTA[0][2], 300 * 0.3 + 3 * 3);

    /* every three-number key is required, also the carrier's unused x and y */
    for (const char* key : {"CarrierL.cT", "CarrierR.kT", "TrailArmR.cT"}) {
        tInfo* inf = readDemo("DemoTwistBeamR");
        InfoRemoveKey(inf, key);
        LogCatcher log;
        EXPECT_EQ(SuspKnC_TwistBeam_New(inf, &env.cfg, nullptr, nullptr), nullptr) << key;
        EXPECT_TRUE(log.has(key)) << LogCatcher::text();
        InfoDestroy(inf);
    }
    /* the extended kind reads no arm-to-beam joint keys */
    tInfo* inf = readDemo("DemoTwistBeamExtR");
    InfoSetString(inf, "TrailArmL.cT", "1");
    InfoSetString(inf, "TrailArmL.Joint2TorsBeam.pos", "x");
    void* p = SuspKnC_TwistBeamExtend_New(inf, &env.cfg, nullptr, nullptr);
    EXPECT_NE(p, nullptr) << LogCatcher::text();
    SuspKnC_TwistBeamExtend_Delete(p);
    InfoDestroy(inf);
}

TEST(TwistBeamCarrier, GeneralisedCarrierShares)
{
    Doubles d;
    Env env;
    for (const Ops& o : kOps) {
        /* no other body adds to the carrier unless a case says so */
        auto gen = [&](void (*edit)(tInfo*), double out[4]) {
            susp_test::leftGenCarrier(readDemo(o.file), o.New, o.Delete, &env.cfg,
                                      {"TrailArmL", "DamperL", "SpringL"}, edit, out);
        };
        double base[4], level[4], atJoint[4], atBush[4], beyond[4], halfway[4];
        gen(nullptr, base);
        EXPECT_DOUBLE_EQ(base[0], 15.9079) << o.name;
        gen([](tInfo* inf) {
            /* the arm's bushing at the height of its carrier joint (0.298) */
            InfoSetString(inf, "TrailArmL.Bush2Vhcl.pos", "0.55 0.72 0.298");
            InfoSetString(inf, "TrailArmL.Bush2Vhcl.pntaxis", "0.55 0.82 0.298");
            InfoSetString(inf, "TrailArmL.Bush2Vhcl.pntplane", "0.65 0.72 0.298");
            InfoSetString(inf, "TrailArmL.mass", "3");
        }, level);
        EXPECT_NEAR(level[0] - base[0], 1.5, 1e-12) << o.name;
        gen([](tInfo* inf) {
            InfoSetString(inf, "DamperFrcL_Low.pos", "0.1 0.9 0.298");
            InfoSetString(inf, "DamperL.mass", "2");
        }, atJoint);
        EXPECT_NEAR(atJoint[0] - base[0], 2.0, 1e-12) << o.name;
        /* the bushing 0.4 m ahead of the carrier joint: a point 0.4 m behind counts none */
        gen([](tInfo* inf) {
            InfoSetString(inf, "TrailArmL.Bush2Vhcl.pos", "0.5 0.9 0.298");
            InfoSetString(inf, "TrailArmL.Bush2Vhcl.pntaxis", "0.5 1.0 0.298");
            InfoSetString(inf, "TrailArmL.Bush2Vhcl.pntplane", "0.6 0.9 0.298");
            InfoSetString(inf, "DamperFrcL_Low.pos", "-0.3 0.9 0.298");
            InfoSetString(inf, "DamperL.mass", "2");
        }, atBush);
        EXPECT_NEAR(atBush[0] - base[0], 0.0, 1e-12) << o.name;
        gen([](tInfo* inf) {
            InfoSetString(inf, "TrailArmL.Bush2Vhcl.pos", "0.5 0.9 0.298");
            InfoSetString(inf, "TrailArmL.Bush2Vhcl.pntaxis", "0.5 1.0 0.298");
            InfoSetString(inf, "TrailArmL.Bush2Vhcl.pntplane", "0.6 0.9 0.298");
            InfoSetString(inf, "SpringFrcL_Low.pos", "0.1 0.9 -0.5");
            InfoSetString(inf, "SpringL.mass", "2");
        }, beyond);
        EXPECT_NEAR(beyond[0] - base[0], 0.0, 1e-12) << o.name;
        gen([](tInfo* inf) {
            InfoSetString(inf, "TrailArmL.Bush2Vhcl.pos", "0.5 0.9 0.298");
            InfoSetString(inf, "TrailArmL.Bush2Vhcl.pntaxis", "0.5 1.0 0.298");
            InfoSetString(inf, "TrailArmL.Bush2Vhcl.pntplane", "0.6 0.9 0.298");
            InfoSetString(inf, "SpringFrcL_Low.pos", "0.1 0.9 0.098");
            InfoSetString(inf, "SpringL.mass", "2");
        }, halfway);
        EXPECT_NEAR(halfway[0] - base[0], 1.0, 1e-12) << o.name;
    }
}

TEST(TwistBeamCarrier, DemoAxlesAgainstThePythonCheck)
{
    Doubles d;
    Env env;
    for (const Ops& o : kOps) {
        tInfo* inf = readDemo(o.file);
        void* p = o.New(inf, &env.cfg, nullptr, nullptr);
        ASSERT_NE(p, nullptr) << LogCatcher::text();
        const std::string key = std::string(o.file) + " ";
        susp_test::expectGenCarriers(p, kCheck, key);
        susp_test::expectAnim(o.Anim(p), 196, kCheck, key, 4, -1, beFloat);
        o.Delete(p);
        InfoDestroy(inf);
    }
}

TEST(TwistBeamQuantities, NamesUnderTheFamilyPrefixAndTheOptionalPair)
{
    Doubles d;
    Env env;
    tInfo* sim = InfoCreate();
    tInfo* const oldSim = SimParameters;
    SimParameters = sim;
    for (const Ops& o : kOps)
        for (const char* words : {"", "TwistBeam", "TwistBeamExtend"}) {
            DDict_Cleanup();   /* no quantities of a test before */
            DDict_Init();
            InfoSetString(sim, "DataDict.AddQuants", words);
            tInfo* inf = readDemo(o.file);
            void* p = o.New(inf, &env.cfg, nullptr, nullptr);
            ASSERT_NE(p, nullptr) << LogCatcher::text();
            const bool ext = std::string(o.name) == "TwistBeamExtend";
            for (const char* q : {"TwistBeam.SuspR.OSRate", "TwistBeam.SuspR.TorsBeam.tz",
                                  "TwistBeam.SuspR.TorsBeam.r_zxy.x", "TwistBeam.SuspR.TrlArmL.r_zyx.y",
                                  "TwistBeam.SuspR.TrlArmL.Bush2Vhcl.Frc.x",
                                  "TwistBeam.SuspR.WCL.Trq2TrailArm.z", "TwistBeam.SuspR.WCR.rv_z",
                                  "TwistBeam.SuspR.PlungR.Frc2Wheel"})
                EXPECT_NE(DDictFind(q), nullptr) << o.name << " " << q;
            EXPECT_EQ(DDictFind("TwistBeam.SuspR.TrlArmL.Trq2TorsBeam.x") != nullptr, !ext) << o.name;
            EXPECT_EQ(DDictFind("TwistBeam.SuspR.TrlArmL.Bush2TorsBeam.Frc.x") != nullptr, ext);
            EXPECT_EQ(DDictFind("TwistBeam.SuspR.TrlArmR.tx") != nullptr, ext);
            EXPECT_EQ(DDictFind("TwistBeamExtend.SuspR.OSRate"), nullptr);
            const bool want = std::string(words) == o.name;
            EXPECT_EQ(DDictFind("TwistBeam.SuspR.tz_RefWheel2WCL") != nullptr, want) << o.name << words;
            EXPECT_EQ(DDictFind("TwistBeam.SuspR.tz_RefWheel2WCR") != nullptr, want) << o.name << words;
            o.Delete(p);
            InfoDestroy(inf);
            DDict_Cleanup();
        }
    SimParameters = oldSim;
    InfoDestroy(sim);
}

class TwistBeamMaps : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dbl = new Doubles();
        env = new Env();
        for (int k = 0; k < 2; k++) {
            inf[k] = readDemo(kOps[k].file, false);
            inst[k] = kOps[k].New(inf[k], &env->cfg, nullptr, nullptr);
        }
    }
    static void TearDownTestSuite()
    {
        for (int k = 0; k < 2; k++) {
            kOps[k].Delete(inst[k]);
            InfoDestroy(inf[k]);
        }
        delete env;
        delete dbl;
    }
    static Doubles* dbl;
    static Env* env;
    static tInfo* inf[2];
    static void* inst[2];
};
Doubles* TwistBeamMaps::dbl = nullptr;
Env* TwistBeamMaps::env = nullptr;
tInfo* TwistBeamMaps::inf[2] = {};
void* TwistBeamMaps::inst[2] = {};

TEST_F(TwistBeamMaps, GridsOverBothCompressionsAndEveryMode)
{
    for (int o = 0; o < 2; o++) {
        ASSERT_NE(inst[o], nullptr) << kOps[o].name;
        tSuspMBSFrame* f = kOps[o].Frame(inst[o]);
        /* the plain kind's extras: its body bushing and its beam joint's angles */
        EXPECT_EQ(f->Kind->nMapVal, o ? 22 : 19);
        EXPECT_EQ(f->Kind->nQ, o ? 20 : 14);
        for (int s = 0; s < 2; s++) {
            ASSERT_NE(f->KinMap[s], nullptr);
            EXPECT_EQ(f->KinMap[s]->x1IntervalCount, 16);
            EXPECT_EQ(f->KinMap[s]->x2IntervalCount, 16);
            EXPECT_NEAR(f->KinMap[s]->x1Start, -0.1, 1e-7);
            EXPECT_NEAR(f->KinMap[s]->x1End, 0.1, 1e-7);
            EXPECT_NEAR(f->KinMap[s]->x2Start, -0.1, 1e-7);
            EXPECT_NEAR(f->KinMap[s]->x2End, 0.1, 1e-7);
        }
        /* map mode by dt 0, then the static and the dynamic mode */
        /* the last pass in the state Simulate, where the side records' forces act */
        for (int mode : {int(SUSPMBS_CALC_MAP), int(SUSPMBS_CALC_STAT), int(SUSPMBS_CALC_DYN), -1}) {
            SimCore.State = mode < 0 ? SCState_Simulate : SCState_Idle;
            mode = mode < 0 ? SUSPMBS_CALC_DYN : mode;
            f->CalcMode = mode;
            const double dt = mode == SUSPMBS_CALC_MAP ? 0.0 : 0.001;
            tSuspKnCIF L, R;
            clearIF(&L), clearIF(&R);
            L.qComp = 0.03, R.qComp = -0.02;
            /* no steering and no stabiliser on this axle */
            L.qSteer = 0.05, L.FrcStabi = R.FrcStabi = std::numeric_limits<double>::quiet_NaN();
            for (double& v : L.dqSteer)
                v = 7.0;
            ASSERT_EQ(kOps[o].Calc(inst[o], &L, &R, dt), 0) << mode;
            /* Kin are the map's values in every mode */
            EXPECT_NEAR(L.Kin[2], 0.03 + 0.1 * -0.02, 1e-7) << mode;
            EXPECT_NEAR(R.Kin[2], -0.02 + 0.1 * 0.03, 1e-7) << mode;
            for (tSuspKnCIF* r : {&L, &R}) {
                EXPECT_NEAR(r->dqComp[2], 1.0, 1e-6) << mode;
                EXPECT_NEAR(r->dqCompOpp[2], 0.1, 1e-6) << mode;
                EXPECT_EQ(r->Kin[9], 0.0);
                EXPECT_EQ(r->Kin[8], r->Kin[7]);
                EXPECT_TRUE(std::isfinite(r->FrcSecSpring));
            }
            for (double v : L.dqSteer)
                EXPECT_EQ(v, 7.0);
            for (double v : R.dqSteer)
                EXPECT_EQ(v, 0.0);
            if (mode == SUSPMBS_CALC_STAT) {
                EXPECT_NEAR(L.Kin[2] + L.Com[2], 0.028, 1e-6);
            }
        }
        SimCore.State = SCState_Idle;
        f->CalcMode = SUSPMBS_CALC_DYN;
    }
}

TEST_F(TwistBeamMaps, SweepFailureInPassRNamesTheSideAndBothCompressions)
{
    for (const Ops& o : kOps) {
        tInfo* in = readDemo(o.file);
        InfoSetString(in, "Cfg.nSteps_qComp", "5");
        gCtl.failInPassR = true;
        gCtl.armed = false;
        LogCatcher log;
        EXPECT_EQ(o.New(in, &env->cfg, nullptr, nullptr), nullptr);
        gCtl.failInPassR = false;
        EXPECT_TRUE(log.has(std::string("Calculating ") + o.name + " comp&compOpp R kinematics (nIter="))
            << LogCatcher::text();
        EXPECT_TRUE(log.has(") for qComp=0.1 qCompOpp=-0.05")) << LogCatcher::text();
        EXPECT_FALSE(log.has("comp&compOpp L kinematics"));
        InfoDestroy(in);
    }
}

TEST(TwistBeamCalc, StaticStepFailureReturnsMinusOne)
{
    Doubles d;
    Env env;
    for (const Ops& o : kOps) {
        tInfo* inf = readDemo(o.file);
        InfoSetString(inf, "CalcMode", "Stat");
        void* p = o.New(inf, &env.cfg, nullptr, nullptr);
        ASSERT_NE(p, nullptr);
        tSuspKnCIF L, R;
        clearIF(&L), clearIF(&R);
        gCtl.failOnLoad = true;
        L.Frc2WC[0] = 100;
        LogCatcher log;
        EXPECT_EQ(o.Calc(p, &L, &R, 0.001), -1);
        EXPECT_TRUE(log.has(std::string("Calculating ") + o.name + " simulation step failed(nIter="))
            << LogCatcher::text();
        gCtl.failOnLoad = false;
        o.Delete(p);
        InfoDestroy(inf);
    }
}

TEST(TwistBeamCalc, EachAxleKeepsItsOwnOneTimeTerms)
{
    Doubles d;
    Env env;
    tInfo* inf = readDemo("DemoTwistBeamR");
    void* a = SuspKnC_TwistBeam_New(inf, &env.cfg, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    auto step = [&](void* p) {
        tSuspMBS_TwistBeam* m = SuspKnC_TwistBeam_Model(p);
        for (int i = 0; i < SUSP_TWISTBEAM_NQ; i++)
            *m->qRef[i] = *m->qpRef[i] = 0.0;
        tSuspKnCIF L, R;
        clearIF(&L), clearIF(&R);
        L.qComp = 0.02;
        EXPECT_EQ(SuspKnC_TwistBeam_Calc(p, &L, &R, 0.001), 0);
        return *m->qpRef[zIndex<TB>(0)];
    };
    const double before = step(a);
    /* the demo arm's x rate against the beam */
    EXPECT_EQ(SuspKnC_TwistBeam_Model(a)->Init.K[0], 2e6);
    /* a front axle of the same kind with other rates */
    env.cfg.SuspNo = 0;
    InfoSetString(inf, "TrailArmL.cT", "900000 20000 20000");
    void* b = SuspKnC_TwistBeam_New(inf, &env.cfg, nullptr, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SuspKnC_TwistBeam_Model(b)->Init.K[0], 900000.0);
    EXPECT_EQ(SuspKnC_TwistBeam_Model(a)->Init.K[0], 2e6);
    EXPECT_EQ(step(a), before);
    EXPECT_NE(step(b), before);
    SuspKnC_TwistBeam_Delete(b);
    SuspKnC_TwistBeam_Delete(a);
    InfoDestroy(inf);
}

TEST(TwistBeamExtend, StartConditionSharesOnlyTheZOfEachPair)
{
    Doubles d;
    Env env;
    gCtl.preload = true;
    tInfo* inf = readDemo("DemoTwistBeamExtR");
    InfoSetString(inf, "TrailArmL.Bush2Vhcl.Trq_KO", "7 8 9");
    InfoSetString(inf, "TrailArmL.Bush2TorsBeam.Trq_KO", "11 12 13");
    void* p = SuspKnC_TwistBeamExtend_New(inf, &env.cfg, nullptr, nullptr);
    ASSERT_NE(p, nullptr) << LogCatcher::text();
    tSuspMBS_TwistBeamExtend* m = SuspKnC_TwistBeamExtend_Model(p);
    tSuspTB_Side &L = m->C.S[0], &R = m->C.S[1];
    double vL[3], vR[3], bL[3], bR[3];
    bodyL0(L.Bush2Vhcl, vL), bodyL0(R.Bush2Vhcl, vR);
    bodyL0(L.Bush2TorsBeam, bL), bodyL0(R.Bush2TorsBeam, bR);
    const struct { const double* got; double want[3]; } l0[] = {
        {vL, {0.001, 0.003, 0.005}}, {vR, {-0.001, -0.002, 0.005}},
        {bL, {0.004, 0.006, -0.002}}, {bR, {0.007, 0.008, -0.002}},
        {L.Bush2TorsBeam.Trq_KO, {1, 2, 3}}, {R.Bush2TorsBeam.Trq_KO, {4, 5, 6}},
        {L.Bush2Vhcl.Trq_KO, {7, 8, 9}}};
    for (const auto& c : l0)
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(c.got[k], c.want[k], 1e-9) << &c - l0 << " " << k;
    EXPECT_NEAR(L.rz0_WC, 0.01, 1e-9);
    EXPECT_NEAR(R.rz0_WC, 0.02, 1e-9);
    const tSuspMBSFrame* f = SuspMBS_InstFrame(p);
    EXPECT_NEAR(f->Tire[0].tz0, 0.298 - 0.3135 + 0.002, 1e-9);
    EXPECT_NEAR(f->Tire[1].tz0, 0.298 - 0.3135 - 0.001, 1e-9);
    SuspKnC_TwistBeamExtend_Delete(p);
    InfoDestroy(inf);
}

TEST(TwistBeamStart, PreloadValuesOfTheJointKind)
{
    Doubles d;
    Env env;
    tInfo* inf = readDemo("DemoTwistBeamR");
    void* p = SuspKnC_TwistBeam_New(inf, &env.cfg, nullptr, nullptr);
    ASSERT_NE(p, nullptr) << LogCatcher::text();
    tSuspMBSFrame* f = SuspMBS_InstFrame(p);
    tSuspTB_Side* S = SuspKnC_TwistBeam_Model(p)->C.S;
    double x[14];
    for (int i = 0; i < 14; i++)
        x[i] = 0.001 * (i + 1);
    f->Kind->PreloadSet(f, x);
    double L[3], R[3];
    bodyL0(S[0].Bush2Vhcl, L), bodyL0(S[1].Bush2Vhcl, R);
    /* one x and one z for both arm bushings, a y each */
    const double want[2][3] = {{0.003, 0.004, 0.006}, {0.003, 0.005, 0.006}};
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(L[k], want[0][k], 1e-15) << k;
        EXPECT_NEAR(R[k], want[1][k], 1e-15) << k;
        EXPECT_EQ(S[0].r0_TA[k], x[6 + k]);
        EXPECT_EQ(S[1].r0_TA[k], x[9 + k]);
    }
    EXPECT_EQ(S[0].rz0_WC, x[12]);
    EXPECT_EQ(S[1].rz0_WC, x[13]);
    EXPECT_EQ(f->Tire[0].tz0, x[0]);
    EXPECT_EQ(f->Tire[1].tz0, x[1]);
    SuspKnC_TwistBeam_Delete(p);
    InfoDestroy(inf);
}

std::vector<unsigned char> gSent;
void catchSend(int, const void* data, int size)
{
    auto* b = static_cast<const unsigned char*>(data);
    gSent.assign(b, b + size);
}


TEST(TwistBeamAnim, MessageLayoutTheSameAtEveryCall)
{
    Doubles d;
    Env env;
    Anim_SetSendHook(catchSend);
    for (const Ops& o : kOps) {
        tInfo* inf = readDemo(o.file);
        void* p = o.New(inf, &env.cfg, nullptr, nullptr);
        ASSERT_NE(p, nullptr) << LogCatcher::text();
        gSent.clear();
        o.SendAnim(p, 0, 0);
        const std::vector<unsigned char> first = gSent;
        ASSERT_EQ(first.size(), 196u) << o.name;
        EXPECT_EQ(first[0], 0x00);
        EXPECT_EQ(first[1], 0x2A);
        EXPECT_EQ(first[2], 0x00);
        EXPECT_EQ(first[3], 0x02);
        /* floats are numbered from 1; the left side from byte 4, the right from byte 100 */
        auto flt = [&](int side, int n) { return beFloat(first.data() + 4 + 96 * side + 4 * (n - 1)); };
        const bool ext = std::string(o.name) == "TwistBeamExtend";
        for (int s = 0; s < 2; s++) {
            const double sy = s ? -1 : 1;
            /* the arm's bushing to the vehicle, then the beam's joint or bushing (0.3 0.74 0.31) */
            EXPECT_FLOAT_EQ(flt(s, 1), 0.45f);
            EXPECT_FLOAT_EQ(flt(s, 2), float(sy * 0.72 - sy * 1.0));
            EXPECT_FLOAT_EQ(flt(s, 3), float(0.33 - 0.298));
            EXPECT_FLOAT_EQ(flt(s, 19), 0.2f);
            EXPECT_FLOAT_EQ(flt(s, 20), float(sy * 0.74 - sy * 1.0));
            EXPECT_FLOAT_EQ(flt(s, 21), float(0.31 - 0.298));
            /* the carrier joint, the lower spring point */
            EXPECT_FLOAT_EQ(flt(s, 10), 0.0f);
            EXPECT_FLOAT_EQ(flt(s, 11), float(sy * 0.9 - sy * 1.0));
            EXPECT_FLOAT_EQ(flt(s, 18), float(0.24 - 0.298));
        }
        /* the bushing's x axis along +y on the left (Rz 90 degrees, then Rx 180), along -y on the
         * right (Rz -90) */
        EXPECT_NEAR(flt(0, 24), M_PI / 2, 1e-6);
        EXPECT_NEAR(std::fabs(flt(0, 22)), M_PI, 1e-6);
        EXPECT_NEAR(flt(1, 24), -M_PI / 2, 1e-6);
        EXPECT_NEAR(flt(1, 22), 0.0, 1e-6);
        (void)ext;
        tSuspKnCIF L, R;
        clearIF(&L), clearIF(&R);
        L.qComp = 0.05;
        ASSERT_EQ(o.Calc(p, &L, &R, 0.001), 0);
        o.SendAnim(p, 0, 0);
        EXPECT_EQ(gSent, first) << o.name;
        o.Delete(p);
        InfoDestroy(inf);
    }
    Anim_SetSendHook(nullptr);
    Anim_InvalidateMsgs();
    Anim_InvalidateMsgsVhcl();
}

TEST(TwistBeamPrint, LabelsAndUnits)
{
    Doubles d;
    Env env;
    const int oldDiag = AppStartInfo.DiagOutput;
    AppStartInfo.DiagOutput = 1;
    for (const Ops& o : kOps) {
        tInfo* inf = readDemo(o.file);
        LogCatcher log;
        void* p = o.New(inf, &env.cfg, nullptr, nullptr);
        ASSERT_NE(p, nullptr);
        const bool ext = std::string(o.name) == "TwistBeamExtend";
        EXPECT_TRUE(log.has(std::string(o.name) + " Axle Model Parameters\n"));
        EXPECT_TRUE(log.has("Vhcl2TorsBeam:\t")) << LogCatcher::text();
        EXPECT_TRUE(log.has("Carrier2WheelR:\t"));
        EXPECT_TRUE(log.has(" [m]\n"));
        EXPECT_TRUE(log.has("CarrierR2TrlArm:   "));
        EXPECT_EQ(log.has("TrlArmL2TorsBeam:  "), !ext);
        EXPECT_EQ(log.has("TrlArmRBush2TorsBeam: "), ext);
        EXPECT_EQ(log.has("Bushing TrlArmR2TorsBeam:"), ext);
        EXPECT_TRUE(log.has("TireR tz0:      "));
        o.Delete(p);
        InfoDestroy(inf);
    }
    AppStartInfo.DiagOutput = oldDiag;
}

TEST(TwistBeamEquations, BothKindsStartOnTheirEquations)
{
    Env env;
    /* both kinds have their equations: no New reports missing ones, also not one whose record
     * takes the place of a deleted one */
    for (const Ops& o : kOps)
        for (int rep = 0; rep < 3; rep++) {
            tInfo* inf = readDemo(o.file);
            const int nErr = Log_nError;
            LogCatcher log;
            void* p = o.New(inf, &env.cfg, nullptr, nullptr);
            EXPECT_NE(p, nullptr) << o.name << LogCatcher::text();
            EXPECT_FALSE(log.has("not available")) << rep << LogCatcher::text();
            EXPECT_EQ(Log_nError, nErr) << o.name << rep;
            o.Delete(p);
            InfoDestroy(inf);
        }
}

/* The quasi-static step of the real equations as the running car drives it (state Simulate:
 * the accelerations are the residual, the forces come from the side records). Its rates are
 * zero, so the car's compression rates must move nothing of its solution: with the tire link
 * damping them, the compliance fed the corner's damper, whose rate fed the next step's tire
 * link (a gain of some c / (k dt) per cycle). The demo runs then ended on wrong, one-sided
 * rear loads (TwistBeam) or broke the step off (TwistBeamExtend). Both sides share the beam,
 * so one side's rate would also have moved the other's wheel. */
TEST(TwistBeamEquations, StaticStepIgnoresTheCompressionRates)
{
    Env env;
    for (const Ops& o : kOps) {
        tInfo* inf = readDemo(o.file);
        InfoSetString(inf, "CalcMode", "Stat");
        void* p = o.New(inf, &env.cfg, nullptr, nullptr);
        ASSERT_NE(p, nullptr) << o.name << LogCatcher::text();
        tSuspMBSFrame* f = o.Frame(p);
        tSuspKnCIF L, R;
        clearIF(&L), clearIF(&R);
        SuspMBS_FrameEval(f, &L, &R, 0.0);
        const double spring[2] = {f->FrcSpring[0] / f->FrcSign, f->FrcSpring[1] / f->FrcSign};
        SimCore.State = SCState_Simulate;
        /* compression rates left, right: none, parallel, opposite */
        const double rates[3][2] = {{0.0, 0.0}, {0.7, 0.7}, {0.7, -0.3}};
        double com[3][2][SUSP_NKIN];
        for (int r = 0; r < 3; r++) {
            /* twice: the second step starts at the first one's solution */
            for (int step = 0; step < 2; step++) {
                clearIF(&L), clearIF(&R);
                L.qComp = R.qComp = 0.02;
                L.qpComp = rates[r][0], R.qpComp = rates[r][1];
                L.FrcSpring = spring[0], R.FrcSpring = spring[1];
                LogCatcher log;
                ASSERT_EQ(o.Calc(p, &L, &R, 0.001), 0) << o.name << r << LogCatcher::text();
            }
            std::memcpy(com[r][0], L.Com, sizeof com[r][0]);
            std::memcpy(com[r][1], R.Com, sizeof com[r][1]);
            /* a symmetric axle under symmetric loads stands symmetric */
            EXPECT_NEAR(L.Kin[2] + L.Com[2], R.Kin[2] + R.Com[2], 1e-6) << o.name << r;
            EXPECT_NEAR(L.Kin[2] + L.Com[2], 0.02, 0.01) << o.name << r;
            /* the tire links carry the spring's load: the wheels are not held by their rate */
            const tSuspTwistBeam_Core* C = o.Core(p);
            EXPECT_NEAR(C->S[0].Frc2Wheel, C->S[1].Frc2Wheel, 1e-3 * std::fabs(C->S[0].Frc2Wheel))
                << o.name << r;
        }
        for (int r = 1; r < 3; r++)
            for (int s = 0; s < 2; s++)
                for (int k = 0; k < SUSP_NKIN; k++)
                    EXPECT_NEAR(com[r][s][k], com[0][s][k], 1e-9) << o.name << r << s << k;
        SimCore.State = SCState_Idle;
        o.Delete(p);
        InfoDestroy(inf);
    }
}

TEST(TwistBeamRegistration, BothKindsWithTheirSlots)
{
    Model_Init();
    SuspKnC_RegisterAll();
    for (const char* k : {"TwistBeam", "TwistBeamExtend"})
        susp_test::expectKindSlots(k);
    Model_Cleanup();
}

} // namespace

/* A pair of sideways arm-bushing offsets that the arms' joints balance changes no acceleration:
 * the start condition leaves that direction where it starts, so the preloads are the same for a
 * joint or bushing stiffness changed by 5 ppm (the inverse of the Jacobian made them hundreds of
 * kN that such a change turned round). */
TEST(TwistBeamStart, PreloadIsUniqueForAStiffnessChangedByFivePpm)
{
    Env env;
    struct Case { int kind; const char* keys[2]; const char* scaled[2][2]; };
    const Case cases[] = {
        {0, {"TrailArmL.cT", "TrailArmR.cT"},
         {{"2e+06 20000 2e+06", "2e+06 20000 2e+06"}, {"2.00001e+06 20000 2e+06", "2e+06 20000 2e+06"}}},
        {1, {"TrailArmL.Bush2Vhcl.c_x", "TrailArmR.Bush2Vhcl.c_x"}, {{"2e+06", "2e+06"}, {"2.00001e+06", "2e+06"}}}};
    for (const Case& c : cases) {
        const Ops& o = kOps[c.kind];
        double first[2][3] = {};
        for (int v = 0; v < 2; v++) {
            tInfo* inf = readDemo(o.file);
            for (int s = 0; s < 2; s++)
                InfoSetString(inf, c.keys[s], c.scaled[v][s]);
            void* p = o.New(inf, &env.cfg, nullptr, nullptr);
            ASSERT_NE(p, nullptr) << o.name << " " << v << LogCatcher::text();
            const tSuspTwistBeam_Core* core = o.Core(p);
            for (int s = 0; s < 2; s++) {
                /* the bushing's force in the body's axes */
                const tSuspMBS_Bush& b = core->S[s].Bush2Vhcl;
                double frc[3];
                for (int i = 0; i < 3; i++) {
                    frc[i] = 0;
                    for (int k = 0; k < 3; k++)
                        frc[i] += b.TrFrBush2Bdy[3 * i + k] * b.Frc[k];
                }
                if (v == 0)
                    std::copy(frc, frc + 3, first[s]);
                else
                    for (int k = 0; k < 3; k++)
                        EXPECT_NEAR(frc[k], first[s][k], 1.0)
                            << o.name << " side " << s << " case " << v << " axis " << k;
            }
            o.Delete(p);
            InfoDestroy(inf);
        }
    }
}

namespace {

/* The left arm-to-beam bushing's force in the body's axes. */
void beamBushFrc(const tSuspTwistBeam_Core* core, double frc[3])
{
    const tSuspMBS_Bush& b = core->S[0].Bush2TorsBeam;
    for (int i = 0; i < 3; i++) {
        frc[i] = 0;
        for (int k = 0; k < 3; k++)
            frc[i] += b.TrFrBush2Bdy[3 * i + k] * b.Frc[k];
    }
}

} // namespace

/* The start condition balances the axle however stiff one bushing is: its unknowns act over
 * seven decades (a preload torque by a few rad/s^2 per N m, the offset of a beam bushing of
 * 1e8 N/m by 1e8 m/s^2 per m), which the damped normal equations squared past a double, so a
 * beam bushing from twice the shipped rate on crept down and failed after 2102 evaluations.
 * Each kind, one bushing of one side. A stiffer beam bushing carries the same preload (the
 * loads set it, not the rate): its force stays that of the shipped one within 2 %. */
TEST(TwistBeamStart, BalancesOneBushingOfAnyPlausibleRate)
{
    Env env;
    struct Case { int kind; const char* key; const char* value; bool sameForce; };
    const Case cases[] = {
        {1, "TrailArmL.Bush2TorsBeam.c_x", "5e7", true}, {1, "TrailArmL.Bush2TorsBeam.c_x", "1e8", true},
        {1, "TrailArmL.Bush2TorsBeam.c_x", "1e9", true}, {1, "TrailArmL.Bush2TorsBeam.c_x", "1e10", true},
        {1, "TrailArmL.Bush2TorsBeam.c_y", "1e9", false}, {1, "TrailArmL.Bush2Vhcl.c_x", "1e9", false},
        {1, "TrailArmL.Bush2Vhcl.c_y", "1e9", false},     {1, "CarrierL.cT", "0 0 6e5", false},
        {0, "TrailArmL.Bush2Vhcl.c_x", "1e9", false},     {0, "TrailArmL.Bush2Vhcl.c_y", "1e9", false},
        {0, "TrailArmL.cT", "4e7 136000 4e7", false}};
    double ref[3] = {};
    for (const Case& c : cases) {
        const Ops& o = kOps[c.kind];
        tInfo* inf = readDemo(o.file);
        InfoSetString(inf, c.key, c.value);
        LogCatcher log;
        void* p = o.New(inf, &env.cfg, nullptr, nullptr);
        ASSERT_NE(p, nullptr) << o.name << " " << c.key << " " << c.value << LogCatcher::text();
        EXPECT_FALSE(log.has("start condition")) << c.key << " " << c.value;
        if (c.sameForce) {
            double frc[3];
            beamBushFrc(o.Core(p), frc);
            if (&c == cases)
                std::copy(frc, frc + 3, ref);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(frc[k], ref[k], 0.02 * std::fabs(ref[k]) + 1.0) << c.key << " " << c.value << " " << k;
        }
        o.Delete(p);
        InfoDestroy(inf);
    }
}

/* The two arms' bushings share one preload along z (the plain kind's along x too), so with
 * different rates on the two sides no preload balances both exactly: the residual left is the
 * solver's graded result, which the start accepts below a measure of 1 as the Newton solver's
 * (the start had refused any residual above 1e-6). */
TEST(TwistBeamStart, SidesWithDifferentRatesOnASharedPreloadStart)
{
    Env env;
    struct Case { int kind; const char* key; const char* value; };
    const Case cases[] = {{1, "TrailArmL.Bush2Vhcl.c_z", "2e6"}, {1, "TrailArmL.Bush2Vhcl.c_z", "1e8"},
                          {1, "TrailArmL.Bush2TorsBeam.c_z", "1e8"}, {0, "TrailArmL.Bush2Vhcl.c_z", "1e8"},
                          {0, "TrailArmL.Bush2Vhcl.c_x", "1e8"}};
    for (const Case& c : cases) {
        const Ops& o = kOps[c.kind];
        tInfo* inf = readDemo(o.file);
        InfoSetString(inf, c.key, c.value);
        LogCatcher log;
        void* p = o.New(inf, &env.cfg, nullptr, nullptr);
        EXPECT_NE(p, nullptr) << o.name << " " << c.key << " " << c.value << LogCatcher::text();
        o.Delete(p);
        InfoDestroy(inf);
    }
}

/* A start condition that leaves a residual of measure 1 or more fails New, and says before the
 * count of evaluations which suspension, which body and direction and what to change: the two
 * keys whose rates differ on a shared preload, or else the preload that acts most on the
 * residual. The double leaves 24 m/s^2 on the left arm along z whatever the preloads, the
 * arm-to-beam bushing's x offset moving it against the arm's x residual. */
TEST(TwistBeamStart, FailureNamesTheAxleTheResidualAndTheKeys)
{
    Doubles d;
    Env env;
    gCtl.preload = true;
    gCtl.unbalanced = 30;
    struct Case { const char* key; const char* value; const char* named; };
    const Case cases[] = {
        {"TrailArmR.Bush2TorsBeam.c_z", "7e7",
         "leaves the left trailing arm along z (m/s^2) unbalanced by 24: its left and right bushings share preloads, "
         "which balance both sides only with the same rates, and \"TrailArmL.Bush2TorsBeam.c_z\" 5e+07 against "
         "\"TrailArmR.Bush2TorsBeam.c_z\" 7e+07: make them equal"},
        {nullptr, nullptr,
         "leaves the left trailing arm along z (m/s^2) unbalanced by 24: the x offset of \"TrailArmL.Bush2TorsBeam.\" "
         "acts most on it"}};
    for (const Case& c : cases) {
        tInfo* inf = readDemo("DemoTwistBeamExtR");
        if (c.key != nullptr)
            InfoSetString(inf, c.key, c.value);
        LogCatcher log;
        void* p = SuspKnC_TwistBeamExtend_New(inf, &env.cfg, nullptr, nullptr);
        EXPECT_EQ(p, nullptr);
        const std::string text = LogCatcher::text();
        const size_t at = text.find(std::string("SuspR: the TwistBeamExtend axle's start condition ") + c.named);
        EXPECT_NE(at, std::string::npos) << text;
        if (at != std::string::npos) {
            EXPECT_NE(text.find("Calculating TwistBeamExtend axle start condition failed (nIter=", at), std::string::npos)
                << text;
        }
        SuspKnC_TwistBeamExtend_Delete(p);
        InfoDestroy(inf);
    }
}
