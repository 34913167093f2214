/*
 * Line sensors. Lifecycle: Init (room for 5, scratch record, the road output area) -> New
 * (sensors with eval handles, the shared road-side state and its first collection at the start
 * position, quantities, viewer message) -> Calc per cycle -> Delete at the test-run end ->
 * Cleanup at program end. Between test runs the quantities point at the scratch record.
 *
 * One update of a sensor: the road under the sensor gives the road plane; the footprint of the
 * view on that plane (at most 7 points from the five beams) is handed to the road-side state,
 * evaluated at the vehicle frame's origin, which re-collects the tracks only after a move of
 * about 1 m and otherwise only clips. The returned lines are converted into the sensor's axes,
 * split by their lateral offset at x = 0 and sorted nearest first. A failing road-side
 * evaluation ends the whole cycle's Calc: later sensors and the line-detection selection keep
 * their results. Calc neither allocates nor formats.
 */
#include "sensors/LineSensor.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "route/EnvRoute.h"
#include "numerics/Vec3.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "road/Road.h"
#include "sensors/Anim.h"
#include "sensors/sensorAnimMsg.h"
#include "sensors/sensorTable.h"
#include "sensors/lineSensorInt.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

tLineSensor* LineSensor = nullptr;
int          LineSensorCount = 0;
tLineDetect  LineDetect{};

