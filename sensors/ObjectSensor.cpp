/*
 * Object sensors. Lifecycle: Init (room for 5, templates) -> New (FreeAll, read, quantities,
 * viewer message) -> Calc per cycle -> ... -> Cleanup. No Delete: the quantities of a test run
 * keep pointing at its records until the next New parks them on the template records.
 *
 * Per sensor and cycle in Simulate: the start offset, then an evaluation every nCycle cycles;
 * the target is selected every cycle from the latest per-object records. Only the nearest-point
 * classes run the view tests, and the face projection only for objects within range plus their
 * bounding radius. Everything the cycle needs is allocated at New.
 */
#include "sensors/ObjectSensor.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "numerics/Vec3.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "sensors/Anim.h"
#include "sensors/sensorAnimMsg.h"
#include "sensors/sensorTable.h"
#include "sensors/objectSensorInt.h"
#include "traffic/Contour.h"
#include "traffic/Traffic.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Measures the traffic objects around each sensor, decides which of them are detected and picks
// one as the relevant target. The public records in ObjectSensor and the private ones in priv
// share an index, and the private record holds one entry per traffic object. An evaluation takes
// the pose, measures the reference points and, for the two nearest-point classes, searches the
// object's faces through a scratch table shared by the sensors. Target selection then works from
// the stored entries, so it can run between evaluations. Blank template records reset the sensors
// and take over their quantities when a run's records are freed.
tObjectSensor* ObjectSensor = nullptr;
int            ObjectSensorCount = 0;

