/* The semi-trailers' equations of motion against the sympy reference
 * (kane_trailer.py) and the cases whose answer is known exactly. */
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
namespace trlsemi {

using vhclfix::G;
using vhclfix::maxAbs;
using vhclfix::nums;
using vhclfix::PathCorner;
using vhclfix::set3;

using trlfix::expectClose;
using trlfix::expectMatchesState;
using trlfix::forEachState;
using trlfix::Ref;
using trlfix::run;
using trlfix::solved;
using trlfix::Variant;
using trlfix::loadState;

// The fields are the name used in failure messages, the reference fixture, the number of corners
// (two per axle), and the Kin, Dyn and rotation-only operations that the tests call as kin, dyn
// and rot. Rows 0..5 belong to the trailer body and row 6 + k to corner k, so this variant has 8
// rows and the three-axle one 12.
const Variant Semi1 = {"Semi1Axle", "kane_trailer_semi1.txt", 2, Trailer_Semi1Axle_MV_Kin_Calc,
                       Trailer_Semi1Axle_MV_Dyn_Calc, Trailer_Semi1Axle_MV_Fr1_Tr2Fr0_Calc};
const Variant Semi2 = {"Semi2Axle", "kane_trailer_semi2.txt", 4, Trailer_Semi2Axle_MV_Kin_Calc,
                       Trailer_Semi2Axle_MV_Dyn_Calc, Trailer_Semi2Axle_MV_Fr1_Tr2Fr0_Calc};
const Variant Semi3 = {"Semi3Axle", "kane_trailer_semi3.txt", 6, Trailer_Semi3Axle_MV_Kin_Calc,
                       Trailer_Semi3Axle_MV_Dyn_Calc, Trailer_Semi3Axle_MV_Fr1_Tr2Fr0_Calc};
const Variant* const Semis[] = {&Semi1, &Semi2, &Semi3};

TEST(TrailerSemi, MatchesTheKaneReference)
{
    // The callback works on the global trailer, which holds the state just loaded, so run must
    // come before the comparison.
    for (const Variant* var : Semis) {
        const int states = forEachState(*var, [&](int state, const Ref& ref) {
            run(*var);
            const std::string at = std::string(var->name) + " state " + std::to_string(state);
            expectMatchesState(*var, ref, at);
        });
        // The count guards against an empty or shortened fixture: with no states the callback
        // would not run and the test would pass without comparing anything.
        EXPECT_GE(states, 5) << var->name;
    }
}

/* The translational block is the total mass times the unit matrix, and the entries that are zero
 * by structure are stored as exact zeros, in every state. */
TEST(TrailerSemi, StructuralEntriesAreExact)
{
    for (const Variant* var : Semis) {
        forEachState(*var, [&](int state, const Ref&) {
            run(*var);
            // The reference mass is summed here from the inputs, independently of Dyn. It takes in
            // the carriers of this variant's corners only; a corner beyond nCorner must not add to
            // the matrix.
            double mass = trailer.Body.mass + trailer.TrimLoad.mass + trailer.Load.mass;
            for (int k = 0; k < var->nCorner; k++)
                mass += trailer.Corner[k]->carrier.mass;
            const std::string at = std::string(var->name) + " state " + std::to_string(state);
            // The first diagonal entry gets a rounding tolerance because Dyn may add the masses in
            // another order. The other two must equal it exactly, as all three hold the same sum.
            EXPECT_NEAR(trailer.A[0][0], mass, 1e-12 * mass) << at;
            EXPECT_EQ(trailer.A[1][1], trailer.A[0][0]) << at;
            EXPECT_EQ(trailer.A[2][2], trailer.A[0][0]) << at;
            // Row 5 belongs to the angle r_zyx[2], a turn about the vertical axis. Such a turn
            // moves no point up or down, so it has no coupling with row 2.
            std::vector<std::pair<int, int>> zeros = {{1, 0}, {2, 0}, {2, 1}, {5, 2}};
            // Two different corner coordinates do not couple, so the block from row 6 on is
            // diagonal. One axle adds the single pair (7,6); three axles add 15 pairs.
            for (int i = 6; i < var->rows(); i++)
                for (int j = 6; j < i; j++)
                    zeros.emplace_back(i, j);
            for (const auto& [i, j] : zeros) {
                EXPECT_EQ(trailer.A[i][j], 0.0) << at << " A(" << i << "," << j << ")";
                // -0.0 compares equal to 0.0, so the comparison above would let it pass; the sign
                // bit tells them apart.
                EXPECT_FALSE(std::signbit(trailer.A[i][j])) << at << " A(" << i << "," << j << ")";
            }
        });
    }
}

/* What Dyn leaves of A and B and what it does not read: the upper triangle and the rows beyond
 * the variant's keep a sentinel, NaN in the acceleration fields changes nothing, a second Dyn
 * repeats the first bit for bit, and the stored system is the one solved. */
TEST(TrailerSemi, DynamicsKeepsTheStorageContract)
{
    // The sentinel has to be a finite number: NaN is unequal to itself, so an untouched entry
    // could not be recognized with EXPECT_EQ.
    const double sentinel = -7.25e77;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Variant* var : Semis) {
        const int n = var->rows();
        forEachState(*var, [&](int state, const Ref&) {
            const std::string at = std::string(var->name) + " state " + std::to_string(state);
            // The fill comes before kin, so a stray write to A or B by either operation shows up
            // in the checks below.
            for (auto& row : trailer.A)
                std::fill(std::begin(row), std::end(row), sentinel);
            std::fill(std::begin(trailer.B), std::end(trailer.B), sentinel);
            var->kin(&trailer);
            tTrailerModel& tr = trailer;
            // NaN spreads through arithmetic, so an acceleration that entered a sum or product in
            // Dyn would make entries of A or B NaN, and the solution with them. The fill must
            // follow kin and precede dyn.
            for (double* f : {tr.Fr1.a_0, tr.Fr1.ra_zyx, tr.Fr1.alpha_0, tr.Hitch.a_0,
                              tr.Hitch2.a_0})
                std::fill(f, f + 3, nan);
            for (int k = 0; k < var->nCorner; k++) {
                // q holds the corner's coordinate, its speed and its acceleration in that order;
                // just the last is spoiled, as Dyn needs the other two.
                tr.Corner[k]->q[2] = nan;
                std::fill(tr.Corner[k]->frame.a_0, tr.Corner[k]->frame.a_0 + 3, nan);
                std::fill(tr.Corner[k]->frame.alpha_0, tr.Corner[k]->frame.alpha_0 + 3, nan);
            }
            var->dyn(&trailer);
            for (int i = 0; i < TRAILER_NROWS; i++) {
                for (int j = 0; j < TRAILER_NROWS; j++) {
                    // For the one-axle variant n is 8: A(3,5) lies above the diagonal and A(9,2)
                    // beyond the last row, so both must still hold the sentinel.
                    if (i >= n || j > i) {
                        EXPECT_EQ(tr.A[i][j], sentinel) << at << " A(" << i << "," << j << ")";
                    }
                }
                if (i >= n) {
                    EXPECT_EQ(tr.B[i], sentinel) << at << " B(" << i << ")";
                }
            }
            // The second call starts with the first call's results in A and B, so a term added to
            // the old content instead of overwriting it would show. The comparison is by bytes
            // because the NaNs planted above would fail an == test.
            auto first = std::make_unique<tTrailerModel>(trailer);
            var->dyn(&trailer);
            EXPECT_EQ(std::memcmp(first.get(), &trailer, sizeof trailer), 0) << at;

            const std::vector<double> q = solved(tr, *var);
            for (double x : q)
                ASSERT_TRUE(std::isfinite(x)) << at;
            // One scale serves all rows, the largest entry of B. A row whose own right side is
            // near zero still carries rounding from large terms that cancel.
            double scale = 0.0;
            for (int i = 0; i < n; i++)
                scale = std::max(scale, std::fabs(tr.B[i]));
            for (int i = 0; i < n; i++) {
                double Aq = 0.0;
                // Only the lower triangle is stored, so a column right of the diagonal is read
                // from its mirror entry: row 2, column 4 comes from A[4][2]. Reading A[2][4] would
                // pick up the sentinel.
                for (int j = 0; j < n; j++)
                    Aq += (j <= i ? tr.A[i][j] : tr.A[j][i]) * q[j];
                EXPECT_NEAR(Aq, tr.B[i], 1e-12 * scale) << at << " row " << i;
            }
        });
    }
}

