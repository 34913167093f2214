/* File segments: a reference line and its elevation built from a digitized road file, and the
 * conversion of a file segment into a point-list segment. */
#include "road/geometry/roadFileSeg.h"
#include "road/geometry/roadZProfile.h"
#include "road/geometry/tests/roadGeomTestUtil.h"
#include "road/core/roadUpd.h"
#include "road/files/roadFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using roadtest::RoadPtr;

// Gives each test a fresh road and its own temporary folder, which is made the data folder so that
// segments can name their files without a path. addLink must run before addFileSeg, which adds to
// line_.
class FileSegTest : public ::testing::Test {
protected:
    std::filesystem::path dir_;
    RoadPtr road_{RoadNew()};
    int link_ = -1, line_ = -1;
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/ks-fileseg-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // A named string keeps the characters alive while dirs points into them. The list ends
        // with a null pointer.
        const std::string d = dir_.string();
        const char* dirs[] = {d.c_str(), nullptr};
        RoadSetDataDirs(dirs);
    }
    void TearDown() override
    {
        // The folder setting belongs to no road object, so it would outlast this test. It is reset
        // before the folder it names is removed.
        const char* none[] = {"", nullptr};
        RoadSetDataDirs(none);
        std::filesystem::remove_all(dir_);
    }
    // Makes a link from the origin along x and keeps both ids: link_ finds the link record, line_
    // is what segments are added to. After a change of road both are stale and this must be called
    // again.
    void addLink(double x1, double y1)
    {
        tRoadLinkParam lp = roadtest::linkParam(0, 0, 0, x1, y1);
        link_ = RoadAddLink(road_.get(), &lp);
        ASSERT_GE(link_, 0);
        line_ = roadtest::refLineId(road_.get(), link_);
    }
    // Mode 1 takes the file's coordinates as they stand; mode 0 attaches the data to the point
    // where the line has got to. Returns the new segment's object id, or a negative code.
    int addFileSeg(const char* name, double mode, int useElev)
    {
        tRoadSegmentParam p{};
        p.Kind = ST_File;
        p.P[0] = mode;
        p.P[4] = 1;   /* absolute heights */
        p.P[5] = 1;   /* height scale */
        p.FName = const_cast<char*>(name);
        p.UseElev = useElev;
        return RoadAddSegment(road_.get(), line_, &p, -1, -1, -1);
    }
    const tRoadSegment* seg(int id) const
    {
        return static_cast<const tRoadSegment*>(roadObjEntry(road_.get(), id)->Record);
    }
};

constexpr double R = 50.0;

