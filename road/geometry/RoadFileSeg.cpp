/*
 * File segments: reference-line geometry taken from an external data file (digitized road,
 * KML line string, OpenCRG), fitted by every builder update at the line's end piece, and the
 * conversion of such a segment into a point-list segment that no longer needs the file.
 *
 * Placement modes (P0): 0 the data turned onto the line's heading and scaled by the xy scale,
 * starting at the end piece; 1 absolute (the points keep their positions); 2 shifted by the
 * data's origin; any other value unturned from the end piece. The data record belongs to the
 * road's list and is shared by every segment that names the file.
 *
 * Threads: the builder update and the edit operations only.
 */
#include "road/geometry/roadFileSeg.h"
#include "road/core/RoadPSpline.h"
#include "road/core/RoadSpline.h"
#include "road/core/roadUpd.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadZProfile.h"
#include "road/roadLib.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr double Eps = 1e-9;
constexpr double Unknown = 1e9;   /* lateral bounds not known yet */

using Pt = std::array<double, 2>;

/* After a message of the file step: the segment fails when the message was kept as an error
 * (the update itself keeps failed segments while a file is read or the host asks for it). */
int afterMsg(int msgResult) { return msgResult < 0 ? -1 : 0; }

// A vector shorter than Eps comes back unscaled, so two coinciding points give a near-zero
// direction instead of a division by zero. Callers can't count on length 1 in that case.
Pt unit(double x, double y)
{
    const double l = std::hypot(x, y);
    return l >= Eps ? Pt{x / l, y / l} : Pt{x, y};
}

// The last node of the list is the line's open end: its s is the length reached so far, x[0]/y[0]
// the position and x[1]/y[1] the direction. Fetch it again after a fit, which adds nodes behind
// it.
tRoadRefLinePiece* lastPiece(tRoadNodeList& list)
{
    return static_cast<tRoadRefLinePiece*>(roadNodeListGet(&list, list.Count - 1));
}

/* The segment's data record, loaded when the file record holds none for its name. */
tRoadDataFile* segData(tRoad* road, tRoadSegFile* f, int* code)
{
    auto* df = static_cast<tRoadDataFile*>(f->Data);
    // The cached record serves only while its path equals the segment's file name, so a changed
    // name leads to a new load. This return leaves code unwritten; the caller has to set it to 0
    // first.
    if (df != nullptr && df->Path != nullptr && strcmp(df->Path, f->FName) == 0)
        return df;
    // A negative index is the loader's error and goes out through code. A null result with code 0
    // means that the load went through but the list gave no record for the index.
    const int idx = roadDataFileLoad(road, f->FName, 0);
    *code = idx;
    if (idx < 0)
        return nullptr;
    // The index is kept beside the pointer because roadSegFileMeshUpdate finds the surface grid by
    // index.
    f->DataFileIdx = idx;
    f->Data = roadDataFileGet(road, idx);
    *code = 0;
    return static_cast<tRoadDataFile*>(f->Data);
}

// Takes the last entry of s as the length, or -1 when the record, its points or s are missing.
// With s = {0, 4, 9} the result is 9.
double dataLength(const tRoadDataFile* df)
{
    return df != nullptr && df->n > 0 && df->s != nullptr ? df->s[df->n - 1] : -1;
}

// One bit for each channel present: a record with heights and a surface grid but no other channel
// gives 4 + 32 = 36.
int channelMask(const tRoadDataFile* df)
{
    return (df->Height != nullptr ? 4 : 0) + (df->Slope != nullptr ? 8 : 0) +
           (df->Third != nullptr ? 16 : 0) + (df->Mesh != nullptr ? 32 : 0);
}

