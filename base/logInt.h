/* Between the log and the error classes (core internal). */
#ifndef KS_CORE_LOGINT_H
#define KS_CORE_LOGINT_H

enum { WARN_OK = 0, WARN_TOO_MANY = 1, WARN_DROP = 2 };

int  errClassMap(int ec);                      /* undefined classes are reported and become 0 */
int  errClassAction(int ec);
void errClassApply(int ec, int action);        /* calls the core's hook for stop and abort */
int  errClassCountWarning(int ec, double now); /* WARN_* */
void logWarnLine(int ec, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

#endif
