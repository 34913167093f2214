/*
 * Pylon detection. New collects the pylons once (two per pylon marker) with their bounding box;
 * Calc first rejects the whole set by the box widened by the vehicle's radius, then each pylon by
 * its distance, and only then projects it on the vehicle's axes.
 */
#include "sensors/PylonDetect.h"

#include "core/BodyFrameRecord.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "comm/SPad.h"
#include "records/EnvRecord.h"
#include "route/EnvRoute.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "road/Road.h"
#include "vehicle/BodyFrame.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Finds out which pylons of a marker pair the vehicle's sides reach or pass over, and by how much.
// PylonDetect is the single record the functions here share: New fills it for a test run, Calc
// updates it per cycle and switchOff returns it to zeros. nPylons doubles as the on/off switch, so
// Calc goes to work only after a New that succeeded. Whether a route is active decides where the
// pylon directions come from, which form log lines and notes take, and whether the driving
// direction can swap the sides.
tPylonDetect PylonDetect{};

namespace {

constexpr const char* NoteType = "PylonHit";
constexpr const char* const RouteFields[] = {"id", "side", "sRoad", "pos_0.x", "pos_0.y", nullptr};
constexpr const char* const RefObjFields[] = {"id", "side", "refObjId", "sRef", "pos_0.x", "pos_0.y",
                                              nullptr};

// The record is static, so the addresses given to the dictionary stay valid after the reset and
// both jut-outs read 0. The array has to be freed before the assignment, which overwrites the
// pointer to it.
void switchOff(void)
{
    std::free(PylonDetect.Pylons);
    PylonDetect = tPylonDetect{};
}

bool routeMode(void)
{
    return Env.Route.ObjId >= 0;
}

const char* sideLetter(const tPylon& p)
{
    // Numbering starts at 1 so that the sign can carry the side: the third marker gives No 3 and
    // -3, which the log prints as "2 L" and "2 R".
    return p.No > 0 ? "L" : "R";
}

void setCorners(tPylonDetect& pd)
{
    const double* sk = Vehicle.OuterSkin;
    const double x1 = sk[0], y1 = sk[1], z1 = sk[2], x2 = sk[3], y2 = sk[4];
    // The row order must match the PYLON_ enum, because Calc picks the rear corners by those
    // indices. With x1=0, x2=4.2, y1=0.9 and y2=-0.9, FL is (4.2, 0.9), RR is (0, -0.9) and
    // OverAll becomes 4.2 by 1.8.
    const double oc[4][3] = {{x2, y1, z1}, {x2, y2, z1}, {x1, y1, z1}, {x1, y2, z1}};
    std::memcpy(pd.OC, oc, sizeof oc);
    pd.OverAll[0] = x2 - x1;
    pd.OverAll[1] = y1 - y2;
}

/* Direction D and left unit vector L at one marker; false on a failed look-up. */
bool markerAxes(const tRoadMarkerInfo& m, double D[3], double L[3], int* refObjId)
{
    if (routeMode()) {
        *refObjId = -1;
        return Env_EvalRoute(Env.Route.ObjId, 0, 0, "PylonDetect: ", m.s, 0, nullptr, D, L, nullptr,
                             nullptr, nullptr) >= 0;
    }
    int type = 0;
    const int parent = RoadGetObjectParent(Env.Road, m.objId, &type);
    if (parent < 0)
        return false;
    double d2[2];
    if (RoadGetObjectDirVec(Env.Road, parent, m.s, d2) < 0)
        return false;
    D[0] = d2[0] * m.dirValid;
    D[1] = d2[1] * m.dirValid;
    D[2] = 0;
    // L is D turned left by 90 degrees in the plane: D=(1, 0) gives L=(0, 1). A dirValid of -1
    // turns both vectors round and so exchanges the left and right pylon.
    L[0] = -D[1];
    L[1] = D[0];
    L[2] = 0;
    *refObjId = parent;
    return true;
}

void logSetUp(const tPylonDetect& pd)
{
    Log("Vehicle:  BBRadius=%8.3f\n", pd.BBRadius);
    Log("  OverAll_1=(%8.3f, %8.3f)\n", pd.OverAll[0], pd.OverAll[1]);
    Log("  OC_1[FL]=(%8.3f, %8.3f)", pd.OC[PYLON_FL][0], pd.OC[PYLON_FL][1]);
    Log("  OC_1[FR]=(%8.3f, %8.3f)\n", pd.OC[PYLON_FR][0], pd.OC[PYLON_FR][1]);
    Log("  OC_1[RL]=(%8.3f, %8.3f)", pd.OC[PYLON_RL][0], pd.OC[PYLON_RL][1]);
    Log("  OC_1[RR]=(%8.3f, %8.3f)\n", pd.OC[PYLON_RR][0], pd.OC[PYLON_RR][1]);
    Log("Pylons: %d, x=[%.3f .. %.3f] y=[%.3f .. %.3f]\n", pd.nPylons, pd.xMin, pd.xMax, pd.yMin,
        pd.yMax);
    for (int i = 0; i < pd.nPylons; i++) {
        const tPylon& p = pd.Pylons[i];
        if (routeMode())
            Log("  %d %s  s=%8.3f  t_0=(%8.3f, %6.3f, %.1f)\n", std::abs(p.No) - 1, sideLetter(p), p.s,
                p.Pos[0], p.Pos[1], p.Pos[2]);
        else
            Log("  %d %s  refObjId=%d  sRef=%8.3f  t_0=(%8.3f, %6.3f, %.1f)\n", std::abs(p.No) - 1,
                sideLetter(p), p.RefObjId, p.s, p.Pos[0], p.Pos[1], p.Pos[2]);
    }
}

void reportHit(const tPylonDetect& pd, const tPylon& p)
{
    const bool route = routeMode();
    const int pair = std::abs(p.No) - 1;
    if (pd.LogSim) {
        if (route)
            Log("Pylon %d %s hit, t=%.3f s=%.3f, P=(%.3f; %.3f)\n", pair, sideLetter(p), SimCore.Time,
                p.s, p.Pos[0], p.Pos[1]);
        else
            Log("Pylon %d %s hit, t=%.3f refObjId=%d sRef=%.3f, P=(%.3f; %.3f)\n", pair, sideLetter(p),
                SimCore.Time, p.RefObjId, p.s, p.Pos[0], p.Pos[1]);
    }
    // The limit grows with the number of pylons: 100 of them allow 25 notes even when 20 are
    // configured.
    const int maxNotes = std::max(pd.nSPNotesMax, pd.nPylons / 4);
    tSPadNote* note = SPad_StartNoteNow(NoteType, maxNotes, 0, route ? RouteFields : RefObjFields);
    if (note == nullptr)
        return;
    // The values must be added in the order of the field list chosen above; refObjId is in the
    // list, and added here, only without a route.
    SPad_AddInt(note, pair);
    SPad_AddInt(note, p.No > 0 ? 0 : 1);
    if (!route)
        SPad_AddInt(note, p.RefObjId);
    SPad_AddDouble(note, p.s);
    SPad_AddDouble(note, p.Pos[0]);
    SPad_AddDouble(note, p.Pos[1]);
    SPad_FinishNote(note);
}

}  // namespace

