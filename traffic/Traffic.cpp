/*
 * The traffic module: the module globals and the object records, the phases the application
 * calls, the objects' quantities, the animation messages and the look-ups.
 *
 * Design notes.
 * - The two object arrays (public and private records, same index) start with room for 10 and
 *   only grow, by doubling, in Traffic_New; they persist between test runs.
 * - Lifecycle of a test run: Traffic_New (frees the previous run, reads the objects in two
 *   passes, declares their quantities, places them, publishes them) -> Traffic_Calc and
 *   Traffic_CalcLights every cycle -> Traffic_Delete (Traffic_Free with keep: names, kinds, states
 *   and poses stay and their quantities keep showing them) -> the next Traffic_New.
 * - Quantities are named by object name. Before a record is cleared its quantities are declared
 *   again over the dummy records (Traffic_DeclObjQuants with dummy set), so the dictionary never
 *   points into freed or reused memory and two objects of one name share one set.
 * - Boundary points, link info and route windows are only kept when an object-by-lane sensor,
 *   a driver manoeuvre on the ego route or an autonomous driver needs them (BoundActive).
 */
#include "traffic/Traffic.h"
#include "traffic/PathST.h"
#include "traffic/TrafficInt.h"
#include "platform/Platform.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/DrivManRecord.h"
#include "records/EnvRecord.h"
#include "traffic/Lights.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/RTExpr.h"
#include "road/Road.h"
#include "road/eval/roadEval.h"
#include "comm/AnimPublish.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Two globals that differ only in case carry the module's state. Traffic holds the object count
// and the Freeze and TimeOffset quantities, while traffic holds the record arrays, the block
// region and the options read at the start. Traffic_New fills both, the cycle calls walk the
// objects by index, and Traffic_Free empties the records again. One index i addresses the same
// object in Objs, ObjsPriv, Motions, Bounds and Drivers.
tTraffic Traffic = {};
tTrafficPriv traffic = {};

namespace {
// Null means no coupling: Traffic_Calc then skips the call and Traffic_New warns when a SimNet id
// is set. It lives outside traffic, so Traffic_Init leaves a registered function in place.
tTrafficCouplingFunc trafficCoupling = nullptr;   /* Traffic_SetCoupling */
}

void Traffic_SetCoupling(tTrafficCouplingFunc fn)
{
    trafficCoupling = fn;
}

