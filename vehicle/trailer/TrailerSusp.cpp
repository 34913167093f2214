/*
 * Suspensions of the trailer corners: set-up at test-run start and the per-step kinematics,
 * force elements with the stabilisers and the exchange with the external suspension forces. The
 * corner operations themselves are the car's (vehicle/Suspension.h); what lies between them here
 * is the trailer's.
 *
 * TrSusp_New runs in the test-run start thread; the rest in the thread that steps the trailer,
 * without allocation.
 */
#include "vehicle/Trailer.h"

#include "numerics/LinMap.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/Suspension.h"

namespace {

// Corners come in left/right pairs, (0,1), (2,3) and (4,5), with the middle axle last. The loops
// below that step by two and take l and l + 1 as one axle rely on this order.
const char* const FrameNames[2][TRAILER_NWHEELS] = {
    {"Trailer_Fr2FL", "Trailer_Fr2FR", "Trailer_Fr2RL", "Trailer_Fr2RR", "Trailer_Fr2ML",
     "Trailer_Fr2MR"},
    {"Trailer2_Fr2FL", "Trailer2_Fr2FR", "Trailer2_Fr2RL", "Trailer2_Fr2RR", "Trailer2_Fr2ML",
     "Trailer2_Fr2MR"}};

int nWheelOf(const tTrailerModel* tr)
{
    // Every loop takes its corner count from here, so a count outside 0..TRAILER_NWHEELS can't
    // index past the corner and name arrays.
    const int n = tr->nWheel;
    return n < 0 ? 0 : n > TRAILER_NWHEELS ? TRAILER_NWHEELS : n;
}

/* The stabiliser's own force at its end deflection x, before amplification. */
double stabiRaw(const tSuspFrcChar& s, double x)
{
    // A characteristic map takes precedence; coef counts only when there is none.
    return s.map ? LinMap_Eval(s.map, x) : s.coef * x;
}

} // namespace

int TrSusp_New(tInfo* inf, tTrailerModel* tr)
{
    const int n = nWheelOf(tr);
    // Steps run until the first failure, which returns -1 at once. Frames are registered last, so
    // no frame name is published for a trailer whose set-up failed.
    for (int i = 0; i < n; i++)
        if (SuspFrcEl_ReadSpringStabi(inf, tr->Corner[i], SuspCorner_Name(tr->Corner[i]->index)) < 0)
            return -1;
    if (SuspExtFrcs_New(inf, &tr->SuspExtFrcs, tr->Index == 1 ? 5 : 4, n) < 0)
        return -1;
    for (int a = 0; a < n / 2; a++)
        if (SuspKnC_New(inf, tr->Axle[a]) < 0)
            return -1;
    for (int i = 0; i < n; i++)
        if (SuspFrcEl_ReadOthers(inf, tr->Corner[i], SuspCorner_Name(tr->Corner[i]->index)) < 0)
            return -1;
    const char* const* names = FrameNames[tr->Index == 1 ? 1 : 0];
    for (int i = 0; i < n; i++)
        BodyFrame_Register(names[i], &tr->Corner[i]->frame);   /* a clash logs its own error */
    return 0;
}

int TrSusp_CalcKin(tTrailerModel* tr, double dt)
{
    const int n = nWheelOf(tr);
    const int nAxle = tr->nAxle < 0 ? 0 : tr->nAxle > TRAILER_NAXLES ? TRAILER_NAXLES : tr->nAxle;
    // All axles come before the corners: if one fails, the function returns before any corner of
    // this step is updated.
    for (int a = 0; a < nAxle; a++)
        if (SuspKnC_Calc(tr->Axle[a], dt) < 0)
            return -1;
    for (int i = 0; i < n; i++)
        SuspCorner_CalcKin(tr->Corner[i]);
    return 0;
}

