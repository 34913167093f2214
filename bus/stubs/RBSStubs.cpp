/*
 * Stand-ins for the lookups of the FlexRay bus card and of the CAN interface layer's hook
 * registry: until those layers exist they find nothing, so a text bound through them ends in
 * the "not registered" warning.
 */
#include "bus/rbs/RBS.h"

tRBSFunc FR_If_FindHook(const char*, int)
{
    return nullptr;
}

tRBSFunc RBS_HookFuncCAN_Find(const char*, int)
{
    return nullptr;
}
