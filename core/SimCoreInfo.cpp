/*
 * Version and platform of this build.
 */
#include "base/Utils.h"

#ifndef KS_VERSION
// The number defaults only together with the string, so a build that defines KS_VERSION must
// define KS_VERSION_NUM too.
#  define KS_VERSION "0.0.0"
#  define KS_VERSION_NUM 0
#endif

const tSimCoreInfo SimCoreInfo = {
    KS_PLATFORM,
    KS_VERSION,
    KS_VERSION_NUM,
#if defined(__x86_64__)
    "x86_64",
#elif defined(__aarch64__)
    "aarch64",
#else
    "unknown",
#endif
    __DATE__ " " __TIME__,
};
