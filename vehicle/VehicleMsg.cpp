/*
 * The vehicle's configuration messages for the animation viewer: the instruments message (gear
 * counts and scale ends of the instrument panel), the geometry message 11 (skin, body, hitch,
 * wheel positions) and the wheel message 15 (wheel sizes). Everything comes from the
 * configuration summary of Vehicle, so the messages describe the vehicle of the current run.
 *
 * Threads: the test-run start thread, at the end of the vehicle's New.
 */
#include "base/Log.h"
#include "core/SimCore.h"
#include "params/InfoAccess.h"
#include "comm/AnimPublish.h"
#include "vehicle/Vehicle.h"
#include "vehicle/vehicleMsgInt.h"

#include <algorithm>
#include <array>

using namespace vhclmsg;

namespace {

constexpr int InstrMsgSize = 20, GeomMsgSize = 216, WheelMsgHead = 8, WheelMsgEntry = 32;

} // namespace

void Vehicle_SendInstruments(tInfo* vhcl)
{
    std::array<uint8_t, InstrMsgSize> m{};
    putU8(m.data(), 3, Vehicle.HasESP);
    putI16(m.data(), 4, Vehicle.nFGears);
    putI16(m.data(), 6, Vehicle.nBGears);
    putF32(m.data(), 8,
           iGetDoubleDef(vhcl, "Instruments.Engine_rotv_Max", Vehicle.EngRotvMax * 9.549296586));
    putF32(m.data(), 12, iGetDoubleDef(vhcl, "Instruments.vMax", Vehicle.vMax * 3.6 * 1.05));
    putI16(m.data(), 16, Vehicle.PTKind);
    putI16(m.data(), 18, Vehicle.GBKind);

    putI16(m.data(), 0, 0);
    Anim_PublishInstrMsg(0, m.data(), InstrMsgSize);
    putI16(m.data(), 0, 22);
    Anim_PublishMsg(22, m.data(), InstrMsgSize);
}

int Vehicle_SendAnimCfg(int vhclClass)
{
    if (vhclClass == 2 || vhclClass > 3) {
        LogErrF(EC_Init, "Vehicle Message: unsupported vehicle class");
        return -1;
    }
    const int n = std::clamp(Vehicle.nWheels, 0, static_cast<int>(VEHICLE_NWHEELS));

    std::array<uint8_t, GeomMsgSize> g{};
    putI16(g.data(), 0, 11);
    putU8(g.data(), 2, n);
    putU8(g.data(), 3, Vehicle.FlexJointOn);
    putU8(g.data(), 5, SimCore.VhclClass + 1);
    putF32s(g.data(), 8, Vehicle.OuterSkin, 6);
    putF32s(g.data(), 44, Vehicle.BodyPos, 3);
    putF32(g.data(), 56, Vehicle.BodyMass);
    putF32(g.data(), 60, Vehicle.BodyIyy);
    putF32s(g.data(), 64, Vehicle.HitchPos, 3);
    for (int i = 0; i < n; i++)
        putF32s(g.data(), 76 + 12 * i, Vehicle.WheelCfg[i].pos, 3);
    putF32s(g.data(), 172, Vehicle.FlexJointPos, 3);
    putF32s(g.data(), 204, Vehicle.HitchPos, 3);
    Anim_PublishMsg(11, g.data(), GeomMsgSize);

    std::array<uint8_t, WheelMsgHead + VEHICLE_NWHEELS * WheelMsgEntry> w{};
    putI16(w.data(), 0, 15);
    putU8(w.data(), 2, n);
    for (int k = 0; k < n; k++) {
        const tVehicleWheelCfg& c = Vehicle.WheelCfg[k];
        const int off = WheelMsgHead + WheelMsgEntry * k;
        putU8(w.data(), off, k);
        putU8(w.data(), off + 1, k % 2 == 0 ? 1 : -1);
        const double v[7] = {c.NomRadius,    c.RimRadius, c.WhlOffset, c.NomWidth,
                             c.WhlOffsetNeg, c.TwinWidth, c.FLoadMax};
        putF32s(w.data(), off + 4, v, 7);
    }
    Anim_PublishMsg(15, w.data(), WheelMsgHead + WheelMsgEntry * n);
    return 0;
}
