/* The McPhersonExtend linearisation: the bushing coefficient tables dBdq and dBdqp, their
 * accessor, the one-axis step they give, the design tables against the oracle
 * mpe_design_tables.py, footprints, general states against central differences of the bushing
 * share of B, what must not reach the tables, the pattern, mirror and per-record tables; and
 * the print. */
#include "McPhXFixture.h"
#include "LogText.h"

#include "base/Log.h"
#include "numerics/LinMap.h"
#include "vehicle/generated/Susp_McPhersonExtend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace mcphx_lin {

// Exercises the two tables that Susp_McPhersonExtend_MV_Init_Calc fills, the derivatives of the
// bushings' share of B by the coordinates and by their rates. A typical test builds a seeded
// record, alters its state or bushings, calls linearise and compares tables read through the
// accessors. Reference values come from an oracle file, from closed formulas, or from bushForces
// and bushShareDelta, which evaluate the bushing law again at shifted states. The tables are a
// snapshot: a time step leaves them alone, so a changed input shows only after another linearise.
// Comparisons mostly stay in the lower triangle, where the values are stored.
constexpr int NQ = McPhX_NQ;
using Table = std::vector<double>;   /* full NQ x NQ through the accessor */

struct Tables {
    Table q, qp;
};

// Reads all 41 x 41 positions through the accessors, which answer a position above the diagonal
// with the stored entry below it. The copy is therefore symmetric by construction and says nothing
// about the symmetry of the true derivative.
Tables tables(const tMcPhX* m)
{
    Tables t{Table(NQ * NQ), Table(NQ * NQ)};
    for (int i = 0; i < NQ; i++)
        for (int j = 0; j < NQ; j++) {
            t.q[i * NQ + j] = Susp_McPhersonExtend_dBdq(m, i, j);
            t.qp[i * NQ + j] = Susp_McPhersonExtend_dBdqp(m, i, j);
        }
    return t;
}

// Takes the record's present coordinates, rates, rack state and bushing data. The tests call it
// straight after changing any of these, with no Kin call in between. The result is a copy and
// survives the next linearise of the same record.
Tables linearise(tMcPhX* m)
{
    Susp_McPhersonExtend_MV_Init_Calc(m);
    return tables(m);
}

// Supplies the scale for the tolerances below, which are relative to the biggest entry of a table
// and not to each single one; entries that cancel to nearly zero could not meet a tolerance of
// their own size.
double largest(const Table& t)
{
    double a = 0.0;
    for (double v : t)
        a = std::max(a, std::abs(v));
    return a;
}

/* Entries (lower triangle) whose values differ by more than tol times the larger table. */
std::vector<std::pair<int, int>> moved(const Table& a, const Table& b, double tol = 1e-13)
{
    // With tol = 0 the bound is zero and any difference counts, which the tests use to demand
    // equal values. Two all-zero tables also give a bound of zero, and no entry is reported.
    const double s = std::max(largest(a), largest(b));
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < NQ; i++)
        for (int j = 0; j <= i; j++)
            if (std::abs(a[i * NQ + j] - b[i * NQ + j]) > tol * s)
                out.emplace_back(i, j);
    return out;
}

// Counts on and below the diagonal only, so a coupled pair counts once. A full triangle would have
// 41 * 42 / 2 = 861 entries.
int nonZero(const Table& t)
{
    int n = 0;
    for (int i = 0; i < NQ; i++)
        for (int j = 0; j <= i; j++)
            n += t[i * NQ + j] != 0.0;
    return n;
}

/* The bushings with their first and second points, as the time step pairs them. */
struct BushEnds {
    // Byte offsets into the record, so that one loop can reach differently named members. The
    // order of the two points matters: the bushing's axes turn with the body of p1, and the
    // deflection runs from p1 to p2.
    size_t bush, p1, p2;
};
// The prefix Bush. keeps apart members that share a name: SubFL2Vhcl is both a bushing and a point
// of the record.
#define LIN_B(n, a, b) {offsetof(tMcPhX, Bush.n), offsetof(tMcPhX, a), offsetof(tMcPhX, b)}
const BushEnds Ends[16] = {
    LIN_B(WishLF2Sub, WishLow2SubFL, Sub2WishFL),   LIN_B(WishLR2Sub, WishLow2SubRL, Sub2WishRL),
    LIN_B(WishRF2Sub, WishLow2SubFR, Sub2WishFR),   LIN_B(WishRR2Sub, WishLow2SubRR, Sub2WishRR),
    LIN_B(StrRodL2Rack, StrRod2StrRackL, StrRack2StrRodL),
    LIN_B(StrRodR2Rack, StrRod2StrRackR, StrRack2StrRodR),
    LIN_B(StLinkL2WC, StLink2CarrierL, Carrier2StLinkL),
    LIN_B(StLinkR2WC, StLink2CarrierR, Carrier2StLinkR),
    LIN_B(SubL2StrBox, Sub2StrBoxL, StrBox2SubL),   LIN_B(SubR2StrBox, Sub2StrBoxR, StrBox2SubR),
    LIN_B(SubFL2Vhcl, SubFL2Vhcl, Vhcl2SubFL),      LIN_B(SubRL2Vhcl, SubRL2Vhcl, Vhcl2SubRL),
    LIN_B(SubFR2Vhcl, SubFR2Vhcl, Vhcl2SubFR),      LIN_B(SubRR2Vhcl, SubRR2Vhcl, Vhcl2SubRR),
    LIN_B(Vhcl2DampL, Vhcl2DampL, DampL2Vhcl),      LIN_B(Vhcl2DampR, Vhcl2DampR, DampR2Vhcl),
};
// Nothing checks that T is the type stored at this offset; the caller has to pair them, as
// bushForces does with the members of BushEnds.
template <class T> T* field(tMcPhX* m, size_t off)
{
    return reinterpret_cast<T*>(reinterpret_cast<char*>(m) + off);
}

/* Random stiffness, damping and offsets on every bushing axis. */
void randomBushes(tMcPhX* m, std::mt19937& rng)
{
    // In a bushing, Dir[].c is the stiffness and k[] the damping coefficient. The lower limits
    // keep both away from zero, so each axis of each bushing contributes and the counts of nonzero
    // entries below are meaningful.
    std::uniform_real_distribution<double> c(1e4, 1e5), d(100.0, 1000.0), h(-0.01, 0.01);
    for (int b = 0; b < 16; b++) {
        tSuspMBS_Bush* bs = McPhX_Bush(m, b);
        for (int k = 0; k < 3; k++) {
            bs->Dir[k].c = c(rng);
            bs->k[k] = d(rng);
            bs->Length0[k] = h(rng);
        }
    }
}

// fc scales the stiffness and fd the damping. Factors 0, 0 switch a bushing off and 1, 0 remove
// only its damping; a zero factor loses the old values, so a test that needs them again must keep
// a copy.
void scaleBush(tSuspMBS_Bush* bs, double fc, double fd)
{
    for (int k = 0; k < 3; k++) {
        bs->Dir[k].c *= fc;
        bs->k[k] *= fd;
    }
}

/* The translational bushing law at the record's kinematics (Kin must have run): axes turned
 * with the first point's body, deflection and rate along them; no torques. */
