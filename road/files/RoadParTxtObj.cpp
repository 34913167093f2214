/*
 * Adding and setting objects from text records: the record is parsed into the type's parameter
 * record, the object is added or set through the generic object API, and the record's NamedValue
 * names stay on the registry entry so they come back when the object is written.
 */
#include "road/files/roadFiles.h"
#include "road/files/roadParTxtLayout.h"
#include "road/files/roadParTxtRec.h"
#include "road/eval/roadEvalInt.h"
#include "road/eval/roadMarker.h"
#include "road/geometry/roadRefLine.h"

#include <cstdlib>
#include <utility>
#include <vector>

using roadpartxt::tParamHold;

namespace {

/* Message type the handle's list does not keep: failures show only in the result. */
constexpr int MsgUnstored = 8;

struct tConverted {
    tRoadParTxt* Names = nullptr;
    std::vector<tRoadNode1DElem> Nodes;
    char**       UmNames = nullptr;
};

/* A user-marker name array as the values parser makes it: one slot per possible member. */
void freeUmNames(char**& names)
{
    if (names == nullptr)
        return;
    for (int i = 0; i < ROAD_UMT_MAX_MEMBERS; ++i)
        free(names[i]);
    free(names);
    names = nullptr;
}

void discard(tRoad*, int type, tConverted& c)
{
    roadParTxtDelete(&c.Names, type);
    c.Nodes.clear();
    freeUmNames(c.UmNames);
}

/* Copies the record into a new name record and converts it: 0, -1 conversion, -4 memory. */
int convert(tRoad* road, const tRoadParTxt* parTxt, int type, void* param, tConverted& c)
{
    if (roadParTxtNew(type, &c.Names) != 0 || c.Names == nullptr)
        return -4;
    if (roadParTxtDup(parTxt, c.Names, type) != 0 ||
        roadParTxtToZeroedParam(road, &c.UmNames, c.Names, param, &c.Nodes, type) != 0)
        return -1;
    return 0;
}

/* A record its caller is done with is converted where it stands: it becomes the name record,
 * and a record of its own is made only for an object that keeps names (roadParTxtMove). A
 * record the caller keeps is copied first into one of the read buffer's, which then is the
 * given record. */
int convertGiven(tRoad* road, tRoadParTxt* given, int type, void* param, tConverted& c)
{
    return roadParTxtToZeroedParam(road, &c.UmNames, given, param, &c.Nodes, type) != 0 ? -1 : 0;
}

/* The name record an entry keeps; none when it names nothing, except for 1D nodes, whose
 * record tells an edit that moves them between links to carry them as texts. */
bool keepNames(const tRoadParTxt* names, int type)
{
    return type == OT_Node1D || roadParTxtHasNames(names, type);
}

void applyNodes(tRoad* road, int id, tConverted& c)
{
    if (!c.Nodes.empty()) {
        const tRoadNode1DList list{static_cast<int32_t>(c.Nodes.size()), c.Nodes.data()};
        RoadSetObjectNode1DList(road, id, &list);
    }
    c.Nodes.clear();
}

tRoadMarker* userMarkerOf(tRoad* road, int id)
{
    tRoadObj* e = roadObjEntry(road, id);
    return e != nullptr && e->Type == OT_MarkerUser ? static_cast<tRoadMarker*>(e->Record)
                                                    : nullptr;
}

/* given: the record converted, parTxt itself or a copy (NULL only for the types without one);
 * its texts may move. */
int addObject(tRoad* road, int parentId, int row, int type, const tRoadParTxt* parTxt,
              tRoadParTxt* given, int extra1, int extra2, int wantedId);

/* parTxt copied into a record of the read buffer, which the add may take texts from. */
int addObjectCopy(tRoad* road, int parentId, int row, int type, const tRoadParTxt* parTxt,
                  int extra1, int extra2, int wantedId)
{
    if (road == nullptr || parTxt == nullptr || roadParTxtIsEmptyType(type))
        return addObject(road, parentId, row, type, parTxt, nullptr, extra1, extra2, wantedId);
    tRoadParTxtRec copy(type, RoadPooled);
    if (!copy || roadParTxtDupPooled(parTxt, copy.get(), type) != 0)
        return -1;
    return addObject(road, parentId, row, type, parTxt, copy.get(), extra1, extra2, wantedId);
}

int addObject(tRoad* road, int parentId, int row, int type, const tRoadParTxt* parTxt,
              tRoadParTxt* given, int extra1, int extra2, int wantedId)
{
    if (road == nullptr)
        return -1;
    const tParamHold hold(road, type);
    void* param = hold.get();
    if (!hold.ok())
        return -1;

    if (roadParTxtIsEmptyType(type)) {
        const int id = RoadAddObjectWithId(road, parentId, row, type, param, extra1, extra2,
                                           wantedId);
        return id < 0 ? -1 : id;
    }
    if (roadParTxtCount(type) < 0 || param == nullptr || parTxt == nullptr)
        return -1;

    tConverted c;
    if (given == nullptr || convertGiven(road, given, type, param, c) != 0) {
        discard(road, type, c);
        return -1;
    }
    const int nBefore = road->nObjs;
    const int id = RoadAddObjectWithId(road, parentId, row, type, param, extra1, extra2, wantedId);
    if (id < 0 || road->nObjs == nBefore) {
        /* Failed, or an existing object was changed instead: the names belong to no new entry. */
        discard(road, type, c);
        return id < 0 ? -1 : id;
    }
    applyNodes(road, id, c);
    tRoadObj* entry = roadObjEntry(road, id);
    bool keep = entry != nullptr && entry->ParTxt == nullptr;
    if (type == OT_Segment && (road->StateFlags & ROAD_SF_READING) == 0 &&
        static_cast<tRoadSegmentParam*>(param)->Kind == ST_PointList)
        keep = false;   /* a point list built outside reading is the editor's, not the file's */
    if (type == OT_MarkerUser) {
        if (tRoadMarker* m = userMarkerOf(road, id); m != nullptr && m->nvNames == nullptr) {
            m->nvNames = c.UmNames;
            c.UmNames = nullptr;
        }
    }
    if (keep && keepNames(given, type) && roadParTxtNew(type, &entry->ParTxt) == 0 &&
        entry->ParTxt != nullptr && roadParTxtMove(given, entry->ParTxt, type) != 0)
        roadParTxtDelete(&entry->ParTxt, type);
    if (entry != nullptr && entry->ParTxt != nullptr)
        roadObjNoteOwner(road, entry);
    discard(road, type, c);
    return id;
}

} // namespace

