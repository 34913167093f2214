// Stand-in of the FTire library "cti": the entry points the adapter calls, a radial spring and a
// linear tire law, the road through the adapter's road callback. The major version it reports
// comes from KS_STANDIN_FTIRE_VERSION ("2020-1" without it).
#include "tire/adapters/TireFTire.h"
#include "tire/adapters/tests/standin/StandIn.h"

#include <cstdint>
#include <type_traits>

namespace {

// Splits its state in two: st holds the call counts and last values the tests read, tires holds
// road callback, slips and signals by tire number. ctiInit must have run for messages to get out,
// and ctiSetURM must precede ctiComputeForces for the callback's road to count. ctiComputeForces
// does the whole evaluation and leaves its signals in Tydex, from where ctiGetTydexSignals copies
// them. The closing calls are only counted, so the slots keep their contents until the library is
// unloaded.
struct tStandInTire {
    tCtiRoadFunc Road;
    double       Tydex[FTireNTydex];
    tStandInSlip Slip;
    double       LastTime;   /* of the last simulation step, 0 before it */
};

tFTireStandIn st;
tCtiMsgFunc msgFunc;
tStandInTire tires[32];

constexpr double R0 = 0.31, C1 = 220000, MassFree = 5;

__attribute__((constructor)) void onLoad()
{
    st.Fail.fromEnv();
}

/* The loader has no word of its own for unloading: the stand-in says it through the message
 * function it was given, so a run's log shows when the library went. */
__attribute__((destructor)) void onUnload()
{
    // Null when ctiInit has not run. The function must still be callable at this point, so its
    // owner has to outlive this library.
    if (msgFunc != nullptr)
        msgFunc(0, "stand-in library unloaded");
}

// Numbers outside 0 to 31 all land in slot 31: no index leaves the array, but such tires share
// road, slips and time with tire 31.
tStandInTire* tireOf(int no)
{
    return no >= 0 && no < 32 ? &tires[no] : &tires[31];
}

} // namespace

KS_STANDIN_EXPORT tFTireStandIn* standin_state(void) { return &st; }

KS_STANDIN_EXPORT void ctiGetInstallationInfo(int which, char* buf, int len)
{
    const char* v = std::getenv("KS_STANDIN_FTIRE_VERSION");
    std::snprintf(buf, static_cast<size_t>(len), "%s", which == 1 ? "r4711" : v != nullptr ? v : "2020-1");
}

KS_STANDIN_EXPORT void ctiInit(void* record)
{
    st.nInit++;
    auto* bytes = static_cast<const unsigned char*>(record);
    // memcpy reads the fields by byte offset, whatever the record's type or alignment; the record
    // must span at least 332 bytes, 328 plus the 4 of the tag.
    std::memcpy(&msgFunc, bytes, sizeof msgFunc);
    int32_t tag = 0;
    std::memcpy(&tag, bytes + 328, sizeof tag);
    st.InitRecordOk = msgFunc != nullptr && tag == 71;
}

KS_STANDIN_EXPORT void ctiSetMultiThreadedCallFlag(int) {}

KS_STANDIN_EXPORT void ctiLoadTireData(int, int* err, const char*)
{
    st.nLoad++;
    *err = st.Fail.is("ctiLoadTireData") ? 3 : 0;
}

KS_STANDIN_EXPORT void ctiSetURM(int no, int* err, tCtiRoadFunc road, const char*)
{
    tireOf(no)->Road = road;
    *err = 0;
}

KS_STANDIN_EXPORT void ctiVerbose(int, int) {}
KS_STANDIN_EXPORT void ctiAnimate(int, int) {}
KS_STANDIN_EXPORT void ctiWriteAdditionalOutput(int, int) {}
KS_STANDIN_EXPORT void ctiSetRunTimeMode(int) {}

