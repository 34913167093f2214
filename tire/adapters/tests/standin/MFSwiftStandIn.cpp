// Stand-in of the MF-Tyre/MF-Swift library: every "mfs_api_" entry point (built once without
// "mfs_api_tire_initialize_simulation_mode" as KS_STANDIN_PARTIAL), a linear tire law on a
// radial spring, the road through the adapter's callback with road method "external".
#include "tire/adapters/TireMFSwift.h"
#include "tire/adapters/tests/standin/StandIn.h"

#include <type_traits>

namespace {

// Keeps what a tire needs for its own evaluation in a slot of tires, whose address is the handle
// given to the caller, and what the tests read in the single record st. A tire is created, given
// its road type and callback, then stepped by set_input, update and get_output in that order, each
// working on what the one before left in the slot. Values in st come from whichever tire was
// called last. Entry points answer 1 for success and 0 for failure, the creating ones a handle or
// null.
struct tStandInTire {
    int          RoadType = 0;
    tMFSRoadFunc Road = nullptr;
    void*        Ctx = nullptr;
    double       In[21] = {};
    double       Frc[3] = {}, Trq[3] = {};
    double       Out[MFSOut_MinLen] = {};
    tStandInSlip Slip = {};
    double       LastTime = -1;   /* of the last simulation step */
};

tMFSwiftStandIn st;
tMFSMsgFunc logHandler;
// Only its address is used, as a non-null handle for the simulation.
int simTag;
tStandInTire tires[32];
int nTires;

constexpr double R0 = 0.3;

__attribute__((constructor)) void onLoad()
{
    st.Fail.fromEnv();
    // A default the tests can change through standin_state; each update reads it afresh, so a
    // change acts from the next step.
    st.Stiffness = 200000;
}

// True when name is the entry point told to fail. It also sends a message through the log handler,
// so call it once per entry; before a handler is set, as in mfs_api_simulation_create of a first
// simulation, the failure is silent.
bool fails(const char* name)
{
    if (!st.Fail.is(name))
        return false;
    if (logHandler != nullptr)
        logHandler(3, "stand-in told to fail");
    return true;
}

tStandInTire* tireOf(void* t)
{
    return static_cast<tStandInTire*>(t);
}

} // namespace

KS_STANDIN_EXPORT tMFSwiftStandIn* standin_state(void) { return &st; }

KS_STANDIN_EXPORT int mfs_api_get_major_version(void) { return 6; }
KS_STANDIN_EXPORT int mfs_api_get_minor_version(void) { return 2; }
KS_STANDIN_EXPORT int mfs_api_get_patch_version(void) { return 1; }

KS_STANDIN_EXPORT void* mfs_api_simulation_create(void)
{
    st.nSimCreate++;
    return fails("mfs_api_simulation_create") ? nullptr : &simTag;
}

KS_STANDIN_EXPORT int mfs_api_simulation_set_log_handler(void*, tMFSMsgFunc handler)
{
    if (fails("mfs_api_simulation_set_log_handler"))
        return 0;
    logHandler = handler;
    return 1;
}

KS_STANDIN_EXPORT int mfs_api_simulation_get_varinf_size(void*, int64_t* size)
{
    *size = MFSOut_MinLen;
    return fails("mfs_api_simulation_get_varinf_size") ? 0 : 1;
}

KS_STANDIN_EXPORT int mfs_api_simulation_terminate(void*)
{
    st.nSimTerminate++;
    // Ends the use of the caller's function with the simulation: failures after this are no longer
    // logged.
    logHandler = nullptr;
    return 1;
}

KS_STANDIN_EXPORT void* mfs_api_tire_create(void*)
{
    st.nTireCreate++;
    // Slots are handed out in order and mfs_api_tire_terminate does not give them back, so one
    // load serves 32 tires and the next request gets null. nTireCreate counts refused requests
    // too.
    if (fails("mfs_api_tire_create") || nTires >= 32)
        return nullptr;
    return &tires[nTires++];
}

KS_STANDIN_EXPORT int mfs_api_tire_initialize_solver_mode(void*, int v)
{
    st.SolverMode = v;
    return 1;
}
KS_STANDIN_EXPORT int mfs_api_tire_initialize_road_type(void* t, int v)
{
    // Stored in the slot because update decides on it for each tire; st only shows the last value
    // set. The other mode setters record in st alone and do not alter the tire law.
    st.RoadType = tireOf(t)->RoadType = v;
    return 1;
}
KS_STANDIN_EXPORT int mfs_api_tire_initialize_external_road_callback(void* t, tMFSRoadFunc cb, int,
                                                                     void* ctx)
{
    st.HasCallback = 1;
    tireOf(t)->Road = cb;
    tireOf(t)->Ctx = ctx;
    return 1;
}
KS_STANDIN_EXPORT int mfs_api_tire_initialize_tire_side(void*, int v)
{
    st.TireSide = v;
    return 1;
}
KS_STANDIN_EXPORT int mfs_api_tire_initialize_contact_mode(void*, int v)
{
    st.ContactMode = v;
    return 1;
}
KS_STANDIN_EXPORT int mfs_api_tire_initialize_dynamics_mode(void*, int v)
{
    st.Dynamics = v;
    return 1;
}
KS_STANDIN_EXPORT int mfs_api_tire_initialize_magic_formula_mode(void*, int v)
{
    st.MFMode = v;
    return 1;
}
KS_STANDIN_EXPORT int mfs_api_tire_initialize_tire_property_file(void*, const char* path)
{
    std::snprintf(st.PropFile, sizeof st.PropFile, "%s", path);
    return 1;
}
KS_STANDIN_EXPORT int mfs_api_tire_init(void*)
{
    return fails("mfs_api_tire_init") ? 0 : 1;
}