void TrSusp_CalcFrcElems(tTrailerModel* tr, double dt)
{
    const int n = nWheelOf(tr);
    for (int i = 0; i < n; i++)
        SuspFrcEl_Calc(tr->Corner[i], dt);

    // The left end enters with its sign reversed, so equal deflections on equal linear stabilisers
    // cancel. With coef 1000, amplify 1 and deflections 0.01 left and 0.03 right, fL = -10 and fR
    // = 30, so F = 20: +20 goes to the left corner and -20 to the right. External forces are added
    // per side and are not mirrored; frcExt is what TrSusp_ExtFrcsCalc last stored.
    for (int l = 0; l + 1 < n; l += 2) {
        tSuspCorner& L = *tr->Corner[l];
        tSuspCorner& R = *tr->Corner[l + 1];
        const double fL = stabiRaw(L.stabi, -L.tot[SUSP_LSTABI]);
        const double fR = stabiRaw(R.stabi, R.tot[SUSP_LSTABI]);
        const double F = L.stabi.amplify * fL + R.stabi.amplify * fR;
        L.stabi.frc = F;
        R.stabi.frc = -F;
        L.stabi.frcTot = F + L.stabi.frcExt;
        R.stabi.frcTot = R.stabi.frcExt - F;
    }

    // Needs the stabiliser totals of both sides, hence a loop of its own after the pairs.
    for (int i = 0; i < n; i++)
        SuspCorner_CalcFrcElemGen(tr->Corner[i]);
    // GenFrc[1] of a corner is its share for the opposite wheel and is added there. This must wait
    // until SuspCorner_CalcFrcElemGen has run for both sides.
    for (int l = 0; l + 1 < n; l += 2) {
        tSuspCorner& L = *tr->Corner[l];
        tSuspCorner& R = *tr->Corner[l + 1];
        const double fromR = R.GenFrc[1], fromL = L.GenFrc[1];
        L.GenFrc[0] += fromR;
        R.GenFrc[0] += fromL;
    }
    for (int i = 0; i < n; i++) {
        tSuspCorner& c = *tr->Corner[i];
        // Divides the generalised force by the vertical travel per unit of the first coordinate;
        // with a zero derivative the force is taken undivided.
        const double d = c.dq[0][SUSP_TZ];
        c.AxleFrc = d != 0.0 ? c.GenFrc[0] / d : c.GenFrc[0];
        if (c.bearing.On)
            WhlBearing_Calc(&c.bearing, c.AxleFrc, tr->Tires[i].IF.Rim_rotv);
    }

    // Kinds up to TrailerModel_Semi_3Axle skip this. For the others both joints act as a spring
    // and damper about zero angle, c on the angle and k on its rate.
    if (tr->ModelKind > TrailerModel_Semi_3Axle) {
        tr->Pvt.Trq = -tr->Pvt.Joint.c * tr->Pvt.rz - tr->Pvt.Joint.k * tr->Pvt.rzv;
        tr->Drw.Trq = -tr->Drw.Joint.c * tr->Drw.ry - tr->Drw.Joint.k * tr->Drw.ryv;
    }
}

int TrSusp_ExtFrcsIn(tTrailerModel* tr)
{
    tSuspExtFrcs* h = tr->SuspExtFrcs;
    // 1 means there are no external forces, as distinct from 0 for success.
    if (!h)
        return 1;
    tSuspExtFrcsIF& IF = h->IF;
    const int n = nWheelOf(tr);
    for (int i = 0; i < n; i++) {
        const tSuspCorner& c = *tr->Corner[i];
        IF.lSpring[i] = c.tot[SUSP_LSPRING];
        IF.vSpring[i] = c.velTot[SUSP_LSPRING];
        IF.lDamp[i] = c.tot[SUSP_LDAMP];
        IF.vDamp[i] = c.velTot[SUSP_LDAMP];
        IF.lBuf[i] = c.tot[SUSP_LBUF];
        IF.vBuf[i] = c.velTot[SUSP_LBUF];
        IF.lStabi[i] = c.tot[SUSP_LSTABI];
        IF.vStabi[i] = c.velTot[SUSP_LSTABI];
        // Cleared each time, so a force that the external side does not write counts as zero
        // instead of repeating the last step's value.
        IF.FrcSpring[i] = IF.FrcDamp[i] = IF.FrcBuf[i] = IF.FrcStabi[i] = 0.0;
    }
    return 0;
}

int TrSusp_ExtFrcsCalc(tTrailerModel* tr, double dt)
{
    tSuspExtFrcs* h = tr->SuspExtFrcs;
    // Returns before the copy, so the corners' frcExt fields keep their values.
    if (!h)
        return 1;
    const int r = SuspExtFrcs_Calc(h, dt);
    /* copied also after a failed Calc: the step ignores the result */
    const int n = nWheelOf(tr);
    for (int i = 0; i < n; i++) {
        tSuspCorner& c = *tr->Corner[i];
        c.spring.frcExt = h->IF.FrcSpring[i];
        c.damp.frcExt = h->IF.FrcDamp[i];
        c.buf.frcExt = h->IF.FrcBuf[i];
        c.stabi.frcExt = h->IF.FrcStabi[i];
    }
    return r;
}
