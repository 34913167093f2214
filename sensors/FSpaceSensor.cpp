/*
 * Free-space sensors. Lifecycle: Init (room for 5, template records) -> New (FreeAll, read,
 * face buffer, quantities, FSpace Plus set-up, viewer message) -> Calc per cycle -> ... ->
 * Cleanup. There is no Delete: the next New parks the quantities on the template records first.
 *
 * One update of a sensor computed here: reset the segments, collect the envelope faces turned
 * toward the sensor that may be seen within range (at most FSPACE_MAX_FACES), drop the faces
 * hidden wholly behind one other face, project the rest into the view's cells (each cell keeps
 * its nearest point, which gives the occlusion between partly hidden faces) and turn each cell
 * holding a traffic object into the segment's output. The face buffer is sized at New; Calc
 * neither allocates nor formats.
 */
#include "sensors/FSpaceSensor.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "numerics/Vec3.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "sensors/Anim.h"
#include "sensors/sensorAnimMsg.h"
#include "sensors/sensorTable.h"
#include "sensors/fspaceInt.h"
#include "traffic/Contour.h"
#include "traffic/Traffic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Entry i here and priv[i] describe the same sensor. FSpaceSensorCount counts the sensors read
// completely, capacity the slots allocated in both arrays, so slots between the two exist without
// holding a finished sensor. Growing the table in New can move both arrays, so a pointer to an
// entry must not be kept across a New.
tFSpaceSensor* FSpaceSensor = nullptr;
int            FSpaceSensorCount = 0;

