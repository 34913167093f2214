/*
 * The sensor block of the application: the ideal sensors' phases in the order the cycle needs
 * them (inertial, slip-angle, object, free-space, road, traffic-sign, line, collision, satellite
 * navigation, pylon detection), each sensor module added here as it is built.
 *
 * Threads: Init and Cleanup at program start and end, New and Delete in the test-run start and
 * end threads, Calc in the main thread's cycle.
 */
#ifndef KS_APP_SENSORS_H
#define KS_APP_SENSORS_H

int  Sensors_Init(void);
/* With the vehicle data set of the test run: 0, or the first sensor module's failure. */
int  Sensors_New(void);
int  Sensors_Calc(double dt);
void Sensors_Delete(void);
void Sensors_Cleanup(void);

#endif
