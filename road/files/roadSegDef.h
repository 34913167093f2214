/*
 * roadSegDef.h: the segment-based road description, the single-road text of older test runs.
 *
 * The text holds a file identity, a header (origin, default cross-section, a digitized road) and
 * one line per piece of road with its cross-section and surface behind it. The reader builds in
 * an empty road one link with one lane section of a driving and a margin lane per side, the
 * elevation, slope and camber profiles, and friction patches. In NamedValue mode (the road keeps
 * NamedValues and the text holds a '$') the values stay texts so the names survive writing.
 *
 * Threads: the reader keeps its state in module storage (the current line and the position in
 * it, shared by all word readers; the Default line's numbers persist between readings). One
 * reading at a time in the whole process, in the thread that builds the road (the test-run start
 * thread). Readings of different road handles must not overlap either.
 */
#ifndef KS_ROAD_FILES_ROADSEGDEF_H
#define KS_ROAD_FILES_ROADSEGDEF_H

#include "road/core/roadInt.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

struct tInfo;

/* Where the lines come from: the array while it has lines left, then the file. */
struct tRoadSegDefSrc {
    const char* const* Lines;   /* NULL-terminated, or NULL */
    int   Cursor;
    FILE* File;                 /* or NULL */
    int   TextBlock;            /* lines are the tab-indented lines of a multi-line key */
};

/* A value as read: the text, its NamedValue name (or NULL), the kind (1, double) and number. */
struct tRoadSegDefValue {
    char*  Text;
    char*  Name;
    int    Kind;
    double Value;
};
void roadSegDefValueClear(tRoadSegDefValue* v);

int roadReadSegDef(tRoad* road, tRoadSegDefSrc* src, const char* digFName);
int RoadReadSegDefFile(tRoad* road, const char* path, const char* digFName);
int RoadReadSegDefLines(tRoad* road, const char* const* lines, const char* digFName);
int roadReadSegDefInfo(tRoad* road, tInfo* info);
int roadSegDefCheckLoop(tRoad* road, int closed, int routeId);

/* ---------------- Word readers: from the current line behind the last word read ------------- */

/* Makes `text` the current line (position 0); the route set-up reads its key values this way. */
void roadSegDefSetLine(const char* text);
/* 0 a new string in *out, 1 for "- " (not given), -1 no word left. */
int roadSegDefWord(char** out);
/* Like roadSegDefWord, but "- ", an empty rest and an empty word give a copy of def. */
int roadSegDefWordDef(char** out, const char* def);
/* 0 with the number (default for no word or "-"), 1 for a '$' word without '='. */
int roadSegDefNumDef(double* out, double def);
int roadSegDefNum(double* out);
int roadSegDefNum6(double out[6], const double* defs);
/* The word parsed with its NamedValue into v (v is cleared first); the word reader's result. */
int roadSegDefNamedNum(tRoadSegDefValue* v, const char* def);

/* The rest of the current line behind the reading position; the option and data readers of
 * the items take it whole and then move the position to the line end. */
const char* roadSegDefRest(void);
void roadSegDefSkipRest(void);

/* ---------------- Items: bumps, mesh, CRG, curbs, roadside (RoadSegDefItems.cpp) ----------- */

/* An item line behind its word (without '+'): parent and s offset as placed by the reader. Wrong
 * parameters are warnings and leave the item out; nothing is returned. */
void roadSegDefItem(tRoad* road, const char* word, int parentId, double offset, int nv);
void roadSegDefBump(tRoad* road, int type, int parentId, double offset, int nv);
void roadSegDefMesh(tRoad* road, int parentId, double offset, int nv);
void roadSegDefCRG(tRoad* road, int parentId, double offset, int nv);
void roadSegDefLatProfile(tRoad* road, int parentId, double offset, int nv, int curb);
/* Start and length words of an item into s start, s end and the end reference; 0 or -1. */
int  roadSegDefStartLen(tRoad* road, const char* objWord, int nv, double offset, char** sStart,
                        char** sEnd, int* endRef, int* toEnd);
void roadSegDefMaterial(tRoad* road, int id, const char* texture, const char* uText, double u,
                        const char* vText, double v);
/* File segments of CRG items, inserted into link 0 at the end of the reading; 0 or -1 (the
 * list is emptied either way). */
int  roadSegDefPendingInsert(tRoad* road);
void roadSegDefPendingClear(void);
int  roadSegDefPendingCount(void);

