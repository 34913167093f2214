// Stand-in of the TameTire library: the six entry points over a linear tire law.
#include "tire/adapters/TireTame.h"
#include "tire/adapters/tests/standin/StandIn.h"

#include <type_traits>

namespace {
// The one record the entry points share. The calls of init, reinit, use and end are counted in it
// and their latest arguments overwrite the earlier ones; standin_state hands out its address, so a
// test reads and changes this object itself, not a copy.
tTameStandIn st;
// Grows with each successful init and is not lowered by tametire_end, so the first handle is 0 and
// a handle is not given out again.
int nextHandle;
tStandInSlip slips[32];   /* by handle */

// Runs while the library is being loaded, so the failure setting is in place before the first
// tametire_init.
__attribute__((constructor)) void onLoad()
{
    st.Fail.fromEnv();
}
} // namespace

KS_STANDIN_EXPORT tTameStandIn* standin_state(void)
{
    return &st;
}

KS_STANDIN_EXPORT int tametire_init(const char* propertyFile, int side)
{
    st.nInit++;
    st.LastSide = side;
    std::snprintf(st.LastPath, sizeof st.LastPath, "%s", propertyFile);
    // Checked after the recording, so a failing call is still counted, but it uses up no handle.
    if (st.Fail.is("tametire_init"))
        return st.Fail.Code;
    return nextHandle++;
}

KS_STANDIN_EXPORT int tametire_reinit(int, double tempAir, double tempCore, double tempSurf)
{
    st.nReinit++;
    st.Reinit[0] = tempAir;
    st.Reinit[1] = tempCore;
    st.Reinit[2] = tempSurf;
    return 0;
}

KS_STANDIN_EXPORT int tametire_use(int handle, double dt, tTireIF* IF, double rimRotv, double tempRim,
                                   double fz, double inclin, double mu, double tempTrack,
                                   double tempAmb, double time, double heading, double* out)
{
    (void)inclin;
    st.nUse++;
    st.Dt = dt;
    st.Fz = fz;
    // The load arrives twice, as an argument and inside IF; both are kept so that a test can
    // compare them.
    st.FzSeenInIF = IF->Frc_W[2];
    st.Time = time;
    st.Heading = heading;
    st.TempAmb = tempAmb;
    st.TempTrack = tempTrack;
    st.TempRim = tempRim;
    st.RimRotv = rimRotv;
    if (st.Fail.is("tametire_use"))
        return st.Fail.Code;
    const double r0 = 0.31, rEff = 0.3;
    double fx, fy, slip, alpha;
    // Keeps the index inside the array: handles 31, 40 and -1 all use slips[31] and so share one
    // slip state.
    tStandInSlip* sl = &slips[handle >= 0 && handle < 32 ? handle : 31];
    StandIn_Law(sl, dt, IF->P_v0_W[0], IF->P_v0_W[1], rimRotv * rEff, fz, mu, &fx, &fy, &slip, &alpha);
    out[TameOut_Fx] = fx;
    out[TameOut_Fy] = fy;
    out[TameOut_Mx] = 0.0;
    out[TameOut_My] = -0.01 * r0 * fz;    /* rolling resistance for forward rolling */
    out[TameOut_Mz] = -0.02 * fy;
    out[TameOut_TempCore] = tempAmb + 10;
    out[TameOut_TempCoreAvg] = tempAmb + 9;
    out[TameOut_TempSurf] = tempAmb + 5;
    out[TameOut_Press] = 2.4;
    out[TameOut_Unused] = 0.0;
    out[TameOut_rEff] = rEff;
    out[TameOut_Alpha] = alpha;
    out[TameOut_Slip] = slip;
    out[TameOut_RadialStiffness] = 210000;
    out[TameOut_UnloadedRadius] = r0;
    return 0;
}

KS_STANDIN_EXPORT int tametire_end(int)
{
    st.nEnd++;
    return 0;
}

KS_STANDIN_EXPORT void tametire_version(char* buf16)
{
    std::memcpy(buf16, "standin-1.0.0.0.", 16);   /* no end byte: the adapter adds it */
}

KS_STANDIN_EXPORT const char* tametire_errstr(void)
{
    return "stand-in told to fail";
}

// Compares complete function pointer types, so a parameter changed on one side stops the build
// instead of reaching a call with mismatched arguments.
static_assert(std::is_same_v<decltype(&tametire_init), tTameInitFunc>);
static_assert(std::is_same_v<decltype(&tametire_reinit), tTameReinitFunc>);
static_assert(std::is_same_v<decltype(&tametire_use), tTameUseFunc>);
static_assert(std::is_same_v<decltype(&tametire_end), tTameEndFunc>);
static_assert(std::is_same_v<decltype(&tametire_version), tTameVersionFunc>);
static_assert(std::is_same_v<decltype(&tametire_errstr), tTameErrStrFunc>);
