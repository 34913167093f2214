/*
 * Coupling of several simulation instances (SimNet): what the rest of the program calls.
 */
#ifndef KS_COSIM_SIMNET_H
#define KS_COSIM_SIMNET_H

/* The vehicle element of one application, filled by the vehicle model's data-set hook at fixed
 * byte offsets in host order (432 reference-point offset, 460 first trailer element with the
 * trailer count at 468, 616 second trailer element, 784..1079 the vehicle, 1084 the
 * reference-point switch). */
struct tSimNet_VhclData {
    alignas(8) unsigned char Bytes[1088];
};
static_assert(sizeof(tSimNet_VhclData) == 1088);

typedef void (*tSimNet_DataSetHook)(tSimNet_VhclData* own);
void SimNet_SetDataSetHook(tSimNet_DataSetHook hook);   /* NULL is ignored */
tSimNet_DataSetHook SimNet_GetDataSetHook(void);

/* Start-up and end, called by the program frame and the core: SimNet_Clear first in main,
 * SimNet_Init at the project init, SimNet_StartApps at the system start (negative fails it),
 * SimNet_Cleanup last. Without "-SimNet" every one returns at once. */
void SimNet_Clear(void);
void SimNet_Init(void);
int  SimNet_StartApps(void);
void SimNet_Cleanup(void);
void SimNet_DeclQuants(void);
/* For user code: nothing without a role; each pointer may be NULL. */
void SimNet_GetAppInfo(char* name, int nameSize, int* role, int* appId, int* nApps, char* roleName, int roleSize);
int  SimNet_IsActive(void);   /* 1 while a transport mode is set */

/* The cycle steps (main thread): SimNet_In in every in phase, SimNet_Out in every out phase
 * (-1 without role or at shutdown, 0 while SimNet sits out the running test run, else 1). */
int  SimNet_In(void);
int  SimNet_Out(void);
/* The traffic step's exchange of the partners' and the master's traffic states (main thread,
 * Simulate): -1 fails the traffic step. */
int  SimNet_Trf_Update(void);
/* Test-run steps: Start early in the start thread (-1 aborts the start, 0 the run goes on
 * without SimNet, 1 SimNet takes part); Map after the quantity aliases, before the dictionary is
 * published (its errors are logged); RampUpReady in the ramp-up check (always 1); End last in
 * the end thread. */
int  SimNet_TestRun_Start(void);
int  SimNet_TestRun_Map(void);
int  SimNet_TestRun_End(void);
int  SimNet_RampUpReady(void);
/* The front end's poll (time), run while the master's test-run end waits for the partners'
 * result files; the program frame sets it (NULL: no poll). */
void SimNet_SetPollHook(void (*poll)(double time));

/* For user code: a function run once in every input step ("Sync" is the only name). */
int  SimNet_RegisterFunc(const char* name, void (*func)(void* arg), void* arg);
/* User data, at most 1024 bytes per application; -2 without role or before the partners are
 * known, -1 for an unknown mode. */
int  SimNet_UserData_Send(const void* data, int len);
int  SimNet_UserData_Get(int appId, void* buf, int len);
int  SimNet_UserData_Clear(void);

/* The vehicle's data-set hook: the ego vehicle's state from Vehicle into the element. */
void SimNet_DataSet_Vhcl_KS_BV(tSimNet_VhclData* el);

#endif
