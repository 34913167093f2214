/*
 * The built-in car's animation data: what the viewer needs to draw the car (skin file, outer
 * skin box, body and hitch, wheels, mounted cab and platform). Positions are Fr1 coordinates of
 * the car's mass records as set up by its New; the messages go out through the animation link,
 * which keeps them (but the skin message) for runs that reuse the car.
 *
 * Threads: the test-run start thread while no cycle runs.
 */
#include "vehicle/CarAnim.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DStore.h"
#include "comm/AnimPublish.h"
#include "vehicle/Car.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/Vehicle.h"
#include "vehicle/vehicleMsgInt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vhclmsg;

namespace {

// Fills Vehicle's geometry summary from the loaded car and publishes it to the viewer. The outer
// skin box comes first, from the data set or derived from the wheel positions, because the
// overhangs, the lateral skin offsets and the default cab and platform boxes are all computed from
// it. Body, hitch and wheel values follow, and the configuration is sent only once they are in
// place. Wheel indices pair up as left even, right odd, which the overhang and wheel offset code
// relies on.
enum { WFL = 0, WFR, WRL, WRR, WRL2, WRR2, WFL2, WFR2 };
// Four header bytes plus two blocks: 4 + 2 * 72 = 148. A block fills only its first 56 bytes; the
// rest stay zero.
constexpr int MountMsgSize = 148, MountBlock = 72;

// The corner pointer is not tested, so the corner must exist: 0 to 2 are read for every car, 4 and
// 5 once Vehicle_nAxle is nonzero.
const double* wheelPos(int i)
{
    return car.Corner[i]->wheel.pos;
}

/* A skin box of exactly six values from the data set; any other count leaves the default. */
bool readSkin(tInfo* vhcl, const char* key, double box[6])
{
    int rows = 0;
    // The table is released here on every path, and on false the box is untouched, so callers must
    // fill all six values themselves.
    double* t = iGetTableDef(vhcl, key, nullptr, 1, &rows);
    const bool ok = t != nullptr && rows == 6;
    if (ok)
        std::copy(t, t + 6, box);
    std::free(t);
    return ok;
}

void defaultSkin(double s[6])
{
    std::vector<int> left = {WFL, WRL}, right = {WFR, WRR};
    if (Vehicle_nAxle >= 1) {
        left.push_back(WRL2);
        right.push_back(WRR2);
    }
    if (Vehicle_nAxle == 2) {
        left.push_back(WFL2);
        right.push_back(WFR2);
    }
    // Left is positive y, so the outermost left wheel has the largest y and the outermost right
    // one the smallest; the seeds lose to any real position.
    double yl = -1e30, yr = 1e30;
    for (int i : left)
        yl = std::max(yl, wheelPos(i)[1]);
    for (int i : right)
        yr = std::min(yr, wheelPos(i)[1]);

    double xRear = wheelPos(WRL)[0], zRear = wheelPos(WRL)[2];
    if (Vehicle_nAxle != 0) {
        xRear = std::min(xRear, wheelPos(WRL2)[0]);
        zRear = std::min(zRear, wheelPos(WRL2)[2]);
    }
    const double t = 0.25 * Vehicle.WheelBaseCfg;
    // A quarter of the wheel base counts only on long vehicles: 2.6 m gives 0.65, so the minimums
    // 1.0 and 1.2 hold; 6 m gives 1.5 at both ends.
    s[0] = xRear - std::max(1.0, t);
    /* the skin must not end behind the hitch */
    const double xHitch = car.HitchMount.MountPos[0];
    if (s[0] < xHitch)
        s[0] = xHitch - 0.05;
    s[1] = yl + 0.12;
    s[2] = zRear - 0.05;
    s[3] = wheelPos(WFR)[0] + std::max(1.2, t);
    s[4] = yr - 0.12;
    s[5] = wheelPos(WFR)[2] + 1.2;
}

void setOverhangs(void)
{
    const double* s = Vehicle.OuterSkin;
    // Measured from the mean x of both front wheels: skin front 3.8 and axle 2.6 give 1.2. A
    // negative result is reported and set to 0, while the skin box itself stays as it is.
    double front = s[3] - 0.5 * (wheelPos(WFL)[0] + wheelPos(WFR)[0]);
    if (front < 0) {
        LogWarnF(EC_Init, "Vehicle Outer Skin: The x-position of the front upper point is smaller "
                          "than the front axle");
        front = 0;
    }
    const int rl = Vehicle_nAxle == 0 ? WRL : WRL2;
    double rear = 0.5 * (wheelPos(rl)[0] + wheelPos(rl + 1)[0]) - s[0];
    if (rear < 0) {
        LogWarnF(EC_Init, "Vehicle Outer Skin: The x-position of the rear lower point is bigger "
                          "than the rear axle");
        rear = 0;
    }
    Vehicle.OverhangFront = front;
    Vehicle.OverhangRear = rear;
}

/* One block of message 23: flag, joint, skin box relative to the joint, centre of mass
 * relative to the joint, mass. */
void putMountBlock(uint8_t* m, int off, const tMount& mt, const double box[6])
{
    putU8(m, off, 1);
    putF32s(m, off + 4, mt.JointPos, 3);
    for (int k = 0; k < 6; k++)
        putF32(m, off + 16 + 4 * k, box[k] - mt.JointPos[k % 3]);
    // RelBody.pos is already relative to the joint, so unlike the box corners it is written
    // without subtracting JointPos.
    putF32s(m, off + 40, mt.RelBody.pos, 3);
    putF32(m, off + 52, mt.RelBody.mass);
}

void sendMountMsg(tInfo* vhcl)
{
    const double* S = Vehicle.OuterSkin;
    const double *fl = wheelPos(WFL), *fr = wheelPos(WFR), *rl = wheelPos(WRL);
    std::array<uint8_t, MountMsgSize> m{};
    putI16(m.data(), 0, 23);

    const tMount& cab = car.Mount[0];
    // Declared outside the branch because the platform's default front edge is taken from the
    // cab's rear edge, whether that was read or derived.
    double cabBox[6] = {0};
    if (cab.Active) {
        if (!readSkin(vhcl, "Cab.OuterSkin", cabBox)) {
            const double J = cab.JointPos[0];
            // The edge further to the rear wins. With the wheel centre at x 5.0, z 0.5, the joint
            // at 4.0 and the mass 0.9 ahead of it: min(4.25, 4.4) = 4.25.
            cabBox[0] = std::min(fl[0] - 1.5 * fl[2], J + cab.RelBody.pos[0] - 0.5);
            cabBox[1] = S[1];
            cabBox[2] = 2.5 * fl[2];
            cabBox[3] = S[3];
            cabBox[4] = S[4];
            cabBox[5] = S[5];
        }
        putMountBlock(m.data(), 4, cab, cabBox);
    }
    const tMount& plf = car.Mount[1];
    if (plf.Active) {
        double box[6];
        if (!readSkin(vhcl, "Plf.OuterSkin", box)) {
            box[0] = S[0];
            box[1] = S[1];
            box[2] = 2.5 * rl[2];
            // Leaves a gap of one wheel centre height behind the cab: 4.25 - 0.5 = 3.75.
            box[3] = cab.Active ? cabBox[0] - fr[2] : fr[0] - 2.5 * fr[2];
            box[4] = S[4];
            box[5] = S[5];
        }
        putMountBlock(m.data(), 4 + MountBlock, plf, box);
    }
    // Sent even with no active mount; both flags are then 0 from the zeroed buffer.
    Anim_PublishMsg(23, m.data(), MountMsgSize);
}

} // namespace

