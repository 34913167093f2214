/* The variants with elastically mounted bodies (CarEng, CarCab) against their sympy references
 * (kane_car.py) and the cases whose answer is known exactly. */
#include "vehicle/Car.h"
#include "vehicle/generated/VhclEquations.h"
#include "vehicle/generated/tests/MountTestUtil.h"
#include "vehicle/generated/tests/VhclFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace vhclfix;

struct Variant {
    const char* name;
    const char* file;
    void (*kin)();
    void (*dyn)();
    void (*print)(const char*);
    std::vector<int> mounts;   /* records in row order */
};

const Variant Eng = {"CarEng", "kane_careng.txt", Vhcl_CarEng_MV_Kin_Calc,
                     Vhcl_CarEng_MV_Dyn_Calc, Vhcl_CarEng_Log_AnB, {MOUNT_ENG}};
const Variant Cab = {"CarCab", "kane_carcab.txt", Vhcl_CarCab_MV_Kin_Calc,
                     Vhcl_CarCab_MV_Dyn_Calc, Vhcl_CarCab_Log_AnB, {MOUNT_CAB, MOUNT_PLF}};

int rows(const Variant& v)
{
    return 10 + 5 * static_cast<int>(v.mounts.size());
}

/* The first reference state of a variant, with every force and every slot it carries. */
void firstState(const Variant& v)
{
    loadReference(v.file, 0);
}

void solve(const Variant& v)
{
    v.kin();
    v.dyn();
}

std::vector<double> rightSide(const Variant& v)
{
    solve(v);
    return std::vector<double>(car.B, car.B + rows(v));
}

void weightsOnly(const Variant& v)
{
    weightsOnlyFrom(v.file);
}

constexpr double PI = 3.14159265358979323846;

TEST(VhclCarEng, MatchesTheKaneReference)
{
    EXPECT_GE(checkAgainstReference(Eng.file, Eng.kin, Eng.dyn), 5);
}

TEST(VhclCarCab, MatchesTheKaneReference)
{
    EXPECT_GE(checkAgainstReference(Cab.file, Cab.kin, Cab.dyn), 5);
}

TEST(VhclMounted, ZeroJointCoordinatesPutTheFrameOnTheJoint)
{
    for (const Variant* v : {&Eng, &Cab}) {
        firstState(*v);
        for (int b : v->mounts) {
            tMount& mt = car.Mount[b];
            std::fill(mt.t, mt.t + 3, 0.0);
            std::fill(mt.v, mt.v + 3, 0.0);
            mt.rx = mt.ry = mt.rvx = mt.rvy = 0.0;
        }
        v->kin();
        const double* R = car.Fr1.Tr2Fr0;
        for (int b : v->mounts) {
            const tMount& mt = car.Mount[b];
            for (int i = 0; i < 3; i++) {
                const double* J = mt.JointPos;
                const double want = car.Fr1.t_0[i] + R[3 * i] * J[0] + R[3 * i + 1] * J[1]
                    + R[3 * i + 2] * J[2];
                EXPECT_NEAR(mt.Frame.t_0[i], want, 1e-12) << v->name << " record " << b;
                EXPECT_NEAR(mt.Frame.omega_0[i], car.Fr1.omega_0[i], 1e-15) << v->name;
            }
            for (int i = 0; i < 9; i++)
                EXPECT_NEAR(mt.Frame.Tr2Fr0[i], R[i], 1e-15) << v->name << " record " << b;
        }
    }
}