namespace {

/* targets of the quantities of objects that no longer exist */
tTrafficObj dummyObj;
tTrafficObjPriv dummyPriv;
// Besides removed objects, a live object without a motion record also has its motion quantities
// pointed here, so they exist in the dictionary for it too.
tTrafficMotion dummyMotion;

// Set to the object count once the whole declaring loop is through, and back to 0 by Traffic_Free
// without keep. Traffic_Free redirects just the indices below it, so a start that fails before the
// declarations leaves the dictionary alone.
int nQuantObjs = 0;   /* objects whose quantities point into their records */

// Shows lane id -1 rather than a valid-looking lane for objects that are gone. It has to be
// repeated after each reset of dummyObj.
void setDummyLanes(void)
{
    dummyObj.LaneAct.LaneId = dummyObj.LaneOnLeft.LaneId = dummyObj.LaneOnRight.LaneId = -1;
}

/* the lines a cycle touches, as the records' comments say */
static_assert(offsetof(tTrafficObj, State) % 64 == 0 &&
                  offsetof(tTrafficObj, t) + sizeof(double[3]) <= offsetof(tTrafficObj, State) + 2 * 64 &&
                  offsetof(tTrafficObj, GCS) + sizeof(double[3]) <= offsetof(tTrafficObj, State) + 6 * 64,
              "an object's per-cycle fields in six cache lines, the first pass's in two");
static_assert(offsetof(tTrafficObjPriv, OffsCount) + sizeof(int32_t) <= 64, "an interpolating cycle's reads in one line");
static_assert(offsetof(tTrafficPathSel, DynPath) + sizeof(void*) <= 64 && offsetof(tTrafficObjPriv, PathSel) % 64 == 0,
              "the path selection's per-cycle fields in one line");
static_assert(offsetof(tTrafficPathSel, WinV) + sizeof(double) <= 128 &&
                  offsetof(tTrafficPathSel, DynPathIds) >= 64,
              "the route window's ids and its last inputs in the selection's second line");
static_assert(offsetof(tTrafficMotion, Standing) < 64 && offsetof(tTrafficMotion, Snap[1]) % 64 == 0 &&
                  offsetof(tTrafficMotion, Grad) == offsetof(tTrafficMotion, Snap) + 2 * sizeof(tTrafficKinSnap),
              "an interpolating cycle's motion reads in seven lines");
static_assert(offsetof(tTrafficMan, aAuto) + sizeof(double) <= 64 && offsetof(tTrafficMan, LongSup) == 64,
              "what every update reads of its manoeuvre in the record's first line, then the superimposed kinds");
// A point record is 96 bytes, one and a half lines, so successive points begin alternately 0 and
// 32 bytes into their line pattern. With P at most 4 bytes into the line, its 28 bytes end by byte
// 32 for one point and by byte 64 for the next, so neither crosses a line.
static_assert(offsetof(tTrafficBoundInfo, Radius) == 128 && sizeof(tTrafficBoundInfo::Pnt[0]) == 96 &&
                  (offsetof(tTrafficBoundInfo, Pnt[0].P) % 64) + 28 <= 32,
              "a boundary record's per-cycle fields: two lines and one line a point");

// The five arrays are parts of one mapping, so they are unmapped by the first pointer and cleared
// together. With nAlloc at 0 the look-ups and the loop of Traffic_Free find no record. What the
// records own is not released here, which is why Traffic_Cleanup runs Traffic_Free first.
void freeObjs()
{
    Plat_MemUnmap(traffic.Objs, traffic.ObjsBytes);
    traffic.Objs = nullptr;
    traffic.ObjsPriv = nullptr;
    traffic.Motions = nullptr;
    traffic.Bounds = nullptr;
    traffic.Drivers = nullptr;
    traffic.ObjsBytes = 0;
    traffic.nAlloc = 0;
}

/* The object records, their private parts and their motion, boundary and driver records for n
 * slots in one zeroed region, each array on a line. From one huge page on the region is made of
 * whole ones: the passes over 1000 objects touch these arrays every cycle, and on small pages
 * each object's records took translations of their own. */
static_assert(sizeof(tTrafficObj) % 64 == 0 && sizeof(tTrafficObjPriv) % 64 == 0 && alignof(tTrafficMotion) == 64 &&
                  alignof(tTrafficBoundInfo) == 64 && alignof(tAutoDrv) == 64,
              "each array of the objects' region starts on a line");

// Drops the old region before mapping the new one and copies nothing, so whatever the old records
// owned has to be released by the caller beforehand. On failure the pointers stay null and nAlloc
// stays 0.
bool allocObjs(int n)
{
    freeObjs();
    const size_t nObj = static_cast<size_t>(n > 0 ? n : 1);
    const size_t bObj = nObj * sizeof(tTrafficObj), bPriv = nObj * sizeof(tTrafficObjPriv);
    const size_t bMotion = nObj * sizeof(tTrafficMotion), bBound = nObj * sizeof(tTrafficBoundInfo);
    const size_t bytes = bObj + bPriv + bMotion + bBound + nObj * sizeof(tAutoDrv);
    const size_t huge = Plat_MemHugeBytes();
    // Rounds up to whole huge pages once one page is reached. With pages of 2 MiB, 5 MiB of
    // records give 3 pages, so 6 MiB are mapped, while 1 MiB is mapped as it is. The mapped size,
    // not the sum, is kept for the unmapping.
    const size_t mapped = bytes >= huge ? (bytes + huge - 1) / huge * huge : bytes;
    auto* base = static_cast<char*>(Plat_MemMap(mapped));
    if (!base)
        return false;
    /* zero-filled records, as the calloc'd arrays were */
    traffic.Objs = reinterpret_cast<tTrafficObj*>(base);
    // Each offset is the sum of the sizes of the arrays before it, in the order used for the total
    // above. A new array needs its size in both places, and an element size that is a multiple of
    // 64 if another array follows it.
    traffic.ObjsPriv = reinterpret_cast<tTrafficObjPriv*>(base + bObj);
    traffic.Motions = reinterpret_cast<tTrafficMotion*>(base + bObj + bPriv);
    traffic.Bounds = reinterpret_cast<tTrafficBoundInfo*>(base + bObj + bPriv + bMotion);
    traffic.Drivers = reinterpret_cast<tAutoDrv*>(base + bObj + bPriv + bMotion + bBound);
    traffic.ObjsBytes = mapped;
    traffic.nAlloc = n;
    return true;
}

// Must run when no record holds a block any more. Once Blocks is null, Traffic_BlockOwns answers
// false for every pointer, and a block still in use would then be handed to free().
void freeBlocks()
{
    Plat_MemUnmap(traffic.Blocks, traffic.BlocksBytes);
    traffic.Blocks = nullptr;
    traffic.BlocksBytes = traffic.BlocksUsed = 0;
}

/* Room for an object's blocks: its path's and its six corners' road handles and a horizon of the
 * most points with every field (about 57 kB); the ego's parts share one object's room. Only what
 * the run uses is ever touched, so the rest of the range costs no memory. */
constexpr size_t BlockBytesPerObj = size_t{64} << 10;
/* From this count on the blocks (about 22 kB an autonomous object, a few kB another) fill whole
 * huge pages; the blocks of fewer objects stay on the heap, whose small pages they would not
 * outgrow, instead of holding a huge page for a few of them. */
constexpr int BlockRegionFrom = 128;

void reserveBlocks(int n)
{
    freeBlocks();
    if (n < BlockRegionFrom)
        return;
    const size_t huge = Plat_MemHugeBytes();
    // One share more than there are objects, for the ego's parts. For 1000 objects this is 1001 *
    // 64 KiB, about 62.6 MiB, which becomes 32 pages or 64 MiB with huge pages of 2 MiB.
    const size_t bytes = (static_cast<size_t>(n) + 1) * BlockBytesPerObj;
    const size_t mapped = (bytes + huge - 1) / huge * huge;
    /* without it every block comes from the heap, as it did */
    if ((traffic.Blocks = static_cast<char*>(Plat_MemMap(mapped))) != nullptr)
        traffic.BlocksBytes = mapped;
}

// Writes v as a 4-byte float with the most significant byte first, whatever the byte order of the
// host: 1.0 has the bits 0x3F800000 and gives 3F 80 00 00. The bits are taken with memcpy because
// reading a float through an integer pointer is undefined in C++. Precision beyond a float is
// lost.
void putF(uint8_t* p, double v)
{
    const float f = static_cast<float>(v);
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    p[0] = static_cast<uint8_t>(u >> 24);
    p[1] = static_cast<uint8_t>(u >> 16);
    p[2] = static_cast<uint8_t>(u >> 8);
    p[3] = static_cast<uint8_t>(u);
}

// Releases what a motion record owns and empties it for reuse. The members of each manoeuvre go
// before the array that holds them. A null record is accepted, as objects without motion have
// none.
void freeMotion(tTrafficMotion* m)
{
    if (!m)
        return;
    // nMan may already be set while the array is still null, for instance after a failed read,
    // hence the second condition.
    for (int k = 0; k < m->nMan && m->Man; k++) {
        UDF_Delete(m->Man[k].EndCond);
        PathST_Delete(&m->Man[k].PathST);
        std::free(m->Man[k].Buffer);
    }
    // The array may lie in the block region or on the heap, and a plain free() would be wrong for
    // the first case.
    Traffic_BlockFree(m->Man);
    UDF_Delete(m->StartCond);
    RoadDeleteEvalHandle(m->MarkerHandle);
    std::free(m->Ball);
    /* the record is the object's slot of traffic.Motions */
    *m = tTrafficMotion{};
}

// Tells Traffic_New whether the ego needs boundary points for its own manoeuvres. It looks at the
// keys DrivMan.<i>.LongDyn and stops at the first match.
bool anyDriverManoeuvre(tInfo* inf)
{
    /* beyond the limit the manoeuvre reader refuses the run */
    const int n = std::min(iGetIntDef(inf, "DrivMan.nDMan", 0), static_cast<int>(DRIVMAN_MAX_MAN));
    for (int i = 0; i < n; i++) {
        char key[64];
        std::snprintf(key, sizeof key, "DrivMan.%d.LongDyn", i);
        const char* v = iGetStringDef(inf, key, "");
        // Compares just the first six characters, so a value with parameters after the keyword,
        // such as "Driver 1 0", counts as well.
        if (v && std::strncmp(v, "Driver", 6) == 0)
            return true;
    }
    return false;
}

// Formats the manoeuvre's end limit as one tab-terminated column of the listing. A kind without a
// text gives a lone tab, which keeps the later columns in place. The function returns the caller's
// buffer so that it can stand directly among the arguments of Log; the two functions after it work
// the same way.
const char* manLimitText(const tTrafficMan& m, char* buf, size_t n)
{
    switch (m.LimitKind) {
    case TrfMan_Limit_t: std::snprintf(buf, n, "t=%g\t", m.LimitValue); break;
    case TrfMan_Limit_tAbs: std::snprintf(buf, n, "t_abs=%g\t", m.LimitValue); break;
    case TrfMan_Limit_s: std::snprintf(buf, n, "s=%g\t", m.LimitValue); break;
    case TrfMan_Limit_sAbs: std::snprintf(buf, n, "s_abs=%g\t", m.LimitValue); break;
    default: std::snprintf(buf, n, "\t"); break;
    }
    return buf;
}

const char* manLongText(const tTrafficMan& m, char* buf, size_t n)
{
    switch (m.LongDyn) {
    case TrfMan_Long_a: std::snprintf(buf, n, "a=%g\t", m.aMan); break;
    case TrfMan_Long_aUser: std::snprintf(buf, n, "aUser\t"); break;
    case TrfMan_Long_v: std::snprintf(buf, n, "v=%g\t", m.vTrg); break;
    case TrfMan_Long_s: std::snprintf(buf, n, "s=%g\t", m.sTrg); break;
    case TrfMan_Long_sAbs: std::snprintf(buf, n, "s_abs=%g\t", m.sTrg); break;
    default: std::snprintf(buf, n, "\t"); break;
    }
    return buf;
}

const char* manLatText(const tTrafficMan& m, char* buf, size_t n)
{
    switch (m.LatDyn) {
    case TrfMan_Lat_y: std::snprintf(buf, n, "y=%g\t", m.yTrg); break;
    case TrfMan_Lat_yAbs: std::snprintf(buf, n, "y_abs=%g\t", m.yTrg); break;
    default: std::snprintf(buf, n, "\t"); break;
    }
    return buf;
}

// Serves both the longitudinal and the lateral superimposed motion. For a sinus the amplitude
// comes first and omega second, and for another kind the column stays empty.
const char* supText(int kind, double amp, double omega, char* buf, size_t n)
{
    if (kind == TrfMan_Sup_sinus)
        std::snprintf(buf, n, "sin=%g %g\t", amp, omega);
    else
        std::snprintf(buf, n, "\t");
    return buf;
}

// Runs at the end of Traffic_New, after the start poses are set, so the position and speed printed
// are those at which the objects begin.
void printListing(void)
{
    // 180 / pi, as the orientations are kept in radians: 1.5708 prints as about 90.
    constexpr double Deg = 57.29577951;
    Log("Traffic.N =\t%d\n", Traffic.nObjs);
    for (int i = 0; i < Traffic.nObjs; i++) {
        const tTrafficObj& o = traffic.Objs[i];
        const tTrafficMotion* m = traffic.ObjsPriv[i].Motion;
        Log("Object No. %d: %s\n", i, o.Name);
        Log("  Info: %s\n", o.Info);
        Log("  Basics: %gx%gx%gm  zOff= %gm  lOff= %g m\n", o.Width, o.Height, o.Length, o.zOff, o.lOff);
        Log("  Init: s/y Road= (%g; %g)m  x/y/z= (%g; %g; %g)m  v=%gm/s\n", o.sRoadInit, o.tRoadInit, o.t[0],
            o.t[1], o.t[2], o.LongVel);
        Log("  Orientation: %g %g %g deg\n", o.rInit[0] * Deg, o.rInit[1] * Deg, o.rInit[2] * Deg);
        if (m) {
            Log("  Manoevers: n=%d\n", m->nMan);
            for (int k = 0; k < m->nMan && m->Man; k++) {
                const tTrafficMan& man = m->Man[k];
                // One buffer per column, because all five texts are built before Log reads any of
                // them; a shared buffer would show the last text five times.
                char a[64], b[64], c[64], d[64], e[64];
                Log("%s%s%s%s%s\n", manLimitText(man, a, sizeof a), manLongText(man, b, sizeof b),
                    manLatText(man, c, sizeof c), supText(man.LongSup.Kind, man.LongSup.Amp, man.LongSup.Omega, d, sizeof d),
                    supText(man.LatSup.Kind, man.LatSup.Amp, man.LatSup.Omega, e, sizeof e));
            }
        }
        Log("\n");
    }
}

/* The optional "Traffic-Motion" values: name, unit, member. */
struct tMotionQuant {
    const char* Name;
    const char* Unit;
    // Byte offset of the member inside tTrafficMotionQuants. Keeping an offset and not a pointer
    // lets one table serve the records of all objects and the dummy record.
    size_t Off;
};
// The field must be a double: motionField hands out the offset as a double pointer and the
// compiler cannot check the type through the table.
#define MQ(name, unit, field) {name, unit, offsetof(tTrafficMotionQuants, field)}
const tMotionQuant motionQuants[] = {
    MQ("Radius", "m", Radius), MQ("Curvature", "1/m", Curvature), MQ("ay", "m/s^2", ay),
    MQ("SteerAng_I", "rad", SteerAng_I), MQ("SteerAng_PC", "rad", SteerAng_PC),
    MQ("SteerAng_CAng", "rad", SteerAng_CAng), MQ("BetaAng", "rad", BetaAng), MQ("CourseAng", "rad", CourseAng),
    MQ("SteerVel", "rad/s", SteerVel), MQ("CoM.v", "m/s", CoM_v), MQ("CoM.sRoad", "m", CoM_sRoad),
    MQ("CoM.tRoad", "m", CoM_tRoad), MQ("Course.vLong", "m/s", Course_vLong), MQ("Course.vLat", "m/s", Course_vLat),
    MQ("Course.tRoad_corr", "m", Course_tRoad_corr), MQ("Course.rz_corr", "rad", Course_rz_corr),
    MQ("Course.rz_corr_I", "rad", Course_rz_corr_I), MQ("Course.rz_corr_PC", "rad", Course_rz_corr_PC),
    MQ("Marker.sRoad", "m", Marker_sRoad), MQ("Marker.tRoad", "m", Marker_tRoad),
    MQ("Marker.yDiff", "m", Marker_yDiff), MQ("Marker.yDiff_off", "m", Marker_yDiff_off),
    MQ("Marker.CourseAng", "rad", Marker_CourseAng), MQ("PathST.sRoad_trg_CoM", "m", PathST_sRoad_trg_CoM),
    MQ("PathST.sRoad_trg_RA", "m", PathST_sRoad_trg_RA), MQ("PathST.tRoad_trg_RA", "m", PathST_tRoad_trg_RA),
    MQ("PathST.YawAng_trg", "rad", PathST_YawAng_trg), MQ("PathST.LongVel_RA", "m/s", PathST_LongVel_RA),
    MQ("RollVel", "rad/s", RollVel), MQ("PitchVel", "rad/s", PitchVel), MQ("sCtrl.fac", "", sCtrl_fac),
    MQ("sCtrl.fac_vst", "", sCtrl_fac_vst), MQ("sCtrl.fac_I", "", sCtrl_fac_I), MQ("sCtrl.v_trg", "m/s", sCtrl_v_trg),
    MQ("sCtrl.s_trg", "m", sCtrl_s_trg), MQ("sCtrl.x_diff", "", sCtrl_x_diff),
};
#undef MQ

// Steps through a char pointer because the offset counts bytes, not doubles. Only offsets produced
// by MQ are meaningful here.
double* motionField(tTrafficMotionQuants& q, size_t off)
{
    return reinterpret_cast<double*>(reinterpret_cast<char*>(&q) + off);
}

// idAndSide is false for the actual lane, whose LaneId and isRight Traffic_DeclObjQuants has
// already declared for each movable object. The lanes on the left and right get theirs here.
void declLane(tDDictPrefix* pfx, tLaneInfo& l, bool idAndSide)
{
    if (idAndSide) {
        DDefInt(pfx, "LaneId", "", &l.LaneId, DVA_None);
        DDefInt(pfx, "isRight", "", &l.isRight, DVA_None);
    }
    DDefInt(pfx, "Type", "", &l.Type, DVA_None);
    DDefDouble4(pfx, "Width", "m", &l.Width, DVA_None);
    DDefDouble4(pfx, "tMidLane", "m", &l.tMidLane, DVA_None);
}

} // namespace