TEST_F(FileSegTest, DigitizedCircleBuildsTheLineAndItsElevation)
{
    /* A half circle of 50 m to the left from the origin, heading x, rising 2 % along its arc,
     * digitized every degree. */
    std::ofstream txt(dir_ / "circle.txt");
    // The default of six significant digits would round the coordinates and add an error of its
    // own to the tolerances checked below.
    txt.precision(12);
    txt << "#NAME circle\n: x y z\n";
    // 181 points. At k = 90 the line written is x = 50, y = 50 and z = 0.02 * 50 * 1.5708, about
    // 1.57.
    for (int k = 0; k <= 180; ++k) {
        const double th = k * M_PI / 180;
        txt << R * std::sin(th) << " " << R - R * std::cos(th) << " " << 0.02 * R * th << "\n";
    }
    // Closing flushes the text; the converter opens the file by name and would otherwise miss what
    // is still buffered.
    txt.close();
    const float widths[2] = {-1, -1};
    ASSERT_EQ(RoadDigFileToBin((dir_ / "circle.txt").c_str(), (dir_ / "circle.dig").c_str(), -1,
                               widths, "", "", "", ""),
              0);
    // The half circle ends at (0, 100), so the link's end node is put there.
    addLink(0, 2 * R);
    const int id = addFileSeg("circle.dig", 1, 1);
    ASSERT_GE(id, 0) << roadtest::msgsSince(road_.get(), 0).back();
    ASSERT_EQ(RoadBuilderUpdate(road_.get(), 12), 0);

    const tRoadSegment* s = seg(id);
    EXPECT_NEAR(s->Length, M_PI * R, 0.05);
    EXPECT_EQ(s->File->DataKind, DF_DigRoadBin);
    EXPECT_EQ(s->File->ChannelMask, 4);
    const tRoadRefLine& rl = roadtest::linkRec(road_.get(), link_)->RefLine;
    EXPECT_NE(rl.Flags & ROAD_RL_HAS_FILE, 0u);
    const tRoadZProfile* elev = roadtest::linkRec(road_.get(), link_)->ZProfile[ROAD_ZP_ELEV];
    double worst = 0, worstZ = 0;
    // The digitized points lie about 0.87 m apart. Steps of 0.37 m also fall between them, so the
    // interpolation is tested and not just the points.
    for (double u = 0; u <= s->Length; u += 0.37) {
        double xy[2];
        ASSERT_EQ(roadRefLineGetXY(&rl, s->s0 + u, xy), 0);
        // The circle's centre is (0, R), so the distance from it less R is how far the line strays
        // sideways.
        worst = std::max(worst, std::fabs(std::hypot(xy[0], xy[1] - R) - R));
        /* The height at this point of the circle: 2 % of the arc up to its angle. */
        const double th = std::atan2(xy[0], R - xy[1]);
        double z = 0;
        ASSERT_EQ(roadZProfileEval(elev, s->s0 + u, &z, nullptr), 0);
        // Near the end x can come out slightly below 0, where atan2 jumps from pi to -pi. Adding 2
        // pi restores the angle, so the expected height stays near 3.14 and does not turn
        // negative.
        worstZ = std::max(worstZ, std::fabs(z - 0.02 * R * (th < 0 ? th + 2 * M_PI : th)));
    }
    EXPECT_LT(worst, 0.01);
    EXPECT_LT(worstZ, 0.01);

    /* Without the use switch the elevation stays flat. */
    RoadPtr flat(RoadNew());
    // After the swap flat owns the first road and keeps it alive to the end of the test, so s, rl
    // and elev above still point to live records.
    road_.swap(flat);
    addLink(0, 2 * R);
    const int id2 = addFileSeg("circle.dig", 1, 0);
    ASSERT_GE(id2, 0);
    ASSERT_EQ(RoadBuilderUpdate(road_.get(), 12), 0);
    // Starts at 1 so that an evaluation that writes nothing cannot pass for a height of 0.
    double z = 1;
    roadZProfileEval(roadtest::linkRec(road_.get(), link_)->ZProfile[0], seg(id2)->s0 + 40, &z,
                     nullptr);
    EXPECT_NEAR(z, 0, 1e-9);
}

TEST_F(FileSegTest, ConvertingARelativeSegmentGivesAbsolutePoints)
{
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the segment reads it.
    std::ofstream(dir_ / "p.txt") << ": x y\n0 0\n10 0\n20 2\n30 6\n";
    addLink(60, 10);
    // Ten metres of straight move the start of the file segment to (10, 0). The last data point
    // (30, 6) must therefore come out at (40, 6).
    tRoadSegmentParam st = roadtest::segParam(ST_Straight, 10);
    ASSERT_GE(RoadAddSegment(road_.get(), line_, &st, -1, -1, -1), 0);
    const int id = addFileSeg("p.txt", 0, 0);
    ASSERT_GE(id, 0);
    /* The line is turned to 90 degrees at its start: the data follows the line's heading. */
    tRoadRefLine& rl = roadtest::linkRec(road_.get(), link_)->RefLine;
    ASSERT_EQ(RoadBuilderUpdate(road_.get(), 12), 0);
    double end[2];
    // Read before the conversion, so the checks on end below compare the line of the file segment
    // with the points made from it.
    ASSERT_EQ(roadRefLineGetXY(&rl, seg(id)->s0 + seg(id)->Length, end), 0);

    ASSERT_EQ(RoadConvertFileSegment(road_.get(), id), 0);
    tRoadSegmentParam out{};
    ASSERT_EQ(RoadGetSegment(road_.get(), id, &out), 0);
    EXPECT_EQ(out.Kind, ST_PointList);
    EXPECT_DOUBLE_EQ(out.P[2], 1);
    ASSERT_EQ(out.nPoints, 4);
    /* Absolute points: the start of the file segment, then the data shifted there. */
    EXPECT_NEAR(out.Points[0], 10, 1e-9);
    EXPECT_NEAR(out.Points[1], 0, 1e-9);
    // Points holds x, y, z triples, so the fourth point starts at index 9 and the third at 6.
    EXPECT_NEAR(out.Points[9], 40, 1e-9);
    EXPECT_NEAR(out.Points[10], 6, 1e-9);
    EXPECT_NEAR(end[0], 40, 1e-6);
    EXPECT_NEAR(end[1], 6, 1e-6);
    // The last leg runs from (30, 2) to (40, 6). Its direction (10, 4) divided by the length 10.77
    // gives about (0.928, 0.371), which P[0] and P[1] must hold.
    const double cx = out.Points[9] - out.Points[6], cy = out.Points[10] - out.Points[7];
    EXPECT_NEAR(out.P[0], cx / std::hypot(cx, cy), 1e-12);
    EXPECT_NEAR(out.P[1], cy / std::hypot(cx, cy), 1e-12);
    // RoadGetSegment filled out with memory of its own, which the caller frees. The road's segment
    // is not touched by this.
    free(out.Points);
    free(out.FName);
    free(out.Texture);
    ASSERT_EQ(RoadBuilderUpdate(road_.get(), 12), 0);

    /* A straight is no file segment. */
    const int straight = roadtest::linkRec(road_.get(), link_)->RefLine.FirstSeg->ObjId;
    // -14 answers an object that exists but has the wrong kind, -7 an id that is not in the table.
    EXPECT_EQ(RoadConvertFileSegment(road_.get(), straight), -14);
    EXPECT_EQ(RoadConvertFileSegment(road_.get(), 999999), -7);
}

