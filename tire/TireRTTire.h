/*
 * The real-time table tire RTTire: forces looked up in four tables over wheel load and slip,
 * read from a binary table file beside the tire data set; combined slip through the direction
 * of the slip vector, friction scaling by similarity, camber terms, an optional turn-slip torque,
 * first-order relaxation and rolling resistance.
 *
 * Table file (integers 32-bit in the writer's byte order, 180-byte header): magic 0x88223303
 * (read as 0x03332288, or the old 0x03322888: the other byte order), "ZOR-TIRE/RT" with its NUL at 4, version 2 at 84, table
 * format at 168 (1 LinMap2D, 2 SplineMap2D binary form), five present flags at 172, the present
 * tables from 180 on. Table 0 is carried along but not used; 1 lateral force over slip angle,
 * 2 longitudinal force accelerating, 3 braking (at negative slip), 4 aligning torque.
 *
 * Threads: New and Delete run in the test-run start and end threads; Calc in whichever thread
 * runs the tire and touches only its instance. No module state.
 */
#ifndef KS_TIRE_TIRERTTIRE_H
#define KS_TIRE_TIRERTTIRE_H

#include "numerics/NumUtil.h"
#include "tire/Tire.h"

#include <cstdint>
#include <cstdio>
#include <string>

struct LinMap2D;
struct SplineMap2D;

enum { RTTIRE_NTABLES = 5 };

/* The tables of one file: Lin for format 1, Spl for format 2. */
struct tRTTireTables {
    int32_t      Format = 1;
    LinMap2D*    Lin[RTTIRE_NTABLES] = {};
    SplineMap2D* Spl[RTTIRE_NTABLES] = {};
};

/* Reads a table file from the stream's start; fname names it in the messages. 0, or -1 after
 * the message (a table format other than 1 and 2 fails without one). Tables 1 to 4 must all be
 * there. On failure the tables read so far stay in t for RTTire_FreeTables. */
int  RTTire_ReadTables(FILE* fp, const char* fname, tRTTireTables* t);
void RTTire_FreeTables(tRTTireTables* t);

/* The instance; the class sees it through its tTireCommon base. */
struct tTireRTTire : tTireCommon {
    std::string   BinFName;          /* the table file as read */
    int64_t       BinModTime = 0;    /* s since 1970, at reading */
    int32_t       Mirror = 0;        /* the data set was made for the other side */
    tRTTireTables Tab;

    double MuRoad = 1;               /* friction the tables were made for */
    double Inclin2Alpha = 0;         /* rad/rad */
    double Inclin2Trq_x = 0;         /* m */
    double Inclin2OffsetFy = 0;      /* N/rad */
    double Inclin2OffsetMz = 0;      /* Nm/rad */
    double TSMzMax = 0;              /* Nm */
    double TScMz = 0;                /* Nm m */
    double TSAlpha2Mz = 0;
    double LongLength = 0.05;        /* m, relaxation lengths */
    double SideLength = 0.1;
    double AlignLength = 0.05;
    double vStandStill = 0.25;       /* m/s, turn-slip damping below it */
    double LongStiff = 1, SideStiff = 1, AlignStiff = 1;
    double RRPress = 220, RRa = 0.1, RRb = 2e-4, RRc = 4e-7, RRalpha = -0.5, RRbeta = 1.04;

    double Alpha0 = 0;               /* rad, lateral table centring */
    double FyOff = 0;                /* N */
    double MzOff = 0;                /* Nm */

    tSmoothSat TSSat{};              /* turn-slip torque saturation */
    double MzTS = 0;                 /* Nm, last turn-slip torque */
    double TSState = 0;              /* 1/m */
    double RRvKmh = 0;               /* km/h, last belt speed of law TrqLoadVel */
    double RelaxFx = 0, RelaxFy = 0, RelaxMz = 0;
};

#endif