void bushForces(tMcPhX* m)
{
    for (const BushEnds& e : Ends) {
        tSuspMBS_Bush* bs = field<tSuspMBS_Bush>(m, e.bush);
        const tSuspMBS_Pnt* p1 = field<tSuspMBS_Pnt>(m, e.p1);
        const tSuspMBS_Pnt* p2 = field<tSuspMBS_Pnt>(m, e.p2);
        for (int k = 0; k < 3; k++) {
            // The bushing axis k in the reference frame: column k of TrFrBush2Bdy turned by the
            // rotation matrix stored with the first point.
            double t[3];
            for (int r = 0; r < 3; r++)
                t[r] = p1->Tr2Fr0[3 * r] * bs->TrFrBush2Bdy[k] +
                       p1->Tr2Fr0[3 * r + 1] * bs->TrFrBush2Bdy[3 + k] +
                       p1->Tr2Fr0[3 * r + 2] * bs->TrFrBush2Bdy[6 + k];
            // nu is the relative velocity along the present axis. It leaves out the turning of the
            // axis itself, so it is not the time derivative of del while the first body rotates.
            double del = 0.0, nu = 0.0;
            for (int r = 0; r < 3; r++) {
                del += t[r] * (p2->t_0[r] - p1->t_0[r]);
                nu += t[r] * (p2->v_0[r] - p1->v_0[r]);
            }
            // Length0 less del is the argument of the spring. With c = 4e4, Length0 = 0.01, del =
            // 0.004, damping 300 and nu = -0.3 the force is 4e4 * 0.006 + 90 = 330.
            bs->Frc[k] = bs->Dir[k].c * (bs->Length0[k] - del) - bs->k[k] * nu;
            bs->Trq[k] = 0.0;
        }
    }
}

/* B with h = 0 with the bushing forces evaluated at the state, minus B with the forces given
 * in frozen (16 x 3): the bushing share's change with the projections held fixed. */
std::vector<double> bushShareDelta(tMcPhX* m, const std::vector<double>& frozen)
{
    Susp_McPhersonExtend_MV_Kin_Calc(m);
    bushForces(m);
    Susp_McPhersonExtend_MV_Dyn_Calc(m, 0.0, 1.0);
    std::vector<double> out(m->B, m->B + NQ);
    for (int b = 0; b < 16; b++)
        for (int k = 0; k < 3; k++)
            McPhX_Bush(m, b)->Frc[k] = frozen[3 * b + k];
    // Kin is not repeated: the second B must use the same shifted kinematics as the first, with
    // nothing but the forces exchanged. Dyn takes Frc as it finds it, which makes the exchange
    // possible.
    Susp_McPhersonExtend_MV_Dyn_Calc(m, 0.0, 1.0);
    for (int i = 0; i < NQ; i++)
        out[i] -= m->B[i];
    return out;
}

// Stores the force of bushing b on axis k at 3 * b + k, the layout bushShareDelta reads back. It
// also leaves the kinematics and forces of the present state in the record.
std::vector<double> forcesNow(tMcPhX* m)
{
    Susp_McPhersonExtend_MV_Kin_Calc(m);
    bushForces(m);
    std::vector<double> f(48);
    for (int b = 0; b < 16; b++)
        for (int k = 0; k < 3; k++)
            f[3 * b + k] = McPhX_Bush(m, b)->Frc[k];
    return f;
}

// The rack's travel, speed and acceleration are not among the 41 coordinates, so they have to be
// cleared separately to reach the design position at rest.
void zeroState(tMcPhX* m)
{
    for (int k = 0; k < NQ; k++)
        McPhX_q(m, k) = McPhX_qp(m, k) = 0.0;
    m->StrRack.t_y = m->StrRack.v_y = m->StrRack.a_y = 0.0;
}

/* A record with random geometry, a general state and random bushings. */
std::unique_ptr<tMcPhX> general(std::mt19937& rng)
{
    // The three calls share one generator, so their order belongs to the data: exchanging them
    // would give every seeded test another record.
    auto m = McPhX_New(rng);
    McPhX_RandomState(m.get(), rng, 0.3, 2.0, 0.05);
    randomBushes(m.get(), rng);
    return m;
}

/* ---- the one-axis example through the evaluator ---------------------------------------- */

struct OneAxis {
    // A record small enough to solve by hand: one body with one coordinate, tied to the reference
    // by one bushing. The description reaches the members by offsetof. tab holds the three pointer
    // tables for acceleration, rate and coordinate, one entry each because there is a single
    // coordinate.
    tMassBody body;
    double q, qp, qpp;
    double axis[3];
    double refRot[9], rot[9];
    tSuspMBS_Pnt p1, p2;
    tSuspMBS_Bush bush;
    double A[1], B[1];
    double* tab[3];
    double dQdq[1], dQdqp[1];
};

TEST(McPhXLin, OneAxisWorkedExampleThroughTheEvaluator)
{
    // The body slides along axis with coordinate 0. It has no rotation coordinate, so neither the
    // bushing's axes nor its lever arms change, and the tables found at x = 0 hold for every x.
    static const tMbsBodyDescr body[] = {tMbsBodyDescr{
        .name = "slider", .parent = MBS_REF, .joint = MBS_JOINT_SLIDE,
        .transCoord = {0, MBS_NONE, MBS_NONE}, .slideAxis = offsetof(OneAxis, axis),
        .mass = offsetof(OneAxis, body), .massMask = MBS_M_MASS, .rotOut = offsetof(OneAxis, rot)}};
    static const tMbsCoordDescr coord[] = {
        {offsetof(OneAxis, q), offsetof(OneAxis, qp), offsetof(OneAxis, qpp)}};
    static const tMbsPointDescr pts[] = {{offsetof(OneAxis, p1), MBS_REF},
                                         {offsetof(OneAxis, p2), 0}};
    static const tMbsBushDescr bu[] = {
        {offsetof(OneAxis, bush), MBS_REF, offsetof(OneAxis, p1), 0, offsetof(OneAxis, p2)}};
    static const int order[] = {0};
    const tMbsDescr d = {.kind = "OneAxis", .nQ = 1, .coord = coord, .nBody = 1, .body = body,
                         .nPoint = 2, .point = pts, .nLoad = 0, .load = nullptr, .nBush = 1,
                         .bush = bu, .nPatternExpected = 1, .elimOrder = order,
                         .solveRules = MBS_SOLVE_ONE_COPY, .gravity = 0.0,
                         .refRot = offsetof(OneAxis, refRot), .A = offsetof(OneAxis, A),
                         .B = offsetof(OneAxis, B), .qppRef = offsetof(OneAxis, tab),
                         .qpRef = offsetof(OneAxis, tab[1]), .qRef = offsetof(OneAxis, tab[2]),
                         .dQdq = offsetof(OneAxis, dQdq), .dQdqp = offsetof(OneAxis, dQdqp)};
    // The plan depends on the description alone and is made once; each case below has a fresh
    // record and needs its own Mbs_Bind.
    static tMbsPlan plan;
    ASSERT_EQ(Mbs_Plan(&d, &plan), 0);
    static tMbsWork w;
    struct Case {
        double m, c, dmp, H, x, v, h;
    };
    for (const Case& k : {Case{2.0, 4e4, 300.0, 0.01, 0.004, -0.3, 1e-3},
                          Case{35.0, 2e6, 5e3, -0.002, 0.0, 1.5, 5e-4},
                          Case{0.5, 1e3, 0.0, 0.0, -0.02, 0.0, 1e-2}}) {
        OneAxis r{};
        Mbs_Bind(&d, &r);
        r.body.mass = k.m;
        r.axis[0] = 1.0;
        const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::memcpy(r.bush.TrFrBush2Bdy, I, sizeof I);
        r.bush.Dir[0].c = k.c, r.bush.k[0] = k.dmp;
        // Nonzero on purpose: a wrong projection onto the slide axis would let them show up in
        // dQdq or dQdqp.
        r.bush.Dir[1].c = r.bush.Dir[2].c = 7e5;   /* axes the body cannot move along */
        r.bush.k[1] = r.bush.k[2] = 90.0;
        // Called before the state is set, as the tables do not depend on it here. They have to be
        // ready before Mbs_Dyn, whose implicit terms use them.
        Mbs_Jacobians(&d, &plan, &r, &w);
        EXPECT_EQ(r.dQdq[0], -k.c);
        EXPECT_EQ(r.dQdqp[0], -k.dmp);
        r.q = k.x, r.qp = k.v;
        // Set by hand, because Mbs_Dyn uses the force in the bushing and does not evaluate the
        // law.
        r.bush.Frc[0] = k.c * (k.H - k.x) - k.dmp * k.v;
        Mbs_Kin(&d, &plan, &r, &w);
        Mbs_Dyn(&d, &plan, &r, &w, k.h, 1.0);
        // First case: the force is 330, and -h * c * v adds 12, which gives 342. The denominator
        // is 2 + 0.3 + 0.04 = 2.34, so the acceleration is about 146.15. Without the implicit
        // terms it would be 330 / 2 = 165.
        const double want = (k.c * (k.H - k.x) - k.dmp * k.v - k.h * k.c * k.v) /
                            (k.m + k.h * k.dmp + k.h * k.h * k.c);
        EXPECT_NEAR(r.qpp, want, 1e-14 * std::max(1.0, std::abs(want))) << k.m;
    }
}