namespace {

constexpr const char* Module = "FSpaceSensor";
constexpr double RadPerDeg = 0.017453292;
constexpr int MsgMaxSize = 16384;
/* "Sensor.FSpace.N" is outside data and sizes two arrays. */
constexpr int MaxSensors = 4096;

tFSpaceSensorPriv* priv = nullptr;
int capacity = 0;
// Scratch space: ownUpdate refills it from index 0 for one sensor at a time, so nothing in it
// carries over to the next sensor.
std::vector<tSensorViewFace> faces;   /* the face buffer of all sensors */
// Both records must live as long as the program's dictionary, because declQuants(1) leaves
// quantities pointing at them. freeSlot also copies templ into emptied slots, and its null segm
// makes a repeated free of the slot do nothing.
tFSpaceSensor templ{};
tFSpaceSegm templSegm{};

using vec3::dot;
using vec3::sub;
using vec3::cross;
using vec3::mulMV;
using vec3::mulMtV;
using vec3::mulMM;

// Maps a theme name to its position in the list counted from 1, so "Pink" gives 3. A null pointer
// or a name that does not match exactly, including its case, gives 0.
int themeOf(const char* s)
{
    static const char* const names[] = {"Cyan", "Blue", "Pink", "Red", "Yellow", "Orange", "Green", "Magenta", "Violet"};
    for (int i = 0; s && i < 9; i++)
        if (std::strcmp(s, names[i]) == 0)
            return i + 1;
    return 0;
}

// Releases what one slot owns and leaves it as if never used. The zeroed private record matters
// for the next run: offsetCount has to start at 0 there, and ReadParams does not set it.
void freeSlot(int i)
{
    SensorView_Free(&priv[i].view);
    std::free(FSpaceSensor[i].segm);
    FSpaceSensor[i] = templ;
    std::memset(static_cast<void*>(&priv[i]), 0, sizeof priv[i]);
}

// Declares the quantities of the current sensors, either on their live records (dummy 0) or on the
// shared template records (dummy 1). Both passes build the same names from the sensor's name,
// flags and segment count, so the second redirects what the first declared. It therefore has to
// run while those fields are still intact, before the segment arrays are freed.
void declQuants(int dummy)
{
    for (int i = 0; i < FSpaceSensorCount; i++) {
        tFSpaceSensor& fs = FSpaceSensor[i];
        tFSpaceSensorPriv& p = priv[i];
        tFSpaceSensor& q = dummy ? templ : fs;
        const char* name = fs.mount.name;
        tDDictPrefix* pfx = DDictPrefixNew("Sensor.FSpace.%s.", name);
        DDefDouble4(pfx, "TimeStamp", "s", &q.TimeStamp, DVA_None);
        if (p.ExtMotion) {
            DDefDouble4(pfx, "tx_ext", "m", &q.tx_ext, DVA_IO_Out);
            DDefDouble4(pfx, "ty_ext", "m", &q.ty_ext, DVA_IO_Out);
            DDefDouble4(pfx, "tz_ext", "m", &q.tz_ext, DVA_IO_Out);
            DDefDouble4(pfx, "rx_ext", "rad", &q.rx_ext, DVA_IO_Out);
            DDefDouble4(pfx, "ry_ext", "rad", &q.ry_ext, DVA_IO_Out);
            DDefDouble4(pfx, "rz_ext", "rad", &q.rz_ext, DVA_IO_Out);
        }
        // Static because the dictionary keeps its address after this function has returned.
        static int32_t templAreas = 0;
        if (SimParam_IsAddQuant(Module))
            DDefInt(pfx, "nObsAreas", "", dummy ? &templAreas : &p.nObsAreas, DVA_None);
        // Segment quantities exist for sensors computed here and for Plus sensors that ask for
        // them. The dummy pass also covers the remaining Plus sensors once PlusQuantsEver is set,
        // so that names declared earlier do not keep pointing into a segment array about to be
        // freed.
        const bool segms = !fs.PlusActive || fs.PlusQuantities || (dummy && fspace::PlusQuantsEver);
        for (int j = 0; segms && fs.segm && j < fs.nSegm; j++) {
            tFSpaceSegm& s = dummy ? templSegm : fs.segm[j];
            // The same prefix object is renamed for each segment, so sensor-level quantities have
            // to be declared before this loop starts.
            DDictPrefixSet(pfx, "Sensor.FSpace.%s.Segm.%d.", name, j);
            DDefFlags(DDefDouble4(pfx, "ds", "m", &s.ds, DVA_None), 2);
            DDefDouble4(pfx, "alpha", "rad", &s.alpha, DVA_None);
            DDefDouble4(pfx, "theta", "rad", &s.theta, DVA_None);
            if (!fs.PlusActive) {
                DDefInt(pfx, "ObjId", "", &s.ObjId, DVA_None);
                DDefDouble4(pfx, "dv", "m/s", &s.dv, DVA_None);
                DDefVecDouble4(pfx, "ds", "m", s.dsv, DVA_None);
                DDefVecDouble4(pfx, "dv", "m/s", s.dvv, DVA_None);
            } else {
                if (p.RadialVel)
                    DDefDouble4(pfx, "dv", "m/s", &s.dv, DVA_None);
                if (p.MaterialId)
                    DDefInt(pfx, "MatId", "", &s.MatId, DVA_None);
                if (p.ObjectId)
                    DDefInt(pfx, "ObjId", "", &s.ObjId, DVA_None);
                if (p.CosIncid)
                    DDefDouble4(pfx, "CosIncid", "", &s.CosIncid, DVA_None);
            }
        }
        DDictPrefixDelete(pfx);
    }
}

// Sends the viewer one message with the geometry of all sensors: first a record per sensor, then
// all the names in the same order.
void publishAnim(void)
{
    const int n = FSpaceSensorCount;
    const int size = 20 * n + (n > 1 ? 44 * (n - 1) : 0) + 48;
    // The size works out as 64 * n + 4 for n > 1. With 255 sensors that is 16324 and passes; with
    // 256 it is 16388, so the error is logged and no message goes out. The limit also keeps the
    // index written by putByte(i) at 254 or less, which fits a byte.
    if (size > MsgMaxSize) {
        LogErrF(EC_Init, "%s: Maximal MsgSize is greater than allowed (%d > %d)", Module, size, MsgMaxSize);
        return;
    }
    /* the segment counts before the cone, the theme and the index after it */
    tSensorAnimMsg m(27, n, 4);
    for (int i = 0; i < n; i++) {
        const tFSpaceSensor& fs = FSpaceSensor[i];
        m.put16(fs.nHorSegm);
        m.put16(fs.nVerSegm);
        m.putCone(fs);
        m.putByte(priv[i].movietheme);
        m.putFrame(fs.mount);
        m.putByte(priv[i].ExtMotion);
        m.putByte(i);
    }
    for (int i = 0; i < n; i++)
        m.putName(FSpaceSensor[i].mount.name);
    m.publish(n);
}

/* c covered by face A: the ray from pos to c meets A's rectangle within [pos, c]. */
bool covered(const tSensorViewFace& A, const double pos[3], const double c[3])
{
    // Cuts the ray pos + t * d with A's plane, where t = 0 is the sensor and t = 1 the point c.
    // With the sensor at the origin, n = (-1, 0, 0) and the plane at x = 10, planeDist is -10. A
    // point at x = 20 gives den = -20 and t = 0.5, so the face lies in between; a point at x = 5
    // gives t = 2 and is in front of the face.
    const tContourFace& f = *A.face;
    double d[3];
    sub(c, pos, d);
    const double den = dot(f.n, d);
    // The ray runs parallel to the plane and has no single intersection; the division below would
    // fail.
    if (den == 0)
        return false;
    const double t = A.planeDist / den;
    if (t < 0 || t > 1)
        return false;
    double X[3], r[3];
    for (int k = 0; k < 3; k++)
        X[k] = pos[k] + t * d[k];
    sub(X, f.p, r);
    const double w = dot(f.v, r), l = dot(f.u, r);
    // The rectangle reaches HalfExt to both sides of f.p along v, but from 0 to Len along u, so
    // f.p is the middle of one edge. The small tolerance counts points on the rim as covered,
    // which lets faces sharing an edge or a plane hide one another.
    return std::fabs(w) <= f.HalfExt + 1e-10 && l >= -1e-10 && l <= f.Len + 1e-10;
}

// Testing the corners is enough: seen from pos, A is a convex region, and when all corners of the
// flat face B lie inside it and behind A's plane, so does everything between them. A face hidden
// by two others together is not found here; the cells sort that out later.
bool allCovered(const tSensorViewFace& A, const tSensorViewFace& B, const double pos[3])
{
    for (const auto& c : B.corner)
        if (!covered(A, pos, c.global))
            return false;
    return true;
}

// Computes one sensor's segments from the traffic objects. Calc must have set the pose of the
// view, fs.pos and fs.rotMat for this cycle before, since all of them are used here.
void ownUpdate(int idx, tFSpaceSensor& fs, tFSpaceSensorPriv& p)
{
    tSensorView& view = p.view;
    // Segments that no face reaches in this update stay at the template, with ObjId -1 and
    // distance 0, instead of showing the previous object.
    for (int j = 0; j < fs.nSegm; j++)
        fs.segm[j] = templSegm;
    const double R2 = fs.range * fs.range;
    // An empty cell has objId -1 and starts with the squared range as its distance, the square
    // being what the later comparison and the final root work with.
    for (int c = 0; c < view.nCells; c++) {
        view.cells[c].objId = -1;
        view.cells[c].dist2 = R2;
    }
    fs.TimeStamp = SimCore.Time;
    p.nObsAreas = 0;
    SensorView_UpdateGlobal(&view);

    const int room = static_cast<int>(faces.size());
    int n = 0;
    bool full = false;
    // The full flag ends this loop as well; the break below leaves just the loop over one object's
    // faces.
    for (int j = 0; j < std::max(Traffic.nObjs, 0) && !full; j++) {
        const tTrafficObj* t = Traffic_GetByIdx(j);
        if (!t || t->State == 0 || !(t->DetectMask & 1) || !t->EnvGlobal)
            continue;
        double d[3];
        sub(t->t, fs.pos, d);
        const double Ro = t->Envelope.Radius;
        // Drops whole objects cheaply before their faces are looked at. Squares are compared to
        // save the root: with a range of 100 m and a radius of 3 m, an object at 102 m is kept, as
        // its envelope may reach into range, and one at 104 m is dropped.
        if (dot(d, d) > (Ro + fs.range) * (Ro + fs.range) || SensorView_SphereOutside(&view, d, Ro))
            continue;
        for (int k = 0; k < t->Envelope.nFaces; k++) {
            const tContourFace& f = t->EnvGlobal[k];
            double r[3];
            sub(f.p, fs.pos, r);
            const double planeDist = dot(r, f.n);
            // The product is negative when the sensor is on the side the face normal points to.
            // Faces turned away, and those seen practically edge-on, contribute nothing.
            if (planeDist > -0.001)
                continue;
            if (n >= room) {   /* more faces than at New: the buffer bounds them as well */
                full = true;
                break;
            }
            tSensorViewFace& fr = faces[n];
            fr.id = t->ObjId;
            fr.face = &f;
            fr.planeDist = planeDist;
            fr.hidden = 0;
            fr.clamped = 0;
            // The entry was filled in place at index n. A rejected face leaves n unchanged, so the
            // next candidate overwrites it.
            if (SensorView_FaceCheck(&view, &fr, fs.range) != 0)
                continue;
            n++;
            if (n == FSPACE_MAX_FACES) {
                Log("%s %d: memory limit for traffic areas reached. Some areas could be ignored.\n", Module, idx);
                full = true;
                break;
            }
        }
    }
    // Counts the faces before the hiding test, so it includes those dropped below.
    p.nObsAreas = n;

    // Compares each pair once, at most about 4.5 million pairs for 3000 faces. Hidden faces leave
    // the comparison early, which loses nothing: whatever a hidden face covers is also covered by
    // the face in front of it.
    for (int a = 0; a < n; a++) {
        tSensorViewFace& A = faces[a];
        for (int b = a + 1; b < n && !A.hidden; b++) {
            tSensorViewFace& B = faces[b];
            if (B.hidden)
                continue;
            // The else matters for two coinciding faces, which cover each other: B alone is
            // dropped and A stays, rather than both vanishing.
            if (allCovered(A, B, fs.pos))
                B.hidden = 1;
            else if (allCovered(B, A, fs.pos))
                A.hidden = 1;
        }
    }
    for (int a = 0; a < n; a++)
        if (!faces[a].hidden)
            SensorView_FaceToCells(&view, &faces[a]);

    // Cell c and segment c are the same place in the grid, so the index carries over directly.
    for (int c = 0; c < view.nCells && c < fs.nSegm; c++) {
        const tSensorViewCell& cell = view.cells[c];
        if (cell.objId == -1)
            continue;
        const tTrafficObj* t = Traffic_GetByObjId(cell.objId);
        if (!t)
            continue;
        tFSpaceSegm& s = fs.segm[c];
        s.ObjId = cell.objId;
        s.ds = std::sqrt(cell.dist2);
        std::memcpy(s.point, cell.nearest, sizeof s.point);
        double rel[3], lever[3], a1[3], a2[3], w[3];
        sub(s.point, fs.pos, rel);
        // rotMat turns sensor axes into global ones, so its transpose brings the global vector
        // into sensor axes.
        mulMtV(fs.rotMat, rel, s.dsv);
        s.alpha = std::atan2(s.dsv[1], s.dsv[0]);
        // The horizontal distance as second argument keeps the elevation between -90 and 90
        // degrees; a point at (10, 0, 10) gives 45 degrees.
        s.theta = std::atan2(s.dsv[2], std::hypot(s.dsv[0], s.dsv[1]));
        sub(s.point, t->t, lever);
        cross(t->omega_0, lever, a1);
        cross(fs.mount.Omega_0, rel, a2);
        // Velocity of the object's material point minus that of a point fixed to the sensor axes
        // at the same place. The term a2 makes it what a turning sensor observes: yawing at 0.1
        // rad/s, it sees a resting point 50 m ahead move sideways at -5 m/s. That part is
        // perpendicular to rel, so the range rate dv stays 0.
        for (int k = 0; k < 3; k++)
            w[k] = t->v_0[k] + a1[k] - fs.mount.Vel_0[k] - a2[k];
        mulMtV(fs.rotMat, w, s.dvv);
        /* a point at the sensor itself has no direction: no range rate rather than NaN */
        s.dv = s.ds > 0 ? dot(rel, w) / s.ds : 0.0;
    }
}

// Reads sensor idx of one parameter set into the first unused slot. The count rises after success
// alone, so on failure it still is the index of the half-read record, which New relies on to free
// it.
int readSensor(tInfo* inf, int idx, const char* fmt, char* mname, size_t mnameSize)
{
    tFSpaceSensor& fs = FSpaceSensor[FSpaceSensorCount];
    tFSpaceSensorPriv& p = priv[FSpaceSensorCount];
    char prefix[48];
    std::snprintf(prefix, sizeof prefix, "Sensor.FSpace.%d", idx);
    std::snprintf(mname, mnameSize, fmt, Module, idx);
    if (FSpaceSensor_ReadParams(inf, &fs, &p, prefix, mname) != 0)
        return -1;
    FSpaceSensorCount++;
    return 0;
}

} // namespace