TEST(VhclCarEng, ForcePairsAndSupportTorquesReachTheirRows)
{
    firstState(Eng);
    tMount& eng = car.Mount[MOUNT_ENG];
    for (int i = 0; i < MOUNT_NGENFRC; i++)
        MountTest_SetGenFrc(&eng, i, 0.0);
    car.Trq_Supp2BdyEng[0] = car.Trq_Supp2BdyEng[1] = 0.0;
    const std::vector<double> base = rightSide(Eng);
    ASSERT_NE(eng.t[0], 0.0);   /* the force pair needs a lever */

    /* a pure torque pair: the engine's own angle rows only */
    MountTest_SetGenFrc(&eng, 3, 150.0);
    MountTest_SetGenFrc(&eng, 4, -220.0);
    expectChange(base, rightSide(Eng), {{13, 150.0}, {14, -220.0 * std::cos(eng.rx)}},
                 "torque pair");
    MountTest_SetGenFrc(&eng, 3, 0.0);
    MountTest_SetGenFrc(&eng, 4, 0.0);

    /* a force pair: the engine's translation rows directly, the body's angles by the lever,
     * never the body's translations */
    MountTest_SetGenFrc(&eng, 0, 400.0);
    MountTest_SetGenFrc(&eng, 1, -300.0);
    MountTest_SetGenFrc(&eng, 2, 900.0);
    expectChange(base, rightSide(Eng),
                 {{3, CHANGES}, {4, CHANGES}, {5, CHANGES}, {10, 400.0}, {11, -300.0},
                  {12, 900.0}},
                 "force pair");
    for (int i = 0; i < 3; i++)
        MountTest_SetGenFrc(&eng, i, 0.0);

    /* support torques about the engine's own axes: no reaction on the body, which still turns
     * through the engine's coupling */
    car.Trq_Supp2BdyEng[0] = 250.0;
    car.Trq_Supp2BdyEng[1] = -180.0;
    expectChange(base, rightSide(Eng),
                 {{3, CHANGES}, {4, CHANGES}, {5, CHANGES}, {13, CHANGES}, {14, CHANGES}},
                 "support torques");
    car.Trq_Supp2BdyEng[0] = car.Trq_Supp2BdyEng[1] = 0.0;

    /* the fifth point and the second reaction table are not the engine's */
    loadSlotsTheEngineDoesNotTake(&eng);
    expectChange(base, rightSide(Eng), {}, "unused slots");
}

TEST(VhclMounted, FrameAccelerationsAreTheRatesOfTheFrameVelocities)
{
    static tCarPriv keep;
    for (const Variant* v : {&Eng, &Cab}) {
        firstState(*v);
        solve(*v);
        const std::vector<double> qpp = solvedQpp(v->mounts);
        std::vector<std::vector<double>> acc;   /* Fr1 alpha, then per mount a_0 and alpha_0 */
        acc.emplace_back(car.Fr1.alpha_0, car.Fr1.alpha_0 + 3);
        for (int b : v->mounts) {
            acc.emplace_back(car.Mount[b].Frame.a_0, car.Mount[b].Frame.a_0 + 3);
            acc.emplace_back(car.Mount[b].Frame.alpha_0, car.Mount[b].Frame.alpha_0 + 3);
        }
        keep = car;

        const double h = 1e-6;
        std::vector<std::vector<double>> rate[2];
        for (int side = 0; side < 2; side++) {
            const double dt = side == 0 ? h : -h;
            car = keep;
            advance(qpp, dt, v->mounts, 10);
            v->kin();
            rate[side].emplace_back(car.Fr1.omega_0, car.Fr1.omega_0 + 3);
            for (int b : v->mounts) {
                rate[side].emplace_back(car.Mount[b].Frame.v_0, car.Mount[b].Frame.v_0 + 3);
                rate[side].emplace_back(car.Mount[b].Frame.omega_0,
                                        car.Mount[b].Frame.omega_0 + 3);
            }
        }
        for (size_t k = 0; k < acc.size(); k++) {
            const double scale = std::max(maxAbs(acc[k].data(), 3), 1e-3);
            for (int i = 0; i < 3; i++)
                EXPECT_NEAR((rate[0][k][i] - rate[1][k][i]) / (2 * h), acc[k][i], 1e-6 * scale)
                    << v->name << ", vector " << k << ", axis " << i;
        }
    }
}

TEST(VhclMounted, PrintShowsTheLowerTriangleAndReadsTheAccelerationFields)
{
    for (const Variant* v : {&Eng, &Cab}) {
        const int n = rows(*v);
        firstState(*v);
        solve(*v);
        car.A[0][5] = 77.0;                          /* the upper triangle is never printed */
        car.Mount[v->mounts.back()].ray = 12345.0;   /* the last row's acceleration field */
        LogCatcher log;
        v->print(nullptr);
        /* informational log lines carry two tabs before the text */
        std::vector<std::string> lines = logLines(LogCatcher::text());
        for (std::string& l : lines)
            l.erase(0, l.rfind("\t\t", 0) == 0 ? 2 : 0);
        ASSERT_EQ(lines.size(), static_cast<size_t>(n + 1)) << v->name;
        EXPECT_EQ(lines[0], "car: A * qpp = B:  ");
        for (int i = 0; i < n; i++) {
            const std::vector<std::string> w = words(lines[1 + i]);
            ASSERT_EQ(w.size(), static_cast<size_t>(1 + n + 3)) << lines[1 + i];
            EXPECT_EQ(w[0], std::to_string(i) + ":");
            for (int j = i + 1; j < n; j++)
                EXPECT_EQ(w[1 + j], "0") << v->name << " row " << i << ", column " << j;
            EXPECT_EQ(w[n + 2], "=");
            char buf[64];
            std::snprintf(buf, sizeof buf, "%g", car.B[i]);
            EXPECT_EQ(w[n + 3], buf);
        }
        char a00[64];
        std::snprintf(a00, sizeof a00, "%12g", car.A[0][0]);
        EXPECT_EQ(lines[1].rfind(" 0:  " + std::string(a00), 0), 0u) << lines[1];
        EXPECT_EQ(words(lines[n])[n + 1], "12345");
    }
}

