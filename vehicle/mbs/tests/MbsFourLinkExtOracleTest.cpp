/*
 * The FourLinkExtend iteration matrix and right side at h = 0 against the sympy oracle
 * kane_fourlinkext.py: the subframe with both stabiliser halves and the left carrier tree, 28
 * coordinates, random data, state and every load that acts on them, the subframe turned,
 * built with KanesMethod from the body and load rules alone (fixture data/kane_fourlinkext.txt).
 * The right carrier tree gets plain unit bodies and no loads: it then reaches none of the 28
 * rows.
 */
#include "FLXFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fourlinkext_oracle {

constexpr int NQ = FLX_NQ;

std::map<std::string, std::vector<double>> readKeys()
{
    std::map<std::string, std::vector<double>> k;
    std::ifstream in(std::string(KS_TEST_DATA_DIR) + "/kane_fourlinkext.txt");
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

TEST(FourLinkExtOracle, SubframeTreeAndLeftCarrierAgainstKanesMethod)
{
    auto K = readKeys();
    static const int idx[28] = {0,  1,  2,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                17, 18, 19, 20, 21, 22, 23, 24, 35, 36, 37, 41, 42, 43};
    ASSERT_EQ(K["q"].size(), 28u);
    ASSERT_EQ(K["M"].size(), 3u * 406u);
    auto m = std::make_unique<tSuspMBS_FourLinkExtend>();
    std::memset(m.get(), 0, sizeof *m);
    ASSERT_EQ(Susp_FourLinkExtend_Bind(m.get()), 0);
    tSuspFL_Side& S = m->C.S[0];
    tSuspFL_Side& R = m->C.S[1];
    const std::pair<const char*, double*> vecs[] = {
        {"Vhcl2Carrier", S.Vhcl2Carrier}, {"Vhcl2Sub", m->Vhcl2Sub},
        {"Vhcl2StabiBarL", S.Vhcl2StabiBar}, {"Vhcl2StabiBarR", R.Vhcl2StabiBar},
        {"Carrier2Wheel", S.Carrier2Wheel}, {"Carrier2WishLow", S.Carrier2WishLow},
        {"Carrier2WishUpp", S.Carrier2WishUpp}, {"Carrier2StrRod", S.Carrier2StrRod},
        {"Carrier2TrlArm", S.Carrier2TrlArm}, {"WishLow2Carrier", S.WishLow2Carrier},
        {"WishUpp2Carrier", S.WishUpp2Carrier}, {"StrRod2Carrier", S.StrRod2Carrier},
        {"TrlArm2Carrier", S.TrlArm2Carrier}, {"StBar2StLinkL", S.StBar2StLink},
        {"StLink2StBarL", S.StLink2StBar}, {"StBar2StLinkR", R.StBar2StLink},
        {"StLink2StBarR", R.StLink2StBar},
        {"Wheel2Plung", S.Wheel2PlungP.pDesign}, {"Carrier2StLink", S.Carrier2StLinkP.pDesign},
        {"SpringLowWC", S.SpringLowWCP.pDesign}, {"DampLowWC", S.DampLowWCP.pDesign},
        {"WishLow2Vhcl", S.WishLow2VhclP.pDesign}, {"WishLow2StLink", S.WishLow2StLinkP.pDesign},
        {"SpringLowWL", S.SpringLowWLP.pDesign}, {"DampLowWL", S.DampLowWLP.pDesign},
        {"WishUpp2Vhcl", S.WishUpp2VhclP.pDesign}, {"TrlArm2Vhcl", S.TrlArm2VhclP.pDesign},
        {"StrRod2Vhcl", S.StrRod2VhclP.pDesign}, {"StLinkL", S.StLinkP.pDesign},
        {"StLinkR", R.StLinkP.pDesign}, {"Vhcl2WishLow", S.Vhcl2WishLowP.pDesign},
        {"Vhcl2WishUpp", S.Vhcl2WishUppP.pDesign}, {"Vhcl2StrRod", S.Vhcl2StrRodP.pDesign},
        {"Sub2Bush0", m->Sub2BushP[0].pDesign}, {"Sub2Bush1", m->Sub2BushP[1].pDesign},
        {"Sub2Bush2", m->Sub2BushP[2].pDesign}, {"Sub2Bush3", m->Sub2BushP[3].pDesign},
        {"Frc2WC", S.Whl.Frc2WC}, {"Trq2WC", S.Whl.Trq2WC}, {"SpringFrcWC", S.SpringFrcWC},
        {"DamperFrcWC", S.DamperFrcWC}, {"SpringFrcWL", S.SpringFrcWL},
        {"DamperFrcWL", S.DamperFrcWL}, {"BushWishLowF", S.BushWishLow.Frc},
        {"BushWishLowT", S.BushWishLow.Trq}, {"BushWishUppF", S.BushWishUpp.Frc},
        {"BushWishUppT", S.BushWishUpp.Trq}, {"BushTrailArmF", S.BushTrailArm.Frc},
        {"BushTrailArmT", S.BushTrailArm.Trq}, {"BushSteerRodF", S.BushSteerRod.Frc},
        {"BushSteerRodT", S.BushSteerRod.Trq}, {"StLinkFrcWC", S.StLinkFrcWC},
        {"StLinkTrqWC", S.StLinkTrqWC}, {"StLinkFrcWL", S.StLinkFrcWL},
        {"StLinkTrqWL", S.StLinkTrqWL}, {"StLinkRFrcWC", R.StLinkFrcWC},
        {"StLinkRTrqWC", R.StLinkTrqWC}, {"StLinkRFrcWL", R.StLinkFrcWL},
        {"StLinkRTrqWL", R.StLinkTrqWL}, {"BushSub0F", m->BushSub[0].Frc},
        {"BushSub0T", m->BushSub[0].Trq}, {"BushSub1F", m->BushSub[1].Frc},
        {"BushSub1T", m->BushSub[1].Trq}, {"BushSub2F", m->BushSub[2].Frc},
        {"BushSub2T", m->BushSub[2].Trq}, {"BushSub3F", m->BushSub[3].Frc},
        {"BushSub3T", m->BushSub[3].Trq}};
    for (const auto& [key, dst] : vecs) {
        ASSERT_EQ(K[key].size(), 3u) << key;
        for (int c = 0; c < 3; c++)
            dst[c] = K[key][c];
    }
    const std::pair<const char*, double*> mats[] = {
        {"TWishLow", S.BushWishLow.TrFrBush2Bdy}, {"TWishUpp", S.BushWishUpp.TrFrBush2Bdy},
        {"TSteerRod", S.BushSteerRod.TrFrBush2Bdy}, {"TTrailArm", S.BushTrailArm.TrFrBush2Bdy},
        {"TStabiLinkL", S.BushStabiLink.TrFrBush2Bdy},
        {"TStabiLinkR", R.BushStabiLink.TrFrBush2Bdy}, {"TSub0", m->BushSub[0].TrFrBush2Bdy},
        {"TSub1", m->BushSub[1].TrFrBush2Bdy}, {"TSub2", m->BushSub[2].TrFrBush2Bdy},
        {"TSub3", m->BushSub[3].TrFrBush2Bdy}};
    for (const auto& [key, dst] : mats) {
        ASSERT_EQ(K[key].size(), 9u) << key;
        for (int c = 0; c < 9; c++)
            dst[c] = K[key][c];
    }
    const std::pair<const char*, tMassBody*> bodies[] = {
        {"Mass.Wheel", &S.Wheel}, {"Mass.Carrier", &S.Carrier}, {"Mass.WishLow", &S.WishLow},
        {"Mass.WishUpp", &S.WishUpp}, {"Mass.SteerRod", &S.SteerRod},
        {"Mass.TrailArm", &S.TrailArm}, {"Mass.Subframe", &m->Subframe},
        {"Mass.StabiBarL", &S.StabiBar}, {"Mass.StabiLinkL", &S.StabiLink},
        {"Mass.StabiBarR", &R.StabiBar}, {"Mass.StabiLinkR", &R.StabiLink}};
    for (const auto& [key, b] : bodies) {
        ASSERT_EQ(K[key].size(), 4u) << key;
        b->mass = K[key][0];
        for (int c = 0; c < 3; c++)
            b->I[c][c] = K[key][1 + c];
    }
    for (tMassBody* b : {&R.Wheel, &R.Carrier, &R.WishLow, &R.WishUpp, &R.SteerRod,
                         &R.TrailArm}) {
        b->mass = 1.0;
        b->I[0][0] = b->I[1][1] = b->I[2][2] = 1.0;
    }
    S.StaticToe = K["StaticToe"].at(0), S.StaticCamber = K["StaticCamber"].at(0);
    S.Frc2Wheel = K["Frc2Wheel"].at(0), S.Trq2WC_z = K["Trq2WC_z"].at(0);
    m->C.Trq_y = K["Trq_y"].at(0);

    for (int a = 0; a < 28; a++) {
        *m->qRef[idx[a]] = K["q"][a];
        *m->qpRef[idx[a]] = K["qp"][a];
    }
    Susp_FourLinkExtend_MV_Kin_Calc(m.get());
    Susp_FourLinkExtend_MV_Dyn_Calc(m.get(), 0.0, 0.6);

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
    for (int a = 0; a < 28; a++)
        EXPECT_NEAR(m->B[idx[a]], K["f"][a], 1e-9 * fmax) << idx[a];
}

} // namespace fourlinkext_oracle