/* ---- the design tables against the oracle ---------------------------------------------- */

struct Design {
    std::unique_ptr<tMcPhX> m;
    // Lower-triangle position (row, column) with the expected dBdq and dBdqp; a position missing
    // here is expected to be zero.
    std::map<std::pair<int, int>, std::pair<double, double>> want;
};

// Reads the oracle file into a record at the design position. The first word of a line selects
// what it sets. An unknown vector, point or bushing name makes at() throw, so a renamed member
// fails loudly.
Design loadDesign()
{
    Design ds;
    std::mt19937 rng(1);
    ds.m = McPhX_New(rng);
    tMcPhX* m = ds.m.get();
    zeroState(m);
    // Every bushing starts from zero, so no random stiffness or damping from McPhX_New stays
    // behind in the comparison.
    for (int b = 0; b < 16; b++)
        for (int k = 0; k < 3; k++)
            McPhX_Bush(m, b)->Dir[k].c = McPhX_Bush(m, b)->k[k] = 0.0;
// The macros tie the text of a member's name to its address, so the names in the file must be
// those of the record's members.
#define LIN_V(n) {#n, m->n}
    std::map<std::string, double*> vec = {
        LIN_V(Vhcl2CarrierL), LIN_V(Vhcl2CarrierR), LIN_V(Vhcl2Sub), LIN_V(Vhcl2StrBox),
        LIN_V(Carrier2WheelL), LIN_V(Carrier2WishbnL), LIN_V(Carrier2StrRodL),
        LIN_V(Carrier2DamperL), LIN_V(Wishbn2CarrierL), LIN_V(StrRod2CarrierL),
        LIN_V(Sub2StabiBarL), LIN_V(StBar2StLinkL), LIN_V(StLink2StBarL), LIN_V(Carrier2WheelR),
        LIN_V(Carrier2WishbnR), LIN_V(Carrier2StrRodR), LIN_V(Carrier2DamperR),
        LIN_V(Wishbn2CarrierR), LIN_V(StrRod2CarrierR), LIN_V(Sub2StabiBarR),
        LIN_V(StBar2StLinkR), LIN_V(StLink2StBarR), LIN_V(StrBox2StrRack)};
#define LIN_P(n) {#n, &m->n}
    std::map<std::string, tSuspMBS_Pnt*> pnt = {
        LIN_P(Carrier2StLinkL), LIN_P(StLink2CarrierL), LIN_P(DampL2Vhcl), LIN_P(Vhcl2DampL),
        LIN_P(WishLow2SubFL), LIN_P(WishLow2SubRL), LIN_P(Sub2WishFL), LIN_P(Sub2WishRL),
        LIN_P(StrRod2StrRackL), LIN_P(StrRack2StrRodL), LIN_P(Carrier2StLinkR),
        LIN_P(StLink2CarrierR), LIN_P(DampR2Vhcl), LIN_P(Vhcl2DampR), LIN_P(WishLow2SubFR),
        LIN_P(WishLow2SubRR), LIN_P(Sub2WishFR), LIN_P(Sub2WishRR), LIN_P(StrRod2StrRackR),
        LIN_P(StrRack2StrRodR), LIN_P(Sub2StrBoxL), LIN_P(Sub2StrBoxR), LIN_P(StrBox2SubL),
        LIN_P(StrBox2SubR), LIN_P(SubFL2Vhcl), LIN_P(SubRL2Vhcl), LIN_P(SubFR2Vhcl),
        LIN_P(SubRR2Vhcl), LIN_P(Vhcl2SubFL), LIN_P(Vhcl2SubRL), LIN_P(Vhcl2SubFR),
        LIN_P(Vhcl2SubRR)};
#define LIN_BN(n) {#n, &m->Bush.n}
    std::map<std::string, tSuspMBS_Bush*> bush = {
        LIN_BN(WishLF2Sub), LIN_BN(WishLR2Sub), LIN_BN(WishRF2Sub), LIN_BN(WishRR2Sub),
        LIN_BN(StrRodL2Rack), LIN_BN(StrRodR2Rack), LIN_BN(StLinkL2WC), LIN_BN(StLinkR2WC),
        LIN_BN(SubL2StrBox), LIN_BN(SubR2StrBox), LIN_BN(SubFL2Vhcl), LIN_BN(SubRL2Vhcl),
        LIN_BN(SubFR2Vhcl), LIN_BN(SubRR2Vhcl), LIN_BN(Vhcl2DampL), LIN_BN(Vhcl2DampR)};
    std::ifstream in(std::string(KS_TEST_DATA_DIR) + "/mpe_design_tables.txt");
    std::string line;
    int nVec = 0, nPnt = 0, nBush = 0;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string kind, name;
        s >> kind;
        if (kind == "vec") {
            s >> name;
            double* v = vec.at(name);
            s >> v[0] >> v[1] >> v[2];
            nVec++;
        } else if (kind == "frame") {
            s >> name;
            double* f = name == "L" ? m->DampFrameL : m->DampFrameR;
            for (int k = 0; k < 9; k++)
                s >> f[k];
        } else if (kind == "pnt") {
            s >> name;
            double* v = pnt.at(name)->pDesign;
            s >> v[0] >> v[1] >> v[2];
            nPnt++;
        } else if (kind == "bush") {
            s >> name;
            tSuspMBS_Bush* b = bush.at(name);
            for (int k = 0; k < 3; k++)
                s >> b->Dir[k].c;
            // The order of the numbers in a bushing line is fixed: three stiffnesses, three
            // damping coefficients, then the nine elements of the axis matrix.
            for (int k = 0; k < 3; k++)
                s >> b->k[k];
            for (int k = 0; k < 9; k++)
                s >> b->TrFrBush2Bdy[k];
            nBush++;
        } else if (kind == "e") {
            int i, j;
            double q, qp;
            s >> i >> j >> q >> qp;
            ds.want[{i, j}] = {q, qp};
        }
    }
    // The numbers are the sizes of the three maps above. A shortened or unreadable file clears
    // want, and the caller's check for 472 entries then fails instead of comparing a half-filled
    // record.
    if (nVec != 23 || nPnt != 32 || nBush != 16)
        ds.want.clear();
    return ds;
}

