/* The TwistBeamExtend one-time tables: K and D of the four bushings (full law with the
 * small-displacement rule) and the carriers' torsion against the reference at three states,
 * their symmetry, the closed forms at the design position, what the translations and rates
 * may not change, and the beam bushings' share. */
#include "OracleKeys.h"
#include "vehicle/generated/Susp_TwistBeamExtend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tbx_kd_test {

// Builds TwistBeamExtend records from an oracle file of named number lists, runs the one-time
// evaluation on them and checks the K and D tables it leaves in Init. The oracle is parsed once
// and shared by the tests, while records are built anew inside a test, so geometry, stiffness or
// rates can be altered there without touching another test. A record is zeroed, bound and filled
// in that order, and later changes must come before Init_Calc, which computes the tables from what
// it finds. Expected values come from the oracle, from closed forms, or from a second record that
// differs in chosen inputs.
constexpr int N = SUSP_TWISTBEAMEXT_NQ;
using Rec = tSuspMBS_TwistBeamExtend;
using Vals = std::map<std::string, std::vector<double>>;

const Vals& ref()
{
    static const Vals all = mbs_test::readOracleKeys("kane_twistbeamext_kd.txt");
    return all;
}

// std::map::at throws on an unknown key, so an absent entry stops the test instead of putting
// zeros into the record.
const std::vector<double>& at(const std::string& k) { return ref().at(k); }

void put3(double* dst, const std::vector<double>& v)
{
    for (int k = 0; k < 3; k++)
        dst[k] = v.at(k);
}

// Keys are put together from a prefix, the bushing tag and the side: tag "V" on side 1 reads cV.1,
// kV.1 and TrFrV.1. The closed forms below expect the c values in K and the k values in D.
void bush(tSuspMBS_Bush* b, int s, const char* tag)
{
    const std::string sfx = "." + std::to_string(s);
    for (int a = 0; a < 3; a++) {
        b->Dir[a].c = at(std::string("c") + tag + sfx).at(a);
        b->k[a] = at(std::string("k") + tag + sfx).at(a);
    }
    for (int k = 0; k < 9; k++)
        b->TrFrBush2Bdy[k] = at(std::string("TrFr") + tag + sfx).at(k);
}

/* A record with the reference's data at its state n (coordinates and rates). */
std::unique_ptr<Rec> record(int n)
{
    auto m = std::make_unique<Rec>();
    // The clearing has to come before Mbs_Bind: the pointers in qRef and qpRef, written through
    // further down, lie in the record and would be wiped by a later memset. It also gives the
    // tables the zeros that the first test expects outside the 137 places.
    std::memset(m.get(), 0, sizeof(Rec));
    Mbs_Bind(Susp_TwistBeamExtend_Descr(), m.get());
    put3(m->C.Vhcl2TorsBeam, at("Vhcl2TorsBeam"));
    for (int s = 0; s < 2; s++) {
        tSuspTB_Side& S = m->C.S[s];
        const std::string sfx = "." + std::to_string(s);
        put3(S.TrsBeam2TrlArm, at("TrsBeam2TrlArm" + sfx));
        put3(S.TrlArm2TrsBeam, at("TrlArm2TrsBeam" + sfx));
        put3(S.TrlArm2VhclP.pDesign, at("TrlArm2Vhcl" + sfx));
        put3(S.Vhcl2TrlArmP.pDesign, at("Vhcl2TrlArm" + sfx));
        put3(S.TrlArmBush2TorsBeamP.pDesign, at("ArmBush" + sfx));
        put3(S.TorsBeam2TrlArmP.pDesign, at("BeamBush" + sfx));
        put3(S.cT_WC, at("cT_WC" + sfx));
        put3(S.kT_WC, at("kT_WC" + sfx));
        bush(&S.Bush2Vhcl, s, "V");
        bush(&S.Bush2TorsBeam, s, "B");
    }
    for (int i = 0; i < N; i++) {
        *m->qRef[i] = at("q." + std::to_string(n)).at(i);
        *m->qpRef[i] = at("qp." + std::to_string(n)).at(i);
    }
    return m;
}

// Row-major with i as the row. The evaluation fills places with j <= i, so the larger index goes
// first: K(m, 3, 0) is a table entry, K(m, 0, 3) is an upper place that it leaves alone.
double K(const Rec* m, int i, int j) { return m->Init.K[i * N + j]; }
double D(const Rec* m, int i, int j) { return m->Init.D[i * N + j]; }

