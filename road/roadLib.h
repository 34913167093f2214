/*
 * roadLib.h: the road library's internal headers in one place, for the files that call across
 * its folders (the handle, the registry and the builder reach into every part of the network).
 *
 * Internal to the road library; the rest of the program includes road/Road.h.
 */
#ifndef KS_ROAD_ROADLIB_H
#define KS_ROAD_ROADLIB_H

#include "road/core/roadInt.h"
#include "road/core/roadObjOps.h"
#include "road/core/roadSensObj.h"
#include "road/core/roadUpd.h"

#include "road/geometry/roadBump.h"
#include "road/geometry/roadComplete.h"
#include "road/geometry/roadFileSeg.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadLinkConnect.h"
#include "road/geometry/roadRefLineMove.h"
#include "road/geometry/roadZProfile.h"

#include "road/files/roadBgImage.h"
#include "road/files/roadDataFile.h"
#include "road/files/roadFiles.h"
#include "road/files/roadRename.h"
#include "road/files/roadSegDef.h"
#include "road/files/roadUpdate.h"

#include "road/eval/roadEval.h"
#include "road/eval/roadLegacyRoute.h"
#include "road/eval/roadMarker.h"
#include "road/eval/roadPath.h"
#include "road/eval/roadPathAttr.h"
#include "road/eval/roadRoute.h"
#include "road/eval/roadRouteConvert.h"


#endif
