/* The flexible-frame variants with elastically mounted bodies (CarFlexEng: the engine on the
 * front half; CarFlexCab: the cab on the front half, the platform on the rear half) against their
 * sympy references (kane_car.py flexeng, flexcab) and the cases whose answer is known exactly. */
#include "vehicle/Car.h"
#include "vehicle/Vehicle.h"
#include "vehicle/generated/KaneAsm.h"
#include "vehicle/generated/VhclEquations.h"
#include "vehicle/generated/tests/MountTestUtil.h"
#include "vehicle/generated/tests/VhclFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

/* a named namespace: the test files may be compiled as one unit */
namespace vhclflexmounted {

using namespace vhclfix;

constexpr double PI = 3.14159265358979323846;
constexpr int ROW_M = 12;   /* the first mounted body's first row */

struct Variant {
    const char* name;
    const char* file;
    void (*kin)();
    void (*dyn)();
    void (*print)(const char*);
    std::vector<int> mounts;   /* records in row order */
    int n;
};

const Variant Eng = {"CarFlexEng",         "kane_carflexeng.txt", Vhcl_CarFlexEng_MV_Kin_Calc,
                     Vhcl_CarFlexEng_MV_Dyn_Calc, Vhcl_CarFlexEng_Log_AnB, {MOUNT_ENG}, 17};
const Variant Cab = {"CarFlexCab",         "kane_carflexcab.txt", Vhcl_CarFlexCab_MV_Kin_Calc,
                     Vhcl_CarFlexCab_MV_Dyn_Calc, Vhcl_CarFlexCab_Log_AnB,
                     {MOUNT_CAB, MOUNT_PLF}, 22};

void solve(const Variant& v)
{
    v.kin();
    v.dyn();
}

std::vector<double> rightSide(const Variant& v)
{
    solve(v);
    return std::vector<double>(car.B, car.B + v.n);
}

std::vector<double> lowerA(int n)
{
    std::vector<double> a;
    for (int i = 0; i < n; i++)
        a.insert(a.end(), car.A[i], car.A[i] + i + 1);
    return a;
}

void cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

double dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void mulMV(const double M[9], const double v[3], double out[3])
{
    for (int i = 0; i < 3; i++)
        out[i] = M[3 * i] * v[0] + M[3 * i + 1] * v[1] + M[3 * i + 2] * v[2];
}

void mulMM(const double A[9], const double B[9], double out[9])
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            out[3 * i + j] = A[3 * i] * B[j] + A[3 * i + 1] * B[3 + j] + A[3 * i + 2] * B[6 + j];
}

std::vector<double> column(const double R[9], int j)
{
    return {R[j], R[3 + j], R[6 + j]};
}

/* The axes of the car body's angle rates: u_x (R_A's first column), u_y = Rz(psi) e_y, e_z. */
void angleAxes(double ax[3][3])
{
    const double* R = car.Fr1.Tr2Fr0;
    const double psi = car.Fr1.r_zyx[2];
    const double a[3][3] = {{R[0], R[3], R[6]}, {-std::sin(psi), std::cos(psi), 0.0},
                            {0.0, 0.0, 1.0}};
    std::memcpy(ax, a, sizeof a);
}

double totalMass(const Variant& v)
{
    double m = 0.0;
    for (const tCarBodyPart* p : {&car.PartA, &car.PartB})
        m += p->Body.mass + p->TrimLoads.mass + p->VhclLoads.mass;
    for (int k = 0; k < 4; k++)
        m += corner(k)->carrier.mass;
    for (int b : v.mounts) {
        const tMount& mt = car.Mount[b];
        m += mt.RelBody.mass;
        if (&v == &Cab)
            m += mt.TrimLoad.mass + mt.Load.mass;
    }
    return m;
}

/* A mounted body's joint point, coordinates and rates, as another record holds them. */
void copyJointState(tMount* to, const tMount& from)
{
    set3(to->JointPos, from.JointPos);
    set3(to->t, from.t);
    set3(to->v, from.v);
    to->rx = from.rx;
    to->ry = from.ry;
    to->rvx = from.rvx;
    to->rvy = from.rvy;
}

