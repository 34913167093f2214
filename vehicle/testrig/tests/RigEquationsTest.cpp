/* The rig's equations of motion against the reference of oracle_rig.py (sympy's Kane's method
 * on the model with the body prescribed), the identities between the two variants, the inputs
 * that must not enter, the closed forms of simple carriers and engines, and the print. */
#include "vehicle/testrig/testrigInt.h"

#include "vehicle/Car.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Row = std::vector<double>;

// One state of the reference, each row held under its first word. Lookups go through at(), so a
// name that the fixture lacks throws; the map's own operator[] would insert an empty row and could
// not be called on a const state.
struct OracleState {
    std::map<std::string, Row> v;
    const Row& operator[](const std::string& k) const { return v.at(k); }
};

// Rows ahead of the first "state" line go to fixed and hold for all states; later rows belong to
// the state opened last.
struct Oracle {
    std::map<std::string, Row> fixed;   /* geometry and masses */
    std::vector<OracleState> states;
};

// The fixture is parsed at the first call and kept, so the tests share one read-only copy and
// loadState copies from it into car.
const Oracle& oracle()
{
    static const Oracle o = [] {
        Oracle r;
        for (const auto& words : fixtureRows("rig_oracle.txt")) {
            if (words.empty())
                continue;
            // A "state" line carries no numbers here: it opens an empty entry, and the rows behind
            // it land in states.back() until the next such line.
            if (words[0] == "state") {
                r.states.emplace_back();
                continue;
            }
            Row vals;
            for (size_t i = 1; i < words.size(); i++)
                vals.push_back(std::stod(words[i]));
            (r.states.empty() ? r.fixed : r.states.back().v)[words[0]] = vals;
        }
        return r;
    }();
    return o;
}

// The row is indexed without a bounds check, so r needs at least at + 3 numbers.
void set3(double* dst, const Row& r, size_t at = 0)
{
    for (int k = 0; k < 3; k++)
        dst[k] = r[at + k];
}

// Takes the nine inertia entries row by row from position at. The memset also zeroes pos, so a
// centre of mass has to be set after this call, as loadState does for the engine.
void setMass(tMassBody* b, double m, const Row& r, size_t at)
{
    std::memset(b, 0, sizeof *b);
    b->mass = m;
    // The weight is signed along the upward z axis: 100 kg gives -980.6 N.
    b->weight = -9.806 * m;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            b->I[i][j] = r[at + 3 * i + j];
}

