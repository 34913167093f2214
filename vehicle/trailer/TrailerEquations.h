/*
 * The generated equations of motion of the five trailer model kinds: per kind the kinematics,
 * the dynamics and the rotation of Fr1. Each works on the private record it is handed; the
 * kinematics leaves intermediate terms for the dynamics of the same step in storage of its kind,
 * shared by both trailers, so they are not reentrant.
 *
 * Threads: the thread that steps the trailer (simulation thread, or the test-run start thread
 * while no cycle runs).
 */
#ifndef KS_VEHICLE_TRAILER_TRAILEREQUATIONS_H
#define KS_VEHICLE_TRAILER_TRAILEREQUATIONS_H

struct tTrailerModel;

void Trailer_Semi1Axle_MV_Kin_Calc(tTrailerModel* tr);
void Trailer_Semi1Axle_MV_Dyn_Calc(tTrailerModel* tr);
void Trailer_Semi1Axle_MV_Fr1_Tr2Fr0_Calc(tTrailerModel* tr);
void Trailer_Semi2Axle_MV_Kin_Calc(tTrailerModel* tr);
void Trailer_Semi2Axle_MV_Dyn_Calc(tTrailerModel* tr);
void Trailer_Semi2Axle_MV_Fr1_Tr2Fr0_Calc(tTrailerModel* tr);
void Trailer_Semi3Axle_MV_Kin_Calc(tTrailerModel* tr);
void Trailer_Semi3Axle_MV_Dyn_Calc(tTrailerModel* tr);
void Trailer_Semi3Axle_MV_Fr1_Tr2Fr0_Calc(tTrailerModel* tr);
void Trailer_Drawbar2Axle_MV_Kin_Calc(tTrailerModel* tr);
void Trailer_Drawbar2Axle_MV_Dyn_Calc(tTrailerModel* tr);
void Trailer_Drawbar2Axle_MV_Fr1_Tr2Fr0_Calc(tTrailerModel* tr);
void Trailer_Drawbar3Axle_MV_Kin_Calc(tTrailerModel* tr);
void Trailer_Drawbar3Axle_MV_Dyn_Calc(tTrailerModel* tr);
void Trailer_Drawbar3Axle_MV_Fr1_Tr2Fr0_Calc(tTrailerModel* tr);

#endif