TEST(VhclCarFlexEng, MatchesTheKaneReference)
{
    EXPECT_GE(checkAgainstReference(Eng.file, Eng.kin, Eng.dyn), 5);
}

TEST(VhclCarFlexCab, MatchesTheKaneReference)
{
    EXPECT_GE(checkAgainstReference(Cab.file, Cab.kin, Cab.dyn), 5);
}

/* Lower-triangle entries that are zero whatever the state, stored as +0.0. */
std::vector<std::pair<int, int>> structuralZeros(const Variant& v)
{
    std::vector<std::pair<int, int>> z = {{1, 0},  {2, 0},  {2, 1},  {5, 2},  {8, 6},
                                          {8, 7},  {9, 6},  {9, 7},  {9, 8},  {10, 8},
                                          {10, 9}, {11, 8}, {11, 9}, {11, 10}};
    for (int i = 12; i < 17; i++)
        for (int j = 6; j < 12; j++)
            z.push_back({i, j});   /* engine or cab: neither the joint nor the strokes */
    if (v.n == 22)
        for (int i = 17; i < 22; i++)
            for (int j = 8; j < 17; j++)
                z.push_back({i, j});   /* platform: neither the strokes nor the cab */
    return z;
}

/* Free fall from reference states with any angles, joint angles, translations and centres of
 * mass: gravity alone accelerates everything alike. In CarFlexCab an inactive platform keeps its
 * placeholder and an active engine is no body: neither its mass nor its support torque enter. */
TEST(VhclCarFlexMounted, WeightsAloneGiveFreeFallAndTheStructuralZeros)
{
    struct Case {
        const Variant* v;
        int state;
        bool placeholderPlatform;
    } const cases[] = {{&Eng, 0, false}, {&Eng, 2, false}, {&Eng, 4, false},
                       {&Cab, 0, false}, {&Cab, 3, false}, {&Cab, 1, true}};
    for (const Case& c : cases) {
        const Variant& v = *c.v;
        SCOPED_TRACE(std::string(v.name) + " state " + std::to_string(c.state)
                     + (c.placeholderPlatform ? ", platform inactive" : ""));
        weightsOnlyFrom(v.file, c.state);
        if (c.placeholderPlatform) {
            tMount& plf = car.Mount[MOUNT_PLF];
            const tMount keep = plf;
            MountTest_Placeholder(&plf);
            set3(plf.JointPos, keep.JointPos);
            set3(plf.t, keep.t);
            plf.rx = keep.rx;
            plf.ry = keep.ry;
            const double J[3] = {1.5, 0.1, 0.5}, I[3] = {10.0, 12.0, 9.0}, com[3] = {0.1, 0, 0};
            MountTest_Activate(&car.Mount[MOUNT_ENG], J);
            MountTest_SetBody(&car.Mount[MOUNT_ENG].RelBody, 250.0, I, com);
            car.Trq_Supp2BdyEng[0] = 300.0;
            car.Trq_Supp2BdyEng[1] = -200.0;
        }
        solve(v);
        const std::vector<double> q = solvedQpp(v.mounts, 4, true);
        ASSERT_EQ(q.size(), static_cast<size_t>(v.n));
        for (int i = 0; i < v.n; i++)
            EXPECT_NEAR(q[i], i == 2 ? -G : 0.0, 1e-12) << "row " << i;
        std::vector<const tBodyFrame*> frames = {&car.Fr1, &car.Fr1B};
        for (int b : v.mounts)
            frames.push_back(&car.Mount[b].Frame);
        for (int k = 0; k < 4; k++)
            frames.push_back(&corner(k)->frame);
        for (const tBodyFrame* f : frames)
            for (int i = 0; i < 3; i++) {
                EXPECT_NEAR(f->a_0[i], i == 2 ? -G : 0.0, 1e-11);
                EXPECT_NEAR(f->alpha_0[i], 0.0, 1e-11);
            }

        const double mass = totalMass(v);
        EXPECT_NEAR(car.A[0][0], mass, 1e-12 * mass);
        EXPECT_EQ(car.A[1][1], car.A[0][0]);
        EXPECT_EQ(car.A[2][2], car.A[0][0]);
        for (const auto& z : structuralZeros(v)) {
            EXPECT_EQ(car.A[z.first][z.second], 0.0) << z.first << "," << z.second;
            EXPECT_FALSE(std::signbit(car.A[z.first][z.second])) << z.first << "," << z.second;
        }
    }
}

