/* The DoubleWishboneExtend equations against independent references: the steering box with the
 * rack and the left carrier tree, and the subframe with both stabiliser halves and links,
 * against sympy's KanesMethod (kane_doublewishboneext.py, data/kane_doublewishboneext.txt); the
 * whole model's mass matrix against the Hessian of the kinetic energy, which is formed here
 * from the bodies' positions and rotations alone by central differences. */
#include "DwxFixture.h"
#include "PoseEnergy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace dwx_oracle {

// Checks the model's mass matrix and right side in two independent ways that share only the model
// record. The first test reads a text table of parameters and states, copies the parameters into a
// record, then sets each state, evaluates the equations and compares the entries of the
// coordinates listed for that state. The second fills a record at random, evaluates it once and
// hands the resulting matrix to a helper, together with an object that returns every body's centre
// and rotation for a given coordinate vector. Parameters have to be loaded before any evaluation,
// since the compared matrix and right side are read straight from the record afterwards.
constexpr int NQ = Dwx_NQ;

// One reference state. coords holds model coordinate numbers, and q, qp and B follow its order
// rather than the model's. A is the lower triangle packed row by row in that same order, so n
// coordinates need n(n+1)/2 values: 190 for 19, 78 for 12.
struct OracleState {
    std::string mech;
    std::vector<int> coords;
    std::vector<double> q, qp, A, B;
};

// Parameters in the map are shared by all states; only the states differ in motion and expected
// results.
struct OracleFixture {
    std::map<std::string, std::vector<double>> in;
    std::vector<OracleState> states;
};

// Each line is a key followed by its values. Lines ahead of the first "state" are parameters,
// later ones belong to the latest state, so the order of the file matters. A repeated parameter
// key keeps its last values, and an unknown key inside a state is ignored. A file that can't be
// opened yields no states, which the caller has to check.
OracleFixture readOracle()
{
    OracleFixture f;
    std::ifstream is(KS_TEST_DATA_DIR "/kane_doublewishboneext.txt");
    std::string line;
    while (std::getline(is, line)) {
        std::istringstream ls(line);
        std::string key;
        ls >> key;
        if (key == "state") {
            f.states.emplace_back();
            ls >> f.states.back().mech;
            continue;
        }
        std::vector<double> v;
        for (double x; ls >> x;)
            v.push_back(x);
        if (f.states.empty()) {
            f.in[key] = v;
            continue;
        }
        OracleState& s = f.states.back();
        if (key == "coords")
            s.coords.assign(v.begin(), v.end());
        else if (key == "q")
            s.q = v;
        else if (key == "qp")
            s.qp = v;
        else if (key == "A")
            s.A = v;
        else if (key == "B")
            s.B = v;
    }
    return f;
}

// Copies one parameter after checking its length. A missing key throws from at(), and a wrong
// count fails the assertion before anything is written to dst. The return type has to stay void
// because ASSERT_EQ returns without a value.
void put(const OracleFixture& f, const std::string& key, double* dst, size_t n = 3)
{
    const std::vector<double>& v = f.in.at(key);
    ASSERT_EQ(v.size(), n) << key;
    std::copy(v.begin(), v.end(), dst);
}

