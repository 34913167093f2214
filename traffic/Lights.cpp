/*
 * Lighting records: switches to lamps, blinking, custom patterns and the lamp mask.
 */
#include "traffic/Lights.h"

#include "base/Log.h"
#include "core/Shortcuts.h"
#include "core/SimCore.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Turns the switch fields of a lighting record into lamp fields, then packs the lamps into one
// word. A record starts cleared, may be given custom patterns and is then declared as quantities;
// patterns have to be read before Lights_DeclCustom, which publishes the addresses of the lamps
// present at that moment. In a step Lights_Calc comes before Lights_CalcMask, because the mask is
// made from the lamps. Lights_Step joins the two and keeps a copy of the outcome, by which it
// recognises a record at rest. Blink and pattern states live in the record between steps.
constexpr double BlinkPeriod = 1.3;      /* s */
constexpr double BlinkLitPhase = 0.65;   /* s, lit at the start of each period */
constexpr double BlinkMinPeriods = 3;    /* a started indicator blinks at least this often */

enum { Blink_None = 0, Blink_Left = 1, Blink_Right = 2, Blink_Hazard = 3 };

/* Names of objects without lighting point here; nobody reads the values. */
tLights dummyLights{};
int dummyCustom = 0;

// Frees the prefix when the declaring function returns, so the Lights_Decl functions need no
// cleanup of their own.
struct PrefixDeleter {
    void operator()(tDDictPrefix* p) const { DDictPrefixDelete(p); }
};
using Prefix = std::unique_ptr<tDDictPrefix, PrefixDeleter>;

Prefix lightsPrefix(const char* prefix)
{
    return Prefix(DDictPrefixNew("%sLights.", prefix ? prefix : ""));
}

// A NULL record is treated like a dummy one, so callers can take field addresses without testing
// l.
tLights* target(tLights* l, int dummy)
{
    return dummy || !l ? &dummyLights : l;
}

void freeCustom(tLights* l)
{
    // The time lists go first, because their pointers are stored in the array that is freed after
    // them.
    for (int n = 0; n < l->nCustom; n++)
        std::free(l->Custom[n].Times);
    std::free(l->Custom);
    // Pointer and count are cleared together: the record stays usable and a second call finds
    // nothing to free.
    l->Custom = nullptr;
    l->nCustom = 0;
}

int clampTo(int v, int lo, int hi)
{
    return std::clamp(v, lo, hi);
}

/* The blink state after this step's switches (ignition on). */
void stepBlinkOn(tLights* l, double t)
{
    const int s = l->BlinkState;
    if (l->Hazard) {
        // The start is set from rest only. Hazard pressed while an indicator blinks goes on in the
        // same phase, now on both sides.
        if (s == Blink_None)
            l->BlinkStart = t;
        l->BlinkState = Blink_Hazard;
        return;
    }
    const int ind = l->Indicator;
    // Example: the lever is back at 0 after 1 s, 1 / 1.3 = 0.77 is not above 3, so blinking goes
    // on; it ends at the first step later than 3.9 s after the start.
    const bool longEnough = (t - l->BlinkStart) / BlinkPeriod > BlinkMinPeriods;
    switch (s) {
    case Blink_None:
        if (ind != 0) {
            l->BlinkState = ind > 0 ? Blink_Left : Blink_Right;
            l->BlinkStart = t;
        }
        break;
    case Blink_Left:
    case Blink_Right: {
        const int other = s == Blink_Left ? Blink_Right : Blink_Left;
        const bool toOther = s == Blink_Left ? ind < 0 : ind > 0;
        // The minimum number of periods does not hold against the opposite side: a lever moved
        // across changes sides at once and begins a fresh, lit period.
        if (toOther) {
            l->BlinkState = other;
            l->BlinkStart = t;
        } else if (ind == 0 && longEnough) {
            l->BlinkState = Blink_None;
        }
        break;
    }
    default:   /* hazard just switched off: the lever takes over in the running period */
        // BlinkStart stays as it is. With the lever at 0 the blinking ends at once, without
        // waiting for three periods.
        l->BlinkState = ind > 0 ? Blink_Left : ind < 0 ? Blink_Right : Blink_None;
        break;
    }
}

