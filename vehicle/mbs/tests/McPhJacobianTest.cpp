/*
 * The frozen bushing Jacobians of the McPherson equations. The projections J_b come from the
 * right side itself (column a of J_bᵀ is the change of B under a unit force component a of
 * bushing b), and the loaded entries from central differences of the bushings' share of B
 * minus the same differences with every bushing force frozen.
 */
#include "McPhFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace mcph_jac {

constexpr int NQ = SUSP_MCPHERSON_NQ;
constexpr int NB = 10;

tSuspMBS_Bush* bush(tSuspMBS_McPherson* m, int k)
{
    return reinterpret_cast<tSuspMBS_Bush*>(reinterpret_cast<char*>(m) +
                                            Susp_McPherson_Descr()->bush[k].bush);
}
tSuspMBS_Pnt* point(tSuspMBS_McPherson* m, int off)
{
    return reinterpret_cast<tSuspMBS_Pnt*>(reinterpret_cast<char*>(m) + off);
}

/* linear bushings with random stiffness and damping, no rotational part */
void setBushings(tSuspMBS_McPherson* m, std::mt19937& rng, bool loaded)
{
    std::uniform_real_distribution<double> C(1e4, 5e5), K(50.0, 2e3), L(-0.004, 0.004);
    for (int k = 0; k < NB; k++) {
        tSuspMBS_Bush* b = bush(m, k);
        b->WithRot = 0;
        for (int a = 0; a < 3; a++) {
            b->Dir[a].IsMap = 0;
            b->Dir[a].c = C(rng);
            b->k[a] = K(rng);
            b->Length0[a] = loaded ? L(rng) : 0.0;
            b->Frc[a] = b->Trq[a] = 0.0;
        }
    }
}

/* B with h 0 (no implicit terms) and the bushing forces as they stand */
std::vector<double> rightSide(tSuspMBS_McPherson* m)
{
    Susp_McPherson_MV_Dyn_Calc(m, 0.0, 1.0);
    return std::vector<double>(m->B, m->B + NQ);
}

/* the bushings' translational share of B at the record's q: forces from the bushing routine,
 * or the frozen forces given */
std::vector<double> bushShare(tSuspMBS_McPherson* m, const std::vector<double>* frozen)
{
    Susp_McPherson_MV_Kin_Calc(m);
    const tMbsDescr* d = Susp_McPherson_Descr();
    for (int k = 0; k < NB; k++) {
        tSuspMBS_Bush* b = bush(m, k);
        if (frozen)
            for (int a = 0; a < 3; a++)
                b->Frc[a] = (*frozen)[3 * k + a];
        else
            SuspMBS_BushFrc(b, point(m, d->bush[k].point1), point(m, d->bush[k].point2), 0.0);
    }
    std::vector<double> with = rightSide(m);
    std::vector<double> f(3 * NB);
    for (int k = 0; k < NB; k++)
        for (int a = 0; a < 3; a++) {
            f[3 * k + a] = bush(m, k)->Frc[a];
            bush(m, k)->Frc[a] = 0.0;
        }
    const std::vector<double> without = rightSide(m);
    for (int k = 0; k < NB; k++)
        for (int a = 0; a < 3; a++)
            bush(m, k)->Frc[a] = f[3 * k + a];
    for (int i = 0; i < NQ; i++)
        with[i] -= without[i];
    return with;
}

/* J[k][a][i] from unit forces through the right side at the record's state */
std::vector<double> projections(tSuspMBS_McPherson* m)
{
    Susp_McPherson_MV_Kin_Calc(m);
    std::vector<double> J(NB * 3 * NQ);
    for (int k = 0; k < NB; k++)
        for (int a = 0; a < 3; a++) {
            for (int kk = 0; kk < NB; kk++)
                for (int c = 0; c < 3; c++)
                    bush(m, kk)->Frc[c] = 0.0;
            const std::vector<double> b0 = rightSide(m);
            bush(m, k)->Frc[a] = 1.0;
            const std::vector<double> b1 = rightSide(m);
            bush(m, k)->Frc[a] = 0.0;
            for (int i = 0; i < NQ; i++)
                J[(k * 3 + a) * NQ + i] = b1[i] - b0[i];
        }
    return J;
}

