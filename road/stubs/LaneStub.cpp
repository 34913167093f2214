/* Stand-in for what the lanes still need from later work. */
#include "road/stubs/roadStubs.h"
#include "road/geometry/roadLane.h"

#include <cstdlib>


// Kinds 0 and 1 give the first and last section, 2 and 3 the section at the start's and the end's
// junction entry. Null if none covers it or the kind is unknown.
tRoadLaneSection* roadLinkGetLaneSection(const tRoadLink* link, int kind)
{
    switch (kind) {
    case 0: return link->FirstLaneSection;
    case 1: return link->LastLaneSection;
    case 2: {
        const double s = link->End[0].sJuncEntry[0];
        for (tRoadLaneSection* ls = link->FirstLaneSection; ls != nullptr; ls = ls->Next) {
            if (ls->s0 <= s + 1e-9 && s <= ls->s0 + ls->Length + 1e-9)
                return ls;
        }
        return nullptr;
    }
    case 3: {
        const double s = link->End[1].sJuncEntry[0];
        // Searches backwards, so a shared boundary goes to the later section: with [0, 40] and
        // [40, 100], an entry at 40 gives the second here but the first for kind 2.
        for (tRoadLaneSection* ls = link->LastLaneSection; ls != nullptr; ls = ls->Prev) {
            if (ls->s0 <= s + 1e-9 && s <= ls->s0 + ls->Length + 1e-9)
                return ls;
        }
        return nullptr;
    }
    default: return nullptr;
    }
}

/* The lane count of a side (0 left, 1 right). */
int roadLaneSectionLaneCount(const tRoadLaneSection* ls, int side)
{
    return ls != nullptr && (side == 0 || side == 1) ? ls->nLanes[side] : 0;
}