// The values are written even when an error is reported. The 0.30 of rDyn is also the radius
// ctiComputeForces uses for the belt speed; change both together, or a wheel rolling freely at
// rDyn shows slip.
KS_STANDIN_EXPORT void ctiGetTireKeyData(int, double* r0, double* rDyn, double* rLoaded,
                                         double* massRim, double* iRim1, double* iRim2,
                                         double* massFree, double* iFree1, double* iFree2,
                                         double* c1, double* c2, int* err)
{
    *r0 = R0;
    *rDyn = 0.30;
    *rLoaded = 0.29;
    *massRim = 3;
    *iRim1 = 0.3;
    *iRim2 = 0.2;
    *massFree = MassFree;
    *iFree1 = 0.6;
    *iFree2 = 0.35;
    *c1 = C1;
    *c2 = 1e5;
    *err = st.Fail.is("ctiGetTireKeyData") ? 1 : 0;
}

KS_STANDIN_EXPORT void ctiGetTireDimensionData(int, int index, double* value)
{
    *value = index == 1 ? 205 : index == 2 ? 55 : index;
}

KS_STANDIN_EXPORT void ctiGetRimProperties(int, double* radius, double* inertia, int* err)
{
    *radius = 0.2;
    *inertia = 0.4;
    *err = 0;
}

KS_STANDIN_EXPORT void ctiSetInitialTemperature(int, double v) { st.InitTemp = v; }
KS_STANDIN_EXPORT void ctiSetRoadTemperature(int, double v) { st.RoadTemp = v; }
KS_STANDIN_EXPORT void ctiSetAmbientTemperature(int, double v) { st.AmbTemp = v; }
KS_STANDIN_EXPORT void ctiSetInflationPressure(int, double v)
{
    st.nPressure++;
    st.Pressure = v;
}

// Names must match exactly, the trailing blank of "a b " included. Number 5 reads 42 in
// ctiGetOutputSignalNumber, while 6 is found here but reads 1e60 there; other names give 0.
KS_STANDIN_EXPORT void ctiFindOutputSignalNumber(int, int* number, const char* name)
{
    *number = std::strcmp(name, "a b ") == 0 ? 5 : std::strcmp(name, "gone") == 0 ? 6 : 0;
}

/* A radial spring under the wheel centre and the linear law in the road plane. */
KS_STANDIN_EXPORT void ctiComputeForces(int no, double time, const double* pos, const double* rot,
                                        const double* vel, const double* omega, int mode,
                                        double* frc, double* trq, int* err)
{
    st.nCompute++;
    st.Mode = mode;
    std::memcpy(st.Rot, rot, sizeof st.Rot);
    tStandInTire* t = tireOf(no);
    // Without a callback this start height puts the road one unloaded radius below the wheel
    // centre, so the load is 0 apart from rounding.
    double z = pos[2] - R0, d[3], mu = 1;
    int roadErr = 0;
    if (t->Road != nullptr)
        t->Road(no, 0.0, pos[0], pos[1], &z, &d[0], &d[1], &d[2], &mu, &roadErr);
    st.RoadZ = z;
    st.RoadMu = mu;
    st.RoadErr = roadErr;
    const double a[3] = {rot[3], rot[4], rot[5]};   /* spin axis: the second column */
    // Cross product of spin axis and vertical, scaled to length 1 below: an axis along +y gives
    // forward +x. The axis must not be vertical, as the length would be 0.
    double xw[3] = {a[1], -a[0], 0};
    const double l = std::sqrt(xw[0] * xw[0] + xw[1] * xw[1]);
    xw[0] /= l;
    xw[1] /= l;
    const double yw[3] = {-xw[1], xw[0], 0};
    // A wheel centre at 0.30 over a road at 0 gives a deflection of 0.01 and 220000 * 0.01 = 2200
    // N; from 0.31 upwards the load is 0.
    const double rl = pos[2] - z, defl = R0 - rl;
    const double fz = defl > 0 ? C1 * defl : 0.0;
    const double vx = vel[0] * xw[0] + vel[1] * xw[1], vy = vel[0] * yw[0] + vel[1] * yw[1];
    const double spin = omega[0] * a[0] + omega[1] * a[1] + omega[2] * a[2];
    double fx, fy, slip, alpha;
    /* The preparation steps come at time 0 and are steady. */
    const double dt = time > t->LastTime ? time - t->LastTime : 0.0;
    // Kept for each tire and updated on each call, so a second call at the same time gets dt 0 and
    // the steady slips.
    t->LastTime = time;
    StandIn_Law(&t->Slip, dt, vx, vy, spin * 0.3, fz, mu, &fx, &fy, &slip, &alpha);
    const double F0[3] = {fx * xw[0] + fy * yw[0], fx * xw[1] + fy * yw[1], fz};
    for (int i = 0; i < 3; i++)
        frc[i] = F0[i];
    // Moment about the wheel centre of a force acting rl below it, (0, 0, -rl) x F0, in the same
    // axes as frc.
    trq[0] = rl * F0[1];
    trq[1] = -rl * F0[0];
    trq[2] = 0;
    double* s = t->Tydex;
    std::memset(s, 0, sizeof t->Tydex);
    s[0] = fx;
    s[1] = fy;
    s[2] = fz;
    s[4] = -0.01 * R0 * fz;
    s[5] = -0.02 * fy;
    s[6] = alpha;
    s[7] = slip;
    s[25] = pos[0];
    s[26] = pos[1];
    s[27] = z;
    for (int i = 0; i < 3; i++) {
        s[28 + i] = xw[i];
        s[31 + i] = yw[i];
        s[34 + i] = i == 2 ? 1 : 0;
    }
    s[43] = defl;
    s[45] = vx - spin * 0.3;
    s[46] = vy;
    s[77] = mu;
    *err = st.Fail.is("ctiComputeForces") ? 4 : 0;
}