// Advances the pattern by at most one entry per call. With Times {0.5, 1.0} the lamp is dark for
// 0.5 s, lit until 1.0 s and then starts over: the entries count from SeqStart, not from the
// previous switching.
void stepCustom(tLightsCustom& c, int ignition, double t)
{
    if (!ignition) {
        // Index may keep its old value here, since a cleared Running makes the next start reset
        // it.
        c.Running = 0;
        c.Lamp = 0;
        return;
    }
    if (!c.On) {
        c.Running = 0;
        c.Index = 0;
        c.StepTime = 0;
        c.Lamp = 0;
        return;
    }
    // A first time of 0 passes the test below in the same call, so such a pattern starts with the
    // lamp lit.
    if (!c.Running) {
        c.Running = 1;
        c.Index = 0;
        c.SeqStart = t;
        c.StepTime = c.Times[0];
    }
    if (t - c.SeqStart >= c.StepTime) {
        // The new period counts from this step's time, not from the list's last entry. With steps
        // of 0.4 s a list ending at 1.0 s restarts at 1.2 s.
        if (++c.Index >= c.nTimes) {
            c.Index = 0;
            c.SeqStart = t;
        }
        c.StepTime = c.Times[c.Index];
    }
    c.Lamp = c.Index % 2;
}

} // namespace

tLights* Lights_New(const char* name)
{
    // The zeros are the start state: switches and lamps off, no blinking, no custom lamps, and
    // Kept not valid, so that the first Lights_Step computes in full.
    auto* l = static_cast<tLights*>(std::calloc(1, sizeof(tLights)));
    if (!l)
        LogErrF(EC_Init, "%s: failed to allocate memory for lighting variables", name ? name : "");
    return l;
}

void Lights_Delete(tLights* l)
{
    if (!l)
        return;
    freeCustom(l);
    std::free(l);
}

void Lights_ReadCustom(tLights* l, tInfo* inf, const char* prefix)
{
    if (!l)
        return;
    // Old patterns are dropped before reading, so a repeated read replaces them and one without
    // keys leaves none.
    freeCustom(l);
    char key[256];
    // The result is the one shared buffer and holds its key until the next call.
    auto keyOf = [&](int n) {
        std::snprintf(key, sizeof key, "%sLights.Custom.%d", prefix ? prefix : "", n);
        return key;
    };
    // Counting stops at the first gap: with keys 0, 1 and 3 present the count is 2.
    int count = 0;
    while (count < LIGHTS_MAX_CUSTOM && iKeyExists(inf, keyOf(count)))
        count++;
    if (count == 0)
        return;
    l->Custom = static_cast<tLightsCustom*>(std::calloc(count, sizeof(tLightsCustom)));
    if (!l->Custom) {
        LogErrF(EC_Init, "%s: failed to allocate memory for lighting variables", prefix ? prefix : "");
        return;
    }
    for (int n = 0; n < count; n++) {
        int rows = 0;
        double* times = iGetTable(inf, keyOf(n), 1, &rows);
        // A refused list ends the reading while the entries before it stay in use. It is freed
        // here because no entry owns it yet.
        if (!times || rows < 2) {
            std::free(times);
            break;
        }
        l->Custom[n].Times = times;
        l->Custom[n].nTimes = rows;
        // The count rises after the entry is filled, so loops over nCustom meet entries with at
        // least two times.
        l->nCustom = n + 1;
    }
}

void Lights_DeclSwitches(tLights* l, const char* prefix, int dummy, int place)
{
    Prefix p = lightsPrefix(prefix);
    tLights* r = target(l, dummy);
    // The last two arguments are the number of states and the lowest value: 5 from -2 covers the
    // lever's -2..2. They have to agree with the ranges in LIGHTS_FIELDS.
    DDefStates(DDefInt(p.get(), "MainLight", "", &r->MainLight, place), 4, 0);
    DDefStates(DDefInt(p.get(), "HighBeam", "", &r->HighBeam, place), 3, 0);
    DDefStates(DDefInt(p.get(), "Indicator", "", &r->Indicator, place), 5, -2);
    DDefStates(DDefInt(p.get(), "FogFront", "", &r->FogFront, place), 2, 0);
    DDefStates(DDefInt(p.get(), "FogRear", "", &r->FogRear, place), 2, 0);
    DDefStates(DDefInt(p.get(), "Hazard", "", &r->Hazard, place), 2, 0);
    DDefStates(DDefInt(p.get(), "Ignition", "", &r->Ignition, place), 2, 0);
}