/* Fits the placed points (relative to the end piece point B) at the line's end piece. */
int fitAtEnd(tRoad* road, tRoadRefLine* rl, tRoadSegment* seg, const std::vector<Pt>& q,
             double d0[2], double d1[2])
{
    tRoadRefLinePiece* end = lastPiece(rl->Pieces);
    // Position and, below, s are copied out before the fit, since the end piece itself is handed
    // over to be filled.
    const double B[2] = {end->x[0], end->y[0]};
    const int n = static_cast<int>(q.size());
    // Two points need no spline: one Hermite curve goes into the present end piece, and a new end
    // piece is put behind it at s0 + len. This branch adds B itself, while the spline below gets
    // the points still relative to B.
    if (n == 2) {
        const double P0[2] = {B[0] + q[0][0], B[1] + q[0][1]};
        const double P1[2] = {B[0] + q[1][0], B[1] + q[1][1]};
        const double s0 = end->s;
        const double len = roadHermiteCurve2D(P0, P1, d0, d1, 1, 1, end);
        if (len < 0)
            return -1;
        tRoadRefLinePiece last{};
        last.id = -1;
        // The bounds start inverted, 1e9 as the lower and -1e9 as the upper one; the spline call
        // below passes the same pair.
        last.tBound[0] = Unknown;
        last.tBound[1] = -Unknown;
        // The new end piece carries the end point and the end direction d1, from which a following
        // segment takes its start and heading.
        last.x[0] = P1[0];
        last.y[0] = P1[1];
        last.x[1] = d1[0];
        last.y[1] = d1[1];
        roadPieceSetNormals(&last);
        return roadNodeListInsert(road, &rl->Pieces, s0 + len, &last, -1) < 0 ? -1 : 0;
    }
    // The cast works without a copy because an array of two doubles lies in memory like double[2],
    // so the vector is one run of x, y pairs.
    const auto* pts = reinterpret_cast<const double(*)[2]>(q.data());
    double* w = nullptr;
    int type = ROAD_SPLINE_SLOPES;
    // Smoothing needs a positive P[1] and at least five points; with three or four points P[1] has
    // no effect here. Without smoothing w stays null, which free accepts.
    if (seg->P[1] > Eps && n > 4) {
        w = roadSplineWeights(n, seg->P[1]);
        if (w == nullptr)
            return -1;
        type = ROAD_SPLINE_SMOOTH_SLOPES;
    }
    const int rv = roadSplineToNodeList(road, pts, nullptr, w, type, 5, n, rl->Pieces.Count - 1,
                                        Unknown, -Unknown, d0, d1, 0.0, &rl->Pieces);
    free(w);
    return rv;
}

// Turns a scale into a length and keeps 0 as 0 instead of dividing by it: 0.25 gives 4, 0 gives 0.
double recipOrZero(double v) { return std::fabs(v) <= Eps ? 0.0 : 1.0 / v; }

/* The mesh bump takes the file record's texture: the road's default material with the texture
 * name and its two scale values put in. */
void meshTexture(tRoad* road, const tRoadSegFile* f, int bumpId)
{
    const tRoadMaterial* tex = f->Material;
    if (tex == nullptr)
        return;
    tRoadMaterialParTxt txt{};
    roadGetMaterialParTxt(road, -1, 0, &txt);
    // The texts in txt are heap strings owned here. Each default is freed before its replacement
    // is stored, and the replacements must be heap strings too, because the clear at the end
    // releases them all.
    free(txt.Texts[0]);
    txt.Texts[0] = tex->Text != nullptr ? strdup(tex->Text) : nullptr;
    free(txt.Texts[7]);
    txt.Texts[7] = roadFltToStr(tex->SizeU);
    free(txt.Texts[8]);
    txt.Texts[8] = roadFltToStr(tex->SizeV);
    roadSetMaterialParTxt(road, bumpId, 0, &txt);
    roadMaterialParTxtClear(&txt);
}

} // namespace

