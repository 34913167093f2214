/* Stands in for the course generation of the lateral learning until it is built: the course
 * stays as it is. */
#include "driver/lib/ZORDrvCtrl.h"

void ZORDrv_GenSDCCurve(tZORDrvInst*)
{
}

void ZORDrv_GenSDCStraight(tZORDrvInst*)
{
}
