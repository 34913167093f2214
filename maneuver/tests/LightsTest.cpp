/*
 * Drives one lights record through its setters and a simulated clock, and compares lamp states and
 * the bit mask with values worked out independently. Lights_Calc receives no time argument, so a
 * test sets SimCore.Time first, then calls Lights_Calc and, where the mask matters,
 * Lights_CalcMask. The clock and the log are global, so the fixture resets both before and after a
 * test. Blink expectations come from blink(), with samples close to a switching instant left out
 * through nearEdge(). The later tests cover reading custom lamps, clamping in the setters, and the
 * addresses published in the data dictionary.
 */
#include "traffic/Lights.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "quantities/DDict.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class Lights : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log_Reset();
        SimCore.Time = 0;
        l = Lights_New("Test");
        ASSERT_NE(l, nullptr);
        // Indicators started by the lever and custom lamps stay dark without ignition, so it is on
        // by default; tests of the other case switch it off themselves.
        Lights_SetIgnition(l, 1);
    }
    void TearDown() override
    {
        Lights_Delete(l);
        // inf is still null here in tests that never create one.
        InfoDestroy(inf);
        SimCore.Time = 0;
        Log_Reset();
    }
    /* steps at t = k * dt for k in [k0, k1), calling check(t) after each step */
    template <class F>
    void run(int k0, int k1, double dt, F check)
    {
        for (int k = k0; k < k1; k++) {
            // Time is computed from k, not summed up, so rounding does not accumulate and a run
            // starting at the previous k1 continues without a gap.
            SimCore.Time = k * dt;
            Lights_Calc(l);
            Lights_CalcMask(l);
            check(SimCore.Time);
        }
    }

    tLights* l = nullptr;
    tInfo* inf = nullptr;
};

/* The blink value a lever or hazard started at t0 shows at t: lit in the first 0.65 s of every
 * 1.3 s period. Samples near a switching instant are skipped by the callers. */
int blink(double t, double t0)
{
    // 2 is lit and 1 is the dark half of a running blink; 0 is left for not blinking. t must not
    // be before t0, since fmod keeps the sign and a negative phase would count as lit. Example: t
    // = 2.0, t0 = 1.0 gives phase 1.0, so 1.
    return std::fmod(t - t0, 1.3) < 0.65 ? 2 : 1;
}

bool nearEdge(double t, double t0)
{
    // The modulus is half a period, so switching on and switching off are both caught, within 2
    // ms. Example: t = 1.299, t0 = 0 gives 0.649 and is skipped.
    const double ph = std::fmod(t - t0 + 1e-9, 0.65);
    return ph < 0.002 || ph > 0.648;
}

TEST_F(Lights, SwitchesLightTheirLampsAndTheMaskHasTheirBits)
{
    struct Case {
        int main, high, fogF, fogR, ignition, indicator;
        uint32_t bm;
    } cases[] = {
        {2, 1, 0, 0, 1, 0, 0x3},
        {3, 0, 0, 0, 1, 0, 0x1},
        {0, 2, 0, 0, 1, 0, 0x6},
        {1, 0, 0, 0, 1, 0, 0x18},
        {0, 0, 1, 1, 1, 0, 0x4 | 0x80 | 0x100 | 0x200},
        /* ignition off: only the parking light of the side the lever points to */
        {2, 1, 1, 1, 0, 1, 0x8},
        {2, 1, 1, 1, 0, -2, 0x10},
        {2, 1, 1, 1, 0, 0, 0},
    };
    // Every row sets all six switches, so nothing carries over from the row before.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "main " << c.main << " ignition " << c.ignition);
        Lights_SetMainLight(l, c.main);
        Lights_SetHighBeam(l, c.high);
        Lights_SetFogFront(l, c.fogF);
        Lights_SetFogRear(l, c.fogR);
        Lights_SetIgnition(l, c.ignition);
        Lights_SetIndicator(l, c.indicator);
        Lights_Calc(l);
        Lights_CalcMask(l);
        EXPECT_EQ(l->bm, c.bm);
        EXPECT_EQ(l->IndL + l->IndR, 0);   /* the lever alone blinks nothing with the ignition off */
    }
    /* brake and reverse come from the owner and survive a step */
    Lights_SetBrake(l, 1);
    Lights_SetReverse(l, 1);
    // The last row left the ignition off, the lever at 0 and the mask at 0, so these two bits must
    // appear alone.
    Lights_Calc(l);
    Lights_CalcMask(l);
    EXPECT_EQ(l->bm, 0x400u | 0x800u);
}