namespace {

constexpr const char* Module = "LineSensor";
constexpr double RadPerDeg = 0.017453292;
// Half of 179.82 deg, just short of a right angle, so the cosine of a half aperture stays above
// zero.
constexpr double HalfApertureMax = 1.56922548372;   /* rad, used from 179.82 deg on */
constexpr int MsgMaxSize = 16384;
constexpr int MaxSensors = 1024;
// Sizes roadOut, work and both order arrays and is the limit given to the road state, so these
// must change together. All lines may fall on one side, and writeLines does not clip, so LLines
// and RLines need that much room too.
constexpr int RoadLines = 100;

// Runs parallel to LineSensor: entry i of both belongs to sensor i, and capacity is the room of
// both.
tLineSensorPriv* priv = nullptr;
int capacity = 0;
/* Entries [0, dirty) may hold other than zeros: those a start has read into since they were
 * last zeroed. The rest of the (megabytes of) entries stay untouched, pages never faulted in. */
int dirty = 0;
tLineSensor* scratch = nullptr;      /* zeroed; the quantities' target between test runs */
// One state serves all sensors. It exists from a successful creation in New until Delete, and Calc
// does nothing while it is null.
tRoadLineSensor* roadState = nullptr;
std::vector<tRoadLineSensorDet> roadOut;

/* Per road output record: the converted points and what the split and sort need. */
struct tLineWork {
    double  Ps[LINESENSOR_MAXPOINTS][3];
    double  xMin, yAtMin, xMax, yAtMax;
    double  y0;
};
std::vector<tLineWork> work;
// Indices into the road output and into work, which share their numbering. Sorting moves only
// these, not the point lists.
int orderL[RoadLines], orderR[RoadLines];

using vec3::dot;
using vec3::sub;
using vec3::mulMV;
using vec3::mulMtV;
using vec3::mulMM;
using vec3::rotZYX;

/* The cut of the line through A along d with the plane through Q with normal n. */
void cut(double out[3], const double A[3], const double d[3], const double Q[3], const double n[3])
{
    // Works on the whole line, so the cut may lie behind A: a beam end already below the road is
    // taken back up to it. For A = (0, 0, 2), d = (1, 0, -1) and the plane z = 0, t is 2.83 and
    // the cut is (2, 0, 0).
    const double len = std::sqrt(dot(d, d));
    double u[3] = {0, 0, 0};
    if (len > 0)
        for (int k = 0; k < 3; k++)
            u[k] = d[k] / len;
    const double nu = dot(n, u);
    // Covers a line parallel to the plane and a zero d, whose u stays zero. A itself is then the
    // result and nothing is divided by zero.
    if (nu == 0) {
        std::memcpy(out, A, sizeof(double) * 3);
        return;
    }
    double qa[3];
    sub(Q, A, qa);
    const double t = dot(n, qa) / nu;
    for (int k = 0; k < 3; k++)
        out[k] = A[k] + t * u[k];
}

void clearSensor(tLineSensor& ls)
{
    // Id -1 marks an empty slot. Point lists and slots beyond LINESENSOR_QUANTLINES are not
    // touched, so the counts tell how many slots are current.
    ls.nLine_Left = ls.nLine_Right = 0;
    for (int k = 0; k < LINESENSOR_QUANTLINES; k++)
        for (tLineSensorLine* l : {&ls.LLines[k], &ls.RLines[k]}) {
            l->Id = -1;
            l->Type = l->ColorCode = 0;
            l->Width = l->Height = 0;
        }
}

void declLine(tDDictPrefix* pfx, tLineSensorLine& l)
{
    DDefInt(pfx, "Id", "", &l.Id, DVA_None);
    DDefStates(DDefInt(pfx, "Type", "", &l.Type, DVA_None), 13, 0);
    DDefDouble4(pfx, "Width", "m", &l.Width, DVA_None);
    DDefDouble4(pfx, "Height", "m", &l.Height, DVA_None);
    DDefInt(pfx, "ColorCode", "", &l.ColorCode, DVA_None);
}

void declModule(void)
{
    DDefInt(nullptr, "LDSwitches.LDSensorId", "", &LineDetect.LDSensorId, DVA_VC);
    DDefInt(nullptr, "LDSwitches.LineIdxL", "", &LineDetect.LineIdxL, DVA_VC);
    DDefInt(nullptr, "LDSwitches.LineIdxR", "", &LineDetect.LineIdxR, DVA_VC);
    DDefFlags(DDefInt(nullptr, "LineDetect.nPtsL", "", &LineDetect.nPtsL, DVA_None), 2);
    DDefFlags(DDefInt(nullptr, "LineDetect.nPtsR", "", &LineDetect.nPtsR, DVA_None), 2);
    char n[40];
    for (int k = 0; k < LINESENSOR_LDPOINTS; k++)
        for (int side = 0; side < 2; side++)
            for (int c = 0; c < 3; c++) {
                // Gives names such as "LineDetect.pR.3.y". Points count from 0 here, whereas the
                // line numbers in LineSensor_DeclQuants count from 1.
                std::snprintf(n, sizeof n, "LineDetect.p%c.%d.%c", side ? 'R' : 'L', k, "xyz"[c]);
                double* a = side ? &LineDetect.pR[k][c] : &LineDetect.pL[k][c];
                DDefFlags(DDefDouble(nullptr, n, "", a, DVA_None), 2);
            }
}

void publishAnim(void)
{
    SensorAnim_PublishCones(29, Module, MsgMaxSize, LineSensor, LineSensorCount, [](int i) { return priv[i].ExtMotion; });
}

/* Degrees to the half aperture in rad. */
double halfAperture(double deg)
{
    // The factor converts to rad and halves in one step: 60 deg become 0.5236 rad.
    return deg < 179.82 ? deg * 0.008726646 : HalfApertureMax;
}

/* One sensor; 0, -1 or -2. */
int readSensor(tInfo* inf, int i, double* maxRange)
{
    tLineSensor& ls = LineSensor[i];
    tLineSensorPriv& p = priv[i];
    char prefix[40], mname[40];
    std::snprintf(prefix, sizeof prefix, "Sensor.Line.%d", i);
    std::snprintf(mname, sizeof mname, "%s %d", Module, i);
    std::snprintf(p.msgPrefix, sizeof p.msgPrefix, "%s %d: ", Module, i);
    const std::string k(prefix);
    auto key = [&](const char* s) { return k + s; };

    ls.range = iGetDoubleDef(inf, key(".range").c_str(), 0);
    if (ls.range < 0) {
        LogWarnF(EC_Sim, "%s: range must be positive", mname);
        ls.range = -ls.range;
    }
    if (BodySensor_ReadMountNamed(inf, prefix, &ls.mount) != 0)
        return -1;
    BodySensor_SetCalcFlags(&ls.mount, 1);
    *maxRange = std::max(*maxRange, std::fabs(ls.mount.pos[0]) + ls.range);

    double a = iGetDouble(inf, key(".alpha").c_str());
    if (a > 180) {
        LogWarnF(EC_Init, "%s: max. horizontal aperture is %ddeg. Value is limited to %ddeg", mname, 180, 180);
        a = 180;
    }
    // Without an aperture no beams are built, and update hands the road state a single pair of
    // distances instead of a polygon.
    if (a <= 0) {
        Log("%s: horizontal aperture set to zero: special mode without angle aperture\n", mname);
        p.AngleAperture = 0;
    } else {
        p.AngleAperture = 1;
    }
    ls.alpha = halfAperture(a);
    const double th = iGetDouble(inf, key(".theta").c_str());
    if (th > 180) {
        LogWarnF(EC_Init, "%s: max. vertical aperture is %ddeg. Value is limited to %ddeg", mname, 180, 180);
        // The next test is written as a negation so that a not-a-number is refused along with zero
        // and negative values.
        ls.theta = HalfApertureMax;
    } else if (!(th > 0)) {
        LogErrF(EC_Init, "%s: vertical aperture must have a positive non-zero value", mname);
        return -1;
    } else {
        ls.theta = halfAperture(th);
    }
    double rot[3] = {0, 0, 0};
    int rows = 0;
    if (iGetTableBuf(inf, key(".rot").c_str(), rot, 3, 1, &rows) != 0)
        return -2;
    for (int q = 0; q < 3; q++)
        ls.rot[q] = rot[q] * RadPerDeg;
    // M turns sensor axes into the axes of the body frame the sensor is mounted on. The angles
    // must already be in rad.
    rotZYX(ls.rot[0], ls.rot[1], ls.rot[2], p.M);
    if (p.AngleAperture)
        for (int b = 0; b < 5; b++) {
            // Spreads the beams evenly from left to right: a half aperture of 30 deg gives 30, 15,
            // 0, -15 and -30 deg. LineSensor_Footprint relies on this order, with 0 and 4 as the
            // outer beams.
            const double psi = ls.alpha - 2 * b * ls.alpha * 0.25;
            const double cp = std::cos(psi), sp = std::sin(psi), ct = std::cos(ls.theta), st = std::sin(ls.theta);
            tLineSensorBeam& B = p.Beam[b];
            // Per beam three unit vectors in sensor axes: level, raised by theta and lowered by
            // theta.
            const double h[3] = {cp, sp, 0}, u[3] = {cp * ct, sp * ct, st}, d[3] = {cp * ct, sp * ct, -st};
            std::memcpy(B.HDir, h, sizeof h);
            std::memcpy(B.UDir, u, sizeof u);
            std::memcpy(B.DDir, d, sizeof d);
        }
    const int C = std::max(SimCore.CycPerSec, 1);
    // The period is a whole number of cycles: 1000 cycles per second and a rate of 30 give 33.
    // Limiting the rate to C keeps nCycles at 1 or more, and a rate below 1 means one update per
    // second.
    const int32_t R = iGetLongDef(inf, key(".UpdRate").c_str(), 30);
    if (R < 1) {
        ls.UpdRate = 1;
        p.nCycles = C;
    } else {
        ls.UpdRate = std::min<int32_t>(R, C);
        p.nCycles = C / ls.UpdRate;
    }
    // Starts one short of the period, so the first call after the offset cycles updates at once.
    p.CycleCount = p.nCycles - 1;
    p.nCycleOffset = iGetIntDef(inf, key(".nCycleOffset").c_str(), 0);
    p.ExtMotion = iGetIntDef(inf, key(".ExtMotion").c_str(), 0) != 0;
    p.PosInFrB = iGetIntDef(inf, key(".PosInFrB").c_str(), 0);
    double ref[3] = {0, 0, 0}, sys[3] = {0, 0, 0};
    iGetTableBufOpt(inf, key(".RefPoint").c_str(), ref, 3, 1, &rows);
    iGetTableBufOpt(inf, "RefPointInputSystem", sys, 3, 1, &rows);
    // The mount's position as seen from the reference point. It is added to the line points only
    // when PosInFrB is set.
    for (int q = 0; q < 3; q++)
        p.PosRef[q] = ls.mount.pos[q] - (ref[q] - sys[q]);
    RoadDeleteEvalHandle(p.EvalHandle);   /* left by a failed start that had no end */
    if (!(p.EvalHandle = RoadNewEvalHandle(Env.Road, 0, ROAD_EO_NORMAL, mname))) {
        LogErrF(EC_Init, "%s: failed to get road handle", mname);
        return -1;
    }
    clearSensor(ls);
    return 0;
}

/* Lateral offset at x = 0 from the converted points (see the split in update). */
double lateralOffset(const tLineWork& w, int nP)
{
    if (nP <= 0)
        return 0;
    // A line wholly ahead or wholly behind has no point at x = 0, so the y of its end nearest to
    // the sensor in x stands in for it.
    if (w.xMin > 0 && w.xMax > 0)
        return w.yAtMin;
    if (w.xMin < 0 && w.xMax < 0)
        return w.yAtMax;
    // Interpolates on the first segment that crosses x = 0, in either direction: (-2, 1.5) to (2,
    // 1.9) gives 1.7.
    for (int j = 0; j + 1 < nP; j++) {
        const double x0 = w.Ps[j][0], x1 = w.Ps[j + 1][0];
        if ((x0 < 0 && 0 <= x1) || (x0 >= 0 && 0 > x1))
            return w.Ps[j][1] - x0 * (w.Ps[j + 1][1] - w.Ps[j][1]) / (x1 - x0);
    }
    return 0;
}

/* a before b on a side: nearer the axis first (sign +1 left, -1 right), ties by smaller x. */
bool after(int a, int b, double sign)
{
    // True when a has to stand behind b. The sign makes distances of both sides positive: on the
    // right, -3 and -1.5 compare as 3 and 1.5. Offsets less than 1 mm apart count as equal.
    const tLineWork& A = work[a];
    const tLineWork& B = work[b];
    if (std::fabs(A.y0 - B.y0) < 0.001)
        return A.xMin > B.xMin;
    return sign * A.y0 > sign * B.y0;
}

// P receives the points in global axes, Ps the converted ones from work. LineSensor_TakeLines must
// have filled work for the same det, and it limits nP in the same way.
void writeLines(tLineSensorLine* slots, const tRoadLineSensorDet* det, const int* order, int n)
{
    for (int j = 0; j < n; j++) {
        const tRoadLineSensorDet& d = det[order[j]];
        tLineSensorLine& l = slots[j];
        const int nP = std::clamp(d.nPt, 0, static_cast<int>(LINESENSOR_MAXPOINTS));
        l.Id = d.lineId;
        l.Type = d.type;
        l.ColorCode = d.colorCode;
        l.Width = d.width;
        l.Height = d.height;
        l.nP = nP;
        std::memcpy(l.P, d.pt, sizeof(double) * 3 * nP);
        std::memcpy(l.Ps, work[order[j]].Ps, sizeof(double) * 3 * nP);
        l.tPos = work[order[j]].y0;
    }
}

/* One update; -1 when the road-side evaluation failed. */
int update(tLineSensor& ls, tLineSensorPriv& p)
{
    // Clearing first means that each early return of 0 below leaves an empty result with the
    // current time. Such a return is no failure; only -1 stops the cycle's remaining sensors.
    clearSensor(ls);
    ls.TimeStamp = SimCore.Time;
    if (ls.mount.Frame)
        BodySensor_CalcKinSim(&ls.mount);
    static const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(p.F, ls.mount.Frame ? ls.mount.Frame->Tr2Fr0 : I, sizeof p.F);
    double P[3], E[9];
    if (p.ExtMotion) {
        rotZYX(ls.rx_ext, ls.ry_ext, ls.rz_ext, E);
        const double ext[3] = {ls.tx_ext, ls.ty_ext, ls.tz_ext};
        double off[3];
        // The external shift is given in the axes of the body frame, so F turns it into global
        // axes before it is added.
        mulMV(p.F, ext, off);
        for (int k = 0; k < 3; k++)
            P[k] = ls.mount.Pos_0[k] + off[k];
    } else {
        std::memcpy(E, I, sizeof E);
        std::memcpy(P, ls.mount.Pos_0, sizeof P);
    }
    // With E on the right, the external rotation acts about the sensor's own axes, before the
    // mounting rotation.
    mulMM(p.M, E, p.C);

    tRoadGeoEvalOut ro{};
    if (RoadGeoEval(p.EvalHandle, p.msgPrefix, P, &ro) != 0)
        return 0;
    const double Q[3] = {ro.x, ro.y, ro.z};
    // A sensor level with or below the road point has no view down onto it, so the update ends
    // without lines.
    if (Q[2] >= P[2])
        return 0;
    // G takes sensor axes directly to global ones. The published pose is written only from here
    // on; an early return above keeps that of an earlier update.
    mulMM(p.F, p.C, p.G);
    std::memcpy(ls.pos, P, sizeof ls.pos);
    std::memcpy(ls.rotG, p.G, sizeof ls.rotG);

    double poly[7][2];
    tRoadLineSensorIn in{};
    if (p.AngleAperture) {
        const int n = LineSensor_Footprint(p, ls.range, P, Q, ro.Normal, poly);
        if (n == 0)
            return 0;
        in.nPoly = n;
    } else {
        // Without an aperture the single entry is a distance range, from -range behind to range
        // ahead, not a corner point.
        poly[0][0] = -ls.range;
        poly[0][1] = ls.range;
        in.nPoly = 1;
    }
    in.poly = poly;
    in.x = Vehicle.Fr1.t_0[0];
    in.y = Vehicle.Fr1.t_0[1];
    in.z = Vehicle.Fr1.t_0[2];
    tRoadLineSensorOut out{roadOut.data(), 0};
    if (RoadLineSensorEval(roadState, &in, &out) < 0)
        return -1;

    LineSensor_TakeLines(ls, p, P, roadOut.data(), out.nDet);
    return 0;
}

void selectIdx(int32_t& idx, const tLineSensorLine* lines)
{
    // Writes the corrected index back into the switch itself. An index whose slot has no points
    // falls to the next lower one that has some, or to 0: with only slots 0 and 1 filled, 3
    // becomes 1.
    idx = std::clamp<int32_t>(idx, 0, LINESENSOR_MAXLINES - 1);
    if (lines[idx].nP <= 0 && idx > 0) {
        int j = idx - 1;
        while (j > 0 && lines[j].nP <= 0)
            j--;
        idx = lines[j].nP > 0 ? j : 0;
    }
}

void lineDetect(void)
{
    tLineDetect& ld = LineDetect;
    if (ld.LDSensorId < 0 || ld.LDSensorId >= LineSensorCount) {
        ld.nPtsL = ld.nPtsR = 0;
        return;
    }
    const tLineSensor& ls = LineSensor[ld.LDSensorId];
    selectIdx(ld.LineIdxL, ls.LLines);
    selectIdx(ld.LineIdxR, ls.RLines);
    const tLineSensorLine& L = ls.LLines[ld.LineIdxL];
    const tLineSensorLine& R = ls.RLines[ld.LineIdxR];
    // The full blocks are copied whatever nP is, so only the entries below nPtsL and nPtsR count.
    std::memcpy(ld.pL, L.P, sizeof ld.pL);
    std::memcpy(ld.pR, R.P, sizeof ld.pR);
    ld.nPtsL = L.nP;
    ld.nPtsR = R.nP;
}

} // namespace