// Brings the module to its empty state with room for the first objects. The regions are released
// before the globals are zeroed, because zeroing first would lose the addresses needed for the
// unmapping. Returns 0, or -1 when the memory is not available.
int Traffic_Init(void)
{
    freeObjs();
    freeBlocks();
    Traffic = tTraffic{};
    traffic = tTrafficPriv{};
    nQuantObjs = 0;
    dummyObj = tTrafficObj{};
    dummyPriv = tTrafficObjPriv{};
    dummyMotion = tTrafficMotion{};
    // Has to follow the reset of dummyObj, which would overwrite the lane ids again.
    setDummyLanes();
    if (!allocObjs(10)) {
        LogErrF(EC_Init, "Traffic: failed to allocate memory for traffic objects");
        return -1;
    }
    return 0;
}

// Points the quantities of object i at a target chosen by the two flags. With dummy 0 they point
// into its own records. With dummy 1 and real 1 the pose stays with the object and the rest goes
// to the dummies; with dummy 1 and real 0 the pose goes there too. Name, kind, lights and driver
// are read from the records, so a redirecting call must come before these are cleared.
void Traffic_DeclObjQuants(int i, int real, int dummy)
{
    tTrafficObj& o = traffic.Objs[i];
    tTrafficObjPriv& p = traffic.ObjsPriv[i];
    // Such an object takes part in the traffic without any quantities, so there is nothing to
    // redirect later either.
    if (o.ObjectKind == TrfObjKind_StatNoName)
        return;
    tTrafficObj& q = dummy ? dummyObj : o;                 /* most quantities */
    tTrafficObj& pose = dummy && !real ? dummyObj : o;     /* State, t, r, tRoad, sRoad */
    tTrafficObjPriv& qp = dummy ? dummyPriv : p;
    tTrafficMotion& qm = dummy || !p.Motion ? dummyMotion : *p.Motion;

    const std::string prefix = std::string("Traffic.") + o.Name + ".";
    tDDictPrefix* pfx = DDictPrefixNew("%s", prefix.c_str());
    DDefStates(DDefInt(pfx, "DetectLevel", "", &q.DetectLevel, DVA_IO_Out), 3, 0);
    DDefDouble4(pfx, "sRoad", "m", &pose.sRoad, DVA_IO_In);
    const bool movable = o.ObjectKind == TrfObjKind_Movable;
    // An object that cannot move shows just DetectLevel and sRoad, unless the option asks for the
    // larger set with state and pose.
    if (movable || traffic.StatObjOldQuants) {
        DDefStates(DDefInt(pfx, "State", "", &pose.State, DVA_IO_In), 4, 0);
        DDefVecDouble4NoDot(pfx, "t", "m", pose.t, DVA_IO_In);
        DDefVecDouble4NoDot(pfx, "r", "rad", pose.r, DVA_IO_In);
        DDefDouble4(pfx, "tRoad", "m", &pose.tRoad, DVA_IO_In);
    }
    if (movable) {
        DDefDouble4(pfx, "t2Ref", "m", &q.t2Ref, DVA_None);
        DDefDouble4(pfx, "Distance", "m", &q.Distance, DVA_None);
        DDefDouble4(pfx, "LongVel", "m/s", &q.LongVel, DVA_IO_In);
        DDefDouble4(pfx, "LongAcc", "m/s^2", &q.LongAcc, DVA_IO_In);
        DDefDouble4(pfx, "LatVel", "m/s", &q.LatVel, DVA_None);
        DDefVecDouble4(pfx, "a_1", "m/s^2", q.a_1, DVA_None);
        DDefVecDouble4(pfx, "a_0", "m/s^2", q.a_0, DVA_None);
        DDefVecDouble4(pfx, "v_1", "m/s", q.v_1, DVA_None);
        DDefVecDouble4(pfx, "v_0", "m/s", q.v_0, DVA_None);
        DDefDouble4(pfx, "rxv", "rad/s", &q.rv[0], DVA_None);
        DDefDouble4(pfx, "ryv", "rad/s", &q.rv[1], DVA_None);
        DDefDouble4(pfx, "rzv", "rad/s", &q.rv[2], DVA_None);
        DDefDouble4(pfx, "SteerAng", "rad", &qm.SteerAng, DVA_None);
        DDefDouble4(pfx, "Roll_X", "rad", &qm.Roll_X, DVA_None);
        DDefDouble4(pfx, "Pitch_X", "rad", &qm.Pitch_X, DVA_None);
        DDefInt(pfx, "ManNo", "", &qm.ManNo, DVA_IO_In);
        DDefDouble4(pfx, "s2nextJunc", "m", &q.s2nextJunc, DVA_None);
        DDefDouble4(pfx, "s2lastJunc", "m", &q.s2lastJunc, DVA_None);
        DDefInt(pfx, "LinkObjId", "", &q.LinkObjId, DVA_None);
        DDefInt(pfx, "JuncObjId", "", &q.JuncObjId, DVA_None);
        DDefInt(pfx, "nextJuncObjId", "", &q.nextJuncObjId, DVA_None);
        DDefStates(DDefInt(pfx, "onJunction", "", &q.onJunction, DVA_None), 2, 0);
        DDefInt(pfx, "Lane.Act.LaneId", "", &q.LaneAct.LaneId, DVA_None);
        DDefInt(pfx, "Lane.Act.isRight", "", &q.LaneAct.isRight, DVA_None);
        if (traffic.GCSActive) {
            DDefDouble(pfx, "GCS.Long", "rad", &q.GCS[0], DVA_None);
            DDefDouble(pfx, "GCS.Lat", "rad", &q.GCS[1], DVA_None);
            DDefDouble4(pfx, "GCS.Elev", "m", &q.GCS[2], DVA_None);
        }
        if (traffic.CalcGlobalSearchCalls)
            DDefInt(pfx, "nGSCalls", "", &qp.PathSel.nGSCalls, DVA_None);
        // The larger groups are declared only on request in the simulation parameters. They follow
        // the same q, qp and qm as the basic ones, so a redirecting call moves them along as long
        // as the request is unchanged.
        if (SimParam_IsAddQuant("Traffic-Motion")) {
            DDefVecDouble4(pfx, "omega_0", "rad/s", q.omega_0, DVA_None);
            for (const tMotionQuant& mq : motionQuants)
                DDefDouble4(pfx, mq.Name, mq.Unit, motionField(qm.Q, mq.Off), DVA_None);
            DDefVecDouble4(pfx, "CoM.t_0", "m", qm.Q.CoM_t_0, DVA_None);
            DDefVecDouble4(pfx, "CoM.v_0", "m/s", qm.Q.CoM_v_0, DVA_None);
        }
        if (SimParam_IsAddQuant("Traffic-DynPath")) {
            DDefInt(pfx, "DynPath.N", "", &qp.PathSel.nDynPath, DVA_None);
            for (int k = 0; k < TRAFFIC_MAX_DYNPATH; k++) {
                char n[32];
                std::snprintf(n, sizeof n, "DynPath.ObjId_%d", k);
                DDefInt(pfx, n, "", &qp.PathSel.DynPathIds[k], DVA_None);
            }
        }
        if (SimParam_IsAddQuant("Traffic-Lane")) {
            // Replaces the prefix for the names that follow. The object's plain prefix is gone
            // from pfx afterwards, so a quantity directly below the object's name has to be
            // declared above this block.
            DDictPrefixSet(pfx, "%sLane.Act.", prefix.c_str());
            declLane(pfx, q.LaneAct, false);
            DDictPrefixSet(pfx, "%sLane.OnLeft.", prefix.c_str());
            declLane(pfx, q.LaneOnLeft, true);
            DDictPrefixSet(pfx, "%sLane.OnRight.", prefix.c_str());
            declLane(pfx, q.LaneOnRight, true);
        }
    }
    DDictPrefixDelete(pfx);
    if (p.Lights) {
        Lights_DeclMask(p.Lights, prefix.c_str(), dummy, DVA_None);
        // The mask is declared for any object with lights, the custom, switch and brake or reverse
        // quantities only when Lighting is set as well.
        if (p.Lighting) {
            Lights_DeclCustom(p.Lights, prefix.c_str(), dummy, DVA_DM);
            Lights_DeclSwitches(p.Lights, prefix.c_str(), dummy, DVA_DM);
            Lights_DeclBrakeReverse(p.Lights, prefix.c_str(), dummy, DVA_DM);
        }
    }
    if (p.AutoDrv)
        AutoDrv_DeclQuants(i, dummy);
}

