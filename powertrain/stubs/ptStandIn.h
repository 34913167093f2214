/*
 * What the stand-ins of the not yet built component classes share (goes with the last of them):
 * a kind is optional for them. Named and registered, it is created and stepped through its
 * slots; named but not registered, or not named at all, the stand-in runs without one and the
 * class step only passes the control unit's targets on. Threads as the class frames: New and
 * Delete in the start and end threads, Calc in the main thread.
 */
#ifndef KS_POWERTRAIN_STUBS_PTSTANDIN_H
#define KS_POWERTRAIN_STUBS_PTSTANDIN_H

#include "params/InfoAccess.h"
#include "powertrain/frame/ptFrameInt.h"

#include <string>

/* 1 with ref's descriptor set when the class's parameters name a registered kind, else 0. */
inline int PT_StandInFind(PTKindRef& ref, tInfo* vhcl, int cls, const char* key, const char* def, int fileId)
{
    const std::string k = key;
    if (!def && !iKeyExists(vhcl, (k + ".Kind").c_str()) && !iKeyExists(vhcl, (k + ".FName").c_str()))
        return 0;
    if (ref.identify(vhcl, cls, key, def, fileId) != 0)
        return 0;
    ref.descr = ref.lookup(cls, ref.kind, ref.version);
    return ref.descr ? 1 : 0;
}

#endif
