/* Helpers of the segment-description tests: the objects of a type and their text records. */
#ifndef KS_ROAD_FILES_TESTS_ROADSEGDEFTESTUTIL_H
#define KS_ROAD_FILES_TESTS_ROADSEGDEFTESTUTIL_H

#include "road/files/roadFiles.h"
#include "road/files/roadSegDef.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace segdeftest {

/* A text expected in a slot of an object's record. */
struct SlotText {
    int slot;
    const char* text;
};

/* Object ids of one type, in id order. */
inline std::vector<int> idsOf(tRoad* road, int type)
{
    std::vector<int> out;
    for (int id = 0; id <= roadGetHighestObjId(road); ++id)
        if (RoadGetObjectType(road, id) == type)
            out.push_back(id);
    return out;
}

/* The text record of an object as the road gives it back. */
struct ParTxt {
    int type;
    tRoadParTxt* rec = nullptr;
    ParTxt(tRoad* road, int id, int t) : type(t)
    {
        roadParTxtNew(t, &rec);
        if (rec != nullptr && roadGetObjectParTxt(road, id, t, rec) != 0)
            roadParTxtDelete(&rec, t);
    }
    ~ParTxt() { roadParTxtDelete(&rec, type); }
    ParTxt(const ParTxt&) = delete;
    ParTxt& operator=(const ParTxt&) = delete;
    std::string text(int slot) const
    {
        return rec != nullptr && rec[slot].Text != nullptr ? rec[slot].Text : "";
    }
    /* The number of a slot, also behind a NamedValue "$name=value". */
    double num(int slot) const
    {
        const std::string t = text(slot);
        const size_t eq = t.find('=');
        return strtod(t.c_str() + (!t.empty() && t[0] == '$' && eq != std::string::npos ? eq + 1 : 0),
                      nullptr);
    }
};

/* Reads two straights (50 m, then 100 m) with its Default line and the item lines behind them
 * (in NamedValue mode when `named`); the reading's result. */
inline int readTwoStraights(tRoad* road, const std::vector<std::string>& items, bool named)
{
    if (named)
        road->StateFlags |= ROAD_SF_KEEP_NAMED;
    std::vector<std::string> text = {"FileIdent ZORRoad 4.5",
                                     "Default 3.5 3.5 1.0 1.0 1 1 0 0 0 0 0 0", "Straight 50",
                                     "Straight 100"};
    text.insert(text.end(), items.begin(), items.end());
    std::vector<const char*> ptrs;
    for (const std::string& s : text)
        ptrs.push_back(s.c_str());
    ptrs.push_back(nullptr);
    return RoadReadSegDefLines(road, ptrs.data(), nullptr);
}

} // namespace segdeftest

#endif
