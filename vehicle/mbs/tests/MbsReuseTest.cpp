/*
 * Work the evaluator keeps or leaves out between evaluations: the bodies' kinematics kept while
 * their inputs have the same bits, and the right side alone (rhsOnly). Each kept or left-out
 * result is compared bit for bit with a full evaluation of a twin record.
 */
#include "FLXFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace mbs_reuse {

constexpr int NQ = FLX_NQ;

struct Twin {
    std::unique_ptr<tSuspMBS_FourLinkExtend> kept, fresh;
};

Twin makeTwin(unsigned seed)
{
    std::mt19937 r1(seed), r2(seed);
    Twin t{FLX_New(r1), FLX_New(r2)};
    std::uniform_real_distribution<double> u(-0.05, 0.05);
    std::vector<double> q(NQ), qp(NQ);
    for (int i = 0; i < NQ; i++)
        q[i] = u(r1), qp[i] = u(r1);
    FLX_SetState(t.kept.get(), q.data(), qp.data());
    FLX_SetState(t.fresh.get(), q.data(), qp.data());
    return t;
}

/* the kept record's evaluation against the twin's without any memory of earlier calls */
void expectSameAsFresh(Twin& t, const char* what)
{
    SCOPED_TRACE(what);
    Susp_FourLinkExtend_MV_Kin_Calc(t.kept.get());
    Susp_FourLinkExtend_MV_Dyn_Calc(t.kept.get(), 0.0, t.kept->C.dano);
    t.fresh->Mbs.kinDescr = nullptr;
    Susp_FourLinkExtend_MV_Kin_Calc(t.fresh.get());
    Susp_FourLinkExtend_MV_Dyn_Calc(t.fresh.get(), 0.0, t.fresh->C.dano);
    EXPECT_EQ(std::memcmp(t.kept->Mbs.body, t.fresh->Mbs.body, sizeof t.kept->Mbs.body), 0);
    EXPECT_EQ(std::memcmp(t.kept->A, t.fresh->A, sizeof t.kept->A), 0);
    EXPECT_EQ(std::memcmp(t.kept->B, t.fresh->B, sizeof t.kept->B), 0);
    for (int k = 0; k < FLX_NPNT; k++) {
        const tSuspMBS_Pnt* a = FLX_Point(t.kept.get(), k);
        const tSuspMBS_Pnt* b = FLX_Point(t.fresh.get(), k);
        EXPECT_EQ(std::memcmp(a->t_0, b->t_0, sizeof a->t_0), 0) << "point " << k;
        EXPECT_EQ(std::memcmp(a->v_0, b->v_0, sizeof a->v_0), 0) << "point " << k;
    }
    for (int i = 0; i < NQ; i++)
        EXPECT_EQ(std::memcmp(t.kept->qppRef[i], t.fresh->qppRef[i], sizeof(double)), 0) << i;
}

TEST(MbsKeptKinematics, EveryChangedInputIsNoticedAndEqualInputsKeepTheBits)
{
    Twin t = makeTwin(41);
    expectSameAsFresh(t, "first evaluation");
    expectSameAsFresh(t, "nothing changed");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Change {
        const char* what;
        void (*apply)(tSuspMBS_FourLinkExtend* m, double nan);
    };
    const Change changes[] = {
        {"carrier angle (root of a tree)", [](auto* m, double) { *m->qRef[22] += 1e-9; }},
        {"link angle (a leaf)", [](auto* m, double) { *m->qRef[12] += 1e-9; }},
        {"rate of the subframe", [](auto* m, double) { *m->qpRef[41] += 1e-9; }},
        {"translation to -0", [](auto* m, double) { *m->qRef[7] = -0.0; }},
        {"translation -0 back to +0", [](auto* m, double) { *m->qRef[7] = 0.0; }},
        {"rate +0 to -0", [](auto* m, double) { *m->qpRef[7] = 0.0; }},
        {"rate -0", [](auto* m, double) { *m->qpRef[7] = -0.0; }},
        {"joint geometry", [](auto* m, double) { m->C.S[1].Carrier2TrlArm[2] += 1e-7; }},
        {"static toe", [](auto* m, double) { m->C.S[0].StaticToe += 1e-7; }},
        {"a NaN coordinate", [](auto* m, double n) { *m->qRef[30] = n; }},
        {"the same NaN again", [](auto* m, double n) { *m->qRef[30] = n; }},
        {"a NaN of another sign", [](auto* m, double n) { *m->qRef[30] = -n; }},
        {"finite again", [](auto* m, double) { *m->qRef[30] = 0.01; }},
    };
    for (const Change& c : changes) {
        c.apply(t.kept.get(), nan);
        c.apply(t.fresh.get(), nan);
        expectSameAsFresh(t, c.what);
    }
}