/* With its mass set and every load on it taken away the engine adds nothing: rows 0..11 are
 * CarFlex's, rows 12..16 zero. */
TEST(VhclCarFlexEng, WithoutTheEnginesMassAndLoadsItIsCarFlex)
{
    loadReference(Eng.file, 1);
    tMount& eng = car.Mount[MOUNT_ENG];
    eng.RelBody = tMassBody{};
    for (int i = 0; i < MOUNT_NGENFRC; i++)
        MountTest_SetGenFrc(&eng, i, 0.0);
    std::memset(eng.FrcOnBody, 0, sizeof eng.FrcOnBody);
    std::memset(eng.FrcOnFr1A, 0, sizeof eng.FrcOnFr1A);
    car.Trq_Supp2BdyEng[0] = car.Trq_Supp2BdyEng[1] = 0.0;
    ASSERT_NE(eng.rvx, 0.0);   /* the engine still moves */
    solve(Eng);
    const std::vector<double> A = lowerA(17), B(car.B, car.B + 17);

    Vhcl_CarFlex_MV_Kin_Calc();
    Vhcl_CarFlex_MV_Dyn_Calc();
    for (int i = 0, k = 0; i < 17; i++)
        for (int j = 0; j <= i; j++, k++) {
            if (i < 12)
                EXPECT_EQ(A[k], car.A[i][j]) << i << "," << j;
            else
                EXPECT_EQ(A[k], 0.0) << i << "," << j;
        }
    for (int i = 0; i < 17; i++)
        EXPECT_EQ(B[i], i < 12 ? car.B[i] : 0.0) << "row " << i;
}

/* At rest the engine rows carry its weight alone: along the front half's axes on rows 12..14,
 * its moments about the engine's two rotation axes through its origin on rows 15, 16. */
TEST(VhclCarFlexEng, AtRestTheEngineRowsCarryItsWeight)
{
    for (int s : {0, 3}) {
        weightsOnlyFrom(Eng.file, s);
        solve(Eng);
        const tMount& eng = car.Mount[MOUNT_ENG];
        const double W = eng.RelBody.weight;
        const double* RA = car.Fr1.Tr2Fr0;
        const double* RE = eng.Frame.Tr2Fr0;
        double r[3], Wr[3];
        mulMV(RE, eng.RelBody.pos, r);
        const double weight[3] = {0.0, 0.0, W};
        cross(r, weight, Wr);
        const std::vector<double> ux = column(RA, 0), uy = column(RE, 1);
        const double want[5] = {W * RA[6], W * RA[7], W * RA[8], dot(ux.data(), Wr),
                                dot(uy.data(), Wr)};
        for (int i = 0; i < 5; i++)
            EXPECT_NEAR(car.B[ROW_M + i], want[i], 1e-12 * std::fabs(W)) << "state " << s
                                                                         << ", row " << 12 + i;
    }
}

/* The mount's generalized outputs, the support torques and the slots the engine does not take,
 * each alone on top of the weights. */