double& Q(double* M, int i, int j) { return M[i * NQ + j]; }

TEST(McPhJacobian, DesignStateIsTheBushingStiffnessOnThePattern)
{
    auto m = McPh_New();
    std::mt19937 rng(35106);
    setBushings(m.get(), rng, false);
    McPh_ZeroLoads(m.get());
    const std::vector<double> J = projections(m.get());
    std::vector<double> wantQ(NQ * NQ, 0.0), wantP(NQ * NQ, 0.0);
    std::vector<bool> foot(NQ * NQ, false);
    for (int k = 0; k < NB; k++)
        for (int i = 0; i < NQ; i++)
            for (int j = 0; j <= i; j++)
                for (int a = 0; a < 3; a++) {
                    const double p = J[(k * 3 + a) * NQ + i] * J[(k * 3 + a) * NQ + j];
                    wantQ[i * NQ + j] -= bush(m.get(), k)->Dir[a].c * p;
                    wantP[i * NQ + j] -= bush(m.get(), k)->k[a] * p;
                    if (J[(k * 3 + a) * NQ + i] != 0.0 || J[(k * 3 + a) * NQ + j] != 0.0)
                        foot[i * NQ + j] = foot[i * NQ + j] || ((J[(k * 3) * NQ + i] != 0 ||
                            J[(k * 3 + 1) * NQ + i] != 0 || J[(k * 3 + 2) * NQ + i] != 0) &&
                            (J[(k * 3) * NQ + j] != 0 || J[(k * 3 + 1) * NQ + j] != 0 ||
                             J[(k * 3 + 2) * NQ + j] != 0));
                }
    for (int e = 0; e < NQ * NQ; e++)
        m->dQdq[e] = m->dQdqp[e] = 0.0;
    Susp_McPherson_MV_Init_Calc(m.get());
    const tMbsPlan* p = Susp_McPherson_Plan();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->nPattern, 182);
    double scale = 0.0;
    for (double v : wantQ)
        scale = std::fmax(scale, std::fabs(v));
    int nonZero = 0;
    for (int i = 0; i < NQ; i++)
        for (int j = 0; j < NQ; j++) {
            if (j > i) {
                EXPECT_EQ(Q(m->dQdq, i, j), 0.0);
                EXPECT_EQ(Q(m->dQdqp, i, j), 0.0);
                continue;
            }
            EXPECT_NEAR(Q(m->dQdq, i, j), wantQ[i * NQ + j], 1e-12 * scale) << i << "," << j;
            EXPECT_NEAR(Q(m->dQdqp, i, j), wantP[i * NQ + j], 1e-12 * scale) << i << "," << j;
            if (!p->inPattern[i][j] || !foot[i * NQ + j]) {
                EXPECT_EQ(Q(m->dQdq, i, j), 0.0) << i << "," << j;
            }
            nonZero += Q(m->dQdq, i, j) != 0.0;
        }
    EXPECT_GT(nonZero, 100);
    for (int i = 0; i < NQ; i++)
        EXPECT_LE(Q(m->dQdq, i, i), 0.0);

    /* damping, free lengths, rotational values and masses change no dQdq entry */
    std::vector<double> first(m->dQdq, m->dQdq + NQ * NQ);
    for (int k = 0; k < NB; k++) {
        tSuspMBS_Bush* b = bush(m.get(), k);
        for (int a = 0; a < 3; a++) {
            b->k[a] *= 3.0;
            b->Length0[a] = 0.001 * (a + 1);
            b->cT[a] = 100.0;
            b->kT[a] = 5.0;
        }
    }
    McPh_SetMasses(m.get(), 2.0);
    /* the top mounts' vehicle points: the axes are the vehicle's, no frame turns */
    m->Vhcl2DampL.pDesign[0] += 0.01;
    m->Vhcl2DampR.pDesign[2] -= 0.02;
    Susp_McPherson_MV_Init_Calc(m.get());
    for (int e = 0; e < NQ * NQ; e++)
        EXPECT_EQ(m->dQdq[e], first[e]) << e;
    /* a second call gives the same; zero stiffness and damping give zeros */
    Susp_McPherson_MV_Init_Calc(m.get());
    for (int e = 0; e < NQ * NQ; e++)
        EXPECT_EQ(m->dQdq[e], first[e]) << e;
    for (int k = 0; k < NB; k++)
        for (int a = 0; a < 3; a++)
            bush(m.get(), k)->Dir[a].c = bush(m.get(), k)->k[a] = 0.0;
    Susp_McPherson_MV_Init_Calc(m.get());
    for (int e = 0; e < NQ * NQ; e++) {
        EXPECT_EQ(m->dQdq[e], 0.0) << e;
        EXPECT_EQ(m->dQdqp[e], 0.0) << e;
    }
}