namespace {

constexpr const char* Module = "ObjectSensor";
constexpr double RadPerDeg = 0.017453292;
constexpr double DegPerRad = 57.29577951;
constexpr int MsgMaxSize = 16384;
/* "Sensor.Object.N" is outside data and sizes two arrays. */
constexpr int MaxSensors = 4096;

// Outcome for one face of the object in hand. A visible point wins over a fallback point even if
// the fallback point is closer.
struct tFaceEntry {
    int32_t flag;              /* 0 none, 1 visible point, 2 fallback point */
    double  point[3];
};

tObjectSensorPriv* priv = nullptr;
// Number of records allocated in both arrays. Those beyond ObjectSensorCount stay blank, so that
// ObjectSensor_FreeAll can walk the full capacity.
int capacity = 0;
// Traffic object count at ObjectSensor_New, which is also the length of the objs and obsvIds
// arrays. The loops over these arrays use it instead of Traffic.nObjs, so a later change there
// cannot lead them past the end.
int nTrafficKnown = 0;
int observRadius = 0;          /* m */
int observRadius2 = 0;         /* m^2 */
int largestRange = 0;          /* m, whole metres */
// Filled by nearestPoint and read by imageArea directly afterwards for the same object. The next
// object overwrites it.
std::vector<tFaceEntry> scratch;
tObjectSensor templ{};
tObjectSensorObj templObj{};
int32_t templCount = 0;

using vec3::dot;
using vec3::sub;
using vec3::cross;
using vec3::mulMV;
using vec3::mulMtV;
using vec3::mulMM;

void initTemplates(void)
{
    templ = tObjectSensor{};
    templ.relvTgt.ObjId = -1;
    templ.relvTgtObjId = -1;
    templObj = templ.relvTgt;
    templObj.ImgArea_NearP = templObj.ImgArea_LeftP = templObj.ImgArea_RightP = 0;
}

// Gives 1 to 9 for a colour or its second name, so Blue and RadarLong both give 2. 0 means none or
// unknown and keeps the sensor out of the viewer message.
int themeOf(const char* s)
{
    static const struct { const char* a; const char* b; } names[] = {
        {"Cyan", "RadarShort"}, {"Blue", "RadarLong"}, {"Pink", "LidarShort"}, {"Red", "LidarLong"},
        {"Yellow", "UltrasonicShort"}, {"Orange", "UltrasonicLong"}, {"Green", nullptr},
        {"Magenta", nullptr}, {"Violet", nullptr}};
    if (!s)
        return 0;
    for (int i = 0; i < 9; i++)
        if (std::strcmp(s, names[i].a) == 0 || (names[i].b && std::strcmp(s, names[i].b) == 0))
            return i + 1;
    return 0;
}

// Zeroes the measurements and also obsv, dtct and InLane, so the object is no longer a candidate
// for the target. Identity and size stay, and takeObject need not run again if the object returns
// with the same id.
void clearMeasured(tObjectSensorObj& o)
{
    const tObjectSensorObj keep = o;
    o = tObjectSensorObj{};
    o.ObjId = keep.ObjId;
    std::memcpy(o.name, keep.name, sizeof o.name);
    o.width = keep.width;
    o.height = keep.height;
    o.length = keep.length;
    o.zOff = keep.zOff;
}

void takeObject(tObjectSensorObj& o, const tTrafficObj& t)
{
    o.ObjId = t.ObjId;
    std::snprintf(o.name, sizeof o.name, "%s", t.Name);
    o.width = t.Width;
    o.height = t.Height;
    o.length = t.Length;
    o.zOff = t.zOff;
}

/* The nearest point of a face rectangle to pos (the face check's first step). */
void rectNearest(const tContourFace& f, const double pos[3], double out[3])
{
    double d[3];
    sub(pos, f.p, d);
    // Clamps along u to 0..Len, then along v to plus or minus HalfExt. With p at the origin, u
    // along x, v along z, Len 4 and HalfExt 0.75, the position (6, 3, 2) gives m = 4 and w = 0.75,
    // so the point is (4, 0, 0.75).
    const double m = std::clamp(dot(d, f.u), 0.0, f.Len);
    double Q[3];
    for (int k = 0; k < 3; k++)
        Q[k] = f.p[k] + m * f.u[k];
    sub(pos, Q, d);
    const double w = std::clamp(dot(d, f.v), -f.HalfExt, f.HalfExt);
    for (int k = 0; k < 3; k++)
        out[k] = Q[k] + w * f.v[k];
}

double dist2(const double a[3], const double b[3])
{
    double d[3];
    sub(a, b, d);
    return dot(d, d);
}

/* Distance, range rate, angles of a point d (global, relative) with relative velocity w. */
void fillPoint(tObjectSensorPnt& p, const double G[9], const double d[3], const double w[3])
{
    // Both vectors are turned into the sensor frame; distance and range rate do not depend on the
    // frame. d = (3, 4, 0) with w = (1, 0, 0) gives ds_p = 5 and dv_p = 0.6, positive while the
    // distance grows.
    mulMtV(G, d, p.ds);
    mulMtV(G, w, p.dv);
    p.ds_p = std::sqrt(dot(d, d));
    /* At the sensor's own position the direction is undefined: no range rate rather than NaN. */
    p.dv_p = p.ds_p > 0 ? dot(d, w) / p.ds_p : 0.0;
    // The angles use the turned vector, so both are 0 on the sensor's x axis. With ds = (3, 4, 0)
    // alpha is atan2(4, 3) = 0.927 rad and theta is 0.
    p.alpha = std::atan2(p.ds[1], p.ds[0]);
    p.theta = std::atan2(p.ds[2], std::hypot(p.ds[0], p.ds[1]));
}

/* Pn of one object: 1 when a visible face point gave it (best face index in *face), 2 a
 * fallback point, 0 the reference point. */
int nearestPoint(tObjectSensor& os, tObjectSensorPriv& p, const tTrafficObj& t, double Pn[3], int* bestFace)
{
    const int nFaces = t.EnvGlobal ? t.Envelope.nFaces : 0;
    *bestFace = -1;
    // The reference position is the result unless a face supplies a point below.
    std::memcpy(Pn, t.t, sizeof(double) * 3);
    if (nFaces <= 0)
        return 0;
    // scratch was sized from the largest face count at ObjectSensor_New. The limit keeps an
    // envelope with more faces from writing past it.
    const int n = std::min(nFaces, static_cast<int>(scratch.size()));
    // The entries still hold the flags of the previous object. Without the reset a face skipped
    // below would take part with an old point.
    for (int k = 0; k < n; k++)
        scratch[k].flag = 0;
    const double R = os.range, Robj = t.Envelope.Radius;
    // With a range of 100 m and a radius of 3 m the limit is 103 m. Beyond it the faces get
    // fallback points without the view test, so the object still has a near point but none that
    // counts as visible.
    const bool far = dist2(t.t, os.pos) > (R + Robj) * (R + Robj);
    tSensorView& view = p.view;
    for (int k = 0; k < n; k++) {
        const tContourFace& f = t.EnvGlobal[k];
        double d[3];
        sub(f.p, os.pos, d);
        const double planeDist = dot(d, f.n);
        // A plane distance of zero, above zero or within 1 mm below it leaves the face at flag 0,
        // so it supplies neither a visible nor a fallback point.
        if (planeDist > -0.001)
            continue;
        tFaceEntry& e = scratch[k];
        if (far) {
            e.flag = 2;
            rectNearest(f, os.pos, e.point);
            continue;
        }
        tSensorViewFace fr{};
        fr.id = t.ObjId;
        fr.face = &f;
        fr.planeDist = planeDist;
        if (SensorView_FaceCheck(&view, &fr, R) == 0) {
            // The cells belong to the sensor and are used again for the next face, so the hits of
            // the previous one are wiped first.
            for (int c = 0; c < view.nCells; c++) {
                tSensorViewCell& cell = view.cells[c];
                cell.objId = -1;
                cell.nearest[0] = cell.nearest[1] = cell.nearest[2] = 0;
                cell.dist2 = R * R;
            }
            if (SensorView_FaceToCells(&view, &fr) == 1) {
                double best = INFINITY;
                for (int c = 0; c < view.nCells; c++) {
                    const tSensorViewCell& cell = view.cells[c];
                    if (cell.objId != -1 && cell.dist2 < best) {
                        best = cell.dist2;
                        std::memcpy(e.point, cell.nearest, sizeof e.point);
                    }
                }
                e.flag = 1;
                continue;
            }
        }
        // Reached when the face check fails or the projection hits no cell.
        e.flag = 2;
        std::memcpy(e.point, fr.nearest, sizeof e.point);
    }
    double best1 = INFINITY, best2 = INFINITY;
    int i1 = -1, i2 = -1;
    for (int k = 0; k < n; k++) {
        const tFaceEntry& e = scratch[k];
        const double d2 = dist2(e.point, os.pos);
        // The margin lets the lower index win when two faces share the closest corner. That index
        // is where imageArea starts.
        if (e.flag == 1 && (i1 < 0 || d2 < best1 - 1e-10)) {
            best1 = d2;
            i1 = k;
        } else if (e.flag == 2 && d2 < best2) {
            best2 = d2;
            i2 = k;
        }
    }
    if (i1 >= 0) {
        std::memcpy(Pn, scratch[i1].point, sizeof(double) * 3);
        *bestFace = i1;
        return 1;
    }
    if (i2 >= 0) {
        std::memcpy(Pn, scratch[i2].point, sizeof(double) * 3);
        *bestFace = i2;
        return 2;
    }
    return 0;
}

// Reads the scratch flags of the object, so it has to follow nearestPoint for that object
// directly. Image positions run from -1 at the left edge of the aperture to 1 at the right: with a
// half aperture of 45 degrees invTanAlpha is 1, and a point 10 m ahead and 5 m to the left lands
// at -0.5.
void imageArea(const tObjectSensor& os, const tObjectSensorPriv& p, const tTrafficObj& t, const double Pn[3],
               int a, tObjectSensorObj& o)
{
    const double* G = os.rotMat;
    double d[3], ds[3];
    sub(Pn, os.pos, d);
    mulMtV(G, d, ds);
    // For a point that is not ahead the quotient would have no meaning; the values set by
    // ObjectSensor_Eval stay.
    if (ds[0] <= 0)
        return;
    o.ImgArea_NearP = -p.invTanAlpha * ds[1] / ds[0];
    double left = 2, right = -2;
    const int nFaces = std::min(t.Envelope.nFaces, static_cast<int>(scratch.size()));
    auto img = [&](const double X[3]) {
        double r[3], s[3];
        sub(X, os.pos, r);
        mulMtV(G, r, s);
        // A corner beside or behind the sensor is moved to just ahead of it. This gives a huge
        // value that keeps its side, and the clamp after the loop turns it into an image edge.
        const double x = s[0] <= 0 ? 1e-5 : s[0];
        return -p.invTanAlpha * s[1] / x;
    };
    for (int k = 0; k < nFaces; k++) {
        if (scratch[k].flag != 1)
            continue;
        const tContourFace& f = t.EnvGlobal[k];
        // c[0] and c[2] lie at the end of the face along u, c[1] and c[3] at its start. The first
        // pair can move the left edge, the second the right one.
        double c[4][3];
        for (int q = 0; q < 3; q++) {
            c[0][q] = f.p[q] + f.Len * f.u[q] + f.HalfExt * f.v[q];
            c[1][q] = f.p[q] + f.HalfExt * f.v[q];
            c[2][q] = f.p[q] + f.Len * f.u[q] - f.HalfExt * f.v[q];
            c[3][q] = f.p[q] - f.HalfExt * f.v[q];
        }
        left = std::min({left, img(c[0]), img(c[2])});
        right = std::max({right, img(c[1]), img(c[3])});
    }
    o.ImgArea_LeftP = std::clamp(left, -1.0, 1.0);
    o.ImgArea_RightP = std::clamp(right, -1.0, 1.0);

    const bool contour = t.Envelope.Kind == ContourKind_User;
    // Number of faces that count as neighbours in a closed ring: the whole envelope for a user
    // contour, otherwise the first four.
    const int ring = contour ? t.Envelope.nFaces : 4;
    const tContourFace* fa = &t.EnvGlobal[a];
    double dp[3];
    sub(Pn, fa->p, dp);
    const double s = dot(dp, fa->u);
    // Away from the corners both angles belong to one face and add up to pi. If dot(d, u) is 0, as
    // in a head-on hit, both are pi / 2.
    if (s >= 1e-5 && fa->Len - s >= 1e-5) {
        o.IncAngle_alpha = std::atan2(-dot(d, fa->n), dot(d, fa->u));
        o.IncAngle_beta = M_PI - o.IncAngle_alpha;
        return;
    }
    if (s >= 1e-5) {
        a = (a + 1) % ring;   /* at the end corner: the next face starts there */
        fa = &t.EnvGlobal[a];
    }
    // At a corner beta comes from the face that starts there and alpha from the one that ends
    // there. In a ring of four, the end of face 0 gives fa = 1 and fb = 0, and the start of face 0
    // gives fa = 0 and fb = 3.
    const tContourFace* fb = &t.EnvGlobal[(a + ring - 1) % ring];
    // A positive dot product sets the angle of that face to 0.
    o.IncAngle_beta = dot(d, fa->n) > 0 ? 0 : M_PI - std::atan2(-dot(d, fa->n), dot(d, fa->u));
    o.IncAngle_alpha = dot(d, fb->n) > 0 ? 0 : std::atan2(-dot(d, fb->n), dot(d, fb->u));
}

void declPnt(tDDictPrefix* pfx, const char* base, tObjectSensorPnt& p, int place, bool angles)
{
    char n[48];
    auto nm = [&](const char* s) {
        std::snprintf(n, sizeof n, "%s.%s", base, s);
        return n;
    };
    DDefDouble4(pfx, nm("ds_p"), "m", &p.ds_p, place);
    DDefDouble4(pfx, nm("dv_p"), "m/s", &p.dv_p, place);
    DDefDouble4(pfx, nm("alpha"), "rad", &p.alpha, place);
    DDefDouble4(pfx, nm("theta"), "rad", &p.theta, place);
    DDefVecDouble4(pfx, nm("ds"), "m", p.ds, place);
    DDefVecDouble4(pfx, nm("dv"), "m/s", p.dv, place);
    if (angles)
        DDefVecDouble4(pfx, nm("r_zyx"), "rad", p.r_zyx, place);
}

// calcClass decides which names exist: ImageArea adds its angles and image positions to the near
// point, and the reference point is always declared. Parking has to use the same class, or some
// names would keep pointing at the old record.
void declObj(tDDictPrefix* pfx, int calcClass, tObjectSensorObj& o, int place)
{
    if (calcClass == ObjSensCalc_ImageArea) {
        DDefDouble4(pfx, "IncAngle_alpha", "rad", &o.IncAngle_alpha, place);
        DDefDouble4(pfx, "IncAngle_beta", "rad", &o.IncAngle_beta, place);
        DDefDouble4(pfx, "ImgArea_NearP", "", &o.ImgArea_NearP, place);
        DDefDouble4(pfx, "ImgArea_LeftP", "", &o.ImgArea_LeftP, place);
        DDefDouble4(pfx, "ImgArea_RightP", "", &o.ImgArea_RightP, place);
    }
    if (calcClass == ObjSensCalc_NearestPoint || calcClass == ObjSensCalc_ImageArea)
        declPnt(pfx, "NearPnt", o.NearPnt, place, false);
    declPnt(pfx, "RefPnt", o.RefPnt, place, true);
}

// Reads into the first unused record and raises the count after success. After a failure the
// half-filled record is therefore found at index ObjectSensorCount.
int readSensor(tInfo* inf, int idx, const char* fmt, int trailer)
{
    tObjectSensor& os = ObjectSensor[ObjectSensorCount];
    tObjectSensorPriv& p = priv[ObjectSensorCount];
    char prefix[48], mname[64];
    std::snprintf(prefix, sizeof prefix, "Sensor.Object.%d", idx);
    std::snprintf(mname, sizeof mname, fmt, Module, idx);
    if (ObjectSensor_ReadParams(inf, &os, &p, prefix, mname) != 0)
        return -1;
    if (trailer && os.tracking == ObjSensTrack_LaneTracking) {
        LogWarnF(EC_Init, "%s: Lane Tracking not supported", mname);
        os.tracking = ObjSensTrack_None;
    }
    ObjectSensorCount++;
    return 0;
}

// Goes through the shown sensors twice, first for cone and frame, then for the names, so both
// parts have the same order. Sensors with theme 0 are left out of both, and k counts those
// written.
void publishAnim(void)
{
    const int n = ObjectSensorCount;
    SensorAnim_CheckSize(Module, n, MsgMaxSize);
    /* the sensors the viewer shows: their theme before the frame */
    tSensorAnimMsg m(17, n);
    int k = 0;
    for (int i = 0; i < n; i++) {
        const tObjectSensorPriv& p = priv[i];
        if (p.movietheme == 0)
            continue;
        m.putCone(ObjectSensor[i]);
        m.putByte(p.movietheme);
        m.putFrame(ObjectSensor[i].mount);
        m.putByte(p.ExtMotion);
        m.putByte(0);
        k++;
    }
    for (int i = 0; i < n; i++)
        if (priv[i].movietheme != 0)
            m.putName(ObjectSensor[i].mount.name);
    m.publish(k);
}

} // namespace