TEST(VhclCarFlexEng, MountOutputsAndSupportTorquesReachTheirRows)
{
    weightsOnlyFrom(Eng.file, 2);
    tMount& eng = car.Mount[MOUNT_ENG];
    const std::vector<double> base = rightSide(Eng);
    double ax[3][3];
    angleAxes(ax);
    const double* RA = car.Fr1.Tr2Fr0;
    const double* RE = eng.Frame.Tr2Fr0;
    const double g[3] = {400.0, -300.0, 900.0}, h[2] = {150.0, -220.0};
    auto setPair = [&](double scale) {
        for (int i = 0; i < 3; i++)
            MountTest_SetGenFrc(&eng, i, scale * g[i]);
        MountTest_SetGenFrc(&eng, 3, scale * h[0]);
        MountTest_SetGenFrc(&eng, 4, scale * h[1]);
    };
    auto pairChange = [&] {
        /* rows 3..5: the moment of F = R_A g about the joint, lever R_A t_E */
        double F[3], lever[3], m[3];
        mulMV(RA, g, F);
        mulMV(RA, eng.t, lever);
        cross(lever, F, m);
        return std::map<int, double>{{3, dot(ax[0], m)},  {4, dot(ax[1], m)},
                                     {5, dot(ax[2], m)},  {12, g[0]},
                                     {13, g[1]},          {14, g[2]},
                                     {15, h[0]},          {16, std::cos(eng.rx) * h[1]}};
    };
    ASSERT_NE(eng.t[0], 0.0);   /* the pair has a lever */
    setPair(1.0);
    expectChange(base, rightSide(Eng), pairChange(), "generalized pair, translated");
    setPair(0.0);

    /* without the translation the pair leaves the car body alone */
    const double tKeep[3] = {eng.t[0], eng.t[1], eng.t[2]};
    std::fill(eng.t, eng.t + 3, 0.0);
    const std::vector<double> centred = rightSide(Eng);
    setPair(1.0);
    const std::map<int, double> want = pairChange();
    EXPECT_EQ(want.at(3), 0.0);
    expectChange(centred, rightSide(Eng), want, "generalized pair, t_E = 0");
    setPair(0.0);
    set3(eng.t, tKeep);

    /* support torques about the engine's own x and y axes, no reaction on the front half */
    for (int axis = 0; axis < 2; axis++) {
        const double T = axis == 0 ? 250.0 : -180.0;
        car.Trq_Supp2BdyEng[axis] = T;
        const std::vector<double> e = column(RE, axis);
        const double TS[3] = {T * e[0], T * e[1], T * e[2]};
        std::map<int, double> w = {{3, dot(ax[0], TS)}, {4, dot(ax[1], TS)}, {5, dot(ax[2], TS)}};
        if (axis == 0)
            w[15] = std::cos(eng.ry) * T;   /* and nothing to row 16 */
        else
            w[16] = T;                      /* and nothing to row 15 */
        expectChange(base, rightSide(Eng), w, axis == 0 ? "support torque x" : "support torque y");
        car.Trq_Supp2BdyEng[axis] = 0.0;
    }

    /* the fifth point of both tables and the rear half's table are not the engine's */
    loadSlotsTheEngineDoesNotTake(&eng);
    EXPECT_EQ(rightSide(Eng), base);
}

/* Mounted-body frames of known poses. */
TEST(VhclCarFlexMounted, KinematicsOfKnownPoses)
{
    /* coordinates zero: each frame on its joint, turning with its half */
    for (const Variant* v : {&Eng, &Cab}) {
        loadReference(v->file, 0);
        for (int b : v->mounts) {
            tMount& mt = car.Mount[b];
            std::fill(mt.t, mt.t + 3, 0.0);
            std::fill(mt.v, mt.v + 3, 0.0);
            mt.rx = mt.ry = mt.rvx = mt.rvy = 0.0;
        }
        v->kin();
        for (int b : v->mounts) {
            const tMount& mt = car.Mount[b];
            const bool rear = b == MOUNT_PLF;
            const tBodyFrame& half = rear ? car.Fr1B : car.Fr1;
            /* the platform's joint point in design coordinates: from Fr1B's origin */
            double r[3], wr[3];
            mulMV(half.Tr2Fr0, mt.JointPos, r);
            cross(half.omega_0, r, wr);
            for (int i = 0; i < 3; i++) {
                EXPECT_NEAR(mt.Frame.t_0[i], half.t_0[i] + r[i], 1e-12) << v->name << " " << b;
                EXPECT_NEAR(mt.Frame.v_0[i], half.v_0[i] + wr[i], 1e-12) << v->name << " " << b;
                EXPECT_NEAR(mt.Frame.omega_0[i], half.omega_0[i], 1e-15) << v->name << " " << b;
            }
            for (int i = 0; i < 9; i++)
                EXPECT_NEAR(mt.Frame.Tr2Fr0[i], half.Tr2Fr0[i], 1e-15) << v->name << " " << b;
        }
    }

    /* rx 90 degrees, then ry b about the turned y axis: R_half Rz(b) Rx(90 degrees) */
    for (const Variant* v : {&Eng, &Cab}) {
        loadReference(v->file, 1);
        const double b = 0.37;
        for (int m : v->mounts) {
            car.Mount[m].rx = PI / 2;
            car.Mount[m].ry = b;
        }
        v->kin();
        const double RzRx[9] = {std::cos(b), 0.0, std::sin(b), std::sin(b), 0.0, -std::cos(b),
                                0.0, 1.0, 0.0};
        for (int m : v->mounts) {
            const double* RH = m == MOUNT_PLF ? car.Fr1B.Tr2Fr0 : car.Fr1.Tr2Fr0;
            double want[9];
            mulMM(RH, RzRx, want);
            for (int i = 0; i < 9; i++)
                EXPECT_NEAR(car.Mount[m].Frame.Tr2Fr0[i], want[i], 1e-15) << v->name << " " << i;
        }
    }
}