/* the 137 table places of the lower triangle */
bool inTable(int i, int j)
{
    if (j > i)
        return false;
    // Of the 210 lower places the 7 left and 7 right coordinates never meet, which removes 49 and
    // leaves 161. Coordinates 0 to 2 and 9 to 11 belong to the beam and couple with both sides.
    const bool li = (i >= 3 && i <= 5) || (i >= 12 && i <= 15);
    const bool ri = (i >= 6 && i <= 8) || (i >= 16 && i <= 19);
    const bool lj = (j >= 3 && j <= 5) || (j >= 12 && j <= 15);
    const bool rj = (j >= 6 && j <= 8) || (j >= 16 && j <= 19);
    if ((li && rj) || (ri && lj))
        return false;
    // The two carrier angles keep their diagonal alone. Row 15 loses 12 places (columns 0 to 5 and
    // 9 to 14) and row 19 likewise 12, so 161 - 24 = 137.
    if ((i == 15 || i == 19 || j == 15 || j == 19) && i != j)
        return false;
    return true;
}

TEST(TwistBeamExtTables, MatchTheReferenceAtThreeStates)
{
    int places = 0;
    for (int i = 0; i < N; i++)
        for (int j = 0; j <= i; j++)
            places += inTable(i, j);
    ASSERT_EQ(places, 137);
    for (int n = 0; n < 3; n++) {
        auto m = record(n);
        Susp_TwistBeamExtend_MV_Init_Calc(m.get());
        EXPECT_EQ(m->Init.Done, 1);
        const auto& rk = at("K." + std::to_string(n));
        const auto& rd = at("D." + std::to_string(n));
        double sk = 0.0, sd = 0.0;
        // The tolerance scales with the largest entry of the whole table, so small entries are
        // held to an absolute error and not to a relative one.
        for (size_t e = 0; e < rk.size(); e++) {
            sk = std::max(sk, std::fabs(rk[e]));
            sd = std::max(sd, std::fabs(rd[e]));
        }
        // The oracle stores the full lower triangle row by row, zeros included, so e advances
        // outside the table as well. Place (i, j) sits at i(i+1)/2 + j, for example (10, 9) at 55
        // + 9 = 64.
        int e = 0;
        for (int i = 0; i < N; i++)
            for (int j = 0; j <= i; j++, e++) {
                EXPECT_NEAR(K(m.get(), i, j), rk[e], 1e-8 * sk) << "K state " << n << " " << i << "," << j;
                EXPECT_NEAR(D(m.get(), i, j), rd[e], 1e-8 * sd) << "D state " << n << " " << i << "," << j;
                if (!inTable(i, j)) {
                    EXPECT_EQ(K(m.get(), i, j), 0.0) << i << "," << j;
                    EXPECT_EQ(D(m.get(), i, j), 0.0) << i << "," << j;
                }
            }
    }
}

TEST(TwistBeamExtTables, NeverWritesOutsideTheTable)
{
    auto m = record(2);
    // A nonzero filler tells a place that was never written from one that was written with zero,
    // which a cleared record cannot do.
    for (int e = 0; e < N * N; e++)
        m->Init.K[e] = m->Init.D[e] = 7.0;
    Susp_TwistBeamExtend_MV_Init_Calc(m.get());
    for (int i = 0; i < N; i++)
        for (int j = 0; j < N; j++)
            if (!inTable(i, j)) {
                EXPECT_EQ(K(m.get(), i, j), 7.0) << i << "," << j;
                EXPECT_EQ(D(m.get(), i, j), 7.0) << i << "," << j;
            }
    // The exact comparison also shows that the entry is assigned and not added to: on top of the
    // filler it would come out 7 too large. The minus sign is the tables' convention, stiffness
    // and damping enter K and D negated.
    EXPECT_EQ(K(m.get(), 15, 15), -m->C.S[0].cT_WC[2]);
    EXPECT_EQ(D(m.get(), 15, 15), -m->C.S[0].kT_WC[2]);
    EXPECT_EQ(K(m.get(), 19, 19), -m->C.S[1].cT_WC[2]);
    EXPECT_EQ(D(m.get(), 19, 19), -m->C.S[1].kT_WC[2]);
}