// Overwrites only the quantities named in the table; everything else keeps what the record held
// before. The right side gets its bar, link and joint data but no carrier, wheel, wishbone or rod
// masses, so its carrier tree can't be compared with the reference.
void loadOracle(const OracleFixture& f, tDwx* m)
{
    tSuspDWX_Side& L = m->S[0];
    tSuspDWX_Side& R = m->S[1];
    const std::pair<const char*, double*> vec[] = {
        {"Vhcl2StrBox", m->Vhcl2StrBox}, {"StrBox2StrRack", m->StrBox2StrRack},
        {"Vhcl2Sub", m->Vhcl2Sub}, {"Vhcl2Carrier", L.Vhcl2Carrier},
        {"Carrier2Wheel", L.Carrier2Wheel}, {"Carrier2WishLow", L.Carrier2WishLow},
        {"Carrier2WishUpp", L.Carrier2WishUpp}, {"Carrier2StrRod", L.Carrier2StrRod},
        {"WishLow2Carrier", L.WishLow2Carrier}, {"WishUpp2Carrier", L.WishUpp2Carrier},
        {"StrRod2Carrier", L.StrRod2Carrier}, {"Sub2StabiBarL", L.Sub2StabiBar},
        {"Sub2StabiBarR", R.Sub2StabiBar}, {"StBar2StLinkL", L.StBar2StLink},
        {"StBar2StLinkR", R.StBar2StLink}, {"StLink2StBarL", L.StLink2StBar},
        {"StLink2StBarR", R.StLink2StBar},
        {"WishLow2SubF", L.WishLow2SubFP.pDesign}, {"WishLow2SubR", L.WishLow2SubRP.pDesign},
        {"WishUpp2VhclF", L.WishUpp2VhclFP.pDesign}, {"WishUpp2VhclR", L.WishUpp2VhclRP.pDesign},
        {"StrRod2StrRackL", L.StrRod2StrRackP.pDesign},
        {"StrRack2StrRodL", L.StrRack2StrRodP.pDesign},
        {"StrRack2StrRodR", R.StrRack2StrRodP.pDesign},
        {"Carrier2StLink", L.Carrier2StLinkP.pDesign}, {"WishLow2StLink", L.WishLow2StLinkP.pDesign},
        {"Carrier2Spring", L.SpringLowWCP.pDesign}, {"Carrier2Damper", L.DampLowWCP.pDesign},
        {"WishLow2Spring", L.SpringLowWLP.pDesign}, {"WishLow2Damper", L.DampLowWLP.pDesign},
        {"Wheel2Plung", L.Wheel2PlungP.pDesign}, {"StrBox2SubL", m->StrBox2SubP[0].pDesign},
        {"StrBox2SubR", m->StrBox2SubP[1].pDesign}, {"SubPt2Vhcl0", m->SubPt2Vhcl[0].pDesign},
        {"SubPt2Vhcl1", m->SubPt2Vhcl[1].pDesign}, {"SubPt2Vhcl2", m->SubPt2Vhcl[2].pDesign},
        {"SubPt2Vhcl3", m->SubPt2Vhcl[3].pDesign}, {"Sub2StrBoxL", m->Sub2StrBoxP[0].pDesign},
        {"Sub2StrBoxR", m->Sub2StrBoxP[1].pDesign}, {"Sub2WishFL", L.Sub2WishFP.pDesign},
        {"Sub2WishRL", L.Sub2WishRP.pDesign}, {"Sub2WishFR", R.Sub2WishFP.pDesign},
        {"Sub2WishRR", R.Sub2WishRP.pDesign}, {"StLinkPL", L.StLinkP.pDesign},
        {"StLinkPR", R.StLinkP.pDesign},
        {"StLinkFrcWCL", L.StLinkFrcWC}, {"StLinkTrqWCL", L.StLinkTrqWC},
        {"StLinkFrcWLL", L.StLinkFrcWL}, {"StLinkTrqWLL", L.StLinkTrqWL},
        {"StLinkFrcWCR", R.StLinkFrcWC}, {"StLinkTrqWCR", R.StLinkTrqWC},
        {"StLinkFrcWLR", R.StLinkFrcWL}, {"StLinkTrqWLR", R.StLinkTrqWL},
        {"SpringFrcWC", L.SpringFrcWC}, {"DamperFrcWC", L.DamperFrcWC},
        {"SpringFrcWL", L.SpringFrcWL}, {"DamperFrcWL", L.DamperFrcWL},
        {"Frc2WC", L.Whl.Frc2WC}, {"Trq2WC", L.Whl.Trq2WC}};
    for (auto& [k, p] : vec)
        put(f, k, p);
    put(f, "StaticToe", &L.StaticToe, 1);
    put(f, "StaticCamber", &L.StaticCamber, 1);
    put(f, "Frc2Wheel", &L.Frc2Wheel, 1);
    put(f, "Trq_y", &m->Trq_y, 1);
    const std::pair<const char*, tSuspMBS_Bush*> bush[] = {
        {"BushLowFL", &L.Bush[DWX_BUSH_LOWF]}, {"BushLowRL", &L.Bush[DWX_BUSH_LOWR]},
        {"BushUppFL", &L.Bush[DWX_BUSH_UPPF]}, {"BushUppRL", &L.Bush[DWX_BUSH_UPPR]},
        {"BushRodL", &L.Bush[DWX_BUSH_ROD]}, {"BushRodR", &R.Bush[DWX_BUSH_ROD]},
        {"BushLowFR", &R.Bush[DWX_BUSH_LOWF]}, {"BushLowRR", &R.Bush[DWX_BUSH_LOWR]},
        {"SubBush0", &m->SubBush[0]}, {"SubBush1", &m->SubBush[1]}, {"SubBush2", &m->SubBush[2]},
        {"SubBush3", &m->SubBush[3]}, {"SubBush4", &m->SubBush[4]}, {"SubBush5", &m->SubBush[5]}};
    // Each bush takes three keys built from its name, for example "SubBush0.T" with nine rotation
    // values, then "SubBush0.Frc" and "SubBush0.Trq" with three each. The link bushes further down
    // take the rotation alone.
    for (auto& [k, b] : bush) {
        put(f, std::string(k) + ".T", b->TrFrBush2Bdy, 9);
        put(f, std::string(k) + ".Frc", b->Frc);
        put(f, std::string(k) + ".Trq", b->Trq);
    }
    put(f, "BushLinkL.T", L.BushStabiLink.TrFrBush2Bdy, 9);
    put(f, "BushLinkR.T", R.BushStabiLink.TrFrBush2Bdy, 9);
    double rack[3];
    put(f, "Rack", rack);
    // The rack's position, velocity and acceleration are given values, set on component 1 only.
    m->Rack.t[1] = rack[0], m->Rack.v[1] = rack[1], m->Rack.a[1] = rack[2];
    const std::pair<const char*, tMassBody*> mass[] = {
        {"Carrier", &L.Carrier}, {"Wheel", &L.Wheel}, {"WishLow", &L.WishLow},
        {"WishUpp", &L.WishUpp}, {"SteerRod", &L.SteerRod}, {"SteerBox", &m->SteerBox},
        {"SteerRack", &m->SteerRack}, {"Subframe", &m->Subframe}, {"StabiBarL", &L.StabiBar},
        {"StabiLinkL", &L.StabiLink}, {"StabiBarR", &R.StabiBar}, {"StabiLinkR", &R.StabiLink}};
    for (auto& [k, mb] : mass) {
        double v[4];
        put(f, k, v, 4);
        mb->mass = v[0];
        for (int r = 0; r < 3; r++) {
            mb->I[r][r] = v[r + 1];
            // The pairs (0,1), (1,2) and (2,0) cover every off-diagonal element in both copies. A
            // nonzero filler makes any use of them show up as a mismatch.
            mb->I[r][(r + 1) % 3] = mb->I[(r + 1) % 3][r] = 0.7;   /* must not be read */
        }
    }
}