// Hands out the region from front to back, with no way to return a single block. The size is
// rounded up to whole 64-byte lines, so 100 bytes take 128 and the next block begins on a line
// again. Null means no region or no room left, and the callers shown here then turn to the heap.
void* Traffic_BlockAlloc(size_t bytes)
{
    const size_t size = (bytes + 63) / 64 * 64;
    // Compares with the room left instead of adding to BlocksUsed. The subtraction cannot wrap,
    // since BlocksUsed grows only by sizes that passed this test.
    if (!traffic.Blocks || size > traffic.BlocksBytes - traffic.BlocksUsed)
        return nullptr;
    void* p = traffic.Blocks + traffic.BlocksUsed;
    traffic.BlocksUsed += size;
    return p;
}

// Zeroed memory from the region or, failing that, from the heap; Traffic_BlockFree releases
// either. A block is not cleared here: the region is mapped zero-filled and no part of it is
// handed out twice before freeBlocks.
void* Traffic_BlockCalloc(size_t n, size_t size)
{
    // Refuses a product that would wrap around and yield a block far too small. The test of n
    // avoids a division by zero.
    if (n != 0 && size > SIZE_MAX / n)
        return nullptr;
    if (void* p = Traffic_BlockAlloc(n * size))
        return p;
    return std::calloc(n, size);
}

