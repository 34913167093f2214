/*
 * Drives the registry of body frames and the derivation of their values, starting each test from a
 * newly initialised registry. Tests register frames by name, write their inputs and update them,
 * then compare the results with a table of numbers, simple motions or plain reference sums. The
 * global SimCore steers this: CycleNo decides whether a frame is due, VhclReloaded whether
 * deleting takes effect. The name matters as well: MyFrame derives v_1 and omega_1 itself, while
 * frames such as Vehicle_Fr2RL keep what their writer put there.
 */
#include "vehicle/BodyFrame.h"

#include "core/SimCore.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <cstddef>
#include <cmath>
#include <string>

namespace {

// GoogleTest builds a new fixture object for each test, so mine starts zeroed, but SimCore and
// BodyFrames are globals that outlive it and have to be set up and put back by hand.
class BodyFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimCore.CycleNo = 100;
        SimCore.VhclReloaded = 1;
        ASSERT_EQ(BodyFrame_Init(), 0);
    }
    void TearDown() override
    {
        // A test may have left the flag at 0, and deleting frames has no effect then. It is raised
        // for the cleanup and goes back to 0 for whatever test runs next.
        SimCore.VhclReloaded = 1;
        BodyFrame_Cleanup();
        SimCore.VhclReloaded = 0;
    }
    /* a record of the test's own: the registry holds it up to TearDown, so it lives as long */
    tBodyFrame mine{};
};

void setIdentity(tBodyFrame* fr)
{
    // The diagonal of a row-major 3x3 matrix sits at 0, 4 and 8, the multiples of 4. With this
    // matrix the frame axes are the global axes, so expected values can be read straight from the
    // inputs.
    for (int i = 0; i < 9; ++i)
        fr->Tr2Fr0[i] = i % 4 == 0 ? 1 : 0;
}

TEST_F(BodyFrameTest, RegistersByNameRejectsDuplicatesAndGrows)
{
    // A leftover value, to show that registering wipes the record it is given. The record stays
    // the caller's: its own address comes back and Owned is 0, against 1 when null is passed and
    // the registry makes the record.
    mine.v_0[0] = 7;
    tBodyFrame* fr1a = BodyFrame_Register("Vehicle_Fr1A", &mine);
    ASSERT_EQ(fr1a, &mine);
    EXPECT_EQ(mine.v_0[0], 0) << "a given record is zeroed";
    EXPECT_EQ(mine.Owned, 0);
    EXPECT_EQ(mine.Id, 0);
    // -1 matches no cycle number the tests use, so a new frame counts as not yet derived.
    EXPECT_EQ(mine.CycleNo, -1);
    EXPECT_STREQ(mine.name, "Vehicle_Fr1A");

    {
        LogCatcher log;
        // This record dies at the end of the block, so the registry must not hold on to its
        // address after refusing it.
        tBodyFrame other{};
        other.v_0[0] = 7;
        EXPECT_EQ(BodyFrame_Register("Vehicle_Fr1A", &other), nullptr);
        EXPECT_TRUE(log.has("Frame 'Vehicle_Fr1A' already registered"));
        EXPECT_EQ(other.v_0[0], 7) << "a rejected record is not touched";
    }
    EXPECT_EQ(BodyFrame_Find("Vehicle_Fr1A", 0, 0), &mine);

    /* Ten fit into the first room, the eleventh doubles it. */
    for (int i = 1; i < 10; ++i)
        ASSERT_NE(BodyFrame_Register(("F" + std::to_string(i)).c_str(), nullptr), nullptr);
    // mine and F1 to F9 make ten, which fills the list exactly; the refused duplicate took no
    // place. One more turns 10 into 20.
    EXPECT_EQ(BodyFrames.capacity, 10);
    tBodyFrame* eleventh = BodyFrame_Register("Vehicle_Fr2RL", nullptr);
    ASSERT_NE(eleventh, nullptr);
    EXPECT_EQ(BodyFrames.capacity, 20);
    EXPECT_EQ(BodyFrames.nFrames, 11);
    EXPECT_EQ(eleventh->Owned, 1);
    // The Id follows from the name and not from the order of registration: the eleventh frame gets
    // 7, while F3, a name outside the table, gets BODYFRAME_ID_OTHER.
    EXPECT_EQ(eleventh->Id, 7);
    EXPECT_EQ(BodyFrame_Find("F3", 0, 0)->Id, BODYFRAME_ID_OTHER);
    EXPECT_EQ(BodyFrame_Find("Vehicle_Fr2RL", 0, 0), eleventh);
}