TEST(McPhXLin, DesignTablesMatchTheOracleSymmetricAndNegative)
{
    Design ds = loadDesign();
    ASSERT_EQ(ds.want.size(), 472u) << "fixture " KS_TEST_DATA_DIR "/mpe_design_tables.txt";
    tMcPhX* m = ds.m.get();
    const Tables t = linearise(m);
    double sq = 0.0, sqp = 0.0;
    for (const auto& [ij, v] : ds.want) {
        // The oracle's largest values set the tolerances, one for each table, because stiffness
        // and damping differ by orders of magnitude.
        sq = std::max(sq, std::abs(v.first));
        sqp = std::max(sqp, std::abs(v.second));
    }
    for (int i = 0; i < NQ; i++)
        for (int j = 0; j <= i; j++) {
            // The whole lower triangle is visited, not just the listed positions, so an entry that
            // ought to be zero is checked too.
            const auto it = ds.want.find({i, j});
            const double wq = it == ds.want.end() ? 0.0 : it->second.first;
            const double wqp = it == ds.want.end() ? 0.0 : it->second.second;
            EXPECT_NEAR(t.q[i * NQ + j], wq, 1e-12 * sq) << i << ", " << j;
            EXPECT_NEAR(t.qp[i * NQ + j], wqp, 1e-12 * sqp) << i << ", " << j;
        }
    /* negative semidefinite: xᵀ·K·x <= 0 for any x (the tables used as symmetric) */
    std::mt19937 rng(7);
    // Each axis contributes minus its coefficient times a square to the quadratic form, so no
    // vector can give a positive value beyond rounding. Two hundred random vectors sample this;
    // they do not prove it.
    std::normal_distribution<double> n(0.0, 1.0);
    for (int r = 0; r < 200; r++) {
        double x[NQ], fq = 0.0, fqp = 0.0;
        for (double& v : x)
            v = n(rng);
        for (int i = 0; i < NQ; i++)
            for (int j = 0; j < NQ; j++) {
                fq += x[i] * t.q[i * NQ + j] * x[j];
                fqp += x[i] * t.qp[i * NQ + j] * x[j];
            }
        EXPECT_LE(fq, 1e-9 * sq);
        EXPECT_LE(fqp, 1e-9 * sqp);
    }
    /* the damping table is the stiffness table with every c replaced by its d */
    for (int b = 0; b < 16; b++)
        for (int k = 0; k < 3; k++)
            McPhX_Bush(m, b)->Dir[k].c = McPhX_Bush(m, b)->k[k];
    // This holds at rest only. With moving bodies dBdq also contains a share of the damping, and
    // replacing c by d would no longer turn one table into the other.
    const Tables tc = linearise(m);
    for (int e = 0; e < NQ * NQ; e++)
        EXPECT_NEAR(tc.q[e], t.qp[e], 1e-13 * sqp) << e;
}

TEST(McPhXLin, ZeroBushingsGiveZeroTablesAndDoublingDoubles)
{
    std::mt19937 rng(11);
    auto m = general(rng);
    const Tables t = linearise(m.get());
    // 472 of 861 positions, the same number as the oracle lists. The random state and bushings
    // leave no coupled entry at zero by chance.
    EXPECT_EQ(nonZero(t.q), 472);
    EXPECT_EQ(nonZero(t.qp), 472);
    // Both factors have to be 2: at this moving state dBdq depends on the stiffness and on the
    // damping, and doubling just the stiffness would not double it.
    for (int b = 0; b < 16; b++)
        scaleBush(McPhX_Bush(m.get(), b), 2.0, 2.0);
    const Tables t2 = linearise(m.get());
    for (int e = 0; e < NQ * NQ; e++) {
        EXPECT_DOUBLE_EQ(t2.q[e], 2.0 * t.q[e]) << e;
        EXPECT_DOUBLE_EQ(t2.qp[e], 2.0 * t.qp[e]) << e;
    }
    for (int b = 0; b < 16; b++)
        scaleBush(McPhX_Bush(m.get(), b), 0.0, 0.0);
    /* values of an earlier call do not survive */
    const Tables t0 = linearise(m.get());
    EXPECT_EQ(nonZero(t0.q), 0);
    EXPECT_EQ(nonZero(t0.qp), 0);
    // Looks at the raw arrays as well, so leftovers above the diagonal or off the pattern, which
    // the accessor would not show, are found too.
    for (int e = 0; e < NQ * NQ; e++)
        EXPECT_TRUE(m->dBdq[e] == 0.0 && m->dBdqp[e] == 0.0) << e;
}

/* ---- footprints ----------------------------------------------------------------------- */

TEST(McPhXLin, OneBushingFillsItsFootprintAndTheTablesAdd)
{
    std::mt19937 rng(21);
    auto m = general(rng);
    // Scaling by zero destroys a bushing's data, so each turn below restores all sixteen from
    // these copies before it switches fifteen off.
    std::vector<tSuspMBS_Bush> keep(16);
    for (int b = 0; b < 16; b++)
        keep[b] = *McPhX_Bush(m.get(), b);
    const Tables all = linearise(m.get());
    // A bushing that depends on n coordinates fills n * (n + 1) / 2 entries of the lower triangle:
    // 15 give 120, 13 give 91, 11 give 66, 7 give 28 and 6 give 21. The sum is far above 472
    // because the footprints overlap.
    const int count[16] = {120, 120, 120, 120, 91, 91, 120, 120, 66, 66, 21, 21, 21, 21, 28, 28};
    Table sq(NQ * NQ, 0.0), sqp(NQ * NQ, 0.0);
    for (int b = 0; b < 16; b++) {
        for (int o = 0; o < 16; o++) {
            *McPhX_Bush(m.get(), o) = keep[o];
            if (o != b)
                scaleBush(McPhX_Bush(m.get(), o), 0.0, 0.0);
        }
        const Tables one = linearise(m.get());
        EXPECT_EQ(nonZero(one.q), count[b]) << b;
        EXPECT_EQ(nonZero(one.qp), count[b]) << b;
        for (int e = 0; e < NQ * NQ; e++)
            sq[e] += one.q[e], sqp[e] += one.qp[e];
    }
    // The tables are sums over the bushings, so sixteen single tables must add up to the full one.
    // The order of summation differs, hence a tolerance instead of equality.
    EXPECT_TRUE(moved(all.q, sq, 1e-12).empty());
    EXPECT_TRUE(moved(all.qp, sqp, 1e-12).empty());
}