int ObjectSensor_Init(void)
{
    initTemplates();
    std::free(ObjectSensor);
    std::free(priv);
    capacity = 5;
    ObjectSensor = static_cast<tObjectSensor*>(std::calloc(capacity, sizeof(tObjectSensor)));
    priv = static_cast<tObjectSensorPriv*>(std::calloc(capacity, sizeof(tObjectSensorPriv)));
    ObjectSensorCount = 0;
    nTrafficKnown = observRadius = observRadius2 = largestRange = 0;
    if (!ObjectSensor || !priv) {
        capacity = 0;
        LogErrF(EC_Init, "%s: failed to allocate memory", Module);
        return -1;
    }
    // The private records start as zeros, but the public ones need the template, because there -1
    // and not 0 means no target.
    for (int i = 0; i < capacity; i++)
        ObjectSensor[i] = templ;
    return 0;
}

// With dummy set, the same names are declared again on the template records. Names, class and
// switches come from the real records in both passes, so parking has to run before those are
// cleared.
void ObjectSensor_DeclQuants(int dummy)
{
    if (ObjectSensorCount <= 0)
        return;
    DDefInt(nullptr, "Sensor.Object.nSensors", "", dummy ? &templCount : &ObjectSensorCount, DVA_None);
    for (int i = 0; i < ObjectSensorCount; i++) {
        tObjectSensor& os = ObjectSensor[i];
        tObjectSensorPriv& p = priv[i];
        tObjectSensor& q = dummy ? templ : os;
        const char* name = os.mount.name;
        tDDictPrefix* pfx = DDictPrefixNew("Sensor.Object.%s.relvTgt.", name);
        declObj(pfx, p.CalcClass, q.relvTgt, DVA_IO_Out);
        DDefInt(pfx, "ObjId", "", &q.relvTgt.ObjId, DVA_IO_Out);
        DDefStates(DDefInt(pfx, "dtct", "", &q.dtct, DVA_IO_Out), 2, 0);
        DDictPrefixSet(pfx, "Sensor.Object.%s.", name);
        DDefDouble4(pfx, "DrvLaneCurv", "1/m", &q.DrvLaneCurv, DVA_IO_Out);
        DDefDouble4(pfx, "TimeStamp", "s", &q.TimeStamp, DVA_None);
        if (p.ExtMotion) {
            DDefDouble4(pfx, "tx_ext", "m", &q.tx_ext, DVA_IO_Out);
            DDefDouble4(pfx, "ty_ext", "m", &q.ty_ext, DVA_IO_Out);
            DDefDouble4(pfx, "tz_ext", "m", &q.tz_ext, DVA_IO_Out);
            DDefDouble4(pfx, "rx_ext", "rad", &q.rx_ext, DVA_IO_Out);
            DDefDouble4(pfx, "ry_ext", "rad", &q.ry_ext, DVA_IO_Out);
            DDefDouble4(pfx, "rz_ext", "rad", &q.rz_ext, DVA_IO_Out);
        }
        if (p.ShowDDict && p.objs) {
            for (int j = 0; j < nTrafficKnown; j++) {
                tObjectSensorObj& o = p.objs[j];
                // Without a name no quantity path can be formed for the object.
                if (!o.name[0])
                    continue;
                tObjectSensorObj& qo = dummy ? templObj : o;
                DDictPrefixSet(pfx, "Sensor.Object.%s.Obj.%s.", name, o.name);
                declObj(pfx, p.CalcClass, qo, DVA_None);
                DDefStates(DDefInt(pfx, "dtct", "", &qo.dtct, DVA_None), 2, 0);
                DDefStates(DDefInt(pfx, "obsv", "", &qo.obsv, DVA_None), 2, 0);
                DDefStates(DDefInt(pfx, "InLane", "", &qo.InLane, DVA_None), 2, 0);
            }
        }
        DDictPrefixDelete(pfx);
    }
}