namespace fspace {
bool PlusQuantsEver = false;
}

int FSpaceSensor_Init(void)
{
    templ = tFSpaceSensor{};
    templSegm = tFSpaceSegm{};
    templSegm.ObjId = -1;
    std::free(FSpaceSensor);
    std::free(priv);
    capacity = 5;
    FSpaceSensor = static_cast<tFSpaceSensor*>(std::calloc(capacity, sizeof(tFSpaceSensor)));
    priv = static_cast<tFSpaceSensorPriv*>(std::calloc(capacity, sizeof(tFSpaceSensorPriv)));
    FSpaceSensorCount = 0;
    if (!FSpaceSensor || !priv) {
        std::free(FSpaceSensor);
        std::free(priv);
        FSpaceSensor = nullptr;
        priv = nullptr;
        capacity = 0;
        LogErrF(EC_Init, "%s : Memory allocation failed.", Module);
        return -1;
    }
    return 0;
}

// Empties every slot but keeps the two arrays for the next run. Calling it twice is fine, as the
// second call finds the count 0 and null segment pointers.
void FSpaceSensor_FreeAll(void)
{
    // Has to come first: it needs the names, flags and segment counts that freeSlot wipes, and
    // afterwards no quantity points into freed memory.
    declQuants(1);
    // Runs to capacity rather than to the count, which also catches a slot whose reading failed
    // halfway.
    for (int i = 0; i < capacity; i++)
        freeSlot(i);
    FSpaceSensorCount = 0;
    faces.clear();
    faces.shrink_to_fit();
}

