/*
 * The car's two diagnostic reports into the log: the tire and corner status (a snapshot of the
 * vehicle state) and the comments on the data set (files, geometry, axle loads, masses); and the
 * axle geometry the comments print, which the car's parameter reader fills at every test-run
 * start.
 *
 * Threads: the reports only read; they run in the start thread (New, start conditions) while no
 * cycle runs, or in the simulation thread inside the car's cycle. CarGeom is written by the
 * start thread only.
 */
#ifndef KS_VEHICLE_CARREPORT_H
#define KS_VEHICLE_CARREPORT_H

struct tCarGeom {
    double WheelBase;        /* m */
    double lFront;           /* m, centre of mass of the whole car to the front axle (F) */
    double lRear;            /* m, to the rear axle (R) */
    double TrackWidth[4];    /* m, front, rear, second rear, second front */
};
extern tCarGeom CarGeom;

/* Tire and corner status; without title the header gives time and cycle count. */
void CarCorner_PrintTireStatus(const char* title);
/* Comments on the data set, with an optional comment line; 0. */
int  Car_PrintComments(const char* comment);

#endif