void Car_SetWheelAnimCfg(int i)
{
    // The index must fit both the summary's wheel array and the car's own arrays.
    if (i < 0 || i >= VEHICLE_NWHEELS || i >= CAR_NWHEELS)
        return;
    tVehicleWheelCfg& w = Vehicle.WheelCfg[i];
    const auto* tc = static_cast<const tTireCommon*>(car.TireObj[i].instance);
    if (tc) {
        w.NomRadius = tc->NomRadius;
        w.RimRadius = tc->RimRadius;
        w.NomWidth = tc->NomWidth;
        w.FLoadMax = tc->FLoadMax;
    } else {
        w.NomRadius = 0.3;
        w.RimRadius = 0.22;
        w.NomWidth = 0.09;
        w.FLoadMax = 4000;
    }
    double d = 0;
    if (const tSuspCorner* c = car.Corner[i])
        d = std::fabs(c->kinWheel.pos[1] - c->kinCarrier.pos[1]);
    // Mirrored by side: an offset of 0.05 is stored as 0.05 for wheel 0 and as -0.05 for wheel 1.
    w.WhlOffset = i % 2 == 0 ? d : -d;
    w.WhlOffsetNeg = -w.WhlOffset;
    const bool twin = ((i == 2 || i == 3) && car.TwinTiresOn[0])
                      || ((i == 4 || i == 5) && car.TwinTiresOn[1]);
    // Uses NomWidth, so it must follow the tire branch above.
    w.TwinWidth = twin ? w.NomWidth : 0.0;
}

