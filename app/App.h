/*
 * The application part: the phases of the program in their order. main() calls them; the core's
 * state machine reaches the test-run and cycle chains through the hooks App_Init installs.
 */
#ifndef KS_APP_APP_H
#define KS_APP_APP_H

int  App_Init_First(int argc, char** argv);   /* 1: answered an information option */
int  App_ModelsInit(void);
int  App_Register(void);
int  App_DeclQuants(void);
int  App_Start(void);
int  App_TestRun_Start(void);
int  App_TestRun_End(void);
int  App_In(void);          /* non-zero ends the loop */
int  App_StateStep(void);   /* non-zero ends the loop */
void App_Out(void);
int  App_Calc(double dt);
int  App_YuxMsgEval(void);
void App_WaitForGUI(void);
void App_End(void);
void App_Cleanup(void);
/* The whole program: start-up, loop, shut-down. Returns the exit code. */
/* App_Main in its three parts: start-up (1 when the program is done already, with its exit
 * code in *code), one pass of the loop (1 ends the loop), and the shut-down (the exit code). */
int  App_StartUp(int argc, char** argv, int* code);
int  App_Pass(void);
int  App_ShutDown(void);
int  App_Main(int argc, char** argv);

#endif