TEST(DwExtOracle, BoxWithLeftCarrierAndSubframeWithBarsAgainstKanesMethod)
{
    const OracleFixture f = readOracle();
    ASSERT_EQ(f.states.size(), 4u) << KS_TEST_DATA_DIR "/kane_doublewishboneext.txt";
    std::mt19937 rng(1690);
    auto m = Dwx_New(rng);
    ASSERT_TRUE(m);
    loadOracle(f, m.get());
    for (size_t s = 0; s < f.states.size(); s++) {
        const OracleState& st = f.states[s];
        const int n = static_cast<int>(st.coords.size());
        ASSERT_EQ(n, st.mech == "box" ? 19 : 12);
        // Clears the whole vector first, so coordinates outside this mechanism are zero and
        // nothing is left from the previous state.
        for (int k = 0; k < NQ; k++)
            Dwx_q(m.get(), k) = Dwx_qp(m.get(), k) = 0.0;
        for (int a = 0; a < n; a++) {
            Dwx_q(m.get(), st.coords[a]) = st.q[a];
            Dwx_qp(m.get(), st.coords[a]) = st.qp[a];
        }
        Dwx_Eval(m.get(), 0.0);
        // The tolerance is relative to the largest entry of the state, since entries near zero
        // would fail an entrywise relative bound. A and B get separate scales because their
        // magnitudes differ.
        double scaleA = 0, scaleB = 0;
        for (double v : st.A)
            scaleA = std::max(scaleA, std::abs(v));
        for (double v : st.B)
            scaleB = std::max(scaleB, std::abs(v));
        int e = 0;
        for (int a = 0; a < n; a++)
            for (int b = 0; b <= a; b++, e++) {
                // The listed coordinates need not ascend, so the pair is ordered to land in the
                // model's lower triangle. Coordinates 5 and 9 read row 9, column 5, whichever
                // comes first.
                const int i = std::max(st.coords[a], st.coords[b]), j = std::min(st.coords[a], st.coords[b]);
                EXPECT_NEAR(m->A[i * NQ + j], st.A[e], 1e-9 * scaleA) << st.mech << s << ": A " << i << ", " << j;
            }
        for (int a = 0; a < n; a++)
            EXPECT_NEAR(m->B[st.coords[a]], st.B[a], 1e-9 * scaleB) << st.mech << s << ": B " << st.coords[a];
    }
}

/* The kinetic energy of the whole model at (q, qp), from positions and rotations alone. */
struct DwxEnergy {
    tDwx* m;
    struct Body {
        std::function<void(double c[3])> cog;
        const double* R;
        double mass, I[3];
    };
    std::vector<Body> bodies;

    // Gets a body's centre from one of its points: the point's global position minus its
    // body-fixed offset turned by the row-major R. With R the identity, t_0 = (1, 2, 3) and
    // pDesign = (0.1, 0, 0), the centre is (0.9, 2, 3).
    static void fromPoint(const tSuspMBS_Pnt* p, const double* R, double c[3])
    {
        for (int r = 0; r < 3; r++) {
            c[r] = p->t_0[r];
            for (int k = 0; k < 3; k++)
                c[r] -= R[3 * r + k] * p->pDesign[k];
        }
    }

