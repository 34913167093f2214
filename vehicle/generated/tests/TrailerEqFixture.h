/* The trailer equations' reference states (kane_trailer.py) loaded into the trailer record, and
 * the comparisons the trailer variants' tests share. */
#ifndef KS_VEHICLE_GENERATED_TESTS_TRAILEREQFIXTURE_H
#define KS_VEHICLE_GENERATED_TESTS_TRAILEREQFIXTURE_H

#include "vehicle/Trailer.h"
#include "vehicle/generated/tests/VhclFixture.h"
#include "vehicle/trailer/TrailerEquations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace trlfix {

using vhclfix::maxAbs;
using vhclfix::nums;
using vhclfix::set3;

/* One variant's three operations and its size. */
struct Variant {
    const char* name;
    const char* fixture;
    int nCorner;
    // run calls kin before dyn; rot is carried along but nothing in this header calls it.
    tTrailerEqFunc kin, dyn, rot;
    bool drawbar = false;             /* rows 6 and 7 the pivot and the hinge */
    // Rows 0 to 5 belong to Fr1, three translations and then three rotations; corner k has row
    // row0() + k. The two-axle drawbar trailer has 8 + 4 = 12 rows, and its corner 0 is row 8.
    int row0() const { return drawbar ? 8 : 6; }
    int rows() const { return row0() + nCorner; }
};

/* The expected results of one reference state. */
struct Ref {
    // A holds the lower triangle packed row by row, in the order lowerA gives. fr1 is Tr2Fr0 (9),
    // omega_0 (3), alpha_0 (3); hitch and hitch2 are t_0, v_0, a_0 with 3 each.
    std::vector<double> A, B, qpp, fr1, hitch, hitch2;
    std::vector<double> joints;                 /* Pvt.Tr2Fr0, Drw.Tr2Fr0 */
    std::vector<std::vector<double>> carrier;   /* t, v, omega, Tr2Fr0, a, alpha */
};

// Reads the block of 14 numbers from v[at]: mass, nine inertias row by row, three of the centre of
// mass, weight. The centre of mass at v[at + 10] is left to the caller, because it goes to a
// different field from body to body.
inline void setBody(tMassBody* b, const std::vector<double>& v, size_t at)
{
    b->mass = v[at];
    for (int i = 0; i < 9; i++)
        b->I[i / 3][i % 3] = v[at + 1 + i];
    b->weight = v[at + 13];
}

/* The record freshly wired, then one reference state loaded into it. The centre-of-mass fields
 * that must not enter and the hitch's design copy hold far-off values. */
