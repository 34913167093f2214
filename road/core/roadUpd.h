/*
 * roadUpd.h: the update scheduler. Nothing derived is recomputed when an object changes; its
 * update (object id, phase) and every update that follows from it become pending, and
 * RoadBuilderUpdate runs the pending updates phase by phase.
 *
 * Each registry entry keeps one successor list per phase it needs one for (tRoadObj.SucLists,
 * made when first needed): the updates that become due when the entry's update of that phase is due. The road
 * keeps one pending list per phase. Which update follows which is each type's business: the
 * scheduler asks the operation table (successors, predecessors, dependant bits, mark instead).
 *
 * Threads: all lists are written only while a road is built or edited (test-run start thread);
 * the main thread reads none of them.
 */
#ifndef KS_ROAD_CORE_ROADUPD_H
#define KS_ROAD_CORE_ROADUPD_H

#include "road/core/roadInt.h"
#include "road/core/roadObjOps.h"

#include <cstdio>

struct tRoadLink;

enum tRoadUpdPhase {
    PHASE_VIRTUAL = 0, PHASE_0, PHASE_1, PHASE_2, PHASE_3, PHASE_4, PHASE_5, PHASE_6, PHASE_7,
    PHASE_8, PHASE_9, PHASE_10, MAX_PHASES,
};

struct tRoadUpd {
    int32_t Id;
    int32_t Phase;
};

/* Sorted by id, then phase; a pair occurs once. Pending lists and successor lists alike. */
struct tRoadUpdList {
    int32_t   Count;
    int32_t   Capacity;
    tRoadUpd* Items;
};
struct tRoadUpdSucList : tRoadUpdList {};
/* An entry's successor list of one phase. */
struct tRoadUpdSucEntry {
    int32_t Phase;
    tRoadUpdSucList List;
};

constexpr unsigned ROAD_SF_NODES_UNTRACKED = 0x20000;

/* Phases of a type (a reference line under a link has PHASE_0, PHASE_3 and PHASE_8, one
 * without PHASE_5 and PHASE_8); the main phase, MAX_PHASES for types that take no part. */
int  roadUpdObjPhase(int type, const tRoadObj* entry, int phaseFlags[MAX_PHASES]);
const char* roadUpdPhaseName(int phase);

int  roadUpdListAdd(int id, int phase, tRoadUpdList* list);
int  roadUpdListFind(int id, int phase, const tRoadUpdList* list);
int  roadUpdListRemove(int id, int phase, tRoadUpdList* list);
void roadUpdListFree(tRoadUpdList* list);

int  roadUpdListsNew(tRoad* road);
void roadUpdListsFree(tRoad* road);

int  roadUpdRegister(tRoad* road, int id);
int  roadUpdUnregister(tRoad* road, int id);
/* An entry's successor lists come from the road's store (roadStore.h) and go back to it: only
 * the scheduler makes, grows and frees them. */
void roadUpdFreeSucLists(tRoad* road, tRoadObj* entry);
/* The successor list of a phase, made empty when missing; NULL without memory. Making one moves
 * the entry's others: a pointer holds until the next call for the entry. */
tRoadUpdList* roadUpdSucList(tRoad* road, tRoadObj* entry, int phase);
/* The successor list of a phase where one was made, else NULL. */
tRoadUpdList* roadUpdSucListIfAny(tRoadObj* entry, int phase);
/* Collects X's predecessors per phase of X into lists[MAX_PHASES] (caller frees them). */
void roadUpdCollectPreds(tRoad* road, const tRoadObj* x, tRoadUpdList lists[MAX_PHASES]);

int  roadUpdMarkObj(tRoad* road, int id);
void roadUpdMarkAllPending(tRoad* road);
int  roadUpdIsPending(const tRoad* road, int id);
int  roadUpdMarkDependants(tRoad* road, tRoadObj* entry);

int  RoadBuilderUpdate(tRoad* road, int lastPhase);
int  RoadEnableBuilderUpdate(tRoad* road, int on);

void roadUpdRebuildAll(tRoad* road, int freeFirst);
/* While a road is read its 1D nodes are not registered, and an owner registered before its
 * nodes were added (a lane before its widths) is missing from their successor lists: registering
 * the owners of nodes again once the road is read gives the lists that registering every object
 * again would (the rules are symmetric, so every other pair came in with the later of its two
 * objects). */
void roadUpdRegisterNodeOwners(tRoad* road);
void roadUpdRebuildObj(tRoad* road, int id);
void roadUpdRebuildJunction(tRoad* road, int junctionId);
/* Update predecessors (phase 7) of an object placed along the reference line `line`: the line
 * with its link's height profiles (and lane sections when `laneSections`), or the line alone
 * without a link; then the path the object depends on. The entry of the object depended on,
 * NULL none. */
const tRoadObj* roadUpdVisitLinePlace(tRoad* road, const tRoadObj* line, int dependsOnId,
                                      int laneSections, tRoadUpdVisit visit, void* ctx);
void roadUpdRebuildLink(tRoad* road, int linkId);
/* The update rules of reference lines (both kinds) and of lane, user and connection paths: their
 * rows of the operation table. */
void roadUpdRefLineSuccessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                              void* ctx);
void roadUpdRefLinePredecessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                                void* ctx);
void roadUpdPathSuccessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                           void* ctx);
void roadUpdPathPredecessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                             void* ctx);
/* The user paths with nodes of a link (PHASE_4), which follow its line and heights. */
void roadUpdVisitUserPaths(const tRoadLink* link, tRoadUpdVisit visit, void* ctx);
void roadUpdRebuildLaneSection(tRoad* road, int laneSectionId);
void roadUpdRebuildLanes(tRoad* road, int laneSectionId);

/* Diagnostics. */
void roadUpdPrintList(const tRoad* road, const tRoadUpdList* list, FILE* file);
void roadUpdPrintObj(tRoad* road, tRoadObj* entry, FILE* file);
void roadUpdPrintObjChecked(tRoad* road, tRoadObj* entry, FILE* file);
int  roadUpdSelfTest(tRoad* road);
int  roadUpdCompareCopy(tRoad* road, tRoad* copy);

#endif