// Leaves a block of the region alone, as its space comes back with the whole region in freeBlocks.
// Null lies outside the region and reaches free(), which ignores it.
void Traffic_BlockFree(void* p)
{
    if (!Traffic_BlockOwns(p))
        std::free(p);
}

// The address alone tells where memory came from, so no record needs a flag for it. The answer
// holds only while the region is mapped.
bool Traffic_BlockOwns(const void* p)
{
    const auto* c = static_cast<const char*>(p);
    return traffic.Blocks && c >= traffic.Blocks && c < traffic.Blocks + traffic.BlocksBytes;
}

// Builds the handle inside a block when there is room and lets the road library allocate it
// otherwise. Handles from here go back through Traffic_RoadHandleDelete, which can tell the two
// cases apart.
tRoadEvalHandle* Traffic_RoadHandleNew(tRoad* road, int bumpMask, int outFlags, const char* owner)
{
    if (void* mem = Traffic_BlockAlloc(sizeof(tRoadEvalHandle)))
        return RoadInitEvalHandle(mem, road, bumpMask, outFlags, owner);
    return RoadNewEvalHandle(road, bumpMask, outFlags, owner);
}

void Traffic_RoadHandleDelete(tRoadEvalHandle* h)
{
    // A handle in the region is only ended, since its memory is not the road library's to free.
    // Any other pointer, null included, goes to RoadDeleteEvalHandle.
    if (Traffic_BlockOwns(h))
        RoadEndEvalHandle(h);
    else
        RoadDeleteEvalHandle(h);
}

// Sets up the boundary record of one body: in the given slot for a traffic object, on the heap for
// an ego part, which passes no slot. traffic.nPathMax must be set before, as it sizes the
// per-point arrays. On failure what has been built so far is released and null is returned, so the
// caller has nothing to undo.
tTrafficBoundInfo* Traffic_BoundInfoNew(int objId, tRoad* road, double xRear, double length, double width,
                                        double height, double radius, const char* name, tTrafficBoundInfo* slot)
{
    tTrafficBoundInfo* b = slot;
    if (b) {
        *b = tTrafficBoundInfo{};
        // Set before anything can fail, because Traffic_BoundInfoDelete decides by it between
        // emptying the slot and freeing the record. A slot is part of the objects' region and must
        // not reach free().
        b->InSlot = 1;
    } else if (!(b = Traffic_CallocAligned<tTrafficBoundInfo>(1))) {
        LogErrF(EC_Init, "%s: failed to allocate memory for boundary info", name);
        return nullptr;
    }
    b->ObjId = objId;
    // From a length of 6 on, six points are used instead of four: a body of 5.9 gets 4 and one of
    // 6.0 gets 6.
    b->nPnts = length >= 6 ? 6 : 4;
    b->xRear = xRear;
    b->Length = length;
    b->Height = height;
    b->HalfWidth = width / 2;
    b->Radius = radius;
    for (int k = 0; k < b->nPnts; k++) {
        b->Pnt[k].Handle = Traffic_RoadHandleNew(road, 0, 1542, nullptr);
        if (!b->Pnt[k].Handle) {
            LogErrF(EC_Init, "%s: failed to get road handle for boundary info", name);
            Traffic_BoundInfoDelete(b);
            return nullptr;
        }
        b->OnPath[k].OnPath = static_cast<tTrafficBoundPntPath*>(
            std::calloc(static_cast<size_t>(traffic.nPathMax > 0 ? traffic.nPathMax : 1), sizeof(tTrafficBoundPntPath)));
        if (!b->OnPath[k].OnPath) {
            LogErrF(EC_Init, "%s: failed to allocate memory for bound point info on paths", name);
            Traffic_BoundInfoDelete(b);
            return nullptr;
        }
        /* the drivers map a point onto a path only on a junction */
        if (road && RoadGetJunctionCount(road) > 0) {
            // Left null on a road without junctions, so code that uses Drv has to allow for that.
            b->OnPath[k].Drv = static_cast<tTrafficBoundDrvPath*>(
                std::calloc(TRAFFIC_MAX_DRVPATHS, sizeof(tTrafficBoundDrvPath)));
            if (!b->OnPath[k].Drv) {
                LogErrF(EC_Init, "%s: failed to allocate memory for bound point info on paths", name);
                Traffic_BoundInfoDelete(b);
                return nullptr;
            }
        }
    }
    return b;
}

// Also takes a half-built record: it walks the whole arrays rather than nPnts, and places not
// filled hold null pointers. The points' handles and path arrays go before the record that refers
// to them.
void Traffic_BoundInfoDelete(tTrafficBoundInfo* b)
{
    if (!b)
        return;
    for (auto& p : b->Pnt)
        Traffic_RoadHandleDelete(p.Handle);
    for (auto& c : b->OnPath) {
        std::free(c.OnPath);
        std::free(c.Drv);
    }
    if (b->InSlot)
        *b = tTrafficBoundInfo{};
    else
        std::free(b);
}

// Gives a handle with route routeIdx already selected, along its path when follow is set. It comes
// from the road library directly and not from the block region, hence the plain delete on the
// failing branch. The caller owns the handle; null follows a logged error.
tRoadEvalHandle* Traffic_AutoRoadHandleNew(tRoad* road, int routeIdx, int follow, int flags, const char* name)
{
    tRoadEvalHandle* h = RoadNewEvalHandle(road, 0, flags, nullptr);
    if (!h) {
        LogErrF(EC_Init, follow ? "Auto. Traffic: failed to get road handle for %s on path"
                                : "Auto. Traffic: failed to get road handle for %s on route",
                name);
        return nullptr;
    }
    if (RoadRouteSelectByIdx(h, routeIdx, follow) != 0) {
        LogErrF(EC_Init, follow ? "Auto. Traffic: failed to select path for %s" : "Auto. Traffic: failed to select route for %s",
                name);
        RoadDeleteEvalHandle(h);
        return nullptr;
    }
    return h;
}