TEST(McPhJacobian, LoadedStatesMatchTheFrozenProjectionDifference)
{
    std::mt19937 rng(35107);
    for (int trial = 0; trial < 3; trial++) {
        auto m = McPh_New();
        /* the first state at rest, the others moving (the velocity terms) */
        McPh_RandomState(m.get(), rng, 0.05, trial == 0 ? 0.0 : 0.5);
        if (trial == 0)
            m->StrRack.v_y = 0.0;
        McPh_ZeroLoads(m.get());
        setBushings(m.get(), rng, true);
        const std::vector<double> f0 = [&] {
            bushShare(m.get(), nullptr);
            std::vector<double> f(3 * NB);
            for (int k = 0; k < NB; k++)
                for (int a = 0; a < 3; a++)
                    f[3 * k + a] = bush(m.get(), k)->Frc[a];
            return f;
        }();
        Susp_McPherson_MV_Init_Calc(m.get());
        const tMbsPlan* p = Susp_McPherson_Plan();
        const double h = 1e-6;
        double maxDiff = 0.0, scale = 0.0;
        double plain88 = 0.0, plain16_0 = 0.0;
        for (int j = 0; j < NQ; j++) {
            const double q0 = *m->qRef[j];
            *m->qRef[j] = q0 + h;
            const std::vector<double> bp = bushShare(m.get(), nullptr), fp = bushShare(m.get(), &f0);
            *m->qRef[j] = q0 - h;
            const std::vector<double> bm = bushShare(m.get(), nullptr), fm = bushShare(m.get(), &f0);
            *m->qRef[j] = q0;
            for (int i = j; i < NQ; i++) {
                const double want = ((bp[i] - bm[i]) - (fp[i] - fm[i])) / (2 * h);
                const double got = p->inPattern[i][j] ? Q(m->dQdq, i, j) : 0.0;
                maxDiff = std::fmax(maxDiff, std::fabs(got - want));
                scale = std::fmax(scale, std::fabs(want));
                if (i == 8 && j == 8)
                    plain88 = (bp[i] - bm[i]) / (2 * h);
                if (i == 16 && j == 0)
                    plain16_0 = (bp[i] - bm[i]) / (2 * h);
            }
        }
        EXPECT_LT(maxDiff, 1e-6 * scale) << trial;
        EXPECT_NEAR(Q(m->dQdq, 8, 8), plain88, 1e-6 * std::fabs(plain88));
        /* the loaded top mount's projection changes with the damper travel: left out */
        EXPECT_GT(std::fabs(Q(m->dQdq, 16, 0) - plain16_0), 1e-6 * scale);

        /* dQdqp: the central difference of the damping share by qp */
        for (int j = 0; j < NQ; j++) {
            const double v0 = *m->qpRef[j];
            *m->qpRef[j] = v0 + h;
            const std::vector<double> bp = bushShare(m.get(), nullptr);
            *m->qpRef[j] = v0 - h;
            const std::vector<double> bm = bushShare(m.get(), nullptr);
            *m->qpRef[j] = v0;
            for (int i = j; i < NQ; i++) {
                const double want = (bp[i] - bm[i]) / (2 * h);
                const double got = p->inPattern[i][j] ? Q(m->dQdqp, i, j) : 0.0;
                EXPECT_NEAR(got, want, 1e-6 * std::fmax(1.0, std::fabs(want))) << i << "," << j;
            }
        }
    }
}

} // namespace mcph_jac