TEST(McPhXLin, SingleBushingValuesAtRest)
{
    std::mt19937 rng(31);
    auto m = McPhX_New(rng);
    zeroState(m.get());
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int b = 0; b < 16; b++)
        scaleBush(McPhX_Bush(m.get(), b), 0.0, 0.0);
    tSuspMBS_Bush& top = m->Bush.Vhcl2DampL;
    // With identity axes and no rotation the bushing's x, y and z are those of the reference
    // frame, so the expected values can be written down directly.
    std::memcpy(top.TrFrBush2Bdy, I, sizeof I);
    const double c[3] = {3e5, 1.2e5, 8e5}, d[3] = {700.0, 150.0, 2400.0};
    for (int k = 0; k < 3; k++)
        top.Dir[k].c = c[k], top.k[k] = d[k];
    Tables t = linearise(m.get());
    // The middle column of the damper frame is the direction in which coordinate 0 moves the
    // point. Each axis sees the part u[k] of a unit travel, and its force acts back through the
    // same u[k], which gives c[k] * u[k] squared.
    const double u[3] = {m->DampFrameL[1], m->DampFrameL[4], m->DampFrameL[7]};
    EXPECT_NEAR(t.q[0], -(c[0] * u[0] * u[0] + c[1] * u[1] * u[1] + c[2] * u[2] * u[2]),
                1e-12 * 8e5);
    EXPECT_NEAR(t.qp[0], -(d[0] * u[0] * u[0] + d[1] * u[1] * u[1] + d[2] * u[2] * u[2]),
                1e-12 * 2400.0);

    // The strut bushing has to go before the mount is tested, or it would remain in the tables.
    scaleBush(&top, 0.0, 0.0);
    tSuspMBS_Bush& mount = m->Bush.SubFL2Vhcl;
    std::memcpy(mount.TrFrBush2Bdy, I, sizeof I);
    for (int k = 0; k < 3; k++)
        mount.Dir[k].c = c[k], mount.k[k] = d[k];
    t = linearise(m.get());
    for (int k = 0; k < 3; k++) {
        // Coordinates 11 to 13 shift the mount's point along x, y and z. One axis acts on each of
        // them, so the diagonal is exactly -c[k], for example -3e5 at (11, 11).
        EXPECT_EQ(t.q[(11 + k) * NQ + 11 + k], -c[k]);
        EXPECT_EQ(t.qp[(11 + k) * NQ + 11 + k], -d[k]);
    }
    for (auto [i, j] : {std::pair{12, 11}, {13, 11}, {13, 12}}) {
        EXPECT_EQ(t.q[i * NQ + j], 0.0) << i << j;
        EXPECT_EQ(t.qp[i * NQ + j], 0.0) << i << j;
    }
}

TEST(McPhXLin, CharacteristicAxisContributesTheSlopeOfItsLastEvaluation)
{
    std::mt19937 rng(35);
    auto m = general(rng);
    zeroState(m.get());
    Susp_McPhersonExtend_MV_Kin_Calc(m.get());
    tSuspMBS_Bush& b = m->Bush.WishLF2Sub;
    // The slopes of the outer segments differ: (1000 - 120) / 0.008 = 1.1e5 on the right and (-100
    // + 900) / 0.008 = 1e5 on the left. The value found therefore tells which side was evaluated
    // last.
    const float x[4] = {-0.01f, -0.002f, 0.002f, 0.01f}, f[4] = {-900, -100, 120, 1000};
    b.Dir[0].IsMap = 1;
    b.Dir[0].Map = LinMap_NewFlt(x, f, 4, 0);
    ASSERT_NE(b.Dir[0].Map, nullptr);
    // A negative marker that no segment of this rising curve can produce; if the evaluation did
    // not store its slope, the check below would fail.
    b.Dir[0].c = -1.0;
    /* the deflection along x at the design position; the offset puts the argument at 5 mm */
    const tSuspMBS_Pnt &p1 = m->WishLow2SubFL, &p2 = m->Sub2WishFL;
    // The same projection as in bushForces, for axis 0 only. It needs the Kin call above, because
    // the points' positions and rotations are results of the kinematics.
    double del = 0.0;
    for (int r = 0; r < 3; r++) {
        double t = 0.0;
        for (int c = 0; c < 3; c++)
            t += p1.Tr2Fr0[3 * r + c] * b.TrFrBush2Bdy[3 * c];
        del += t * (p2.t_0[r] - p1.t_0[r]);
    }
    // The argument is Length0 less the deflection, so this puts it at 0.005, inside the last
    // segment from 0.002 to 0.01.
    b.Length0[0] = del + 0.005;
    SuspMBS_BushFrc(&b, &p1, &p2, 0.0);
    const double slope = b.Dir[0].c;
    EXPECT_NEAR(slope, 1.1e5, 1.0);
    const Tables withMap = linearise(m.get());
    /* the same as a constant axis of that stiffness */
    b.Dir[0].IsMap = 0;
    // Tolerance 0: for a curve, too, the tables take the stiffness stored in c, so the flag must
    // make no difference.
    const Tables constant = linearise(m.get());
    EXPECT_TRUE(moved(withMap.q, constant.q, 0.0).empty());
    EXPECT_TRUE(moved(withMap.qp, constant.qp, 0.0).empty());
    b.Dir[0].IsMap = 1;
    /* later evaluations at other deflections and time steps do not reach the tables */
    b.Length0[0] = del - 0.005;
    SuspMBS_BushFrc(&b, &p1, &p2, 0.0);
    EXPECT_NEAR(b.Dir[0].c, 1e5, 1.0);
    McPhX_Eval(m.get(), 1e-3);
    const Tables later = tables(m.get());
    EXPECT_TRUE(moved(later.q, withMap.q, 0.0).empty());
    // The curve was allocated by LinMap_NewFlt in this test, so it is released here before the
    // record goes away.
    SuspMBS_FreeBushMaps(&b);
}

/* ---- general states ------------------------------------------------------------------- */

