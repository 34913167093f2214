/*
 * External input: replay of measured driver inputs and vehicle signals from a file.
 *
 * Channels 0 to 57: 0 time, 1 steering-wheel angle (rad), 2 steering-wheel torque (Nm), 3 gas,
 * 4 brake, 5 brake lever, 6 park brake, 7 clutch (0..1), 8 gear, 9 selector, 10 master-cylinder
 * pressure "pMCPedal" (bar), 13 velocity (m/s), 14 and 15 its lower and upper limit (m/s),
 * 16 to 23 the wheel brake pressures "pBrakeFL", "pBrakeFR", "pBrakeRL", "pBrakeRR",
 * "pBrakeRL2", "pBrakeRR2", "pBrakeFL2", "pBrakeFR2" (bar), 56 the distance reference and
 * 57 the distance (m). ExtInp_IF[k] holds channel k + 1.
 *
 * The replay file is a parameter file (see EXTINP.md); the test run names it with
 * "ExtInp.FName" and sets "ExtInp.Enabled", "ExtInp.RefCh" (0 time, 56 distance),
 * "ExtInp.ConsiderRoadSigns" and "ExtInp.BrakePedalFromPres".
 */
#ifndef KS_QUANTITIES_EXTINP_H
#define KS_QUANTITIES_EXTINP_H

struct tInfo;

enum {
    EXTINP_CH_TIME = 0,
    EXTINP_CH_STEERANG = 1,
    EXTINP_CH_STEERTRQ = 2,
    EXTINP_CH_GAS = 3,
    EXTINP_CH_BRAKE = 4,
    EXTINP_CH_BRAKELEVER = 5,
    EXTINP_CH_PARKBRAKE = 6,
    EXTINP_CH_CLUTCH = 7,
    EXTINP_CH_GEAR = 8,
    EXTINP_CH_SELECTOR = 9,
    EXTINP_CH_PMC = 10,
    EXTINP_CH_VEL = 13,
    EXTINP_CH_VELLO = 14,
    EXTINP_CH_VELHI = 15,
    EXTINP_CH_PBRAKE0 = 16,   /* 8 wheels */
    EXTINP_CH_DISTREF = 56,
    EXTINP_CH_DIST = 57,
    EXTINP_nCH = 58
};

struct tExtInpChannel {
    int    Active;
    double Value;
};
extern tExtInpChannel ExtInp_IF[EXTINP_nCH - 1];

extern int ExtInp_File_Enabled;
extern int ExtInp_File_RefCh;               /* 0 time, 56 distance */
extern int ExtInp_File_ConsiderRoadSigns;
extern int ExtInp_File_BrakePedalFromPres;

/* Set by the brake at its test-run start: master-cylinder pressure over pedal, and the inverse
 * evaluation used when the pedal comes from a measured pressure. */
extern void* Brake_HydSys_Ped2pMC;
extern double (*ExtInp_Ped2pMCInverse)(void* map, double pMC);

int  ExtInp_New(tInfo* testRun);
void ExtInp_Delete(void);
int  ExtInp_ChannelIsActive(int ch);
double* ExtInp_GetChannelData(int ch, int* n);   /* heap copy (free()), NULL when none */
void ExtInp_GetStartValues(double* v, double* swa, double* unused, double* gasMax, int* gear);
/* 0 inside the recording, 1 channel inactive, 2 beyond its end, negative on error. */
int  ExtInp_Interpolate(double ref, int ch, double* value, double* slope);
void ExtInp_SetRefOffset(double t);
/* state: 0 off, 1 armed, 2 replaying, 3 paused. */
void ExtInp_Step(double t, double sRef, int state);
int  ExtInp_ChannelFromName(const char* name);   /* -1 when unknown */

#endif
