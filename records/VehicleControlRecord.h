/*
 * The vehicle-control record VehicleControl: what stands between the manoeuvre commands and the
 * vehicle models. The chain of vehicle-control models (maneuver/VehicleControl.h) fills it every
 * cycle; vehicle, brake, steering and powertrain read their driver inputs only from here.
 *
 * Threads: written and read by the main thread in the model cycle; the test-run start thread
 * sets it up while no cycle runs. No locks.
 */
#ifndef KS_RECORDS_VEHICLECONTROLRECORD_H
#define KS_RECORDS_VEHICLECONTROLRECORD_H

#include <cstdint>

struct tVehicleControl {
    int32_t SST;               /* starter button 0/1 ("VC.SST") */
    int32_t Key;               /* ignition key 0..4 */
    int32_t UserSignal[5];     /* 0/1 */
    int32_t GearNo;            /* manual gearbox, negative reverse */
    int32_t SelectorCtrl;      /* automatic gearbox, -1 reverse */
    double  Brake;             /* 0..1 */
    double  BrakePark;         /* 0..1 */
    double  BrakeLever;        /* 0..1, motorcycle */
    double  Clutch;            /* 0..1 */
    double  Gas;               /* 0..1 */
    struct {
        double Ang;            /* rad ("VC.Steer.Ang") */
        double AngVel;         /* rad/s */
        double AngAcc;         /* rad/s^2 */
        double Trq;            /* Nm */
    } Steering;
    struct {
        double RollAng;        /* rad */
        double RollAngVel;     /* rad/s ("VC.Rider.RollVel") */
    } Rider;
    /* Lamp states 0 off, 1 on; indicators 0 off, 1 dark phase, 2 lit phase. */
    struct {
        int32_t LowBeam;
        int32_t HighBeam;
        int32_t Daytime;
        int32_t ParkL;
        int32_t ParkR;
        int32_t IndL;
        int32_t IndR;
        int32_t FogFrontL;
        int32_t FogFrontR;
        int32_t FogRear;
        int32_t Brake;
        int32_t Reverse;
    } Lights;
};

extern tVehicleControl VehicleControl;

#endif
