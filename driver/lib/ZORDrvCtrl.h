/*
 * What the API, the step and the job layer call of the driver's control and learning code:
 * course and speed profile, lateral and longitudinal control, traffic perception, learning.
 */
#ifndef KS_DRIVER_LIB_ZORDRVCTRL_H
#define KS_DRIVER_LIB_ZORDRVCTRL_H

struct tZORDrvInst;

/* Course */
int  ZORDrv_SDCInit(tZORDrvInst* inst);
int  ZORDrv_SDCGet(tZORDrvInst* inst, int i, double* s, double* x, double* y, double* z, double* dz,
                   double* ddz, double* curv, double* weight, double* wl, double* wr, double* lx,
                   double* ly, double* cx, double* cy, double* rx, double* ry);
int  ZORDrv_SDCGetNPoints(tZORDrvInst* inst);
int  ZORDrv_SDCGetPos(tZORDrvInst* inst, double s, double* x, double* y, double* dir, int* idx);
void ZORDrv_GenSDCCurve(tZORDrvInst* inst);
void ZORDrv_GenSDCStraight(tZORDrvInst* inst);

/* Speed profile */
int    ZORDrv_SDVInit(tZORDrvInst* inst, double v0);
int    ZORDrv_SDVGet(tZORDrvInst* inst, double s, double* v, double* a);
double ZORDrv_SDVGetVel(tZORDrvInst* inst, double s, int* idx, int mode);
int    ZORDrv_AnaFGenSpSDV(tZORDrvInst* inst);
int    ZORDrv_SDVDriveNewLap(tZORDrvInst* inst);
int    ZORDrv_SDVWrite(tZORDrvInst* inst);

/* Lateral control */
int  ZORDrv_LatDynInit(tZORDrvInst* inst);
int  ZORDrv_LatDynStart(tZORDrvInst* inst);
/* The lateral knowledge's preview, yaw-prognosis and dynamic-preview times made the controller's
 * working values, with the start values that follow from the preview. */
void ZORDrv_LatDynPreviewSet(tZORDrvInst* inst);
int  ZORDrv_LatDynCoCo(tZORDrvInst* inst);
void ZORDrv_EmptyHook(void);

/* Longitudinal control */
int  ZORDrv_LongDynInit(tZORDrvInst* inst);
int  ZORDrv_LongDynInitCont(tZORDrvInst* inst);
/* The longitudinal knowledge's two preview times made the controller's, with their start values. */
void ZORDrv_LongDynPreviewSet(tZORDrvInst* inst);
int  ZORDrv_LongDynCoCo(tZORDrvInst* inst);
void ZORDrv_LongDynDelete(tZORDrvInst* inst);
void ZORDrv_SetDriveChar(tZORDrvInst* inst);

/* Traffic */
int  ZORDrv_TrfSensor_Get(tZORDrvInst* inst);
void ZORDrv_ClearOrder(tZORDrvInst* inst);

/* Learning */
int  ZORDrv_LearnProcLat(tZORDrvInst* inst);
int  ZORDrv_LearnProcLod_DecSHift(tZORDrvInst* inst);
int  ZORDrv_LearnProcLod_NoDShift(tZORDrvInst* inst);
int  LearnAero(tZORDrvInst* inst);
int  ZORDrv_StoreSpAero(tZORDrvInst* inst, int mode);
int  ZORDrv_LearnNEng(tZORDrvInst* inst);
int  ZORDrv_LearnPowerMap(tZORDrvInst* inst);

#endif
