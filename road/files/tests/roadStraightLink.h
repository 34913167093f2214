/* The road-file text of one straight link of 1000 m that many road and traffic tests start
 * from: link 1, reference line 2, segment 3, lane section 4, a left lane 5 and a right lane 6 of
 * 3.5 m each. The caller adds the identity, MaxUsedObjId and whatever lies on the link. */
#ifndef KS_ROAD_FILES_TESTS_ROADSTRAIGHTLINK_H
#define KS_ROAD_FILES_TESTS_ROADSTRAIGHTLINK_H

#include <string>

namespace roadfiletest {

inline std::string straightLink()
{
    return "Link.0.ID = 1\n"
           "Link.0.Junctions = -1 -1 -1 -1\n"
           "Link.0.Node0 = 0 0 0 0\n"
           "Link.0.RL.ID = 2\n"
           "Link.0.Seg.0.ID = 3\n"
           "Link.0.Seg.0.Type = Straight\n"
           "Link.0.Seg.0.Param = 1000 0 0 0 0 0 0 0\n"
           "Link.0.LaneSection.0.ID = 4\n"
           "Link.0.LaneSection.0.Start = 0\n"
           "Link.0.LaneSection.0.LaneL.0.ID = 5\n"
           "Link.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
           "Link.0.LaneSection.0.LaneR.0.ID = 6\n"
           "Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n";
}

} // namespace roadfiletest

#endif
