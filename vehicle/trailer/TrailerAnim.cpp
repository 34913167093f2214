/*
 * The trailer's description for the viewer and the result files, sent once at the end of New:
 * the movie skin in the result's info, the outer-skin box (also kept in VehicleTr), the rear
 * overhang, message 12 (the trailer) and message 16 (its wheels), then the suspensions' own
 * messages. Messages are written field by field, big-endian, floats in single precision.
 *
 * Threads: the test-run start thread while no cycle runs.
 */
#include "vehicle/Trailer.h"

#include "core/SimCore.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DStore.h"
#include "comm/AnimPublish.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/Vehicle.h"
#include "vehicle/vehicleMsgInt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace vhclmsg;

namespace {

// Fills the six box values in the order rear x, left y, bottom z, front x, right y, top z. A table
// with any row count other than six is ignored, and the box is then built from the basic
// dimensions around the body's centre: a body at x = 2 with length 7 gives x from -1.5 to 5.5.
void skinBox(tInfo* inf, const tTrailerModel* tr, double box[6])
{
    int rows = 0;
    double* t = iGetTableDef(inf, "Vehicle.OuterSkin", nullptr, 1, &rows);
    if (t && rows == 6) {
        std::copy(t, t + 6, box);
    } else {
        const double L = tr->BasicDim.Length[0], W = tr->BasicDim.Length[1], H = tr->BasicDim.Length[2];
        const double h = tr->Hitch.pos[2];
        box[0] = tr->Body.pos[0] - L / 2;
        box[1] = tr->Body.pos[1] + W / 2;
        box[2] = h;
        box[3] = box[0] + L;
        box[4] = box[1] - W;
        box[5] = h + H;
    }
    // The table belongs to this function whichever branch ran; freeing null is allowed.
    std::free(t);
}

void putWheel(uint8_t* m, int off, const tTrailerModel* tr, int k)
{
    const auto* tc = static_cast<const tTireCommon*>(tr->Tire[k]->instance);
    const tSuspCorner* c = tr->Corner[k];
    const double lat = std::fabs(c->kinWheel.pos[1] - c->kinCarrier.pos[1]);
    const int s = tc ? tc->Side : k % 2 == 0 ? 1 : -1;
    const bool twin = Trailer_HasTwinTire(tr, k) != 0;
    const double width = tc ? tc->NomWidth : 0.09;
    putU8(m, off, k);
    // The cast through int8_t sends side -1 as the byte 255.
    putU8(m, off + 1, static_cast<uint8_t>(static_cast<int8_t>(s)));
    putF32(m, off + 4, tc ? tc->NomRadius : 0.3);
    putF32(m, off + 8, tc ? tc->RimRadius : 0.22);
    // The wheel's lateral offset from its carrier is sent twice with opposite signs, here and at
    // off + 20: 0.1 m on side -1 gives -0.1 and then 0.1.
    putF32(m, off + 12, s == 1 ? lat : -lat);
    putF32(m, off + 16, width);
    putF32(m, off + 20, s == 1 ? -lat : lat);
    putF32(m, off + 24, twin ? width : 0.0);
    putF32(m, off + 28, tc ? tc->FLoadMax : 4000);
}

} // namespace

// Returns snprintf's length, which counts the full key even when buf was too small to hold it, and
// 0 without a buffer.
int Trailer_FormatSkinKey(char* buf, size_t size, int index)
{
    if (!buf || size == 0)
        return 0;
    const int n = std::snprintf(buf, size, "Anim.Trailer.%d.MovieSkin", index);
    return n < 0 ? 0 : n;
}

void Trailer_SendAnim(tInfo* inf, tTrailer* tp, tTrailerModel* tr)
{
    const int idx = tr->Index == 1 ? 1 : 0;
    const char* skin = iGetStringDef(inf, "Movie.Skin.FName", "");
    if (tInfo* info = DStoreGetInfo(SimCore.DStore.File)) {
        char key[48];
        Trailer_FormatSkinKey(key, sizeof key, idx);
        InfoSetString(info, key, skin ? skin : "");
        InfoAddCommentAfter(info, nullptr, "");
    }

    double box[6];
    skinBox(inf, tr, box);
    float boxF[6];
    for (int k = 0; k < 6; k++) {
        // The box is narrowed to float once, so VehicleTr, the message and the overhang below all
        // use the same values.
        boxF[k] = static_cast<float>(box[k]);
        VehicleTr[idx].OuterSkin[k] = boxF[k];
    }
    const int nWheel = std::clamp(static_cast<int>(tr->nWheel), 0, static_cast<int>(TRAILER_NWHEELS));
    // Corners 2 and 3 are the rear axle from two axles on; a middle axle sits at 4 and 5.
    const double xr = tr->Corner[tr->nAxle >= 2 ? 2 : 0]->carrier.pos[0];
    // A rear axle at x = 1.2 and a box starting at -1.5 give 2.7 m; a box that starts ahead of the
    // axle gives 0. Trailer_NewOne adds this value to the train's length after this call.
    tp->RearOverhang = std::max(0.0, xr - static_cast<double>(boxF[0]));

    const bool drawbar = tr->ModelKind > TrailerModel_Semi_3Axle;
    std::array<uint8_t, TRAILER_ANIMMSG_SIZE> m{};
    putI16(m.data(), 0, 12);
    putU8(m.data(), 2, nWheel);
    putU8(m.data(), 4, idx);
    for (int k = 0; k < 6; k++)
        putF32(m.data(), 8 + 4 * k, boxF[k]);
    putF32s(m.data(), 44, tr->ConBdy1.pos, 3);
    putF32(m.data(), 56, tr->ConBdy1.mass);
    putF32(m.data(), 60, tr->ConBdy1.I[1][1]);
    // This field holds the pivot joint for a drawbar trailer and the hitch for a semi-trailer. The
    // drawbar fields further down stay zero for a semi-trailer.
    putF32s(m.data(), 64, drawbar ? tr->Pvt.Joint.pos : tr->Hitch.pos, 3);
    for (int k = 0; k < nWheel; k++)
        putF32s(m.data(), 76 + 12 * k, tr->Corner[k]->carrierPos, 3);
    if (drawbar) {
        putF32s(m.data(), 188, tr->Drw.Joint.pos, 3);
        putF32(m.data(), 200, tr->Hitch.pos[0]);
    }
    // Height -1 stands for "no second hitch"; the real one is sent for the first of two trailers.
    const double noHitch2[3] = {0, 0, -1};
    putF32s(m.data(), 204, SimCore.nTrailer == 2 && idx == 0 ? tr->Hitch2.pos : noHitch2, 3);
    Anim_PublishMsg(12, m.data(), TRAILER_ANIMMSG_SIZE);

    std::array<uint8_t, TRAILER_WHEELMSG_HEAD + TRAILER_WHEELMSG_WHEEL * TRAILER_NWHEELS> w{};
    putI16(w.data(), 0, 16);
    putU8(w.data(), 2, nWheel);
    putU8(w.data(), 3, idx);
    for (int k = 0; k < nWheel; k++)
        putWheel(w.data(), TRAILER_WHEELMSG_HEAD + TRAILER_WHEELMSG_WHEEL * k, tr, k);
    // The buffer has room for TRAILER_NWHEELS wheels, but the length sent covers just those in
    // use.
    Anim_PublishMsg(16, w.data(), TRAILER_WHEELMSG_HEAD + TRAILER_WHEELMSG_WHEEL * nWheel);

    for (int a = 0; a < nWheel / 2; a++)
        SuspKnC_SendAnim(tr->Axle[a]);
}
