/*
 * Builds and loads FourLink records for equation tests and checks evaluated results against
 * reference numbers. A record comes from FL_New with random data; the fill functions can then
 * overwrite its fields with the keys that FL_ReadKeys returns. The state goes in through the
 * record's reference tables, so the record must be bound first, and the caller evaluates it before
 * FL_ExpectOracleAB compares A and B. The fill functions share one key map and return false at the
 * first listed vector, matrix or body whose numbers do not fit.
 */
#include "FLFixture.h"
#include "OracleKeys.h"
#include "RandomRotation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

// k runs from 0 to 35: k / 18 picks the side and k % 18 the point within it. For example k = 22
// gives side 1 and index 4, its WishLow2VhclP. The table's order must stay in step with the index
// ranges that callers of FL_PointGroup test.
tSuspMBS_Pnt* FL_Point(tSuspMBS_FourLink* m, int k)
{
    tSuspFL_Side& S = m->C.S[k / 18];
    tSuspMBS_Pnt* p[18] = {&S.Wheel2PlungP, &S.Carrier2StLinkP, &S.SpringLowWCP, &S.DampLowWCP,
                           &S.WishLow2VhclP, &S.WishLow2StLinkP, &S.SpringLowWLP, &S.DampLowWLP,
                           &S.WishUpp2VhclP, &S.TrlArm2VhclP, &S.StrRod2VhclP, &S.StLinkP,
                           &S.Vhcl2WishLowP, &S.Vhcl2WishUppP, &S.Vhcl2StrRodP, &S.Vhcl2TrlArmP,
                           &S.SpringUppP, &S.DampUppP};
    return p[k % 18];
}

// The index within the side, so 4 and 22 both give 4 and a caller can test one set of ranges for
// both sides.
int FL_PointGroup(int k) { return k % 18; }

std::unique_ptr<tSuspMBS_FourLink> FL_New(std::mt19937& rng)
{
    auto m = std::make_unique<tSuspMBS_FourLink>();
    // Zeroing comes before the binding, because it would otherwise wipe the reference tables that
    // the binding sets up.
    std::memset(m.get(), 0, sizeof *m);
    if (Susp_FourLink_Bind(m.get()) != 0)
        return nullptr;
    m->C.dano = 0.6;
    // Masses and inertias have positive lower bounds, so no body is massless. The order of the
    // draws below fixes the data of a seed: a draw added or moved changes every value after it.
    std::uniform_real_distribution<double> v(-0.3, 0.3), small(-0.05, 0.05), ms(1.0, 20.0),
        in(0.05, 2.0);
    for (tSuspFL_Side& S : m->C.S) {
        double* vecs[] = {S.Vhcl2Carrier, S.Vhcl2StabiBar, S.Carrier2Wheel, S.Carrier2WishLow,
                          S.Carrier2WishUpp, S.Carrier2StrRod, S.Carrier2TrlArm,
                          S.WishLow2Carrier, S.WishUpp2Carrier, S.StrRod2Carrier,
                          S.TrlArm2Carrier, S.StBar2StLink, S.StLink2StBar};
        for (double* x : vecs)
            for (int c = 0; c < 3; c++)
                x[c] = v(rng);
        // The off-diagonal values 7 and -5 lie well outside the diagonal's range of 0.05 to 2, so
        // an equation that read them would be visibly off.
        for (tMassBody* b : {&S.Wheel, &S.Carrier, &S.WishLow, &S.WishUpp, &S.SteerRod,
                             &S.TrailArm, &S.StabiBar, &S.StabiLink}) {
            b->mass = ms(rng);
            for (int c = 0; c < 3; c++)
                b->I[c][c] = in(rng);
            /* products of inertia the equations must never read */
            b->I[0][1] = b->I[1][0] = 7.0, b->I[0][2] = b->I[2][0] = -5.0;
        }
        S.StaticToe = small(rng), S.StaticCamber = small(rng);
        for (tSuspMBS_Bush* b : {&S.BushWishLow, &S.BushWishUpp, &S.BushSteerRod,
                                 &S.BushTrailArm, &S.BushStabiLink})
            randomRotation(rng, b->TrFrBush2Bdy);
    }
    // The points are drawn independently of each other and of the offsets, so a bushing's two
    // points generally lie apart even at zero coordinates.
    for (int p = 0; p < FL_NPNT; p++)
        for (int c = 0; c < 3; c++)
            FL_Point(m.get(), p)->pDesign[c] = v(rng);
    return m;
}

// A null q or qp sets those values to zero. Only the coordinates are written; positions and
// velocities derived from them are stale until the record is evaluated again.
void FL_SetState(tSuspMBS_FourLink* m, const double* q, const double* qp)
{
    for (int i = 0; i < FL_NQ; i++) {
        *m->qRef[i] = q ? q[i] : 0.0;
        *m->qpRef[i] = qp ? qp[i] : 0.0;
    }
}