// Brings the mesh bump in line with the file record: deletes, changes or creates it. For reversed
// data the start is read from the line's last piece, so this has to run while the segment is the
// last one fitted on the line.
int roadSegFileMeshUpdate(tRoad* road, tRoadRefLine* rl, tRoadSegment* seg)
{
    tRoadSegFile* f = seg->File;
    if (f == nullptr)
        return 0;
    // The stored id may meanwhile belong to some other object, so the type is checked too before
    // anything is changed or deleted under that id.
    const tRoadObj* have = f->MeshBumpId != -1 ? roadObjEntry(road, f->MeshBumpId) : nullptr;
    const bool exists = have != nullptr && have->Type == OT_BumpMesh;
    if (f->MeshBumpOn == 0) {
        if (exists)
            RoadDeleteBump(road, f->MeshBumpId);
        f->MeshBumpId = -1;
        return 0;
    }
    if (roadDataFileMeshGrid(road, f->DataFileIdx) == nullptr)
        return 0;

    tRoadBumpParam bp{};
    tRoadMeshParam& p = bp.Mesh;
    const bool rev = f->Reversed != 0;
    /* Reversed data runs against the line: its mesh starts where the segment ends and looks
     * back along it. */
    p.s = rev ? lastPiece(rl->Pieces)->s : seg->s0;
    p.angle = rev ? 180 : 0;
    p.t = f->tOffset;
    p.fname = f->FName;
    for (int i = 0; i < 4; ++i)
        p.ramp[i] = f->FileVal[i];
    p.mode = 3;
    p.zScale = f->MeshBumpScale[1];
    // Along the line the mesh takes the same scale as the points in placement mode 0; across it
    // and in height it has scales of its own.
    p.uScale = f->xyScale;
    p.vScale = f->MeshBumpScale[0];
    p.interp = f->InterpType;
    // The name and material pointers are borrowed from the file record, so bp must not outlive it.
    // Without a material these fields keep the zeros set at the start.
    if (f->Material != nullptr) {
        p.material = f->Material->Text;
        p.texLenU = recipOrZero(f->Material->SizeU);
        p.texLenV = recipOrZero(f->Material->SizeV);
    }
    int id = f->MeshBumpId;
    if (exists) {
        RoadSetBump(road, id, &bp);
    } else {
        /* The stored id is wanted again unless another object took it meanwhile. */
        id = RoadAddBumpWithId(road, rl->ObjId, OT_BumpMesh, &bp, have == nullptr ? id : -1);
        // After a failed add the id is forgotten, so the next update doesn't look for a bump that
        // was never made.
        f->MeshBumpId = id < 0 ? -1 : id;
        if (id < 0)
            return afterMsg(
                roadMsgAdd(road, -14, ROAD_MSG_ERR, "Adding segment - failed to add mesh bump"));
        roadMsgAdd(road, 0, ROAD_MSG_TRACE, "Adding segment - creating mesh %h\n", id);
    }
    meshTexture(road, f, id);
    return 0;
}

// Gives the length without fitting the line. It may load the file and then stores index and record
// in the segment, so it is not a pure query. Missing name, failed load and empty data all give -1.
double roadSegFileCalcLength(tRoad* road, tRoadSegment* seg)
{
    tRoadSegFile* f = seg != nullptr ? seg->File : nullptr;
    if (f == nullptr || f->FName == nullptr)
        return -1;
    if (f->Data == nullptr) {
        const int idx = roadDataFileLoad(road, f->FName, 0);
        if (idx < 0)
            return -1;
        f->DataFileIdx = idx;
        f->Data = roadDataFileGet(road, idx);
    }
    // The sign is tested before scaling, so that the -1 for "no length" is not scaled itself. A
    // data length of 250 with xyScale 2 gives 500.
    const double len = dataLength(static_cast<const tRoadDataFile*>(f->Data));
    return len < 0 ? -1 : len * f->xyScale;
}