/* The frame joint moves the platform and nothing on the front half; the car's own outputs are
 * CarFlex's; the cab's are the engine's; with the joint straight and still the platform follows
 * the same formulas. */
TEST(VhclCarFlexMounted, KinematicsAgreeAcrossTheVariants)
{
    static tCarPriv ref, bent;
    auto sameFrame = [](const tBodyFrame& a, const tBodyFrame& b) {
        return std::memcmp(a.t_0, b.t_0, sizeof a.t_0) == 0
            && std::memcmp(a.v_0, b.v_0, sizeof a.v_0) == 0
            && std::memcmp(a.omega_0, b.omega_0, sizeof a.omega_0) == 0
            && std::memcmp(a.Tr2Fr0, b.Tr2Fr0, sizeof a.Tr2Fr0) == 0;
    };
    for (const Variant* v : {&Eng, &Cab}) {
        loadReference(v->file, 2);
        v->kin();
        ref = car;
        /* CarFlex's outputs, whatever the mounted bodies */
        Vhcl_CarFlex_MV_Kin_Calc();
        EXPECT_TRUE(sameFrame(car.Fr1, ref.Fr1)) << v->name;
        EXPECT_TRUE(sameFrame(car.Fr1B, ref.Fr1B)) << v->name;
        const tSuspCorner* kept[4] = {&ref.AxleF.Main, &ref.AxleF.Opp, &ref.AxleR.Main,
                                      &ref.AxleR.Opp};
        for (int k = 0; k < 4; k++)
            EXPECT_TRUE(sameFrame(corner(k)->frame, kept[k]->frame)) << v->name << " " << k;

        /* a bent, moving joint */
        car.FlexJoint.q[0] += 0.05;
        car.FlexJoint.q[1] -= 0.04;
        car.FlexJoint.qp[0] += 0.7;
        car.FlexJoint.qp[1] -= 0.3;
        v->kin();
        bent = car;
        for (int b : v->mounts)
            EXPECT_EQ(sameFrame(bent.Mount[b].Frame, ref.Mount[b].Frame), b != MOUNT_PLF)
                << v->name << " record " << b;
    }

    /* the cab's outputs are the engine's for the same fields */
    loadReference(Eng.file, 3);
    Eng.kin();
    ref = car;
    tMount& cab = car.Mount[MOUNT_CAB];
    copyJointState(&cab, car.Mount[MOUNT_ENG]);
    Cab.kin();
    EXPECT_TRUE(sameFrame(cab.Frame, ref.Mount[MOUNT_ENG].Frame));

    /* joint straight and still: the platform moves as a body on the front half would */
    loadReference(Cab.file, 4);
    car.FlexJoint.q[0] = car.FlexJoint.q[1] = 0.0;
    car.FlexJoint.qp[0] = car.FlexJoint.qp[1] = 0.0;
    Cab.kin();
    const tBodyFrame onRear = car.Mount[MOUNT_PLF].Frame;
    copyJointState(&cab, car.Mount[MOUNT_PLF]);
    Cab.kin();
    auto near = [](const double* a, const double* b, int n, const char* what) {
        for (int i = 0; i < n; i++)
            EXPECT_NEAR(a[i], b[i], 1e-12 * std::max(1.0, std::fabs(b[i]))) << what << " " << i;
    };
    near(onRear.t_0, cab.Frame.t_0, 3, "t_0");
    near(onRear.v_0, cab.Frame.v_0, 3, "v_0");
    near(onRear.omega_0, cab.Frame.omega_0, 3, "omega_0");
    near(onRear.Tr2Fr0, cab.Frame.Tr2Fr0, 9, "Tr2Fr0");
}

