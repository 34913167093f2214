// Tire library instances: the tyre pool (sharing, release, the full pool, refused files read
// again), road kinds, initial values and info, the peak-friction table against a known peak,
// the message printer, and the small vector and matrix helpers.
#include "tire/library/TireLib.h"
#include "tire/tests/tireLibTestUtil.h"
#include "tire/tests/tireModelTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

double lin(double fz, double s, double) { return 1000.0 + 0.5 * fz - 3000.0 * s; }

int countMessages(int level, const std::string& text)
{
    int n = 0;
    // && binds tighter than +=, so a message adds 1 when both its level and its text match. The
    // list goes on growing until a test clears it, so a count covers all creations since then.
    for (const auto& m : TireMsgCatcher::msgs())
        n += m.first == level && m.second.find(text) != std::string::npos;
    return n;
}

/* Catches the messages of the creations it makes: TireCreateMeas installs its 6th argument. */
struct Creator {
    TireMsgCatcher catcher;
    tTireInst* create(const std::string& name, void* road = nullptr,
                      tTireRoadEvalFunc eval = nullptr)
    {
        return TireCreateMeas(name.c_str(), road, eval, nullptr, nullptr, TireErrorHandler, nullptr);
    }
};

// Writes no road data; the tests need it only as a non-null function, which changes the road kind.
int roadEval(void*, int, double*, void*)
{
    return 0;
}

} // namespace

TEST(TireLibInst, PoolSharesOneReadingAndMovesTheLastEntry)
{
    TempDir dir;
    const std::string a = dir.write("a.tdx", modelFile(lin, lin, lin));
    // Same content under another name: the pool goes by name, so five creations must give two
    // stored entries and not one.
    const std::string b = dir.write("b.tdx", modelFile(lin, lin, lin));
    Creator cr;
    std::vector<tTireInst*> ti;
    for (int i = 0; i < 4; i++)
        ti.push_back(cr.create(a));
    for (tTireInst* t : ti)
        ASSERT_NE(t, nullptr);
    tTireInst* tb = cr.create(b);
    EXPECT_EQ(countMessages(TIRE_MSG_LINE, "stored in tyre pool"), 2);
    ASSERT_EQ(TirePoolCount, 2);
    EXPECT_EQ(TirePool[0].RefCount, 4);
    // Sharing means the same pointer, not equal copies, so instances of one file must not change
    // its characteristics for themselves.
    EXPECT_EQ(ti[0]->Ctx->Chars, ti[3]->Ctx->Chars);
    EXPECT_EQ(TIRAEval, tira);

    // Three deletions take the count from 4 to 1 and must leave the entry in place, because ti[3]
    // still uses it.
    for (int i = 0; i < 3; i++)
        TireDelete(ti[static_cast<size_t>(i)]);
    EXPECT_EQ(TirePoolCount, 2);
    EXPECT_EQ(TirePool[0].RefCount, 1);
    // The last user of a.tdx frees slot 0 and the entry of b.tdx moves into it. tb stays valid
    // because its Chars pointer is unchanged; code that keeps a slot number across a deletion
    // would not be.
    TireDelete(ti[3]);
    ASSERT_EQ(TirePoolCount, 1);
    EXPECT_EQ(std::string(TirePool[0].Name), b);
    EXPECT_EQ(TirePool[0].Chars, tb->Ctx->Chars);
    TireDelete(tb);
    EXPECT_EQ(TirePoolCount, 0);
    TireDelete(nullptr);
}

TEST(TireLibInst, FullPoolRefusesNewNamesOnly)
{
    TempDir dir;
    // The 4 x 4 grids keep the many readings of this test short.
    const std::string small = modelFile(lin, lin, lin, nullptr, 8000.0, 4, 4);
    dir.write("m.tdx", small);
    Creator cr;
    std::vector<tTireInst*> ti;
    std::string name = dir.path() + "/m.tdx";
    for (int i = 0; i < TIRE_POOL_SIZE; i++) {
        ti.push_back(cr.create(name));
        ASSERT_NE(ti.back(), nullptr) << i;
        // Puts another "/." behind the directory: dir/m.tdx, dir/./m.tdx, dir/././m.tdx. The
        // strings differ, so each takes a slot of its own, yet all of them open the one file
        // written above.
        name = dir.path() + "/." + name.substr(dir.path().size());
    }
    EXPECT_EQ(TirePoolCount, TIRE_POOL_SIZE);
    // Drops the messages of the filling loop so that the counts below belong to the refused
    // creation alone.
    cr.catcher.msgs().clear();
    EXPECT_EQ(cr.create(name), nullptr);
    EXPECT_EQ(countMessages(TIRE_MSG_FATAL, "Too much tyre measurements (more than 255)"), 1);
    EXPECT_EQ(countMessages(TIRE_MSG_FATAL, "... fatal error in TireCreateMeas."), 1);
    // A name already in the pool needs no new slot, so it is served even when the pool is full.
    tTireInst* again = cr.create(dir.path() + "/m.tdx");
    EXPECT_NE(again, nullptr);
    TireDelete(again);
    // The pool is global to the process; an instance left over here would upset the pool counts of
    // other tests.
    for (tTireInst* t : ti)
        TireDelete(t);
    EXPECT_EQ(TirePoolCount, 0);
}

