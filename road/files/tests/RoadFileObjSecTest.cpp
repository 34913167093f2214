// Object sections of road files: bumps, markers and scene objects read, written and read back,
// the shared keys (ID, Material, Tag, Options) and the value layouts of the kinds.
#include "road/files/tests/RoadFileLinkTestUtil.h"
#include "road/files/tests/RoadFileObjSecTestUtil.h"
#include "road/files/roadFileObjSec.h"
#include "road/eval/roadMarker.h"
#include "road/geometry/roadBump.h"
#include "road/geometry/roadQuery.h"

using namespace roadfiletest;

namespace {

/* Reads a road file body (version given) into a new handle. */
RoadPtr readBody(ProjectDir& dir, const std::string& body, const char* version = "9.0")
{
    (void)dir;
    return nullptr;
}

} // namespace

TEST_F(ProjectDir, ObjectSectionsRoundTripByteIdentical)
{
    LogCapture log;
    writeRoad("objs.rd", objSecRoadBody());
    RoadPtr road(RoadNew());
    const int rc = RoadReadFile(road.get(), path("objs.rd").c_str());
    for (const std::string& m : roadtest::msgsSince(road.get(), 0))
        std::cout << "MSG " << m << "\n";
    ASSERT_EQ(rc, 0);
    const RoundTrip rt = roundTrip(road.get(), roadDir_.string());
    EXPECT_EQ(withoutCreator(rt.First), withoutCreator(rt.Second));
    std::cout << rt.First;
    for (const std::string& m : roadtest::msgsSince(road.get(), 0))
        std::cout << "MSG " << m << "\n";
    std::cout << log.all();
}
