/*
 * The public face of the simulation core: what every other module may call.
 */
#ifndef KS_CORE_CORE_H
#define KS_CORE_CORE_H

#include "core/base/Log.h"
#include "core/base/KSThread.h"
#include "core/base/Utils.h"
#include "core/base/Model.h"
#include "core/SimCore.h"
#include "core/VhclHelpers.h"

#endif