// Parking comes first, since it reads the sensor names and the per-object records freed below. The
// loop covers the capacity rather than the count. Clearing the private records also lifts a
// deactivation, so sensors start the next run active.
void ObjectSensor_FreeAll(void)
{
    ObjectSensor_DeclQuants(1);
    for (int i = 0; i < capacity; i++) {
        SensorView_Free(&priv[i].view);
        std::free(ObjectSensor[i].obsvIds);
        std::free(priv[i].objs);
        ObjectSensor[i] = templ;
        std::memset(static_cast<void*>(&priv[i]), 0, sizeof priv[i]);
    }
    ObjectSensorCount = 0;
    observRadius = observRadius2 = 0;
    largestRange = 0;
    scratch.clear();
    scratch.shrink_to_fit();
}

// Stops at the first fatal error with a non-zero code. The view and the traffic arrays may be
// allocated by then, and freeing them is left to the caller. It also raises largestRange, so the
// sensors have to be read before the observation radius is settled.
int ObjectSensor_ReadParams(tInfo* inf, tObjectSensor* os, tObjectSensorPriv* p, const char* prefix,
                            const char* mname)
{
    const std::string k(prefix);
    auto key = [&](const char* s) { return k + s; };
    p->ShowDDict = iGetIntDef(inf, key(".ShowDDict").c_str(), 0) != 0;
    if (BodySensor_ReadMountNamed(inf, prefix, &os->mount) != 0)
        return -1;
    BodySensor_SetCalcFlags(&os->mount, 1);

    os->range = iGetDouble(inf, key(".range").c_str());
    if (!(os->range > 0)) {
        LogErrF(EC_Init, "%s: sensor range must have a positive non-zero value", mname);
        return -1;
    }
    // The limit of 1e9 keeps the conversion to int within range.
    largestRange = std::max(largestRange, static_cast<int>(std::min(os->range, 1e9)));

    struct { const char* key; double* out; const char* name; } aps[] = {
        {".alpha", &os->alpha, "horizontal"}, {".theta", &os->theta, "vertical"}};
    for (auto& a : aps) {
        // The key gives the full aperture in degrees, the record stores half of it in radians: 60
        // becomes 60 * 0.008726646 = 0.5236 rad, which is 30 degrees to each side.
        const double deg = iGetDouble(inf, key(a.key).c_str());
        if (deg > 180) {
            LogWarnF(EC_Init, "%s: max. %s aperture is 180deg. Value is limited to 180deg", mname, a.name);
            *a.out = 1.57079628;
        } else if (!(deg > 0)) {
            LogErrF(EC_Init, "%s: %s aperture must have a positive non-zero value", mname, a.name);
            return -1;
        } else {
            *a.out = deg * 0.008726646;
        }
    }
    // Scale for imageArea that puts the edge of the horizontal aperture at 1.
    p->invTanAlpha = 1 / std::tan(os->alpha);

    double rot[3] = {0, 0, 0};
    int rows = 0;
    if (iGetTableBuf(inf, key(".rot").c_str(), rot, 3, 1, &rows) != 0)
        return -2;
    // The first value of the rotation table is replaced by 0.
    os->rot[0] = 0;
    os->rot[1] = rot[1] * RadPerDeg;
    os->rot[2] = rot[2] * RadPerDeg;

    const double sgm = iGetDoubleDef(inf, key(".alpha_sgm").c_str(), 30) * RadPerDeg;
    int nHor = 1, nVer = 1;
    SensorView_Setup(&p->view, 0.999999 * os->alpha, sgm, os->theta, os->rot, &nHor, &nVer, 0, mname);

    const char* tr = iGetStringDef(inf, key(".tracking").c_str(), nullptr);
    if (!tr) {
        LogErrF(EC_Init, "%s: Please specify type.", mname);
        return -1;
    }
    if (std::strcmp(tr, "ClosestObject") == 0)
        os->tracking = ObjSensTrack_ClosestObject;
    else if (std::strcmp(tr, "LaneTracking") == 0)
        os->tracking = ObjSensTrack_LaneTracking;
    else if (std::strcmp(tr, "None") == 0)
        os->tracking = ObjSensTrack_None;
    else {
        LogWarnF(EC_Init, "%s: Unknown target detection mode. Detection mode is disabled", mname);
        os->tracking = ObjSensTrack_None;
    }

    // Without the key the lane is 0.8 m wider than the distance between the two OuterSkin values:
    // 0.9 and -0.9 give 2.6 m.
    p->LaneWidth = iGetDoubleDef(inf, key(".LaneWidth").c_str(),
                                 std::fabs(Vehicle.OuterSkin[1] - Vehicle.OuterSkin[4]) + 0.8);
    p->CalcClass = ObjSensCalc_NearestPoint;
    const char* cc = iGetStringDef(inf, key(".CalcClass").c_str(), "NearestPoint");
    static const char* const classes[] = {"ReferencePoint", "RelativeAngles", "NearestPoint", "ImageArea"};
    bool found = false;
    // The position in the table becomes the class number, so its order has to match the
    // ObjSensCalc values. An unknown name is logged and NearestPoint stays in force.
    for (int i = 0; i < 4; i++)
        if (std::strcmp(cc, classes[i]) == 0) {
            p->CalcClass = i;
            found = true;
        }
    if (!found)
        LogErrF(EC_Init, "For the %s is not a calculation class defined", mname);
    p->movietheme = themeOf(iGetStringDef(inf, key(".movietheme").c_str(), ""));

    const int cps = std::max(SimCore.CycPerSec, 1);
    const int32_t R = iGetLongDef(inf, key(".UpdRate").c_str(), 60);
    if (R < 1) {
        os->UpdRate = 1;
        p->nCycle = cps;
    } else {
        // Whole cycles: 1000 cycles per second at a rate of 60 give 1000 / 60 = 16. Capping the
        // rate at the cycle rate keeps nCycle at 1 or more.
        os->UpdRate = std::min<int32_t>(R, cps);
        p->nCycle = cps / os->UpdRate;
    }
    // One short of nCycle, so the first cycle after the start offset evaluates at once.
    p->cycleCount = p->nCycle - 1;
    p->nCycleOffset = std::max(0, iGetIntDef(inf, key(".nCycleOffset").c_str(), 0));
    p->ExtMotion = iGetIntDef(inf, key(".ExtMotion").c_str(), 0) != 0;

    const int nObj = std::max(Traffic.nObjs, 0);
    if (nObj > 0) {
        // There is room for all traffic objects, which lets ObjectSensor_Eval append ids without a
        // bounds check.
        os->obsvIds = static_cast<int32_t*>(std::calloc(nObj, sizeof(int32_t)));
        p->objs = static_cast<tObjectSensorObj*>(std::calloc(nObj, sizeof(tObjectSensorObj)));
        if (!os->obsvIds || !p->objs) {
            LogErrF(EC_Init, "%s: failed to allocate memory for traffic", mname);
            return -1;
        }
        for (int j = 0; j < nObj; j++) {
            // Filled already here because ObjectSensor_DeclQuants needs the names for the
            // per-object quantities.
            p->objs[j] = templObj;
            if (const tTrafficObj* t = Traffic_GetByIdx(j))
                takeObject(p->objs[j], *t);
        }
    }

    if (iGetIntDef(inf, key(".Log").c_str(), 0)) {
        Log("%s '%s'\n", Module, os->mount.name);
        Log("  range:          %g m\n", os->range);
        Log("  vert. aperture: %g deg\n", os->theta * DegPerRad);
        Log("  hor. aperture:  %g deg\n", os->alpha * DegPerRad);
        Log("  rotation zyx:   %g %g %g deg\n", os->rot[0], os->rot[1], os->rot[2]);
        Log("  sensor pos:     %g %g %g\n", os->mount.pos[0], os->mount.pos[1], os->mount.pos[2]);
        Log("  tracking type:  %d\n", os->tracking);
        Log("  calcul. class:  %d\n", p->CalcClass);
        Log("  update rate:    %d\n", os->UpdRate);
        Log("  nCycle, Offset: %d %d\n", p->nCycle, p->nCycleOffset);
        Log("  vertical segm.: %d\n", nVer);
        Log("  horizon. segm.: %d\n", nHor);
    }
    return 0;
}