TEST_F(BodyFrameTest, NamesOfTheFrameTable)
{
    // The cases sit at the borders of the table: 12 still has a Vehicle_ name, 13 is a Trailer_
    // name, and 28 has a name while 29 does not. An id past the end yields an empty string and not
    // null.
    const struct {
        unsigned id;
        const char* name;
    } cases[] = {{0, "Vehicle_Fr1A"}, {12, "Vehicle_Fr2FR2"}, {13, "Trailer_Fr1A"},
                 {28, "Trailer2_Fr2MR"}, {29, ""}, {1000, ""}};
    for (const auto& c : cases)
        EXPECT_STREQ(BodyFrame_Name(c.id), c.name) << c.id;
}

TEST_F(BodyFrameTest, FindFallsBackToTheCarBody)
{
    {
        LogCatcher log;
        EXPECT_EQ(BodyFrame_Find("X", 1, 1), nullptr) << "an empty registry has no fallback";
        EXPECT_TRUE(log.has("Body frame 'X' not found"));
        EXPECT_FALSE(log.has("used instead"));
    }
    // The registry is no longer empty but still lacks Vehicle_Fr1A. The fallback wants that very
    // frame and does not settle for whichever one is there.
    ASSERT_NE(BodyFrame_Register("Vehicle_Fr1B", nullptr), nullptr);
    {
        LogCatcher log;
        EXPECT_EQ(BodyFrame_Find("X", 1, 1), nullptr) << "no car body frame to fall back to";
        EXPECT_TRUE(log.has("Body frame 'X' not found"));
    }
    tBodyFrame* fr1a = BodyFrame_Register("Vehicle_Fr1A", nullptr);
    {
        LogCatcher log;
        // The counter may already hold errors from before, so only its change across the call says
        // anything.
        const int nErr = Log_nError;
        EXPECT_EQ(BodyFrame_Find("X", 1, 1), fr1a);
        EXPECT_TRUE(log.has("Body frame 'X' not found, 'Vehicle_Fr1A' used instead"));
        EXPECT_EQ(Log_nError, nErr) << "the fallback is a warning";
    }
    {
        LogCatcher log;
        // The second argument permits the fallback, the third the messages. Without messages a
        // caller gets the substitute frame unannounced and can tell only by looking at its name.
        EXPECT_EQ(BodyFrame_Find("X", 1, 0), fr1a);
        EXPECT_EQ(BodyFrame_Find("X", 0, 0), nullptr);
        EXPECT_TRUE(LogCatcher::text().empty()) << "silent without verbose";
    }
}