// Checks parent, name and data, places the points in q relative to the end piece, fits them, and
// only then updates what hangs on the new geometry: profiles, mesh bump and the line's start
// values.
int roadRefLineUpdFile(tRoad* road, tRoadRefLine* rl, tRoadSegment* seg, const double*)
{
    const tRoadObj* e = roadObjEntry(road, rl->ObjId);
    if (rl->Link == nullptr || e == nullptr || e->Parent == nullptr)
        return afterMsg(roadMsgAdd(road, -14, ROAD_MSG_ERR, "Adding segment - invalid parent object"));
    tRoadSegFile* f = seg->File;
    if (f == nullptr || f->FName == nullptr || f->FName[0] == '\0')
        return afterMsg(roadMsgAdd(road, -14, ROAD_MSG_ERR, "Adding segment - invalid file name"));
    int code = 0;
    const tRoadDataFile* df = segData(road, f, &code);
    if (code < 0)
        return afterMsg(roadMsgAdd(road, -14, ROAD_MSG_ERR,
                                   "Adding segment - failed to use external file '%s' (%d)",
                                   f->FName, code));
    if (df == nullptr)
        return afterMsg(
            roadMsgAdd(road, -14, ROAD_MSG_ERR, "Adding segment - unknown external file error"));
    // Both end directions are differences of neighbouring points, so at least two points are
    // needed.
    if (df->n < 2)
        return afterMsg(roadMsgAdd(road, -14, ROAD_MSG_ERR,
                                   "Adding segment - not enough xy-nodes defined in external file"));

    tRoadRefLinePiece* end = lastPiece(rl->Pieces);
    if (end == nullptr)
        return -1;
    const Pt B = {end->x[0], end->y[0]};
    const int n = df->n;
    const bool rev = f->Reversed != 0;
    // Reversal happens on reading, since the shared record must keep its order for other segments.
    // With n = 5 and reversed data, src(0) is Points[4].
    auto src = [&](int i) -> Pt {
        const double* p = df->Points[rev ? n - 1 - i : i];
        return {p[0], p[1]};
    };
    const double P0 = seg->P[0];
    // P0 is a double, so a value within Eps of a whole number counts as that number; 0.5 becomes
    // -1 and falls into the unturned case.
    const int mode = std::fabs(P0 - std::round(P0)) <= Eps ? static_cast<int>(std::round(P0)) : -1;
    std::vector<Pt> q(static_cast<size_t>(n));
    seg->StartRot[0] = 0;
    seg->StartRot[1] = 1;
    if (mode == 0) {
        const Pt a = src(0), b = src(1);
        double dx = b[0] - a[0], dy = b[1] - a[1];
        const double psiD = std::fabs(dx) < Eps && std::fabs(dy) < Eps ? 0 : std::atan2(dy, dx);
        // The turn is the line's heading minus that of the first data chord. With data heading
        // along x, the line along y and xyScale 2, gamma is 90 degrees and a point 10 ahead of the
        // first lands at (0, 20). If the first two points coincide, the data heading counts as 0.
        const double gamma = std::atan2(end->y[1], end->x[1]) - psiD;
        const double c = std::cos(gamma), s = std::sin(gamma), k = f->xyScale;
        for (int i = 0; i < n; ++i) {
            const Pt p = src(i);
            // Subtracting the first point puts q[0] at (0, 0), so the data begins exactly at the
            // end piece.
            dx = (p[0] - a[0]) * k;
            dy = (p[1] - a[1]) * k;
            q[static_cast<size_t>(i)] = {c * dx - s * dy, s * dx + c * dy};
        }
        // Stored as sine, then cosine; the 0 and 1 set above therefore mean no turn. The
        // conversion into points reads them in this order.
        seg->StartRot[0] = s;
        seg->StartRot[1] = c;
    } else {
        for (int i = 0; i < n; ++i) {
            const Pt p = src(i);
            // Absolute points lose B here because q is relative to the end piece; the fit brings
            // them back to their own position.
            q[static_cast<size_t>(i)] = mode == 1   ? Pt{p[0] - B[0], p[1] - B[1]}
                                        : mode == 2 ? Pt{p[0] + df->Origin[0], p[1] + df->Origin[1]}
                                                    : p;
        }
    }
    f->DataKind = df->Kind;
    f->ChannelMask = channelMask(df);

    // With P0 above 0 the data sets its own start direction. Otherwise the line's present
    // direction is used, so that the joint has no kink.
    Pt d0 = P0 > 0 ? unit(q[1][0] - q[0][0], q[1][1] - q[0][1]) : unit(end->x[1], end->y[1]);
    Pt d1 = unit(q[n - 1][0] - q[n - 2][0], q[n - 1][1] - q[n - 2][1]);
    seg->StartPos[0] = B[0];
    seg->StartPos[1] = B[1];
    if (fitAtEnd(road, rl, seg, q, d0.data(), d1.data()) != 0)
        return afterMsg(
            roadMsgAdd(road, -14, ROAD_MSG_ERR, "Adding segment - failed to add external xy-nodes"));

    // Fetched anew: after the fit the old end piece is no longer the last one.
    const tRoadRefLinePiece* last = lastPiece(rl->Pieces);
    if (df->Kind == DF_CRG)
        roadMsgAdd(road, 0, ROAD_MSG_TRACE, "Adding CRG - reference line %d nodes, length %f",
                   rl->Pieces.Count, last->s);
    // The order of the channels matches the slots of ZProfile. A profile is marked only where the
    // file has the channel and the link has the profile, so that it is recomputed with the file's
    // values.
    const tRoadDataChannel* chans[3] = {df->Height, df->Slope, df->Third};
    for (int k = 0; k < 3; ++k) {
        if (chans[k] != nullptr && rl->Link->ZProfile[k] != nullptr)
            roadUpdMarkObj(road, rl->Link->ZProfile[k]->ObjId);
    }
    // Must follow the fit, because a reversed mesh starts at the s of the new last piece.
    if (int rv = roadSegFileMeshUpdate(road, rl, seg); rv < 0)
        return rv;
    // For the first segment with P0 above 0 the data, not the line's stored start, decides where
    // the line begins, so start position and direction are written back from the first piece. The
    // height comes from the channel's last node when the data is reversed.
    if (seg == rl->FirstSeg && P0 > 0) {
        const auto* first = static_cast<const tRoadRefLinePiece*>(roadNodeListGet(&rl->Pieces, 0));
        rl->StartPos[0] = first->x[0];
        rl->StartPos[1] = first->y[0];
        if (df->Height != nullptr && df->Height->n > 0)
            rl->StartPos[2] = df->Height->Nodes[rev ? df->Height->n - 1 : 0].Value;
        const Pt d = unit(first->x[1], first->y[1]);
        rl->StartDir[0] = d[0];
        rl->StartDir[1] = d[1];
    }
    return 0;
}