// Reads the sensors of the vehicle, the first and the second trailer in this order, then settles
// what depends on them together: observation radius, scratch size, quantities and viewer message.
// No configured sensor is a success.
int ObjectSensor_New(void)
{
    ObjectSensor_FreeAll();
    tInfo* sets[3] = {SimCore.VehicleInf, nullptr, nullptr};
    if (SimCore.nTrailer > 0)
        sets[1] = SimCore.TrailerInf[0];
    if (SimCore.nTrailer > 1)
        sets[2] = SimCore.TrailerInf[1];
    int nPer[3] = {0, 0, 0};
    long total = 0;
    for (int s = 0; s < 3; s++)
        if (sets[s])
            total += nPer[s] = std::max(0, iGetIntDef(sets[s], "Sensor.Object.N", 0));
    if (total > MaxSensors) {
        LogErrF(EC_Init, "%s: %ld object sensors exceed the limit of %d", Module, total, MaxSensors);
        return -1;
    }
    const int N = static_cast<int>(total);
    // The table grows when needed and is not reduced here, so a smaller sensor count leaves blank
    // records at its end.
    if (N > capacity) {
        if (SensorTable_Grow(ObjectSensor, priv, capacity, N, Module) != 0)
            return -1;
        for (int i = 0; i < capacity; i++)
            ObjectSensor[i] = templ;
    }
    static const char* const fmts[3] = {"Vehicle %s %d", "Trailer %s %d", "Trailer2 %s %d"};
    char lastName[64] = "";
    for (int s = 0; s < 3; s++)
        for (int i = 0; i < nPer[s]; i++) {
            std::snprintf(lastName, sizeof lastName, fmts[s], Module, i);
            if (readSensor(sets[s], i, fmts[s], s > 0) != 0) {
                /* the record being read holds allocations too */
                const int failed = ObjectSensorCount;
                SensorView_Free(&priv[failed].view);
                std::free(ObjectSensor[failed].obsvIds);
                std::free(priv[failed].objs);
                // The reset drops the pointers just freed. ObjectSensor_FreeAll walks the full
                // capacity and would otherwise free them again.
                ObjectSensor[failed] = templ;
                std::memset(static_cast<void*>(&priv[failed]), 0, sizeof priv[failed]);
                ObjectSensor_FreeAll();
                return -1;
            }
        }
    if (N == 0)
        return 0;

    const int radius = iGetIntDef(SimCore.VehicleInf, "Sensor.Object.ObservRadius", largestRange);
    // A radius below the largest range would drop objects that a sensor could still reach.
    if (radius < largestRange) {
        LogWarnF(EC_Init, "%s: observation radius is smaller than the maximum sensor range; observation radius=%dm is used instead",
                 Module, largestRange);
        observRadius = largestRange;
    } else {
        observRadius = radius;
    }
    // Multiplied in 64 bits and capped at the largest int, as 50000 m would give 2.5e9. The cap
    // takes effect from 46341 m.
    observRadius2 = static_cast<int>(std::min<long long>(static_cast<long long>(observRadius) * observRadius, 0x7fffffff));

    int maxFaces = 6;
    for (int j = 0; j < std::max(Traffic.nObjs, 0); j++)
        if (const tTrafficObj* t = Traffic_GetByIdx(j))
            maxFaces = std::max(maxFaces, t->Envelope.nFaces);
    try {
        scratch.assign(static_cast<size_t>(maxFaces), tFaceEntry{});
    } catch (const std::bad_alloc&) {
        LogErrF(EC_Init, "%s: Failed to allocate memory for traffic object areas", lastName);
        ObjectSensor_FreeAll();
        return -1;
    }
    // Has to be set before the quantities are declared, since ObjectSensor_DeclQuants loops over
    // this count.
    nTrafficKnown = std::max(Traffic.nObjs, 0);
    ObjectSensor_DeclQuants(0);
    publishAnim();
    return 0;
}