TEST(TireLibInst, RefusedFileIsReadAndRefusedAgain)
{
    TempDir dir;
    std::string text = modelFile(lin, lin, lin);
    // The tab characters in the inserted parameter line are what gets the file refused.
    text.insert(text.find("**END"), "**MODELPARAMETERS\nITVS\t200000\n");
    const std::string path = dir.write("tab.tdx", text);
    Creator cr;
    // The second round shows that a refusal leaves nothing behind: the file is read again, reports
    // its fatal message again and takes no slot.
    for (int round = 0; round < 2; round++) {
        cr.catcher.msgs().clear();
        EXPECT_EQ(cr.create(path), nullptr) << round;
        EXPECT_EQ(countMessages(TIRE_MSG_FATAL, "Tabs found in line"), 1) << round;
        EXPECT_EQ(TirePoolCount, 0) << round;
    }
    EXPECT_EQ(cr.create(dir.path() + "/missing.tdx"), nullptr);
    EXPECT_EQ(countMessages(TIRE_MSG_FATAL, "Could not read tyre measurement"), 1);
}

TEST(TireLibInst, RoadKindsInitialValuesAndInfo)
{
    TempDir dir;
    // The identity is longer than the info field on purpose, to exercise the cut made by
    // TireGetInfo.
    const std::string params =
        "**MODELPARAMETERS\n"
        "OVALLDIA                                m         0.632\n"
        "KROLRAD                                 m         0.307198\n"
        "IDENTITY                                          "
        + std::string(200, 'x') + "\n";
    const std::string path = dir.write("i.tdx", modelFile(lin, lin, lin, nullptr, 6000.0, 9, 41, params));
    Creator cr;
    int road = 0;
    // A road without an evaluation function falls back to kind 0 with a message.
    tTireInst* flat = cr.create(path, &road);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->Ctx->RoadKind, 0);
    EXPECT_EQ(countMessages(TIRE_MSG_MESSAGE, "No road or road eval function defined."), 1);
    tTireInst* ti = cr.create(path, &road, roadEval);
    ASSERT_NE(ti, nullptr);
    EXPECT_EQ(ti->Ctx->RoadKind, 2);
    EXPECT_EQ(ti->Road, &road);
    // Still 1, the message of flat: the second creation, with road and function, adds none.
    EXPECT_EQ(countMessages(TIRE_MSG_MESSAGE, "No road"), 1);

    // Half of the overall diameter, 0.632 / 2; the rolling radius is taken from its own parameter.
    EXPECT_DOUBLE_EQ(ti->R0, 0.316);
    EXPECT_DOUBLE_EQ(ti->RollRadius, 0.307198);
    EXPECT_NEAR(ti->Ctx->RelaxBase, 2 * M_PI * 0.632 / (2.995732273553991 * 0.8646647167633873), 1e-12);
    EXPECT_DOUBLE_EQ(ti->Ctx->FzMax, 6000.0);
    EXPECT_EQ(ti->Mu, 1.0);
    EXPECT_EQ(ti->RoadArea, 1);
    EXPECT_EQ(ti->Ctx->RangeTimer[1], 999.0);
    EXPECT_EQ(ti->ThirdInput, &ti->InclAngle);

    tTireInfo info;
    // Each missing argument has its own code, 1 for the instance and 2 for the info.
    EXPECT_EQ(TireGetInfo(nullptr, &info), 1);
    EXPECT_EQ(TireGetInfo(ti, nullptr), 2);
    ASSERT_EQ(TireGetInfo(ti, &info), 0);
    // 200 characters are cut to 127, and the text is still terminated.
    EXPECT_EQ(std::string(info.Identity).size(), 127u);
    EXPECT_EQ(std::string(info.PartNum), "NOTAVAIL");
    EXPECT_DOUBLE_EQ(info.OverallDiam, 0.632);
    EXPECT_DOUBLE_EQ(info.FzRange[3], 6000.0);
    EXPECT_DOUBLE_EQ(info.SlipRange[2], -0.5);
    EXPECT_DOUBLE_EQ(info.SlipRange[1], 1.0);

    EXPECT_EQ(tira_dummy(ti), 1);
    EXPECT_EQ(countMessages(TIRE_MSG_MESSAGE, "tira Dummy is used"), 1);
    TireBanner();
    EXPECT_EQ(countMessages(TIRE_MSG_LINE, "ZORTire version 9.0.2"), 1);
    TireDelete(flat);
    TireDelete(ti);
}

