/* KnC mapping files: the parse, the checks at the end and the models made from them. The
 * committed files under data/Chassis are written by knc_map_oracle.py. */
#include "vehicle/SuspKnC.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "numerics/SplineMap.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "vehicle/SuspMBSMap.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

// Drives the mapping file reader on a front axle with a left and a right corner and checks the
// return code, the log text and the models left in the axle. Global state in SimCore is the shared
// input: the data directory decides which files are found, and SimParam can change the compliance
// model. SetUp saves both and TearDown puts them back, so a test may redirect them freely. A test
// either reads a committed file by name or writes its own text with file() and calls read(), then
// looks at the result through kin() and com().
class KnCMapFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        Model_Init();
        SuspKnC_RegisterAll();
        std::snprintf(savedData, sizeof savedData, "%s", SimCore.Dir.Data);
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", KS_TEST_DATA_DIR);
        savedSimParam = SimCore.SimParam;
        SimCore.SimParam = nullptr;
        // Zeroed memory gives empty model lists and null handles, which SuspKnC_Delete in TearDown
        // relies on when a test made no model. It comes from calloc, so it goes back with free.
        axle = static_cast<tSuspAxle*>(std::calloc(1, sizeof(tSuspAxle)));
        axle->Main.index = 0;
        axle->Opp.index = 1;
        axle->Main.mirror = &axle->Opp;
        axle->Opp.mirror = &axle->Main;
        for (tSuspCorner* c : {&axle->Main, &axle->Opp}) {
            c->kinIF.SuspNo = c->index;
            // Cfg points into the same corner, so the axle must stay at this address while the
            // models are in use.
            c->knc.Cfg = &c->kinIF;
        }
        inf = InfoCreate();
    }
    void TearDown() override
    {
        // The models hang on the axle, so they go before its memory does. Several tests have
        // already called this themselves, so it has to cope with a second call.
        SuspKnC_Delete(axle);
        std::free(axle);
        InfoDestroy(inf);
        InfoDestroy(simParam);
        for (int id : {11, 12})
            InfoParam_Bind(id, nullptr);
        SimCore.SimParam = savedSimParam;
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", savedData);
        if (!tmpDir.empty())
            std::filesystem::remove_all(tmpDir);
        Model_Cleanup();
    }
    /* A file in a temporary data directory, which then stands in for the committed one. */
    void file(const std::string& text)
    {
        // The directory is made and SimCore redirected on the first call only; later calls just
        // overwrite x. A test that points Dir.Data elsewhere in between must set it back to tmpDir
        // itself.
        if (tmpDir.empty()) {
            char tmpl[] = "/tmp/kncmapXXXXXX";
            ASSERT_NE(mkdtemp(tmpl), nullptr);
            tmpDir = tmpl;
            std::filesystem::create_directory(tmpDir + "/Chassis");
            std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", tmpDir.c_str());
        }
        // The stream is a temporary, so the text is flushed and the file closed at the end of this
        // statement, before the reader opens it.
        std::ofstream(tmpDir + "/Chassis/x") << text;
    }
    // Uses the fixed test directory instead of SimCore.Dir.Data, so it still finds the originals
    // after file() has redirected the reader.
    static std::string committed(const char* name)
    {
        std::ifstream in(std::string(KS_TEST_DATA_DIR) + "/Chassis/" + name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Calls the reader directly, without the manager and its Info keys. The default name is the
    // one file() writes.
    int read(const char* name = "x") { return KnCMap_ReadFile(inf, axle, name); }
    // Side 0 is the left handle, any other value the right one. Null means that no model was made.
    // The cast is unchecked, so this fits only while entry 0 holds a map model.
    tSuspKinMapNL* kin(int side)
    {
        if (axle->KinModels.count < 1)
            return nullptr;
        tSuspKnCModel& m = axle->KinModels.entries[0];
        return static_cast<tSuspKinMapNL*>(side ? m.HandleB : m.HandleA);
    }
    // The compliance counterpart of kin(); it is valid only for the constant coefficient classes.
    tSuspKnCCoeffConst* com(int side)
    {
        if (axle->ComModels.count < 1)
            return nullptr;
        tSuspKnCModel& m = axle->ComModels.entries[0];
        return static_cast<tSuspKnCCoeffConst*>(side ? m.HandleB : m.HandleA);
    }
    tSuspAxle* axle = nullptr;
    tInfo* inf = nullptr;
    tInfo* simParam = nullptr;
    tInfo* savedSimParam = nullptr;
    char savedData[sizeof SimCore.Dir.Data] = "";
    std::string tmpDir;
};

const char* Head = "FileIdent Kestrion-KnCMapping 3\nAxlePosition Front\nDescrSystem FreeZXY\n"
                   "SKCDataKind x Spline2D Left\nSKCQuantities tz ty rz\n";

TEST_F(KnCMapFile, FrontAxleThroughTheManager)
{
    InfoSetString(inf, "SuspF.Kin.FName", "front_left.kcm");
    // No compliance model is asked for here, yet one is expected below: it comes from the mapping
    // file.
    InfoSetString(inf, "SuspF.Com.N", "0");
    LogCatcher log;
    ASSERT_EQ(SuspKnC_New(inf, axle), 0) << log.text();
    ASSERT_EQ(axle->KinModels.count, 1);
    ASSERT_EQ(axle->ComModels.count, 1);
    tSuspKinMapNL* L = kin(0);
    tSuspKinMapNL* R = kin(1);
    ASSERT_TRUE(L && R);
    EXPECT_EQ(L->kind, 4);
    EXPECT_EQ(L->steer, 1);
    EXPECT_EQ(axle->Main.coordFlags & (SUSP_COORD_Q0 | SUSP_COORD_Q2),
              SUSP_COORD_Q0 | SUSP_COORD_Q2);
    /* 7 x 5 points stay 7 x 5, equidistant */
    EXPECT_EQ(L->map2D[0]->x1IntervalCount, 6);
    // Intervals are one fewer than points: 7 travel points give 6 and 5 rack points give 4.
    EXPECT_EQ(L->map2D[0]->x2IntervalCount, 4);
    double vl[SUSP_NKIN], al[SUSP_NKIN], bl[SUSP_NKIN], vr[SUSP_NKIN], ar[SUSP_NKIN],
        br[SUSP_NKIN];
    for (double t : {-0.06, -0.02, 0.0, 0.04, 0.06}) {
        for (double s : {-0.01, -0.005, 0.0, 0.005, 0.01}) {
            // For t = 0.04 and s = 0.005 the left map must give tz 0.04, ty -0.004, rz 0.025,
            // spring 0.26 and damper -0.04.
            SuspMBS_EvalMap2D(L->map2D[0], t, s, vl, al, bl);
            EXPECT_NEAR(vl[SUSP_TZ], t, 1e-6);
            EXPECT_NEAR(vl[SUSP_TY], -0.1 * t, 1e-6);
            EXPECT_NEAR(vl[SUSP_RZ], 5 * s, 1e-6);
            EXPECT_NEAR(vl[6], 0.3 - t, 1e-6);   /* from the spring line */
            EXPECT_NEAR(vl[7], -t, 1e-6);        /* no damper line: -tz */
            EXPECT_NEAR(vl[9], t, 1e-6);
            /* the right map: rack reversed, ty, rx, rz negated */
            SuspMBS_EvalMap2D(R->map2D[0], t, -s, vr, ar, br);
            EXPECT_NEAR(vr[SUSP_TZ], vl[SUSP_TZ], 1e-6);
            EXPECT_NEAR(vr[SUSP_TY], -vl[SUSP_TY], 1e-6);
            EXPECT_NEAR(vr[SUSP_RZ], -vl[SUSP_RZ], 1e-6);
        }
    }
    /* compliance travel -20 -10 0 10 mm, rack -10 -5 0 5 10: the reference point is (2, 2) */
    tSuspKnCCoeffConst* c = com(0);
    ASSERT_TRUE(c);
    // The expected values carry the factor 1 + i + 10 * j of the point (i, j), so (2, 2) gives 23
    // and the result is 2.3e-8. A neighbour such as (1, 2) would give 22, which the tight
    // tolerance tells apart.
    EXPECT_NEAR(c->C[SUSP_TX][0], 1e-9 * (1 + 2 + 20), 1e-15);   /* mm/N to m/N */
    EXPECT_NEAR(c->C[SUSP_TZ][4], 3e-9 * 4 * 23, 1e-15);   /* Ty, response tz */
    EXPECT_NEAR(c->C[SUSP_RZ][5], 6e-6 * 5 * 23, 1e-12);   /* Tz, response rz: no length factor */
    EXPECT_EQ(c->C[SUSP_TX][2], 0.0);                       /* no Fz column */
    EXPECT_EQ(axle->Main.frcFrame, 0);                      /* CoeffConstFr2 */
}

TEST_F(KnCMapFile, RackListsAndResolution)
{
    // A null message means that only the return code and n1 count. n1 is in intervals, so 19
    // stands for 20 travel points; it is not looked at in the failing rows.
    struct Case {
        const char* name;
        int rv;
        const char* message;
        int n1;
    } cases[] = {
        {"front_even_rack.kcm", 0, nullptr, 6},
        {"front_rack_off_centre.kcm", -1, "Front kinematics: tRack=0 not in the middle of input "
                                          "data [0.005 (1) .. 0.01 (2)]", 0},
        {"front_one_rack.kcm", -1, "Front kinematics: Steering system with only one rack "
                                   "position", 0},
        {"front_35.kcm", 0, nullptr, 19},
        {"front_12.kcm", 0, nullptr, 11},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh catcher per case keeps a message of one file from satisfying the check of the
        // next.
        LogCatcher log;
        EXPECT_EQ(read(k.name), k.rv) << log.text();
        if (k.message) {
            EXPECT_TRUE(log.has(k.message)) << log.text();
        }
        if (k.rv == 0) {
            ASSERT_TRUE(kin(0));
            EXPECT_EQ(kin(0)->map2D[0]->x1IntervalCount, k.n1);
        }
        // kin() looks at entry 0, so a model left over here would be tested in place of the next
        // file's.
        SuspKnC_Delete(axle);
    }
}

TEST_F(KnCMapFile, IdentityAndLists)
{
    // The codes differ by cause: -3 for the right ident with another version, -2 for a foreign
    // ident, -1 for the rest. The first row shows that the SuspMapping ident gets past the ident
    // check and fails only for want of a range. Points must rise strictly, so the repeated 25 is
    // an error, and a list for both sides collides with an earlier one for the left side.
    struct Case {
        std::string text;
        int rv;
        const char* message;
    } cases[] = {
        {"# c\nFileIdent Kestrion-SuspMapping 2\n", -1,
         "Suspension Kinematics: Missing or incomplete range (file 'x')"},
        {"FileIdent Kestrion-KnCMapping 4\n", -3,
         "KnCMapping: Unsupported parameter version (got 4, expected 3)"},
        {"FileIdent Kestrion-Other 3\n", -2,
         "Suspension Mapping with wrong FileIdent (got 'Kestrion-Other 3', expected "
         "'Kestrion-KnCMapping 3')"},
        {"AxlePosition Front\n", -1, "KnCMapping: Missing or wrong ident (file 'x')"},
        {std::string(Head) + "SKCtz -50 -25 0 25 25\n", -1,
         "SKCtz points not ascending (point 4, file 'x')"},
        {std::string(Head) + "SKCltz 1 2\nSKCtz 1 2\n", -1,
         "SKCtz left already defined (line 7, file 'x')"},
        {std::string(Head) + "AxleType Sideways\n", -1, "Wrong AxleType (file 'x')"},
        {"FileIdent Kestrion-KnCMapping 3\nDescrSystem FreeZYX\n", -1,
         "DescrSystem 'FreeZYX' not supported (file 'x')"},
        {std::string(Head) + "SCCltz 1 2\nSCCtz 1 2\n", -1,
         "Suspension comp. kinematics range SCCltz already set (SCCtz ..., file 'x')"},
        {"FileIdent Kestrion-KnCMapping 3\nSCCDataKind x Cubic Left\n", -1,
         "Unknown SCCDataKind 'Cubic' (file 'x')"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        file(k.text);
        LogCatcher log;
        EXPECT_EQ(read(), k.rv);
        EXPECT_TRUE(log.has(k.message)) << log.text();
        // A failed read must leave no model behind, so the loop needs no delete between cases.
        EXPECT_EQ(axle->KinModels.count, 0);
    }
    /* 500 values pass, 501 stop */
    std::string list;
    for (int i = 0; i < 500; i++)
        list += " " + std::to_string(i);
    file(std::string(Head) + "SKCtz" + list + "\n");
    {
        LogCatcher log;
        // The return code is ignored on purpose: the text has no data lines, and only the absence
        // of the limit message is of interest.
        read();
        EXPECT_FALSE(log.has("More than")) << log.text();
    }
    file(std::string(Head) + "SKCtz" + list + " 500\n");
    {
        LogCatcher log;
        EXPECT_EQ(read(), -1);
        EXPECT_TRUE(log.has("More than 500 SKCtz points (file 'x')")) << log.text();
    }
    /* 200 names stop the reader */
    std::string names;
    for (int i = 0; i < 200; i++)
        names += " n" + std::to_string(i);
    file("FileIdent Kestrion-KnCMapping 3\nSKCQuantities" + names + "\n");
    {
        LogCatcher log;
        EXPECT_EQ(read(), -1);
        EXPECT_TRUE(log.has("More than 64 names for SKCQuantities (file 'x')")) << log.text();
    }
}

/* A missing file and one that is none (a pipe, a folder) are told apart, each with one error. */
TEST_F(KnCMapFile, MissingFileAndNoRegularFileHaveOneCauseEach)
{
    // The content does not matter; the call creates the temporary directory that the pipe and the
    // folder go into.
    file("");
    // Opening a pipe for reading blocks until there is a writer, and there is none here. The
    // reader must look at the file type first, or this test hangs.
    ASSERT_EQ(mkfifo((tmpDir + "/Chassis/pipe").c_str(), 0600), 0);
    std::filesystem::create_directory(tmpDir + "/Chassis/folder");
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"none", "KnC: File does not exist '"},
        {"pipe", "/Chassis/pipe': not a regular file"},
        {"folder", "/Chassis/folder': a folder, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCatcher log;
        // The counter is global and keeps running, so the difference is compared and not its
        // value.
        const int nErr = Log_nError;
        EXPECT_EQ(read(c.name), -1);
        EXPECT_TRUE(log.has(c.message)) << log.text();
        EXPECT_EQ(Log_nError - nErr, 1) << log.text();
    }
}

TEST_F(KnCMapFile, DataLineFaults)
{
    std::string base = committed("front_even_rack.kcm");
    /* the length factor after the list leaves it unscaled: travel in mm, data in m */
    {
        std::string t = base;
        // The count 21 is the length of the searched text with its line break. If the committed
        // file no longer holds that text, find gives npos and replace throws, so the edit cannot
        // be skipped silently.
        t.replace(t.find("Factors.Length 0.001\n"), 21, "");
        t.insert(t.find("SKCtrack"), "Factors.Length 0.001\n");
        file(t);
        LogCatcher log;
        EXPECT_EQ(read(), 0) << log.text();
        ASSERT_TRUE(kin(0));
        // A scaled list would end at 0.06.
        EXPECT_DOUBLE_EQ(kin(0)->map2D[0]->x1End, 60.0);
        SuspKnC_Delete(axle);
    }
    /* a short line */
    {
        std::string t = base;
        // Splits one data line in two: the first keeps the point (1, 2) but has one value for the
        // three quantities, the second takes the old values under another key.
        t.replace(t.find("SKCLeft 1 2 "), 12, "SKCLeft 1 2 7 \nSKCLeft_ 1 2 ");
        file(t);
        LogCatcher log;
        EXPECT_EQ(read(), -1);
        EXPECT_TRUE(log.has("Got 1 of 3 values for SKCLeft (1, 2) (line")) << log.text();
        EXPECT_EQ(axle->KinModels.count, 0);
    }
    /* one missing point of 4 x 3 */
    {
        std::string t = std::string(Head) + "SKCtz -3 -1 1 3\nSKCtrack -1 0 1\n";
        // Writes 11 of the 12 points, leaving out (2, 1). The values after the two indices are tz
        // = i, ty = 0 and rz = 0.
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 3; j++)
                if (i != 2 || j != 1)
                    t += "SKCLeft " + std::to_string(i) + " " + std::to_string(j) + " "
                         + std::to_string(i) + " 0 0\n";
        file(t);
        LogCatcher log;
        EXPECT_EQ(read(), -1);
        EXPECT_TRUE(log.has("Suspension kinematics SKCLeft missmatch input/expected points "
                            "(file 'x')"))
            << log.text();
        EXPECT_TRUE(log.has("SKCLeft (2, 1), expected 1 times, got 0\n")) << log.text();
        // First and last hit are the same, so just the missing point is listed and not the
        // complete ones.
        EXPECT_EQ(log.text().find("expected 1 times"), log.text().rfind("expected 1 times"));
    }
}