// The stabilizer bar and its link are left out, since they do not belong to the carrier's tree.
double FL_CarrierGroupMass(const tSuspMBS_FourLink* m, int s)
{
    const tSuspFL_Side& S = m->C.S[s];
    return S.Wheel.mass + S.Carrier.mass + S.WishLow.mass + S.WishUpp.mass + S.TrailArm.mass
           + S.SteerRod.mass;
}

tFLKeys FL_ReadKeys(const char* file) { return mbs_test::readOracleKeys(file); }

namespace {

/* key's numbers (n of them) into dst; false where the key has another count */
bool putKey(tFLKeys& K, const char* key, double* dst, size_t n)
{
    // Indexing the map with a missing key inserts an empty vector, so a missing key fails the same
    // count test as one of the wrong length. This is also why K cannot be const. On failure dst is
    // left untouched.
    if (K[key].size() != n)
        return false;
    for (size_t c = 0; c < n; c++)
        dst[c] = K[key][c];
    return true;
}

/* "Mass.<name>": mass, then the inertia's diagonal */
bool putMass(tFLKeys& K, const char* key, tMassBody* b)
{
    if (K[key].size() != 4u)
        return false;
    b->mass = K[key][0];
    // Only the diagonal is written: numbers 1 to 3 go to I[0][0], I[1][1] and I[2][2], and the
    // products of inertia keep what they held.
    for (int c = 0; c < 3; c++)
        b->I[c][c] = K[key][1 + c];
    return true;
}

} // namespace

// Works through vectors, matrices and bodies in that order and stops at the first mismatch, so
// after false the earlier fields are already overwritten. Each destination must have room for 3 or
// 9 doubles; the pointer carries no length to check.
bool FL_FillList(tFLKeys& K, std::initializer_list<std::pair<const char*, double*>> vecs,
                 std::initializer_list<std::pair<const char*, double*>> mats,
                 std::initializer_list<std::pair<const char*, tMassBody*>> bodies)
{
    for (const auto& [key, dst] : vecs)
        if (!putKey(K, key, dst, 3))
            return false;
    for (const auto& [key, dst] : mats)
        if (!putKey(K, key, dst, 9))
            return false;
    for (const auto& [key, b] : bodies)
        if (!putMass(K, key, b))
            return false;
    return true;
}

bool FL_FillCarrierFromOracle(tSuspFL_Side& S, tFLKeys& K)
{
    const bool ok = FL_FillList(K,
        {{"Vhcl2Carrier", S.Vhcl2Carrier}, {"Carrier2Wheel", S.Carrier2Wheel},
         {"Carrier2WishLow", S.Carrier2WishLow}, {"Carrier2WishUpp", S.Carrier2WishUpp},
         {"Carrier2StrRod", S.Carrier2StrRod}, {"Carrier2TrlArm", S.Carrier2TrlArm},
         {"WishLow2Carrier", S.WishLow2Carrier}, {"WishUpp2Carrier", S.WishUpp2Carrier},
         {"StrRod2Carrier", S.StrRod2Carrier}, {"TrlArm2Carrier", S.TrlArm2Carrier},
         {"Wheel2Plung", S.Wheel2PlungP.pDesign}, {"Carrier2StLink", S.Carrier2StLinkP.pDesign},
         {"SpringLowWC", S.SpringLowWCP.pDesign}, {"DampLowWC", S.DampLowWCP.pDesign},
         {"WishLow2Vhcl", S.WishLow2VhclP.pDesign}, {"WishLow2StLink", S.WishLow2StLinkP.pDesign},
         {"SpringLowWL", S.SpringLowWLP.pDesign}, {"DampLowWL", S.DampLowWLP.pDesign},
         {"WishUpp2Vhcl", S.WishUpp2VhclP.pDesign}, {"TrlArm2Vhcl", S.TrlArm2VhclP.pDesign},
         {"StrRod2Vhcl", S.StrRod2VhclP.pDesign}, {"Frc2WC", S.Whl.Frc2WC},
         {"Trq2WC", S.Whl.Trq2WC}, {"SpringFrcWC", S.SpringFrcWC},
         {"DamperFrcWC", S.DamperFrcWC}, {"SpringFrcWL", S.SpringFrcWL},
         {"DamperFrcWL", S.DamperFrcWL}, {"BushWishLowF", S.BushWishLow.Frc},
         {"BushWishLowT", S.BushWishLow.Trq}, {"BushWishUppF", S.BushWishUpp.Frc},
         {"BushWishUppT", S.BushWishUpp.Trq}, {"BushTrailArmF", S.BushTrailArm.Frc},
         {"BushTrailArmT", S.BushTrailArm.Trq}, {"BushSteerRodF", S.BushSteerRod.Frc},
         {"BushSteerRodT", S.BushSteerRod.Trq}, {"StLinkFrcWC", S.StLinkFrcWC},
         {"StLinkTrqWC", S.StLinkTrqWC}, {"StLinkFrcWL", S.StLinkFrcWL},
         {"StLinkTrqWL", S.StLinkTrqWL}},
        {{"TWishLow", S.BushWishLow.TrFrBush2Bdy}, {"TWishUpp", S.BushWishUpp.TrFrBush2Bdy},
         {"TSteerRod", S.BushSteerRod.TrFrBush2Bdy}, {"TTrailArm", S.BushTrailArm.TrFrBush2Bdy}},
        {{"Mass.Wheel", &S.Wheel}, {"Mass.Carrier", &S.Carrier}, {"Mass.WishLow", &S.WishLow},
         {"Mass.WishUpp", &S.WishUpp}, {"Mass.SteerRod", &S.SteerRod},
         {"Mass.TrailArm", &S.TrailArm}});
    if (!ok)
        return false;
    // These keys hold a single number each, which the lists above cannot take, as they expect 3, 9
    // or 4.
    S.StaticToe = K.at("StaticToe").at(0), S.StaticCamber = K["StaticCamber"].at(0);
    S.Frc2Wheel = K["Frc2Wheel"].at(0), S.Trq2WC_z = K["Trq2WC_z"].at(0);
    return true;
}