KS_STANDIN_EXPORT int mfs_api_tire_get_property_value(void*, const char* path, double* value)
{
    static const struct { const char* name; double v; } props[] = {
        {"tire_properties/DIMENSION/UNLOADED_RADIUS", R0}, {"tire_properties/DIMENSION/WIDTH", 0.205},
        {"tire_properties/DIMENSION/RIM_RADIUS", 0.19},    {"tire_properties/DIMENSION/ASPECT_RATIO", 0.55},
        {"tire_properties/INERTIA/BELT_MASS", 6},          {"tire_properties/INERTIA/BELT_IXX", 0.5},
        {"tire_properties/INERTIA/BELT_IYY", 0.9},
    };
    for (const auto& p : props)
        if (std::strcmp(p.name, path) == 0) {
            *value = p.v;
            return 1;
        }
    // An unknown path leaves value untouched, so the caller has to look at the answer.
    return 0;
}

KS_STANDIN_EXPORT int mfs_api_tire_set_input(void* t, const double* input)
{
    // The caller must supply 21 doubles. Slot and record are filled before the failure is decided,
    // so the tests see the input of a failing call as well.
    std::memcpy(tireOf(t)->In, input, sizeof tireOf(t)->In);
    std::memcpy(st.Input, input, sizeof st.Input);
    // Drops the oldest of the eight times and frees the last place. All tires write to this one
    // history, so their times interleave.
    std::memmove(st.Times, st.Times + 1, sizeof st.Times - sizeof st.Times[0]);
    st.Times[7] = input[0];
    return fails("mfs_api_tire_set_input") ? 0 : 1;
}

/* A radial spring under the wheel centre and the linear law in the road plane. */
KS_STANDIN_EXPORT int mfs_api_tire_update(void* vt)
{
    st.nUpdate++;
    // Leaves before the slot changes: forces, slips and LastTime stay those of the previous
    // update, though nUpdate has counted the call.
    if (fails("mfs_api_tire_update"))
        return 0;
    tStandInTire* t = tireOf(vt);
    const double* in = t->In;
    double R[3][3];   /* frame C to frame 0, given column by column */
    // Column j starts at in[10 + 3 * j], so the spin axis, column 1, is in[13] to in[15]. Swapping
    // the indices would give the inverse rotation.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            R[i][j] = in[10 + 3 * j + i];
    double z = 0, fric[3] = {1, 1, 0};
    bool contact = true;
    if (t->RoadType == MFSRoad_External && t->Road != nullptr) {
        const double xy[2] = {in[1], in[2]};
        st.CallbackAnswer = t->Road(nullptr, nullptr, xy, &z, fric, t->Ctx);
        contact = st.CallbackAnswer != 0;
        st.RoadZ = z;
        st.RoadMu = fric[0];
    }
    // When the callback answers 0 the loaded radius becomes 1.3, the deflection -1 and the load 0,
    // whatever height was delivered. Without a callback the road lies at height 0 with friction 1.
    const double rl = contact ? in[3] - z : R0 + 1;
    const double defl = R0 - rl;
    // With the default stiffness, a wheel centre at 0.28 over a road at 0 deflects 0.02 and
    // carries 200000 * 0.02 = 4000 N.
    const double fz = defl > 0 ? st.Stiffness * defl : 0.0;
    const double a[3] = {R[0][1], R[1][1], R[2][1]};   /* spin axis */
    double xw[3] = {a[1], -a[0], 0};
    const double l = std::sqrt(xw[0] * xw[0] + xw[1] * xw[1]);
    xw[0] /= l;
    xw[1] /= l;
    const double yw[3] = {-xw[1], xw[0], 0};
    double v0[3];
    for (int i = 0; i < 3; i++)
        v0[i] = R[i][0] * in[4] + R[i][1] * in[5] + R[i][2] * in[6];
    const double vx = v0[0] * xw[0] + v0[1] * xw[1], vy = v0[0] * yw[0] + v0[1] * yw[1];
    // A third of the deflection comes off the radius: 0.03 deflection gives 0.29.
    const double re = R0 - defl / 3;
    double fx, fy, slip, alpha;
    /* Time -1 marks the preparation's steady steps; the simulation's time steps on. */
    const double dt = in[0] >= 0 && t->LastTime >= 0 && in[0] > t->LastTime ? in[0] - t->LastTime : 0.0;
    // Times -1, 0 and 0.001 in turn give dt 0, 0 and 0.001: the first simulation step is still
    // steady, as LastTime is negative then.
    t->LastTime = in[0];
    StandIn_Law(&t->Slip, dt, vx, vy, in[20] * re, fz, fric[0], &fx, &fy, &slip, &alpha);
    const double F0[3] = {fx * xw[0] + fy * yw[0], fx * xw[1] + fy * yw[1], fz};
    const double lever[3] = {0, 0, -rl};
    const double T0[3] = {lever[1] * F0[2] - lever[2] * F0[1], lever[2] * F0[0] - lever[0] * F0[2],
                          lever[0] * F0[1] - lever[1] * F0[0]};
    // Multiplies by the transpose of R, which turns force and moment from frame 0 back into frame
    // C; the forces in Out stay along xw and yw.
    for (int j = 0; j < 3; j++) {
        t->Frc[j] = R[0][j] * F0[0] + R[1][j] * F0[1] + R[2][j] * F0[2];
        t->Trq[j] = R[0][j] * T0[0] + R[1][j] * T0[1] + R[2][j] * T0[2];
    }
    double* o = t->Out;
    o[MFSOut_Fx] = fx;
    o[MFSOut_Fy] = fy;
    o[MFSOut_Fz] = fz;
    o[MFSOut_My] = -0.01 * R0 * fz;
    o[MFSOut_Mz] = -0.02 * fy;
    o[MFSOut_Slip] = slip;
    o[MFSOut_Alpha] = alpha;
    // Rounding can push the component of a unit vector just past 1, where asin would give NaN;
    // hence the clamp.
    o[MFSOut_Inclin] = std::asin(std::clamp(a[2], -1.0, 1.0));
    o[MFSOut_Vx] = vx;
    o[MFSOut_rLoaded] = rl;
    o[MFSOut_rEff] = re;
    o[MFSOut_MuX] = fric[0];
    o[MFSOut_VSlipY] = vy;
    o[MFSOut_Px] = in[1];
    o[MFSOut_Px + 1] = in[2];
    o[MFSOut_Px + 2] = z;
    o[MFSOut_Nx] = 0;
    o[MFSOut_Nx + 1] = 0;
    o[MFSOut_Nx + 2] = 1;
    return 1;
}

