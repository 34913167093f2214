/* A road file with objects of every kind below its reference line: the fixture of the object
 * section tests. Kinds added later append their sections through `extra`. */
#ifndef KS_ROAD_FILES_TESTS_ROADFILEOBJSECTESTUTIL_H
#define KS_ROAD_FILES_TESTS_ROADFILEOBJSECTESTUTIL_H

#include "road/files/tests/roadStraightLink.h"

#include <string>

namespace roadfiletest {

/* One straight link of 1000 m (ids: link 1, reference line 2, segment 3, lane section 4, lanes 5
 * and 6; automatic ids from 1000 on) and a user marker type "MyMarker". */
inline std::string objSecNetwork()
{
    // The two adjacent literals are joined into one before the `+` is applied, so the
    // `std::string` that `straightLink()` returns is the operand that makes the `+` possible;
    // putting another `+` between the literals would not compile. `RMT.0` declares the name that
    // `RL.2.Marker.7.Type` uses in `objSecSections()`, so a rename has to be made in both places.
    // 999 is a ceiling for the ids written by hand: the link uses 1 to 6 and the objects 100 to
    // 307, so both stay clear of the automatic ids. An explicit id of 1000 or more would run into
    // that range.
    return "MaxUsedObjId = 999\n"
           "RMT.0 = MyMarker ds\n" +
           straightLink();
}

/* Bumps of every kind, markers of every built-in type and one user type, and the scene objects
 * of every kind read here, all with tags and (where the kind has them) options and materials,
 * below "RL.2". */
inline std::string objSecSections()
{
    // This is one long literal, so each line needs its own `\n`; without it two entries would
    // merge into one line. Ids follow a scheme: bumps have 100 plus their index, markers 200 plus
    // their index, and scene objects count from 300 in the order listed. `RL.2.Marker.5.ID = 205
    // 2` is thus marker 5, and its trailing 2 repeats the reference line id in the key, so the two
    // change together. Scene objects all have index 0 because each kind numbers its own entries.
    // Keys ending in a colon are followed by tab-indented table rows, as in `Elevation` with two
    // rows of three values.
    return
        /* Bumps */
        "RL.2.Bump.0.ID = 100 2\n"
        "RL.2.Bump.0.Type = Beam\n"
        "RL.2.Bump.0.Param = 10 0 1 0 0 0.8 5 0.1 0.5 1 0.5 3\n"
        "RL.2.Bump.0.Material.0 = red 0 0 0 0 0 0 1 1 0 0 0\n"
        "RL.2.Bump.0.Options = beam options\n"
        "RL.2.Bump.0.Tag = BeamTag\n"
        "RL.2.Bump.1.ID = 101 2\n"
        "RL.2.Bump.1.Type = Cone\n"
        "RL.2.Bump.1.Param = 20 0 0 0 1 0 10 0.2 1 0.5 1.5 0.7\n"
        "RL.2.Bump.1.Material.0 = 0,0,1,0.5 0 0 0 0 0 0 1 1 0 0 0\n"
        "RL.2.Bump.1.Tag = ConeTag\n"
        "RL.2.Bump.2.ID = 102 2\n"
        "RL.2.Bump.2.Type = Friction\n"
        "RL.2.Bump.2.Param = 30 0 40 0 0 0 0 0.5 0 3\n"
        "RL.2.Bump.2.Material.0 = asphalt.png 1 0 1 1 2 0 0.5 0.25 0 0 0\n"
        "RL.2.Bump.2.Tag = FrictionTag\n"
        "RL.2.Bump.3.ID = 103 2\n"
        "RL.2.Bump.3.Type = Wave\n"
        "RL.2.Bump.3.Param = 50 0 60 0 0 0 0.9 0 0.05 3 2 0.5 0.5 1 1\n"
        "RL.2.Bump.3.Options = wave options\n"
        "RL.2.Bump.3.Tag = WaveTag\n"
        "RL.2.Bump.4.ID = 104 2\n"
        "RL.2.Bump.4.Type = LatProfileML\n"
        "RL.2.Bump.4.Param = 70 0 80 0 0 1 0 2 0 2 0 0\n"
        "RL.2.Bump.4.Material.0 = grey 0 0 0 0 0 0 1 1 0 0 0\n"
        "RL.2.Bump.4.Tag = ProfileTag\n"
        "RL.2.Bump.4.Profile:\n"
        "\t0 0\n"
        "\t1 0.05\n"
        "\t1 0\n"
        "RL.2.Bump.5.ID = 105 2\n"
        "RL.2.Bump.5.Type = Mesh\n"
        "RL.2.Bump.5.HRV = 1\n"
        "RL.2.Bump.5.Param = 90 0 0 0 0 0.7 0 3 2 1 1 1 1\n"
        "RL.2.Bump.5.Material.0 = green 0 0 0 0 0 0 1 1 0 0 0\n"
        "RL.2.Bump.5.Tag = MeshTag\n"
        "RL.2.Bump.5.DeltaU:\n"
        "\t0 1 1 1\n"
        "RL.2.Bump.5.DeltaV:\n"
        "\t-1 1 1\n"
        "RL.2.Bump.5.Elevation:\n"
        "\t0 0.01 0.02\n"
        "\t0.03 0.04 0.05\n"
        /* Markers */
        "RL.2.Marker.0.ID = 200 2\n"
        "RL.2.Marker.0.Type = DrvSpeed\n"
        "RL.2.Marker.0.Param = 100 0 1 50 kmh\n"
        "RL.2.Marker.0.Options = speed options\n"
        "RL.2.Marker.0.Tag = SpeedTag\n"
        "RL.2.Marker.1.ID = 201 2\n"
        "RL.2.Marker.1.Type = DrvStop\n"
        "RL.2.Marker.1.Param = 110 0 1 -1 2 3\n"
        "RL.2.Marker.1.Options = stop options\n"
        "RL.2.Marker.1.Tag = StopTag\n"
        "RL.2.Marker.2.ID = 202 2\n"
        "RL.2.Marker.2.Type = DrvPylon\n"
        "RL.2.Marker.2.Param = 120 0 1 0 1 2.5\n"
        "RL.2.Marker.2.Tag = PylonTag\n"
        "RL.2.Marker.3.ID = 203 2\n"
        "RL.2.Marker.3.Type = EnvWind\n"
        "RL.2.Marker.3.Param = 130 0 1 10 90 ms\n"
        "RL.2.Marker.3.Tag = WindTag\n"
        "RL.2.Marker.4.ID = 204 2\n"
        "RL.2.Marker.4.Type = DrivManTrigger\n"
        "RL.2.Marker.4.Param = 140 0 1 3 4\n"
        "RL.2.Marker.4.Tag = TriggerTag\n"
        "RL.2.Marker.5.ID = 205 2\n"
        "RL.2.Marker.5.Type = DrivManCmd\n"
        "RL.2.Marker.5.Param = 150 0 1 DoIt\n"
        "RL.2.Marker.5.Options = cmd options\n"
        "RL.2.Marker.5.Tag = CmdTag\n"
        "RL.2.Marker.6.ID = 206 2\n"
        "RL.2.Marker.6.Type = DrivManJump\n"
        "RL.2.Marker.6.Param = 160 0 -1 Target\n"
        "RL.2.Marker.6.Tag = JumpTag\n"
        "RL.2.Marker.7.ID = 207 2\n"
        "RL.2.Marker.7.Type = MyMarker\n"
        "RL.2.Marker.7.Param = 170 0 1 1 2.5 abc\n"
        "RL.2.Marker.7.Options = user options\n"
        "RL.2.Marker.7.Tag = UserTag\n"
        /* Scene objects */
        "RL.2.RoadBridge.0 = 200 0 220 0 1 2 2 0 0 Standard grey Type1 Type2\n"
        "RL.2.RoadBridge.0.ID = 300 2\n"
        "RL.2.RoadBridge.0.Material.0 = grey 0 0 0 0 0 0 1 1 0 0 0\n"
        "RL.2.RoadBridge.0.Tag = BridgeTag\n"
        "RL.2.RoadTunnel.0 = 230 0 250 0 1 2 2 0 0 Standard grey\n"
        "RL.2.RoadTunnel.0.ID = 301 2\n"
        "RL.2.RoadTunnel.0.Material.0 = grey 0 0 0 0 0 0 1 1 0 0 0\n"
        "RL.2.RoadTunnel.0.Tag = TunnelTag\n"
        "RL.2.GuidePost.0 = 0 0 100 0 5 0 50\n"
        "RL.2.GuidePost.0.ID = 302 2\n"
        "RL.2.GuidePost.0.Options = post options\n"
        "RL.2.GuidePost.0.Tag = PostTag\n"
        "RL.2.GeoObject.0 = 300 0 300 0 5 0 0 0 0 0 0 1 1 1 0 Objects/Post.obj\n"
        "RL.2.GeoObject.0.ID = 303 2\n"
        "RL.2.GeoObject.0.SensorBBox = 1 -1 1 -1 1 0 2\n"
        "RL.2.GeoObject.0.Options = geo options\n"
        "RL.2.GeoObject.0.Tag = GeoTag\n"
        "RL.2.RoadPainting.0 = 310 0 2 0 3 1 0 arrow.png\n"
        "RL.2.RoadPainting.0.ID = 304 2\n"
        "RL.2.RoadPainting.0.Material.0 = arrow.png 0 0 0 0 0 0 1 1 0 0 0\n"
        "RL.2.RoadPainting.0.Options = painting options\n"
        "RL.2.RoadPainting.0.Tag = PaintingTag\n"
        "RL.2.RoadSurface.0 = 320 0 330 0 0 0 3 3 0 0 0\n"
        "RL.2.RoadSurface.0.ID = 305 2\n"
        "RL.2.RoadSurface.0.Material.0 = yellow 0 0 0 0 0 0 1 1 0 0 0\n"
        "RL.2.RoadSurface.0.Options = surface options\n"
        "RL.2.RoadSurface.0.Tag = SurfaceTag\n"
        "RL.2.SignPlate.0 = 340 0 5 0 1 2 0 0 0 plate.png\n"
        "RL.2.SignPlate.0.ID = 306 2\n"
        "RL.2.SignPlate.0.Material.0 = plate.png 0 0 0 0 0 0 1 1 0 0 0\n"
        "RL.2.SignPlate.0.Options = plate options\n"
        "RL.2.SignPlate.0.Tag = PlateTag\n"
        "RL.2.TreeStrip.0 = 0 0 100 0 10 0 1 20 5 1 1 0\n"
        "RL.2.TreeStrip.0.ID = 307 2\n"
        "RL.2.TreeStrip.0.Options = Trees/Oak\n"
        "RL.2.TreeStrip.0.Tag = TreeTag\n";
}

/* The whole road file body; `extra` appends sections of further kinds. */
inline std::string objSecRoadBody(const std::string& extra = "")
{
    // The parts are joined in file order with nothing put between them. The scene objects end in
    // `\n`, so `extra` starts on a line of its own, and it should consist of complete lines too.
    // With the default empty `extra` the result is just the network and the sections above.
    // Nothing here checks for clashes, so added sections need unused indices and ids: another bump
    // would start at `RL.2.Bump.6`, another marker at `RL.2.Marker.8`, and 308 is the first free
    // id after the tree strip. Each call builds a new string, so a test can alter its copy without
    // affecting other tests.
    return objSecNetwork() + objSecSections() + extra;
}

} // namespace roadfiletest

#endif
