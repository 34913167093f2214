/*
 * Traffic-light controllers.
 *
 * Per controller: waiting for its start condition -> running (automatic) <-> manual (Mode set
 * from outside). A controller with fewer than two non-zero phase durations is manual only.
 * Phase advance: the next phase with a non-zero duration in cyclic order 0..4
 * (advancePhase, from TrfLight_Calc). The controllers stay from one TrfLight_New to the next, so
 * a test-run end keeps them for viewers and quantities.
 */
#include "traffic/TrfLight.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "quantities/DDict.h"
#include "quantities/RTExpr.h"
#include "road/Road.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Switches each controller's current phase by simulated time and offers the result in this public
// table, while timing, durations and start conditions sit in a private array under the same index.
// TrfLight_Init has to make room first. TrfLight_New then empties the table, fills both arrays
// from the road and declares the quantities. TrfLight_Calc advances the phases, and the lookup
// functions only read. The quantities point straight into the table, so records are freed or moved
// only after TrfLight_Delete has re-pointed them.
tTrfLight TrfLight = {0, nullptr};

namespace {

// Private half of a controller; Ctrl[i] belongs to Lights[i].
struct tTrfLightCtrl {
    int32_t Started;           /* the start condition was met, or there is none */
    int32_t ManualOnly;        /* fewer than two phase durations above 0 */
    // A State that differs from this in automatic mode was set from outside, since advancePhase
    // updates both together.
    int32_t LastPhase;         /* phase of the previous cycle */
    double  tPhaseStart;       /* s, simulated time at which the current phase began */
    double  PhaseDur[TRFLIGHT_NPHASES];   /* s, 0 skips the phase */
    UDF*    StartCond;         /* NULL: none */
};

struct tTrfLightPriv {
    // Capacity shared by both arrays, 0 when either allocation failed; nLights never exceeds it.
    int32_t nAlloc;
    tTrfLightCtrl* Ctrl;
};
tTrfLightPriv trfLight = {0, nullptr};

/* targets of the quantities of deleted lights */
uint32_t dummyMode, dummyState;
double dummyRemain;

// Replaces both arrays with zeroed ones and copies nothing over. Names, light heads and start
// conditions of old records must therefore be released before the call.
bool allocArrays(int n)
{
    std::free(TrfLight.Lights);
    std::free(trfLight.Ctrl);
    TrfLight.Lights = static_cast<tTrfLightState*>(std::calloc(static_cast<size_t>(n), sizeof(tTrfLightState)));
    trfLight.Ctrl = static_cast<tTrfLightCtrl*>(std::calloc(static_cast<size_t>(n), sizeof(tTrfLightCtrl)));
    trfLight.nAlloc = TrfLight.Lights && trfLight.Ctrl ? n : 0;
    return trfLight.nAlloc == n;
}

// Declares the same quantity names either on the record or on the dummies. The name is part of the
// key, so it must still exist when a light is re-pointed.
void declLight(tTrfLightState& l, bool dummy)
{
    tDDictPrefix* pfx = DDictPrefixNew("TrfLight.%s.", l.Name ? l.Name : "");
    DDefStates(DDefUInt(pfx, "Mode", "", dummy ? &dummyMode : &l.Mode, DVA_IO_In), 2, 0);
    DDefStates(DDefUInt(pfx, "State", "", dummy ? &dummyState : &l.State, DVA_IO_In), 5, 0);
    DDefDouble4(pfx, "tRemain", "s", dummy ? &dummyRemain : &l.tRemain, DVA_None);
    DDictPrefixDelete(pfx);
}

// Steps cyclically to the next phase with a duration. With durations 10, 0, 3, 0, 0 phase 0 goes
// to 2, and phase 2 passes 3 and 4 and wraps to 0. The loop is bounded, so with no other usable
// phase it ends where it began. Setting LastPhase keeps the next cycle from taking the step for an
// outside change.
void advancePhase(tTrfLightState& l, tTrfLightCtrl& c)
{
    uint32_t p = l.State;
    for (int k = 0; k < TRFLIGHT_NPHASES; k++) {
        p = p + 1 >= TRFLIGHT_NPHASES ? 0 : p + 1;
        if (c.PhaseDur[p] != 0)
            break;
    }
    l.State = p;
    c.LastPhase = static_cast<int32_t>(p);
}

void freeCtrlList(tRoadTrfLightCtrlInfoVec& vec)
{
    for (int k = 0; k < vec.count; k++) {
        std::free(vec.elems[k].name);
        std::free(vec.elems[k].startCond);
    }
    std::free(vec.elems);
    vec = {};
}

} // namespace

void TrfLight_Init(void)
{
    TrfLight.nLights = 0;
    allocArrays(10);
}

