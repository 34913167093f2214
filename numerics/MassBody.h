/*
 * Rigid-body mass properties: mass, inertia tensor about the centre of mass and the position of
 * the centre of mass, read from parameter files, combined by the parallel-axis rule into the
 * masses the equations of motion use, and printed into the log for checking.
 *
 * Keys are the caller's prefix followed by ".mass", ".pos", ".I" and ".Mounting". Errors of
 * this module go to the log in class EC_Init; missing required keys are reported and counted by
 * the parameter access layer.
 */
#ifndef KS_NUMERICS_MASSBODY_H
#define KS_NUMERICS_MASSBODY_H

struct tInfo;

struct tMassBody {
    double mass;         /* kg */
    double I[3][3];      /* kg m^2, about the centre of mass, in the frame of pos; symmetric */
    double pos[3];       /* m, centre of mass */
    double weight;       /* N, -9.806 * mass along z */
};

/* Mount frame codes of ".Mounting". */
enum {
    MassBody_Fr1A = 0,   /* also for a missing or empty key and "Fr1" */
    MassBody_Fr1B = 1,
    MassBody_FrCab = 2,
    MassBody_FrPlf = 3,
    MassBody_FrEng = 4,
    MassBody_Fr2FL = 5,
    MassBody_Fr2FR = 6,
    MassBody_Fr2RL = 7,
    MassBody_Fr2RR = 8,
    MassBody_Fr2RL2 = 9,
    MassBody_Fr2RR2 = 10,
    MassBody_Fr2FL2 = 11,
    MassBody_Fr2FR2 = 12,
    MassBody_FrUnknown = 29
};

/* Key readers: with required set a missing key counts as a failed required read and gives -1;
 * without, it leaves the fields as they are. ".mass": one value, or the first of several unless
 * the second is 0 (then 0). ".pos": the first row of three columns. ".I": xx yy zz, or
 * xx yy zz yz xz xy; another count logs "Inertia with %d values, ..." and gives -1. */
int MassBody_ReadMass(tInfo* inf, const char* name, tMassBody* body, int required);
int MassBody_ReadPos(tInfo* inf, const char* name, tMassBody* body, int required);
int MassBody_ReadInertia(tInfo* inf, const char* name, tMassBody* body, int required);

/* All readers clear the record first.
 * MassBody_Read: mass, pos and I required; -1 (cleared) when a required read failed, else 1
 *   for mass 0, else 0. A wrong inertia count is only logged (the inertia stays 0).
 * MassBody_ReadOptional: mass optional, pos and I optional and read only for a non-zero mass;
 *   1 for mass 0, -1 for a wrong inertia count (not cleared), else 0.
 * MassBody_ReadMassInertia: mass required, I required for a non-zero mass; 0, or -1 (cleared)
 *   when a key is missing or the inertia count is wrong. The position stays 0.
 * MassBody_ReadMassInertiaOpt: the same keys optional; 0, or -1 (cleared) for a wrong inertia
 *   count.
 * MassBody_ReadOptionalMount: MassBody_ReadOptional, then the mount frame into *frame; the
 *   result of MassBody_ReadMountFrame, with "Reading '%s' failed" logged when negative.
 * MassBody_ReadMountFrame: ".Mounting" (optional, default ""); 0, or -1 and code 29 with
 *   "Unknown mount frame '%s', key '%s'" for an unknown name (compared case-sensitively). */
int MassBody_Read(tInfo* inf, const char* name, tMassBody* body);
int MassBody_ReadOptional(tInfo* inf, const char* name, tMassBody* body);
int MassBody_ReadMassInertia(tInfo* inf, const char* name, tMassBody* body);
int MassBody_ReadMassInertiaOpt(tInfo* inf, const char* name, tMassBody* body);
int MassBody_ReadOptionalMount(tInfo* inf, const char* name, tMassBody* body, int* frame);
int MassBody_ReadMountFrame(tInfo* inf, const char* name, int* frame);
/* When name + ".mass" exists, replaces mass and inertia of body from name (".I" required for a
 * non-zero mass), keeping its position: 0; 1 without that key (body untouched); -1 when a read
 * failed (body untouched). Lets a tire file override the wheel's and carrier's masses. */
int MassProp_ReadKeepPos(tInfo* inf, const char* name, tMassBody* body);

void   MassBody_Clear(tMassBody* body);
void   MassBody_Copy(tMassBody* dst, const tMassBody* src);
/* other added into body by the parallel-axis rule; returns the new zz. */
double MassBody_Add(tMassBody* body, const tMassBody* other);
/* a and b combined into sum as MassBody_Add(a, b) would leave a, a and b unchanged (sum may be
 * either of them); returns the new zz. Saves the copy of a into sum first. */
double MassBody_Sum(tMassBody* sum, const tMassBody* a, const tMassBody* b);
/* other's mass at other's centre of mass; body's inertia unchanged; returns the new centre z. */
double MassBody_AddPointMass(tMassBody* body, const tMassBody* other);
/* An inertia given about a reference point to the inertia about the centre of mass, which lies
 * at offset from that point; moves pos by offset; returns the new zz. */
double MassBody_RefToCoM(tMassBody* body, const double offset[3]);
/* Inertia entries with -|eps| < v < |eps| become 0. */
void   MassBody_ZeroSmall(tMassBody* body, double eps);
/* Four log lines: name, mass and position, then the tensor rows. Nothing for NULL. */
void   MassBody_Print(const tMassBody* body, const char* name);

#endif