/* car as the rig's equations read it, from one oracle state. */
void loadState(const Oracle& o, const OracleState& s)
{
    // Clears the outputs of an earlier run together with the inputs, and the corner pointers too,
    // which is why car.Corner is wired again below.
    std::memset(&car, 0, sizeof car);
    // This order fixes which corner the rows numbered 0 to 3 describe: front Main, front Opp, rear
    // Main, rear Opp.
    tSuspCorner* cs[4] = {&car.AxleF.Main, &car.AxleF.Opp, &car.AxleR.Main, &car.AxleR.Opp};
    const Row& b = s["body"];
    tBodyFrame& F = car.Fr1;
    // Layout of the "body" row: position 0 to 2, vertical velocity and acceleration 3 and 4, then
    // angle, rate and acceleration about x (5 to 7) and about y (8 to 10), and the yaw angle at
    // 11. The horizontal velocities and the yaw rate stay 0 from the memset.
    F.t_0[0] = b[0];
    F.t_0[1] = b[1];
    F.t_0[2] = b[2];
    F.v_0[2] = b[3];
    F.a_0[2] = b[4];
    F.r_zyx[0] = b[5];
    F.rv_zyx[0] = b[6];
    F.ra_zyx[0] = b[7];
    F.r_zyx[1] = b[8];
    F.rv_zyx[1] = b[9];
    F.ra_zyx[1] = b[10];
    F.r_zyx[2] = b[11];
    for (int k = 0; k < 4; k++) {
        const std::string n = std::to_string(k);
        tSuspCorner* c = car.Corner[k] = cs[k];
        // Layout: carrier position 0 to 2, mass 3, inertia 4 to 12.
        const Row& fix = o.fixed.at("corner" + n);
        set3(c->carrierPos, fix);
        setMass(&c->carrier, fix[3], fix, 4);
        // Only q[0] and q[1] are inputs. q[2] is the acceleration that the equations solve for,
        // and it stays 0 until run().
        c->q[0] = s["q" + n][0];
        c->q[1] = s["q" + n][1];
        set3(c->eqIn.trans, s["trans" + n]);
        for (int i = 0; i < 9; i++)
            c->eqIn.rot[i] = s["rot" + n][i];
        // The derivatives with respect to q[0] and the six bias terms are given directly, so no
        // suspension model is needed to feed the equations.
        set3(c->eqIn.transDq0, s["dtrans" + n]);
        set3(c->eqIn.omegaDq0, s["drot" + n]);
        for (int i = 0; i < 6; i++)
            c->eqIn.bias[i] = s["bias" + n][i];
        // Layout: generalized force 0, carrier force 1 to 3, carrier torque 4 to 6.
        const Row& l = s["load" + n];
        c->GenFrc[0] = l[0];
        set3(c->Frc2C_2, l, 1);
        set3(c->Trq2C_2, l, 4);
    }
    tMount& m = car.Mount[MOUNT_ENG];
    // Layout: joint position 0 to 2, mass 3, centre of mass 4 to 6, inertia 7 to 15.
    const Row& e = o.fixed.at("engine");
    m.Active = 1;
    m.JointKind = MountJoint_4xFrc;
    set3(m.JointPos, e);
    // Has to precede the copy into RelBody.pos, which setMass zeroes.
    setMass(&m.RelBody, e[3], e, 7);
    set3(m.RelBody.pos, e, 4);
    const Row& q = s["engq"];
    set3(m.t, q);
    m.rx = q[3];
    m.ry = q[4];
    set3(m.v, q, 5);
    m.rvx = q[8];
    m.rvy = q[9];
    // Layout: four mount forces in 0 to 11, five elastic generalized forces in 12 to 16, two
    // support torques in 17 and 18. The points where the mount forces act do not change with the
    // state and come from fixed.
    const Row& l = s["engload"];
    for (int j = 0; j < 4; j++) {
        set3(m.FrcOnBody[j].Frc, l, 3 * j);
        set3(m.FrcOnBody[j].Pos, o.fixed.at("mountpos" + std::to_string(j)));
    }
    // The field holds the negated force, so the oracle's value changes sign on the way in.
    for (int i = 0; i < 5; i++)
        m.GenFrcEl[i].NegFrc = -l[12 + i];
    car.Trq_Supp2BdyEng[0] = l[17];
    car.Trq_Supp2BdyEng[1] = l[18];
}

// Runs one variant on the loaded car, kinematics first and dynamics second; the results stay in
// car.
void run(bool withEngine)
{
    if (withEngine) {
        SPMM_Eng_MV_Kin_Calc();
        SPMM_Eng_MV_Dyn_Calc();
    } else {
        SPMM_MV_Kin_Calc();
        SPMM_MV_Dyn_Calc();
    }
}