int LineSensor_Footprint(tLineSensorPriv& p, double range, const double P[3], const double Q[3], const double n[3],
                         double poly[7][2])
{
    // Turns the beams into global axes and measures how high each lower ray ends above the road
    // plane. A negative DHeight means that the ray reaches the road within range.
    for (tLineSensorBeam& B : p.Beam) {
        mulMV(p.G, B.HDir, B.HDirG);
        mulMV(p.G, B.UDir, B.UDirG);
        mulMV(p.G, B.DDir, B.DDirG);
        for (int k = 0; k < 3; k++)
            B.DEnd[k] = P[k] + range * B.DDirG[k];
        double r[3];
        sub(B.DEnd, Q, r);
        B.DHeight = dot(n, r);
    }
    double pts[7][3];
    int np = 0;
    // The near edge, right corner first, then left. The loop below adds the far edge from left to
    // right, so the points run round the outline in order. The ends lie below the plane, and the
    // cut goes back along the ray.
    for (int k : {4, 0})
        if (p.Beam[k].DHeight < 0)
            cut(pts[np++], p.Beam[k].DEnd, p.Beam[k].DDirG, Q, n);
    // The outer beams alone decide this: if neither reaches the road there is no footprint,
    // whatever the inner beams do.
    if (np == 0)
        return 0;
    const tLineSensorBeam* B = p.Beam;
    for (int k = 0; k < 5; k++) {
        double d[3];
        // The far limit is where the line joining the ends of the level, raised and lowered rays
        // passes through the road. A level sensor 1 m up with range 50 and theta 10 deg sees the
        // road from 5.7 m to 49.9 m straight ahead.
        if (B[k].DHeight <= 0) {
            double H[3], U[3], r[3];
            for (int q = 0; q < 3; q++) {
                H[q] = P[q] + range * B[k].HDirG[q];
                U[q] = P[q] + range * B[k].UDirG[q];
            }
            sub(H, Q, r);
            if (dot(n, r) > 0) {
                sub(B[k].DEnd, H, d);
                cut(pts[np++], H, d, Q, n);
                continue;
            }
            sub(U, Q, r);
            if (dot(n, r) > 0) {
                sub(H, U, d);
                cut(pts[np++], U, d, Q, n);
            } else {
                // Even the raised ray ends below the road, for instance on a steep downward tilt,
                // so the ray itself limits the view.
                cut(pts[np++], U, B[k].UDirG, Q, n);
            }
            continue;
        }
        // This beam's lower ray ends above the road. The outline crosses the road between its end
        // and that of a neighbour that reaches below, the one on the left being tried first.
        // Without such a neighbour the beam adds no point.
        int other = -1;
        if (k == 0)
            other = B[1].DHeight <= 0 ? 1 : -1;
        else if (k == 4)
            other = B[3].DHeight <= 0 ? 3 : -1;
        else if (B[k - 1].DHeight < 0)
            other = k - 1;
        else if (B[k + 1].DHeight < 0)
            other = k + 1;
        if (other < 0)
            continue;
        sub(B[k].DEnd, B[other].DEnd, d);
        cut(pts[np++], B[k].DEnd, d, Q, n);
    }
    // The height is dropped: the road state gets the outline as seen from above.
    for (int j = 0; j < np; j++) {
        poly[j][0] = pts[j][0];
        poly[j][1] = pts[j][1];
    }
    return np;
}