int FSpaceSensor_ReadParams(tInfo* inf, tFSpaceSensor* fs, tFSpaceSensorPriv* p, const char* prefix,
                            const char* mname)
{
    const std::string k(prefix);
    auto key = [&](const char* s) { return k + s; };
    fs->PlusActive = iGetIntDef(inf, key(".Plus.Active").c_str(), 0) != 0 && SimCore.TestRun.GPUSensorAllowed;
    if (BodySensor_ReadMountNamed(inf, prefix, &fs->mount) != 0)
        return -1;
    BodySensor_SetCalcFlags(&fs->mount, 1);
    fs->range = iGetDouble(inf, key(".range").c_str());

    // The file gives full angles in degrees and the record holds half angles in radians, hence the
    // factor of half a degree: 60 becomes 0.5236. The limits are the same conversion of 180 and
    // 270. The branch for 270 is reached by Plus sensors alone, since others above 180 have been
    // limited before it.
    const double a = iGetDouble(inf, key(".alpha").c_str());
    if (a > 180 && !fs->PlusActive) {
        LogWarnF(EC_Init, "%s: max. horizontal field of view is 180deg. Value is limited to 180deg", mname);
        fs->alpha = 1.57079628;
    } else if (a > 270) {
        LogWarnF(EC_Init, "%s: max. horizontal field of view for FSpace Sensor+ is 270deg. Value is limited to 270deg", mname);
        // Written as a negation so that NaN is refused along with zero and negative values.
        fs->alpha = 2.35619442;
    } else if (!(a > 0)) {
        LogErrF(EC_Init, "%s: horizontal field of view must have a positive non-zero value", mname);
        return -1;
    } else {
        fs->alpha = a * 0.008726646;
    }
    const double th = iGetDouble(inf, key(".theta").c_str());
    if (th > 90 && fs->PlusActive) {
        LogWarnF(EC_Init, "%s: max. vertical aperture forfreespace sensor plus is 90deg. Value is limited to 90deg", mname);
        fs->theta = 0.78539814;
    } else if (th > 180) {
        LogWarnF(EC_Init, "%s: max. vertical aperture is 180deg. Value is limited to 180deg", mname);
        fs->theta = 1.57079628;
    } else if (!(th > 0)) {
        LogErrF(EC_Init, "%s: vertical aperture must have a positive non-zero value", mname);
        return -1;
    } else {
        fs->theta = th * 0.008726646;
    }

    double rot[3] = {0, 0, 0};
    int rows = 0;
    if (iGetTableBuf(inf, key(".rot").c_str(), rot, 3, 1, &rows) != 0)
        return -2;
    for (int q = 0; q < 3; q++)
        fs->rot[q] = rot[q] * RadPerDeg;

    const double sgm = iGetDoubleDef(inf, key(".alpha_sgm").c_str(), 30) * RadPerDeg;
    int nHor = std::max(1, iGetIntDef(inf, key(".nHorSegm").c_str(), 20));
    int nVer = std::max(1, iGetIntDef(inf, key(".nVerSegm").c_str(), 1));
    /* the counts size the view's tables: bounded before any product of them is formed */
    if (nHor > FSPACE_MAX_SEGM_SIDE || nVer > FSPACE_MAX_SEGM_SIDE || (long)nHor * nVer > FSPACE_MAX_SEGM) {
        LogErrF(EC_Init, "%s: nHorSegm x nVerSegm = %d x %d exceeds the limit of %d segments a side and %d in all",
                mname, nHor, nVer, (int)FSPACE_MAX_SEGM_SIDE, (int)FSPACE_MAX_SEGM);
        return -1;
    }
    // The counts are passed by address and the view may adjust them, so the record takes them over
    // after this call and the segment array is sized from the same values.
    SensorView_Setup(&p->view, fs->alpha, sgm, fs->theta, fs->rot, &nHor, &nVer, 1, mname);
    if (p->view.nCells <= 0)
        return -1;   /* the view logged its allocation failure */
    fs->nHorSegm = nHor;
    fs->nVerSegm = nVer;
    fs->nSegm = nHor * nVer;
    std::free(fs->segm);
    fs->segm = static_cast<tFSpaceSegm*>(std::calloc(static_cast<size_t>(fs->nSegm), sizeof(tFSpaceSegm)));
    if (!fs->segm) {
        LogErrF(EC_Init, "%s: Memory allocation failed.", Module);
        return -1;
    }

    p->movietheme = themeOf(iGetStringDef(inf, key(".movietheme").c_str(), ""));
    const int cps = std::max(SimCore.CycPerSec, 1);
    const double rate = iGetDoubleDef(inf, key(".UpdRate").c_str(), cps);
    // Clamping before the cast keeps huge values within int, and a rate that is not finite becomes
    // 1. Fractions are cut off, so 0.5 turns into 0 and falls into the one-per-second case below.
    const int R = std::isfinite(rate) ? static_cast<int>(std::clamp(rate, -1.0, 1e9)) : 1;
    if (R < 1) {
        fs->UpdRate = 1;
        p->nCycle = cps;
    } else {
        fs->UpdRate = std::min(R, cps);
        // Whole cycles between updates: 1000 cycles per second and a rate of 60 give 16. A rate
        // above the cycle rate was cut to it, giving 1, so nCycle never reaches 0.
        p->nCycle = cps / fs->UpdRate;
    }
    // Makes the first cycle after the offset an update instead of waiting a full period.
    p->cycleCount = p->nCycle - 1;
    p->nCycleOffset = iGetLong(inf, key(".nCycleOffset").c_str());
    p->ExtMotion = iGetIntDef(inf, key(".ExtMotion").c_str(), 0) != 0;
    if (fs->PlusActive && FSpaceSensor_ReadPlusParams(inf, fs, p, prefix, mname) != 0)
        return -3;
    return 0;
}