/* Only the joint rate about x, everything else at rest and straight: the platform turns about
 * the joint's x axis through the joint point. */
TEST(VhclCarFlexCab, TheJointRateAloneTurnsThePlatformAboutTheJoint)
{
    resetCar();
    for (int b = 0; b < MOUNT_N; b++)
        MountTest_Placeholder(&car.Mount[b]);
    const double J[3] = {0.4, 0.1, 0.6}, JP[3] = {-1.1, 0.2, 1.2}, tP[3] = {0.03, -0.02, 0.05};
    set3(car.FlexJoint.pos, J);
    set3(car.Mount[MOUNT_PLF].JointPos, JP);
    set3(car.Mount[MOUNT_PLF].t, tP);
    const double bvx = 0.8;
    car.FlexJoint.qp[0] = bvx;
    Cab.kin();
    const tBodyFrame& f = car.Mount[MOUNT_PLF].Frame;
    const double w[3] = {bvx, 0.0, 0.0};
    const double r[3] = {JP[0] + tP[0] - J[0], JP[1] + tP[1] - J[1], JP[2] + tP[2] - J[2]};
    double v[3];
    cross(w, r, v);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(f.omega_0[i], w[i]) << i;
        EXPECT_NEAR(f.v_0[i], v[i], 1e-15) << i;
        EXPECT_NEAR(f.t_0[i], JP[i] + tP[i], 1e-15) << i;
        EXPECT_EQ(car.Mount[MOUNT_CAB].Frame.omega_0[i], 0.0) << i;
    }
}

/* The cab is built as the engine: with only its first mass set and the slots the engine takes,
 * its rows are CarFlexEng's engine rows for the same field values. */
TEST(VhclCarFlexCab, CabRowsAreTheEngineRowsOfCarFlexEng)
{
    for (int s : {0, 2}) {
        loadReference(Cab.file, s);
        tMount& cab = car.Mount[MOUNT_CAB];
        cab.TrimLoad = tMassBody{};
        cab.Load = tMassBody{};
        std::fill(cab.TrimLoadPos0, cab.TrimLoadPos0 + 3, 0.0);
        cab.FrcOnBody[4] = tMountFrcAppl{};
        cab.FrcOnFr1A[4] = tMountFrcAppl{};
        std::memset(cab.FrcOnFr1B, 0, sizeof cab.FrcOnFr1B);
        car.Trq_Supp2BdyEng[0] = car.Trq_Supp2BdyEng[1] = 0.0;
        solve(Cab);
        std::vector<double> A, B(car.B + ROW_M, car.B + ROW_M + 5);
        for (int i = ROW_M; i < ROW_M + 5; i++)
            A.insert(A.end(), car.A[i], car.A[i] + i + 1);

        car.Mount[MOUNT_ENG] = cab;
        solve(Eng);
        const double aTol = 1e-12 * maxAbs(A.data(), A.size());
        for (int i = ROW_M, k = 0; i < ROW_M + 5; i++)
            for (int j = 0; j <= i; j++, k++)
                EXPECT_NEAR(car.A[i][j], A[k], aTol) << "state " << s << ", " << i << "," << j;
        const double bTol = 1e-12 * maxAbs(B.data(), B.size());
        for (int i = 0; i < 5; i++)
            EXPECT_NEAR(car.B[ROW_M + i], B[i], bTol) << "state " << s << ", row " << 12 + i;
    }
}