TEST(TireLibInst, PeakFrictionOfAKnownLateralCurve)
{
    // Fy = -D(Fz) sin(C atan(B alpha)) peaks at D(Fz) for C > 1.
    auto d = [](double fz) { return fz * (1.1 - 0.05 * fz / 1000.0); };
    // The sine reaches 1 where 1.4 atan(9 alpha) = pi/2, at alpha of about 0.231. The peak thus
    // lies at moderate slip, and since the curve is odd both signs have the same peak.
    auto fy = [&](double fz, double a, double) { return -d(fz) * std::sin(1.4 * std::atan(9.0 * a)); };
    auto fx = [](double, double, double) { return 0.0; };
    TempDir dir;
    const std::string path = dir.write("peak.tdx", modelFile(fx, fy, fx, nullptr, 8000.0, 11, 101));
    Creator cr;
    tTireInst* ti = cr.create(path);
    ASSERT_NE(ti, nullptr);
    const tTireChars* c = ti->Ctx->Chars;
    for (int i = 0; i < 10; i++) {
        // The table holds ten loads at tenths of the highest load, 800 to 8000. The expected
        // friction falls from 1.06 at the first to 0.7 at the last.
        const double fz = 800.0 * (i + 1);
        EXPECT_DOUBLE_EQ(c->PeakFz[i], fz);
        EXPECT_NEAR(c->PeakMuPos[i], d(fz) / fz, 0.01 * d(fz) / fz) << i;
        EXPECT_NEAR(c->PeakMuNeg[i], d(fz) / fz, 0.01 * d(fz) / fz) << i;
        if (i > 0) {
            // Ten loads have nine slopes, entry i - 1 belonging to the interval that ends at load
            // i. From 800 to 1600 it is about (1.02 - 1.06) / 800 = -5e-5.
            EXPECT_NEAR(c->PeakSlopePos[i - 1], (c->PeakMuPos[i] - c->PeakMuPos[i - 1]) / 800.0, 1e-15);
        }
    }
    TireDelete(ti);
}

TEST(TireLibInst, MessagePrinterFramesEachLevel)
{
    // Level 1 prints the bare text, 0 and the negative level add a newline, and a positive level
    // without a name gets the blank lines but no heading.
    struct Case {
        int level;
        const char* out;
    } cases[] = {
        {0, "t 7\n"},
        {1, "t 7"},
        {2, "\nMESSAGE of ZORTire:\nt 7\n\n"},
        {100, "\nWARNING of ZORTire:\nt 7\n\n"},
        {101, "\nFATAL_ERROR of ZORTire:\nt 7\n\n"},
        {200, "\nERROR of ZORTire:\nt 7\n\n"},
        {5, "\nt 7\n\n"},
        {-3, "t 7\n"},
    };
    for (const Case& k : cases) {
        testing::internal::CaptureStdout();
        TireMessage(k.level, "t %d", 7);
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), k.out) << k.level;
    }
}

TEST(TireLibInst, VectorAndMatrixHelpers)
{
    const double A[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    const double B[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    double C[9], T[9], v[3], w[3];
    mat3Mul(A, B, C);
    // Row-major order, worked by hand: the first row of A times the first column of B is 1 * 0 + 2
    // * -1 + 3 * 0 = -2.
    const double AB[9] = {-2, 1, 3, -5, 4, 6, -8, 7, 10};
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(C[i], AB[i]) << i;
    mat3Transpose(A, T);
    EXPECT_EQ(T[1], 4);
    EXPECT_EQ(T[6], 3);
    mat3MulCol(A, B, 0, v); // A (0, -1, 0)
    EXPECT_EQ(v[0], -2);
    EXPECT_EQ(v[2], -8);
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    vec3Cross(x, y, w);
    EXPECT_EQ(w[2], 1);
    double dot = 0;
    // The result comes back both as the return value and through the pointer: 1 * 4 + 2 * 5 + 3 *
    // 6 = 32.
    EXPECT_EQ(vec3Dot(A, A + 3, &dot), 32);
    EXPECT_EQ(dot, 32);
    double M[9];
    mat3Identity(M);
    // A column is entries c, c + 3 and c + 6. The zero cross product has no direction, so it must
    // be stored as it is; dividing by its length would give NaN.
    mat3SetColCrossUnit(M, 0, M, 0, M, 2); // x × x = 0 gives the zero column
    EXPECT_EQ(M[2] + M[5] + M[8], 0);
    const double s[3] = {3, 0, 4};
    // (3, 0, 4) has length 5, so the column becomes (0.6, 0, 0.8), and M[7] is its last entry.
    mat3SetColUnit(M, 1, s);
    EXPECT_DOUBLE_EQ(M[7], 0.8);
    EXPECT_DOUBLE_EQ(vec3Norm(s), 5);
    // Treats both matrices as plain vectors of nine: 2 * 1 + 4 * -1 + 10 * 1 = 8.
    EXPECT_EQ(vecDotN(A, B, 9), 8);
}
