/* The drawbar trailers' equations of motion against the sympy reference (kane_trailer.py), their
 * structure, the locality of their inputs and the cases whose answer is known exactly. */
#include "vehicle/generated/tests/TrailerEqFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/* Named, not anonymous: the test files are compiled as one unit. */
namespace trldrw {

using vhclfix::G;
using vhclfix::maxAbs;
using vhclfix::set3;

using trlfix::expectClose;
using trlfix::expectMatchesState;
using trlfix::forEachState;
using trlfix::loadState;
using trlfix::Ref;
using trlfix::run;
using trlfix::solved;
using trlfix::Variant;

const Variant Drawbar2 = {"Drawbar2Axle", "kane_trailer_drawbar2.txt", 4,
                          Trailer_Drawbar2Axle_MV_Kin_Calc, Trailer_Drawbar2Axle_MV_Dyn_Calc,
                          Trailer_Drawbar2Axle_MV_Fr1_Tr2Fr0_Calc, true};
const Variant Drawbar3 = {"Drawbar3Axle", "kane_trailer_drawbar3.txt", 6,
                          Trailer_Drawbar3Axle_MV_Kin_Calc, Trailer_Drawbar3Axle_MV_Dyn_Calc,
                          Trailer_Drawbar3Axle_MV_Fr1_Tr2Fr0_Calc, true};
const Variant* const Drawbars[] = {&Drawbar2, &Drawbar3};

std::string where(const Variant& var, int state)
{
    return std::string(var.name) + " state " + std::to_string(state);
}

double totalMass(const tTrailerModel& tr, const Variant& var)
{
    double m = tr.Body.mass + tr.TrimLoad.mass + tr.Load.mass + tr.Pvt.Mass.mass + tr.Drw.Mass.mass;
    for (int k = 0; k < var.nCorner; k++)
        m += tr.Corner[k]->carrier.mass;
    return m;
}

TEST(TrailerDrawbar, MatchesTheKaneReference)
{
    for (const Variant* var : Drawbars) {
        const int n = var->rows();
        EXPECT_EQ(n, var == &Drawbar2 ? 12 : 14);
        const int states = forEachState(*var, [&](int state, const Ref& ref) {
            run(*var);
            const std::string at = where(*var, state);
            expectMatchesState(*var, ref, at);
            expectClose(trailer.Pvt.Tr2Fr0, ref.joints, 0, 9, at + " Pvt.Tr2Fr0");
            expectClose(trailer.Drw.Tr2Fr0, ref.joints, 9, 9, at + " Drw.Tr2Fr0");
        });
        EXPECT_GE(states, 5) << var->name;
    }
}

/* With every angle zero the three rotations are the unit matrix. */
TEST(TrailerDrawbar, ZeroAnglesGiveUnitRotations)
{
    for (const Variant* var : Drawbars) {
        forEachState(*var, [&](int state, const Ref&) {
            std::fill(trailer.Fr1.r_zyx, trailer.Fr1.r_zyx + 3, 0.0);
            trailer.Pvt.rz = 0.0;
            trailer.Drw.ry = 0.0;
            var->kin(&trailer);
            for (const double* R : {trailer.Fr1.Tr2Fr0, trailer.Pvt.Tr2Fr0, trailer.Drw.Tr2Fr0})
                for (int i = 0; i < 9; i++)
                    EXPECT_EQ(R[i], i % 4 == 0 ? 1.0 : 0.0) << where(*var, state) << " R" << i;
        });
    }
}

/* The entries zero by structure are stored as exact zeros in every state; the drawbar's mass
 * acts at the hinge, so it reaches rows 0 to 6 but not row 7, and its centre of mass B alone. */
TEST(TrailerDrawbar, StructureOfTheMassMatrix)
{
    for (const Variant* var : Drawbars) {
        const int n = var->rows();
        forEachState(*var, [&](int state, const Ref&) {
            const std::string at = where(*var, state);
            run(*var);
            const double m = totalMass(trailer, *var);
            EXPECT_NEAR(trailer.A[0][0], m, 1e-12 * m) << at;
            EXPECT_EQ(trailer.A[1][1], trailer.A[0][0]) << at;
            EXPECT_EQ(trailer.A[2][2], trailer.A[0][0]) << at;
            std::vector<std::pair<int, int>> zeros = {{1, 0}, {2, 0}, {2, 1}, {5, 2}, {7, 0},
                                                      {7, 1}, {7, 2}, {8, 7}, {9, 7}, {9, 8}};
            for (int i = 10; i < n; i++)
                for (int j = 6; j < i; j++)
                    zeros.emplace_back(i, j);
            for (const auto& [i, j] : zeros)
                EXPECT_EQ(trailer.A[i][j], 0.0) << at << " A(" << i << "," << j << ")";

            auto base = std::make_unique<tTrailerModel>(trailer);
            trailer.Drw.Mass.mass *= 1.7;
            run(*var);
            for (int i = 0; i < n; i++)
                for (int j = 0; j <= i; j++) {
                    const bool moves = i <= 6 && (j <= 2 || (i >= 3 && j >= 3)) && !(i == 5 && j == 2);
                    if (i == 7 || !moves || (i < 3 && i != j)) {
                        EXPECT_EQ(trailer.A[i][j], base->A[i][j]) << at << " A(" << i << "," << j << ")";
                    } else {
                        EXPECT_NE(trailer.A[i][j], base->A[i][j]) << at << " A(" << i << "," << j << ")";
                    }
                }
            trailer.Drw.Mass.mass = base->Drw.Mass.mass;

            trailer.Drw.Mass.pos[0] += 0.3;
            trailer.Drw.Mass.pos[2] -= 0.1;
            run(*var);
            for (int i = 0; i < n; i++)
                for (int j = 0; j <= i; j++)
                    EXPECT_EQ(trailer.A[i][j], base->A[i][j]) << at << " A(" << i << "," << j << ")";
            EXPECT_NE(trailer.B[7], base->B[7]) << at;
        });
    }
}

/* Every speed, corner bias, load, joint torque and generalized force taken away, every weight
 * mass times -g. */
void restAt(const Variant& var)
{
    tTrailerModel& tr = trailer;
    for (double* f : {tr.Fr1.v_0, tr.Fr1.rv_zyx, tr.Hitch.Frc2Tr_0, tr.Hitch.Trq2Tr_0,
                      tr.Hitch2.Frc2Tr_0, tr.Hitch2.Trq2Tr_0, tr.Aero.IF.Frc_1, tr.Aero.IF.Trq_1,
                      tr.Virtual.FrcTot_1, tr.Virtual.TrqTot_1})
        std::fill(f, f + 3, 0.0);
    tr.Pvt.rzv = tr.Drw.ryv = tr.Pvt.Trq = tr.Drw.Trq = 0.0;
    for (tMassBody* b : {&tr.Body, &tr.TrimLoad, &tr.Load, &tr.Pvt.Mass, &tr.Drw.Mass})
        b->weight = -G * b->mass;
    for (int k = 0; k < var.nCorner; k++) {
        tSuspCorner* c = tr.Corner[k];
        c->q[1] = 0.0;
        std::fill(std::begin(c->eqIn.bias), std::end(c->eqIn.bias), 0.0);
        std::fill(c->Frc2C_2, c->Frc2C_2 + 3, 0.0);
        std::fill(c->Trq2C_2, c->Trq2C_2 + 3, 0.0);
        c->GenFrc[0] = 0.0;
        c->carrier.weight = -G * c->carrier.mass;
    }
}

/* At rest with the joint bodies' centres of mass on their joints the trailer falls freely; with
 * the drawbar's 0.3 m off its hinge its weight turns it about the hinge, since its mass acts at
 * the hinge: no free fall then. */
TEST(TrailerDrawbar, WeightsAtTheJointsGiveFreeFall)
{
    for (const Variant* var : Drawbars) {
        forEachState(*var, [&](int state, const Ref&) {
            const std::string at = where(*var, state);
            restAt(*var);
            std::fill(trailer.Pvt.Mass.pos, trailer.Pvt.Mass.pos + 3, 0.0);
            std::fill(trailer.Drw.Mass.pos, trailer.Drw.Mass.pos + 3, 0.0);
            run(*var);
            const std::vector<double> q = solved(trailer, *var);
            for (int i = 0; i < var->rows(); i++)
                EXPECT_NEAR(q[i], i == 2 ? -G : 0.0, 1e-12) << at << " qpp " << i;
            for (int i = 0; i < 3; i++)
                EXPECT_NEAR(trailer.Hitch.a_0[i], i == 2 ? -G : 0.0, 1e-12) << at;

            trailer.Drw.Mass.pos[0] = 0.3;
            run(*var);
            const std::vector<double> off = solved(trailer, *var);
            double turn = 0.0;
            for (int i = 3; i < 8; i++)
                turn = std::max(turn, std::fabs(off[i]));
            EXPECT_GT(turn, 1e-6) << at;
            EXPECT_GT(std::fabs(off[7]), 1e-6) << at;
        });
    }
}

/* Each input reaches only its own rows of B and leaves A alone. */
TEST(TrailerDrawbar, InputsReachOnlyTheirOwnRows)
{
    for (const Variant* var : Drawbars) {
        const int n = var->rows();
        forEachState(*var, [&](int state, const Ref&) {
            const std::string at = where(*var, state);
            run(*var);
            auto base = std::make_unique<tTrailerModel>(trailer);
            auto expectOnlyB = [&](int first, int last, const std::string& what) {
                run(*var);
                for (int i = 0; i < n; i++) {
                    for (int j = 0; j <= i; j++)
                        EXPECT_EQ(trailer.A[i][j], base->A[i][j]) << what << " A(" << i << "," << j << ")";
                    if (i >= first && i <= last) {
                        EXPECT_NE(trailer.B[i], base->B[i]) << what << " B(" << i << ")";
                    } else {
                        EXPECT_EQ(trailer.B[i], base->B[i]) << what << " B(" << i << ")";
                    }
                }
            };
            trailer.Pvt.Trq += 321.0;
            expectOnlyB(6, 6, at + " Pvt.Trq");
            trailer.Pvt.Trq = base->Pvt.Trq;
            trailer.Drw.Trq -= 123.0;
            expectOnlyB(7, 7, at + " Drw.Trq");
            trailer.Drw.Trq = base->Drw.Trq;
            for (int k = 0; k < var->nCorner; k++) {
                /* the copy's corner table points into trailer: keep the value itself */
                double& Q = trailer.Corner[k]->GenFrc[0];
                const double keep = Q;
                Q += 1234.5;
                expectOnlyB(8 + k, 8 + k, at + " corner " + std::to_string(k));
                Q = keep;
            }
            trailer.Hitch.Trq2Tr_0[0] += 400.0;
            trailer.Hitch.Trq2Tr_0[1] -= 300.0;
            trailer.Hitch.Trq2Tr_0[2] += 200.0;
            expectOnlyB(3, 7, at + " hitch torque");
            set3(trailer.Hitch.Trq2Tr_0, base->Hitch.Trq2Tr_0);

            /* along the line from the hinge through the force point: no moment about the hinge */
            const double* p = trailer.Hitch.FrcPoint_1;
            const double* R3 = trailer.Drw.Tr2Fr0;
            for (int i = 0; i < 3; i++)
                trailer.Hitch.Frc2Tr_0[i] += 2e3 * (R3[3 * i] * p[0] + R3[3 * i + 1] * p[1] + R3[3 * i + 2] * p[2]);
            run(*var);
            EXPECT_NEAR(trailer.B[7], base->B[7], 1e-9 * std::max(1.0, maxAbs(base->B, n))) << at;
            EXPECT_NE(trailer.B[0], base->B[0]) << at;
            for (int i = 8; i < n; i++)
                EXPECT_EQ(trailer.B[i], base->B[i]) << at << " B(" << i << ")";
        });
    }
}

/* Three axles: ML and MR given the inputs of RL and RR give the same rows and accelerations. */
TEST(TrailerDrawbar, ThreeAxleMiddleCornersMatchTheRear)
{
    forEachState(Drawbar3, [&](int state, const Ref&) {
        const std::string at = where(Drawbar3, state);
        tTrailerModel& tr = trailer;
        for (int k = 0; k < 2; k++) {
            tSuspCorner* c = tr.Corner[4 + k];
            const tBodyFrame keep = c->frame;
            *c = *tr.Corner[2 + k];
            c->frame = keep;
        }
        run(Drawbar3);
        const std::vector<double> q = solved(tr, Drawbar3);
        for (int k = 0; k < 2; k++) {
            for (int j = 0; j < 6; j++)
                EXPECT_EQ(tr.A[12 + k][j], tr.A[10 + k][j]) << at << " row " << 12 + k << " col " << j;
            EXPECT_EQ(tr.A[12 + k][12 + k], tr.A[10 + k][10 + k]) << at;
            EXPECT_EQ(tr.B[12 + k], tr.B[10 + k]) << at;
            EXPECT_NEAR(q[12 + k], q[10 + k], 1e-12 * maxAbs(q.data(), q.size())) << at;
        }
    });
}

/* What Dyn leaves and does not read: NaN in the acceleration fields changes nothing, a second
 * Dyn repeats the first bit for bit, and the stored system is the one solved. */
TEST(TrailerDrawbar, DynamicsKeepsTheStorageContract)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Variant* var : Drawbars) {
        const int n = var->rows();
        forEachState(*var, [&](int state, const Ref&) {
            const std::string at = where(*var, state);
            tTrailerModel& tr = trailer;
            var->kin(&trailer);
            for (double* f : {tr.Fr1.a_0, tr.Fr1.ra_zyx, tr.Fr1.alpha_0, tr.Hitch.a_0, tr.Hitch2.a_0})
                std::fill(f, f + 3, nan);
            tr.Pvt.rza = tr.Drw.rya = nan;
            for (int k = 0; k < var->nCorner; k++)
                tr.Corner[k]->q[2] = nan;
            var->dyn(&trailer);
            auto first = std::make_unique<tTrailerModel>(trailer);
            var->dyn(&trailer);
            EXPECT_EQ(std::memcmp(first.get(), &trailer, sizeof trailer), 0) << at;
            const std::vector<double> q = solved(tr, *var);
            const double scale = maxAbs(tr.B, n);
            for (int i = 0; i < n; i++) {
                double Aq = 0.0;
                for (int j = 0; j < n; j++)
                    Aq += (j <= i ? tr.A[i][j] : tr.A[j][i]) * q[j];
                EXPECT_NEAR(Aq, tr.B[i], 1e-12 * scale) << at << " row " << i;
            }
        });
    }
}

} // namespace trldrw