void LineSensor_TakeLines(tLineSensor& ls, tLineSensorPriv& p, const double P[3], const tRoadLineSensorDet* det, int nDet)
{
    // work and the order arrays hold RoadLines entries, so a larger count is cut here before
    // anything is indexed.
    nDet = std::clamp(nDet, 0, RoadLines);
    if (work.empty())
        work.assign(RoadLines, tLineWork{});   /* once, at the first lines taken */
    int nL = 0, nR = 0;
    for (int d = 0; d < nDet; d++) {
        const tRoadLineSensorDet& dt = det[d];
        tLineWork& w = work[d];
        const int nP = std::clamp(dt.nPt, 0, static_cast<int>(LINESENSOR_MAXPOINTS));
        w.xMin = w.xMax = w.yAtMin = w.yAtMax = 0;
        for (int j = 0; j < nP; j++) {
            double v[3];
            sub(dt.pt[j], P, v);
            // The transpose of a rotation is its inverse. Points go either into body frame axes,
            // shifted by PosRef, or into the sensor's own axes.
            if (p.PosInFrB) {
                mulMtV(p.F, v, w.Ps[j]);
                for (int q = 0; q < 3; q++)
                    w.Ps[j][q] += p.PosRef[q];
            } else {
                mulMtV(p.G, v, w.Ps[j]);
            }
            if (j == 0 || w.Ps[j][0] < w.xMin) {
                w.xMin = w.Ps[j][0];
                w.yAtMin = w.Ps[j][1];
            }
            if (j == 0 || w.Ps[j][0] > w.xMax) {
                w.xMax = w.Ps[j][0];
                w.yAtMax = w.Ps[j][1];
            }
        }
        w.y0 = lateralOffset(w, nP);
        // An offset of exactly 0 counts as left, and so does a line without points, whose offset
        // is 0.
        if (w.y0 >= 0)
            orderL[nL++] = d;
        else
            orderR[nR++] = d;
    }
    // The 1 mm tie in after is not transitive, so it is no valid ordering for std::sort. These
    // passes of neighbour swaps end after a fixed number of rounds in any case.
    for (int a = 0; a < nL; a++)
        for (int b = 0; b + 1 < nL - a; b++)
            if (after(orderL[b], orderL[b + 1], 1))
                std::swap(orderL[b], orderL[b + 1]);
    for (int a = 0; a < nR; a++)
        for (int b = 0; b + 1 < nR - a; b++)
            if (after(orderR[b], orderR[b + 1], -1))
                std::swap(orderR[b], orderR[b + 1]);
    writeLines(ls.LLines, det, orderL, nL);
    writeLines(ls.RLines, det, orderR, nR);
    ls.nLine_Left = nL;
    ls.nLine_Right = nR;
}

