/*
 * The hooks of an optional interface that the application frame calls at fixed phases; this
 * system has no such interface, so they do nothing. The last eight are called by nothing.
 */
#include "cosim/adtf/ADTF.h"

int IFStub_InitFirst(void)
{
    return 0;
}

int IFStub_DeclQuants(void)
{
    return 0;
}

/* a negative result would fail the application start */
int IFStub_Start(void)
{
    return 0;
}

void IFStub_Start2(void) {}

void IFStub_Cleanup(void) {}

int IFStub_TestRun_Start(void)
{
    return 0;
}

int IFStub_TestRun_End(void)
{
    return 0;
}

int IFStub_In(void)
{
    return 0;
}

int IFStub_Out(void)
{
    return 0;
}

void IFStub_Calc(double) {}

void IFStub_End(void) {}

void IFStub_Pause(void) {}

void IFStub_Resume(void) {}