/* A body's three mass sets enter alike: moving one set's values into another changes nothing. */
TEST(VhclCarFlexCab, MassSetsAreInterchangeable)
{
    for (int b : {MOUNT_CAB, MOUNT_PLF}) {
        loadReference(Cab.file, 1);
        tMount& mt = car.Mount[b];
        mt.TrimLoad = tMassBody{};
        mt.Load = tMassBody{};
        std::fill(mt.TrimLoadPos0, mt.TrimLoadPos0 + 3, 0.0);
        solve(Cab);
        const std::vector<double> A = lowerA(22), B(car.B, car.B + 22);
        const tMassBody body = mt.RelBody;
        for (int to : {1, 2}) {
            mt.RelBody = tMassBody{};
            if (to == 1) {
                mt.TrimLoad = body;
                set3(mt.TrimLoadPos0, body.pos);
                mt.TrimLoad.pos[0] = 1e3;   /* its own position is not read */
            } else {
                mt.TrimLoad = tMassBody{};
                std::fill(mt.TrimLoadPos0, mt.TrimLoadPos0 + 3, 0.0);
                mt.Load = body;
            }
            solve(Cab);
            const std::vector<double> A2 = lowerA(22), B2(car.B, car.B + 22);
            const double aTol = 1e-12 * maxAbs(A.data(), A.size());
            const double bTol = 1e-12 * maxAbs(B.data(), B.size());
            for (size_t k = 0; k < A.size(); k++)
                EXPECT_NEAR(A2[k], A[k], aTol) << "record " << b << " into set " << to << ", " << k;
            for (int i = 0; i < 22; i++)
                EXPECT_NEAR(B2[i], B[i], bTol) << "record " << b << " into set " << to << ", " << i;
        }
    }
}

/* The frame joint's rows see what acts on the rear half: the platform and the rear half's table,
 * never the cab or the front half's table. */
TEST(VhclCarFlexCab, OnlyForcesOnTheRearHalfReachTheJointRows)
{
    struct Case {
        const char* name;
        int record;
        int table;   /* 0 body, 1 FrcOnFr1A, 2 FrcOnFr1B, 3 the generalized pair */
        bool joint;  /* rows 6 and 7 change */
    } const cases[] = {
        {"platform body entry", MOUNT_PLF, 0, true},  {"platform Fr1B entry", MOUNT_PLF, 2, true},
        {"platform pair", MOUNT_PLF, 3, true},        {"cab Fr1B entry", MOUNT_CAB, 2, true},
        {"cab body entry", MOUNT_CAB, 0, false},      {"cab Fr1A entry", MOUNT_CAB, 1, false},
        {"cab pair", MOUNT_CAB, 3, false},            {"platform Fr1A entry", MOUNT_PLF, 1, false},
    };
    const double F[3] = {800.0, -600.0, 1500.0}, P[3] = {0.4, -0.3, 0.2};
    for (const Case& c : cases) {
        weightsOnlyFrom(Cab.file, 0);
        const std::vector<double> base = rightSide(Cab);
        tMount& mt = car.Mount[c.record];
        if (c.table == 3) {
            for (int i = 0; i < MOUNT_NGENFRC; i++)
                MountTest_SetGenFrc(&mt, i, F[i % 3] * (i < 3 ? 1.0 : 0.1));
        } else {
            tMountFrcAppl* t = c.table == 0 ? mt.FrcOnBody : c.table == 1 ? mt.FrcOnFr1A
                                                                          : mt.FrcOnFr1B;
            set3(t[2].Frc, F);
            set3(t[2].Pos, P);
        }
        const std::vector<double> after = rightSide(Cab);
        for (int i : {6, 7}) {
            if (c.joint)
                EXPECT_GT(std::fabs(after[i] - base[i]), 1.0) << c.name << ", row " << i;
            else
                EXPECT_EQ(after[i], base[i]) << c.name << ", row " << i;
        }
        if (c.record == MOUNT_PLF && c.table == 3) {
            /* the platform's pair: its own rows exactly, the rear half through its lever */
            const std::map<int, double> want = {
                {3, CHANGES}, {4, CHANGES}, {5, CHANGES}, {6, CHANGES}, {7, CHANGES},
                {17, F[0]},   {18, F[1]},   {19, F[2]},   {20, 0.1 * F[0]},
                {21, std::cos(mt.rx) * 0.1 * F[1]}};
            expectChange(base, after, want, c.name);
        }
    }
}