void Lights_DeclLamps(tLights* l, const char* prefix, int dummy, int place)
{
    Prefix p = lightsPrefix(prefix);
    tLights* r = target(l, dummy);
    const struct { const char* name; int* addr; int states; } lamps[] = {
        {"LowBeam", &r->LowBeam, 2},     {"HighBeam", &r->HighBeamLamp, 2}, {"Daytime", &r->Daytime, 2},
        {"ParkL", &r->ParkL, 2},         {"ParkR", &r->ParkR, 2},           {"IndL", &r->IndL, 3},
        {"IndR", &r->IndR, 3},           {"FogFrontL", &r->FogFrontL, 2},   {"FogFrontR", &r->FogFrontR, 2},
        {"FogRear", &r->FogRearLamp, 2},
    };
    for (const auto& q : lamps)
        DDefStates(DDefInt(p.get(), q.name, "", q.addr, place), q.states, 0);
}

void Lights_DeclCustom(tLights* l, const char* prefix, int dummy, int place)
{
    // The dummy record cannot stand in for NULL here, because the number of names comes from the
    // record's own nCustom, even with dummy set.
    if (!l)
        return;
    Prefix p = lightsPrefix(prefix);
    char name[32];
    for (int n = 0; n < l->nCustom; n++) {
        std::snprintf(name, sizeof name, "Custom.%d", n);
        DDefStates(DDefInt(p.get(), name, "", dummy ? &dummyCustom : &l->Custom[n].Lamp, place), 2, 0);
    }
}

void Lights_DeclBrakeReverse(tLights* l, const char* prefix, int dummy, int place)
{
    Prefix p = lightsPrefix(prefix);
    tLights* r = target(l, dummy);
    DDefStates(DDefInt(p.get(), "Brake", "", &r->Brake, place), 2, 0);
    DDefStates(DDefInt(p.get(), "Reverse", "", &r->Reverse, place), 2, 0);
}

void Lights_DeclMask(tLights* l, const char* prefix, int dummy, int place)
{
    Prefix p = lightsPrefix(prefix);
    DDefUInt(p.get(), "bm", "", &target(l, dummy)->bm, place);
}

int Lights_Calc(tLights* l)
{
    if (!l)
        return 0;
    const double t = SimCore.Time;
    // Cleared first, so that each branch below sets just the lamps it lights and the rest are off.
    l->LowBeam = l->HighBeamLamp = l->Daytime = l->ParkL = l->ParkR = 0;
    l->IndL = l->IndR = 0;
    l->FogFrontL = l->FogFrontR = l->FogRearLamp = 0;

    if (l->Ignition) {
        l->LowBeam = l->MainLight > 1;
        l->HighBeamLamp = l->HighBeam > 0;
        l->Daytime = l->MainLight == 0;
        l->ParkL = l->ParkR = l->MainLight == 1;
        l->FogFrontL = l->FogFrontR = l->FogFront;
        l->FogRearLamp = l->FogRear;
        stepBlinkOn(l, t);
    } else {
        /* parked: the parking light of the side the lever points to */
        l->ParkL = l->Indicator > 0;
        l->ParkR = l->Indicator < 0;
        // Without ignition an indicator stops at once, but hazard still works and carries on a
        // phase that is already running.
        if (l->Hazard) {
            if (l->BlinkState == Blink_None)
                l->BlinkStart = t;
            l->BlinkState = Blink_Hazard;
        } else {
            l->BlinkState = Blink_None;
        }
    }

    if (l->BlinkState != Blink_None) {
        // Example: 1.5 s after the start the remainder is 0.2 s, giving 2 (lit); after 0.8 s it
        // gives 1 (dark). Taken from the time, the phase does not drift with the step width.
        const int v = std::fmod(t - l->BlinkStart, BlinkPeriod) < BlinkLitPhase ? 2 : 1;
        // Hazard passes both tests, so both sides get the same value.
        if (l->BlinkState != Blink_Right)
            l->IndL = v;
        if (l->BlinkState != Blink_Left)
            l->IndR = v;
    }

    for (int n = 0; n < l->nCustom; n++)
        stepCustom(l->Custom[n], l->Ignition, t);
    return 0;
}

