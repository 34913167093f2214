/* The trailer records after program start, their wiring, the twin-tire switches and the corner
 * lookups of the suspension force functions by global index. */
#include "vehicle/tests/trailerTestUtil.h"

#include <cstring>

namespace {

// In a 3x3 matrix stored as nine values the diagonal sits at 0, 4 and 8, the multiples of 4. The
// comparison is exact, since the values are assigned and not computed.
bool isIdentity(const double* M)
{
    for (int k = 0; k < 9; k++)
        if (M[k] != (k % 4 == 0 ? 1.0 : 0.0))
            return false;
    return true;
}

// True if the whole object p points to lies within the bytes of tr. This catches a table entry
// that leads into the other trailer's record.
template <class T>
bool inside(const T* p, const tTrailerModel& tr)
{
    const char* b = reinterpret_cast<const char*>(&tr);
    const char* q = reinterpret_cast<const char*>(p);
    return q >= b && q + sizeof(T) <= b + sizeof tr;
}

using TrailerRecords = TrailerTest;

TEST_F(TrailerRecords, InitLeavesPublicRecordsZeroButTheCouplingAndWiresBothPrivateOnes)
{
    // The 0x5A fill makes a field that Trailer_Init forgets visible; on records that are zero
    // already it would go unnoticed.
    std::memset(&Trailer, 0x5A, sizeof Trailer);
    std::memset(&Trailer2, 0x5A, sizeof Trailer2);
    std::memset(&trailer2, 0x5A, sizeof trailer2);
    Trailer_Init();
    for (tTrailer* p : {&Trailer, &Trailer2}) {
        EXPECT_EQ(p->HitchCoupling, 1.0);
        tTrailer copy = *p, zero;
        // The coupling is the one field that is not zero. With it cleared in the copy, the rest of
        // the record can be compared as a block.
        copy.HitchCoupling = 0.0;
        std::memset(&zero, 0, sizeof zero);
        EXPECT_EQ(std::memcmp(&copy, &zero, sizeof zero), 0);
    }
    EXPECT_EQ(trailer.Index, 0);
    EXPECT_EQ(trailer2.Index, 1);
    for (tTrailerModel* tr : {&trailer, &trailer2}) {
        SCOPED_TRACE(tr->Index);
        // Global corner numbers: 10 to 15 belong to the first trailer, 20 to 25 to the second.
        const int base = tr->Index == 0 ? 10 : 20;
        EXPECT_EQ(tr->Wired, 1);
        EXPECT_TRUE(isIdentity(tr->Fr1.Tr2Fr0));
        EXPECT_TRUE(isIdentity(tr->Pvt.Tr2Fr0));
        EXPECT_TRUE(isIdentity(tr->Drw.Tr2Fr0));
        EXPECT_EQ(tr->Fr1.g_1[0], 0.0);
        EXPECT_EQ(tr->Fr1.g_1[1], 0.0);
        EXPECT_EQ(tr->Fr1.g_1[2], -9.806);
        EXPECT_EQ(tr->nWheel, 0);   /* all six corners whatever the kind */
        for (int i = 0; i < TRAILER_NWHEELS; i++) {
            tSuspCorner* c = tr->Corner[i];
            ASSERT_TRUE(inside(c, *tr));
            // Even wheels are the Main corner of their axle, odd ones the Opp corner: wheel 3 is
            // Axles[1].Opp.
            EXPECT_EQ(c, i % 2 ? &tr->Axles[i / 2].Opp : &tr->Axles[i / 2].Main);
            EXPECT_EQ(c->index, base + i);
            // i ^ 1 swaps the two wheels of an axle: 2 and 3, 4 and 5.
            EXPECT_EQ(c->mirror, tr->Corner[i ^ 1]);
            EXPECT_EQ(c->body, &tr->Fr1);
            EXPECT_TRUE(isIdentity(c->frame.Tr2Fr0));
            EXPECT_EQ(c->spring.coef, 0.0);
            EXPECT_EQ(tr->q[i], c->q);
            EXPECT_EQ(tr->Spring[i], &c->spring);
            EXPECT_EQ(tr->TireOut[i], &c->tire);
            EXPECT_EQ(tr->TwinTireOut[i], &c->tireTwin);
            EXPECT_EQ(tr->Rot[i], &tr->WheelRot[i]);
        }
        for (int a = 0; a < TRAILER_NAXLES; a++)
            EXPECT_EQ(tr->Axle[a], &tr->Axles[a]);
        for (int t = 0; t < TRAILER_NTIRES; t++)
            EXPECT_EQ(tr->Tire[t], &tr->Tires[t]);
    }
}

TEST_F(TrailerRecords, RewiringAfterAClearRestoresTheTables)
{
    std::memset(&trailer2, 0, sizeof trailer2);
    // The clear also wipes Index, and the wiring takes the corner numbers from it. It must be set
    // first, so that corner 3 becomes 20 + 3 = 23.
    trailer2.Index = 1;
    Trailer_WireRecord(&trailer2);
    EXPECT_EQ(trailer2.Corner[3]->index, 23);
    EXPECT_EQ(trailer2.Corner[3]->mirror, trailer2.Corner[2]);
    EXPECT_EQ(trailer2.Wired, 1);
    Trailer_SetSimPhase(&Trailer2, 7);
    EXPECT_EQ(Trailer2.SimPhase, 7);
}

TEST_F(TrailerRecords, TwinTireFollowsTheSwitchOfTheWheelsAxle)
{
    /* front, rear, middle switch -> twin of wheels 0..5 */
    struct Case {
        // The switches are ordered front, rear, middle, in step with the wheel numbers: wheels 0
        // and 1 use the first, 2 and 3 the second, 4 and 5 the third.
        int sw[3];
        int twin[6];
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {{1, 0, 0}, {1, 1, 0, 0, 0, 0}},
        {{0, 1, 0}, {0, 0, 1, 1, 0, 0}},
        {{0, 0, 1}, {0, 0, 0, 0, 1, 1}},
        {{1, 0, 1}, {1, 1, 0, 0, 1, 1}},
        {{1, 1, 1}, {1, 1, 1, 1, 1, 1}},
    };
    for (const Case& k : cases) {
        for (int a = 0; a < 3; a++)
            trailer.TwinTiresOn[a] = k.sw[a];
        // The answer depends on the switches alone. Even for kinds without a middle axle, wheels 4
        // and 5 follow the third switch.
        for (int kind : {TrailerModel_Semi_1Axle, TrailerModel_Semi_2Axle}) {   /* no middle axle */
            trailer.ModelKind = kind;
            for (int i = 0; i < 6; i++)
                EXPECT_EQ(Trailer_HasTwinTire(&trailer, i), k.twin[i])
                    << "switches " << k.sw[0] << k.sw[1] << k.sw[2] << " wheel " << i;
        }
    }
    trailer.TwinTiresOn[2] = 1;
    EXPECT_EQ(Trailer_HasTwinTire(&trailer, 7), 1);    /* 4 and above: the middle switch */
    // The last case left all three switches on, so the 0 comes from the negative index and not
    // from a switch.
    EXPECT_EQ(Trailer_HasTwinTire(&trailer, -1), 0);
}

// The force functions take global corner numbers and find the record through them. The spring
// gives coef * (offset - length): 1000 * (0.5 - 0.4) = 100 for corner 12 and 2000 * (0.5 - 0.45) =
// 100 for corner 25.
TEST_F(TrailerRecords, ForceFunctionsReachTheTrailerCornersByGlobalIndex)
{
    tSuspCorner& rl = *trailer.Corner[2];
    rl.spring.coef = 1000.0;
    rl.spring.amplify = 1.0;
    rl.spring.offset = 0.5;
    tSuspCorner& mr = *trailer2.Corner[5];
    mr.spring.coef = 2000.0;
    mr.spring.amplify = 1.0;
    mr.spring.offset = 0.5;
    double f = -1.0;
    EXPECT_EQ(SuspCorner_SpringFrc(12, 0.4, &f), 0);
    EXPECT_NEAR(f, 100.0, 1e-9);
    EXPECT_EQ(rl.tot[SUSP_LSPRING], 0.4);
    EXPECT_EQ(SuspCorner_SpringFrc(25, 0.45, &f), 0);
    EXPECT_NEAR(f, 100.0, 1e-9);
    EXPECT_EQ(mr.tot[SUSP_LSPRING], 0.45);
    // Numbers just outside 10 to 15 and 20 to 25, and one far off. They are no error: the call
    // returns 0 and writes a force of 0, which the preset -1 makes visible.
    for (int none : {16, 19, 26, 9 + 100}) {
        f = -1.0;
        EXPECT_EQ(SuspCorner_SpringFrc(none, 0.4, &f), 0);
        EXPECT_EQ(f, 0.0) << none;
    }

    tSuspCorner& ml = *trailer.Corner[4];
    ml.stabi.coef = 10000.0;
    ml.stabi.amplify = 1.0;
    double fm = 0.0;
    // 10000 * (0.03 - 0.01) = 200 acts on corner 14 and the opposite force on its mirror. The
    // mirror's share is also stored in corner 5 of the record, not only returned in fm.
    EXPECT_EQ(SuspCorner_StabiFrc(14, 0.01, 0.03, &f, &fm), 0);
    EXPECT_NEAR(f, 200.0, 1e-9);
    EXPECT_NEAR(fm, -200.0, 1e-9);
    EXPECT_NEAR(trailer.Corner[5]->stabi.frc, -200.0, 1e-9);
}

} // namespace