void Car_RoadDelete(void)
{
}

void Car_SendAnimData(tInfo* vhcl)
{
    const std::string skin = iGetStringDef(vhcl, "Movie.Skin.FName", "");

    if (SimCore.Reco.Active) {
        /* id, two zero bytes, the name with its NUL */
        std::vector<uint8_t> m(skin.size() + 5, 0);
        putI16(m.data(), 0, 25);
        std::copy(skin.begin(), skin.end(), m.begin() + 4);
        Anim_PublishMsg(25, m.data(), static_cast<int>(m.size()));
    }

    // Without an open info the entries are skipped and the rest still runs.
    if (tInfo* info = DStoreGetInfo(SimCore.DStore.File)) {
        InfoSetString(info, "Anim.VehicleClass", "Car");
        InfoSetString(info, "Anim.Vehicle.MovieSkin", skin.c_str());
        InfoAddCommentAfter(info, nullptr, "");
    }

    if (!readSkin(vhcl, "Vehicle.OuterSkin", Vehicle.OuterSkin))
        defaultSkin(Vehicle.OuterSkin);
    setOverhangs();
    Vehicle.SkinY[0] = Vehicle.OuterSkin[1] - car.PoI.pos[1];
    Vehicle.SkinY[1] = Vehicle.OuterSkin[4] - car.PoI.pos[1];

    for (int k = 0; k < 3; k++) {
        Vehicle.BodyPos[k] = car.ConBdy1.pos[k];
        Vehicle.HitchPos[k] = car.HitchMount.MountPos[k];
    }
    Vehicle.BodyMass = car.ConBdy1.mass;
    Vehicle.BodyIyy = car.ConBdy1.I[1][1];

    // Bounds the loops below to the corner array, whatever wheel count Vehicle holds.
    const int n = std::clamp(Vehicle.nWheels, 0, static_cast<int>(CAR_NWHEELS));
    for (int i = 0; i < n; i++)
        if (car.Corner[i])
            for (int k = 0; k < 3; k++)
                Vehicle.WheelCfg[i].pos[k] = car.Corner[i]->carrier.pos[k];

    if (VehicleModelId == 1) {
        Vehicle.FlexJointOn = 1;
        for (int k = 0; k < 3; k++)
            Vehicle.FlexJointPos[k] = car.FlexJoint.pos[k];
    }
    Vehicle.SlotCarPos_x = car.SlotCar.Pos_x;

    for (int i = 0; i < n; i++)
        Car_SetWheelAnimCfg(i);
    Vehicle_SendAnimCfg(1);
    sendMountMsg(vhcl);

    // Two wheels per axle: six wheels give axles 0 to 2.
    for (int a = 0; a < n / 2; a++)
        if (car.Axle[a])
            SuspKnC_SendAnim(car.Axle[a]);
}
