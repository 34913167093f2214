/*
 * Traffic follow models: the longitudinal behaviour of autonomously driving traffic objects.
 * Given the object's speed, its desired speed, the speed limits ahead, the objects ahead and the
 * stop line of a traffic light, a follow model returns the acceleration the object wants. Model
 * class TrfFollow with the kinds "Generic" (a speed controller with a gap controller) and "HDM"
 * (an intelligent-driver model with improved free-road and interaction terms, a
 * constant-acceleration heuristic and, optionally, reaction time, perception errors, two
 * leaders, a speed-dependent time gap, acceleration noise and discrete action points).
 *
 * The traffic objects keep one follow slot each (tTrfFollowSlot, traffic/Traffic.h): New fills
 * it at the test-run start, Calc runs at the object's update rate, Delete at the test-run end.
 * A failing model gives 11 m/s^2 (no limit from the follow model) and a desired distance of -1.
 *
 * Threads: New and Delete run in the test-run start and end threads, Calc in the main thread
 * from the traffic step. The HDM ranges shared by all HDM objects of a run and the placeholder
 * quantities are module-level and not locked: those threads never run together with a cycle.
 */
#ifndef KS_MANEUVER_TRFFOLLOW_H
#define KS_MANEUVER_TRFFOLLOW_H

#include <cstdint>

struct tInfo;
struct tTrafficObj;
struct tTrfFollowSlot;

enum { TRFFOLLOW_NAHEAD = 2 };

/* Modes of a kind's Calc. */
enum {
    TrfFollow_ModeAcc = 0,         /* acceleration */
    TrfFollow_ModeAccBasic = 1,    /* acceleration without the HDM extensions */
    TrfFollow_ModeDesiredDist = 2, /* desired distance to one object ahead */
    TrfFollow_ModeUpdate = 3       /* after a jump: reset */
};

/* The record a kind's Calc works on. */
struct tTrfFollowIF {
    int32_t Mode;
    int32_t Id;                /* the traffic object's id */
    double  TGapFac;           /* time-gap factor (1 in mode 0) */
    double  v;                 /* m/s, own speed */
    double  vTrg;              /* m/s, desired speed */
    double  a;                 /* m/s^2, own acceleration (not used by the kinds here) */
    double  AccLimit;          /* m/s^2, upper bound of the result */
    double  AccCapa;           /* m/s^2, acceleration capability */
    double  DecUrgent;         /* m/s^2, urgency deceleration bound */
    int32_t nLimits;
    struct {
        double v;              /* m/s; entry 0 the current limit, a negative speed none */
        double ds;             /* m, distance to it (entries 1 and 2) */
    } Limit[3];
    int32_t nAhead;
    struct {
        double Value;          /* the object's id */
        double v;              /* m/s */
        double a;              /* m/s^2 */
        double ds;             /* m, gap */
    } Ahead[TRFFOLLOW_NAHEAD]; /* nearest first */
    int32_t TrfLightId;        /* negative: none */
    double  TrfLightDist;      /* m, distance to the stop line, 0 or below: none */
    double  Acc;               /* m/s^2, out (modes 0 and 1) */
    double  DesiredDist;       /* m, out (mode 2) */
};

/* The record handed to a kind's New: dt in, the limits out. */
struct tTrfFollowNew {
    double dt;                 /* s, the object's update period */
    double AccMax;             /* m/s^2 */
    double DecMax;             /* m/s^2, negative */
    double DecComf;            /* m/s^2, negative */
    double AccCapaUse;         /* 1 for Generic, the exploitation factor for HDM */
    double DistPreview;        /* m */
    double TimeReact;          /* s: 0, or the reaction time plus dt with the HDM extensions */
};

/* A kind's operations (slots 1 to 3). New gets the object index, the key of the kind
 * ("<prefix>Long.Kind") and the object's key prefix; NULL is failure. Calc returns 0, non-zero
 * on failure. */
typedef void* (*tTrfFollowNewFunc)(tInfo* inf, tTrfFollowNew* cfg, int objIdx, const char* kindKey,
                                   const char* prefix);
typedef int   (*tTrfFollowCalcFunc)(void* inst, tTrfFollowIF* IF);
typedef void  (*tTrfFollowDeleteFunc)(void* inst);
typedef void  (*tTrfFollowDeclQuantsFunc)(void* inst);

/* Creates the follow model of traffic object index (prefix "Traffic.<index>.", dt its update
 * period) into the slot: 0, or -1 after the reason was logged with the slot left empty. */
int    TrfFollow_New(tInfo* inf, int index, tTrfFollowSlot* slot, const char* prefix, double dt);
/* The desired acceleration (m/s^2) from the object and its slot, at most accLimit; 11 when the
 * model fails or there is none. */
double TrfFollow_Calc(const tTrafficObj* obj, tTrfFollowSlot* slot, double dt, double accLimit);
/* The desired distance (m) to one object ahead of speed vLead at own speed v; -1 on failure. */
double TrfFollow_GetDesiredDist(const tTrafficObj* obj, tTrfFollowSlot* slot, double TGapFac, double v,
                                double vLead);
/* After a jump: the model in mode 3 with the object's speed. 0, or -1 when it fails. */
int    TrfFollow_Update(const tTrafficObj* obj, tTrfFollowSlot* slot);
/* Deletes the instance and clears the slot's operations. */
void   TrfFollow_Delete(tTrfFollowSlot* slot);
/* Registers "Generic" and "HDM" (register phase). 0 or negative. */
int    TrfFollow_Register(void);

#endif