TEST_F(BodyFrameTest, DerivesFrameValuesAsTheOracle)
{
    tBodyFrame* fr = BodyFrame_Register("MyFrame", nullptr);
    ASSERT_NE(fr, nullptr);
    // A row has 39 numbers: the frame's inputs in front, a vector r at 21, then the expected g_1
    // at 24, v_1 at 27, a_1 at 30, and at 33 and 36 the products of AccMat_0 and AccMat_1 with r.
    const auto rows = fixtureNumbers("bodyframe.txt");
    ASSERT_EQ(rows.size(), 12u);
    for (size_t k = 0; k < rows.size(); ++k) {
        ASSERT_EQ(rows[k].size(), 39u);
        const double* v = rows[k].data();
        putFrameRow(fr, v, false);
        const double* r = v + 21;
        SimCore.CycleNo = 200 + (uint32_t)k;
        BodyFrame_Update(fr);
        EXPECT_EQ(fr->CycleNo, 200 + (int32_t)k);
        for (int i = 0; i < 3; ++i) {
            // The matrices are checked by what they do to r, with entry 3 * i + j in row i and
            // column j. These sums round too, and their tolerance is ten times wider than that of
            // the vectors.
            double acc0 = 0, acc1 = 0;
            for (int j = 0; j < 3; ++j) {
                acc0 += fr->AccMat_0[3 * i + j] * r[j];
                acc1 += fr->AccMat_1[3 * i + j] * r[j];
            }
            EXPECT_NEAR(fr->g_1[i], v[24 + i], 1e-12) << k;
            EXPECT_NEAR(fr->v_1[i], v[27 + i], 1e-12) << k;
            EXPECT_NEAR(fr->a_1[i], v[30 + i], 1e-12) << k;
            EXPECT_NEAR(acc0, v[33 + i], 1e-11) << k;
            EXPECT_NEAR(acc1, v[36 + i], 1e-11) << k;
        }
    }
}

/* Both acceleration matrices must have every bit of the plain entries, over random rates with
 * one of them at a time a signed zero, an infinity or a NaN of either sign. */
TEST_F(BodyFrameTest, AccelerationMatricesKeepEveryBit)
{
    tBodyFrame* fr = BodyFrame_Register("Vehicle_Fr2RL", nullptr);   /* omega_1 is the writer's */
    ASSERT_NE(fr, nullptr);
    const double Inf = HUGE_VAL, NaN = std::nan("7");
    const double specials[] = {0.0, -0.0, Inf, -Inf, NaN, -NaN};
    double* rates[] = {fr->omega_0, fr->alpha_0, fr->omega_1};
    uint64_t seed = 99;
    // A linear congruential generator with a fixed seed, so a failing trial comes back in the next
    // run. The upper 53 bits divided by 2^53 lie in [0, 1), which is stretched to [-2, 2).
    auto rnd = [&seed]() {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return (double)(seed >> 11) / 9007199254740992.0 * 4.0 - 2.0;
    };
    // Applied to a point q, the matrix gives alpha x q + omega x (omega x q). With omega (0, 0, 1)
    // and alpha zero, M[0] is -(0 + 1) = -1, the pull towards the axis.
    auto plain = [](const double* w, const double* a, double* M) {
        const double xx = plainMul(w[0], w[0]), yy = plainMul(w[1], w[1]), zz = plainMul(w[2], w[2]);
        const double xy = plainMul(w[0], w[1]), xz = plainMul(w[0], w[2]), yz = plainMul(w[1], w[2]);
        const double m[9] = {plainNeg(plainAdd(yy, zz)), plainSub(xy, a[2]), plainAdd(xz, a[1]),
                             plainAdd(xy, a[2]),         plainNeg(plainAdd(xx, zz)), plainSub(yz, a[0]),
                             plainSub(xz, a[1]),         plainAdd(yz, a[0]), plainNeg(plainAdd(xx, yy))};
        std::memcpy(M, m, sizeof m);
    };
    for (int trial = 0; trial < 6 * 9 + 20; ++trial) {
        for (int i = 0; i < 9; ++i)
            fr->Tr2Fr0[i] = rnd();
        for (double* v : rates)
            for (int i = 0; i < 3; ++i)
                v[i] = rnd();
        // The first 54 trials pair six special values with nine rate components. Trial 32 takes
        // specials[3], -Inf, and puts it in rates[1][2], which is alpha_0[2]. The last 20 trials
        // stay finite.
        if (trial < 6 * 9)
            rates[trial % 9 / 3][trial % 3] = specials[trial / 9];
        SimCore.CycleNo = 300 + (uint32_t)trial;
        BodyFrame_Update(fr);
        double M0[9], M1[9];
        plain(fr->omega_0, fr->alpha_0, M0);
        // alpha_1 is a result of the update, so this reference can only be built after it; omega_1
        // is still the value written above.
        plain(fr->omega_1, fr->alpha_1, M1);
        // Bytes are compared because == takes -0 for +0 and fails on a NaN even if both sides hold
        // the same one.
        EXPECT_EQ(std::memcmp(fr->AccMat_0, M0, sizeof M0), 0) << trial;
        EXPECT_EQ(std::memcmp(fr->AccMat_1, M1, sizeof M1), 0) << trial;
    }
}

