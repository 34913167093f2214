/*
 * The build information of the driver library; the build passes the texts in (see
 * CMakeLists.txt), so that only this file is compiled again when they change.
 */
#include "driver/lib/ZORDrvLog.h"

#ifndef ZORDRV_VERSION
#define ZORDRV_VERSION "0.0"
#endif
#ifndef ZORDRV_BUILD
#define ZORDRV_BUILD "0"
#endif
#ifndef ZORDRV_COMPILE_BY
#define ZORDRV_COMPILE_BY "unknown"
#endif
#ifndef ZORDRV_COMPILE_SYSTEM
#define ZORDRV_COMPILE_SYSTEM "unknown"
#endif
#ifndef ZORDRV_COMPILE_DATE
#define ZORDRV_COMPILE_DATE "unknown"
#endif
#ifndef ZORDRV_COMPILE_TIME
#define ZORDRV_COMPILE_TIME ZORDRV_COMPILE_DATE
#endif

const char ZORDrv_LibInfo[] = "(@@)ZORDriver win64 " ZORDRV_VERSION " " ZORDRV_COMPILE_DATE;
const char ZORDrv_LibVersion[] = ZORDRV_VERSION;
const char ZORDrv_BuiltVersion[] = ZORDRV_BUILD;
const char ZORDrv_CompileBy[] = ZORDRV_COMPILE_BY;
const char ZORDrv_CompileSystem[] = ZORDRV_COMPILE_SYSTEM;
const char ZORDrv_CompileTime[] = ZORDRV_COMPILE_TIME;