KS_STANDIN_EXPORT int mfs_api_tire_get_output(void* vt, double* frc, double* trq, double* out,
                                              int64_t len)
{
    // On failure the three buffers stay as the caller had them. Otherwise they get the last
    // update's results, with out cut to the shorter of len and MFSOut_MinLen.
    if (fails("mfs_api_tire_get_output"))
        return 0;
    tStandInTire* t = tireOf(vt);
    std::memcpy(frc, t->Frc, sizeof t->Frc);
    std::memcpy(trq, t->Trq, sizeof t->Trq);
    std::memcpy(out, t->Out, sizeof(double) * static_cast<size_t>(std::min<int64_t>(len, MFSOut_MinLen)));
    return 1;
}

KS_STANDIN_EXPORT int mfs_api_tire_terminate(void*)
{
    st.nTireTerminate++;
    return 1;
}

#ifndef KS_STANDIN_PARTIAL
// Accepts any mode without recording it. A lookup of this name in the partial build finds nothing,
// so callers there must do without it.
KS_STANDIN_EXPORT int mfs_api_tire_initialize_simulation_mode(void*, int)
{
    return 1;
}
#endif

// The entry points are found by name alone, so these checks tie their signatures to the adapter's
// pointer types at build time. The road type setter stands for the other setters taking a single
// int.
static_assert(std::is_same_v<decltype(&mfs_api_simulation_create), tMFSSimCreateFunc>);
static_assert(std::is_same_v<decltype(&mfs_api_simulation_set_log_handler), tMFSSimLogFunc>);
static_assert(std::is_same_v<decltype(&mfs_api_simulation_get_varinf_size), tMFSSimVarinfFunc>);
static_assert(std::is_same_v<decltype(&mfs_api_tire_create), tMFSTireCreateFunc>);
static_assert(std::is_same_v<decltype(&mfs_api_tire_initialize_road_type), tMFSTireIntFunc>);
static_assert(std::is_same_v<decltype(&mfs_api_tire_initialize_external_road_callback), tMFSTireCallbackFunc>);
static_assert(std::is_same_v<decltype(&mfs_api_tire_initialize_tire_property_file), tMFSTireTextFunc>);
static_assert(std::is_same_v<decltype(&mfs_api_tire_get_property_value), tMFSTirePropFunc>);
static_assert(std::is_same_v<decltype(&mfs_api_tire_set_input), tMFSTireInputFunc>);
static_assert(std::is_same_v<decltype(&mfs_api_tire_update), tMFSObjFunc>);
static_assert(std::is_same_v<decltype(&mfs_api_tire_get_output), tMFSTireOutputFunc>);
