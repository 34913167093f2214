/*
 * Lighting of a vehicle: from the light switches and the ignition it computes which lamps are
 * on, blinks the indicators and hazard lights, plays user-defined blink patterns on up to four
 * custom lamps, and packs every lamp into one bit mask for the animation and the sensors.
 *
 * Every owner keeps its own record (the vehicle-control chain the ego vehicle's, the traffic
 * module one per object); the module itself keeps only a dummy record that gives objects
 * without lighting their quantity names. Each record is stepped by the thread of its owner's
 * model cycle; a step neither allocates nor formats.
 *
 * Blinking: an indicator period is 1.3 s, lit for the first 0.65 s. A started indicator blinks
 * for at least three periods, even when its lever goes back to 0 sooner.
 */
#ifndef KS_MANEUVER_LIGHTS_H
#define KS_MANEUVER_LIGHTS_H

#include <cstdint>

struct tInfo;

enum { LIGHTS_MAX_CUSTOM = 4 };

/* Lamp bits of tLights::bm; a lamp counts when its value is exactly 1 (2 for the indicators). */
enum : uint32_t {
    LIGHTS_BM_LowBeam = 0x1,
    LIGHTS_BM_HighBeam = 0x2,
    LIGHTS_BM_Daytime = 0x4,
    LIGHTS_BM_ParkL = 0x8,
    LIGHTS_BM_ParkR = 0x10,
    LIGHTS_BM_IndL = 0x20,
    LIGHTS_BM_IndR = 0x40,
    LIGHTS_BM_FogFrontL = 0x80,
    LIGHTS_BM_FogFrontR = 0x100,
    LIGHTS_BM_FogRear = 0x200,
    LIGHTS_BM_Brake = 0x400,
    LIGHTS_BM_Reverse = 0x800,
    LIGHTS_BM_Custom0 = 0x80000000u   /* custom lamp n is bit 31 - n */
};

/* A custom lamp plays its switching times over and over while it is switched on. */
struct tLightsCustom {
    int     On;          /* switch 0..1 */
    int     Running;     /* the pattern is playing */
    int     Index;       /* current step; the lamp is lit on odd steps */
    int     Lamp;        /* output 0..1 */
    int     nTimes;
    double  StepTime;    /* s since SeqStart at which the current step ends */
    double  SeqStart;    /* s, simulated time at which the pattern (re)started */
    double* Times;       /* s, nTimes switching times of one period (heap, owned) */
};

struct tLights {
    /* switches */
    int MainLight;       /* 0 daytime light, 1 parking light, 2 and 3 low beam */
    int HighBeam;        /* 0..2, any positive value lights the high beam */
    int Indicator;       /* -2..2: positive left, negative right */
    int FogFront;
    int FogRear;
    int Hazard;
    int Ignition;
    int nCustom;         /* 0..4 */
    /* lamps */
    int LowBeam;
    int HighBeamLamp;
    int Daytime;
    int ParkL;
    int ParkR;
    int IndL;            /* 0 off, 1 blinking and dark, 2 blinking and lit */
    int IndR;
    int FogFrontL;
    int FogFrontR;
    int FogRearLamp;
    int Brake;           /* set by the owner, Lights_Calc keeps them */
    int Reverse;
    tLightsCustom* Custom;   /* nCustom entries (heap, owned) */
    int      BlinkState;     /* 0 none, 1 left, 2 right, 3 hazard */
    double   BlinkStart;     /* s, simulated time at which the current blinking started */
    uint32_t bm;             /* lamp bit mask */
    /* What the last Lights_Step left: the switches, lamps, brake and reverse (the fields before
     * Custom) and the mask. */
    struct {
        int      Fields[20];
        uint32_t bm;
        int      Valid;
    } Kept;
};

/* A cleared record, or NULL with "<name>: failed to allocate memory for lighting variables". */
tLights* Lights_New(const char* name);
void     Lights_Delete(tLights* l);   /* NULL accepted */
/* The custom lamps "<prefix>Lights.Custom.<n>", n = 0..3 while the keys follow each other; each
 * a list of at least two switching times in s. A shorter or missing list ends them. */