// Releases everything a run has built. The arrays themselves stay mapped for the next run. With
// keep nonzero the object count stays as well, so the look-ups by index, id and name go on working
// between runs.
void Traffic_Free(int keep)
{
    // Both limits are needed: Traffic_New sets nObjs before it enlarges the arrays, so a start
    // that fails in between, for instance for want of a road, gets here with nObjs above nAlloc.
    for (int i = 0; i < Traffic.nObjs && i < traffic.nAlloc; i++) {
        tTrafficObj& o = traffic.Objs[i];
        tTrafficObjPriv& p = traffic.ObjsPriv[i];
        // First of all steps, while the name, the lights and the driver still exist; after the
        // deletions below the dictionary would point into released memory. keep is passed as real,
        // which leaves the pose quantities on the record.
        if (i < nQuantObjs)
            Traffic_DeclObjQuants(i, keep, 1);
        freeMotion(p.Motion);
        AutoDrv_Delete(p.AutoDrv);
        Traffic_BoundInfoDelete(p.BoundInfo);
        Lights_Delete(p.Lights);
        Traffic_RoadHandleDelete(p.PathSel.Handle);
        RouteUtils_DynPathDelete(p.PathSel.DynPath);
        Contour_Free(&o.Envelope);
        Contour_FreeFaces(o.EnvGlobal);
        p = tTrafficObjPriv{};
        if (keep) {
            // Builds the kept record from an empty one instead of clearing fields one by one. The
            // pointers of the old record are thereby gone, and the next Traffic_Free cannot
            // release them a second time.
            tTrafficObj k{};
            k.ObjectKind = o.ObjectKind;
            std::memcpy(k.Name, o.Name, sizeof k.Name);
            k.State = o.State;
            k.sRoad = o.sRoad;
            k.tRoad = o.tRoad;
            std::memcpy(k.t, o.t, sizeof k.t);
            std::memcpy(k.r, o.r, sizeof k.r);
            o = k;
        } else {
            o = tTrafficObj{};
        }
    }
    /* with keep the pose quantities still point into the records */
    nQuantObjs = keep ? nQuantObjs : 0;
    // The ego's parts took their boundary records from the heap and are emptied whether or not
    // keep is set.
    for (tTrafficEgoPart& e : traffic.Ego) {
        RouteUtils_DynPathDelete(e.DynPath);
        Traffic_BoundInfoDelete(e.BoundInfo);
        e = tTrafficEgoPart{};
    }
    Traffic_LinkInfoDelete();
    Traffic_EdgeDetectOptDelete(traffic.EdgeDetectOpt);
    traffic.EdgeDetectOpt = nullptr;
    Traffic.Freeze = 0;
    Traffic.TimeOffset = 0;
    traffic.GCSActive = 0;
    traffic.nBound = 0;
    TrafficIFF_Delete();
    TrfDetect_Delete();
    /* every record that held a block is gone */
    freeBlocks();
    if (!keep)
        Traffic.nObjs = 0;
}

// Sends two kinds of messages: type 24 with the poses of up to TRAFFIC_MSG_OBJS objects each, and
// type 26 with the outline of each object that has a user contour. Numbers go out with the most
// significant byte first. Without objects nothing is sent, and the result is 0 in either case.
int Traffic_PublishAnim(void)
{
    const int n = Traffic.nObjs;
    if (n <= 0)
        return 0;
    std::vector<uint8_t> buf(4 + 36 * TRAFFIC_MSG_OBJS);
    for (int first = 0; first < n; first += TRAFFIC_MSG_OBJS) {
        const int cnt = n - first < TRAFFIC_MSG_OBJS ? n - first : TRAFFIC_MSG_OBJS;
        std::fill(buf.begin(), buf.end(), 0);
        buf[0] = 0;
        buf[1] = 24;
        // The count has a single byte, so TRAFFIC_MSG_OBJS must not exceed 255. The next byte is
        // the record size of 36: 12 bytes for name and kinds, 12 for the position and 12 for the
        // angles.
        buf[2] = static_cast<uint8_t>(cnt);
        buf[3] = 36;
        for (int k = 0; k < cnt; k++) {
            const tTrafficObj& o = traffic.Objs[first + k];
            uint8_t* r = &buf[4 + 36 * static_cast<size_t>(k)];
            std::memcpy(r, o.Name, TRAFFIC_NAME_LEN);   /* the tenth byte stays NUL */
            r[10] = static_cast<uint8_t>(o.ObjectKind & 0xff);
            r[11] = static_cast<uint8_t>(o.MotionKind & 0xff);
            for (int c = 0; c < 3; c++) {
                putF(r + 12 + 4 * c, o.t[c]);
                putF(r + 24 + 4 * c, o.r[c]);
            }
        }
        // Sends just the filled part, so the last message may be shorter: 3 objects give 4 + 36 *
        // 3 = 112 bytes.
        Anim_PublishMsg(24, buf.data(), 4 + 36 * cnt);
    }
    std::vector<uint8_t> msg(16 + 8 * CONTOUR_MAX_POINTS);
    for (int i = 0; i < n; i++) {
        const tTrafficObj& o = traffic.Objs[i];
        if (o.Envelope.Kind != ContourKind_User)
            continue;
        const int np = o.Envelope.nFaces < CONTOUR_MAX_POINTS ? o.Envelope.nFaces : CONTOUR_MAX_POINTS;
        std::fill(msg.begin(), msg.end(), 0);
        msg[1] = 26;
        // The number of points takes two bytes, high byte first: 300 is sent as 1 and 44. The name
        // follows from byte 4 and the points from byte 16, each with x and y as 4-byte floats.
        msg[2] = static_cast<uint8_t>(np >> 8);
        msg[3] = static_cast<uint8_t>(np);
        std::memcpy(&msg[4], o.Name, TRAFFIC_NAME_LEN);
        for (int k = 0; k < np; k++) {
            putF(&msg[16 + 8 * static_cast<size_t>(k)], o.Envelope.Faces[k].p[0]);
            putF(&msg[20 + 8 * static_cast<size_t>(k)], o.Envelope.Faces[k].p[1]);
        }
        Anim_PublishMsg(26, msg.data(), 16 + 8 * np);
    }
    return 0;
}