/* Every speed, corner bias, load and generalized force taken away and every weight mass times
 * -g: the trailer falls freely whatever its lever arms and angles. */
void restAt(const Variant& var)
{
    // This changes inputs in the global trailer and leaves A, B and the frames as they were, so
    // run has to follow. Masses, inertias, angles, lever arms and the corner coordinates q[0] stay
    // as loaded.
    tTrailerModel& tr = trailer;
    for (double* f : {tr.Fr1.v_0, tr.Fr1.rv_zyx, tr.Hitch.Frc2Tr_0, tr.Hitch.Trq2Tr_0,
                      tr.Hitch2.Frc2Tr_0, tr.Hitch2.Trq2Tr_0, tr.Aero.IF.Frc_1, tr.Aero.IF.Trq_1,
                      tr.Virtual.FrcTot_1, tr.Virtual.TrqTot_1})
        std::fill(f, f + 3, 0.0);
    // A weight is a signed force along the vertical axis, negative downwards. It is set apart from
    // the mass, so it must be made to match here for the exact answer to hold.
    for (tMassBody* b : {&tr.Body, &tr.TrimLoad, &tr.Load})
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

// With every weight equal to -G times its mass, B is -G times column 2 of A, so the solution is -G
// in row 2 and zero elsewhere. Row 2 shows it directly: the total mass times qpp[2] equals -G
// times the total mass.
TEST(TrailerSemi, WeightsAloneGiveFreeFall)
{
    for (const Variant* var : Semis) {
        forEachState(*var, [&](int state, const Ref&) {
            restAt(*var);
            run(*var);
            const std::string at = std::string(var->name) + " state " + std::to_string(state);
            const std::vector<double> q = solved(trailer, *var);
            for (int i = 0; i < var->rows(); i++)
                EXPECT_NEAR(q[i], i == 2 ? -G : 0.0, 1e-12) << at << " qpp " << i;
            // Without rotation every point of the trailer has the same acceleration, so both hitch
            // points and all corner frames must show -G along axis 2, however far they lie from
            // the Fr1 origin.
            std::vector<const double*> points = {trailer.Hitch.a_0, trailer.Hitch2.a_0};
            std::vector<const double*> turns = {trailer.Fr1.alpha_0};
            for (int k = 0; k < var->nCorner; k++) {
                points.push_back(trailer.Corner[k]->frame.a_0);
                turns.push_back(trailer.Corner[k]->frame.alpha_0);
            }
            for (const double* a : points)
                for (int i = 0; i < 3; i++)
                    EXPECT_NEAR(a[i], i == 2 ? -G : 0.0, 1e-12) << at << " point axis " << i;
            for (const double* al : turns)
                for (int i = 0; i < 3; i++)
                    EXPECT_NEAR(al[i], 0.0, 1e-12) << at << " angular axis " << i;
        });
    }
}

/* Each input reaches only its own rows: the hitch force's point only the angle rows of B, a
 * corner's generalized force only its own row, the hitch point only the hitch's motion. */
TEST(TrailerSemi, InputsReachOnlyTheirOwnOutputs)
{
    for (const Variant* var : Semis) {
        const int n = var->rows();
        const auto rows = fixtureRows(var->fixture);
        // at is the reading position in the fixture; starting from 0 it picks the first state.
        // loadState also fills ref, which this test does not use.
        size_t at = 0;
        Ref ref;
        loadState(&trailer, rows, at, &ref);
        run(*var);
        // The snapshot is taken after run and so holds outputs as well as inputs. Its Corner
        // entries are pointers that still lead to the live corners, so a corner's old values
        // cannot be read back through base->Corner.
        auto base = std::make_unique<tTrailerModel>(trailer);

        // Reruns the model with the changed input and compares it with the snapshot. The lower
        // triangle of A must be identical, the rows first..last of B, both ends included, must
        // differ, and the other rows must match bit for bit in value.
        auto expectOnlyB = [&](int first, int last, const std::string& what) {
            run(*var);
            for (int i = 0; i < n; i++) {
                for (int j = 0; j <= i; j++)
                    EXPECT_EQ(trailer.A[i][j], base->A[i][j])
                        << what << " A(" << i << "," << j << ")";
                if (i >= first && i <= last) {
                    EXPECT_NE(trailer.B[i], base->B[i]) << what << " B(" << i << ")";
                } else {
                    EXPECT_EQ(trailer.B[i], base->B[i]) << what << " B(" << i << ")";
                }
            }
        };
        // Moving the point where a force acts changes its moment but not the force, so the
        // translational rows 0..2 stay and the angle rows 3..5 change.
        trailer.Hitch.FrcPoint_1[0] += 0.7;
        trailer.Hitch.FrcPoint_1[1] -= 0.4;
        trailer.Hitch.FrcPoint_1[2] += 0.3;
        expectOnlyB(3, 5, std::string(var->name) + " hitch force point");
        // The point must be back before the corners are tried, or rows 3..5 would still differ
        // from the snapshot and fail those checks.
        std::copy(base->Hitch.FrcPoint_1, base->Hitch.FrcPoint_1 + 3, trailer.Hitch.FrcPoint_1);
        for (int k = 0; k < var->nCorner; k++) {
            double& Q = trailer.Corner[k]->GenFrc[0];
            const double keep = Q;
            Q += 1234.5;
            expectOnlyB(6 + k, 6 + k, std::string(var->name) + " corner " + std::to_string(k));
            // The old value is put back from the copy, since subtracting 1234.5 again could leave
            // a rounding difference.
            Q = keep;
        }

        /* the hitch point: nothing but its own position, velocity and acceleration moves */
        trailer.Hitch.pos[0] += 0.5;
        // The shift has no component along axis 1, yet all three components of the outputs are
        // expected to change. That works only for a state with the trailer turned and rotating; at
        // zero angles t_0[1] would stay the same.
        trailer.Hitch.pos[2] -= 0.2;
        run(*var);
        for (int i = 0; i < 3; i++) {
            EXPECT_NE(trailer.Hitch.t_0[i], base->Hitch.t_0[i]) << var->name << " t_0 " << i;
            EXPECT_NE(trailer.Hitch.v_0[i], base->Hitch.v_0[i]) << var->name << " v_0 " << i;
            EXPECT_NE(trailer.Hitch.a_0[i], base->Hitch.a_0[i]) << var->name << " a_0 " << i;
        }
        for (double* f : {trailer.Hitch.pos, trailer.Hitch.t_0, trailer.Hitch.v_0,
                          trailer.Hitch.a_0}) {
            // The field's byte offset inside trailer locates the same field in the snapshot, which
            // is then copied back. What remains must match byte for byte, so a change in any other
            // field, A and B included, fails the test.
            const size_t off = reinterpret_cast<const char*>(f)
                - reinterpret_cast<const char*>(&trailer);
            std::memcpy(f, reinterpret_cast<const char*>(base.get()) + off, 3 * sizeof(double));
        }
        EXPECT_EQ(std::memcmp(base.get(), &trailer, sizeof trailer), 0) << var->name;
    }
}

TEST(TrailerSemi, RotationAtZeroAnglesAndTheRotationOnlyOperation)
{
    for (const Variant* var : Semis) {
        forEachState(*var, [&](int state, const Ref&) {
            const std::string at = std::string(var->name) + " state " + std::to_string(state);
            var->kin(&trailer);
            double R[9];
            std::copy(trailer.Fr1.Tr2Fr0, trailer.Fr1.Tr2Fr0 + 9, R);
            // No entry of a rotation matrix exceeds 1 in size, so a 5.0 left behind reveals an
            // entry that rot did not write.
            std::fill(trailer.Fr1.Tr2Fr0, trailer.Fr1.Tr2Fr0 + 9, 5.0);
            var->rot(&trailer);
            EXPECT_EQ(std::memcmp(R, trailer.Fr1.Tr2Fr0, sizeof R), 0) << at;

            std::fill(trailer.Fr1.r_zyx, trailer.Fr1.r_zyx + 3, 0.0);
            var->kin(&trailer);
            // sin(0) and cos(0) are exact, so no tolerance is needed. Indices 0, 4 and 8 are the
            // diagonal of the nine stored entries.
            for (int i = 0; i < 9; i++)
                EXPECT_EQ(trailer.Fr1.Tr2Fr0[i], i % 4 == 0 ? 1.0 : 0.0) << at << " R" << i;
            // At zero angles the axes of the three rotations coincide with the frame axes, so the
            // angular velocity equals the angle rates component by component.
            for (int i = 0; i < 3; i++)
                EXPECT_EQ(trailer.Fr1.omega_0[i], trailer.Fr1.rv_zyx[i]) << at << " omega " << i;
        });
    }
}

/* The one-axle trailer with all data of FL and FR exchanged is the same system with rows 6 and
 * 7 exchanged. */
TEST(TrailerSemi, OneAxleCornersExchange)
{
    forEachState(Semi1, [&](int state, const Ref&) {
        const std::string at = "state " + std::to_string(state);
        run(Semi1);
        const std::vector<double> q = solved(trailer, Semi1);
        double fr[3][3];
        set3(fr[0], trailer.Fr1.a_0);
        set3(fr[1], trailer.Fr1.ra_zyx);
        set3(fr[2], trailer.Fr1.alpha_0);
        // The contents are exchanged, not the pointers, so row 6 still belongs to Corner[0] but
        // now describes the other corner's data. The results to compare were saved above because
        // the next run overwrites them.
        std::swap(*trailer.Corner[0], *trailer.Corner[1]);
        run(Semi1);
        const std::vector<double> s = solved(trailer, Semi1);
        const double scale = maxAbs(q.data(), q.size());
        // A tolerance is needed although the system is the same: the corners are now summed and
        // eliminated in the other order, which rounds differently.
        EXPECT_NEAR(s[6], q[7], 1e-12 * scale) << at;
        EXPECT_NEAR(s[7], q[6], 1e-12 * scale) << at;
        const double* now[3] = {trailer.Fr1.a_0, trailer.Fr1.ra_zyx, trailer.Fr1.alpha_0};
        for (int f = 0; f < 3; f++)
            for (int i = 0; i < 3; i++)
                EXPECT_NEAR(now[f][i], fr[f][i], 1e-12 * scale) << at << " field " << f;
    });
}

/* Fr1.alpha_0 and each carrier's alpha_0 are the rates of the angular velocities along the
 * solved motion: the central difference over +-1e-6 s, each corner moving on a path of its own
 * (its corner quantities, biases included, follow the coordinate). */
TEST(TrailerSemi, AngularAccelerationsAreTheRateOfTheAngularVelocities)
{
    for (const Variant* var : Semis) {
        const int nc = var->nCorner;
        const auto rows = fixtureRows(var->fixture);
        size_t at = 0;
        Ref ref;
        loadState(&trailer, rows, at, &ref);
        PathCorner pc[TRAILER_NWHEELS];
        double q0[TRAILER_NWHEELS], qp0[TRAILER_NWHEELS];
        for (int k = 0; k < nc; k++) {
            // The factor gives every corner a different path, 1.0 for corner 0 and 1.3 for corner
            // 1, so that mixed-up corners would not go unnoticed.
            const double s = 1.0 + 0.3 * k;
            pc[k] = {{0.05 * s, -0.02, 0.97}, {0.3, -0.2 * s, 0.1}, {0.6, 0.0, 0.8},
                     0.2 * s, -0.7, {0.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0}};
            q0[k] = trailer.Corner[k]->q[0];
            qp0[k] = trailer.Corner[k]->q[1];
            // The corner inputs must lie on the path before run, or the solved accelerations would
            // belong to other biases than those used for the shifted states.
            pc[k].apply(trailer.Corner[k], q0[k], qp0[k]);
        }
        double r[3], rv[3];
        set3(r, trailer.Fr1.r_zyx);
        set3(rv, trailer.Fr1.rv_zyx);
        run(*var);
        const std::vector<double> qpp = solved(trailer, *var);
        double alpha[1 + TRAILER_NWHEELS][3];
        set3(alpha[0], trailer.Fr1.alpha_0);
        for (int k = 0; k < nc; k++)
            set3(alpha[1 + k], trailer.Corner[k]->frame.alpha_0);

        const double h = 1e-6;
        double omega[2][1 + TRAILER_NWHEELS][3];
        for (int side = 0; side < 2; side++) {
            const double dt = side == 0 ? h : -h;
            for (int i = 0; i < 3; i++) {
                // Both sides start from the saved r and rv, not from the previous side's result.
                // The angles are advanced to second order and their rates to first order, using
                // rows 3..5 of the solution.
                trailer.Fr1.r_zyx[i] = r[i] + dt * rv[i] + 0.5 * dt * dt * qpp[3 + i];
                trailer.Fr1.rv_zyx[i] = rv[i] + dt * qpp[3 + i];
            }
            for (int k = 0; k < nc; k++)
                pc[k].apply(trailer.Corner[k], q0[k] + dt * qp0[k] + 0.5 * dt * dt * qpp[6 + k],
                            qp0[k] + dt * qpp[6 + k]);
            // Kin alone is enough, since angular velocities depend on positions and speeds. The
            // body's translation is not advanced because it does not affect them.
            var->kin(&trailer);
            set3(omega[side][0], trailer.Fr1.omega_0);
            for (int k = 0; k < nc; k++)
                set3(omega[side][1 + k], trailer.Corner[k]->frame.omega_0);
        }
        // Body 0 is Fr1 and body 1 + k is corner k. Side 0 is the later time, so omega[0] -
        // omega[1] over 2h has the sign of the acceleration.
        for (int b = 0; b <= nc; b++) {
            const double scale = maxAbs(alpha[b], 3);
            for (int i = 0; i < 3; i++)
                EXPECT_NEAR((omega[0][b][i] - omega[1][b][i]) / (2 * h), alpha[b][i],
                            1e-6 * scale)
                    << var->name << " body " << b << ", axis " << i;
        }
    }
}

/* Three axles: ML and MR given the inputs of RL and RR give the same rows and accelerations; and
 * all data of corners 2 and 4 exchanged is the same system with rows 8 and 10 exchanged. */
TEST(TrailerSemi, ThreeAxleMiddleCorners)
{
    forEachState(Semi3, [&](int state, const Ref&) {
        const std::string at = "state " + std::to_string(state);
        tTrailerModel& tr = trailer;
        auto copyCorner = [&](int from, int to) {
            tSuspCorner* c = tr.Corner[to];
            // The target keeps its own frame, so its frame results are not simply those of the
            // source corner.
            tBodyFrame keep = c->frame;
            *c = *tr.Corner[from];
            c->frame = keep;
        };
        run(Semi3);
        const std::vector<double> q = solved(tr, Semi3);
        const double scale = maxAbs(q.data(), q.size());

        std::swap(*tr.Corner[2], *tr.Corner[4]);
        run(Semi3);
        const std::vector<double> s = solved(tr, Semi3);
        EXPECT_NEAR(s[8], q[10], 1e-12 * scale) << at;
        EXPECT_NEAR(s[10], q[8], 1e-12 * scale) << at;
        // The rows not exchanged must keep their accelerations, which shows that the swap altered
        // nothing but the numbering.
        for (int i : {0, 1, 2, 3, 4, 5, 7, 9, 11})
            EXPECT_NEAR(s[i], q[i], 1e-12 * scale) << at << " qpp " << i;
        // This undoes the exchange, so the copies below start from the corners as loaded.
        std::swap(*tr.Corner[2], *tr.Corner[4]);

        copyCorner(2, 4);
        copyCorner(3, 5);
        run(Semi3);
        const std::vector<double> m = solved(tr, Semi3);
        // k = 0 compares rows 10 and 8, k = 1 rows 11 and 9. Equal inputs go through the same
        // arithmetic, so A and B must match exactly; the solved accelerations may differ by
        // rounding in the elimination.
        for (int k = 0; k < 2; k++) {
            for (int j = 0; j < 6; j++)
                EXPECT_EQ(tr.A[10 + k][j], tr.A[8 + k][j]) << at << " row " << 10 + k << " col " << j;
            EXPECT_EQ(tr.A[10 + k][10 + k], tr.A[8 + k][8 + k]) << at << " diagonal " << 10 + k;
            EXPECT_EQ(tr.B[10 + k], tr.B[8 + k]) << at << " B " << 10 + k;
            EXPECT_NEAR(m[10 + k], m[8 + k], 1e-12 * maxAbs(m.data(), m.size())) << at;
        }
    });
}

} // namespace trlsemi