TEST_F(Lights, AnIndicatorBlinksAtLeastThreePeriods)
{
    Lights_SetIndicator(l, 1);
    const double dt = 0.001;
    run(0, 500, dt, [&](double) {});
    // Released at 0.5 s, within the first lit phase; blinking must still go on until 3 * 1.3 = 3.9
    // s.
    Lights_SetIndicator(l, 0);
    int lastLit = -1;
    run(500, 6000, dt, [&](double t) {
        EXPECT_EQ(l->IndR, 0);
        if (t > 3.902) {
            EXPECT_EQ(l->IndL, 0) << t;
        } else if (t < 3.898 && !nearEdge(t, 0)) {
            EXPECT_EQ(l->IndL, blink(t, 0)) << t;
            EXPECT_EQ((l->bm & 0x20) != 0, blink(t, 0) == 2) << t;
        }
        // Nonzero includes the dark half (1), so this finds the end of the third period at 3.9 s,
        // not the end of its lit half at 3.25 s.
        if (l->IndL)
            lastLit = static_cast<int>(std::lround(t / dt));
    });
    EXPECT_NEAR(lastLit * dt, 3.9, 0.0015);
}

TEST_F(Lights, LeverToTheOtherSideRestartsThePeriodThere)
{
    Lights_SetIndicator(l, 1);
    run(0, 1000, 0.001, [](double) {});   /* left, in its dark phase at 0.999 s */
    EXPECT_EQ(l->IndL, 1);
    Lights_SetIndicator(l, -1);
    // The right side starts lit at 1.0 s with its own phase. The left side goes to 0 at once, so
    // the three-period minimum does not hold against a change of side.
    run(1000, 3000, 0.001, [&](double t) {
        EXPECT_EQ(l->IndL, 0) << t;
        if (!nearEdge(t, 1.0)) {
            EXPECT_EQ(l->IndR, blink(t, 1.0)) << t;
        }
    });
}

TEST_F(Lights, HazardBlinksBothSidesAlsoWithTheIgnitionOff)
{
    Lights_SetIgnition(l, 0);
    Lights_SetHazard(l, 1);
    run(0, 2000, 0.001, [&](double t) {
        if (!nearEdge(t, 0)) {
            EXPECT_EQ(l->IndL, blink(t, 0)) << t;
            EXPECT_EQ(l->IndR, blink(t, 0)) << t;
        }
    });
    /* hazard off with the lever at 0 stops at once, no minimum periods */
    Lights_SetIgnition(l, 1);
    // With the ignition back on, the zeros below can't be put down to missing ignition.
    Lights_SetHazard(l, 0);
    SimCore.Time = 2.0;
    Lights_Calc(l);
    EXPECT_EQ(l->IndL + l->IndR, 0);
    EXPECT_EQ(l->BlinkState, 0);
}

TEST_F(Lights, CustomLampsPlayTheirPatternAndTakeTheHighBits)
{
    inf = InfoCreate();
    for (int n = 0; n < 5; n++)
        InfoSetString(inf, (std::string("Obj.Lights.Custom.") + std::to_string(n)).c_str(), "0.2 0.5");
    Lights_ReadCustom(l, inf, "Obj.");
    // Five keys are present, but a record takes at most four lamps.
    EXPECT_EQ(Lights_GetNCustom(l), 4);

    Lights_SetCustom(l, 0, 1);
    Lights_SetCustom(l, 3, 7);   /* clamped to 1 */
    EXPECT_EQ(Lights_GetCustom(l, 3), 1);
    run(0, 1200, 0.001, [&](double t) {
        // The pattern's numbers are switching times, not durations: dark until 0.2 s, lit until
        // 0.5 s, then again from the start. Example: t = 0.8 gives phase 0.3, which is lit.
        const double ph = std::fmod(t, 0.5);
        if (ph > 0.001 && ph < 0.199) {
            EXPECT_EQ(l->Custom[0].Lamp, 0) << t;
        }
        if (ph > 0.201 && ph < 0.499) {
            EXPECT_EQ(l->Custom[0].Lamp, 1) << t;
        }
        EXPECT_EQ(l->Custom[1].Lamp, 0);
        // Lamps 0 and 3 started together with the same pattern, so lamp 0 predicts both of their
        // bits; the other two top bits stay clear.
        EXPECT_EQ(l->bm & 0xF0000000u, l->Custom[0].Lamp ? 0x90000000u : 0u) << t;
    });
    /* switched off: stops and clears; ignition off: dark */
    Lights_SetCustom(l, 0, 0);
    SimCore.Time = 1.3;
    Lights_Calc(l);
    EXPECT_EQ(l->Custom[0].Running, 0);
    EXPECT_EQ(l->Custom[0].Index, 0);
    // At 1.3 s the phase is 0.3, where lamp 3 would be lit, so its darkness comes from the
    // ignition alone.
    Lights_SetIgnition(l, 0);
    Lights_Calc(l);
    EXPECT_EQ(l->Custom[3].Lamp, 0);
    EXPECT_EQ(l->Custom[3].Running, 0);
}

