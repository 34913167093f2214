/*
 * Surrounding-object areas. Everything an update needs (slots, candidate and state arrays, the
 * road result array) is made with the area, so updates allocate nothing; the road is searched
 * only in the strips the motion uncovers.
 */
#include "sensors/Surrounding.h"

#include "core/BodyFrameRecord.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "road/Road.h"
#include "traffic/Traffic.h"
#include "vehicle/BodyFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// Keeps, for each vehicle unit that sensors ask about, a fixed table of the traffic and road
// objects around it. Surrounding_Get makes an area or widens an existing one and rebuilds it with
// fill; Surrounding_Update measures the unit's motion, trims the road box behind it and has
// maintain purge, admit and search. Traffic and road objects compete for the same slots, each kind
// inside its own box; when too many want in, a box shrinks, and it grows back once slots are free.
// The counts of held traffic, held road objects and free slots have to add up to the capacity
// after each step, because they decide shrinking, growth and admission.
tSurrounding* Surrounding = nullptr;
tSurroundingPriv* surrounding = nullptr;
int SurroundingCount = 0;

namespace {

constexpr int kRoadFlags = 1767;
// Extents and boxes order their sides differently: +y comes before -y in an extent, while ymin
// comes before ymax in a box. Index through these names and never carry an index from one kind to
// the other.
enum { MX = 0, PX = 1, PY = 2, MY = 3 };          /* extents */
enum { XMIN = 0, YMIN = 1, XMAX = 2, YMAX = 3 };  /* boxes */

/* The owned memory of one area. */
struct tStore {
    // The area records keep raw pointers to the data of these four vectors, so none may be resized
    // after Surrounding_Get has set them up.
    std::vector<tSurroundingObj> Objs;
    std::vector<tTrafficObj*> Cand;
    std::vector<const tRoadSensBox*> Boxes;
    std::vector<int32_t> State;
};
// The three vectors run in parallel: index i is the same area in each, and it is also the index
// handed to the sensors.
std::vector<tSurrounding> pub;
std::vector<tSurroundingPriv> priv;
std::vector<std::unique_ptr<tStore>> stores;

// Has to run after each change in the number of areas, since the global pointers and the count are
// copies that do not follow the vectors by themselves.
void publish()
{
    Surrounding = pub.empty() ? nullptr : pub.data();
    surrounding = priv.empty() ? nullptr : priv.data();
    SurroundingCount = static_cast<int>(pub.size());
}

// Unlisted frame ids fall into group 0 with the vehicle. Results stay within 0 to 3, which
// setRefPos uses as a table index and Surrounding_Get relies on for its reserve of four.
int groupOf(int frameId)
{
    if (frameId >= 13 && frameId <= 20)
        return 1;
    if (frameId >= 21 && frameId <= 28)
        return 2;
    if (frameId == 29)
        return 3;
    return 0;
}

void setRefPos(tSurrounding& s)
{
    /* other frames have no unit of their own: their area follows the vehicle */
    static const int ids[4] = {0, 13, 21, 0};
    const char* name = BodyFrame_Name(static_cast<unsigned>(ids[s.Group]));
    const tBodyFrame* f = name != nullptr ? BodyFrame_Find(name, 0, 0) : nullptr;
    // Without a matching frame the area keeps its last position, which is the zero origin for a
    // new one.
    if (f != nullptr)
        std::memcpy(s.Pos, f->t_0, sizeof s.Pos);
}

void boxAround(const double pos[3], const double ext[4], double box[4])
{
    box[XMIN] = pos[0] - ext[MX];
    box[XMAX] = pos[0] + ext[PX];
    box[YMIN] = pos[1] - ext[MY];
    box[YMAX] = pos[1] + ext[PY];
}

// The inverse of boxAround, needed after a single edge or the centre has moved; the extents may
// then differ from side to side.
void extFromBox(const double pos[3], const double box[4], double ext[4])
{
    ext[MX] = pos[0] - box[XMIN];
    ext[PX] = box[XMAX] - pos[0];
    ext[MY] = pos[1] - box[YMIN];
    ext[PY] = box[YMAX] - pos[1];
}

bool inBox(const double box[4], double x, double y)
{
    return x >= box[XMIN] && x <= box[XMAX] && y >= box[YMIN] && y <= box[YMAX];
}

// Scales all four sides by one factor and centres the box on the current position. Slots are not
// touched: objects now outside stay until a purge tests them. The callers here want more than is
// free, so B exceeds n + F and the factor is at most 0.9.
void shrink(const tSurrounding& s, double ext[4], double box[4], int n, int F, int B)
{
    const double f = Surrounding_ShrinkFactor(n, F, s.Capacity, B);
    for (int k = 0; k < 4; ++k)
        ext[k] *= f;
    boxAround(s.Pos, ext, box);
}

int rcsOf(int type)
{
    // The search is linear, so the order does not matter, but the length 12 is repeated in the
    // find call and must follow the table.
    static const int big[12] = {10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 50, 60};
    return std::find(big, big + 12, type) != big + 12 ? 5 : 3;
}

void emptySlot(tSurroundingObj& o)
{
    // Kind -1 is what nextEmpty and the purge test for. The slot number stays, and so do the old
    // position and size, so readers have to check Kind or Valid first.
    o.ObjId = -1;
    o.Serial = 0;
    o.Kind = -1;
    o.Valid = 0;
}

void putTraffic(tSurroundingPriv& p, tSurroundingObj& o, const tTrafficObj* t)
{
    o.ObjId = t->ObjId;
    // A fresh serial tells a reader that the slot has a new occupant even if the object id is the
    // same as before.
    o.Serial = p.NextSerial++;
    o.Kind = 3;
    o.RoadObjType = -1;
    o.Valid = 1;
    o.RCSClass = t->RCSClass;
    o.Width = t->Width;
    o.Height = t->Height;
    o.Length = t->Length;
    o.zOff = t->zOff;
    std::memcpy(o.Pos, t->t, sizeof o.Pos);
    std::memcpy(o.Vel, t->v_0, sizeof o.Vel);
    std::memcpy(o.Omega, t->omega_0, sizeof o.Omega);
    std::memcpy(o.Rot, t->Tr2Fr0, sizeof o.Rot);
}

// Velocity, rotation rate and zOff are not written and may still hold the values of an earlier
// traffic object in this slot.
void putRoad(tSurroundingPriv& p, tSurroundingObj& o, const tRoadSensBox* b)
{
    o.ObjId = b->objId;
    o.Serial = p.NextSerial++;
    o.Kind = 0;
    o.RoadObjType = b->cls;
    o.Valid = 1;
    o.RCSClass = rcsOf(b->cls);
    o.Width = b->width;
    o.Height = b->height;
    o.Length = b->length;
    o.Pos[0] = b->x;
    o.Pos[1] = b->y;
    o.Pos[2] = b->z;
    const double* u = b->xAxis;
    const double* w = b->yAxis;
    // The third axis is the cross product of the first two. The axes become the columns of the
    // row-major matrix, so Rot maps object coordinates to global ones.
    const double c[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    for (int r = 0; r < 3; ++r) {
        o.Rot[3 * r] = u[r];
        o.Rot[3 * r + 1] = w[r];
        o.Rot[3 * r + 2] = c[r];
    }
}

/* The road objects in a rectangle; their number, or 0 without a road list. */
int queryRoad(const tSurrounding& s, tSurroundingPriv& p, double x0, double y0, double x1, double y1)
{
    // The boxes land in the area's single result array, so each query overwrites the last and its
    // hits must be used before the next one.
    p.RoadResult.n = 0;
    if (p.RoadList == nullptr)
        return 0;
    tRoadSensArea a{};
    a.nPoints = 4;
    const double pts[4][2] = {{x1, y0}, {x0, y0}, {x0, y1}, {x1, y1}};
    std::memcpy(a.Points, pts, sizeof pts);
    a.nMax = s.Capacity;
    std::memcpy(a.SensPos, s.Pos, sizeof a.SensPos);
    tRoadSensObjResult r{p.RoadResult.Boxes, 0};
    if (RoadSensObjListInArea(p.RoadList, &a, &r) < 0)
        return 0;
    // The clamp keeps the count within the result array, which has one entry per slot.
    p.RoadResult.n = std::clamp(r.n, 0, s.Capacity);
    return p.RoadResult.n;
}

// The cursor moves past the slot it returns, so a caller placing many objects walks the table
// once. It works only while no slot before the cursor is emptied between calls.
int nextEmpty(const tSurrounding& s, int& from)
{
    for (; from < s.Capacity; ++from)
        if (s.Objs[from].Kind == -1)
            return from++;
    return -1;
}

// Rebuilds the area from nothing at the current position with full extents. Traffic is placed
// first and road objects get what is left. Objects that were already held get new serials too.
void fill(int idx)
{
    tSurrounding& s = pub[idx];
    tSurroundingPriv& p = priv[idx];
    s.nRoadObj = s.nTrafficObj = 0;
    p.nFree = s.Capacity;
    for (int k = 0; k < 4; ++k)
        p.OuterExt[k] = p.TrfExt[k] = p.RoadExt[k] = p.Range;
    boxAround(s.Pos, p.TrfExt, p.TrfBox);
    boxAround(s.Pos, p.RoadExt, p.RoadBox);

    /* traffic */
    int nCand = 0;
    for (int i = 0; i < p.nTraffic; ++i) {
        tTrafficObj* t = Traffic_GetByIdx(i);
        p.TrfCand[i] = nullptr;
        p.TrfState[i] = 0;
        if (t != nullptr && t->State != 0 && inBox(p.TrfBox, t->t[0], t->t[1])) {
            p.TrfCand[i] = t;
            p.TrfState[i] = 2;
            ++nCand;
        }
    }
    while (nCand > p.nFree) {
        // With 1000 candidates for 800 free slots, A/C is 1 and A/B is 0.8, so the factor is 0.9 *
        // 0.894 = 0.805 and a 120 m extent becomes about 97 m. The loop then recounts only the
        // remaining candidates.
        shrink(s, p.TrfExt, p.TrfBox, s.nTrafficObj, p.nFree, s.nTrafficObj + nCand);
        nCand = 0;
        for (int i = 0; i < p.nTraffic; ++i)
            if (p.TrfCand[i] != nullptr) {
                if (inBox(p.TrfBox, p.TrfCand[i]->t[0], p.TrfCand[i]->t[1])) {
                    ++nCand;
                } else {
                    p.TrfCand[i] = nullptr;
                    p.TrfState[i] = 0;
                }
            }
    }
    s.nTrafficObj = nCand;
    p.nFree -= nCand;

    /* road */
    int n = queryRoad(s, p, p.RoadBox[XMIN], p.RoadBox[YMIN], p.RoadBox[XMAX], p.RoadBox[YMAX]);
    // Shrinking stops once the extent is below 10 m; the min below then takes only as many of the
    // returned objects as there are free slots.
    while (n > p.nFree && p.RoadExt[MX] >= 10) {
        shrink(s, p.RoadExt, p.RoadBox, s.nRoadObj, p.nFree, s.nRoadObj + n);
        n = queryRoad(s, p, p.RoadBox[XMIN], p.RoadBox[YMIN], p.RoadBox[XMAX], p.RoadBox[YMAX]);
    }
    s.nRoadObj = std::min(n, p.nFree);
    p.nFree -= s.nRoadObj;

    int k = 0;
    for (int i = 0; i < p.nTraffic; ++i)
        if (p.TrfCand[i] != nullptr) {
            s.Objs[k].Slot = k;
            putTraffic(p, s.Objs[k++], p.TrfCand[i]);
            p.TrfState[i] = 1;
        }
    for (int j = 0; j < s.nRoadObj; ++j) {
        s.Objs[k].Slot = k;
        putRoad(p, s.Objs[k++], p.RoadResult.Boxes[j]);
    }
    for (; k < s.Capacity; ++k) {
        s.Objs[k].Slot = k;
        emptySlot(s.Objs[k]);
    }
}

void maintain(int idx)
{
    tSurrounding& s = pub[idx];
    tSurroundingPriv& p = priv[idx];
    const int C = s.Capacity;

    /* 1: room returns, the traffic region grows back */
    if (p.nFree >= 0.4 * C && s.nTrafficObj >= 0.2 * C) {
        for (int k = 0; k < 4; ++k) {
            p.TrfExt[k] += 0.2 * (p.OuterExt[k] - p.TrfExt[k]);
            if (p.TrfExt[k] > 0.97 * p.OuterExt[PX])
                p.TrfExt[k] = p.OuterExt[k];
        }
        boxAround(s.Pos, p.TrfExt, p.TrfBox);
    }

    /* 2: purge */
    int left = s.nRoadObj + s.nTrafficObj;
    for (int k = 0; k < C && left > 0; ++k) {
        tSurroundingObj& o = s.Objs[k];
        if (o.Kind == -1)
            continue;
        --left;
        if (o.Kind == 3) {
            const int ti = Traffic_GetIdxByObjId(o.ObjId);
            const tTrafficObj* t = Traffic_GetByIdx(ti);
            if (t == nullptr) {
                emptySlot(o);
                --s.nTrafficObj;
                ++p.nFree;
                continue;
            }
            std::memcpy(o.Pos, t->t, sizeof o.Pos);
            std::memcpy(o.Vel, t->v_0, sizeof o.Vel);
            std::memcpy(o.Omega, t->omega_0, sizeof o.Omega);
            std::memcpy(o.Rot, t->Tr2Fr0, sizeof o.Rot);
            // Held traffic is refreshed before this test, so it is judged by its present position.
            // An object 900 m or more below the centre is dropped as well.
            if (!inBox(p.TrfBox, o.Pos[0], o.Pos[1]) || s.Pos[2] - o.Pos[2] >= 900) {
                // State 3 keeps step 3 from admitting the object again in this same update. The
                // index test is needed because the state array covers only the traffic present
                // when the area was made.
                if (ti < p.nTraffic)
                    p.TrfState[ti] = 3;
                emptySlot(o);
                --s.nTrafficObj;
                ++p.nFree;
            } else {
                if (ti < p.nTraffic)
                    p.TrfState[ti] = 1;
                o.Valid = 1;
            }
        } else if (p.Dir != 0) {
            if (!inBox(p.RoadBox, o.Pos[0], o.Pos[1])) {
                emptySlot(o);
                --s.nRoadObj;
                ++p.nFree;
            } else {
                o.Valid = 1;
            }
        }
    }

    /* 3: new traffic */
    int j = 0;
    for (int i = 0; i < p.nTraffic; ++i) {
        p.TrfCand[i] = nullptr;
        tTrafficObj* t = Traffic_GetByIdx(i);
        if (t == nullptr || p.TrfState[i] == 1 || t->State == 0)
            continue;
        if (p.TrfState[i] == 3) {
            p.TrfState[i] = 0;
            continue;
        }
        if (inBox(p.TrfBox, t->t[0], t->t[1])) {
            p.TrfCand[i] = t;
            p.TrfState[i] = 2;
            ++j;
        }
    }
    if (j > 0) {
        // Even a table without road objects could not hold them all, so nobody enters now. The
        // smaller box purges in the next update, and waiting candidates are tested anew because
        // state 2 does not exclude them.
        if (s.nTrafficObj + j > C) {
            shrink(s, p.TrfExt, p.TrfBox, s.nTrafficObj, p.nFree, s.nTrafficObj + j);
            return;
        }
        if (j > p.nFree) {
            // Road objects give way first. With 500 traffic, 250 road, 50 free and 100 wanted, 50
            // slots are lacking, which the road can yield, so only the road box shrinks, by a
            // factor of about 0.86. The candidates wait until a purge has freed the slots.
            if (j - p.nFree > s.nRoadObj)
                shrink(s, p.TrfExt, p.TrfBox, s.nTrafficObj, p.nFree, s.nTrafficObj + j);
            shrink(s, p.RoadExt, p.RoadBox, s.nRoadObj, p.nFree, s.nRoadObj + j);
        } else {
            int from = 0;
            for (int i = 0; i < p.nTraffic; ++i)
                if (p.TrfCand[i] != nullptr) {
                    const int k = nextEmpty(s, from);
                    if (k < 0)
                        break;
                    putTraffic(p, s.Objs[k], p.TrfCand[i]);
                    p.TrfState[i] = 1;
                }
            s.nTrafficObj += j;
            p.nFree -= j;
        }
    }

    /* 4: road strips uncovered by the motion, and growth */
    if (p.Dir == 0)
        return;
    const int dir0 = p.Dir;
    // Maps direction 1 to 4 to the extent on that side; entry 0 is never a valid direction here.
    const int extOf[5] = {-1, PX, PY, MX, MY};
    int from = 0;
    for (int pass = 0; pass < 4; ++pass) {
        // Starts at the side of the motion and goes round the others: direction 3 gives 3, 4, 1,
        // 2. The leading side is always searched, the rest only to grow.
        const int c = (dir0 - 1 + pass) % 4 + 1;
        double d = 0;
        bool search = pass == 0;
        if (p.nFree >= 0.15 * C && p.Backoff <= 0) {
            const double e = p.OuterExt[extOf[c]], f = p.RoadExt[extOf[c]];
            // The other sides are measured against the leading one, so they do not grow once they
            // are within 1 % of its extent.
            const double g = pass == 0 ? p.OuterExt[PX] : p.RoadExt[extOf[dir0]];
            if (f <= 0.99 * g) {
                d = e - f;
                // With an outer extent of 120 m, a side at 100 m grows by 4 m. At 117 m the whole
                // remaining 3 m are taken, but only if the side is searched anyway because it
                // leads.
                if (f < 0.96 * e) {
                    d = 0.2 * (e - f);
                    search = true;
                }
            }
        }
        if (!search)
            continue;
        double x0 = p.RoadBox[XMIN], x1 = p.RoadBox[XMAX], y0 = p.RoadBox[YMIN], y1 = p.RoadBox[YMAX];
        double far = 0;
        switch (c) {
        case 1: x0 = p.RoadBox[XMAX]; x1 = far = p.RoadBox[XMAX] + d + p.dxSum; break;
        case 2: y0 = p.RoadBox[YMAX]; y1 = far = p.RoadBox[YMAX] + d + p.dySum; break;
        case 3: x1 = p.RoadBox[XMIN]; x0 = far = p.RoadBox[XMIN] + p.dxSum - d; break;
        default: y1 = p.RoadBox[YMIN]; y0 = far = p.RoadBox[YMIN] + p.dySum - d; break;
        }
        // The bounds are sorted because the summed motion can point against the side, which puts
        // the new edge inside the old one.
        const int n = queryRoad(s, p, std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
        const auto moveEdge = [&]() {
            (c == 1 ? p.RoadBox[XMAX] : c == 2 ? p.RoadBox[YMAX] : c == 3 ? p.RoadBox[XMIN] : p.RoadBox[YMIN]) = far;
            extFromBox(s.Pos, p.RoadBox, p.RoadExt);
        };
        if (n == 0) {
            moveEdge();
            p.Backoff = std::max(p.Backoff - 1, 0);
            continue;
        }
        if (n > p.nFree) {
            // Growth then rests until four later searches have fitted, each taking one off the
            // count. Nothing from this strip is placed, and the remaining sides are skipped.
            p.Backoff += 4;
            shrink(s, p.RoadExt, p.RoadBox, s.nRoadObj, p.nFree, s.nRoadObj + n);
            break;
        }
        p.Backoff = std::max(p.Backoff - 1, 0);
        for (int r = 0; r < n; ++r) {
            const int k = nextEmpty(s, from);
            if (k < 0)
                break;
            putRoad(p, s.Objs[k], p.RoadResult.Boxes[r]);
            ++s.nRoadObj;
            --p.nFree;
        }
        moveEdge();
    }
    p.Dir = dir0;
}

} // namespace

double Surrounding_ShrinkFactor(int n, int F, int C, int B)
{
    // The result is 0.9 * (1 - sqrt(A/C) * (1 - sqrt(A/B))). It lies below 0.9 if B exceeds A and
    // falls further the more is wanted; with A = 0 it is exactly 0.9.
    const double A = n + F;
    if (C <= 0 || B <= 0)
        return 0.9;
    return 0.9 * (1 - std::sqrt(A / C) + std::sqrt((A / C) * (A / B)));
}

void Surrounding_BoxCorners(const double pos[3], const double rot[9], int kind, double L, double W, double H,
                            double c[8][3])
{
    const double x0 = kind == 0 ? -L / 2 : 0;
    const double cx[8] = {x0, x0, x0 + L, x0 + L, x0, x0, x0 + L, x0 + L};
    const double cy[8] = {-W / 2, W / 2, W / 2, -W / 2, -W / 2, W / 2, W / 2, -W / 2};
    for (int k = 0; k < 8; k++) {
        const double z = k < 4 ? -H / 2 : H / 2;
        for (int i = 0; i < 3; i++)
            c[k][i] = pos[i] + rot[3 * i] * cx[k] + rot[3 * i + 1] * cy[k] + rot[3 * i + 2] * z;
    }
}

int Surrounding_Init(void)
{
    SurroundingCount = 0;
    return 0;
}

tSurrounding* Surrounding_Get(int frameId, double range, int* index)
{
    if (index != nullptr)
        *index = -1;
    const int group = groupOf(frameId);
    for (size_t i = 0; i < pub.size(); ++i)
        if (pub[i].Group == group) {
            // A wider request rebuilds the whole area at its last position; a narrower one shares
            // it as it is.
            if (range > priv[i].Range) {
                priv[i].Range = range;
                fill(static_cast<int>(i));
            }
            if (index != nullptr)
                *index = static_cast<int>(i);
            return &pub[i];
        }
    /* one area per group at most: the records never move, so the sensors' pointers stay */
    pub.reserve(4);
    priv.reserve(4);
    auto st = std::make_unique<tStore>();
    const int nTraffic = std::max(Traffic.nObjs, 0);
    st->Objs.assign(Surrounding_nSlots, tSurroundingObj{});
    // At least one element, so that data() points at real storage even without traffic.
    st->Cand.assign(std::max(nTraffic, 1), nullptr);
    st->State.assign(std::max(nTraffic, 1), 0);
    st->Boxes.assign(Surrounding_nSlots, nullptr);
    tSurroundingPriv p{};
    p.NextSerial = 1;
    p.Range = range;
    p.Capacity = Surrounding_nSlots;
    p.Group = group;
    p.nTraffic = nTraffic;
    p.TrfCand = st->Cand.data();
    p.TrfState = st->State.data();
    p.RoadResult.Boxes = st->Boxes.data();
    p.RoadList = Env.Road != nullptr ? RoadSensObjListNew(Env.Road, kRoadFlags) : nullptr;
    tSurrounding s{};
    s.Index = static_cast<int>(pub.size());
    s.Group = group;
    s.Capacity = Surrounding_nSlots;
    s.Objs = st->Objs.data();
    pub.push_back(s);
    priv.push_back(p);
    stores.push_back(std::move(st));
    publish();
    const int idx = static_cast<int>(pub.size()) - 1;
    // A new area gets 20 m more than asked for, so a sensor that later asks for slightly more does
    // not force a rebuild: after 100 m, a request for 110 m fits into 120 m.
    priv[idx].Range += 20;
    setRefPos(pub[idx]);
    // Motion is measured from here; left at zero, the first update would take the whole global
    // position for a move.
    std::memcpy(priv[idx].LastPos, pub[idx].Pos, sizeof priv[idx].LastPos);
    fill(idx);
    if (index != nullptr)
        *index = idx;
    return &pub[idx];
}

void Surrounding_Update(int index)
{
    if (index < 0 || index >= SurroundingCount) {
        LogWarnF(EC_Sim, "%s: Called Surrounding_Update() with wrong index", "Surrounding");
        return;
    }
    tSurroundingPriv& p = priv[index];
    // Several sensors share an area and each may ask for an update; only the first call in a cycle
    // does the work.
    if (SimCore.State != SCState_Simulate || p.LastCycle == SimCore.CycleNo)
        return;
    tSurrounding& s = pub[index];
    setRefPos(s);
    p.Dir = 0;
    // Small moves add up until one axis exceeds 0.2 m: steps of 0.03 m reach 0.21 m at the seventh
    // update. The larger sum picks the direction, and the other is kept for later.
    p.dxSum += s.Pos[0] - p.LastPos[0];
    p.dySum += s.Pos[1] - p.LastPos[1];
    const double ax = std::fabs(p.dxSum), ay = std::fabs(p.dySum);
    if (ax > 0.2 && ax > ay) {
        if (p.dxSum > 0) {
            p.Dir = 1;
            // The rear edge follows by the distance moved. The front edge waits for maintain,
            // which has to search the new strip before the box may cover it.
            p.RoadBox[XMIN] += ax;
        } else {
            p.Dir = 3;
            p.RoadBox[XMAX] -= ax;
        }
        extFromBox(s.Pos, p.RoadBox, p.RoadExt);
    } else if (ay > 0.2 && ay > ax) {
        if (p.dySum > 0) {
            p.Dir = 2;
            p.RoadBox[YMIN] += ay;
        } else {
            p.Dir = 4;
            p.RoadBox[YMAX] -= ay;
        }
        extFromBox(s.Pos, p.RoadBox, p.RoadExt);
    }
    // Traffic moves by itself, so its box is centred anew in every update and not only when a
    // direction is set.
    boxAround(s.Pos, p.TrfExt, p.TrfBox);
    const int dir = p.Dir;
    maintain(index);
    // Cleared only after maintain, which still needs the sum to place the new edge.
    if (dir == 1 || dir == 3)
        p.dxSum = 0;
    else if (dir == 2 || dir == 4)
        p.dySum = 0;
    std::memcpy(p.LastPos, s.Pos, sizeof p.LastPos);
    p.LastCycle = SimCore.CycleNo;
}

int Surrounding_Delete(void)
{
    // The road lists have to go before the records, which hold the only pointers to them. Area
    // pointers that sensors got from Surrounding_Get are invalid after this.
    for (tSurroundingPriv& p : priv)
        RoadSensObjListDelete(p.RoadList);
    pub.clear();
    priv.clear();
    stores.clear();
    publish();
    return 0;
}