    // Registers 17 bodies, seven for each side and three shared. The record must outlive this
    // object, as the entries keep pointers into it.
    explicit DwxEnergy(tDwx* rec) : m(rec)
    {
        auto add = [&](std::function<void(double*)> cog, const double* R, const tMassBody& b, bool spin) {
            // Only the diagonal inertia is used. With spin false the y term is dropped, so the
            // wheel's turning about its own y axis adds no energy.
            bodies.push_back({std::move(cog), R, b.mass, {b.I[0][0], spin ? b.I[1][1] : 0.0, b.I[2][2]}});
        };
        auto at = [](const tSuspMBS_Pnt* p, const double* R) {
            return [p, R](double* c) { fromPoint(p, R, c); };
        };
        for (int s = 0; s < 2; s++) {
            tSuspDWX_Side& S = m->S[s];
            tSuspDWX_Side* Sp = &S;
            add(at(&S.Carrier2StLinkP, S.WC.Tr2Fr0), S.WC.Tr2Fr0, S.Carrier, true);
            add([Sp](double* c) { std::copy(Sp->Whl.t, Sp->Whl.t + 3, c); }, S.Whl.Tr2Fr0, S.Wheel, false);
            add(at(&S.WishLow2SubFP, S.WishLowS.Tr2Fr0), S.WishLowS.Tr2Fr0, S.WishLow, true);
            add(at(&S.WishUpp2VhclFP, S.WishUppS.Tr2Fr0), S.WishUppS.Tr2Fr0, S.WishUpp, true);
            add(at(&S.StrRod2StrRackP, S.StrRodS.Tr2Fr0), S.StrRodS.Tr2Fr0, S.SteerRod, true);
            /* the bar half's centre is its joint on the subframe */
            add([this, Sp](double* c) {
                    // Starts from the subframe's centre and adds the joint's offset turned by the
                    // subframe's rotation. The lambda reaches m through this, so the object that
                    // built the list has to stay alive.
                    fromPoint(&m->SubPt2Vhcl[0], m->Sub.Tr2Fr0, c);
                    for (int r = 0; r < 3; r++)
                        for (int k = 0; k < 3; k++)
                            c[r] += m->Sub.Tr2Fr0[3 * r + k] * Sp->Sub2StabiBar[k];
                },
                S.StbBarS.Tr2Fr0, S.StabiBar, true);
            add(at(&S.StLinkP, S.StbLinkS.Tr2Fr0), S.StbLinkS.Tr2Fr0, S.StabiLink, true);
        }
        add(at(&m->StrBox2SubP[0], m->StrBox.Tr2Fr0), m->StrBox.Tr2Fr0, m->SteerBox, true);
        add(at(&m->S[0].StrRack2StrRodP, m->Rack.Tr2Fr0), m->Rack.Tr2Fr0, m->SteerRack, true);
        add(at(&m->SubPt2Vhcl[0], m->Sub.Tr2Fr0), m->Sub.Tr2Fr0, m->Subframe, true);
    }
    // Writes all NQ coordinates into the record and leaves them there. The kinematics must run
    // before the copies, because rotations and centres are read from what it updates. Body b fills
    // c from 3b and R from 9b.
    void pose(const std::vector<double>& q, std::vector<double>& c, std::vector<double>& R)
    {
        for (int k = 0; k < NQ; k++)
            Dwx_q(m, k) = q[k];
        Susp_DoubleWishboneExtend_MV_Kin_Calc(m);
        c.assign(3 * bodies.size(), 0.0);
        R.assign(9 * bodies.size(), 0.0);
        for (size_t b = 0; b < bodies.size(); b++) {
            std::copy(bodies[b].R, bodies[b].R + 9, R.begin() + 9 * b);
            bodies[b].cog(&c[3 * b]);
        }
    }
};

TEST(DwExtOracle, MassMatrixIsTheHessianOfTheKineticEnergy)
{
    std::mt19937 rng(1689);
    auto m = Dwx_New(rng);
    ASSERT_TRUE(m);
    Dwx_RandomState(m.get(), rng, 0.4, 0.0, 0.03);
    // Fills m->A at the random state, before the energy object starts moving the coordinates. As
    // the kinetic energy is half of qp' A qp, its second derivatives by the velocities are the
    // entries of A, and no forces enter the comparison.
    Dwx_Eval(m.get(), 0.0);
    DwxEnergy T(m.get());
    mbs_test::expectMassIsEnergyHessian(Susp_DoubleWishboneExtend_Plan(), m->A, m->qRef, NQ, T);
}

} // namespace dwx_oracle
