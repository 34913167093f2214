/*
 * Trailer model: what the vehicle frame calls of it.
 *
 * Threads: DeclQuants runs in the main thread at program start.
 */
#ifndef KS_VEHICLE_TRAILER_H
#define KS_VEHICLE_TRAILER_H

struct tInfo;

/* Declares the trailer quantities. 0. */
int Trailer_DeclQuants(void);
/* The trailers' share of the model check, with the selection object; negative on failure. */
int Trailer_ModelCheck(tInfo* inf);

#endif
