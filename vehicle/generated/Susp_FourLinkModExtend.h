/*
 * The placeholder set of the kind "FourLinkModExtend", which this distribution registers but
 * has no equations for: two empty stand-ins for the kinematics and the dynamics, one further
 * empty slot, and the listing of its 66 equations over a record view (no part of the system
 * creates such a record; the view holds what the listing reads).
 *
 * Threads: the functions keep no state; the listing only reads the view. No locks.
 */
#ifndef KS_VEHICLE_GENERATED_SUSP_FOURLINKMODEXTEND_H
#define KS_VEHICLE_GENERATED_SUSP_FOURLINKMODEXTEND_H

enum { SUSP_FOURLINKMODEXT_NQ = 66 };

/* A and B as the kind's record holds them, and the 66 accelerations in the listing's row order
 * (rows 0..5 the last six-coordinate body, 6..29 bodies 1..4, 30..35 two triples, 36..59
 * bodies 5..8, 60..65 six single accelerations). */
struct tSuspMBS_FourLinkModExtend {
    double A[SUSP_FOURLINKMODEXT_NQ * SUSP_FOURLINKMODEXT_NQ];
    double B[SUSP_FOURLINKMODEXT_NQ];
    const double* qppRow[SUSP_FOURLINKMODEXT_NQ];
};

void Susp_FourLinkModExtend_MV_Kin_Nop(void);
void Susp_FourLinkModExtend_MV_Dyn_Nop(void);
void Susp_FourLinkModExtend_MV_Nop2(void);
void Susp_FourLinkModExtend_Log_AnB(const char* title, const tSuspMBS_FourLinkModExtend* m);

#endif
