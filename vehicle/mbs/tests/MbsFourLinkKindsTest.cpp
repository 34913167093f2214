/*
 * What both four-link equation sets are checked for alike, each on its random fixture: the
 * force points' velocities against differences of their positions, and the iteration matrix's
 * mass part and the velocity terms of B against the kinetic energy of the bodies.
 */
#include "FLFixture.h"
#include "FLXFixture.h"
#include "KinChecks.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using mbs_test::tRecordKin;

const tRecordKin<tSuspMBS_FourLink> kFourLink = {
    FL_NQ, FL_NPNT, FL_Point, FL_SetState, Susp_FourLink_MV_Kin_Calc,
    [](tSuspMBS_FourLink* m) {
        Susp_FourLink_MV_Kin_Calc(m);
        Susp_FourLink_MV_Dyn_Calc(m, 0.0, m->C.dano);
    },
    Susp_FourLink_Descr};

const tRecordKin<tSuspMBS_FourLinkExtend> kFourLinkExt = {
    FLX_NQ, FLX_NPNT, FLX_Point, FLX_SetState, Susp_FourLinkExtend_MV_Kin_Calc,
    [](tSuspMBS_FourLinkExtend* m) {
        Susp_FourLinkExtend_MV_Kin_Calc(m);
        Susp_FourLinkExtend_MV_Dyn_Calc(m, 0.0, m->C.dano);
    },
    Susp_FourLinkExtend_Descr};

template <class M, class New> void velocities(const tRecordKin<M>& K, New make, unsigned seed)
{
    std::mt19937 rng(seed);
    auto m = make(rng);
    ASSERT_TRUE(m);
    mbs_test::expectVelocitiesAreDerivatives(K, m.get(), rng);
}

/* at a random configuration within ±0.5 and rates within ±1.5 */
template <class M, class New> void energyForms(const tRecordKin<M>& K, New make, unsigned seed)
{
    std::mt19937 rng(seed);
    auto m = make(rng);
    ASSERT_TRUE(m);
    const std::vector<double> q = mbs_test::uniformVec(rng, -0.5, 0.5, K.nQ),
                              qp = mbs_test::uniformVec(rng, -1.5, 1.5, K.nQ);
    mbs_test::expectEnergyForms(K, m.get(), q, qp);
}

TEST(FourLinkKindsKin, VelocitiesAreDerivativesOfPositions)
{
    velocities(kFourLink, FL_New, 1591);
    velocities(kFourLinkExt, FLX_New, 1611);
}

TEST(FourLinkKindsDyn, EnergyFormsOfMassMatrixAndVelocityTerms)
{
    energyForms(kFourLink, FL_New, 1595);
    energyForms(kFourLinkExt, FLX_New, 1617);
}

} // namespace