TEST(VhclCarFlexMounted, SelectionAndThePrint)
{
    const int keepId = VehicleModelId, keepAxle = Vehicle_nAxle;
    struct Case {
        int cab, plf, eng;
        const Variant* v;
    } const cases[] = {{0, 0, 1, &Eng}, {1, 0, 1, &Cab}, {0, 1, 0, &Cab}, {1, 1, 1, &Cab}};
    for (const Case& c : cases) {
        loadReference(c.v->file, 0);
        car.Mount[MOUNT_CAB].Active = c.cab;
        car.Mount[MOUNT_PLF].Active = c.plf;
        car.Mount[MOUNT_ENG].Active = c.eng;
        VehicleModelId = 1;
        Vehicle_nAxle = 0;
        Car_SelectEquations();
        EXPECT_EQ(Vhcl_MV_Kin_Calc, c.v->kin) << c.cab << c.plf << c.eng;
        EXPECT_EQ(Vhcl_MV_Dyn_Calc, c.v->dyn) << c.cab << c.plf << c.eng;
        EXPECT_EQ(Vhcl_Log_AnB, c.v->print) << c.cab << c.plf << c.eng;
        EXPECT_EQ(Vhcl_MV_Fr1_Tr2Fr0_Calc, c.v == &Eng ? &Vhcl_CarFlexEng_MV_Fr1_Tr2Fr0_Calc
                                                       : &Vhcl_CarFlexCab_MV_Fr1_Tr2Fr0_Calc);
    }
    VehicleModelId = keepId;
    Vehicle_nAxle = keepAxle;
    resetCar();
    Car_SelectEquations();

    /* the print: n + 1 lines, the last row the last body's ray; no engine row in CarFlexCab */
    for (const Variant* v : {&Eng, &Cab}) {
        loadReference(v->file, 0);
        solve(*v);
        car.A[0][5] = 77.0;                          /* the upper triangle is never printed */
        car.Mount[v->mounts.back()].ray = 12345.0;
        if (v == &Cab)
            car.Mount[MOUNT_ENG].ray = car.Mount[MOUNT_ENG].a[0] = 54321.0;
        LogCatcher log;
        v->print(nullptr);
        const std::string text = LogCatcher::text();
        std::vector<std::string> lines = logLines(text);
        ASSERT_EQ(lines.size(), static_cast<size_t>(v->n + 1)) << v->name << "\n" << text;
        EXPECT_NE(lines[0].find("car: A * qpp = B:  "), std::string::npos);
        for (int i = 0; i < v->n; i++) {
            const std::vector<std::string> w = words(lines[1 + i]);
            ASSERT_EQ(w.size(), static_cast<size_t>(1 + v->n + 3)) << lines[1 + i];
            EXPECT_EQ(w[0], std::to_string(i) + ":");
            for (int j = i + 1; j < v->n; j++)
                EXPECT_EQ(w[1 + j], "0") << v->name << " row " << i << ", column " << j;
            char buf[64];
            std::snprintf(buf, sizeof buf, "%g", car.B[i]);
            EXPECT_EQ(w[v->n + 3], buf);
        }
        EXPECT_EQ(words(lines[v->n])[v->n + 1], "12345");
        EXPECT_EQ(text.find("54321"), std::string::npos);
    }
}

/* A diagonal system of the variants' sizes: every row's result is B times the reciprocal pivot
 * (5 * (1/3) is ...665, 5 / 3 would be ...667); the reference systems of their patterns. */
TEST(KaneSolve, SolvesTheSystemsOfTheMountedFlexiblePatterns)
{
    for (int n : {17, 22}) {
        tKaneSys sys;
        Kane_Begin(&sys, n);
        for (int i = 0; i < n; i++) {
            sys.A[i][i] = 3.0;
            sys.B[i] = 5.0;
        }
        sys.A[1][1] = sys.A[2][2] = 4.0;   /* rows 1 and 2 take row 0's pivot */
        double qpp[KANE_NMAX];
        Kane_Solve(&sys, qpp);
        for (int i = 0; i < n; i++)
            EXPECT_EQ(qpp[i], 1.6666666666666665) << n << " rows, row " << i;
    }
    checkSolverReference("kane_solve17.txt", 17);
    checkSolverReference("kane_solve22.txt", 22);
}

} // namespace vhclflexmounted