TEST_F(BodyFrameTest, SimpleMotionsAndTheNamedFramesOwnBodyAxisValues)
{
    tBodyFrame* my = BodyFrame_Register("MyFrame", nullptr);
    tBodyFrame* rl = BodyFrame_Register("Vehicle_Fr2RL", nullptr);
    ASSERT_TRUE(my && rl);
    // Both frames get the same input and differ only in name. MyFrame replaces the 5 by v_0 seen
    // in its own axes, (3, 0, 0), and takes omega_1 from omega_0; Vehicle_Fr2RL keeps v_1 and
    // omega_1 as written.
    for (tBodyFrame* fr : {my, rl}) {
        setIdentity(fr);
        fr->v_0[0] = 3;
        fr->omega_0[2] = 1;
        fr->v_1[1] = 5;   /* the writer's value */
        BodyFrame_Update(fr);
        EXPECT_DOUBLE_EQ(fr->g_1[0], 0);
        EXPECT_DOUBLE_EQ(fr->g_1[1], 0);
        EXPECT_DOUBLE_EQ(fr->g_1[2], -9.806);
        /* omega (0, 0, 1): a point at (1, 0, 0) accelerates towards the axis */
        EXPECT_DOUBLE_EQ(fr->AccMat_0[0], -1);
        EXPECT_DOUBLE_EQ(fr->AccMat_0[3], 0);
        EXPECT_DOUBLE_EQ(fr->AccMat_0[6], 0);
    }
    EXPECT_EQ(my->v_1[0], 3);
    EXPECT_EQ(my->v_1[1], 0);
    EXPECT_EQ(my->omega_1[2], 1);
    EXPECT_EQ(rl->v_1[0], 0);
    EXPECT_EQ(rl->v_1[1], 5);
    EXPECT_EQ(rl->omega_1[2], 0);
}

TEST_F(BodyFrameTest, CalcUpdatesUsedFramesOncePerCycle)
{
    tBodyFrame* used = BodyFrame_Register("A", nullptr);
    tBodyFrame* idle = BodyFrame_Register("B", nullptr);
    ASSERT_TRUE(used && idle);
    // Only frames marked Used are derived by BodyFrame_Calc. The idle one has the same input, so
    // its a_1 of 0 and CycleNo of -1 show that it was passed over.
    used->Used = 1;
    setIdentity(used);
    setIdentity(idle);
    used->a_0[0] = 1;
    idle->a_0[0] = 1;

    SimCore.CycleNo = 7;
    EXPECT_EQ(BodyFrame_Calc(), 0);
    EXPECT_EQ(used->a_1[0], 1);
    EXPECT_EQ(used->CycleNo, 7);
    EXPECT_EQ(idle->a_1[0], 0);
    EXPECT_EQ(idle->CycleNo, -1);

    // The frame already carries cycle 7, so this input waits for cycle 8. A writer has to finish
    // its inputs before the first calculation of a cycle.
    used->a_0[0] = 2;
    EXPECT_EQ(BodyFrame_Calc(), 0);
    EXPECT_EQ(used->a_1[0], 1) << "a second calc in the cycle updates nothing";
    SimCore.CycleNo = 8;
    EXPECT_EQ(BodyFrame_Calc(), 0);
    EXPECT_EQ(used->a_1[0], 2);
}

/* A frame derived like another ends with the values its own derivation gives, bit for bit,
 * whether its inputs are the other's or differ in a single bit (the sign of a zero, a NaN). */