TEST(McPhXLin, GeneralStatesMatchCentralDifferencesOfTheBushingShare)
{
    for (unsigned seed : {41u, 42u}) {
        std::mt19937 rng(seed);
        auto m = general(rng);
        // These loads are in both evaluations of bushShareDelta and have to cancel; if they
        // reached the tables, the comparison would show it.
        McPhX_RandomLoads(m.get(), rng, 100.0);
        const Tables t = linearise(m.get());
        // Taken at the unshifted state, before any coordinate moves. Both shifted evaluations
        // refer to the same frozen forces.
        const std::vector<double> frozen = forcesNow(m.get());
        const double sq = largest(t.q), sqp = largest(t.qp);
        // Small enough for the central difference's error, which falls with the square of the
        // step, and large enough that the rounding in B stays below the bound of 1e-6 of the
        // largest entry.
        const double eps = 1e-6;
        for (int j = 0; j < NQ; j++) {
            for (int which = 0; which < 2; which++) {
                double& x = which == 0 ? McPhX_q(m.get(), j) : McPhX_qp(m.get(), j);
                const double x0 = x;
                x = x0 + eps;
                const std::vector<double> up = bushShareDelta(m.get(), frozen);
                x = x0 - eps;
                const std::vector<double> dn = bushShareDelta(m.get(), frozen);
                // Restored from the saved value, not by adding eps back, which could leave a
                // rounding error for the following columns.
                x = x0;
                const Table& tab = which == 0 ? t.q : t.qp;
                const double s = which == 0 ? sq : sqp;
                // Starts at the diagonal because only the lower triangle is stored. Away from the
                // design position dBdq is not symmetric, so rows above it would not match the
                // mirrored values.
                for (int i = j; i < NQ; i++)
                    EXPECT_NEAR((up[i] - dn[i]) / (2 * eps), tab[i * NQ + j], 1e-6 * s)
                        << (which ? "dBdqp(" : "dBdq(") << i << ", " << j << ") seed " << seed;
            }
        }
    }
}

TEST(McPhXLin, WhatMovesWithVelocitiesAndTheRack)
{
    std::mt19937 rng(51);
    auto m = general(rng);
    const Tables base = linearise(m.get());

    /* velocities: exactly the 193 entries of columns 0, 4 and 14..40 of dBdq */
    std::vector<double> qp(NQ);
    for (int k = 0; k < NQ; k++) {
        qp[k] = McPhX_qp(m.get(), k);
        // Coordinate rates and rack speed are cleared separately, so that the rack's own effect
        // can be added back alone further down.
        McPhX_qp(m.get(), k) = 0.0;
    }
    const double vy = m->StrRack.v_y;
    m->StrRack.v_y = 0.0;
    const Tables still = linearise(m.get());
    // The damping force depends on the positions through the turned axes and the lever arms, so
    // its derivative by q contains the velocities. The derivative by qp does not, which is why
    // dBdqp has to stay equal with tolerance 0.
    const auto mq = moved(base.q, still.q);
    EXPECT_EQ(mq.size(), 193u);
    for (auto [i, j] : mq)
        EXPECT_TRUE(j == 0 || j == 4 || j >= 14) << i << ", " << j;
    EXPECT_TRUE(moved(base.qp, still.qp, 0.0).empty());

    /* the rack speed alone: 53 entries of dBdq, none of dBdqp */
    m->StrRack.v_y = vy;
    const Tables rack = linearise(m.get());
    EXPECT_EQ(moved(rack.q, still.q).size(), 53u);
    EXPECT_TRUE(moved(rack.qp, still.qp, 0.0).empty());

    /* the rack travel: 71 entries of dBdq, 41 of dBdqp */
    for (int k = 0; k < NQ; k++)
        McPhX_qp(m.get(), k) = qp[k];
    m->StrRack.t_y += 0.02;
    const Tables travel = linearise(m.get());
    EXPECT_EQ(moved(travel.q, base.q).size(), 71u);
    EXPECT_EQ(moved(travel.qp, base.qp).size(), 41u);
    m->StrRack.t_y -= 0.02;

    /* doubling velocities and rack speed doubles the damping share */
    for (int k = 0; k < NQ; k++)
        McPhX_qp(m.get(), k) = 2.0 * qp[k];
    m->StrRack.v_y = 2.0 * vy;
    const Tables twice = linearise(m.get());
    // The velocity share is linear in the speeds: twice them and the distance from the resting
    // table doubles. The stiffness share, the same in all three tables, cancels in the
    // differences.
    for (int e = 0; e < NQ * NQ; e++)
        EXPECT_NEAR(twice.q[e] - still.q[e], 2.0 * (base.q[e] - still.q[e]),
                    1e-12 * largest(base.q)) << e;

    /* no damping: dBdqp zero, dBdq independent of qp and the rack speed */
    for (int b = 0; b < 16; b++)
        scaleBush(McPhX_Bush(m.get(), b), 1.0, 0.0);
    const Tables undamped = linearise(m.get());
    EXPECT_EQ(nonZero(undamped.qp), 0);
    for (int k = 0; k < NQ; k++)
        McPhX_qp(m.get(), k) = 0.0;
    m->StrRack.v_y = 0.0;
    // With the damping gone no term with a velocity is left, so stopping everything must not
    // change a single value.
    const Tables undampedStill = linearise(m.get());
    EXPECT_TRUE(moved(undamped.q, undampedStill.q, 0.0).empty());
}

TEST(McPhXLin, WhatDoesNotReachTheTables)
{
    std::mt19937 rng(61);
    auto m = general(rng);
    const Tables base = linearise(m.get());
    // Makes new tables and compares their bytes with the first ones. The changes below are never
    // undone, so each call also covers all changes before it.
    const auto same = [&](const char* what) {
        const Tables t = linearise(m.get());
        EXPECT_TRUE(std::memcmp(t.q.data(), base.q.data(), t.q.size() * sizeof(double)) == 0 &&
                    std::memcmp(t.qp.data(), base.qp.data(), t.qp.size() * sizeof(double)) == 0)
            << what;
    };
    for (int b = 0; b < 16; b++) {
        tSuspMBS_Bush* bs = McPhX_Bush(m.get(), b);
        for (int k = 0; k < 3; k++) {
            bs->Length0[k] += 0.003;
            // Rotational stiffness, damping and offset torque, with WithRot set, belong to the
            // bushing, but the tables hold only the translational forces.
            bs->cT[k] = 500.0 + b;
            bs->kT[k] = 3.0;
            bs->Trq_KO[k] = 12.0;
            bs->Frc[k] = 1e3 * (k + 1);
            bs->Trq[k] = 40.0;
            bs->t[k] = bs->v[k] = bs->r[k] = 0.7;
        }
        bs->WithRot = 1;
    }
    same("offsets, rotational data, present forces");
    McPhX_RandomLoads(m.get(), rng, 500.0);
    same("strut, stabiliser, plunger, wheel loads");
    // Seventeen bodies, one more than there are bushings, hence another bound than in the loop
    // above.
    for (int b = 0; b < 17; b++)
        McPhX_Body(m.get(), b)->mass *= 3.0, McPhX_Body(m.get(), b)->I[1][1] *= 2.0;
    m->Carrier2WheelL[0] += 0.1, m->StaticToeR += 0.02, m->Wheel2PlungL.pDesign[2] -= 0.05;
    m->SpringFrc2WCL.pDesign[1] += 0.04, m->SpringFrc2DampR.pDesign[0] -= 0.03;
    same("masses, wheel geometry, spring points");
    m->StrRack.a_y = 37.0;
    same("rack acceleration");
    McPhX_Eval(m.get(), 1e-3);   /* a step in between: the tables stay as Init left them */
    same("a time step in between");

    /* the rack travel only adds to the rack's design offset */
    const double d = 0.0125;
    m->StrRack.t_y += d;
    m->StrBox2StrRack[1] -= d;
    const Tables t = linearise(m.get());
    EXPECT_TRUE(moved(t.q, base.q, 1e-12).empty());
    EXPECT_TRUE(moved(t.qp, base.qp, 1e-12).empty());
}