TEST_F(FileSegTest, LaidOverAStraightButNotOverAnotherFileSegment)
{
    std::ofstream txt(dir_ / "arc.txt");
    txt.precision(12);
    txt << ": x y\n";
    for (int k = 0; k <= 90; ++k) {
        const double th = k * M_PI / 180;
        txt << R * std::sin(th) << " " << R - R * std::cos(th) << "\n";
    }
    txt.close();
    const float widths[2] = {-1, -1};
    ASSERT_EQ(RoadDigFileToBin((dir_ / "arc.txt").c_str(), (dir_ / "arc.dig").c_str(), -1,
                               widths, "", "", "", ""),
              0);
    addLink(300, 0);
    tRoadSegmentParam straight{};
    straight.Kind = ST_Straight;
    straight.P[0] = 300;
    ASSERT_GE(RoadAddSegment(road_.get(), line_, &straight, -1, -1, -1), 0);
    ASSERT_EQ(RoadBuilderUpdate(road_.get(), 12), 0);

    // Builds a new parameter text for each call, because roadParTxtDelete releases it afterwards.
    // The strings come from strdup so that they can be freed with it.
    auto fileText = [] {
        tRoadParTxt* t = nullptr;
        EXPECT_EQ(roadParTxtNew(OT_Segment, &t), 0);
        t[0].Text = strdup("7");
        t[1].Text = strdup("1");   /* absolute placement */
        t[9].Text = strdup("arc.dig");
        return t;
    };
    // roadLinkAddSegment takes the link's LinkId, not the object id kept in link_.
    const int linkIdx = roadtest::linkRec(road_.get(), link_)->LinkId;
    tRoadParTxt* t = fileText();
    EXPECT_EQ(roadLinkAddSegment(road_.get(), linkIdx, t, 100), 0);
    roadParTxtDelete(&t, OT_Segment);
    const tRoadRefLine& rl = roadtest::linkRec(road_.get(), link_)->RefLine;
    ASSERT_NE(rl.FirstSeg->Next, nullptr);
    // The straight is cut at s = 100 and stays first. The quarter circle follows it with a length
    // of about 78.5, so it covers s 100 to 178.5.
    const tRoadSegment* fs = rl.FirstSeg->Next;
    EXPECT_EQ(fs->Kind, ST_File);
    EXPECT_NEAR(fs->s0, 100, 1e-9);
    EXPECT_NEAR(fs->Length, M_PI * R / 2, 0.05);

    /* A file segment over one that has a file record is refused; the line stays. */
    const int nSegs = rl.nSegs, objs = road_.get()->nObjs;
    t = fileText();
    EXPECT_EQ(roadLinkAddSegment(road_.get(), linkIdx, t, 110), -14);
    roadParTxtDelete(&t, OT_Segment);
    EXPECT_EQ(rl.nSegs, nSegs);
    EXPECT_EQ(road_.get()->nObjs, objs);
    EXPECT_EQ(rl.FirstSeg->Next, fs);
}

} // namespace
