/*
 * The FourLink iteration matrix and right side at dt = 0 against the sympy oracle
 * kane_fourlink.py: the left side's eight bodies with random data, state and every load of the
 * side, built with KanesMethod from the body and load tables alone (fixture
 * data/kane_fourlink.txt). The right side gets plain unit bodies; the sides never couple.
 */
#include "FLFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fourlink_oracle {

constexpr int NQ = FL_NQ;

std::map<std::string, std::vector<double>> readKeys()
{
    std::map<std::string, std::vector<double>> k;
    std::ifstream in(std::string(KS_TEST_DATA_DIR) + "/kane_fourlink.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string key;
        s >> key;
        double v;
        while (s >> v)
            k[key].push_back(v);
    }
    return k;
}

TEST(FourLinkOracle, LeftSideAgainstKanesMethod)
{
    auto K = readKeys();
    ASSERT_EQ(K["q"].size(), 19u);
    ASSERT_EQ(K["M"].size(), 3u * 190u);
    auto m = std::make_unique<tSuspMBS_FourLink>();
    std::memset(m.get(), 0, sizeof *m);
    ASSERT_EQ(Susp_FourLink_Bind(m.get()), 0);
    tSuspFL_Side& S = m->C.S[0];
    auto put3 = [&](const char* key, double* dst) {
        ASSERT_EQ(K[key].size(), 3u) << key;
        for (int c = 0; c < 3; c++)
            dst[c] = K[key][c];
    };
    const std::pair<const char*, double*> vecs[] = {
        {"Vhcl2Carrier", S.Vhcl2Carrier}, {"Vhcl2StabiBar", S.Vhcl2StabiBar},
        {"Carrier2Wheel", S.Carrier2Wheel}, {"Carrier2WishLow", S.Carrier2WishLow},
        {"Carrier2WishUpp", S.Carrier2WishUpp}, {"Carrier2StrRod", S.Carrier2StrRod},
        {"Carrier2TrlArm", S.Carrier2TrlArm}, {"WishLow2Carrier", S.WishLow2Carrier},
        {"WishUpp2Carrier", S.WishUpp2Carrier}, {"StrRod2Carrier", S.StrRod2Carrier},
        {"TrlArm2Carrier", S.TrlArm2Carrier}, {"StBar2StLink", S.StBar2StLink},
        {"StLink2StBar", S.StLink2StBar},
        {"Wheel2Plung", S.Wheel2PlungP.pDesign}, {"Carrier2StLink", S.Carrier2StLinkP.pDesign},
        {"SpringLowWC", S.SpringLowWCP.pDesign}, {"DampLowWC", S.DampLowWCP.pDesign},
        {"WishLow2Vhcl", S.WishLow2VhclP.pDesign}, {"WishLow2StLink", S.WishLow2StLinkP.pDesign},
        {"SpringLowWL", S.SpringLowWLP.pDesign}, {"DampLowWL", S.DampLowWLP.pDesign},
        {"WishUpp2Vhcl", S.WishUpp2VhclP.pDesign}, {"TrlArm2Vhcl", S.TrlArm2VhclP.pDesign},
        {"StrRod2Vhcl", S.StrRod2VhclP.pDesign}, {"StLink", S.StLinkP.pDesign},
        {"Frc2WC", S.Whl.Frc2WC}, {"Trq2WC", S.Whl.Trq2WC}, {"SpringFrcWC", S.SpringFrcWC},
        {"DamperFrcWC", S.DamperFrcWC}, {"SpringFrcWL", S.SpringFrcWL},
        {"DamperFrcWL", S.DamperFrcWL}, {"BushWishLowF", S.BushWishLow.Frc},
        {"BushWishLowT", S.BushWishLow.Trq}, {"BushWishUppF", S.BushWishUpp.Frc},
        {"BushWishUppT", S.BushWishUpp.Trq}, {"BushTrailArmF", S.BushTrailArm.Frc},
        {"BushTrailArmT", S.BushTrailArm.Trq}, {"BushSteerRodF", S.BushSteerRod.Frc},
        {"BushSteerRodT", S.BushSteerRod.Trq}, {"StLinkFrcWC", S.StLinkFrcWC},
        {"StLinkTrqWC", S.StLinkTrqWC}, {"StLinkFrcWL", S.StLinkFrcWL},
        {"StLinkTrqWL", S.StLinkTrqWL}};
    for (const auto& [key, dst] : vecs)
        put3(key, dst);
    const std::pair<const char*, double*> mats[] = {
        {"TWishLow", S.BushWishLow.TrFrBush2Bdy}, {"TWishUpp", S.BushWishUpp.TrFrBush2Bdy},
        {"TSteerRod", S.BushSteerRod.TrFrBush2Bdy}, {"TTrailArm", S.BushTrailArm.TrFrBush2Bdy},
        {"TStabiLink", S.BushStabiLink.TrFrBush2Bdy}};
    for (const auto& [key, dst] : mats) {
        ASSERT_EQ(K[key].size(), 9u) << key;
        for (int c = 0; c < 9; c++)
            dst[c] = K[key][c];
    }
    const std::pair<const char*, tMassBody*> bodies[] = {
        {"Mass.Wheel", &S.Wheel}, {"Mass.Carrier", &S.Carrier}, {"Mass.WishLow", &S.WishLow},
        {"Mass.WishUpp", &S.WishUpp}, {"Mass.SteerRod", &S.SteerRod},
        {"Mass.TrailArm", &S.TrailArm}, {"Mass.StabiBar", &S.StabiBar},
        {"Mass.StabiLink", &S.StabiLink}};
    for (const auto& [key, b] : bodies) {
        ASSERT_EQ(K[key].size(), 4u) << key;
        b->mass = K[key][0];
        for (int c = 0; c < 3; c++)
            b->I[c][c] = K[key][1 + c];
    }
    for (tMassBody* b : {&m->C.S[1].Wheel, &m->C.S[1].Carrier, &m->C.S[1].WishLow,
                         &m->C.S[1].WishUpp, &m->C.S[1].SteerRod, &m->C.S[1].TrailArm,
                         &m->C.S[1].StabiBar, &m->C.S[1].StabiLink}) {
        b->mass = 1.0;
        b->I[0][0] = b->I[1][1] = b->I[2][2] = 1.0;
    }
    S.StaticToe = K["StaticToe"].at(0), S.StaticCamber = K["StaticCamber"].at(0);
    S.Frc2Wheel = K["Frc2Wheel"].at(0), S.Trq2WC_z = K["Trq2WC_z"].at(0);
    m->C.Trq_y = K["Trq_y"].at(0);

    static const int idx[19] = {0, 1, 2, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    for (int a = 0; a < 19; a++) {
        *m->qRef[idx[a]] = K["q"][a];
        *m->qpRef[idx[a]] = K["qp"][a];
    }
    Susp_FourLink_MV_Kin_Calc(m.get());
    Susp_FourLink_MV_Dyn_Calc(m.get(), 0.0, 0.6);

    const std::vector<double>& M = K["M"];
    double mmax = 0.0, fmax = 0.0;
    for (size_t e = 2; e < M.size(); e += 3)
        mmax = std::max(mmax, std::fabs(M[e]));
    for (double v : K["f"])
        fmax = std::max(fmax, std::fabs(v));
    for (size_t e = 0; e < M.size(); e += 3) {
        const int i = static_cast<int>(M[e]), j = static_cast<int>(M[e + 1]);
        EXPECT_NEAR(m->A[i * NQ + j], M[e + 2], 1e-9 * mmax) << i << "," << j;
    }
    for (int a = 0; a < 19; a++)
        EXPECT_NEAR(m->B[idx[a]], K["f"][a], 1e-9 * fmax) << idx[a];
}

} // namespace fourlink_oracle