inline void loadState(tTrailerModel* tr, const std::vector<std::vector<std::string>>& rows,
               size_t& at, Ref* ref)
{
    // The index has to outlast the memset and be back in place before the record is wired. The
    // memset also clears the Corner pointers, so the wiring must come before any corner row is
    // loaded through them.
    const int32_t index = tr->Index;
    std::memset(tr, 0, sizeof *tr);
    tr->Index = index;
    Trailer_WireRecord(tr);
    tr->Hitch.pos0[0] = 1e3;
    tr->Hitch2.pos[1] = -1e3;
    for (; at < rows.size() && rows[at][0] != "end"; at++) {
        const std::string& key = rows[at][0];
        // The key is left out, so v[0] is the first number after it and all offsets below count
        // from there.
        const std::vector<double> v = nums(rows[at], 1);
        if (key == "state") continue;
        else if (key == "q") {
            set3(tr->Fr1.t_0, &v[0]);
            set3(tr->Fr1.r_zyx, &v[3]);
        } else if (key == "u") {
            set3(tr->Fr1.v_0, &v[0]);
            set3(tr->Fr1.rv_zyx, &v[3]);
        } else if (key == "body") {
            setBody(&tr->Body, v, 0);
            set3(tr->BodyPos0, &v[10]);
            // An equation that took the centre of mass from here instead of BodyPos0 would be off
            // by a kilometre and fail the comparison.
            tr->Body.pos[0] = 1e3;
        } else if (key == "trim") {
            setBody(&tr->TrimLoad, v, 0);
            set3(tr->TrimLoadPos0, &v[10]);
            tr->TrimLoad.pos[2] = -1e3;
        } else if (key == "load") {
            setBody(&tr->Load, v, 0);
            // Unlike Body and TrimLoad, the load has its centre of mass read from pos itself, so
            // no far-off value is put here.
            set3(tr->Load.pos, &v[10]);
        } else if (key == "pvt" || key == "drw") {
            /* mass, inertia, centre of mass from the joint, weight, joint, angle, rate, torque */
            const bool pvt = key == "pvt";
            tMassBody* b = pvt ? &tr->Pvt.Mass : &tr->Drw.Mass;
            setBody(b, v, 0);
            set3(b->pos, &v[10]);
            // The 14 numbers of the body block end at v[13], so the joint takes v[14] to v[16] and
            // angle, rate and torque follow.
            set3(pvt ? tr->Pvt.Joint.pos : tr->Drw.Joint.pos, &v[14]);
            if (pvt) {
                tr->Pvt.rz = v[17];
                tr->Pvt.rzv = v[18];
                tr->Pvt.Trq = v[19];
                tr->Pvt.Bdy.pos[0] = 1e3;
            } else {
                tr->Drw.ry = v[17];
                tr->Drw.ryv = v[18];
                tr->Drw.Trq = v[19];
                tr->Drw.Bdy.pos[0] = 1e3;
            }
        } else if (key == "joints_out") ref->joints = v;
        else if (key == "hitch") {
            set3(tr->Hitch.FrcPoint_1, &v[0]);
            set3(tr->Hitch.Frc2Tr_0, &v[3]);
            set3(tr->Hitch.Trq2Tr_0, &v[6]);
            set3(tr->Hitch.pos, &v[9]);
        } else if (key == "hitch2") {
            set3(tr->Hitch2.pos, &v[0]);
            set3(tr->Hitch2.Frc2Tr_0, &v[3]);
            set3(tr->Hitch2.Trq2Tr_0, &v[6]);
            set3(tr->Hitch2.pos0, &v[9]);
        } else if (key == "aero") {
            set3(tr->Aero.IF.PoA_1, &v[0]);
            set3(tr->Aero.IF.Frc_1, &v[3]);
            set3(tr->Aero.IF.Trq_1, &v[6]);
        } else if (key == "virtual") {
            set3(tr->Virtual.Frc.pos, &v[0]);
            set3(tr->Virtual.FrcTot_1, &v[3]);
            set3(tr->Virtual.TrqTot_1, &v[6]);
        } else if (key == "corner") {
            // The row names its own corner, so corner rows may come in any order. A row holds 48
            // numbers, v[0] to v[47].
            tSuspCorner* c = tr->Corner[static_cast<int>(v[0])];
            c->q[0] = v[1];
            c->q[1] = v[2];
            set3(c->carrierPos, &v[3]);
            set3(c->eqIn.trans, &v[6]);
            // The end pointer is exclusive: nine numbers, v[9] to v[17], and transDq0 starts at
            // v[18].
            std::copy(&v[9], &v[18], c->eqIn.rot);
            set3(c->eqIn.transDq0, &v[18]);
            set3(c->eqIn.omegaDq0, &v[21]);
            std::copy(&v[24], &v[30], c->eqIn.bias);
            c->carrier.mass = v[30];
            for (int i = 0; i < 9; i++)
                c->carrier.I[i / 3][i % 3] = v[31 + i];
            c->carrier.weight = v[40];
            c->carrier.pos[1] = 1e3;
            set3(c->Frc2C_2, &v[41]);
            set3(c->Trq2C_2, &v[44]);
            c->GenFrc[0] = v[47];
        } else if (key == "A") ref->A = v;
        else if (key == "B") ref->B = v;
        else if (key == "qpp") ref->qpp = v;
        else if (key == "fr1") ref->fr1 = v;
        else if (key == "hitch_out") ref->hitch = v;
        else if (key == "hitch2_out") ref->hitch2 = v;
        else if (key == "carrier")
            ref->carrier.push_back(std::vector<double>(v.begin() + 1, v.end()));
        else ADD_FAILURE() << "unknown fixture key " << key;
    }
    // Steps over the "end" row, so that the next call starts at the next state. If the rows ran
    // out without one, at ends beyond rows.size() and the loop in forEachState still stops.
    at++;
}

/* Every state of a variant's reference loaded into trailer in turn; f(state, ref). */
template <class F>
int forEachState(const Variant& var, F f)
{
    const auto rows = fixtureRows(var.fixture);
    // A fatal assertion cannot be used in a function that returns a value. With no rows the loop
    // is skipped and the count returned is 0.
    EXPECT_FALSE(rows.empty()) << "no reference states in " << var.fixture;
    size_t at = 0;
    int state = 0;
    while (at < rows.size()) {
        Ref ref;
        // Each state starts from a cleared record, so f may change trailer freely without
        // affecting the next one. Nothing has been calculated yet when f is called; f calls run
        // itself.
        loadState(&trailer, rows, at, &ref);
        f(state, ref);
        state++;
    }
    return state;
}

