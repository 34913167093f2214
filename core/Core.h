/*
 * The public face of the simulation core: what every other module may call.
 */
#ifndef KS_CORE_CORE_H
#define KS_CORE_CORE_H

#include "base/Log.h"
#include "base/KSThread.h"
#include "base/Utils.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "core/VhclHelpers.h"

#endif