/* Rows 0 to 8 and K[9][0..8], and every entry of the translation columns, see neither the
 * translations nor the rates. (The reference's own check: D symmetric at every state, K at rest.) */
TEST(TwistBeamExtTables, TranslationRowsIgnoreTranslationsAndRates)
{
    auto a = record(1);
    auto b = record(2);
    // The shifts differ per coordinate, from -0.037 at i = 0 to 0.067 at i = 8, so the arms move
    // against the beam and against each other and not just as one block.
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8})
        *b->qRef[i] += 0.013 * (i + 1) - 0.05;
    Susp_TwistBeamExtend_MV_Init_Calc(a.get());
    Susp_TwistBeamExtend_MV_Init_Calc(b.get());
    // The limit min(i, 8) takes whole rows up to 8 and, below them, the nine translation columns.
    // The absolute 1e-6 keeps the bound usable where an entry is zero.
    for (int i = 0; i < N; i++)
        for (int j = 0; j <= std::min(i, 8); j++)
            EXPECT_NEAR(K(a.get(), i, j), K(b.get(), i, j), 1e-9 * std::fabs(K(a.get(), i, j)) + 1e-6)
                << i << "," << j;
}

/* Identity axes at the design position with coincident points: the closed forms. */
TEST(TwistBeamExtTables, ClosedFormsAtTheDesignPosition)
{
    auto m = record(0);
    for (tSuspTB_Side& S : m->C.S) {
        for (tSuspMBS_Bush* bu : {&S.Bush2Vhcl, &S.Bush2TorsBeam}) {
            // Elements 0, 4 and 8 are the diagonal of the 3x3 matrix. With identity axes each c
            // stays on its own body axis, and the forms below need no rotation.
            std::memset(bu->TrFrBush2Bdy, 0, sizeof bu->TrFrBush2Bdy);
            bu->TrFrBush2Bdy[0] = bu->TrFrBush2Bdy[4] = bu->TrFrBush2Bdy[8] = 1.0;
        }
        /* the frame's data: the beam bushing at the arm joint */
        std::memcpy(S.TrlArmBush2TorsBeamP.pDesign, S.TrlArm2TrsBeam, sizeof S.TrlArm2TrsBeam);
        // Both ends of the beam bushing now sit on the arm joint, so it has no lever about that
        // joint and drops out of the angle rows checked below.
        std::memcpy(S.TorsBeam2TrlArmP.pDesign, S.TrsBeam2TrlArm, sizeof S.TrsBeam2TrlArm);
    }
    Susp_TwistBeamExtend_MV_Init_Calc(m.get());
    const Rec* r = m.get();
    const tSuspTB_Side& L = r->C.S[0];
    const tSuspTB_Side& R = r->C.S[1];
    auto c = [](const tSuspMBS_Bush& b, int a) { return b.Dir[a].c; };
    const double tol = 1e-9 * 5e6;
    for (int a = 0; a < 3; a++) {
        // Moving the beam carries both arms along, so it strains the two vehicle bushings and not
        // the beam bushings; moving one arm strains both of its own. With 1000 left and 2000 right
        // in the vehicle bushings, K(0,0) is -3000 and K(3,0) is -1000.
        EXPECT_NEAR(K(r, a, a), -(c(L.Bush2Vhcl, a) + c(R.Bush2Vhcl, a)), tol);
        EXPECT_NEAR(K(r, 3 + a, a), -c(L.Bush2Vhcl, a), tol);
        EXPECT_NEAR(K(r, 3 + a, 3 + a), -(c(L.Bush2Vhcl, a) + c(L.Bush2TorsBeam, a)), tol);
        EXPECT_NEAR(K(r, 6 + a, 6 + a), -(c(R.Bush2Vhcl, a) + c(R.Bush2TorsBeam, a)), tol);
        EXPECT_NEAR(D(r, a, a), -(L.Bush2Vhcl.k[a] + R.Bush2Vhcl.k[a]), 1e-9);
        EXPECT_NEAR(D(r, 3 + a, 3 + a), -(L.Bush2Vhcl.k[a] + L.Bush2TorsBeam.k[a]), 1e-9);
    }
    /* beam angles: L_s = a_s − j_s + x_b of each vehicle bushing */
    double k99 = 0, k109 = 0, k119 = 0, k1110 = 0, k101 = 0, k102 = 0, k110 = 0, k112 = 0, k1111 = 0;
    // Turning the beam by a small angle moves a vehicle bushing by angle x Ls, so its entries are
    // products of two such displacements with the stiffness, negated. With cy = 1000, Ls[0] = 0.4
    // and Ls[2] = 0.1 a side adds 40 to k109. Both sides are summed because both hang on the beam.
    for (const tSuspTB_Side* S : {&L, &R}) {
        double Ls[3];
        for (int k = 0; k < 3; k++)
            Ls[k] = S->TrsBeam2TrlArm[k] - S->TrlArm2TrsBeam[k] + S->TrlArm2VhclP.pDesign[k];
        const double cx = c(S->Bush2Vhcl, 0), cy = c(S->Bush2Vhcl, 1), cz = c(S->Bush2Vhcl, 2);
        k99 -= cy * Ls[0] * Ls[0] + cx * Ls[1] * Ls[1];
        k109 += cy * Ls[0] * Ls[2];
        k119 += cx * Ls[1] * Ls[2];
        k1110 += cz * Ls[0] * Ls[1];
        k101 += cy * Ls[2];
        k102 -= cz * Ls[1];
        k110 -= cx * Ls[2];
        k112 += cz * Ls[0];
        k1111 -= cx * Ls[2] * Ls[2] + cz * Ls[0] * Ls[0];
    }
    // The signs fix the axes at zero angles: coordinates 9, 10 and 11 turn the beam about z, x and
    // y, whereas 12, 13 and 14 turn the left arm about z, y and x. Reordering either set changes
    // which lever components belong in an entry.
    EXPECT_NEAR(K(r, 9, 9), k99, tol);
    EXPECT_NEAR(K(r, 10, 9), k109, tol);
    EXPECT_NEAR(K(r, 11, 9), k119, tol);
    EXPECT_NEAR(K(r, 11, 10), k1110, tol);
    EXPECT_NEAR(K(r, 10, 1), k101, tol);
    EXPECT_NEAR(K(r, 10, 2), k102, tol);
    EXPECT_NEAR(K(r, 11, 0), k110, tol);
    EXPECT_NEAR(K(r, 11, 2), k112, tol);
    EXPECT_NEAR(K(r, 11, 11), k1111, tol);
    /* the left arm: m = x_b − j_L, L = L_L */
    {
        double mm[3], Ll[3];
        for (int k = 0; k < 3; k++) {
            mm[k] = L.TrlArm2VhclP.pDesign[k] - L.TrlArm2TrsBeam[k];
            Ll[k] = L.TrsBeam2TrlArm[k] + mm[k];
        }
        const double cx = c(L.Bush2Vhcl, 0), cy = c(L.Bush2Vhcl, 1), cz = c(L.Bush2Vhcl, 2);
        EXPECT_NEAR(K(r, 12, 0), cx * mm[1], tol);
        EXPECT_NEAR(K(r, 12, 3), cx * mm[1], tol);
        EXPECT_NEAR(K(r, 12, 9), -(cx * mm[1] * Ll[1] + cy * mm[0] * Ll[0]), tol);
        EXPECT_NEAR(K(r, 12, 12), -(cx * mm[1] * mm[1] + cy * mm[0] * mm[0]), tol);
        EXPECT_NEAR(K(r, 13, 12), cx * mm[1] * mm[2], tol);
        EXPECT_NEAR(K(r, 14, 13), cz * mm[0] * mm[1], tol);
    }
    /* the right arm's last angle: L = x_b − j_R */
    {
        double k181 = 0, k182 = 0, k1818 = 0, d1818 = 0;
        // q = 0 is the vehicle bushing, q = 1 the beam bushing. For the latter x was copied from
        // the arm joint above, so Lr is exactly zero and its terms vanish; beam translation does
        // not strain it either, hence k181 and k182 at q = 0 alone.
        for (int q = 0; q < 2; q++) {
            const tSuspMBS_Bush& b = q ? R.Bush2TorsBeam : R.Bush2Vhcl;
            const double* x = q ? R.TrlArmBush2TorsBeamP.pDesign : R.TrlArm2VhclP.pDesign;
            double Lr[3];
            for (int k = 0; k < 3; k++)
                Lr[k] = x[k] - R.TrlArm2TrsBeam[k];
            if (q == 0) {
                k181 = c(b, 1) * Lr[2];
                k182 = -c(b, 2) * Lr[1];
            }
            k1818 -= c(b, 1) * Lr[2] * Lr[2] + c(b, 2) * Lr[1] * Lr[1];
            d1818 -= b.k[1] * Lr[2] * Lr[2] + b.k[2] * Lr[1] * Lr[1];
        }
        EXPECT_NEAR(K(r, 18, 1), k181, tol);
        EXPECT_NEAR(K(r, 18, 2), k182, tol);
        EXPECT_NEAR(K(r, 18, 18), k1818, tol);
        EXPECT_NEAR(D(r, 18, 18), d1818, 1e-9);
    }
}