TEST(McPhXLin, InitWritesOnlyTheTables)
{
    std::mt19937 rng(62);
    auto m = general(rng);
    McPhX_Eval(m.get(), 1e-3);
    // Kin follows the step so that the kinematic results in the record belong to its present state
    // when the copy is taken.
    Susp_McPhersonExtend_MV_Kin_Calc(m.get());
    auto before = std::make_unique<tMcPhX>();
    // Copied as bytes, padding included, because the comparison at the end covers the whole record
    // with memcmp.
    std::memcpy(before.get(), m.get(), sizeof *m);
    Susp_McPhersonExtend_MV_Init_Calc(m.get());
    // Puts the old tables back, the only two members that may differ; whatever else Init had
    // altered would remain as a difference.
    std::memcpy(m->dBdq, before->dBdq, sizeof m->dBdq);
    std::memcpy(m->dBdqp, before->dBdqp, sizeof m->dBdqp);
    EXPECT_EQ(std::memcmp(before.get(), m.get(), sizeof *m), 0);
}

/* ---- pattern, mirror, records --------------------------------------------------------- */

TEST(McPhXLin, PatternLookups)
{
    std::mt19937 rng(71);
    auto m = general(rng);
    Susp_McPhersonExtend_MV_Init_Calc(m.get());
    const tMcPhX* c = m.get();
    // Only the lower triangle is stored, so (0, 22) must be answered from row 22, column 0.
    EXPECT_EQ(Susp_McPhersonExtend_dBdq(c, 0, 22), c->dBdq[22 * NQ + 0]);
    EXPECT_EQ(Susp_McPhersonExtend_dBdqp(c, 0, 22), c->dBdqp[22 * NQ + 0]);
    EXPECT_EQ(Susp_McPhersonExtend_dBdq(c, 22, 36), c->dBdq[36 * NQ + 22]);
    EXPECT_EQ(Susp_McPhersonExtend_dBdqp(c, 22, 36), c->dBdqp[36 * NQ + 22]);
    EXPECT_NE(c->dBdq[22 * NQ], 0.0);
    // Pairs of coordinates that no bushing couples; the second table is asked with exchanged
    // indices, so both orders are covered.
    for (auto [i, j] : {std::pair{17, 11}, {17, 14}, {21, 17}, {25, 14}, {30, 19}, {36, 0}}) {
        EXPECT_EQ(Susp_McPhersonExtend_dBdq(c, i, j), 0.0) << i << ", " << j;
        EXPECT_EQ(Susp_McPhersonExtend_dBdqp(c, j, i), 0.0) << i << ", " << j;
    }
    EXPECT_EQ(Susp_McPhersonExtend_dBdq(c, -1, 0), 0.0);
    // 41 is the first index past the end; indices out of range are answered with zero and do not
    // read outside the table.
    EXPECT_EQ(Susp_McPhersonExtend_dBdq(c, 41, 0), 0.0);
    int row40 = 0;
    for (int j = 0; j <= 40; j++)
        row40 += Susp_McPhersonExtend_dBdq(c, 40, j) != 0.0;
    EXPECT_EQ(row40, 35);
    const Tables t = tables(c);
    // Seven columns, the coordinates that move the upper strut bushing. They match its footprint
    // of 7 * 8 / 2 = 28 entries, and columns 1 and up are reached only through the mirrored
    // lookup.
    for (int j = 0; j < NQ; j++)
        EXPECT_EQ((t.q[j] != 0.0), (j == 0 || j == 1 || j == 2 || j == 3 || j == 22 || j == 23 ||
                                    j == 24)) << "row 0 mirrored, column " << j;
}

/* Exchanges every left datum with its right twin (coordinates, vectors, points, bushings). */
void swapSides(tMcPhX* m)
{
    auto sw3 = [](double* a, double* b, int n) {
        for (int k = 0; k < n; k++)
            std::swap(a[k], b[k]);
    };
    auto swp = [&](tSuspMBS_Pnt& a, tSuspMBS_Pnt& b) { sw3(a.pDesign, b.pDesign, 3); };
    std::swap(m->CarrierL, m->CarrierR), std::swap(m->WheelL, m->WheelR);
    std::swap(m->DamperL, m->DamperR), std::swap(m->WishboneL, m->WishboneR);
    std::swap(m->SteerRodL, m->SteerRodR), std::swap(m->StabiBarL, m->StabiBarR);
    std::swap(m->StabiLinkL, m->StabiLinkR);
    sw3(m->Vhcl2CarrierL, m->Vhcl2CarrierR, 3);
    sw3(m->Carrier2WheelL, m->Carrier2WheelR, 3), sw3(m->Carrier2WishbnL, m->Carrier2WishbnR, 3);
    sw3(m->Carrier2StrRodL, m->Carrier2StrRodR, 3), sw3(m->Carrier2DamperL, m->Carrier2DamperR, 3);
    sw3(m->Wishbn2CarrierL, m->Wishbn2CarrierR, 3), sw3(m->StrRod2CarrierL, m->StrRod2CarrierR, 3);
    sw3(m->Sub2StabiBarL, m->Sub2StabiBarR, 3), sw3(m->StBar2StLinkL, m->StBar2StLinkR, 3);
    sw3(m->StLink2StBarL, m->StLink2StBarR, 3), sw3(m->DampFrameL, m->DampFrameR, 9);
    std::swap(m->StaticToeL, m->StaticToeR), std::swap(m->StaticCamberL, m->StaticCamberR);
    // Points 0 to 14 are the left ones and 15 to 29 their right twins in the same order; the
    // points of the subframe and steering box follow by name.
    for (int k = 0; k < 15; k++)
        swp(McPhX_Point(m, k)[0], McPhX_Point(m, k + 15)[0]);
    swp(m->Sub2StrBoxL, m->Sub2StrBoxR), swp(m->StrBox2SubL, m->StrBox2SubR);
    swp(m->SubFL2Vhcl, m->SubFR2Vhcl), swp(m->SubRL2Vhcl, m->SubRR2Vhcl);
    swp(m->Vhcl2SubFL, m->Vhcl2SubFR), swp(m->Vhcl2SubRL, m->Vhcl2SubRR);
    auto& B = m->Bush;
    std::swap(B.WishLF2Sub, B.WishRF2Sub), std::swap(B.WishLR2Sub, B.WishRR2Sub);
    std::swap(B.StrRodL2Rack, B.StrRodR2Rack), std::swap(B.StLinkL2WC, B.StLinkR2WC);
    std::swap(B.SubL2StrBox, B.SubR2StrBox), std::swap(B.SubFL2Vhcl, B.SubFR2Vhcl);
    std::swap(B.SubRL2Vhcl, B.SubRR2Vhcl), std::swap(B.Vhcl2DampL, B.Vhcl2DampR);
    auto swq = [&](int a, int b) {
        std::swap(McPhX_q(m, a), McPhX_q(m, b));
        std::swap(McPhX_qp(m, a), McPhX_qp(m, b));
    };
    // Coordinates 0 to 3 pair with 4 to 7, and 14 to 24 with 25 to 35. The mirror function in the
    // test below has to describe the same pairs.
    for (int k = 0; k < 4; k++)
        swq(k, k + 4);
    for (int k = 14; k <= 24; k++)
        swq(k, k + 11);
}