/* The solution as the acceleration fields hold it. */
inline std::vector<double> solved(const tTrailerModel& tr, const Variant& var)
{
    std::vector<double> q;
    for (int i = 0; i < 3; i++)
        q.push_back(tr.Fr1.a_0[i]);
    for (int i = 0; i < 3; i++)
        q.push_back(tr.Fr1.ra_zyx[i]);
    // The joints go between Fr1 and the corners, so that q[i] belongs to row i of A and B.
    if (var.drawbar) {
        q.push_back(tr.Pvt.rza);
        q.push_back(tr.Drw.rya);
    }
    for (int k = 0; k < var.nCorner; k++)
        q.push_back(tr.Corner[k]->q[2]);
    return q;
}

// A(i,j) lands at entry i(i+1)/2 + j, which helps to read a failure message: entry 17 is A(5,2),
// as 15 + 2 = 17. Twelve rows give 78 entries.
inline std::vector<double> lowerA(const tTrailerModel& tr, int n)
{
    std::vector<double> A;
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++)
            A.push_back(tr.A[i][j]);
    return A;
}

/* Every entry within 1e-9 of the largest expected entry (at least 1). */
inline void expectClose(const double* got, const double* want, size_t n, const std::string& what)
{
    // One tolerance serves the whole array: a largest entry of 2e4 allows 2e-5 everywhere, an
    // all-zero array 1e-9. A NaN in got fails, since it is within no tolerance.
    const double tol = 1e-9 * std::max(1.0, maxAbs(want, n));
    for (size_t i = 0; i < n; i++)
        EXPECT_NEAR(got[i], want[i], tol) << what << " entry " << i;
}

// Compares got from its start with want[from] onwards. The tolerance comes from this slice alone,
// so large numbers elsewhere in want do not loosen it.
inline void expectClose(const double* got, const std::vector<double>& want, size_t from, size_t n,
                 const std::string& what)
{
    ASSERT_GE(want.size(), from + n) << what;
    expectClose(got, want.data() + from, n, what);
}

inline void run(const Variant& var)
{
    var.kin(&trailer);
    var.dyn(&trailer);
}

/* The solved state (after run) against one reference state: A, B, qpp, Fr1, the hitches and
 * every carrier's frame; at names the state in the messages. */
inline void expectMatchesState(const Variant& var, const Ref& ref, const std::string& at)
{
    const int n = var.rows();
    // A fatal failure leaves only this function; the caller goes on with its own checks.
    ASSERT_EQ(ref.B.size(), static_cast<size_t>(n)) << at;
    const std::vector<double> A = lowerA(trailer, n);
    expectClose(A.data(), ref.A, 0, A.size(), at + " A");
    expectClose(trailer.B, ref.B, 0, n, at + " B");
    expectClose(solved(trailer, var).data(), ref.qpp, 0, n, at + " qpp");

    const tBodyFrame& fr1 = trailer.Fr1;
    expectClose(fr1.Tr2Fr0, ref.fr1, 0, 9, at + " Fr1.Tr2Fr0");
    expectClose(fr1.omega_0, ref.fr1, 9, 3, at + " Fr1.omega_0");
    expectClose(fr1.alpha_0, ref.fr1, 12, 3, at + " Fr1.alpha_0");
    expectClose(trailer.Hitch.t_0, ref.hitch, 0, 3, at + " Hitch.t_0");
    expectClose(trailer.Hitch.v_0, ref.hitch, 3, 3, at + " Hitch.v_0");
    expectClose(trailer.Hitch.a_0, ref.hitch, 6, 3, at + " Hitch.a_0");
    expectClose(trailer.Hitch2.t_0, ref.hitch2, 0, 3, at + " Hitch2.t_0");
    expectClose(trailer.Hitch2.v_0, ref.hitch2, 3, 3, at + " Hitch2.v_0");
    expectClose(trailer.Hitch2.a_0, ref.hitch2, 6, 3, at + " Hitch2.a_0");
    // Checked before the loop because ref.carrier[k] is not bounds-checked. Expected carriers are
    // taken by position, their leading number having been dropped on loading, so the reference
    // must list them in corner order.
    ASSERT_EQ(ref.carrier.size(), static_cast<size_t>(var.nCorner)) << at;
    for (int k = 0; k < var.nCorner; k++) {
        const tBodyFrame& f = trailer.Corner[k]->frame;
        const std::vector<double>& w = ref.carrier[k];
        const std::string c = at + " carrier " + std::to_string(k);
        expectClose(f.t_0, w, 0, 3, c + " t_0");
        expectClose(f.v_0, w, 3, 3, c + " v_0");
        expectClose(f.omega_0, w, 6, 3, c + " omega_0");
        expectClose(f.Tr2Fr0, w, 9, 9, c + " Tr2Fr0");
        expectClose(f.a_0, w, 18, 3, c + " a_0");
        expectClose(f.alpha_0, w, 21, 3, c + " alpha_0");
    }
}

} // namespace trlfix

#endif
