/*
 * The user hooks: the points where a user project adds its own models. As shipped they declare
 * the user outputs, refuse idle while the vehicle moves, and do nothing else.
 */
#ifndef KS_APP_USER_H
#define KS_APP_USER_H

#include <cstdint>

enum { N_USEROUTPUT = 10 };

struct tUser {
    double   Out[N_USEROUTPUT];   /* "UserOut_00" .. "UserOut_09" */
    uint32_t cycleCounter;        /* "cycleCounter": loop passes seen by User_Out */
};
extern tUser User;

int  User_Init_First(void);
int  User_Init(void);
/* An option the core does not know at argv[i]: the number of words used, 0 when unknown. */
int  User_ParseCmdLine(int argc, char** argv, int i);
void User_PrintUsage(void);
int  User_Register(void);
int  User_DeclQuants(void);
int  User_TestRun_Start_atBegin(void);
int  User_TestRun_Start_atEnd(int ok);
int  User_TestRun_Start_StaticCond_Calc(void);
int  User_TestRun_Start_Finalize(void);
int  User_TestRun_RampUp(double dt);      /* 1 when ready */
int  User_DrivManCalc(double dt);
int  User_VehicleControl_Calc(double dt);
int  User_Brake_Calc(double dt);
int  User_Traffic_Calc(double dt);
int  User_Calc(double dt);
int  User_Check_IsIdle(int isIdle);       /* 1 when the vehicle may count as idle */
int  User_TestRun_End(void);
int  User_In(uint32_t passNo);
void User_Out(uint32_t passNo);
int  User_YuxMsgEval(int channel, char* msg, int len, int who);   /* -1: not taken */
void User_YuxSend(void);
int  User_ShutDown(int forced);           /* 1 when ready */
void User_End(void);
void User_Cleanup(void);

/* User force laws of the mounted bodies' force elements (kind "User"): time step (s),
 * deflection and its rate to the force. Installed by element id 0..19 for the cab, the platform
 * or the engine, for example in User_Init; the next test run's elements take them over. */
typedef double (*tUserFrcElFunc)(double dt, double l, double v);
void Set_UserCabFrcElFunc(tUserFrcElFunc func, int id);
void Set_UserPlfFrcElFunc(tUserFrcElFunc func, int id);
void Set_UserEngFrcElFunc(tUserFrcElFunc func, int id);

#endif