void TrfLight_DeclQuants(void)
{
    for (int i = 0; i < TrfLight.nLights; i++)
        declLight(TrfLight.Lights[i], false);
}

void TrfLight_Delete(void)
{
    for (int i = 0; i < TrfLight.nLights; i++) {
        tTrfLightState& l = TrfLight.Lights[i];
        // Must come before the name is freed and the record is zeroed, or the quantities would
        // keep pointing into a dead record.
        declLight(l, true);
        UDF_Delete(trfLight.Ctrl[i].StartCond);
        std::free(l.Name);
        std::free(l.Geo);
        // TrfLight_New relies on zeroed records: it does not set automatic mode, tRemain, Started
        // with a start condition, or tPhaseStart.
        l = tTrfLightState{};
        trfLight.Ctrl[i] = tTrfLightCtrl{};
    }
    TrfLight.nLights = 0;
}

void TrfLight_Cleanup(void)
{
    TrfLight_Delete();
    std::free(TrfLight.Lights);
    std::free(trfLight.Ctrl);
    TrfLight.Lights = nullptr;
    trfLight.Ctrl = nullptr;
    trfLight.nAlloc = 0;
}

int TrfLight_New(void)
{
    TrfLight_Delete();
    tRoadTrfLightCtrlInfoVec vec{};
    // A missing road is an error, whereas a road without controllers is a success with an empty
    // table.
    if (!Env.Road || RoadGetTrfLightCtrlList(Env.Road, &vec) < 0) {
        freeCtrlList(vec);
        LogErrF(EC_Init, "Traffic Light: failed to get traffic light controller list from the road");
        TrfLight_Delete();
        return -1;
    }
    if (vec.count <= 0) {
        freeCtrlList(vec);
        return 0;
    }
    if (trfLight.nAlloc < vec.count) {
        // Doubles the capacity until the list fits: from 10, a road with 25 controllers gets room
        // for 40. The old contents may be dropped because TrfLight_Delete has already run.
        int n = trfLight.nAlloc > 0 ? trfLight.nAlloc : 10;
        while (n < vec.count)
            n *= 2;
        if (!allocArrays(n)) {
            freeCtrlList(vec);
            LogErrF(EC_Init, "Traffic Light: failed to allocate memory for traffic light controllers");
            return -1;
        }
    }
    for (int k = 0; k < vec.count; k++) {
        const tRoadTrfLightCtrlInfo& in = vec.elems[k];
        tTrfLightState& l = TrfLight.Lights[k];
        tTrfLightCtrl& c = trfLight.Ctrl[k];
        l.Idx = k;
        l.Name = strdup(in.name ? in.name : "");
        l.CtrlObjId = in.id;
        TrfLight.nLights = k + 1;   /* counted now so that TrfLight_Delete frees it on a failure */
        if (!l.Name) {
            LogErrF(EC_Init, "Traffic Light: failed to allocate memory for traffic light controllers");
            freeCtrlList(vec);
            TrfLight_Delete();
            return -1;
        }
        // An initial phase outside 0..4 becomes 0, so State can index PhaseDur.
        const int init = in.initState >= 0 && in.initState < TRFLIGHT_NPHASES ? in.initState : 0;
        l.State = static_cast<uint32_t>(init);
        c.LastPhase = init;
        int nonZero = 0;
        for (int p = 0; p < TRFLIGHT_NPHASES; p++) {
            c.PhaseDur[p] = in.phaseTimes[p];
            nonZero += c.PhaseDur[p] > 0;
        }
        if (nonZero < 2) {
            l.Mode = 1;
            c.ManualOnly = 1;
            Log("Traffic Light '%s' works only in manual mode. For automatic mode at least two phase times "
                "should be non zero\n",
                l.Name);
        }
        if (in.startCond && in.startCond[0]) {
            char cname[64];
            std::snprintf(cname, sizeof cname, "Traffic Light %d start condition", k);
            if (UDF_Compile(&c.StartCond, in.startCond, cname) != 0 || !c.StartCond) {
                freeCtrlList(vec);
                TrfLight_Delete();
                return -1;
            }
        } else {
            // Without a condition the first phase is timed from simulated time 0, the zeroed
            // tPhaseStart.
            c.Started = 1;
        }
        // Holds its own copy of the name, independent of the record.
        const std::string who = std::string("Traffic light controller '") + l.Name + "'";
        tRoadTrfLightCtrlLightList heads{};
        const int rv = RoadGetTrfLightCtrlLights(Env.Road, in.id, &heads);
        if (rv < 0 || heads.count <= 0) {
            std::free(heads.elems);
            if (rv == -4)
                LogErrF(EC_Init, "%s: failed to allocate memory for geometry objects", who.c_str());
            else
                LogErrF(EC_Init, "%s: no traffic light geometry objects found", who.c_str());
            freeCtrlList(vec);
            TrfLight_Delete();
            return -1;
        }
        l.Geo = static_cast<tTrfLightGeo*>(std::calloc(static_cast<size_t>(heads.count), sizeof(tTrfLightGeo)));
        if (!l.Geo) {
            std::free(heads.elems);
            LogErrF(EC_Init, "%s: failed to allocate memory for geometry objects", who.c_str());
            freeCtrlList(vec);
            TrfLight_Delete();
            return -1;
        }
        l.nGeo = heads.count;
        for (int g = 0; g < heads.count; g++) {
            const tRoadTrfLightCtrlLight& h = heads.elems[g];
            l.Geo[g] = {h.objId, {h.x, h.y, h.z}, {h.dx, h.dy, h.dz}};
        }
        std::free(heads.elems);
    }
    freeCtrlList(vec);
    // Declared only once every record is complete and the array has its final place.
    TrfLight_DeclQuants();
    return 0;
}

