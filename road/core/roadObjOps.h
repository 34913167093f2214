/*
 * roadObjOps.h: the operations of each object type, in one table keyed by the type number.
 *
 * The generic object API, the registry and the update scheduler reach a type only through this
 * table. A type's own file provides its row (RoadObjOps.cpp lists the rows); a type without a
 * row, or a row without some operation, answers -1 for add, get, set and delete, does nothing
 * for update and free, and has nothing to walk for the scheduler.
 */
#ifndef KS_ROAD_CORE_ROADOBJOPS_H
#define KS_ROAD_CORE_ROADOBJOPS_H

#include "road/core/roadInt.h"

struct tRoadNodeList;

/* Arguments of an add, as the generic API passes them on (unused ones -1 or NULL). */
struct tRoadObjAddArgs {
    int         Type;
    int         ParentId;
    int         Side;
    const void* Param;
    int         Index;
    int         Extra;
    int         WantedId;   /* -1: the next free id */
};

/* Where an object lies along its reference line, as the reference conversions need it. */
struct tRoadRefGeom {
    double Start, End;   /* extent in reference-line s: start d and end f */
    int    Dir;          /* +1, or -1 for a path that runs against its reference line */
    double Length;       /* own length: reference line, link's line, lane section, path */
    double J0, J1;       /* junction-free start and end of the owning link; 0 and the line's
                          * length without link */
    double FirstS, LastS;/* user paths: s of the first and last node */
    int    RefLineId;    /* the reference line that carries the object, -1 none */
    int    LinkId;       /* the link that owns that reference line, -1 none */
};

/* The given placement of an object of a reference line's object lists, inside its record: what
 * moving the line's start shifts and splitting a lane section re-binds. Pointers into the record
 * (NULL: the type keeps no such field). */
struct tRoadObjSPlace {
    double*  s[2];        /* start s, end s */
    int32_t* sRef[2];     /* their longitudinal reference kinds (tRoadSRef) */
    int32_t* DependsOn;   /* the lane section, lane, path ... it is measured on; -1 none */
    int32_t  nPoints;     /* markings and barriers laid along a point list: its count, else 0 */
};

/* Called by the scheduler walks for every update (object id, phase) found. */
typedef void (*tRoadUpdVisit)(void* ctx, int id, int phase);

struct tRoadObjOps {
    int  TypeLo, TypeHi;   /* the row serves the types TypeLo..TypeHi */
    int  (*Add)(tRoad* road, const tRoadObjAddArgs* args);          /* new id or < 0 */
    int  (*Get)(tRoad* road, int id, int type, void* param);
    int  (*Set)(tRoad* road, int id, int type, const void* param);
    int  (*Delete)(tRoad* road, int id);
    int  (*Update)(tRoad* road, tRoadObj* entry, int phase);       /* builder update */
    void (*Free)(tRoad* road, tRoadObj* entry);                    /* frees the record */
    /* Update scheduler: visit every update (id and phase of another object) that follows X's
     * update of `phase` (Successors), or that X's update of `phase` follows (Predecessors). */
    void (*Successors)(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit, void* ctx);
    void (*Predecessors)(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                         void* ctx);
    unsigned DependantBits;   /* dirty bits set on the dependants after an update; 0 none */
    /* Marks other objects in place of X (a junction marks its arms); 1 when it did, else 0. */
    int  (*MarkInstead)(tRoad* road, tRoadObj* x);
    /* Extent of a reference object (links, reference lines, segments, lane sections, lanes,
     * paths); 0, or -1 when it has none. */
    int  (*Geom)(const tRoad* road, const tRoadObj* x, tRoadRefGeom* out);
    /* The 1D nodes of a profile, a lane (its widths) or a lateral offset; NULL none. */
    tRoadNodeList* (*Node1DList)(tRoad* road, tRoadObj* x);
    /* Placement fields of objects in a reference line's object lists; 0, or -1 none. */
    int  (*SPlace)(tRoad* road, tRoadObj* x, tRoadObjSPlace* out);
};

/* Puts a row in front of the table (NULL removes it again): lets tests give a type their own
 * operations. */
void roadObjOpsSetOverride(const tRoadObjOps* row);

/* The row of a type; a row of no operations for a type that has none. Never NULL. */
const tRoadObjOps* roadObjOps(int type);

int  roadObjOpAdd(tRoad* road, const tRoadObjAddArgs* args);
int  roadObjOpGet(tRoad* road, int id, int type, void* param);
int  roadObjOpSet(tRoad* road, int id, int type, const void* param);
int  roadObjOpDelete(tRoad* road, int id, int type);
int  roadObjOpUpdate(tRoad* road, int type, tRoadObj* entry, int phase);
void roadObjOpFree(tRoad* road, int type, tRoadObj* entry);
void roadObjOpSuccessors(tRoad* road, int type, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                         void* ctx);
void roadObjOpPredecessors(tRoad* road, int type, const tRoadObj* x, int phase,
                           tRoadUpdVisit visit, void* ctx);
unsigned roadObjOpDependantBits(int type);
int  roadObjOpMarkInstead(tRoad* road, int type, tRoadObj* x);
int  roadObjOpGeom(const tRoad* road, const tRoadObj* x, tRoadRefGeom* out);
/* Cleared first; -1 for a type without placement fields. */
int  roadObjOpSPlace(tRoad* road, tRoadObj* x, tRoadObjSPlace* out);

/* 1 when an object of `type` under a parent of `parentType` may measure its position against an
 * object of `targetType` (RoadSetObjectDependsOn), else 0. */
int  roadObjCanDependOn(tRoad* road, int type, int parentType, int targetType);

#endif
