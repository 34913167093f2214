/*
 * Stand-in for the FMU catalogue and instances: with no catalogue nothing is found and nothing
 * can be made, so the adapters' New never gets that far.
 */
#include "cosim/FMU.h"

tFMU_Descr* FMU_Find(int, const char*)
{
    return nullptr;
}

const char* FMU_GetName(const tFMU_Descr*)
{
    return "";
}

tInfo* FMU_GetParamFile(const tFMU_Descr*)
{
    return nullptr;
}

const char* FMU_GetAuxModel(const tFMU_Descr*)
{
    return nullptr;
}

tFMU_Inst* FMU_New(tFMU_Descr*, const char*, const char*, tInfo*, double)
{
    return nullptr;
}

int FMU_Calc(tFMU_Inst*, double, void*)
{
    return -1;
}

void FMU_Delete(tFMU_Inst*)
{
}

void FMU_SetUserData(tFMU_Inst*, void*)
{
}

void* FMU_GetUserData(tFMU_Inst*)
{
    return nullptr;
}

int FMU_SetAddr(tFMU_Inst*, const char*, void*)
{
    return -1;
}
