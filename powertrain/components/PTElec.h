/*
 * The electrical side of the powertrain: the batteries (class PTBattery, kind "Chen"), the
 * power supply (class PTPowerSupply, kinds "LV", "LV_HV1", "LV_HV1_HV2") that owns them and
 * their DC/DC converters, and the battery control unit (class PTBatteryCU, kinds "LV",
 * "LV_HV1", "LV_HV1_HV2"). The class glue of the power supply and of the control unit is in
 * PowerTrain.h.
 *
 * Threads: New and Delete in the test-run start and end threads, Calc in the main thread, which
 * alone writes the batteries, the converters and the interfaces PowerTrain.BatteryCUIF and
 * PowerTrain.PowerSupplyIF during the cycle; the quantities read them there. The registrations
 * run once in the main thread at program start.
 */
#ifndef KS_POWERTRAIN_COMPONENTS_PTELEC_H
#define KS_POWERTRAIN_COMPONENTS_PTELEC_H

#include "base/Model.h"
#include "powertrain/PowerTrain.h"

struct tInfo;
struct LinMap;

/* ---------------- Battery ---------------- */

struct tPTBatteryCfg {
    tPTBody Bdy[2];          /* "Bdy.0", "Bdy.1" */
    double  SOC;             /* %, at the start */
    double  SOC_min, SOC_max;   /* % */
    double  Capacity;        /* Ah */
    double  Voltage;         /* V, open-circuit */
};

struct tPTBatteryIF {
    tPTBatteryCfg* CfgIF;
    double Current;          /* A, in; positive discharges */
    double Voltage;          /* V */
    double AOC;              /* Ah, available charge */
    double Energy;           /* kWh */
    double Temp;             /* K */
    double Pwr_max;          /* W */
};

/* One named battery ("LV" or "HV"), owned by a power-supply kind. */
struct tPTBattery {
    char             Name[24];
    tPTBatteryCfg    Cfg;
    tPTBatteryIF     IF;
    tModelClassDescr Descr;
    void*            Inst;
};

typedef void* (*tPTBatteryNewFunc)(tInfo* inf, tPTBatteryCfg* cfg, const char* key, const char* name);
typedef int   (*tPTBatteryCalcFunc)(void* inst, tPTBatteryIF* IF, double dt);

/* The battery "PowerTrain.PowerSupply.Batt<name>": kind from "<key>.Kind"; NULL after the
 * message (nothing is left declared on it). */
tPTBattery* PTBattery_New(tInfo* inf, const char* name);
/* One step of the battery with its interface's current. */
int  PTBattery_Calc(tPTBattery* b, double dt);
/* Re-points the battery's quantities to placeholders, deletes the kind's instance and frees b
 * (NULL ignored). */
void PTBattery_Delete(tPTBattery* b);
/* The configuration of battery name without a kind (for an outside model); -1 when a read
 * failed or an error was logged. */
int  PTBattery_ReadCfg(tInfo* inf, tPTBatteryCfg* cfg, const char* kindName, const char* name);

void PTBattery_Chen_Register(void);

/* ---------------- Power supply ---------------- */

struct tPTPowerSupplyDCDC {
    double  Pwr_max;         /* W */
    double  Pwr_max_inv;     /* 1/W, 0 for Pwr_max 0 */
    double  Eta;
    double  fac_Voltage;     /* output over input voltage */
    LinMap* EtaMap;          /* efficiency over |P| / Pwr_max, NULL: Eta */
    double  Pwr;             /* W, the converter's power of the last step */
};

/* The converter below prefix ("PowerTrain.PowerSupply.DCDC_HV1_LV."); name for the messages.
 * 0, or -1 after the message (nothing allocated kept). */
int  PTPowerSupply_DCDCNew(tInfo* inf, tPTPowerSupplyDCDC* conv, const char* prefix, const char* name);
/* The converter at demand P (PT_NOTSET: the last power kept, keepLast 1 only); the power drawn
 * on the HV1 side, the efficiency in *eta. No allocation. */
double PTPowerSupply_DCDCStep(tPTPowerSupplyDCDC* conv, double P, int keepLast, double* eta);
/* The batteries' settings of an outside model's configuration; -1 when a read failed. */
int  PTPowerSupply_ReadCfg(tInfo* inf, tPTPowerSupplyCfg* cfg, const char* kindName);

void PTPowerSupply_LV_Register(void);
void PTPowerSupply_LV_HV1_Register(void);
void PTPowerSupply_LV_HV1_HV2_Register(void);

/* ---------------- Battery control unit ---------------- */

void PTBatteryCU_LV_Register(void);
void PTBatteryCU_LV_HV1_Register(void);

#endif
