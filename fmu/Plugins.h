/*
 * Generic plug-ins: kinds of the model class GenericPlugin (or FMUs of that class) that a
 * parameter file names below "GenericPlugin." run every cycle at a chosen direct-variable-access
 * point, before or after its writes. The table lives for the whole process; each test-run start
 * decides which plug-ins are recreated and which keep running.
 *
 * A kind's operations (slots New, Calc, Delete, DeclQuants) have the types below.
 *
 * Threads: Init and Cleanup at program start and end (no cycle running); New in the test-run
 * start thread while the main thread keeps calling CalcBefore/CalcAfter at IO_In and IO_Out.
 * One mutex guards the active count and each whole Calc walk; New sets the active count to 0
 * under it before it touches the table and back to the plug-in count when it is done, so the
 * main thread reads the table only while no rebuild runs.
 */
#ifndef KS_COSIM_PLUGINS_H
#define KS_COSIM_PLUGINS_H

#include <atomic>

struct tInfo;

typedef void* (*tPluginNewFunc)(tInfo* inf, const char* name);   /* instance or NULL */
typedef int   (*tPluginCalcFunc)(void* inst, double dt);          /* 0 or -1 */
typedef void  (*tPluginDeleteFunc)(void* inst);
typedef void  (*tPluginDeclQuantsFunc)(void* inst);

enum { PLUGIN_RELOAD_ALWAYS = 0, PLUGIN_RELOAD_SKIP = 1, PLUGIN_RELOAD_AUTO = 2 };

int  Plugins_Init(void);
/* 0 when the plug-ins are ready (kept or rebuilt); -1 after a refused definition or a failed
 * instance: then no plug-in runs until a later New succeeds. */
int  Plugins_New(void);
/* Non-zero while plug-ins are active (New and Cleanup write it under the mutex). The Calc walks
 * are inline: most runs have no plug-in, and a cycle asks at a dozen places. With none active a
 * walk takes no lock: a table that becomes active meanwhile is called from the next walk on, as
 * if this one had come just before. */
extern std::atomic<int> Plugins_ActiveHint;
void Plugins_WalkActive(int place, double dt, bool before);
inline void Plugins_CalcBefore(int place, double dt)
{
    if (Plugins_ActiveHint.load(std::memory_order_acquire) != 0)
        Plugins_WalkActive(place, dt, true);
}
inline void Plugins_CalcAfter(int place, double dt)
{
    if (Plugins_ActiveHint.load(std::memory_order_acquire) != 0)
        Plugins_WalkActive(place, dt, false);
}
void Plugins_Cleanup(void);

/* For tests: the number of plug-ins, the number the Calc walks call, and one plug-in's name,
 * place, local position and instance by table index (NULL / -1 out of range). */
int         Plugins_Count(void);
int         Plugins_ActiveCount(void);
const char* Plugins_Name(int idx);
int         Plugins_Place(int idx);
int         Plugins_LocalPos(int idx);
void*       Plugins_Instance(int idx);

#endif
