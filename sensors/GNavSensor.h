/*
 * Satellite navigation sensor: a GPS receiver on the vehicle. Broadcast ephemerides of a RINEX 2
 * navigation file give the 32 satellites' orbits for the test run's date; each update
 * synthesises pseudo-ranges and range rates with optional error processes, assigns the
 * satellites in direct view to 16 channels and solves position and clock from them, so that the
 * solution can be compared with the true antenna position.
 *
 * Files: GNavSensor.cpp (New, Calc, the per-satellite synthesis), GNavRinex.cpp (file reading,
 * GPS time, orbits, error models), GNavSolution.cpp (least squares and dilution of precision).
 *
 * Threads: Init, New and Cleanup (program start, test-run start thread, program end) write all
 * of GNavSensor, gnavSensor and WGS84; Calc (main thread's cycle) writes the satellite,
 * channel, receiver and solution fields; readers (the quantities) run in the main thread.
 * No locks.
 */
#ifndef KS_SENSORS_GNAVSENSOR_H
#define KS_SENSORS_GNAVSENSOR_H

#include "vehicle/BodySensor.h"

#include <cstdint>

struct tInfo;

inline constexpr int GNAV_NSAT = 32;          /* PRNs 1 .. 32 */
inline constexpr int GNAV_NCHANNEL = 16;      /* receiver channels */
inline constexpr int GNAV_WEEKSEC = 604800;   /* s in a GPS week */

struct tWGS84 {
    double c;            /* m/s, speed of light */
    double OmegaE;       /* rad/s, Earth rotation rate */
    double a;            /* m, semi-major axis */
    double b;            /* m, semi-minor axis */
    double e2;           /* first eccentricity squared */
    double ep2;          /* second eccentricity squared */
    double GM;           /* m^3/s^2 */
};
extern tWGS84 WGS84;

/* Broadcast ephemeris of one satellite. */
struct tGNavEphemeris {
    int32_t PRN;          /* 0: no record read */
    int32_t tocWeek;
    int32_t tocSec;       /* s of week, clock reference time */
    double  a0, a1, a2;   /* s, s/s, s/s^2 */
    double  IODE, IODC;
    double  Health;
    double  Accuracy;     /* m */
    double  toeWeek;
    double  toe;          /* s of week */
    double  TGD;          /* s */
    double  FitInterval;  /* h */
    double  delta_n;      /* rad/s */
    double  M_0;          /* rad */
    double  e;
    double  sqrtA;        /* sqrt(m) */
    double  omega_0;      /* rad */
    double  omega;        /* rad */
    double  omegaDot;     /* rad/s */
    double  i_0;          /* rad */
    double  iDot;         /* rad/s */
    double  C_uc, C_us;   /* rad */
    double  C_rc, C_rs;   /* m */
    double  C_ic, C_is;   /* rad */
};

struct tGNavSat {
    int32_t isVisible;             /* elevation above the mask */
    int32_t DirectView;            /* visible and not hidden */
    double  PseudoRange;           /* m */
    double  RangeRate;             /* m/s */
    double  PosECEF[3];            /* m */
    double  VelECEF[3];            /* m/s */
    double  elev;                  /* deg */
    double  azim;                  /* deg, 0 .. 360 */
    double  LOS[3];                /* unit line of sight receiver -> satellite, east north up */
    double  geometricRange;        /* m */
    double  TransmitTime;          /* s of week */
    double  RelCorr;               /* s */
    double  SatelliteClockOffset;  /* s */
    double  ephError, ionoError, tropoError; /* m */
};

struct tGNavChannel {
    int32_t PRN;                   /* 0: no satellite */
    double  PseudoRange, RangeRate, elev, azim, geometricRange, TransmitTime, RelCorr,
            SatelliteClockOffset, ephError, ionoError, tropoError;
};

struct tGNavSensor {
    int32_t     Active;
    int32_t     DirectView;
    int32_t     Year;
    int32_t     LeapSec;
    int32_t     DayOfYear;
    int32_t     Week;
    int32_t     SecOfWeek;         /* s */
    int32_t     UpdRate;           /* Hz */
    double      ElevationMask;     /* deg */
    char        RinexFName[4097];
    tBodySensor Mount;
    tGNavSat    Sat[GNAV_NSAT + 1];             /* indexed by PRN, [0] unused */
    int32_t     SatNoOverElevMask;
    int32_t     SatNoDirectView;
    double      ECEF[3], ECEF_fromPsr[3], ECEF_Delta[3];   /* m */
    double      ECEFVel[3];                    /* m/s */
    double      LLH[3];                        /* rad, rad, m */
    double      LLH_fromPsr[3], LLH_Delta[3];
    double      GPSWeek, secsOfWeek, yday;
    double      ClockError;                    /* m */
    double      ClockDrift;                    /* m/s */
    double      ClockError_fromPsr, ClockError_Delta;      /* m */
    double      SolMat[9];                     /* position block of Q, row by row */
    double      PDOP, TDOP, GDOP, HDOP, VDOP, XDOP, YDOP, XYDOP;
    tGNavChannel Channel[GNAV_NCHANNEL + 1];   /* indexed by channel number, [0] unused */
};
extern tGNavSensor GNavSensor;

struct tGNavSensorPriv;
extern tGNavSensorPriv gnavSensor;

int  GNavSensor_Init(void);
/* Test-run start; 0 on success or when inactive, -1 on failure. */
int  GNavSensor_New(tInfo* inf);
int  GNavSensor_Calc(void);
int  GNavSensor_Cleanup(void);
tGNavSensor* GNavSensor_GetData(void);

void GNav_SatUpdate(double h, int prn, tGNavSensor* gs, tGNavSensorPriv* gp);
void GNav_ChannelMeasure(int prn, tGNavSensor* gs, tGNavSensorPriv* gp);

/* out: GPS week, seconds of week, day of year. */
void GNav_CalendarToGPSTime(int year, int month, int day, int hour, int minute, int second,
                            int32_t out[3]);
/* 0, 1 when the start moved into the next week, -1 when the file cannot be opened. */
int  GNav_ReadLeapSeconds(tGNavSensor* gs);
int  GNav_ReadRinexNav(const char* path, int week, int secOfWeek, tGNavSensorPriv* gp);
void GNav_SatOrbit(double t, tGNavSat* sat, const tGNavEphemeris* eph);
void GNav_SatElevAzim(int prn, tGNavSensor* gs);
double GNav_GaussMarkovStep(double f, double std, double corrTime, double prev);
void GNav_EcefToEnuMatrix(double lat, double lon, double out[9]);
void GNav_EarthRotCorr(int prn, tGNavSensor* gs, double travelTime);
/* Broadcast ionosphere delay (s); elev, azim in deg, lat, lon in rad, txTime s of week. */
double GNav_IonoDelay(double elev, double azim, double lat, double lon, double txTime,
                      const double alpha[4], const double beta[4]);
/* Modified Hopfield troposphere delay (m) for an elevation in deg. */
double GNav_TropoDelay(double elev);
/* A standard normal deviate of the module's generator (seeded by New). */
double GNav_Deviate(void);

/* Steps of an update after the receiver's time and position are set: satellites, direct view,
 * channels, solution. Receiver time of week h (s). */
void GNav_UpdateSatellites(double h);
/* Receiver solution and dilution of precision of the channels. */
void GNav_ReceiverSolution(double t0, double time);

#endif
