/*
 * Session command scripts and quantity audits.
 *
 * Scripts are expression statements run once per cycle: the test run's text keys "Session.In"
 * (in phase) and "Session.Out" (out phase), and commands added at run time by outside tools
 * (Session_AddCmd). They are guarded by one critical section, since a tool's command may arrive
 * from another thread; a phase runs its commands outside it, so Session_New and Session_Delete
 * are called only while neither phase runs (the start thread's set-up, the main thread).
 *
 * Audits check conditions in the out phase while simulating: the test run's keys
 * "Audit.<n>.Cond" (an expression that must be non-zero) and "Audit.<n>.Text" (n from 0 on). A
 * failed audit logs a warning once per run. With the environment variable KS_BIGAUDIT set, every
 * double and float quantity is also checked for values that are not finite.
 */
#ifndef KS_QUANTITIES_SESSION_H
#define KS_QUANTITIES_SESSION_H

struct tInfo;

enum { SESSION_IN = 0, SESSION_OUT = 1 };

int  Session_Init(void);
int  Session_New(tInfo* testRun);       /* compiles the test run's scripts */
void Session_In(void);
void Session_Out(void);
/* Adds a command (expression statements) run every cycle in the phase until the run ends. */
int  Session_AddCmd(int phase, const char* text);
void Session_Delete(void);
void Session_Cleanup(void);

int  Audit_New(tInfo* testRun);
void Audit_Out(void);                   /* in Simulate */
int  Audit_nFailed(void);
void Audit_Delete(void);

#endif