// Works with the mount kinematics as they are, so ObjectSensor_Calc updates them first. It fills
// the per-object records and the list of observed ids and leaves the choice of the target to
// selectTarget.
void ObjectSensor_Eval(tObjectSensor* osp, tObjectSensorPriv* pp)
{
    tObjectSensor& os = *osp;
    tObjectSensorPriv& p = *pp;
    tSensorView& view = p.view;
    os.nObsv = 0;

    /* pose */
    SensorView_SetPose(&view, os.mount.Frame, os.mount.Pos_0, p.ExtMotion, os.rx_ext, os.ry_ext, os.rz_ext, os.tx_ext,
                       os.ty_ext, os.tz_ext);
    std::memcpy(os.pos, view.pos, sizeof os.pos);
    std::memcpy(os.rotMat, view.rot, sizeof os.rotMat);
    const double* G = os.rotMat;

    if (nTrafficKnown <= 0 || !p.objs)
        return;
    const bool nearClass = p.CalcClass == ObjSensCalc_NearestPoint || p.CalcClass == ObjSensCalc_ImageArea;
    if (nearClass)
        SensorView_UpdateGlobal(&view);

    for (int j = 0; j < nTrafficKnown; j++) {
        tObjectSensorObj& o = p.objs[j];
        const tTrafficObj* t = Traffic_GetByIdx(j);
        if (!t)
            continue;
        double d[3];
        sub(t->t, os.pos, d);
        // Compares the reference point with the observation radius shared by the sensors. The
        // sensor's own range is applied at the end, to the point that was measured.
        if (t->State == 0 || !(t->DetectMask & TRAFFIC_DETECT_SENSORS) || dot(d, d) > observRadius2) {
            if (o.obsv)   /* measured values exist only while observed */
                clearMeasured(o);
            continue;
        }
        // The object behind an index can change during the run; its identity and size are then
        // taken over again.
        if (o.ObjId != t->ObjId)
            takeObject(o, *t);
        o.obsv = 1;
        os.obsvIds[os.nObsv++] = o.ObjId;

        double w[3], wd[3];
        // Adds the effect of the sensor's own turning. At a yaw rate of 0.1 rad/s, an object at
        // rest 50 m ahead of a sensor that only turns moves sideways at 0.1 * 50 = 5 m/s in the
        // sensor's view.
        cross(os.mount.Omega_0, d, wd);
        for (int k = 0; k < 3; k++)
            w[k] = t->v_0[k] - os.mount.Vel_0[k] - wd[k];
        fillPoint(o.RefPnt, G, d, w);
        if (p.CalcClass != ObjSensCalc_ReferencePoint) {
            // Q is the object's attitude as seen from the sensor. rz is read first, ry after
            // undoing rz, and rx after undoing both. A pure relative yaw of 0.2 rad has Q[0] = cos
            // 0.2 and Q[3] = sin 0.2, which gives rz = 0.2 and zero for the others.
            double Q[9], Gt[9];
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 3; c++)
                    Gt[r * 3 + c] = G[c * 3 + r];
            mulMM(Gt, t->Tr2Fr0, Q);
            const double rz = std::atan2(Q[3], Q[0]);
            const double ry = std::atan2(-Q[6], Q[0] * std::cos(rz) + Q[3] * std::sin(rz));
            const double rx = std::atan2(std::sin(ry) * (Q[1] * std::cos(rz) + Q[4] * std::sin(rz)) + std::cos(ry) * Q[7],
                                         std::cos(ry) * Q[8] + std::sin(ry) * (Q[2] * std::cos(rz) + Q[5] * std::sin(rz)));
            o.RefPnt.r_zyx[0] = rx;
            o.RefPnt.r_zyx[1] = ry;
            o.RefPnt.r_zyx[2] = rz;
        }
        o.IncAngle_alpha = o.IncAngle_beta = 0;
        // -2 lies outside the -1 to 1 that the left and right edges are clamped to, so it marks an
        // object without an image area. It stays if imageArea is not called or returns early.
        o.ImgArea_NearP = o.ImgArea_LeftP = o.ImgArea_RightP = -2;
        const tObjectSensorPnt* meas = &o.RefPnt;
        if (nearClass) {
            double Pn[3];
            int face = -1;
            const int how = nearestPoint(os, p, *t, Pn, &face);
            double dn[3], lever[3], a1[3], a2[3], wn[3], dp[3];
            sub(Pn, os.pos, dn);
            sub(Pn, t->t, lever);
            // The near point also moves with the object's rotation: 0.5 rad/s on a lever of 2 m
            // adds 1 m/s.
            cross(t->omega_0, lever, a1);
            cross(os.mount.Omega_0, dn, a2);
            for (int k = 0; k < 3; k++)
                wn[k] = t->v_0[k] + a1[k] - os.mount.Vel_0[k] - a2[k];
            (void)dp;
            fillPoint(o.NearPnt, G, dn, wn);
            std::memcpy(o.NearPnt.r_zyx, o.RefPnt.r_zyx, sizeof o.NearPnt.r_zyx);
            meas = &o.NearPnt;
            // imageArea needs a visible point and a face that belongs to its ring, which means one
            // of the first four or a face of a user contour.
            if (p.CalcClass == ObjSensCalc_ImageArea && how == 1
                && (face < 4 || t->Envelope.Kind == ContourKind_User))
                imageArea(os, p, *t, Pn, face, o);
        }
        // meas is the near point for the nearest-point classes and the reference point for the
        // others. alpha and theta are half apertures, hence the absolute values. The flag stays in
        // force until the next evaluation.
        o.dtct = meas->ds_p <= os.range && std::fabs(meas->alpha) <= os.alpha && std::fabs(meas->theta) <= os.theta;
    }
}