int LineSensor_Init(void)
{
    std::free(LineSensor);
    std::free(priv);
    std::free(scratch);
    capacity = 5;
    LineSensor = static_cast<tLineSensor*>(std::calloc(capacity, sizeof(tLineSensor)));
    priv = static_cast<tLineSensorPriv*>(std::calloc(capacity, sizeof(tLineSensorPriv)));
    scratch = static_cast<tLineSensor*>(std::calloc(1, sizeof(tLineSensor)));
    LineSensorCount = 0;
    dirty = 0;
    roadState = nullptr;
    // All or nothing: if one allocation fails, the others are released too. The null scratch then
    // makes New refuse to start sensors.
    if (!LineSensor || !priv || !scratch) {
        std::free(LineSensor);
        std::free(priv);
        std::free(scratch);
        LineSensor = nullptr;
        priv = nullptr;
        scratch = nullptr;
        capacity = 0;
        LogErrF(EC_Init, "%s: failed to allocate memory", Module);
        return -1;
    }
    /* zeroed again, and made when the first line sensor needs them: a program without line
     * sensors never faults in their megabyte */
    roadOut.clear();
    work.clear();
    return 0;
}

void LineSensor_DeclQuants(int useScratch)
{
    // Run again with useScratch, it moves the same names onto the scratch record, which all
    // sensors share. It needs the count, the mount names and ExtMotion, so it has to run before
    // the records are zeroed.
    for (int i = 0; i < LineSensorCount; i++) {
        tLineSensor& real = LineSensor[i];
        tLineSensor& q = useScratch && scratch ? *scratch : real;
        const char* name = real.mount.name;
        tDDictPrefix* pfx = DDictPrefixNew("Sensor.Line.%s.", name);
        if (priv[i].ExtMotion) {
            DDefDouble4(pfx, "tx_ext", "m", &q.tx_ext, DVA_IO_Out);
            DDefDouble4(pfx, "ty_ext", "m", &q.ty_ext, DVA_IO_Out);
            DDefDouble4(pfx, "tz_ext", "m", &q.tz_ext, DVA_IO_Out);
            DDefDouble4(pfx, "rx_ext", "rad", &q.rx_ext, DVA_IO_Out);
            DDefDouble4(pfx, "ry_ext", "rad", &q.ry_ext, DVA_IO_Out);
            DDefDouble4(pfx, "rz_ext", "rad", &q.rz_ext, DVA_IO_Out);
        }
        DDefInt(pfx, "nLine_Left", "", &q.nLine_Left, DVA_None);
        DDefInt(pfx, "nLine_Right", "", &q.nLine_Right, DVA_None);
        DDefDouble4(pfx, "TimeStamp", "s", &q.TimeStamp, DVA_None);
        for (int k = 0; k < LINESENSOR_QUANTLINES; k++) {
            DDictPrefixSet(pfx, "Sensor.Line.%s.LLines.%d.", name, k + 1);
            declLine(pfx, q.LLines[k]);
            DDictPrefixSet(pfx, "Sensor.Line.%s.RLines.%d.", name, k + 1);
            declLine(pfx, q.RLines[k]);
        }
        DDictPrefixDelete(pfx);
    }
}