// Rebuilds the sensors for a test run. A failure after reading has begun goes through FreeAll, so
// no partial set of sensors remains.
int FSpaceSensor_New(void)
{
    FSpaceSensor_FreeAll();
    if (AppStartInfo.ModelCheck != 0)
        return 0;
    tInfo* sets[3] = {SimCore.VehicleInf, nullptr, nullptr};
    if (SimCore.nTrailer > 0)
        sets[1] = SimCore.TrailerInf[0];
    if (SimCore.nTrailer > 1)
        sets[2] = SimCore.TrailerInf[1];
    int nPer[3] = {0, 0, 0};
    long total = 0;
    // A negative count in a file is taken as 0, so it cannot lower the total of the other files.
    for (int s = 0; s < 3; s++)
        if (sets[s])
            total += nPer[s] = std::max(0, iGetIntDef(sets[s], "Sensor.FSpace.N", 0));
    if (total == 0)
        return 0;
    if (total > MaxSensors) {
        LogErrF(EC_Init, "%s: %ld free-space sensors exceed the limit of %d", Module, total, MaxSensors);
        return -1;
    }
    const int N = static_cast<int>(total);
    if (N > capacity) {
        if (SensorTable_Grow(FSpaceSensor, priv, capacity, N, Module) != 0)
            return -1;
    }
    static const char* const fmts[3] = {"Vehicle %s %d", "Trailer %s %d", "Trailer2 %s %d"};
    char mname[64] = "";
    for (int s = 0; s < 3; s++)
        for (int i = 0; i < nPer[s]; i++)
            if (readSensor(sets[s], i, fmts[s], mname, sizeof mname) != 0) {
                freeSlot(FSpaceSensorCount);   /* the record being read holds allocations too */
                FSpaceSensor_FreeAll();
                return -1;
            }

    long nFaces = 0;
    // Room for every envelope face of the present objects up to the limit: 100 objects with 6
    // faces each need 600 entries. Without any faces the buffer is empty and ownUpdate stores
    // none.
    for (int j = 0; j < std::max(Traffic.nObjs, 0); j++)
        if (const tTrafficObj* t = Traffic_GetByIdx(j))
            nFaces += std::max(t->Envelope.nFaces, 0);
    try {
        faces.assign(static_cast<size_t>(std::min<long>(nFaces, FSPACE_MAX_FACES)), tSensorViewFace{});
    } catch (const std::bad_alloc&) {
        LogErrF(EC_Init, "%s: Failed to allocate memory for traffic object areas", mname);
        FSpaceSensor_FreeAll();
        return -1;
    }
    FSpaceSensorCount = N;
    // Declared after the last sensor is read, because the dictionary takes addresses inside the
    // arrays and these must no longer move.
    declQuants(0);
    fspace::PlusNew();
    publishAnim();
    return 0;
}