namespace {

// Has to choose the same point as the detection test in ObjectSensor_Eval, so that the ranking
// uses the distance that was tested.
double candidateDist(const tObjectSensorPriv& p, const tObjectSensorObj& o)
{
    return p.CalcClass == ObjSensCalc_NearestPoint || p.CalcClass == ObjSensCalc_ImageArea ? o.NearPnt.ds_p : o.RefPnt.ds_p;
}

/* Lane membership of a detected object on the predicted path of radius R and side t. */
bool inLane(const tObjectSensor& os, const tObjectSensorPriv& p, const tTrafficObj& t, const tObjectSensorObj& o,
            double R, double side)
{
    // Sideways offset of a circular path at distance x: R = 100 and x = 20 give 100 - sqrt(9600) =
    // 2.02 m. With R = 1e10 it is practically 0, a straight lane. The inner limit avoids the root
    // of a negative number.
    auto laneY = [&](double x) { return side * (R - std::sqrt(std::max(R * R - x * x, 0.0))); };
    const double half = p.LaneWidth / 2;
    const bool nearClass = p.CalcClass == ObjSensCalc_NearestPoint || p.CalcClass == ObjSensCalc_ImageArea;
    const double* F = os.mount.Frame ? os.mount.Frame->Tr2Fr0 : nullptr;
    if (nearClass) {
        if (o.NearPnt.ds_p > R || !F || !t.EnvGlobal)
            return false;
        const int n = t.Envelope.Kind == ContourKind_Cuboid ? std::min(4, t.Envelope.nFaces) : t.Envelope.nFaces;
        // B becomes the smallest and C the largest sideways position of the base points, with xB
        // and xC as their distances ahead, in the axes of the mount's frame.
        double B = INFINITY, xB = 0, C = -INFINITY, xC = 0;
        for (int k = 0; k < n; k++) {
            double d[3], f[3], s[3];
            sub(t.EnvGlobal[k].p, os.pos, d);
            mulMtV(os.rotMat, d, s);
            if (s[0] <= 0)
                continue;   /* only base points ahead of the sensor */
            mulMtV(F, d, f);
            if (f[1] < B) {
                B = f[1];
                xB = f[0];
            }
            if (f[1] > C) {
                C = f[1];
                xC = f[0];
            }
        }
        // B is still infinite if no base point lies ahead of the sensor. Positions beyond R have
        // no matching place on the circle.
        if (!std::isfinite(B) || std::fabs(B) > R || std::fabs(C) > R || xB > R || xC > R)
            return false;
        // Overlap is enough. In a straight lane from -1.3 to 1.3 m an object from 1.0 to 2.8 m is
        // in the lane, one from 1.4 to 3.2 m is not.
        return !(C < laneY(xC) - half || B > laneY(xB) + half);
    }
    const double* Cm = p.view.mountExtRot;
    const double* ds = o.RefPnt.ds;
    // The other classes test the reference point alone, turned by the view's mountExtRot. It has
    // to lie strictly between the borders, whatever the object's width.
    const double x = Cm[0] * ds[0] + Cm[1] * ds[1] + Cm[2] * ds[2];
    const double y = Cm[3] * ds[0] + Cm[4] * ds[1] + Cm[5] * ds[2];
    if (x > R || y > R)
        return false;
    return laneY(x) - half < y && y < laneY(x) + half;
}

// Takes the nearest detected object, under lane tracking from those in the predicted lane. At
// equal distance the lower index stays. Each call rewrites the target and dtct, so an old target
// does not survive.
void selectTarget(tObjectSensor& os, tObjectSensorPriv& p)
{
    if (os.tracking == ObjSensTrack_None) {
        os.dtct = 0;
        os.relvTgt = templ.relvTgt;
        return;
    }
    double R = 0, side = 1;
    if (os.tracking == ObjSensTrack_LaneTracking) {
        const double vx = os.mount.Vel_0[0], vy = os.mount.Vel_0[1];
        const double v = std::hypot(vx, vy);
        double ux = vx, uy = vy;
        if (v > 1e-7) {
            ux = vx / v;
            uy = vy / v;
        }
        // Acceleration across the direction of travel, positive to the left. Near standstill the
        // velocity is not normalised, which avoids a division by zero.
        const double aLat = ux * os.mount.Acc_0[1] - uy * os.mount.Acc_0[0];
        // Moves 1 % of the way to the new value per call: from 0 with a steady 2 m/s2 it goes to
        // 0.02, then 0.0398.
        p.aLatFilt += 0.01 * (std::fabs(aLat) - p.aLatFilt);
        // Radius from speed and lateral acceleration: 20 m/s and 2 m/s2 give 400 / 2 = 200 m.
        // Below 1 m/s the lane is taken as straight, and the small addend avoids a division by
        // zero on a straight drive.
        R = v * v < 1 ? 1e10 : v * v / (p.aLatFilt + 1e-6);
        side = aLat < 0 ? -1 : 1;
        os.DrvLaneCurv = side / R;
    }
    int best = -1;
    double bestD = INFINITY;
    for (int j = 0; j < nTrafficKnown && p.objs; j++) {
        tObjectSensorObj& o = p.objs[j];
        o.InLane = 0;
        if (!o.dtct)
            continue;
        tTrafficObj* t = Traffic_GetByIdx(j);
        // Raised from 0 alone, so that the 2 another sensor gave its target in this cycle is not
        // lowered.
        if (t && t->DetectLevel == 0)
            t->DetectLevel = 1;
        if (os.tracking == ObjSensTrack_LaneTracking) {
            if (!t || !inLane(os, p, *t, o, R, side))
                continue;
            o.InLane = 1;
        }
        const double d = candidateDist(p, o);
        if (best < 0 || d < bestD) {
            best = j;
            bestD = d;
        }
    }
    if (best >= 0) {
        os.dtct = 1;
        // Copied by value, because the target quantities point at the fields of relvTgt itself.
        os.relvTgt = p.objs[best];
        os.relvTgtObjId = os.relvTgt.ObjId;
        if (tTrafficObj* t = Traffic_GetByIdx(best))
            t->DetectLevel = 2;
    } else {
        os.relvTgt = templ.relvTgt;
        os.relvTgtObjId = -1;
        os.dtct = 0;
    }
}

} // namespace