// Sets mass and diagonal only; products of inertia stay as they are, and so do the stabilizer bar
// and link.
void FL_UnitCarrierBodies(tSuspFL_Side& S)
{
    for (tMassBody* b : {&S.Wheel, &S.Carrier, &S.WishLow, &S.WishUpp, &S.SteerRod, &S.TrailArm}) {
        b->mass = 1.0;
        b->I[0][0] = b->I[1][1] = b->I[2][2] = 1.0;
    }
}

bool FL_FillFromOracle(tSuspMBS_FourLink* m, tFLKeys& K)
{
    tSuspFL_Side& S = m->C.S[0];
    if (!FL_FillCarrierFromOracle(S, K)
        || !FL_FillList(K,
                        {{"Vhcl2StabiBar", S.Vhcl2StabiBar}, {"StBar2StLink", S.StBar2StLink},
                         {"StLink2StBar", S.StLink2StBar}, {"StLink", S.StLinkP.pDesign}},
                        {{"TStabiLink", S.BushStabiLink.TrFrBush2Bdy}},
                        {{"Mass.StabiBar", &S.StabiBar}, {"Mass.StabiLink", &S.StabiLink}}))
        return false;
    // The reference describes one side only. The other gets unit masses, the bar and link here
    // because FL_UnitCarrierBodies does not cover them, while its geometry stays as the caller
    // left it.
    tSuspFL_Side& R = m->C.S[1];
    FL_UnitCarrierBodies(R);
    for (tMassBody* b : {&R.StabiBar, &R.StabiLink}) {
        b->mass = 1.0;
        b->I[0][0] = b->I[1][1] = b->I[2][2] = 1.0;
    }
    m->C.Trq_y = K["Trq_y"].at(0);
    return true;
}

void FL_PutOracleState(double* const* qRef, double* const* qpRef, const std::vector<int>& idx,
                       tFLKeys& K)
{
    // The a-th number goes to coordinate idx[a]: with idx = {0, 1, 5} the third value lands in
    // coordinate 5. Coordinates outside idx keep their values, and both keys must hold at least as
    // many numbers as idx.
    for (size_t a = 0; a < idx.size(); a++) {
        *qRef[idx[a]] = K["q"][a];
        *qpRef[idx[a]] = K["qp"][a];
    }
}

void FL_ExpectOracleAB(const double* A, const double* B, int n, const std::vector<int>& idx,
                       tFLKeys& K)
{
    const std::vector<double>& M = K["M"];
    double mmax = 0.0, fmax = 0.0;
    // Starts at 2 and steps by 3 to visit only the value of each triplet, so that row and column
    // numbers do not enter the scale. With a largest magnitude of 500 the tolerance is 5e-7.
    for (size_t e = 2; e < M.size(); e += 3)
        mmax = std::max(mmax, std::fabs(M[e]));
    for (double v : K["f"])
        fmax = std::max(fmax, std::fabs(v));
    for (size_t e = 0; e < M.size(); e += 3) {
        // Row and column index A directly, whereas "f" below is compact and reaches B through idx.
        // Entries of A that the reference does not list are not compared.
        const int i = static_cast<int>(M[e]), j = static_cast<int>(M[e + 1]);
        EXPECT_NEAR(A[i * n + j], M[e + 2], 1e-9 * mmax) << i << "," << j;
    }
    for (size_t a = 0; a < idx.size(); a++)
        EXPECT_NEAR(B[idx[a]], K["f"][a], 1e-9 * fmax) << idx[a];
}