// Starts the traffic of a run: returns 0 when the objects are ready, 1 when there are none and -1
// after an error. With SimCore.Reco.Active set nothing is read or freed, and the objects held from
// before are just published again.
int Traffic_New(tInfo* inf, tRoad* road)
{
    // Cleared ahead of every return, so that a run without objects or one that fails does not
    // leave Traffic_Calc working on boundaries.
    traffic.BoundActive = 0;
    if (SimCore.SimNetId >= 0 && trafficCoupling == nullptr)
        LogWarnF(EC_Init, "Traffic: no coupling registered (Traffic_SetCoupling): "
                          "no traffic states are exchanged with the SimNet partners");
    if (!SimCore.Reco.Active) {
        Traffic_Free(0);
        traffic.dtHalf = 0.5 * SimCore.DeltaT;

        const int n = iGetIntDef(inf, "Traffic.N", 0);
        if (n < 1) {
            Traffic.nObjs = 0;
            return 1;
        }
        Traffic.nObjs = n;
        // Shared way out after an error. It also copes with objects read halfway, because
        // Traffic_Free works from what each record holds.
        auto fail = [](void) {
            Traffic_Free(0);
            return -1;
        };
        if (!road) {
            LogErrF(EC_Init, "No valid road for traffic objects available");
            return fail();
        }
        if (n > TRAFFIC_MAX_OBJS) {
            LogErrF(EC_Init, "Traffic: %d traffic objects exceed the limit of %d", n, TRAFFIC_MAX_OBJS);
            return fail();
        }
        if (n > traffic.nAlloc) {
            // Doubles from the present size: 25 objects starting from 10 slots give 20 and then
            // 40. The old records were emptied by Traffic_Free above, so allocObjs may discard
            // them.
            int a = traffic.nAlloc > 0 ? traffic.nAlloc : 10;
            while (a < n)
                a *= 2;
            if (!allocObjs(a)) {
                /* nothing left to free: the records are gone with the arrays */
                Traffic.nObjs = 0;
                LogErrF(EC_Init, "Traffic: failed to allocate memory for traffic objects");
                return -1;
            }
        }
        // Has to come before the records are filled, since blocks are taken only from a region
        // that exists.
        reserveBlocks(n);
        // First of two passes. Names and kinds have to be known here, because the declarations
        // further down build the quantity names from them.
        for (int i = 0; i < n; i++)
            if (Traffic_ReadObjClass(inf, i) != 0) {
                LogErrF(EC_Init, "Can't get parameters of traffic object %d (1)", i);
                return fail();
            }
        // These options are read before the quantities are declared: GCSActive,
        // CalcGlobalSearchCalls and StatObjOldQuants decide which ones an object gets.
        tInfo* sp = SimCore.SimParam;
        traffic.GCSActive = GCSOn ? iGetIntDef(sp, "GCS.Traffic.Active", 0) : 0;
        traffic.CalcGlobalSearchCalls = iGetIntDef(sp, "Traffic.CalcGlobalSearchCalls", 0);
        traffic.UnderSampling = iGetIntDef(sp, "Traffic.UnderSampling", 1);
        traffic.StatObjOldQuants = iGetIntDef(sp, "Traffic.StatObjOldQuants", 0);
        traffic.UpdateEnvOnlyNearEgo = iGetIntDef(sp, "Traffic.UpdateEnvOnlyNearEgo", 1);
        traffic.LatAnticipation = iGetIntDef(inf, "Traffic.AutoDrv.Long.LatAnticipation", 1);

        traffic.EdgeDetectOpt = Traffic_EdgeDetectOptNew("Traffic");
        if (!traffic.EdgeDetectOpt) {
            LogErrF(EC_Init, "Traffic: failed to initialize edge detection handle");
            return fail();
        }
        DDefInt(nullptr, "Traffic.nObjs", "", &Traffic.nObjs, DVA_None);
        DDefStates(DDefInt(nullptr, "Traffic.Freeze", "", &Traffic.Freeze, DVA_DM), 2, 0);
        DDefDouble(nullptr, "Traffic.TimeOffset", "s", &Traffic.TimeOffset, DVA_DM);
        for (int i = 0; i < n; i++)
            Traffic_DeclObjQuants(i, 1, 0);
        nQuantObjs = n;

        if (TrafficIFF_Init(inf) != 0) {
            LogErrF(EC_Init, "Traffic: failed to initialize input from file");
            return fail();
        }
        for (int i = 0; i < n; i++)
            if (Traffic_ReadObjParams(inf, road, i) != 0) {
                LogErrF(EC_Init, "Can't get parameters of traffic object %d (2)", i);
                return fail();
            }

        // Decided after the second pass, when the drivers' records can be checked. The loop over
        // the objects ends at the first driver found.
        bool bound = SimCore.VehicleInf && iGetIntDef(SimCore.VehicleInf, "Sensor.ObjByLane.N", 0) > 0;
        bound = bound || (Env.Route.ObjId >= 0 && anyDriverManoeuvre(inf));
        for (int i = 0; i < n && !bound; i++)
            bound = traffic.ObjsPriv[i].AutoDrv != nullptr;
        if (bound) {
            traffic.BoundActive = 1;
            // Read before the first Traffic_BoundInfoNew, which allocates this many entries per
            // point. Values below 1 are raised to 1.
            traffic.nPathMax = iGetIntDef(sp, "Traffic.BoundPntOnPath.nPathMax", 10);
            if (traffic.nPathMax < 1)
                traffic.nPathMax = 1;
            if (Vehicle_nTrailer >= 0) {
                // The ego vehicle and at most two trailers: no trailer gives 1 part, while three
                // trailers give 3. A negative trailer count skips the ego altogether.
                const int nParts = 1 + (Vehicle_nTrailer > 2 ? 2 : Vehicle_nTrailer);
                for (int k = 0; k < nParts; k++) {
                    tTrafficEgoPart& e = traffic.Ego[k];
                    e.DynPath = RouteUtils_DynPathNew(Env.Route.ObjId, TRAFFIC_MAX_DYNPATH);
                    if (!e.DynPath)
                        return fail();
                    char name[32];
                    if (k == 0)
                        std::snprintf(name, sizeof name, "Ego vehicle");
                    else
                        std::snprintf(name, sizeof name, "Trailer %d", k);
                    e.BoundInfo = Traffic_BoundInfoNew(ObjId_Offset[1] + k, road, e.xRear, e.Length, e.Width,
                                                       e.Height, e.Radius, name);
                    if (!e.BoundInfo)
                        return fail();
                    traffic.nBound++;
                }
            }
            for (int i = 0; i < n; i++) {
                tTrafficObj& o = traffic.Objs[i];
                if (!(o.DetectMask & TRAFFIC_DETECT_BOUNDINFO))
                    continue;
                char name[40];
                std::snprintf(name, sizeof name, "Traffic object %d", i);
                traffic.ObjsPriv[i].BoundInfo = Traffic_BoundInfoNew(o.ObjId, road, 0, o.Length, o.Width, o.Height,
                                                                     o.Envelope.Radius, name, &traffic.Bounds[i]);
                if (!traffic.ObjsPriv[i].BoundInfo)
                    return fail();
                traffic.nBound++;
            }
            if (Traffic_LinkInfoNew(road) != 0)
                return fail();
            // Comes last in this block because nBound is final only now, with the ego's parts and
            // the flagged objects counted.
            if (TrfDetect_New(traffic.nBound) != 0)
                return fail();
        }

        // Places the objects after all records exist. The pose is set first in each round, as the
        // boundary update uses the position and rotation it leaves.
        for (int i = 0; i < n; i++) {
            tTrafficObj& o = traffic.Objs[i];
            tTrafficObjPriv& p = traffic.ObjsPriv[i];
            if (Traffic_StartPose(inf, i) != 0)
                return fail();
            o.sRoad = o.sRoadInit;
            o.tRoad = o.tRoadInit;
            if (tTrafficMotion* m = p.Motion) {
                // An object with a start condition waits: just its start position and speed are
                // noted and Started is not set here. One without is under way at once, with
                // manoeuvre 0, or index -1 when its list is empty.
                if (m->StartCond) {
                    m->ManStart.sRoad = o.sRoadInit;
                    m->ManStart.LongVel = o.LongVel;
                } else {
                    m->ManNo = m->ManNoReq = 0;
                    m->ManIdx = m->nMan > 0 ? 0 : -1;
                    m->Started = 1;
                    // All copies of the speed begin at vInit, so the first step starts from
                    // consistent values wherever it reads the speed.
                    o.LongVel = m->v = p.PathVel = m->vStart = m->ManStart.LongVel = o.vInit;
                    m->ManStart.sRoad = o.sRoadInit;
                    m->ManStart.Time = 0;
                    m->ManStart.Distance = o.Distance;
                    m->ManStart.tRoad = o.tRoad;
                }
            }
            if (p.BoundInfo && Traffic_BoundInfoUpdate(p.BoundInfo, o.t, o.Tr2Fr0, p.PathSel.xRoad, 0) != 0)
                return fail();
            if (TrfDetect_InitHorizon(i) != 0)
                return fail();
        }
        if (iGetIntDef(inf, "Traffic.Print", 0) != 0)
            printListing();
    }
    if (Traffic_PublishAnim() != 0) {
        Traffic_Free(0);
        return -1;
    }
    return 0;
}