/* ---------------- Marker items (RoadSegDefMarker.cpp, RoadSegDefTrf.cpp) ---------------- */

/* A "Marker" line behind its kind word: furniture, driver and manoeuvre markers and scene
 * objects. parentId: the reference line (plain mode) or the current segment (NamedValue mode);
 * curSeg: the current segment, parent of items that run to its end. Wrong parameters warn and
 * leave the item out. */
void roadSegDefMarker(tRoad* road, const char* kind, int parentId, int curSeg, double offset,
                      int nv);
/* The kinds that put traffic furniture on the road, same arguments without the kind word. */
void roadSegDefTrfSign(tRoad* road, int parentId, int curSeg, double offset, int nv);
void roadSegDefTrfLight(tRoad* road, int parentId, int curSeg, double offset, int nv);
void roadSegDefTrfBarrier(tRoad* road, int parentId, int curSeg, double offset, int nv);
void roadSegDefRoadMarking(tRoad* road, int parentId, int curSeg, double offset, int nv);
/* Parent of an item: the current segment when it runs to the segment's end (toEnd), else
 * parentId. A plain-mode start (slot `startSlot` of rec) is measured along the whole line and is
 * made relative to that segment, so the item stays where the text put it. */
int  roadSegDefRangeParent(tRoad* road, tRoadParTxt* rec, int startSlot, int toEnd, int parentId,
                           int curSeg, int nv);
/* Lane word to lane code: "r" -1, "l" 1, "c"/"cr"/"cl"/"rl" 0, "r0".."r5" -2..-7, "l0".."l5"
 * 2..7, anything else -99. */
int  roadSegDefLaneCode(const char* word);
/* Mount kind letter to mount kind: "p" 1, "d" 2, "f" 3, "r" 4, "b" 6, "h" 7, else 0. */
int  roadSegDefLightKind(const char* word);

/* ---------------- Segment properties (RoadSegDefProps.cpp) ---------------- */

/* Segment facts of the properties: ids, start s, length, length of the one before, link end. */
struct tRoadSegDefSeg {
    int    ObjId;
    double s0;
    double Length;
    double PrevLength;
    int    PrevObjId;     /* -1 first segment */
    double End;
};

int  roadSegDefSegProps(tRoad* road, const tRoadSegDefSeg* seg);
int  roadSegDefSegPropsNV(tRoad* road, const tRoadSegDefSeg* seg);
int  roadSegDefLaneWidths(tRoad* road, double wl, double wr, double prevLength, double length,
                          double end);
int  roadSegDefZStep(tRoad* road, int kind, double x, double prevLength, double length,
                     double end);
void roadSegDefFriction(tRoad* road, double s0, double length, const double v[6]);
void roadSegDefFrictionNV(tRoad* road, int parentId, tRoadSegDefValue v[6]);
/* Builder update to the last phase with warnings and infos suppressed; 0 or -1. */
int  roadSegDefUpdate(tRoad* road);

/* ---------------- The reader state shared by the files of the reader ---------------- */

struct tRoadSegDefState {
    int    LineNo;
    tRoadSegDefValue Origin[4];
    /* Default line: texts (this reading only) and numbers (persist between readings). */
    char*  DefText[12];
    double DefNum[12];        /* wl, wr, ml, mr, road friction, margin friction, 6 patch values */
    int    LaneId[4];         /* left, right, left margin, right margin; -1 none */
    int    LinkObjId;
    int    RefLineId;
    double LastW[2];          /* last lane widths written */
    int    WidthKept[2];
    int    DigWidths;         /* lane widths come from the digitized road's file */
    int    TrfLightCount;
    int    SlopeNotGiven;     /* NamedValue mode; persists between readings */
    int    NVMode;
    /* The builder update is left to the end of the body: the plain reading lays all segments
     * first and takes each segment's facts from the one update, so a long text reads in linear
     * time. roadSegDefUpdate does nothing meanwhile. */
    int    DeferUpdate;
};
tRoadSegDefState* roadSegDefState(void);
/* The current line for messages: "<file or key>, line <n>" (valid until the next call). */
const char* roadSegDefWhere(void);

/* Owner of the reader's malloc'ed texts. */
namespace roadsegdef {
struct tFreeStr {
    void operator()(char* p) const { free(p); }
};
using tStr = std::unique_ptr<char, tFreeStr>;
} // namespace roadsegdef

#endif