int roadAddObjectParTxt(tRoad* road, int parentId, int row, int type, const tRoadParTxt* parTxt,
                        int extra1, int extra2, int wantedId)
{
    return addObjectCopy(road, parentId, row, type, parTxt, extra1, extra2, wantedId);
}

int roadAddObjectParTxtGiven(tRoad* road, int parentId, int row, int type, tRoadParTxt* parTxt,
                             int extra1, int extra2, int wantedId)
{
    return addObject(road, parentId, row, type, parTxt, parTxt, extra1, extra2, wantedId);
}

int roadAddObjectParTxtAuto(tRoad* road, int parentId, int row, int type,
                            const tRoadParTxt* parTxt, int extra1)
{
    return roadAddObjectParTxt(road, parentId, row, type, parTxt, extra1, -1, -1);
}

int roadSetObjectParTxt(tRoad* road, int id, int type, const tRoadParTxt* parTxt)
{
    if (road == nullptr || RoadGetObjectType(road, id) != type || roadParTxtCount(type) < 0 ||
        parTxt == nullptr)
        return -1;
    const char* typeName = roadObjTypeName(type);
    const tParamHold hold(road, type);
    void* param = hold.get();
    if (param == nullptr)
        return -1;

    tConverted c;
    const int rc = convert(road, parTxt, type, param, c);
    if (rc == -4) {
        roadMsgAdd(road, 0, MsgUnstored, "Failed to allocate memory - %s %h failed\n", typeName,
                   id);
        discard(road, type, c);
        return -4;
    }
    if (rc != 0) {
        roadMsgAdd(road, 0, MsgUnstored, "Splitting %s %h failed\n", typeName, id);
        discard(road, type, c);
        return -1;
    }
    if (RoadSetObject(road, id, type, param) != 0) {
        roadMsgAdd(road, 0, MsgUnstored, "Failed to set %s %h\n", typeName, id);
        discard(road, type, c);
        return -1;
    }
    applyNodes(road, id, c);
    if (type == OT_MarkerUser) {
        /* Replaced only now: a refused set leaves the marker's names as they were. */
        if (tRoadMarker* m = userMarkerOf(road, id); m != nullptr) {
            freeUmNames(m->nvNames);
            m->nvNames = c.UmNames;
            c.UmNames = nullptr;
        }
    }
    if (tRoadObj* entry = roadObjEntry(road, id); entry != nullptr) {
        if (entry->ParTxt != nullptr) {
            roadParTxtClear(entry->ParTxt, type);
            roadParTxtDup(c.Names, entry->ParTxt, type);
        } else {
            entry->ParTxt = c.Names;
            c.Names = nullptr;
            roadObjNoteOwner(road, entry);
        }
    }
    discard(road, type, c);
    return 0;
}

void roadDeleteObjectParTxt(tRoad* road, int id)
{
    RoadDeleteObject(road, id);
}

int roadSetKeepNamedValues(tRoad* road)
{
    if (road == nullptr || (road->StateFlags & ROAD_SF_EDIT) == 0)
        return -1;
    road->StateFlags |= ROAD_SF_KEEP_NAMED;
    return 0;
}
