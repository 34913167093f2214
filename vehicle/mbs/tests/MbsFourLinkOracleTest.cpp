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

TEST(FourLinkOracle, LeftSideAgainstKanesMethod)
{
    auto K = FL_ReadKeys("kane_fourlink.txt");
    ASSERT_EQ(K["q"].size(), 19u);
    ASSERT_EQ(K["M"].size(), 3u * 190u);
    auto m = std::make_unique<tSuspMBS_FourLink>();
    std::memset(m.get(), 0, sizeof *m);
    ASSERT_EQ(Susp_FourLink_Bind(m.get()), 0);
    ASSERT_TRUE(FL_FillFromOracle(m.get(), K));

    const std::vector<int> idx = {0, 1, 2, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    FL_PutOracleState(m->qRef, m->qpRef, idx, K);
    Susp_FourLink_MV_Kin_Calc(m.get());
    Susp_FourLink_MV_Dyn_Calc(m.get(), 0.0, 0.6);
    FL_ExpectOracleAB(m->A, m->B, NQ, idx, K);
}

} // namespace fourlink_oracle
