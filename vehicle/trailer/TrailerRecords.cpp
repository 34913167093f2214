/*
 * The trailer records, their wiring and program-start initialisation, and the trailer brakes'
 * view of the trailers.
 *
 * The private records hold pointer tables into themselves; every clear of a record (Init, New)
 * is followed by a rewiring, so the tables stay valid for the whole process.
 */
#include "vehicle/Trailer.h"

#include "brake_steer/TrBrake.h"

#include <cstring>

// Stores two trailers, each a public record paired with a private model, and hands out lookups
// into them. Trailer_Init clears both pairs and then wires each model, which also resets its
// corners and sets its frames to identity. Corner and axle lookups use one numbering, from 10 for
// the first trailer and from 20 for the second, and give null while that model is not wired. The
// brake functions read the same models at the moment they are called.
tTrailer Trailer, Trailer2;
tTrailerModel trailer, trailer2;

namespace {

void identity(double* M)
{
    // The nine values are a 3x3 matrix in one run, so k = 0, 4 and 8 are its diagonal.
    for (int k = 0; k < 9; k++)
        M[k] = k % 4 == 0 ? 1.0 : 0.0;
}

/* The trailer brakes' view of the trailers (Trailer_BrakeView). */
const tTrailerModel& trailerOf(int k)
{
    // Every value other than 1 selects the first trailer.
    return k == 1 ? trailer2 : trailer;
}

int brakeNAxle(int k)
{
    return trailerOf(k).nAxle;
}

void brakeHitch(int k, tTrBrakeHitch* h)
{
    const tTrailerModel& tr = trailerOf(k);
    h->Frc = tr.Hitch.Frc2Tr_1[0];
    h->dt = tr.Hitch.dt_1[0];
    h->dv = tr.Hitch.dv_1[0];
    h->da = tr.Hitch.da_1[0];
    // TireOut[0] is null until the record is wired; the fallback reads the tire that wiring would
    // point it to.
    h->TireRadius = tr.TireOut[0] ? tr.TireOut[0]->CP_dist : tr.Axles[0].Main.tire.CP_dist;
}

double brakeBodyMass(int k)
{
    return trailerOf(k).Body.mass;
}

} // namespace

void Trailer_InitCorners(tTrailerModel* tr)
{
    const int base = tr->Index == 1 ? 20 : 10;
    for (int i = 0; i < TRAILER_NWHEELS; i++) {
        tSuspAxle& a = tr->Axles[i / 2];
        tSuspCorner* c = i % 2 == 0 ? &a.Main : &a.Opp;
        // This wipes the whole corner, so the index, mirror, body and frame must be set after it.
        std::memset(c, 0, sizeof *c);
        c->index = base + i;
        c->mirror = i % 2 == 0 ? &a.Opp : &a.Main;
        c->body = &tr->Fr1;
        identity(c->frame.Tr2Fr0);
    }
}

void Trailer_WireRecord(tTrailerModel* tr)
{
    for (int a = 0; a < TRAILER_NAXLES; a++)
        tr->Axle[a] = &tr->Axles[a];
    for (int i = 0; i < TRAILER_NWHEELS; i++) {
        tSuspCorner* c = i % 2 == 0 ? &tr->Axles[i / 2].Main : &tr->Axles[i / 2].Opp;
        tr->Corner[i] = c;
        tr->q[i] = c->q;
        tr->Spring[i] = &c->spring;
        tr->TireOut[i] = &c->tire;
        tr->TwinTireOut[i] = &c->tireTwin;
        tr->Rot[i] = &tr->WheelRot[i];
    }
    for (int t = 0; t < TRAILER_NTIRES; t++)
        tr->Tire[t] = &tr->Tires[t];
    // Clearing the corners here leaves the tables above valid, since they hold addresses inside
    // the record, not contents.
    Trailer_InitCorners(tr);
    identity(tr->Fr1.Tr2Fr0);
    identity(tr->Pvt.Tr2Fr0);
    identity(tr->Drw.Tr2Fr0);
    tr->Fr1.g_1[0] = 0.0;
    tr->Fr1.g_1[1] = 0.0;
    tr->Fr1.g_1[2] = -9.806;
    tr->Wired = 1;
}

void Trailer_Init(void)
{
    tTrailerModel* const priv[2] = {&trailer, &trailer2};
    tTrailer* const pub[2] = {&Trailer, &Trailer2};
    for (int k = 0; k < 2; k++) {
        std::memset(priv[k], 0, sizeof *priv[k]);
        std::memset(pub[k], 0, sizeof *pub[k]);
        priv[k]->Index = k;   /* before the wiring: the corners take their index from it */
        Trailer_WireRecord(priv[k]);
        pub[k]->HitchCoupling = 1.0;
    }
}

const tTrBrakeTrailers& Trailer_BrakeView(void)
{
    static constexpr tTrBrakeTrailers view{brakeNAxle, brakeHitch, brakeBodyMass};
    return view;
}

void Trailer_SetSimPhase(tTrailer* tp, int phase)
{
    if (tp->SimPhase != phase)
        tp->SimPhase = phase;
}

int Trailer_HasTwinTire(const tTrailerModel* tr, int i)
{
    if (i < 0)
        return 0;
    // Wheels pair up by axle: 0 and 1, 2 and 3, and everything from 4 upwards on axle 2.
    const int axle = i <= 1 ? 0 : i <= 3 ? 1 : 2;
    return tr->TwinTiresOn[axle] ? 1 : 0;
}

tSuspCorner* Trailer_CornerOfIndex(int index)
{
    if (index >= 10 && index < 10 + TRAILER_NWHEELS)
        return trailer.Wired ? trailer.Corner[index - 10] : nullptr;
    if (index >= 20 && index < 20 + TRAILER_NWHEELS)
        return trailer2.Wired ? trailer2.Corner[index - 20] : nullptr;
    return nullptr;
}

tSuspAxle* Trailer_AxleOfIndex(int index)
{
    // Integer division maps both wheels of an axle to one record: 12 and 13 both give axle 1.
    if (index >= 10 && index < 10 + TRAILER_NWHEELS)
        return trailer.Wired ? trailer.Axle[(index - 10) / 2] : nullptr;
    if (index >= 20 && index < 20 + TRAILER_NWHEELS)
        return trailer2.Wired ? trailer2.Axle[(index - 20) / 2] : nullptr;
    return nullptr;
}