TEST_F(BodyFrameTest, UpdateLikeGivesTheOwnDerivation)
{
    tBodyFrame* a = BodyFrame_Register("Vehicle_Fr1A", nullptr);
    tBodyFrame* b = BodyFrame_Register("Vehicle_Fr1B", nullptr);
    tBodyFrame* other = BodyFrame_Register("MyFrame", nullptr);
    ASSERT_TRUE(a && b && other);
    // Puts the inputs back before each case, because the previous one may have altered an entry of
    // b.
    auto state = [](tBodyFrame* f) {
        const double R[9] = {0.8, -0.6, 0.0, 0.6, 0.8, 0.0, 0.0, 0.0, 1.0};
        std::memcpy(f->Tr2Fr0, R, sizeof R);
        const double w[3] = {0.1, -0.2, 0.3}, al[3] = {-1.5, 0.25, 2.0}, acc[3] = {3, -4, 0.5};
        std::memcpy(f->omega_0, w, sizeof w);
        std::memcpy(f->alpha_0, al, sizeof al);
        std::memcpy(f->a_0, acc, sizeof acc);
        const double w1[3] = {0.2, 0.1, 0.3};
        std::memcpy(f->omega_1, w1, sizeof w1);
        f->v_1[0] = 7;
    };
    // Each case changes one input of b, and a null field changes none. Some changes are as small
    // as a double allows: 0.5000000000000001 is the next value after 0.5, and -0.0 even equals 0.0
    // under ==. Results of a may therefore serve for b only if the inputs agree bit by bit.
    const struct {
        const char* what;
        double* (*field)(tBodyFrame*);
        double value;
    } cases[] = {
        {"same inputs", nullptr, 0},
        {"Tr2Fr0 zero of the other sign", [](tBodyFrame* f) { return &f->Tr2Fr0[2]; }, -0.0},
        {"a_0", [](tBodyFrame* f) { return &f->a_0[2]; }, 0.5000000000000001},
        {"omega_0 NaN", [](tBodyFrame* f) { return &f->omega_0[1]; }, std::nan("")},
        {"alpha_0 infinite", [](tBodyFrame* f) { return &f->alpha_0[0]; }, INFINITY},
        {"omega_1", [](tBodyFrame* f) { return &f->omega_1[2]; }, -0.3},
        {"omega_1 x", [](tBodyFrame* f) { return &f->omega_1[0]; }, 0.20000000000000004},
        {"Tr2Fr0 last entry", [](tBodyFrame* f) { return &f->Tr2Fr0[8]; }, -1.0},
    };
    uint32_t cycle = 300;
    for (const auto& c : cases) {
        for (tBodyFrame* f : {a, b, other})
            state(f);
        if (c.field)
            *c.field(b) = c.value;
        // The copy has to be taken after the inputs are set and before b is derived, so that it
        // starts from the same state and gives an independent reference. The comparison stops in
        // front of name.
        tBodyFrame own = *b;
        SimCore.CycleNo = ++cycle;
        BodyFrame_Update(&own);
        BodyFrame_UpdateLike(b, a);
        EXPECT_EQ(a->CycleNo, (int32_t)cycle) << c.what << ": the other derived first";
        EXPECT_EQ(b->CycleNo, (int32_t)cycle) << c.what;
        EXPECT_EQ(std::memcmp(b, &own, offsetof(tBodyFrame, name)), 0) << c.what;
    }

    /* derived in this cycle already: left alone */
    b->a_0[0] = 99;
    const double a1 = b->a_1[0];
    BodyFrame_UpdateLike(b, a);
    EXPECT_EQ(b->a_1[0], a1);

    /* a frame of another name derives v_1 and omega_1 too: always its own derivation */
    state(other);
    state(a);
    tBodyFrame own = *other;
    SimCore.CycleNo = ++cycle;
    BodyFrame_Update(&own);
    BodyFrame_UpdateLike(other, a);
    EXPECT_EQ(std::memcmp(other, &own, offsetof(tBodyFrame, name)), 0);
    EXPECT_EQ(other->v_1[0], own.v_1[0]);
}