TEST(VhclCarCab, WeightsAloneGiveFreeFallAndTheStructuralZeros)
{
    weightsOnly(Cab);
    /* an active engine is no body of this variant: neither its mass nor its torques enter */
    const double J[3] = {1.5, 0.0, 0.4}, I[3] = {10.0, 12.0, 9.0}, c[3] = {0.1, 0.0, 0.05};
    MountTest_Activate(&car.Mount[MOUNT_ENG], J);
    MountTest_SetBody(&car.Mount[MOUNT_ENG].RelBody, 250.0, I, c);
    car.Trq_Supp2BdyEng[0] = 300.0;
    solve(Cab);

    const std::vector<double> qpp = solvedQpp(Cab.mounts);
    for (int i = 0; i < 20; i++)
        EXPECT_NEAR(qpp[i], i == 2 ? -G : 0.0, 1e-9) << "row " << i;
    std::vector<const tBodyFrame*> frames = {&car.Fr1, &car.Mount[MOUNT_CAB].Frame,
                                             &car.Mount[MOUNT_PLF].Frame};
    for (int k = 0; k < 4; k++)
        frames.push_back(&corner(k)->frame);
    for (const tBodyFrame* f : frames)
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(f->a_0[i], i == 2 ? -G : 0.0, 1e-9);
            EXPECT_NEAR(f->alpha_0[i], 0.0, 1e-9);
        }

    double mass = 0.0;
    for (const tCarBodyPart* p : {&car.PartA, &car.PartB})
        mass += p->Body.mass + p->TrimLoads.mass + p->VhclLoads.mass;
    for (int k = 0; k < 4; k++)
        mass += corner(k)->carrier.mass;
    for (int b : Cab.mounts)
        mass += car.Mount[b].RelBody.mass + car.Mount[b].TrimLoad.mass + car.Mount[b].Load.mass;
    EXPECT_NEAR(car.A[0][0], mass, 1e-12 * mass);
    EXPECT_EQ(car.A[1][1], car.A[0][0]);
    EXPECT_EQ(car.A[2][2], car.A[0][0]);

    std::vector<std::pair<int, int>> zeros = {{1, 0}, {2, 0}, {2, 1}, {5, 2}};
    for (int i = 6; i < 10; i++)
        for (int j = 6; j < i; j++)
            zeros.push_back({i, j});          /* corner - corner */
    for (int i = 10; i < 20; i++)
        for (int j = 6; j < 10; j++)
            zeros.push_back({i, j});          /* mounted body - corner */
    for (int i = 15; i < 20; i++)
        for (int j = 10; j < 15; j++)
            zeros.push_back({i, j});          /* platform - cab */
    for (const auto& z : zeros) {
        EXPECT_EQ(car.A[z.first][z.second], 0.0) << z.first << "," << z.second;
        EXPECT_FALSE(std::signbit(car.A[z.first][z.second])) << z.first << "," << z.second;
    }
}

TEST(VhclCarCab, LoadsReachOnlyTheirRows)
{
    weightsOnly(Cab);
    std::fill(car.Fr1.r_zyx, car.Fr1.r_zyx + 3, 0.0);   /* Fr1 axes are Fr0 axes */
    tMount& cab = car.Mount[MOUNT_CAB];
    const double t[3] = {0.03, -0.02, 0.04};
    std::fill(cab.t, cab.t + 3, 0.0);
    ASSERT_NE(cab.rx, 0.0);
    const std::vector<double> base = rightSide(Cab);

    corner(0)->GenFrc[0] = 1.0;
    expectChange(base, rightSide(Cab), {{6, 1.0}}, "1 N on front-left q0");
    corner(0)->GenFrc[0] = 0.0;

    MountTest_SetGenFrc(&cab, 0, 1.0);
    expectChange(base, rightSide(Cab), {{10, 1.0}}, "cab Frc_X, no displacement");

    /* displaced, the pair's lever t turns the car body: t x (1, 0, 0) */
    set3(cab.t, t);
    const std::vector<double> displaced = [&] {
        MountTest_SetGenFrc(&cab, 0, 0.0);
        return rightSide(Cab);
    }();
    MountTest_SetGenFrc(&cab, 0, 1.0);
    expectChange(displaced, rightSide(Cab), {{10, 1.0}, {4, t[2]}, {5, -t[1]}},
                 "cab Frc_X, displaced");
    MountTest_SetGenFrc(&cab, 0, 0.0);

    MountTest_SetGenFrc(&cab, 4, 70.0);
    expectChange(displaced, rightSide(Cab), {{14, 70.0 * std::cos(cab.rx)}}, "cab Trq_Y");
}

