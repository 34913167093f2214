/*
 * roadFileTrfScene.h: the road-file sections of the scene objects that carry lists: road
 * markings and traffic barriers (with point lists) and mounts (with their traffic signs and
 * lights). roadReadTrfSceneObjects and roadWriteTrfSceneObjects (declared in roadFileObjSec.h)
 * call the kind readers and writers below.
 *
 * Threads: like the rest of the road-file code, one road handle used by one thread at a time.
 */
#ifndef KS_ROAD_FILES_ROADFILETRFSCENE_H
#define KS_ROAD_FILES_ROADFILETRFSCENE_H

#include "road/files/roadFileObjSec.h"

#include <string>

/* Looks for a traffic-light control of that name. 0 none (outId untouched); -2 found with
 * wantedId -1 (outId the control's id); -1 found otherwise (outId -1: the name is in use). */
int roadTrfLightCtrlCheckName(tRoad* road, const char* name, int wantedId, int* outId);

/* RoadMarking, then TrafficBarrier, then the older TrfBarrier sections below key
 * (RoadFileMarking.cpp). */
void roadReadLineSceneObjects(tRoad* road, tInfo* info, const char* key, int parentId);
void roadReadLineSceneObjectsIn(tRoad* road, tInfo* info, const char* key, int parentId,
                                const tRoadKeyNames& held);
void roadWriteLineSceneObjects(tRoad* road, tInfo* info, const char* key, int refLineId,
                               tRoadWriteState* ws);

/* Mount sections with their items (RoadFileMount.cpp). */
void roadReadMounts(tRoad* road, tInfo* info, const char* key, int parentId);
void roadReadMountsIn(tRoad* road, tInfo* info, const char* key, int parentId,
                      const tRoadKeyNames& held);
void roadWriteMounts(tRoad* road, tInfo* info, const char* key, int refLineId,
                     tRoadWriteState* ws);

/* Shared helpers of the two files (RoadFileMarking.cpp). */
namespace roadtrfscene {

/* Copy of the string key; false when missing (or a text key). */
bool getStr(tInfo* info, const std::string& key, std::string* out);
/* The same into a reader's buffer, which keeps its room from one object to the next. */
bool getStr(tInfo* info, const char* key, tRoadKeyBuf* out);
/* A whole integer in C notation (sign, 0x hexadecimal, leading 0 octal) within int range. */
/* The file version is at least major.minor (minor 99 the development version). */
bool fileAtLeast(const tRoad* road, int major, int minor);
/* Reads n tokens into the record slots order[0..n-1]; a "-" leaves the slot empty where dashOk
 * allows it (bit i for token i). false when a token is missing or a "-" stands elsewhere. */
class tTokenFill {
public:
    explicit tTokenFill(const char* value) : cur_(value) {}
    bool fill(tRoadParTxt* rec, const int* order, int n, unsigned long long dashOk);
    /* One token as an owned text (made for the record owner, roadPoolText): 0 read (NULL for an
     * empty token), 1 "-", -1 end. */
    int next(char** out, const tRoadParTxt* owner = nullptr);
    const char* rest() const { return cur_; }

private:
    const char* cur_;
};
/* Replaces a number text by its negation, keeping a NamedValue name. */
void negateText(char** slot);
/* Writes the object's tag below key when it has a non-empty one. */
void writeTag(tRoad* road, tInfo* info, const std::string& key, int objId);

} // namespace roadtrfscene

#endif