TEST_F(Lights, CustomListEndsAtAMissingOrShortKey)
{
    inf = InfoCreate();
    InfoSetString(inf, "Lights.Custom.0", "0.1 0.2 0.3");
    InfoSetString(inf, "Lights.Custom.1", "0.4");
    InfoSetString(inf, "Lights.Custom.2", "0.1 0.2");
    Lights_ReadCustom(l, inf, "");
    // Key 1 has a single time and ends the list, so key 2 is not taken although it is well formed.
    ASSERT_EQ(Lights_GetNCustom(l), 1);
    EXPECT_EQ(l->Custom[0].nTimes, 3);
    EXPECT_EQ(l->Custom[0].Times[2], 0.3);

    /* a gap ends the list; reading again replaces the lamps */
    tInfo* gap = InfoCreate();
    InfoSetString(gap, "Lights.Custom.1", "0.1 0.2");
    Lights_ReadCustom(l, gap, "");
    EXPECT_EQ(Lights_GetNCustom(l), 0);
    InfoDestroy(gap);
}

TEST_F(Lights, SettersClampToTheFieldsRange)
{
    struct Case {
        void (*set)(tLights*, int);
        int (*get)(const tLights*);
        int in, out;
    } cases[] = {
        {Lights_SetIndicator, Lights_GetIndicator, 5, 2},   {Lights_SetIndicator, Lights_GetIndicator, -9, -2},
        {Lights_SetMainLight, Lights_GetMainLight, -1, 0},  {Lights_SetMainLight, Lights_GetMainLight, 3, 3},
        {Lights_SetHighBeam, Lights_GetHighBeam, 4, 2},     {Lights_SetHazard, Lights_GetHazard, 2, 1},
        {Lights_SetIndL, Lights_GetIndL, 3, 2},             {Lights_SetIndR, Lights_GetIndR, -1, 0},
        {Lights_SetBrake, Lights_GetBrake, 5, 1},           {Lights_SetFogRearLamp, Lights_GetFogRearLamp, 2, 1},
    };
    for (const Case& c : cases) {
        c.set(l, c.in);
        EXPECT_EQ(c.get(l), c.out) << c.in;
    }
    /* custom lamps outside the list */
    Lights_SetCustom(l, 0, 1);
    // No list was read in this test, so even index 0 is outside it; -1 tells that apart from a
    // lamp that is off, which reads 0.
    EXPECT_EQ(Lights_GetCustom(l, 0), -1);
    EXPECT_EQ(Lights_GetCustom(l, -1), -1);
    /* a missing record */
    Lights_SetIndicator(nullptr, 1);
    EXPECT_EQ(Lights_Calc(nullptr), 0);
    EXPECT_EQ(Lights_CalcMask(nullptr), 0);
}

TEST_F(Lights, QuantitiesPointIntoTheRecordOrTheDummy)
{
    DDict_Init();
    inf = InfoCreate();
    InfoSetString(inf, "T.Lights.Custom.0", "1 2");
    // Read before Lights_DeclCustom, so that there is a custom lamp to declare.
    Lights_ReadCustom(l, inf, "T.");
    Lights_DeclSwitches(l, "T.", 0, DVA_DM);
    Lights_DeclCustom(l, "T.", 0, DVA_DM);
    Lights_DeclBrakeReverse(l, "T.", 0, DVA_DM);
    Lights_DeclMask(l, "T.", 0, DVA_DM);
    // The only declaration with 1 as third argument: its names must exist but lead to a dummy, not
    // to the record's lamp fields.
    Lights_DeclLamps(l, "U.", 1, DVA_VC);

    int type = 0;
    EXPECT_EQ(DDictLookup("T.Lights.Indicator", &type, nullptr, nullptr), &l->Indicator);
    EXPECT_EQ(DDictLookup("T.Lights.HighBeam", &type, nullptr, nullptr), &l->HighBeam);
    EXPECT_EQ(DDictLookup("T.Lights.Custom.0", &type, nullptr, nullptr), &l->Custom[0].Lamp);
    EXPECT_EQ(DDictLookup("T.Lights.Brake", &type, nullptr, nullptr), &l->Brake);
    EXPECT_EQ(DDictLookup("T.Lights.bm", &type, nullptr, nullptr), &l->bm);
    EXPECT_EQ(type, DDT_UInt);
    void* dummy = DDictLookup("U.Lights.HighBeam", &type, nullptr, nullptr);
    ASSERT_NE(dummy, nullptr);
    EXPECT_NE(dummy, &l->HighBeamLamp);
    const tDDictEntry* ind = DDictFind("T.Lights.Indicator");
    ASSERT_NE(ind, nullptr);
    // Five states from -2 cover -2 to 2, the same range Lights_SetIndicator clamps to.
    EXPECT_EQ(ind->nStates, 5);
    EXPECT_EQ(ind->FirstState, -2);
    // The entries hold addresses inside the record, so the dictionary is emptied before TearDown
    // deletes it.
    DDict_Cleanup();
}

} // namespace