int TrfLight_Calc(void)
{
    const double now = SimCore.Time;
    for (int i = 0; i < TrfLight.nLights; i++) {
        tTrfLightState& l = TrfLight.Lights[i];
        tTrfLightCtrl& c = trfLight.Ctrl[i];
        if (c.ManualOnly) {
            // Written every cycle, so a Mode set to automatic from outside does not last.
            l.Mode = 1;
            c.LastPhase = static_cast<int32_t>(l.State);
            continue;
        }
        if (l.Mode == 1) {
            // Following State here means that a phase forced in manual mode is not seen as a
            // change on the return to automatic.
            c.LastPhase = static_cast<int32_t>(l.State);
            continue;
        }
        // State is unsigned, so this one test covers every value that cannot index PhaseDur.
        if (l.State >= TRFLIGHT_NPHASES)   /* forced from outside beyond the last phase */
            l.State = 0;
        if (!c.Started) {
            double v = 0;
            // A failed evaluation counts as not yet met: the light holds its phase and tries again
            // next cycle.
            if (UDF_Eval(c.StartCond, &v) != 0 || v == 0)
                continue;
            c.Started = 1;
            c.tPhaseStart = now;
            // The initial phase is only the waiting phase; meeting the condition leaves it at
            // once.
            advancePhase(l, c);
        } else if (static_cast<int32_t>(l.State) != c.LastPhase) {
            // A phase forced in automatic mode gets its full duration from now.
            c.tPhaseStart = now;
            c.LastPhase = static_cast<int32_t>(l.State);
        }
        const double T = c.PhaseDur[l.State];
        const double elapsed = now - c.tPhaseStart;
        l.tRemain = T - elapsed;
        // With T = 10 and a start at 20, tRemain is 1 at time 29 and the switch comes at the first
        // cycle at or after 30. The new phase starts at the cycle's time, not at the exact end of
        // the old one. At most one timed switch happens per cycle, and a forced phase of zero
        // duration is left in the same cycle.
        if (elapsed >= T) {
            c.tPhaseStart = now;
            advancePhase(l, c);
        }
    }
    return 0;
}

int TrfLight_GetIdxByName(const char* name)
{
    if (!name)
        return -1;
    for (int i = 0; i < TrfLight.nLights; i++)
        if (TrfLight.Lights[i].Name && std::strcmp(TrfLight.Lights[i].Name, name) == 0)
            return i;
    return -1;
}

int TrfLight_GetIdxByObjId(int ctrlObjId)
{
    if (ctrlObjId < 0)
        return -1;
    for (int i = 0; i < TrfLight.nLights; i++)
        if (TrfLight.Lights[i].CtrlObjId == ctrlObjId)
            return i;
    return -1;
}

int TrfLight_FindOnRoute(int routeObjId, double s, double range, double* dist)
{
    double d = -1.0;
    int idx = -1;
    // The search needs s above 0; at s = 0 it reports no light.
    if (routeObjId >= 0 && s > 0 && range > 0 && Env.Road) {
        int route = routeObjId;
        const tRoadRouteStopQuery q{&route, 4, s, range};
        tRoadRouteStopMarker m[3]{};
        if (RoadRouteFindStopMarkers(Env.Road, &q, m) > 0) {
            // Only the first returned marker is used; its control id is translated into a table
            // index.
            d = m[0].s;
            idx = TrfLight_GetIdxByObjId(m[0].ctrlId);
        }
    }
    if (dist)
        *dist = d;
    return idx;
}

int TrfLight_FindNext(int routeObjId, double s, double* dist)
{
    return TrfLight_FindOnRoute(routeObjId, s, 400, dist);
}