/* Every output of the equations, in one list. */
Row outputs(bool withEngine)
{
    Row r;
    auto add = [&r](const double* p, int n) { r.insert(r.end(), p, p + n); };
    const int n = withEngine ? 9 : 4;
    // Row i contributes its lower triangle, i + 1 entries, so A takes 10 places for 4 rows and 45
    // for 9. VariantsShareTheCornersAndIgnoreWhatTheRigHolds counts on these sizes and on the
    // order of the blocks that follow.
    for (int i = 0; i < n; i++)
        add(car.A[i], i + 1);
    add(car.B, n);
    add(car.Fr1.Tr2Fr0, 9);
    add(car.Fr1B.Tr2Fr0, 9);
    for (const tBodyFrame* f : {&car.Fr1, &car.Fr1B}) {
        add(f->omega_0, 3);
        add(f->alpha_0, 3);
    }
    for (int k = 0; k < 4; k++) {
        const tSuspCorner* c = car.Corner[k];
        r.push_back(c->q[2]);
        const tBodyFrame& f = c->frame;
        for (const double* v : {f.t_0, f.v_0, f.omega_0, f.a_0, f.alpha_0})
            add(v, 3);
        add(f.Tr2Fr0, 9);
    }
    // The engine's own outputs stand last, so they do not shift the blocks both variants have in
    // common.
    if (withEngine) {
        const tMount& m = car.Mount[MOUNT_ENG];
        add(m.a, 3);
        r.push_back(m.rax);
        r.push_back(m.ray);
        const tBodyFrame& f = m.Frame;
        for (const double* v : {f.t_0, f.v_0, f.omega_0, f.a_0, f.alpha_0})
            add(v, 3);
        add(f.Tr2Fr0, 9);
    }
    return r;
}

// The tolerance is relative above 1 and absolute below: 5e-6 for a wanted 5000, 1e-9 for a wanted
// 0.01. The length of want decides how much is compared, so got must hold at least as many values.
void expectNear(const double* got, const Row& want, const std::string& what)
{
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_NEAR(got[i], want[i], 1e-9 * std::max(1.0, std::fabs(want[i])))
            << what << "[" << i << "]";
}

TEST(RigEquations, BothVariantsAgreeWithTheOracle)
{
    const Oracle& o = oracle();
    // Without this floor an empty or shortened fixture would let the loop below pass with little
    // or nothing checked.
    ASSERT_GE(o.states.size(), 5u);
    for (size_t si = 0; si < o.states.size(); si++) {
        SCOPED_TRACE("state " + std::to_string(si));
        const OracleState& s = o.states[si];
        for (bool eng : {false, true}) {
            SCOPED_TRACE(eng ? "engine" : "plain");
            loadState(o, s);
            run(eng);
            const int n = eng ? 9 : 4;
            Row qpp;
            for (int i = 0; i < n; i++) {
                Row want = s["A" + std::to_string(i)];
                expectNear(car.A[i], want, "A" + std::to_string(i));
                qpp.push_back(i < 4 ? car.Corner[i]->q[2] : 0.0);
            }
            // The oracle stores the right side for the engine variant; the plain variant is held
            // against its first four entries.
            expectNear(car.B, Row(s["B"].begin(), s["B"].begin() + n), "B");
            for (int k = 0; k < 4; k++)
                EXPECT_NEAR(car.Corner[k]->q[2], s["qpp"][k], 1e-9 * std::max(1.0, std::fabs(s["qpp"][k])));
            expectNear(car.Fr1.omega_0, s["Fr1.omega_0"], "Fr1.omega_0");
            expectNear(car.Fr1.alpha_0, s["Fr1.alpha_0"], "Fr1.alpha_0");
            for (int k = 0; k < 4; k++) {
                const tBodyFrame& f = car.Corner[k]->frame;
                const std::string c = "C" + std::to_string(k);
                expectNear(f.t_0, s[c + ".t_0"], c + ".t_0");
                expectNear(f.v_0, s[c + ".v_0"], c + ".v_0");
                expectNear(f.omega_0, s[c + ".omega_0"], c + ".omega_0");
                expectNear(f.a_0, s[c + ".a_0"], c + ".a_0");
                expectNear(f.alpha_0, s[c + ".alpha_0"], c + ".alpha_0");
                expectNear(f.Tr2Fr0, s[c + ".Tr2Fr0"], c + ".Tr2Fr0");
            }
            if (!eng)
                continue;
            const tMount& m = car.Mount[MOUNT_ENG];
            // Gathered in the order of qpp behind the four corners: three translations, then the
            // rotations about x and y.
            const double acc[5] = {m.a[0], m.a[1], m.a[2], m.rax, m.ray};
            expectNear(acc, Row(s["qpp"].begin() + 4, s["qpp"].end()), "engine qpp");
            const tBodyFrame& f = m.Frame;
            expectNear(f.t_0, s["Eng.t_0"], "Eng.t_0");
            expectNear(f.v_0, s["Eng.v_0"], "Eng.v_0");
            expectNear(f.omega_0, s["Eng.omega_0"], "Eng.omega_0");
            expectNear(f.a_0, s["Eng.a_0"], "Eng.a_0");
            expectNear(f.alpha_0, s["Eng.alpha_0"], "Eng.alpha_0");
            expectNear(f.Tr2Fr0, s["Eng.Tr2Fr0"], "Eng.Tr2Fr0");
            /* the corners do not couple with the engine */
            for (int j = 4; j < 9; j++)
                for (int k = 0; k < 4; k++)
                    EXPECT_EQ(car.A[j][k], 0.0);
        }
    }
}