int LineSensor_New(tInfo* inf)
{
    const int N = inf ? iGetIntDef(inf, "Sensor.Line.N", 0) : 0;
    if (N <= 0)
        return 0;
    // A missing scratch record means that Init has not succeeded, so there is no table to read
    // into.
    if (!scratch) {
        LogErrF(EC_Init, "%s: failed to allocate memory", Module);
        return -1;
    }
    if (N > MaxSensors) {
        LogErrF(EC_Init, "%s: %d line sensors exceed the limit of %d", Module, N, MaxSensors);
        return -1;
    }
    // Eval handles left in the old entries have to be released before the table is exchanged.
    // Resetting dirty relies on the grown table being all zeros.
    if (N > capacity) {
        for (int i = 0; i < capacity; i++)
            RoadDeleteEvalHandle(priv[i].EvalHandle);
        const int rc = SensorTable_Grow(LineSensor, priv, capacity, N, Module);
        dirty = 0;
        if (rc != 0)
            return -1;
    }
    // Grows to the largest sum of mount distance in x and range. The road state is evaluated at
    // the vehicle frame's origin, so a sensor at x = 3.5 with range 100 needs 103.5.
    double maxRange = 0;
    // Raised before reading, so that Delete also clears the entries of a start that fails halfway.
    dirty = std::max(dirty, N);
    for (int i = 0; i < N; i++)
        if (const int rv = readSensor(inf, i, &maxRange); rv != 0)
            return rv;
    char key[48], last[40];
    // The point spacing belongs to the shared state and is read from the last sensor alone: with
    // three sensors the key is "Sensor.Line.2.MinDistBtwLP".
    std::snprintf(key, sizeof key, "Sensor.Line.%d.MinDistBtwLP", N - 1);
    std::snprintf(last, sizeof last, "%s %d", Module, N - 1);
    const double minDist = iGetDoubleDef(inf, key, 2);
    if (roadOut.empty())
        roadOut.assign(RoadLines, tRoadLineSensorDet{});
    RoadDeleteLineSensor(roadState);   /* left by a failed start that had no end */
    if (!(roadState = RoadNewLineSensor(Env.Road, -1, minDist, maxRange, 0, RoadLines, 10))) {
        LogErrF(EC_Init, "%s: failed to create road track handle", Module);
        return -1;
    }
    double start[3] = {0, 0, 0};
    Env_GetStartPos(last, 0, 0, start, nullptr, nullptr, nullptr);
    // Covers the full reach both ways, so this first collection takes place at test-run start and
    // not in the first cycle.
    const double pair[1][2] = {{-maxRange, maxRange}};
    tRoadLineSensorIn in{pair, 1, start[0], start[1], start[2]};
    tRoadLineSensorOut out{roadOut.data(), 0};
    if (RoadLineSensorEval(roadState, &in, &out) < 0) {
        LogErrF(EC_Init, "%s: failed to initialize road track handle", last);
        return -1;
    }
    // Set only after everything above has succeeded, and before the declarations, which loop over
    // it. A failed start declares no quantities.
    LineSensorCount = N;
    LineDetect = tLineDetect{};
    declModule();
    LineSensor_DeclQuants(0);
    publishAnim();
    return 0;
}

