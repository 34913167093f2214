/*
 * What the traffic stand-in lets tests set: the traffic objects Traffic_GetByObjId finds (object
 * i has the id 16000000 + i, for i below Traffic.nObjs).
 */
#ifndef KS_TRAFFIC_STUBS_TRAFFICSTANDIN_H
#define KS_TRAFFIC_STUBS_TRAFFICSTANDIN_H

#include "traffic/Traffic.h"

extern tTrafficObj* TrafficStandIn_Objs;   /* NULL: no traffic object */

#endif