TEST_F(KnCMapFile, ModelsFromTheData)
{
    /* rising spring lengths are inverted; no spring column and no line give -tz */
    {
        std::string t = committed("front_even_rack.kcm");
        // The second number is the slope over travel. Changing it from -1 to 2 makes the length
        // grow with tz, from 0.3 at zero to 0.34 at 0.02; inverted, the model must return -0.34.
        t.replace(t.find("SKCLeft.lSpring 300 -1 0"), 24, "SKCLeft.lSpring 300 2 0");
        file(t);
        LogCatcher log;
        EXPECT_EQ(read(), 0) << log.text();
        EXPECT_TRUE(log.has("Inverting left spring length (file 'x')")) << log.text();
        double v[SUSP_NKIN], a[SUSP_NKIN], b[SUSP_NKIN];
        SuspMBS_EvalMap2D(kin(0)->map2D[0], 0.02, 0.0, v, a, b);
        EXPECT_NEAR(v[6], -(0.3 + 2 * 0.02), 1e-6);
        SuspKnC_Delete(axle);
    }
    /* positive compliance travel: the reference is index 0; Fr1 makes CoeffConstFr1 */
    std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", KS_TEST_DATA_DIR);
    simParam = InfoCreate();
    InfoSetString(simParam, "Car.SuspElastoKin_FrcTrqFr1", "1");
    // The fixture keeps ownership and destroys the tree in TearDown. The setting stays in force
    // for the remaining blocks of this test.
    SimCore.SimParam = simParam;
    {
        LogCatcher log;
        EXPECT_EQ(read("front_com_positive.kcm"), 0) << log.text();
        ASSERT_TRUE(com(0) && com(1));
        // The travel list has no zero to serve as reference, so its first point is taken: the
        // factor is 11 and the result 1.1e-8.
        EXPECT_NEAR(com(0)->C[SUSP_TX][0], 1e-9 * (1 + 0 + 10), 1e-15);   /* (0, 1) */
        EXPECT_EQ(axle->Main.frcFrame, 2);
        EXPECT_EQ(axle->Opp.frcFrame, 2);
        const tModelClassDescr* d = Model_Lookup(ModelClass_SuspKnC_Com, "CoeffConstFr1");
        // Slots are numbered from 1 but stored from 0, hence the - 1. An equal calculation
        // function shows which registered class the entry was made from.
        ASSERT_TRUE(d);
        EXPECT_EQ(axle->ComModels.entries[0].A.Slot[MODEL_SLOT_CALC - 1].Func,
                  d->Slot[MODEL_SLOT_CALC - 1].Func);
        /* the right corner: own Fx to ty flips sign */
        EXPECT_NEAR(com(1)->C[SUSP_TY][1], com(0)->C[SUSP_TY][1], 1e-15);
        // Mirroring reverses ty and Fy but not Fx. For Fy to ty the two signs cancel, as checked
        // above; for Fx to ty one remains.
        EXPECT_NEAR(com(1)->C[SUSP_TY][0], -com(0)->C[SUSP_TY][0], 1e-15);
        SuspKnC_Delete(axle);
    }
    /* only Fx and Fy load lines */
    {
        LogCatcher log;
        EXPECT_EQ(read("front_com_fx_fy.kcm"), -1);
        EXPECT_TRUE(log.has("Suspension comp. kinematics SCCTz front left  (2, 2), expected 1 "
                            "time, got 0"))
            << log.text();
        // The fault lies in the compliance part, yet the kinematic model is not kept either: a
        // file gives both or none.
        EXPECT_EQ(axle->KinModels.count, 0);
        EXPECT_EQ(axle->ComModels.count, 0);
    }
    /* "Linear2D" is read, then refused per corner */
    {
        // Needed because the directory was set to the committed files above and file() redirects
        // only on its first call. Without it the reader would look for x there.
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", tmpDir.c_str());
        std::string t = committed("front_even_rack.kcm");
        t.replace(t.find("Spline2D"), 8, "Linear2D");
        file(t);
        LogCatcher log;
        EXPECT_EQ(read(), -1);
        const std::string m = "Suspension KnC: Corrupted kinematic configuration";
        const size_t first = log.text().find(m);
        ASSERT_NE(first, std::string::npos) << log.text();
        // The search resumes one character after the first hit, so a second message is required,
        // one for each corner.
        EXPECT_NE(log.text().find(m, first + 1), std::string::npos);
    }
    /* a 1-D kind does not fit a front axle */
    {
        std::string t = committed("front_even_rack.kcm");
        t.replace(t.find("Spline2D"), 8, "Spline");
        file(t);
        LogCatcher log;
        EXPECT_EQ(read(), -1);
        EXPECT_TRUE(log.has("SKCDataKind 'Spline' does not fit the front axle (file 'x')"))
            << log.text();
        EXPECT_EQ(axle->KinModels.count, 0);
    }
}

} // namespace