/* With the beam bushings at the arm joints (the frame's data) they add nothing to rows 9 to 14
 * at any state; moved off, they appear in K[10][3..5], K[11][3..5]. Without damping D is zero
 * and row 18 no longer sees the rates. */
TEST(TwistBeamExtTables, BeamBushingsShareAndDamping)
{
    auto frameData = [](Rec* m) {
        for (tSuspTB_Side& S : m->C.S) {
            std::memcpy(S.TrlArmBush2TorsBeamP.pDesign, S.TrlArm2TrsBeam, sizeof S.TrlArm2TrsBeam);
            std::memcpy(S.TorsBeam2TrlArmP.pDesign, S.TrsBeam2TrlArm, sizeof S.TrsBeam2TrlArm);
        }
    };
    auto a = record(2), b = record(2);
    frameData(a.get());
    frameData(b.get());
    // b loses stiffness and damping of the beam bushings on both sides while all else equals a, so
    // the difference of the two tables is exactly their share.
    for (tSuspTB_Side& S : b->C.S)
        for (int k = 0; k < 3; k++)
            S.Bush2TorsBeam.Dir[k].c = S.Bush2TorsBeam.k[k] = 0.0;
    Susp_TwistBeamExtend_MV_Init_Calc(a.get());
    Susp_TwistBeamExtend_MV_Init_Calc(b.get());
    for (int i = 9; i <= 14; i++)
        for (int j = 0; j <= i; j++)
            if (inTable(i, j) && !(i >= 12 && j >= 3 && j <= 5)) {
                EXPECT_NEAR(K(a.get(), i, j), K(b.get(), i, j), 1e-9 * 5e6) << i << "," << j;
            }
    EXPECT_NEAR(K(a.get(), 10, 3), K(b.get(), 10, 3), 1e-9 * 5e6);

    // This pair keeps the oracle's own attachment points instead of the frame's. Only the left
    // bushing is switched off, since columns 3 to 5 are the left arm's translations.
    auto off = record(2);
    Susp_TwistBeamExtend_MV_Init_Calc(off.get());
    auto offNone = record(2);
    for (int k = 0; k < 3; k++)
        offNone->C.S[0].Bush2TorsBeam.Dir[k].c = offNone->C.S[0].Bush2TorsBeam.k[k] = 0.0;
    Susp_TwistBeamExtend_MV_Init_Calc(offNone.get());
    bool differs = false;
    for (int r = 10; r <= 11; r++)
        for (int k = 3; k <= 5; k++)
            differs |= std::fabs(K(off.get(), r, k) - K(offNone.get(), r, k)) > 1.0;
    EXPECT_TRUE(differs);

    auto dry = record(2), dryStill = record(2);
    for (Rec* m : {dry.get(), dryStill.get()})
        for (tSuspTB_Side& S : m->C.S) {
            for (int k = 0; k < 3; k++)
                S.Bush2Vhcl.k[k] = S.Bush2TorsBeam.k[k] = 0.0;
            // The carrier's torsional damping fills D(15,15) and D(19,19), so clearing the
            // bushings alone would not empty D.
            S.kT_WC[2] = 0.0;
        }
    for (int i = 0; i < N; i++)
        *dryStill->qpRef[i] = 0.0;
    Susp_TwistBeamExtend_MV_Init_Calc(dry.get());
    Susp_TwistBeamExtend_MV_Init_Calc(dryStill.get());
    // Negated zeros are fine here, because -0.0 compares equal to 0.0.
    for (int e = 0; e < N * N; e++)
        ASSERT_EQ(dry->Init.D[e], 0.0) << e;
    for (int j = 0; j <= 18; j++)
        EXPECT_NEAR(K(dry.get(), 18, j), K(dryStill.get(), 18, j), 1e-9 * 5e6) << j;
}

} // namespace tbx_kd_test