KS_STANDIN_EXPORT void ctiGetTydexSignals(int no, int n, double* signals)
{
    // Delivers the signals of this tire's last ctiComputeForces. A larger n is cut to FTireNTydex
    // and the rest of the buffer stays untouched; n must not be negative.
    std::memcpy(signals, tireOf(no)->Tydex, sizeof(double) * static_cast<size_t>(std::min(n, int(FTireNTydex))));
}

KS_STANDIN_EXPORT void ctiGetOutputSignalNumber(int, double* value, int number)
{
    *value = number == 5 ? 42.0 : 1e60;
}

KS_STANDIN_EXPORT void ctiCloseTire(int) { st.nCloseTire++; }
// Leaves msgFunc set, so the message at unloading can still go out afterwards.
KS_STANDIN_EXPORT void ctiClose(void) { st.nClose++; }

// C linkage carries no parameter types, so a mismatch with the adapter's pointer types would go
// unnoticed at loading; these checks make it a build error.
static_assert(std::is_same_v<decltype(&ctiGetInstallationInfo), tCtiInfoFunc>);
static_assert(std::is_same_v<decltype(&ctiInit), tCtiInitFunc>);
static_assert(std::is_same_v<decltype(&ctiLoadTireData), tCtiLoadFunc>);
static_assert(std::is_same_v<decltype(&ctiSetURM), tCtiURMFunc>);
static_assert(std::is_same_v<decltype(&ctiGetTireKeyData), tCtiKeyDataFunc>);
static_assert(std::is_same_v<decltype(&ctiGetTireDimensionData), tCtiDimFunc>);
static_assert(std::is_same_v<decltype(&ctiGetRimProperties), tCtiRimFunc>);
static_assert(std::is_same_v<decltype(&ctiSetInflationPressure), tCtiTireDblFunc>);
static_assert(std::is_same_v<decltype(&ctiFindOutputSignalNumber), tCtiFindSigFunc>);
static_assert(std::is_same_v<decltype(&ctiComputeForces), tCtiForcesFunc>);
static_assert(std::is_same_v<decltype(&ctiGetTydexSignals), tCtiTydexFunc>);
static_assert(std::is_same_v<decltype(&ctiGetOutputSignalNumber), tCtiGetSigFunc>);
static_assert(std::is_same_v<decltype(&ctiCloseTire), tCtiTireFunc>);
static_assert(std::is_same_v<decltype(&ctiClose), tCtiVoidFunc>);