// Resets the detection marks before looking at the simulation state, so they also disappear
// outside Simulate. The sensors then raise them again one after the other.
int ObjectSensor_Calc(double)
{
    for (int j = 0; j < std::max(Traffic.nObjs, 0); j++)
        if (tTrafficObj* t = Traffic_GetByIdx(j))
            t->DetectLevel = 0;
    if (SimCore.State != SCState_Simulate)
        return 0;
    for (int i = 0; i < ObjectSensorCount; i++) {
        tObjectSensor& os = ObjectSensor[i];
        tObjectSensorPriv& p = priv[i];
        if (p.deactivated) {
            os.dtct = 0;
            os.relvTgt = templ.relvTgt;
            continue;
        }
        // With an offset of 3, calls 1 to 3 do nothing and call 4 evaluates. With nCycle 16 the
        // next evaluation follows at call 20.
        if (p.offsetCount < p.nCycleOffset) {
            p.offsetCount++;
            continue;
        }
        if (++p.cycleCount >= p.nCycle) {
            p.cycleCount = 0;
            os.TimeStamp = SimCore.Time;
            // Without traffic there is nothing to measure, but lane tracking goes on because
            // selectTarget also computes the lane curvature.
            if (nTrafficKnown <= 0 && os.tracking != ObjSensTrack_LaneTracking)
                continue;
            if (os.mount.Frame)
                BodySensor_CalcKinSim(&os.mount);
            ObjectSensor_Eval(&os, &p);
        }
        selectTarget(os, p);
    }
    return 0;
}

// The first call parks the quantities and frees what hangs off the records, so it has to come
// before the arrays themselves go.
int ObjectSensor_Cleanup(void)
{
    ObjectSensor_FreeAll();
    SensorTable_Free(ObjectSensor, priv, capacity);
    return 0;
}

int ObjectSensor_FindByName(const char* name)
{
    return SensorTable_FindByName(ObjectSensor, ObjectSensorCount, name);
}

tObjectSensor* ObjectSensor_GetByIdx(int i)
{
    return i >= 0 && i < ObjectSensorCount ? &ObjectSensor[i] : nullptr;
}

tObjectSensorPriv* ObjectSensor_GetPrivByIdx(int i)
{
    return i >= 0 && i < ObjectSensorCount ? &priv[i] : nullptr;
}

// j is the traffic index. The lookups by id and by name pass their index straight in, so a
// negative one ends as a null result here.
tObjectSensorObj* ObjectSensor_GetObjByIdx(int s, int j)
{
    if (s < 0 || s >= ObjectSensorCount || j < 0 || j >= nTrafficKnown || !priv[s].objs)
        return nullptr;
    return &priv[s].objs[j];
}

tObjectSensorObj* ObjectSensor_GetObjByObjId(int s, int objId)
{
    return ObjectSensor_GetObjByIdx(s, Traffic_GetIdxByObjId(objId));
}

tObjectSensorObj* ObjectSensor_GetObjByName(const char* sensorName, const char* objName)
{
    const int s = ObjectSensor_FindByName(sensorName);
    if (s < 0)
        return nullptr;
    return ObjectSensor_GetObjByIdx(s, Traffic_GetIdxByName(objName));
}

// Takes effect at the next ObjectSensor_Calc, which clears the target. Meanwhile the cycle
// counters stand still and the per-object records keep their last values.
int ObjectSensor_Deactivate(int i)
{
    if (i < 0 || i >= ObjectSensorCount)
        return -1;
    priv[i].deactivated = 1;
    return 0;
}

// The counters go on from where they stopped. Until the next evaluation is due, the target comes
// from the records made before the pause.
int ObjectSensor_Activate(int i)
{
    if (i < 0 || i >= ObjectSensorCount)
        return -1;
    priv[i].deactivated = 0;
    return 0;
}

// In whole metres; 0 after ObjectSensor_FreeAll and as long as no sensor is configured.
int ObjectSensor_ObservRadius(void)
{
    return observRadius;
}
