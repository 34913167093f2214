/*
 * The public face of the simulation core: what every other module may call.
 */
#ifndef KS_CORE_CORE_H
#define KS_CORE_CORE_H

#include "core/Log.h"
#include "core/KSThread.h"
#include "core/Utils.h"
#include "core/Model.h"
#include "core/SimCore.h"
#include "core/VhclHelpers.h"

#endif