TEST(McPhXLin, MirrorMovesEachCoefficientToItsTwin)
{
    std::mt19937 rng(81);
    auto m = general(rng);
    const Tables a = linearise(m.get());
    swapSides(m.get());
    const Tables b = linearise(m.get());
    // Its own inverse: 1 goes to 5 and 5 to 1, 14 to 25 and back, while 8 to 13 and 36 to 40 map
    // to themselves.
    const auto mirror = [](int i) {
        return i < 4 ? i + 4 : i < 8 ? i - 4 : i < 14 ? i : i < 25 ? i + 11 : i < 36 ? i - 11 : i;
    };
    const double sq = largest(a.q), sqp = largest(a.qp);
    EXPECT_NEAR(b.q[25 * NQ + 5], a.q[14 * NQ + 1], 1e-13 * sq);
    EXPECT_NEAR(b.qp[25 * NQ + 5], a.qp[14 * NQ + 1], 1e-13 * sqp);
    EXPECT_NEAR(b.q[40 * NQ + 40], a.q[40 * NQ + 40], 1e-13 * sq);
    for (int i = 0; i < NQ; i++)
        for (int j = 0; j <= i; j++) {
            // The two twins can come out in reversed order, so they are sorted to address the
            // stored triangle. For dBdqp, which is symmetric, this is always allowed.
            const int mi = std::max(mirror(i), mirror(j)), mj = std::min(mirror(i), mirror(j));
            EXPECT_NEAR(b.qp[mi * NQ + mj], a.qp[i * NQ + j], 1e-12 * sqp) << i << ", " << j;
            /* dBdq is not symmetric away from the design position: the twin of a stored
             * entry must itself lie below the diagonal, and it does for every coupled pair */
            if (a.q[i * NQ + j] != 0.0) {
                EXPECT_GE(mirror(i), mirror(j)) << i << ", " << j;
                EXPECT_NEAR(b.q[mi * NQ + mj], a.q[i * NQ + j], 1e-12 * sq) << i << ", " << j;
            }
        }
}

TEST(McPhXLin, EachRecordStepsWithItsOwnTables)
{
    std::mt19937 rng(91);
    auto one = general(rng);
    auto two = std::make_unique<tMcPhX>(), alone = std::make_unique<tMcPhX>();
    std::memcpy(two.get(), one.get(), sizeof *one);
    std::memcpy(alone.get(), one.get(), sizeof *one);
    // Pointers carried over by the byte copy would still lead into the first record; Bind makes
    // each copy refer to itself.
    ASSERT_EQ(Susp_McPhersonExtend_Bind(two.get()), 0);
    ASSERT_EQ(Susp_McPhersonExtend_Bind(alone.get()), 0);
    for (int b = 0; b < 16; b++)
        scaleBush(McPhX_Bush(two.get(), b), 5.0, 3.0);
    // All three are linearised before the first step, with the stiffer record last. Tables shared
    // between records would then be those of two, and the accelerations would give it away.
    Susp_McPhersonExtend_MV_Init_Calc(alone.get());
    Susp_McPhersonExtend_MV_Init_Calc(one.get());
    Susp_McPhersonExtend_MV_Init_Calc(two.get());
    for (tMcPhX* r : {one.get(), two.get(), alone.get()})
        McPhX_Eval(r, 2e-3);
    double diff = 0.0;
    for (int k = 0; k < NQ; k++) {
        // Exact equality: one and alone hold the same data, so another record's tables in between
        // must not change a bit.
        EXPECT_EQ(McPhX_qpp(one.get(), k), McPhX_qpp(alone.get(), k)) << k;
        diff = std::max(diff, std::abs(McPhX_qpp(one.get(), k) - McPhX_qpp(two.get(), k)));
    }
    EXPECT_GT(diff, 0.0);
}

/* ---- the print -------------------------------------------------------------------------- */

using mbs_test::hook;
using mbs_test::logText;

TEST(McPhXLin, PrintShowsTheLowerTriangleAndTheAccelerationsInRowOrder)
{
    std::mt19937 rng(101);
    auto m = general(rng);
    McPhX_Eval(m.get(), 1e-3);
    for (int i = 0; i < NQ; i++)
        for (int j = i + 1; j < NQ; j++)
            m->A[i * NQ + j] = 99.0;   /* never printed */
    // Set after the step, which would overwrite them. Index 2 belongs to row 14 and index 0 to row
    // 16, so the values show that the print follows the order of the coordinates and not that of
    // the array.
    m->WshbL.ra_zyx[2] = 1.5, m->WshbL.ra_zyx[0] = -2.5;   /* rows 14 and 16 */
    auto before = std::make_unique<tMcPhX>();
    std::memcpy(before.get(), m.get(), sizeof *m);
    logText().clear();
    // The hook collects the log text in logText. The former hook is put back right after the
    // print, before any check, so other tests keep their logging.
    const tLogHook old = Log_SetHook(hook);
    Susp_McPhersonExtend_Log_AnB(nullptr, m.get());
    Log_SetHook(old);
    EXPECT_EQ(std::memcmp(before.get(), m.get(), sizeof *m), 0);
    std::vector<std::string> l;
    std::istringstream s(logText());
    for (std::string x; std::getline(s, x);)
        l.push_back(x);
    // The title and 41 rows, so row r is found in l[r + 1].
    ASSERT_EQ(l.size(), 42u);
    EXPECT_EQ(l[0], "\t\tsusp: A * qpp = B:  ");
    EXPECT_EQ(l[1].find("99"), std::string::npos);
    char want[64];
    std::snprintf(want, sizeof want, "  %12g = %12g", 1.5, m->B[14]);
    EXPECT_NE(l[15].find(want), std::string::npos) << l[15];
    std::snprintf(want, sizeof want, "  %12g = %12g", -2.5, m->B[16]);
    EXPECT_NE(l[17].find(want), std::string::npos) << l[17];
    /* row 0: one entry of A and 40 zeros */
    std::string row0;
    char cell[32];
    std::snprintf(cell, sizeof cell, "\t\t 0:  %12g", m->A[0]);
    row0 = cell;
    // Thirteen blanks and the digit, as wide as a cell of two blanks and a 12-character field.
    for (int j = 1; j < NQ; j++)
        row0 += "             0";
    EXPECT_EQ(l[1].substr(0, row0.size()), row0);
    /* row 40: 41 entries of A, no zero; every row 607 characters with its newline after the
     * log's two tabs when the numbers fit their fields */
    std::string row40 = "\t\t40:";
    for (int j = 0; j < NQ; j++) {
        std::snprintf(cell, sizeof cell, "  %12g", m->A[40 * NQ + j]);
        row40 += cell;
    }
    EXPECT_EQ(l[41].substr(0, row40.size()), row40);
    // getline removed the newline, so it is added to the length. The 607 are a label of 3, 41
    // cells of 14, 29 characters for acceleration and B, and the newline.
    for (size_t i = 1; i < l.size(); i++)
        EXPECT_EQ(l[i].size() + 1, 2u + 607u) << i;
}

} // namespace mcphx_lin