/* ---------------- Conversion into point lists ---------------- */

int roadSegConvertFileToPoints(tRoad* road, tRoadSegment* seg)
{
    const tRoadObj* e = roadObjEntry(road, seg->ObjId);
    auto* rl = e != nullptr && e->Parent != nullptr
                   ? static_cast<tRoadRefLine*>(e->Parent->Record)
                   : nullptr;
    if (rl == nullptr || rl->Link == nullptr)
        return -12;
    // File and its data are used unchecked from here on; RoadConvertFileSegment has tested both,
    // and the parent's type, before the call.
    tRoadSegFile* f = seg->File;
    auto* df = static_cast<tRoadDataFile*>(f->Data);
    /* Point lists, KML lines and digitized roads carry no surface grid: a segment converted
     * here has no mesh bump to hand over. */
    bool closed = true;
    // Without heights closed stays true and the plane positions alone decide below. End heights
    // within Eps are made exactly equal, and this writes into the shared record.
    if (df->Height != nullptr && df->Height->n > 0) {
        tRoadDataNode* h = df->Height->Nodes;
        const int m = df->Height->n;
        closed = std::fabs(h[0].Value - h[m - 1].Value) <= Eps;
        if (closed)
            h[m - 1].Value = h[0].Value;
    }
    const int n = df->n;
    // Heights become an elevation profile only when this is the line's sole segment: s measured
    // from the first point is then also the s of the line.
    if (rl->nSegs == 1 && df->Height != nullptr) {
        const double zero[2] = {0, 0};
        double* s = roadSplineArcParams(n, df->Points, seg->P[1], 5, zero, zero);
        if (s != nullptr) {
            std::vector<tRoadNodeParam> nodes;
            for (int i = 0; i < df->Height->n; ++i) {
                const tRoadDataNode& h = df->Height->Nodes[i];
                // A height node names its point by index; one outside 0 to n - 1 has no s and is
                // left out.
                if (h.Idx < 0 || h.Idx >= n)
                    continue;
                tRoadNodeParam p{};
                p.s = s[h.Idx];
                p.Value = h.Value;
                // The file gives only s and height, so slope and coefficients are marked unset.
                p.Slope = ROAD_NODE_UNSET;
                p.c = p.d = ROAD_NODE_UNSET;
                nodes.push_back(p);
            }
            free(s);
            tRoadZProfileParam zp{};
            zp.nNodes = static_cast<int32_t>(nodes.size());
            // zp borrows the vector's memory, so nodes has to live until the profile has been
            // added.
            zp.Nodes = nodes.data();
            zp.HeightMode = std::fabs(seg->P[4]) >= Eps ? 1 : 0;
            zp.Smoothing = seg->P[2];
            RoadAddZProfile(road, rl->Link->ObjId, OT_ElevProfile, &zp);
        }
    }
    /* The points in road coordinates, before the segment goes. */
    const bool absolute = std::fabs(seg->P[0]) > Eps;
    const double sn = seg->StartRot[0], cs = seg->StartRot[1];
    std::vector<double> pts(static_cast<size_t>(3 * n));
    for (int i = 0; i < n; ++i) {
        double x = df->Points[i][0], y = df->Points[i][1];
        if (!absolute) {
            const double xr = cs * x - sn * y + seg->StartPos[0];
            y = sn * x + cs * y + seg->StartPos[1];
            x = xr;
        }
        pts[3 * i] = x;
        pts[3 * i + 1] = y;
        pts[3 * i + 2] = -1;
    }
    const bool sameEnds = std::fabs(pts[0] - pts[3 * (n - 1)]) <= Eps &&
                          std::fabs(pts[1] - pts[3 * (n - 1) + 1]) <= Eps;
    // Picks the chord for the end direction. An open line takes its last one: with n = 6, a is 4
    // and the chord runs from point 4 to 5. A loop closed in plane and height takes its first
    // chord, so that it leaves its end as it started.
    const int a = closed && sameEnds ? 0 : n - 2;
    const Pt dir = unit(pts[3 * (a + 1)] - pts[3 * a], pts[3 * (a + 1) + 1] - pts[3 * a + 1]);
    // All that is still needed from seg is copied now, since it must not be read after
    // roadSegRemove.
    const int id = seg->ObjId;
    const int next = seg->Next != nullptr ? seg->Next->ObjId : -1;
    const double smooth = seg->P[1];
    roadUpdMarkObj(road, rl->ObjId);
    // Removal comes before the add because the new segment takes over the same id. Passing the id
    // of the old successor keeps its place in the line; next is -1 if there was none.
    roadSegRemove(road, id);

    tRoadSegmentParam p{};
    p.Kind = ST_PointList;
    p.P[0] = dir[0];
    p.P[1] = dir[1];
    p.P[2] = 1;
    p.P[3] = smooth;
    p.nPoints = n;
    p.Points = pts.data();
    return RoadAddSegment(road, rl->ObjId, &p, next, -1, id) >= 0 ? 0 : -14;
}