TEST(MbsRhsOnly, RightSideBitForBitWhileAAndTheAccelerationsStand)
{
    Twin t = makeTwin(7);
    tSuspMBS_FourLinkExtend* m = t.kept.get();
    Susp_FourLinkExtend_MV_Kin_Calc(m);
    Susp_FourLinkExtend_MV_Dyn_Calc(m, 0.0, m->C.dano);
    std::vector<double> A(m->A, m->A + NQ * NQ), qpp(NQ);
    for (int i = 0; i < NQ; i++)
        qpp[i] = *m->qppRef[i];

    for (tSuspMBS_FourLinkExtend* r : {t.kept.get(), t.fresh.get()}) {
        *r->qRef[9] += 0.01;
        *r->qRef[3] = -0.0;
    }
    m->Mbs.rhsOnly = 1;
    Susp_FourLinkExtend_MV_Kin_Calc(m);
    Susp_FourLinkExtend_MV_Dyn_Calc(m, 0.0, m->C.dano);
    m->Mbs.rhsOnly = 0;
    Susp_FourLinkExtend_MV_Kin_Calc(t.fresh.get());
    Susp_FourLinkExtend_MV_Dyn_Calc(t.fresh.get(), 0.0, t.fresh->C.dano);
    EXPECT_EQ(std::memcmp(m->B, t.fresh->B, sizeof m->B), 0);
    for (int i = 0; i < NQ; i++)
        EXPECT_EQ(*m->qppRef[i], qpp[i]) << i;
    /* off the pattern nothing is written; on it A may hold anything until the next full Dyn */
    const tMbsPlan* p = Susp_FourLinkExtend_Plan();
    for (int i = 0; i < NQ; i++)
        for (int j = 0; j < NQ; j++)
            if (!(i >= j ? p->inPattern[i][j] : p->inPattern[j][i])) {
                EXPECT_EQ(std::memcmp(&m->A[i * NQ + j], &A[i * NQ + j], sizeof(double)), 0);
            }

    /* the next full evaluation is the twin's, bit for bit */
    Susp_FourLinkExtend_MV_Dyn_Calc(m, 0.0, m->C.dano);
    EXPECT_EQ(std::memcmp(m->A, t.fresh->A, sizeof m->A), 0);
    for (int i = 0; i < NQ; i++)
        EXPECT_EQ(std::memcmp(m->qppRef[i], t.fresh->qppRef[i], sizeof(double)), 0) << i;
}

/* The static right side alone leaves out terms that are zeros; where a zero may not be one (a
 * NaN or an infinity in dQdq or in a rate) B must come out as the full evaluation's. */
TEST(MbsRhsOnly, ImplicitZerosThatAreNotZeros)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const tMbsPlan* p = Susp_FourLinkExtend_Plan();
    ASSERT_NE(p, nullptr);
    const int e = p->nPattern / 2, ij = p->patRow[e] * NQ + p->patCol[e];
    struct Case {
        const char* what;
        int at;            /* index into Jq, or -1 - coordinate for a rate */
        double value;
    } cases[] = {
        {"finite dQdq", ij, 1e5},
        {"NaN in dQdq on the pattern", ij, nan},
        {"infinity in dQdq on the pattern", ij, -inf},
        {"NaN rate", -1 - 12, nan},
        {"infinite rate", -1 - 3, inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Twin t = makeTwin(11);
        for (tSuspMBS_FourLinkExtend* r : {t.kept.get(), t.fresh.get()}) {
            for (int k = 0; k < NQ * NQ; k++)
                r->Jq[k] = 1e3 * std::sin(k + 1.0);
            if (c.at >= 0)
                r->Jq[c.at] = c.value;
            else
                *r->qpRef[-1 - c.at] = c.value;
            Susp_FourLinkExtend_MV_Kin_Calc(r);
        }
        t.kept->Mbs.rhsOnly = 1;
        Susp_FourLinkExtend_MV_Dyn_Calc(t.kept.get(), 0.0, t.kept->C.dano);
        Susp_FourLinkExtend_MV_Dyn_Calc(t.fresh.get(), 0.0, t.fresh->C.dano);
        EXPECT_EQ(std::memcmp(t.kept->B, t.fresh->B, sizeof t.kept->B), 0);
        if (c.value != 1e5) {
            EXPECT_TRUE(std::isnan(t.fresh->B[p->patRow[e]]) || c.at < 0);
        }
    }
}

} // namespace mbs_reuse
