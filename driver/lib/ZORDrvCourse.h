/*
 * What the ring buffers' driving-performance helpers use of the driver's course (the course
 * record of the driver control). Until that is built, stubs/ZORDrvCourseStandIn.cpp stands in
 * for a flat course.
 */
#ifndef KS_DRIVER_LIB_ZORDRVCOURSE_H
#define KS_DRIVER_LIB_ZORDRVCOURSE_H

struct tZORDrvInst;

/* Corrects the acceleration *acc in place for the course's longitudinal slope at s (9.81 times
 * the slope); *idx is the caller's search index along the course. */
void ZORDrv_SlopeCorr(tZORDrvInst* inst, double s, double v, int* idx, double* acc);

#endif