int Lights_CalcMask(tLights* l)
{
    if (!l)
        return 0;
    uint32_t bm = 0;
    // Compares with the exact value instead of testing for non-zero, since an indicator at 1 is
    // dark and must not set its bit.
    auto bit = [&bm](int v, int on, uint32_t b) {
        if (v == on)
            bm |= b;
    };
    bit(l->LowBeam, 1, LIGHTS_BM_LowBeam);
    bit(l->HighBeamLamp, 1, LIGHTS_BM_HighBeam);
    bit(l->Daytime, 1, LIGHTS_BM_Daytime);
    bit(l->ParkL, 1, LIGHTS_BM_ParkL);
    bit(l->ParkR, 1, LIGHTS_BM_ParkR);
    bit(l->IndL, 2, LIGHTS_BM_IndL);
    bit(l->IndR, 2, LIGHTS_BM_IndR);
    bit(l->FogFrontL, 1, LIGHTS_BM_FogFrontL);
    bit(l->FogFrontR, 1, LIGHTS_BM_FogFrontR);
    bit(l->FogRearLamp, 1, LIGHTS_BM_FogRear);
    bit(l->Brake, 1, LIGHTS_BM_Brake);
    bit(l->Reverse, 1, LIGHTS_BM_Reverse);
    for (int n = 0; n < l->nCustom; n++)
        bit(l->Custom[n].Lamp, 1, LIGHTS_BM_Custom0 >> n);
    l->bm = bm;
    return 0;
}

namespace {

// With 4-byte ints the 20 fields make 80 bytes, ten words. A field added before Custom needs
// Kept.Fields to grow with it, and an even number of ints to keep whole words.
constexpr size_t KeptBytes = offsetof(tLights, Custom);
static_assert(KeptBytes == sizeof(tLights::Kept.Fields) && KeptBytes % sizeof(uint64_t) == 0,
              "the kept fields are those before Custom, in whole words");

/* shortcut (lamps kept): a record as the last step left it (every switch, lamp, brake and
 * reverse field and the mask), neither blinking nor about to (no lever, no hazard) and without
 * custom lamps, would be stepped to the same values: nothing of the step reads the time then.
 * Skips the lamps and the mask of most traffic objects in most cycles (some hundred
 * instructions an object). */
bool keptAsIs(const tLights* l)
{
    // The mask lies behind Custom, outside the compared bytes, and therefore has its own test.
    if (!KS_SHORTCUTS || !l->Kept.Valid || l->BlinkState != Blink_None || l->Indicator != 0 || l->Hazard != 0 ||
        l->nCustom != 0 || l->bm != l->Kept.bm)
        return false;
    /* the fields compared as words, without a call of the C library's */
    const auto* now = reinterpret_cast<const unsigned char*>(l);
    const auto* kept = reinterpret_cast<const unsigned char*>(l->Kept.Fields);
    uint64_t diff = 0;
    for (size_t k = 0; k < KeptBytes; k += sizeof(uint64_t)) {
        uint64_t a, b;
        std::memcpy(&a, now + k, sizeof a);
        std::memcpy(&b, kept + k, sizeof b);
        // One differing bit, such as a new brake value or a lamp overwritten from outside, leaves
        // diff non-zero and leads to a full step.
        diff |= a ^ b;
    }
    return diff == 0;
}

} // namespace

int Lights_Step(tLights* l)
{
    if (!l || keptAsIs(l))
        return 0;
    Lights_Calc(l);
    Lights_CalcMask(l);
    // Copied after both calculations, so that the copy pairs the switches with the lamps derived
    // from them.
    std::memcpy(l->Kept.Fields, l, KeptBytes);
    l->Kept.bm = l->bm;
    l->Kept.Valid = 1;
    return 0;
}

/* ---- setters and getters ---- */

#define LIGHTS_GETTER(Name, lo, hi)       \
    int Lights_Get##Name(const tLights* l) \
    {                                      \
        return l ? l->Name : 0;            \
    }
LIGHTS_FIELDS(LIGHTS_GETTER)
#undef LIGHTS_GETTER

int Lights_GetNCustom(const tLights* l)
{
    return l ? l->nCustom : 0;
}

void Lights_SetCustom(tLights* l, int n, int v)
{
    // Sets the switch only; the pattern starts or stops in the next stepCustom.
    if (l && n >= 0 && n < l->nCustom)
        l->Custom[n].On = clampTo(v, 0, 1);
}

// Returns the switch, not whether the lamp is lit at the moment.
int Lights_GetCustom(const tLights* l, int n)
{
    return l && n >= 0 && n < l->nCustom ? l->Custom[n].On : -1;
}