void Lights_ReadCustom(tLights* l, tInfo* inf, const char* prefix);

/* Quantities "<prefix>Lights.<name>" at the given direct-variable-access place. With dummy set
 * they point into the module's dummy record, so that objects without lighting have the names.
 * Switches and lamps share the names "HighBeam" and "FogRear": one prefix carries one of them. */
void Lights_DeclSwitches(tLights* l, const char* prefix, int dummy, int place);
void Lights_DeclLamps(tLights* l, const char* prefix, int dummy, int place);
void Lights_DeclCustom(tLights* l, const char* prefix, int dummy, int place);
void Lights_DeclBrakeReverse(tLights* l, const char* prefix, int dummy, int place);
void Lights_DeclMask(tLights* l, const char* prefix, int dummy, int place);

/* One step at the simulated time SimCore.Time: lamps from switches and ignition. 0. */
int Lights_Calc(tLights* l);
/* bm from the lamps. 0. */
int Lights_CalcMask(tLights* l);
/* Lights_Calc and Lights_CalcMask in one call, for an owner that sets nothing between them (the
 * traffic's objects, every cycle). 0. */
int Lights_Step(tLights* l);

/* The switch and lamp fields with their ranges, for the setters here and the getters. */
#define LIGHTS_FIELDS(X)                                                                    \
    X(MainLight, 0, 3) X(HighBeam, 0, 2) X(Indicator, -2, 2) X(FogFront, 0, 1) X(FogRear, 0, 1) \
    X(Hazard, 0, 1) X(Ignition, 0, 1) X(LowBeam, 0, 1) X(HighBeamLamp, 0, 1) X(Daytime, 0, 1)   \
    X(ParkL, 0, 1) X(ParkR, 0, 1) X(IndL, 0, 2) X(IndR, 0, 2) X(FogFrontL, 0, 1)                \
    X(FogFrontR, 0, 1) X(FogRearLamp, 0, 1) X(Brake, 0, 1) X(Reverse, 0, 1)

/* Setters clamp the value to the field's range; a NULL record is ignored (getters give 0).
 * Inline: the vehicle control sets some twenty of them every cycle. */
#define LIGHTS_SETTER(Name, lo, hi)                            \
    inline void Lights_Set##Name(tLights* l, int v)            \
    {                                                          \
        if (l)                                                 \
            l->Name = v < (lo) ? (lo) : (v > (hi) ? (hi) : v); \
    }
LIGHTS_FIELDS(LIGHTS_SETTER)
#undef LIGHTS_SETTER
void Lights_SetCustom(tLights* l, int n, int v);   /* n outside 0..nCustom-1: ignored */

int Lights_GetMainLight(const tLights* l);
int Lights_GetHighBeam(const tLights* l);
int Lights_GetIndicator(const tLights* l);
int Lights_GetFogFront(const tLights* l);
int Lights_GetFogRear(const tLights* l);
int Lights_GetHazard(const tLights* l);
int Lights_GetIgnition(const tLights* l);
int Lights_GetNCustom(const tLights* l);
int Lights_GetCustom(const tLights* l, int n);     /* -1 for n outside 0..nCustom-1 */
int Lights_GetLowBeam(const tLights* l);
int Lights_GetHighBeamLamp(const tLights* l);
int Lights_GetDaytime(const tLights* l);
int Lights_GetParkL(const tLights* l);
int Lights_GetParkR(const tLights* l);
int Lights_GetIndL(const tLights* l);
int Lights_GetIndR(const tLights* l);
int Lights_GetFogFrontL(const tLights* l);
int Lights_GetFogFrontR(const tLights* l);
int Lights_GetFogRearLamp(const tLights* l);
int Lights_GetBrake(const tLights* l);
int Lights_GetReverse(const tLights* l);

#endif
