/*
 * The kind of a moving object's id (road object, ego vehicle, trailer, traffic object) by the
 * id ranges of the environment record (records/EnvRecord.h). Any thread; reads the traffic's count.
 */
#ifndef KS_TRAFFIC_ENVOBJKIND_H
#define KS_TRAFFIC_ENVOBJKIND_H

/* The kind of an object id (tEnvObjKind into *kind) and its index within the kind, or -1. */
int Env_GetObjKind(int objId, int* kind);

#endif