/* The engine variant's corner rows, corner and body outputs are the plain variant's, to the bit;
 * the body's x, y motion, its yaw rate and yaw acceleration and the flexible joint's point change
 * nothing. */
TEST(RigEquations, VariantsShareTheCornersAndIgnoreWhatTheRigHolds)
{
    const Oracle& o = oracle();
    for (const OracleState& s : o.states) {
        loadState(o, s);
        run(false);
        const Row plain = outputs(false);
        loadState(o, s);
        run(true);
        const Row eng = outputs(true);
        // 1 + 2 + 3 + 4 entries.
        const size_t lower = 10;   /* A's rows 0..3 */
        for (size_t i = 0; i < lower; i++)
            EXPECT_EQ(plain[i], eng[i]) << i;
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(plain[lower + i], eng[45 + i]) << "B" << i;   /* B behind A's 45 entries */
        const size_t tail = lower + 4;
        // The shared blocks start at 14 in the plain list and at 45 + 9 = 54 in the engine list.
        // The engine's own values behind them have no counterpart and are not compared.
        for (size_t i = tail; i < plain.size(); i++)
            EXPECT_EQ(plain[i], eng[45 + 9 + (i - tail)]) << i;

        for (bool e : {false, true}) {
            loadState(o, s);
            run(e);
            const Row base = outputs(e);
            // Loaded afresh so that the two runs differ in nothing but the inputs set below, which
            // loadState leaves at 0.
            loadState(o, s);
            tBodyFrame& F = car.Fr1;
            F.v_0[0] = 3.0;
            F.v_0[1] = -2.0;
            F.a_0[0] = 5.0;
            F.a_0[1] = 7.0;
            F.rv_zyx[2] = 0.7;
            F.ra_zyx[2] = -4.0;
            car.FlexJoint.pos[0] = 0.8;
            car.FlexJoint.pos[2] = 0.3;
            run(e);
            EXPECT_EQ(outputs(e), base) << (e ? "engine" : "plain");
        }
    }
}

/* A carrier sliding straight up on a body at rest: its diagonal is its mass, its right side the
 * generalized force, the vertical carrier force and the weight. An engine with its centre of
 * mass at its origin: the mass three times beside the inertia block about rx, ry. */