namespace {

/* The ids of an updated window into ids (the handle's own, which the window copies), the ones
 * past its count left as they were: their count. Every slot is taken or kept, so the copy needs
 * no call of the C library's for a count known only here. */
static_assert(static_cast<int>(TRAFFIC_MAX_DYNPATH) == static_cast<int>(RU_DYNPATH_MAX),
              "a window fits the object's ids");
// With n = 2 the first two ids are replaced and the others keep their old values; w.Ids is not
// read beyond w.n.
int windowIds(const tRU_DynPathWindow& w, int32_t (&ids)[TRAFFIC_MAX_DYNPATH])
{
    for (int k = 0; k < TRAFFIC_MAX_DYNPATH; k++)
        ids[k] = k < w.n ? w.Ids[k] : ids[k];
    return w.n;
}

// Stricter than ==, since 0.0 and -0.0 count as different, while a NaN equals itself when its bits
// match. A mismatch merely costs one more window update.
bool sameBits(double a, double b)
{
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

} // namespace

// One cycle: coupling first, then the boundaries and route windows, then the objects' steps. All
// boundaries are brought up to date before the first object moves, so the steps do not find some
// refreshed and some not. Returns 0, or -1 as soon as a part fails, which leaves the later parts
// of the cycle undone. A tiny dt or Freeze skips all of it, the coupling included.
int Traffic_Calc(double dt)
{
    if (dt < 1e-9 || Traffic.Freeze)
        return 0;
    if (trafficCoupling != nullptr && trafficCoupling() < 0)
        return -1;
    const int n = Traffic.nObjs;
    if (traffic.BoundActive) {
        if (Vehicle_nTrailer >= 0) {
            const double* T = Vehicle.Fr1.Tr2Fr0;
            // The first column of the row-major rotation matrix, which is the vehicle's x axis in
            // the global frame: turned by 90 degrees about z it is (0, 1, 0).
            const double xAxis[3] = {T[0], T[3], T[6]};
            if (traffic.Ego[0].BoundInfo &&
                Traffic_BoundInfoUpdate(traffic.Ego[0].BoundInfo, Vehicle.Fr1.t_0, T, xAxis, Vehicle.v) != 0)
                return -1;
            // Stops at two trailers, matching the parts set up in Traffic_New. The trailers are
            // given the speed of the towing vehicle.
            for (int k = 1; k <= Vehicle_nTrailer && k < 3; k++) {
                const tVehicle& tr = VehicleTr[k - 1];
                const double* R = tr.Fr1.Tr2Fr0;
                const double x[3] = {R[0], R[3], R[6]};
                if (traffic.Ego[k].BoundInfo &&
                    Traffic_BoundInfoUpdate(traffic.Ego[k].BoundInfo, tr.Fr1.t_0, R, x, Vehicle.v) != 0)
                    return -1;
            }
        }
        /* One pass over the objects before their steps (a pass over 1000 objects' records
         * comes from the shared cache, not from the core's own). */
        tTrafficObj* objs = traffic.Objs;   /* where they stay for the run */
        tTrafficObjPriv* privs = traffic.ObjsPriv;
        for (int i = 0; i < n; i++) {
            tTrafficObj& o = objs[i];
            tTrafficObjPriv& p = privs[i];
            // Fresh values for the driver's step in this cycle, with -1 standing for no collision.
            // This comes before the tests below, so that a driver without a boundary record is
            // covered too.
            if (tAutoDrv* d = p.AutoDrv; d && (o.State == TrfState_Moving || o.State == TrfState_FreeMotion)) {
                d->CollisionWithId = -1;
                d->EH_nRoadEval = 0;
            }
            if (!p.BoundInfo || o.State == TrfState_Hidden)
                continue;
            // An object without a motion record counts as standing. Its boundary is still updated,
            // but with speed 0 instead of whatever LongVel holds.
            const bool standing = !p.Motion || p.Motion->Standing;
            if (Traffic_BoundInfoUpdate(p.BoundInfo, o.t, o.Tr2Fr0, p.PathSel.xRoad, standing ? 0 : o.LongVel) != 0)
                return -1;
            /* most objects extend their dynamic path in their step instead: that test first */
            if (p.PathSel.PathMode == 2 || standing || std::fabs(p.PathVel) < 0.001 || !p.PathSel.DynPath)
                continue;
            /* The window follows the object's s and speed, which only its update steps and
             * writes from outside change: an update with the last one's inputs, no step having
             * run since (a step may set another route), gives the window the object holds. */
            tTrafficPathSel& sel = p.PathSel;
            // Both inputs must be unchanged. A moving object has a new sRoad each cycle and gets
            // past this test, whereas one that is not stepped keeps its window.
            if (sel.WinKept && sameBits(sel.WinS, o.sRoad) && sameBits(sel.WinV, p.PathVel))
                continue;
            tRU_DynPathWindow w;
            if (RouteUtils_DynPathUpdate(sel.DynPath, p.PathVel, 200, o.sRoad, &w) < 0 || w.iFirst < 0)
                return -1;
            sel.nDynPath = windowIds(w, sel.DynPathIds);
            // Set only after a successful update, together with the inputs it was made from, so
            // the comparison above never relies on a window that was not obtained.
            sel.WinKept = 1;
            sel.WinS = o.sRoad;
            sel.WinV = p.PathVel;
        }
        tTrafficEgoPart& e = traffic.Ego[0];
        // The ego's window needs a route and a DynPath, and is refreshed after the objects'
        // windows but still before any object steps.
        if (Env.Route.ObjId >= 0 && e.DynPath) {
            tRU_DynPathWindow w;
            if (RouteUtils_DynPathUpdate(e.DynPath, Vehicle.v, 200, Vehicle.sRoad, &w) < 0 || w.iFirst < 0)
                return -1;
            e.nDynPathIds = windowIds(w, e.DynPathIds);
        }
    }
    return Traffic_ObjSteps(dt);
}

// A phase of its own, with the same conditions as Traffic_Calc, so Freeze holds the lights
// together with the motion.
int Traffic_CalcLights(double dt)
{
    if (dt < 1e-9 || Traffic.Freeze)
        return 0;
    for (int i = 0; i < Traffic.nObjs; i++)
        Lights_Step(traffic.ObjsPriv[i].Lights);   /* a step cannot fail */
    return 0;
}

void Traffic_Delete(void)
{
    Traffic_Free(1);
}

// Traffic_Free goes first because it reads the records to redirect the quantities and release what
// they own; unmapping before that would leave it nothing to read. Unlike Traffic_Delete, this
// gives back the arrays as well.
void Traffic_Cleanup(void)
{
    Traffic_Free(0);
    freeObjs();
}

// Null for an index outside the present objects. The pointer is good until the arrays are
// replaced, which happens when a later Traffic_New needs more slots.
tTrafficObj* Traffic_GetByIdx(int i)
{
    return i >= 0 && i < Traffic.nObjs && i < traffic.nAlloc ? &traffic.Objs[i] : nullptr;
}

// Object ids are numbered from ObjId_Offset[3]: with 8 objects, offset + 5 gives index 5 while
// offset + 8 gives -1. Ids below the offset belong to other kinds of objects and give -1 too.
int Traffic_GetIdxByObjId(int objId)
{
    const long idx = static_cast<long>(objId) - ObjId_Offset[3];
    if (objId < ObjId_Offset[3] || idx >= Traffic.nObjs || idx >= traffic.nAlloc)
        return -1;
    return static_cast<int>(idx);
}

tTrafficObj* Traffic_GetByObjId(int objId)
{
    const int i = Traffic_GetIdxByObjId(objId);
    return i < 0 ? nullptr : &traffic.Objs[i];
}

// An exact, case-sensitive comparison in index order, so the first of two objects with one name is
// found. -1 stands for a null or unknown name.
int Traffic_GetIdxByName(const char* name)
{
    if (!name)
        return -1;
    for (int i = 0; i < Traffic.nObjs && i < traffic.nAlloc; i++)
        if (std::strcmp(traffic.Objs[i].Name, name) == 0)
            return i;
    return -1;
}

// Null has two meanings that the caller cannot tell apart: no such object, or an object without
// lights.
tLights* Traffic_GetLightsByObjId(int objId)
{
    const int i = Traffic_GetIdxByObjId(objId);
    return i < 0 ? nullptr : traffic.ObjsPriv[i].Lights;
}
