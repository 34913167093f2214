/*
 * The four-link kinds' quantities after Delete: they live in the instance's record, so Delete
 * moves them off it. A FourLink axle after a FourLinkExtend one under the same prefix leaves the
 * subframe's names undeclared; they must not point into the freed record.
 */
#include "vehicle/mbs_susp/SuspMBS_FourLink.h"

#include "core/SimCore.h"
#include "numerics/MassBody.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "vehicle/SuspKnC.h"

#include <gtest/gtest.h>

#include <string>

namespace fourlink_park {

const std::string ParkDemo = std::string(KS_TEST_DATA_DIR) + "/../../../tests/data/demo_axles_2m/";

tInfo* parkDemo(const char* name)
{
    tInfo* inf = InfoCreate();
    const tInfoMsgList* msgs = nullptr;
    InfoRead(&msgs, inf, (ParkDemo + name).c_str());
    InfoSetString(inf, "Cfg.nSteps_qComp", "3");
    InfoSetString(inf, "Cfg.nSteps_Frc", "3");
    return inf;
}

TEST(FourLinkQuantities, DeleteMovesThemOffTheFreedRecord)
{
    tMassBody wheel[2] {}, twin[2] {}, carrier[2] {};
    for (int s = 0; s < 2; s++) {
        wheel[s].mass = 20;
        wheel[s].I[0][0] = 0.4, wheel[s].I[1][1] = 1.0, wheel[s].I[2][2] = 0.4;
        wheel[s].pos[0] = 0.1, wheel[s].pos[1] = s ? -1.0 : 1.0, wheel[s].pos[2] = 0.298;
        carrier[s] = wheel[s];
    }
    tInfo* tire = InfoCreate();
    InfoSetString(tire, "NomRadius", "0.3135");
    InfoSetString(tire, "RimRadius", "0.2032");
    InfoSetString(tire, "Radial.Stiffness", "210000");
    tSuspKnCCfg cfg {};
    cfg.SuspNo = 2;
    cfg.WheelBdy = &wheel[0], cfg.WheelBdyOpp = &wheel[1];
    cfg.TwinWheelBdy = &twin[0], cfg.TwinWheelBdyOpp = &twin[1];
    cfg.WCBdy = &carrier[0], cfg.WCBdyOpp = &carrier[1];
    cfg.TireInf = cfg.TireInfOpp = tire;
    SimCore.DeltaT = 0.001;
    SimCore.State = SCState_Idle;
    DDict_Init();

    tInfo* ext = parkDemo("DemoFourLinkExtR");
    void* p = SuspKnC_FourLinkExtend_New(ext, &cfg, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    const tSuspMBS_FourLinkExtend* m = SuspKnC_FourLinkExtend_Model(p);
    const tDDictEntry* sub = DDictFind("FourLink.SuspR.Subfrm.tz");
    const tDDictEntry* wcl = DDictFind("FourLink.SuspR.WCL.tz");
    ASSERT_TRUE(sub && wcl);
    EXPECT_EQ(sub->Addr, &m->Subfrm.t[2]);
    SuspKnC_FourLinkExtend_Delete(p);
    /* still named, no longer in the record */
    EXPECT_EQ(DDictFind("FourLink.SuspR.Subfrm.tz"), sub);
    EXPECT_NE(sub->Addr, nullptr);

    /* the plain axle declares the names both have again; the subframe's stay parked */
    tInfo* fl = parkDemo("DemoFourLinkR");
    void* q = SuspKnC_FourLink_New(fl, &cfg, nullptr, nullptr);
    ASSERT_NE(q, nullptr);
    const tSuspMBS_FourLink* n = SuspKnC_FourLink_Model(q);
    EXPECT_EQ(wcl->Addr, &n->C.S[0].WC.t[2]);
    const char* lo = reinterpret_cast<const char*>(n);
    const char* a = static_cast<const char*>(sub->Addr);
    EXPECT_FALSE(a >= lo && a < lo + sizeof *n);
    EXPECT_EQ(DDictRead(sub), DDictRead(sub));   /* reading it is safe */
    SuspKnC_FourLink_Delete(q);
    DDict_Cleanup();
    InfoDestroy(fl);
    InfoDestroy(ext);
    InfoDestroy(tire);
}

} // namespace fourlink_park
