/*
 * The FourLinkExtend iteration matrix and right side at h = 0 against the sympy oracle
 * kane_fourlinkext.py: the subframe with both stabiliser halves and the left carrier tree, 28
 * coordinates, random data, state and every load that acts on them, the subframe turned,
 * built with KanesMethod from the body and load rules alone (fixture data/kane_fourlinkext.txt).
 * The right carrier tree gets plain unit bodies and no loads: it then reaches none of the 28
 * rows.
 */
#include "FLFixture.h"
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


TEST(FourLinkExtOracle, SubframeTreeAndLeftCarrierAgainstKanesMethod)
{
    tFLKeys K = FL_ReadKeys("kane_fourlinkext.txt");
    const std::vector<int> idx = {0,  1,  2,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                  17, 18, 19, 20, 21, 22, 23, 24, 35, 36, 37, 41, 42, 43};
    ASSERT_EQ(K["q"].size(), 28u);
    ASSERT_EQ(K["M"].size(), 3u * 406u);
    auto m = std::make_unique<tSuspMBS_FourLinkExtend>();
    std::memset(m.get(), 0, sizeof *m);
    ASSERT_EQ(Susp_FourLinkExtend_Bind(m.get()), 0);
    tSuspFL_Side& S = m->C.S[0];
    tSuspFL_Side& R = m->C.S[1];
    ASSERT_TRUE(FL_FillCarrierFromOracle(S, K));
    ASSERT_TRUE(FL_FillList(K,
        {{"Vhcl2Sub", m->Vhcl2Sub}, {"Vhcl2StabiBarL", S.Vhcl2StabiBar},
         {"Vhcl2StabiBarR", R.Vhcl2StabiBar}, {"StBar2StLinkL", S.StBar2StLink},
         {"StLink2StBarL", S.StLink2StBar}, {"StBar2StLinkR", R.StBar2StLink},
         {"StLink2StBarR", R.StLink2StBar}, {"StLinkL", S.StLinkP.pDesign},
         {"StLinkR", R.StLinkP.pDesign}, {"Vhcl2WishLow", S.Vhcl2WishLowP.pDesign},
         {"Vhcl2WishUpp", S.Vhcl2WishUppP.pDesign}, {"Vhcl2StrRod", S.Vhcl2StrRodP.pDesign},
         {"Sub2Bush0", m->Sub2BushP[0].pDesign}, {"Sub2Bush1", m->Sub2BushP[1].pDesign},
         {"Sub2Bush2", m->Sub2BushP[2].pDesign}, {"Sub2Bush3", m->Sub2BushP[3].pDesign},
         {"StLinkRFrcWC", R.StLinkFrcWC}, {"StLinkRTrqWC", R.StLinkTrqWC},
         {"StLinkRFrcWL", R.StLinkFrcWL}, {"StLinkRTrqWL", R.StLinkTrqWL},
         {"BushSub0F", m->BushSub[0].Frc}, {"BushSub0T", m->BushSub[0].Trq},
         {"BushSub1F", m->BushSub[1].Frc}, {"BushSub1T", m->BushSub[1].Trq},
         {"BushSub2F", m->BushSub[2].Frc}, {"BushSub2T", m->BushSub[2].Trq},
         {"BushSub3F", m->BushSub[3].Frc}, {"BushSub3T", m->BushSub[3].Trq}},
        {{"TStabiLinkL", S.BushStabiLink.TrFrBush2Bdy},
         {"TStabiLinkR", R.BushStabiLink.TrFrBush2Bdy}, {"TSub0", m->BushSub[0].TrFrBush2Bdy},
         {"TSub1", m->BushSub[1].TrFrBush2Bdy}, {"TSub2", m->BushSub[2].TrFrBush2Bdy},
         {"TSub3", m->BushSub[3].TrFrBush2Bdy}},
        {{"Mass.Subframe", &m->Subframe}, {"Mass.StabiBarL", &S.StabiBar},
         {"Mass.StabiLinkL", &S.StabiLink}, {"Mass.StabiBarR", &R.StabiBar},
         {"Mass.StabiLinkR", &R.StabiLink}}));
    FL_UnitCarrierBodies(R);
    m->C.Trq_y = K["Trq_y"].at(0);

    FL_PutOracleState(m->qRef, m->qpRef, idx, K);
    Susp_FourLinkExtend_MV_Kin_Calc(m.get());
    Susp_FourLinkExtend_MV_Dyn_Calc(m.get(), 0.0, 0.6);
    FL_ExpectOracleAB(m->A, m->B, NQ, idx, K);
}

} // namespace fourlinkext_oracle
