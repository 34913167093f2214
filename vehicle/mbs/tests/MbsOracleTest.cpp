/*
 * The McPherson left corner against the oracle kane_mcpherson.py (sympy's KanesMethod on the
 * corner's bodies, loads and bushings, random data and states): A = M and B = Q at h = 0.
 */
#include "McPhFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace mbs_oracle {

constexpr int NQ = SUSP_MCPHERSON_NQ;
// Maps the oracle's coordinate order to the model's indices. Indices 4 to 7 are left out, so
// oracle coordinate 4 is model coordinate 8.
const int Coords[15] = {0, 1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};

// Checks the length before copying, so a short or long entry never reaches the model. A failed
// ASSERT returns from this helper only; the calling test records the failure and runs on.
void put(const std::vector<double>& v, double* dst, size_t n)
{
    ASSERT_EQ(v.size(), n);
    std::memcpy(dst, v.data(), n * sizeof(double));
}

// Reads the file into parameters and states, loads the parameters into the model once, then
// evaluates each state and compares the mass matrix and right-hand side.
TEST(MbsOracle, LeftCornerAgreesWithKanesMethod)
{
    std::ifstream in(std::string(KS_TEST_DATA_DIR) + "/kane_mcpherson.txt");
    ASSERT_TRUE(in.good());
    std::map<std::string, std::vector<double>> d;
    std::vector<std::map<std::string, std::vector<double>>> states;
    std::string line;
    // Each line is a key followed by its numbers; reading stops at the first token that is not a
    // number.
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string key;
        ls >> key;
        std::vector<double> v;
        for (double x; ls >> x;)
            v.push_back(x);
        // The state.q line opens a new state and the other state lines go to the latest one, so
        // state.q has to come first in each group. With no state open, back() would be undefined.
        if (key.rfind("state.", 0) == 0) {
            if (key == "state.q")
                states.emplace_back();
            states.back()[key] = v;
        } else {
            d[key] = v;
        }
    }
    ASSERT_EQ(states.size(), 3u);

    auto m = McPh_New();
    tSuspMBS_McPherson* r = m.get();
    // Clear the loads before the file's values go in, or the clearing could undo them.
    McPh_ZeroLoads(r);
    const std::pair<const char*, double*> vectors[] = {
        {"Vhcl2CarrierL", r->Vhcl2CarrierL}, {"Vhcl2StabiBarL", r->Vhcl2StabiBarL},
        {"Carrier2WheelL", r->Carrier2WheelL}, {"Carrier2WishbnL", r->Carrier2WishbnL},
        {"Carrier2StrRodL", r->Carrier2StrRodL}, {"Carrier2DamperL", r->Carrier2DamperL},
        {"Wishbn2CarrierL", r->Wishbn2CarrierL}, {"StrRod2CarrierL", r->StrRod2CarrierL},
        {"StBar2StLinkL", r->StBar2StLinkL}, {"StLink2StBarL", r->StLink2StBarL},
        {"DampL2Vhcl", r->DampL2Vhcl.pDesign}, {"StrRod2StrRackL", r->StrRod2StrRackL.pDesign},
        {"StLink2CarrierL", r->StLink2CarrierL.pDesign}, {"Carrier2StLinkL", r->Carrier2StLinkL.pDesign},
        {"Wishbn2VhclFL", r->Wishbn2VhclFL.pDesign}, {"Wishbn2VhclRL", r->Wishbn2VhclRL.pDesign},
        {"DampFrc2DampL", r->DampFrc2DampL.pDesign}, {"DampFrc2WCL", r->DampFrc2WCL.pDesign},
        {"SpringFrc2DampL", r->SpringFrc2DampL.pDesign}, {"SpringFrc2WCL", r->SpringFrc2WCL.pDesign},
        {"Wheel2PlungL", r->Wheel2PlungL.pDesign}, {"Frc2WC", r->WhlL.Frc2WC},
        {"Trq2WC", r->WhlL.Trq2WC}, {"SpringFrcL", r->SpringFrcL}, {"DamperFrcL", r->DamperFrcL}};
    // A key absent from the file makes at() throw, which fails the test instead of leaving a
    // default in place.
    for (auto [k, p] : vectors)
        put(d.at(k), p, 3);
    put(d.at("DampFrameL"), r->DampFrameL, 9);
    r->Frc2WheelL = d.at("Frc2WheelL")[0];
    r->Trq_y = d.at("Trq_y")[0];
    r->StaticToeL = d.at("StaticToeL")[0];
    r->StaticCamberL = d.at("StaticCamberL")[0];
    const std::pair<const char*, tSuspMBS_Bush*> bushes[] = {
        {"Vhcl2DampL", &r->Bush.Vhcl2DampL}, {"WishLF2Vhcl", &r->Bush.WishLF2Vhcl},
        {"WishLR2Vhcl", &r->Bush.WishLR2Vhcl}, {"StrRodL2Rack", &r->Bush.StrRodL2Rack},
        {"StLinkL2WC", &r->Bush.StLinkL2WC}};
    // Three entries belong to each bushing, for example Vhcl2DampL.T with nine numbers, and .Frc
    // and .Trq with three each.
    for (auto [k, b] : bushes) {
        put(d.at(std::string(k) + ".T"), b->TrFrBush2Bdy, 9);
        put(d.at(std::string(k) + ".Frc"), b->Frc, 3);
        put(d.at(std::string(k) + ".Trq"), b->Trq, 3);
    }
    const std::pair<const char*, tMassBody*> bodies[] = {
        {"WheelL", &r->WheelL}, {"CarrierL", &r->CarrierL}, {"DamperL", &r->DamperL},
        {"WishLowL", &r->WishLowL}, {"SteerRodL", &r->SteerRodL}, {"StabiBarL", &r->StabiBarL},
        {"StabiLinkL", &r->StabiLinkL}};
    // Four numbers per body: the mass, then the three diagonal inertias. Off-diagonal terms are
    // not touched here.
    for (auto [k, b] : bodies) {
        const std::vector<double>& v = d.at(k);
        ASSERT_EQ(v.size(), 4u);
        b->mass = v[0];
        for (int i = 0; i < 3; i++)
            b->I[i][i] = v[1 + i];
    }

    // Parameters stay as loaded; only positions and velocities change between states, written
    // through the model's own pointers.
    for (const auto& s : states) {
        for (int k = 0; k < 15; k++) {
            *r->qRef[Coords[k]] = s.at("state.q")[k];
            *r->qpRef[Coords[k]] = s.at("state.qp")[k];
        }
        McPh_Eval(r, 0.0);
        const std::vector<double>& A = s.at("state.A");
        const std::vector<double>& B = s.at("state.B");
        // Tolerances scale with the largest entry of the state, because an entry near zero can
        // carry rounding error from much larger terms and would fail a test relative to itself.
        double bigA = 0, bigB = 0;
        for (double v : A)
            bigA = std::max(bigA, std::fabs(v));
        for (double v : B)
            bigB = std::max(bigB, std::fabs(v));
        // The oracle stores the lower triangle row by row, 120 values for 15 coordinates, so e
        // equals i(i+1)/2 + j. For i = 4 and j = 3 that is entry 13, compared with A[8·NQ + 3] in
        // the model's full-width matrix. The upper triangle is not compared.
        int e = 0;
        for (int i = 0; i < 15; i++) {
            for (int j = 0; j <= i; j++, e++)
                EXPECT_NEAR(r->A[Coords[i] * NQ + Coords[j]], A[e], 1e-9 * bigA)
                    << Coords[i] << ", " << Coords[j];
            EXPECT_NEAR(r->B[Coords[i]], B[i], 1e-9 * bigB) << Coords[i];
        }
    }
}

} // namespace mbs_oracle