// The object check must come first, since the entry is used below without a null test. A null road
// gives -110, a wrong object -7, a busy road -6; the later refusals leave an error message and
// give -14.
int RoadConvertFileSegment(tRoad* road, int segId)
{
    if (road == nullptr)
        return -110;
    if (roadObjCheck(road, "Converting file segment", segId, OT_Segment) != 0)
        return -7;
    if (roadCheckBusy(road) != 0)
        return -6;
    const tRoadObj* e = roadObjEntry(road, segId);
    auto* seg = static_cast<tRoadSegment*>(e->Record);
    auto fail = [&](const char* text, const char* name = nullptr) {
        roadMsgAdd(road, -14, ROAD_MSG_ERR, text, name);
        return -14;
    };
    if (e->Parent == nullptr || e->Parent->Type != OT_RefLine)
        return fail("Converting file segment - invalid parent object");
    if (seg->Kind != ST_File)
        return fail("Converting file segment - given segment is not of type 'File'");
    if (seg->File == nullptr || seg->File->FName == nullptr || seg->File->FName[0] == '\0')
        return fail("Converting file segment - invalid file name");
    // The data is not loaded here: the segment must already hold its record, for example from a
    // builder update.
    const auto* df = static_cast<const tRoadDataFile*>(seg->File->Data);
    if (df == nullptr || df->n < 1)
        return fail("Converting file segment - unknown external file error");
    if (df->Kind != DF_PointsXY && df->Kind != DF_PointsGeo && df->Kind != DF_KML)
        return fail("Converting file segment - file '%s' format not supported", seg->File->FName);
    return roadSegConvertFileToPoints(road, seg);
}

// Results of single conversions are dropped: a segment that is refused leaves its message and the
// loop goes on, so 0 doesn't mean that all were converted.
int RoadConvertAllFileSegments(tRoad* road)
{
    if (road == nullptr)
        return -110;
    for (int i = 0; i < road->Links.nSlots; ++i) {
        tRoadLink* link = road->Links.Slots != nullptr ? road->Links.Slots[i] : nullptr;
        if (link == nullptr)
            continue;
        tRoadRefLine& rl = link->RefLine;
        // Each conversion removes a segment and adds another, so the counts and the slot are read
        // anew on every pass. The replacement is a point list and is not picked up again.
        for (int k = 0; k < rl.nSegs && k < rl.nSegSlots; ++k) {
            tRoadSegment* seg = rl.Segs[k];
            if (seg != nullptr && seg->Kind == ST_File)
                RoadConvertFileSegment(road, seg->ObjId);
        }
    }
    return 0;
}