TEST_F(BodyFrameTest, RequestTablesAndHeaders)
{
    // An entry with a null name ends a table. A lookup returns the address of the record inside
    // the table, not a copy.
    tBodyFrameReq plain[] = {{"Req_A", {}}, {"Req_B", {}}, {nullptr, {}}};
    EXPECT_EQ(BodyFrame_TableFind(plain, "Req_B"), &plain[1].Frame);
    EXPECT_EQ(BodyFrame_TableFind(plain, "Req_C"), nullptr);

    /* A header table: two markers, the table array, then its own entries. */
    tBodyFrameReq second[] = {{"Req_D", {}}, {nullptr, {}}};
    // The array names the header itself first, then second, and ends with null. Slot 0 is filled
    // later because header and array need each other's address. The header's own requests start at
    // its fourth entry.
    tBodyFrameReq* tables[3] = {nullptr, second, nullptr};
    tBodyFrameReq header[] = {{reinterpret_cast<const char*>(uintptr_t{0x1234567u}), {}},
                              {reinterpret_cast<const char*>(uintptr_t{0x89abcdefu}), {}},
                              {reinterpret_cast<const char*>(tables), {}},
                              {"Req_C", {}},
                              {"Req_A", {}},
                              {nullptr, {}}};
    tables[0] = header;
    // A header with no tables and no entries of its own adds nothing, so the count below stays at
    // four.
    tBodyFrameReq* emptyArray[] = {nullptr};
    tBodyFrameReq emptyHeader[] = {header[0], header[1],
                                   {reinterpret_cast<const char*>(emptyArray), {}}, {nullptr, {}}};

    BodyFrame_AddRequests(plain);
    BodyFrame_AddRequests(emptyHeader);
    BodyFrame_AddRequests(header);
    LogCatcher log;
    /* "Req_A" comes twice: the second fails, the rest still registers. */
    EXPECT_EQ(BodyFrame_RegisterRequested(), 1);
    EXPECT_TRUE(log.has("Frame 'Req_A' already registered"));
    ASSERT_EQ(BodyFrames.nFrames, 4);
    // Registration follows the order in which tables were added, and within the header the order
    // of its array: Req_C from the header itself, then Req_D from second.
    const char* order[] = {"Req_A", "Req_B", "Req_C", "Req_D"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(BodyFrames.List[i]->name, order[i]);
    // The registry works on the record in the table itself, so a table must live as long as its
    // frames are registered.
    EXPECT_EQ(BodyFrames.List[3], &second[0].Frame);
    EXPECT_EQ(BodyFrames.List[3]->Owned, 0);
    EXPECT_STREQ(second[0].name, "Req_D");
    /* Our cleanup frees the names while the tables still live. */
    BodyFrame_DeleteAll();
}

TEST_F(BodyFrameTest, DeleteAllOnlyAfterAReload)
{
    // This record is local to the test, so the second BodyFrame_DeleteAll below has to take it out
    // of the registry before it goes out of scope.
    tBodyFrame given{};
    ASSERT_NE(BodyFrame_Register("Vehicle_Fr1A", &given), nullptr);
    ASSERT_NE(BodyFrame_Register("Vehicle_Fr1B", nullptr), nullptr);
    given.Used = 1;

    SimCore.VhclReloaded = 0;
    BodyFrame_DeleteAll();
    EXPECT_EQ(BodyFrames.nFrames, 2);
    EXPECT_EQ(given.Used, 1);

    SimCore.VhclReloaded = 1;
    BodyFrame_DeleteAll();
    EXPECT_EQ(BodyFrames.nFrames, 0);
    EXPECT_EQ(BodyFrames.capacity, 10);
    EXPECT_EQ(BodyFrames.List[0], nullptr);
    EXPECT_EQ(BodyFrame_Find("Vehicle_Fr1A", 0, 0), nullptr);
    // The name is free again; a leftover entry would make this registration return null as a
    // duplicate.
    EXPECT_NE(BodyFrame_Register("Vehicle_Fr1A", nullptr), nullptr);
}

} // namespace