int FSpaceSensor_Calc(void)
{
    if (SimCore.State != SCState_Simulate)
        return 0;
    const bool traffic = Traffic.nObjs > 0;
    for (int i = 0; i < FSpaceSensorCount; i++) {
        tFSpaceSensor& fs = FSpaceSensor[i];
        tFSpaceSensorPriv& p = priv[i];
        if (!traffic && !fs.PlusActive)
            continue;
        // The offset is waited out once per run: with nCycleOffset 3, three cycles pass and the
        // fourth is the first update. Cycles skipped for lack of traffic do not count towards it.
        if (!(fs.PlusActive && fs.CycleOffsetIgnore) && p.offsetCount < p.nCycleOffset) {
            p.offsetCount++;
            continue;
        }
        if (++p.cycleCount < p.nCycle)
            continue;
        p.cycleCount = 0;

        // The mount's kinematics come first, since SetPose builds the view's pose from Pos_0 and
        // ownUpdate uses the velocities.
        if (fs.mount.Frame)
            BodySensor_CalcKinSim(&fs.mount);
        tSensorView& view = p.view;
        SensorView_SetPose(&view, fs.mount.Frame, fs.mount.Pos_0, p.ExtMotion, fs.rx_ext, fs.ry_ext, fs.rz_ext, fs.tx_ext,
                           fs.ty_ext, fs.tz_ext);
        // Copies the pose including any external motion, so that the segment outputs and the
        // published position belong to the same instant.
        std::memcpy(fs.pos, view.pos, sizeof fs.pos);
        std::memcpy(fs.rotMat, view.rot, sizeof fs.rotMat);

        if (fs.PlusActive) {
            if (p.gpu)
                fspace::PlusUpdate(fs, p);
            continue;
        }
        ownUpdate(i, fs, p);
    }
    return 0;
}

// FreeAll has to precede the release of the arrays, as the segment arrays and views are reachable
// only through them.
int FSpaceSensor_Cleanup(void)
{
    FSpaceSensor_FreeAll();
    SensorTable_Free(FSpaceSensor, priv, capacity);
    return 0;
}

int FSpaceSensor_FindByName(const char* name)
{
    return SensorTable_FindByName(FSpaceSensor, FSpaceSensorCount, name);
}

// Null for an index outside the finished sensors; callers have to check.
tFSpaceSensor* FSpaceSensor_GetByIdx(int i)
{
    return i >= 0 && i < FSpaceSensorCount ? &FSpaceSensor[i] : nullptr;
}

tFSpaceSensorPriv* FSpaceSensor_GetPrivByIdx(int i)
{
    return i >= 0 && i < FSpaceSensorCount ? &priv[i] : nullptr;
}