int LineSensor_Calc(void)
{
    if (SimCore.State != SCState_Simulate || !roadState)
        return 0;
    for (int i = 0; i < LineSensorCount; i++) {
        tLineSensorPriv& p = priv[i];
        // Delays the sensor's first update, so that sensors can be spread over different cycles.
        // An offset of 2 and a period of 33 give updates in calls 3, 36 and 69.
        if (p.OffsetCount < p.nCycleOffset) {
            p.OffsetCount++;
            continue;
        }
        if (++p.CycleCount < p.nCycles)
            continue;
        p.CycleCount = 0;
        // The counter is already reset, so after a failed evaluation this sensor tries again a
        // full period later.
        if (update(LineSensor[i], p) < 0)
            return 0;
    }
    // Runs in cycles without a sensor update too, so a changed switch takes effect without waiting
    // for the next one.
    lineDetect();
    return 0;
}

void LineSensor_Delete(void)
{
    if (!LineSensor || !priv)
        return;
    // Has to come first: it reads the names and the count that the lines below wipe out.
    LineSensor_DeclQuants(1);
    // Goes up to dirty and not to the count, which is still 0 after a failed start that has
    // already made eval handles.
    for (int i = 0; i < dirty; i++) {
        RoadDeleteEvalHandle(priv[i].EvalHandle);
        std::memset(static_cast<void*>(&LineSensor[i]), 0, sizeof LineSensor[i]);
        std::memset(static_cast<void*>(&priv[i]), 0, sizeof priv[i]);
    }
    dirty = 0;
    RoadDeleteLineSensor(roadState);
    roadState = nullptr;
    LineSensorCount = 0;
}

int LineSensor_Cleanup(void)
{
    // Needs the table and the scratch record, so it runs before either is released.
    LineSensor_Delete();
    SensorTable_Free(LineSensor, priv, capacity);
    std::free(scratch);
    scratch = nullptr;
    dirty = 0;
    roadOut.clear();
    roadOut.shrink_to_fit();
    work.clear();
    work.shrink_to_fit();
    return 0;
}

int LineSensor_FindByName(const char* name)
{
    return SensorTable_FindByName(LineSensor, LineSensorCount, name);
}

// A later New may exchange the table for a larger one, so the pointer must not be kept across a
// test-run start. The same holds for the private record below.
tLineSensor* LineSensor_GetByIdx(int i)
{
    return i >= 0 && i < LineSensorCount ? &LineSensor[i] : nullptr;
}

tLineSensorPriv* LineSensor_GetPrivByIdx(int i)
{
    return i >= 0 && i < LineSensorCount ? &priv[i] : nullptr;
}