void PylonDetect_Init(void)
{
    switchOff();
}

int PylonDetect_New(void)
{
    switchOff();
    tPylonDetect& pd = PylonDetect;
    tInfo* inf = SimCore.TestRunInf;

    const char* logSw = iGetStringDef(inf, "PylonDetect.Log", "");
    pd.LogPre = logSw != nullptr && std::strstr(logSw, "Pre") != nullptr;
    pd.LogSim = logSw != nullptr && std::strstr(logSw, "Sim") != nullptr;

    setCorners(pd);
    double r2 = 0;
    for (const auto& c : pd.OC)
        r2 = std::max(r2, c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    // The radius must reach the farthest corner from the frame origin, with a margin. A corner at
    // (4, 1, 0.5) is 4.153 m away, so the default offset gives about 5.07 m. Because of fabs a
    // negative offset widens the radius too.
    pd.BBRadius = 1.1 * std::sqrt(r2) + std::fabs(iGetDoubleDef(inf, "PylonDetect.BBox_Offset", 0.5));
    pd.BBRadius2 = pd.BBRadius * pd.BBRadius;
    const double notesMax = iGetDoubleDef(inf, "PylonDetect.nSPNotesMax", 20);
    /* a value beyond int would make the cast undefined */
    pd.nSPNotesMax = std::isfinite(notesMax) && std::fabs(notesMax) < 1e9 ? static_cast<int32_t>(notesMax) : 20;

    tRoadMarkerInfo* markers = nullptr;
    const int n = Env.Road != nullptr ? RoadGetAllMarkers(Env.Road, routeMode() ? Env.Route.ObjId : -1, 4, &markers)
                                      : 0;
    if (n <= 0) {
        std::free(markers);
        switchOff();
        return 0;
    }
    pd.Pylons = static_cast<tPylon*>(std::calloc(2 * static_cast<size_t>(n), sizeof(tPylon)));
    if (pd.Pylons == nullptr) {
        LogWarnF(EC_Init, "Pylon detection is disabled: no memory for %d pylons", 2 * n);
        std::free(markers);
        switchOff();
        return 0;
    }
    pd.xMin = pd.yMin = 1e99;
    pd.xMax = pd.yMax = -1e99;
    for (int k = 0; k < n; k++) {
        const tRoadMarkerInfo& m = markers[k];
        double D[3] = {0, 0, 0}, L[3] = {0, 0, 0};
        int refObjId = -1;
        if (!markerAxes(m, D, L, &refObjId)) {
            LogWarnF(EC_Init, "Pylon detection is disabled because of failed reading of pylons");
            std::free(markers);
            switchOff();
            return 0;
        }
        // The marker's first value is the distance between the two pylons. A value of 3 at (10, 5)
        // with L=(0, 1) puts the left pylon at (10, 6.5) and the right one at (10, 3.5); without
        // values both stand on the marker point.
        const double h = 0.5 * (m.values != nullptr ? static_cast<const double*>(m.values)[0] : 0.0);
        const double mp[3] = {m.x, m.y, m.z};
        for (int side = 0; side < 2; side++) {
            tPylon& p = pd.Pylons[pd.nPylons++];
            const double sgn = side == 0 ? 1.0 : -1.0;
            p.No = side == 0 ? k + 1 : -(k + 1);
            p.RefObjId = refObjId;
            p.s = m.s;
            for (int j = 0; j < 3; j++) {
                p.Pos[j] = mp[j] + sgn * h * L[j];
                p.Dir[j] = D[j];
            }
            p.Hit = 0;
            pd.xMin = std::min(pd.xMin, p.Pos[0]);
            pd.xMax = std::max(pd.xMax, p.Pos[0]);
            pd.yMin = std::min(pd.yMin, p.Pos[1]);
            pd.yMax = std::max(pd.yMax, p.Pos[1]);
        }
    }
    std::free(markers);
    pd.xMinW = pd.xMin - pd.BBRadius;
    pd.xMaxW = pd.xMax + pd.BBRadius;
    pd.yMinW = pd.yMin - pd.BBRadius;
    pd.yMaxW = pd.yMax + pd.BBRadius;

    for (int i = 0; i < pd.nPylons; i++) {
        // Calc projects in x and y only and takes the origin at height 0, so a single pylon off
        // that plane switches the whole detection off.
        if (std::fabs(pd.Pylons[i].Pos[2]) >= 1e-6) {
            switchOff();
            return 0;
        }
    }
    pd.Fr1A = BodyFrame_Find(BodyFrame_Name(0), 0, 0);
    if (pd.Fr1A == nullptr) {
        LogWarnF(EC_Init, "Pylon detection is disabled because of not registered body frame 'Vehicle_Fr1A'");
        switchOff();
        return 0;
    }
    if (pd.LogPre)
        logSetUp(pd);

    tDDictPrefix* pfx = DDictPrefixNew("%s", "");
    DDefDouble4(pfx, "PylonDetect.MaxJutOut", "m", &pd.MaxJutOut, DVA_None);
    DDefDouble4(pfx, "PylonDetect.CurJutOut", "m", &pd.CurJutOut, DVA_None);
    DDictPrefixDelete(pfx);
    return 0;
}

int PylonDetect_Calc(double)
{
    tPylonDetect& pd = PylonDetect;
    if (SimCore.State != SCState_Simulate)
        return 0;
    if (pd.nPylons == 0)
        return 1;

    const double* F = pd.Fr1A->Tr2Fr0;   /* row-major: F[r*3+c] */
    pd.Org[0] = pd.Fr1A->t_0[0];
    pd.Org[1] = pd.Fr1A->t_0[1];
    pd.Org[2] = 0;
    // Outside the widened box no pylon can be within BBRadius, so the loop is spared. With
    // xMin=100 and a radius of 5, an origin at x=94.9 ends here.
    if (pd.Org[0] > pd.xMaxW || pd.Org[0] < pd.xMinW || pd.Org[1] > pd.yMaxW || pd.Org[1] < pd.yMinW)
        return 0;

    // The first two columns of F are the vehicle's x and y axes. Pitch or roll shortens their
    // horizontal part, so each is scaled back to length 1 to keep M and V below in metres; a zero
    // length falls back to the global axis.
    const double lx = std::hypot(F[0], F[3]), ly = std::hypot(F[1], F[4]);
    pd.ex[0] = lx > 0 ? F[0] / lx : 1;
    pd.ex[1] = lx > 0 ? F[3] / lx : 0;
    pd.ex[2] = 0;
    pd.ey[0] = ly > 0 ? F[1] / ly : 0;
    pd.ey[1] = ly > 0 ? F[4] / ly : 1;
    pd.ey[2] = 0;
    for (int c = 0; c < 4; c++) {
        pd.OCg[c][0] = F[0] * pd.OC[c][0] + F[1] * pd.OC[c][1] + pd.Org[0];
        pd.OCg[c][1] = F[3] * pd.OC[c][0] + F[4] * pd.OC[c][1] + pd.Org[1];
    }

    const bool route = routeMode();
    pd.CurJutOut = 0;
    for (int i = 0; i < pd.nPylons; i++) {
        tPylon& p = pd.Pylons[i];
        // Hit is cleared before the range checks, so a pylon that drops out of reach counts as a
        // new hit when it is touched again.
        const int wasHit = p.Hit;
        p.Hit = 0;
        const double dx = p.Pos[0] - pd.Org[0], dy = p.Pos[1] - pd.Org[1];
        if (dx * dx + dy * dy + p.Pos[2] * p.Pos[2] > pd.BBRadius2)
            continue;
        int P = p.No > 0 ? 1 : -1;
        // Without a route, left and right refer to the marker's direction. A vehicle heading (1,
        // 0) past a marker with Dir=(-1, 0) gets a product of -1 and has the left pylon on its own
        // right side.
        if (!route && p.Dir[0] * pd.ex[0] + p.Dir[1] * pd.ex[1] < 0)
            P = -P;
        // Measured from the rear corner on the pylon's side, M runs forward along the vehicle and
        // V sideways, positive to the left.
        const double* C = pd.OCg[P > 0 ? PYLON_RL : PYLON_RR];
        const double rx = p.Pos[0] - C[0], ry = p.Pos[1] - C[1];
        const double M = pd.ex[0] * rx + pd.ex[1] * ry;
        if (M < 0 || M > pd.OverAll[0])
            continue;
        const double V = pd.ey[0] * rx + pd.ey[1] * ry;
        // A left pylon is hit when it lies on or to the right of the left side line. With that
        // side at 0.9 and the pylon at 0.7, V is -0.2 and the jut-out 0.2 m; a pylon at 1.0 gives
        // V=0.1 and no hit.
        if (!((P > 0 && V <= 0) || (P < 0 && V >= 0)))
            continue;
        pd.CurJutOut = std::max(pd.CurJutOut, std::fabs(V));
        p.Hit = 1;
        // Only the change from clear to hit is reported, otherwise one contact would produce a log
        // line and a note in every cycle it lasts.
        if (wasHit != 1)
            reportHit(pd, p);
    }
    pd.MaxJutOut = std::max(pd.MaxJutOut, pd.CurJutOut);
    return 0;
}

void PylonDetect_Delete(void)
{
    switchOff();
}
