/*
 * A body frame: a named coordinate system fixed to a moving body of the vehicle combination (car
 * body, cab, platform, engine, wheel carriers, trailer bodies). The vehicle model that owns the
 * body writes its state every cycle; the frame registry of the vehicle derives the rest for the
 * sensors.
 *
 * Vectors are x, y, z; matrices are row-major. Fr0 is the global frame. The field order is part
 * of the interface (request tables embed records, generated code addresses the fields).
 */
#ifndef KS_CORE_BODYFRAMERECORD_H
#define KS_CORE_BODYFRAMERECORD_H

#include <cstdint>

struct tBodyFrame {
    double t_0[3];        /* m, origin in Fr0 */
    double v_0[3];        /* m/s, origin velocity, Fr0 axes */
    double a_0[3];        /* m/s^2, origin acceleration, Fr0 axes */
    double omega_0[3];    /* rad/s, angular velocity, Fr0 axes */
    double alpha_0[3];    /* rad/s^2, angular acceleration, Fr0 axes */
    double Tr2Fr0[9];     /* frame axes to Fr0 axes (its columns are the frame's axes in Fr0) */
    double r_zyx[3];      /* rad, orientation angles (writer's) */
    double rv_zyx[3];     /* rad/s, their rates (writer's) */
    double ra_zyx[3];     /* rad/s^2, their second derivatives (writer's) */
    double Tr2Fr0_T[9];   /* transpose of Tr2Fr0 (writer's) */
    double v_1[3];        /* m/s, origin velocity, frame axes */
    double a_1[3];        /* m/s^2, origin acceleration, frame axes (derived) */
    double omega_1[3];    /* rad/s, angular velocity, frame axes */
    double alpha_1[3];    /* rad/s^2, angular acceleration, frame axes (derived) */
    double g_1[3];        /* m/s^2, gravity in frame axes (derived) */
    double AccMat_0[9];   /* acceleration matrix of omega_0 and alpha_0 (derived) */
    double AccMat_1[9];   /* acceleration matrix of omega_1 and alpha_1 (derived) */
    char*  name;          /* heap copy of the frame name, owned by the registry */
    unsigned char Owned;  /* 1: the registry allocated the record and frees it */
    unsigned char Used;   /* 1 once a body sensor is attached */
    int32_t Id;           /* frame id of the name table; 29 for any other name */
    int32_t CycleNo;      /* core cycle of the last derived-value update; -1 after registration */
};

#endif