TEST(VhclCarCab, AnInactiveMountedBodyIsStillSolved)
{
    for (int inactive : {MOUNT_PLF, MOUNT_CAB}) {
        weightsOnly(Cab);
        tMount& mt = car.Mount[inactive];
        const double J[3] = {0.5, 0.1, 1.0};
        MountTest_Placeholder(&mt);
        set3(mt.JointPos, J);
        mt.t[2] = 0.01;
        mt.rx = 0.1;
        mt.ry = -0.05;
        solve(Cab);
        std::vector<double> qpp = solvedQpp(Cab.mounts);
        for (int i = 0; i < 20; i++)
            EXPECT_NEAR(qpp[i], i == 2 ? -G : 0.0, 1e-9) << "inactive " << inactive << ", row " << i;

        /* with the car pushed about, still finite */
        corner(1)->Frc2C_2[2] = 5000.0;
        corner(2)->Trq2C_2[0] = 300.0;
        car.Fr1.rv_zyx[0] = 0.4;
        solve(Cab);
        qpp = solvedQpp(Cab.mounts);
        for (int i = 0; i < 20; i++)
            EXPECT_TRUE(std::isfinite(qpp[i])) << "inactive " << inactive << ", row " << i;
        for (int i = 0; i < 3; i++)
            EXPECT_TRUE(std::isfinite(mt.Frame.a_0[i]) && std::isfinite(mt.Frame.alpha_0[i]));
    }
}

TEST(VhclCarCab, EulerSingularityGivesNoSilentNonFiniteState)
{
    firstState(Cab);
    car.Fr1.r_zyx[1] = PI / 2;
    solve(Cab);
    for (double q : solvedQpp(Cab.mounts))
        EXPECT_TRUE(std::isfinite(q)) << q;
}

TEST(VhclCarCab, KeepsVariantCarsKinematicsAndRotation)
{
    static tCarPriv viaCar;
    firstState(Cab);
    Vhcl_Car_MV_Kin_Calc();
    viaCar = car;
    Vhcl_CarCab_MV_Kin_Calc();
    auto same = [](const tBodyFrame& a, const tBodyFrame& b) {
        return std::memcmp(a.t_0, b.t_0, sizeof a.t_0) == 0
            && std::memcmp(a.v_0, b.v_0, sizeof a.v_0) == 0
            && std::memcmp(a.omega_0, b.omega_0, sizeof a.omega_0) == 0
            && std::memcmp(a.Tr2Fr0, b.Tr2Fr0, sizeof a.Tr2Fr0) == 0;
    };
    EXPECT_TRUE(same(car.Fr1, viaCar.Fr1));
    EXPECT_TRUE(same(car.Fr1B, viaCar.Fr1B));
    const tSuspCorner* kept[4] = {&viaCar.AxleF.Main, &viaCar.AxleF.Opp, &viaCar.AxleR.Main,
                                  &viaCar.AxleR.Opp};
    for (int k = 0; k < 4; k++)
        EXPECT_TRUE(same(corner(k)->frame, kept[k]->frame)) << "corner " << k;

    std::fill(car.Fr1.r_zyx, car.Fr1.r_zyx + 3, 0.0);
    Vhcl_CarCab_MV_Fr1_Tr2Fr0_Calc();
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(car.Fr1.Tr2Fr0[i], i % 4 == 0 ? 1.0 : 0.0);
    car.Fr1.r_zyx[2] = PI / 2;
    Vhcl_CarCab_MV_Fr1_Tr2Fr0_Calc();
    const double want[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(car.Fr1.Tr2Fr0[i], want[i], 1e-15) << i;
}

} // namespace
