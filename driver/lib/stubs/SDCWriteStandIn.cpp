/* Stands in for the course files until they are built: nothing is written. */
#include "driver/course/ZORDrvSDC.h"

void ZORDrv_SDCWrite(tZORDrvInst*)
{
}