TEST(RigEquations, ClosedForms)
{
    const Oracle& o = oracle();
    loadState(o, o.states[0]);
    tBodyFrame& F = car.Fr1;
    for (int k = 0; k < 3; k++)
        F.v_0[k] = F.a_0[k] = F.r_zyx[k] = F.rv_zyx[k] = F.ra_zyx[k] = 0.0;
    // A turn about z with cosine 0.8 and sine 0.6 (0.64 + 0.36 = 1). It leaves the z axis alone,
    // so the vertical force below reduces to f[2].
    const double Rc[9] = {0.8, -0.6, 0.0, 0.6, 0.8, 0.0, 0.0, 0.0, 1.0};
    for (int k = 0; k < 4; k++) {
        tSuspCorner* c = car.Corner[k];
        c->q[1] = 0.0;
        // One metre of q[0] lifts the carrier by one metre without turning it, so the generalized
        // mass is m times 1 squared and the inertia does not enter.
        for (int i = 0; i < 3; i++)
            c->eqIn.transDq0[i] = i == 2 ? 1.0 : 0.0;
        for (double& v : c->eqIn.omegaDq0)
            v = 0.0;
        for (double& v : c->eqIn.bias)
            v = 0.0;
        std::memcpy(c->eqIn.rot, Rc, sizeof Rc);
    }
    tMount& m = car.Mount[MOUNT_ENG];
    // With the centre of mass at the origin the blocks that couple translation and rotation
    // vanish.
    for (double& v : m.RelBody.pos)
        v = 0.0;
    run(true);
    for (int k = 0; k < 4; k++) {
        const tSuspCorner* c = car.Corner[k];
        const double m0 = c->carrier.mass;
        EXPECT_NEAR(car.A[k][k], m0, 1e-12 * m0) << k;
        const double* f = c->Frc2C_2;
        const double fz = Rc[6] * f[0] + Rc[7] * f[1] + Rc[8] * f[2];
        const double want = c->GenFrc[0] + fz - 9.806 * m0;
        EXPECT_NEAR(car.B[k], want, 1e-12 * std::fabs(want)) << k;
    }
    const double me = m.RelBody.mass;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j <= i; j++)
            EXPECT_NEAR(car.A[4 + i][4 + j], i == j ? me : 0.0, 1e-12 * me) << i << j;
    for (int i = 3; i < 5; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(car.A[4 + i][4 + j], 0.0, 1e-12 * me) << i << j;
    // The inertia about the two axes depends on the state's engine angles, so just its sign is
    // checked.
    EXPECT_GT(car.A[7][7], 0.0);
    EXPECT_GT(car.A[8][8], 0.0);
}

/* The print: the title line, then one line per row with n columns, qpp and B. */
TEST(RigEquations, Print)
{
    const Oracle& o = oracle();
    loadState(o, o.states[1]);
    run(false);
    {
        LogCatcher log;
        SPMM_Log_AnB("rig");
        const std::string& t = LogCatcher::text();
        EXPECT_NE(t.find("car: A * qpp = B:  rig\n"), std::string::npos) << t;
        std::vector<std::string> lines;
        // Splits at the newlines; text behind the last newline would not count as a line.
        for (size_t p = 0, e; (e = t.find('\n', p)) != std::string::npos; p = e + 1)
            lines.push_back(t.substr(p, e - p));
        ASSERT_EQ(lines.size(), 5u) << t;
        char want[256];
        // Row 1 is the third line of the print. Its two columns above the diagonal are expected as
        // 0, since the print shows the lower triangle and does not mirror it.
        std::snprintf(want, sizeof want, " 1:  %12g  %12g  %12g  %12g  %12g = %12g", car.A[1][0],
                      car.A[1][1], 0.0, 0.0, car.Corner[1]->q[2], car.B[1]);
        EXPECT_NE(lines[2].find(want), std::string::npos) << lines[2];
        for (size_t i = 1; i < 5; i++)
            EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), '='), 1) << lines[i];
    }
    {
        LogCatcher log;
        SPMM_Eng_Log_AnB(nullptr);
        EXPECT_NE(LogCatcher::text().find("car: A * qpp = B:  \n"), std::string::npos);
        // Ten newlines are the title and nine rows; a null title prints as empty text.
        EXPECT_EQ(std::count(LogCatcher::text().begin(), LogCatcher::text().end(), '\n'), 10);
    }
    /* the frame rotation writes Fr1's rotation alone */
    car.Fr1.r_zyx[0] = 0.3;
    // Zeroed first so that a write to Fr1B would show in element 8.
    std::memset(car.Fr1B.Tr2Fr0, 0, sizeof car.Fr1B.Tr2Fr0);
    SPMM_MV_Fr1_Tr2Fr0_Calc();
    // The z-z element of the rotation is cos(rx) cos(ry), independent of yaw.
    EXPECT_NEAR(car.Fr1.Tr2Fr0[8], std::cos(0.3) * std::cos(car.Fr1.r_zyx[1]), 1e-15);
    EXPECT_EQ(car.Fr1B.Tr2Fr0[8], 0.0);
}

} // namespace
