#include "traffic/Lights.h"

#include "core/SimCore.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

namespace {

/* The fields a step writes or reads, as the quantities and the mask show them. */
void expectSame(const tLights& a, const tLights& b, int k)
{
    EXPECT_EQ(std::memcmp(&a, &b, offsetof(tLights, Custom)), 0) << "step " << k;
    EXPECT_EQ(a.BlinkState, b.BlinkState) << "step " << k;
    EXPECT_EQ(std::memcmp(&a.BlinkStart, &b.BlinkStart, sizeof a.BlinkStart), 0) << "step " << k;
    EXPECT_EQ(a.bm, b.bm) << "step " << k;
    for (int n = 0; n < a.nCustom; n++)
        EXPECT_EQ(a.Custom[n].Lamp, b.Custom[n].Lamp) << "step " << k << " custom " << n;
}

void addCustom(tLights* l)
{
    l->Custom = static_cast<tLightsCustom*>(std::calloc(1, sizeof(tLightsCustom)));
    l->Custom[0].Times = static_cast<double*>(std::calloc(2, sizeof(double)));
    l->Custom[0].Times[0] = 0.2;
    l->Custom[0].Times[1] = 0.5;
    l->Custom[0].nTimes = 2;
    l->nCustom = 1;
}

} // namespace

/* The traffic's one-call step gives the two calls' values in every step: while nothing changes,
 * after a switch, brake or lever changes between steps, after a lamp or the mask written from
 * outside (direct variable access), while blinking and after it, parked with the lever set, and
 * with a custom lamp, whose pattern runs on the time alone. */
TEST(LightsStep, GivesTheTwoCallsValuesInEveryStep)
{
    struct Change {
        int at;
        std::function<void(tLights*)> set;
    };
    const Change changes[] = {
        {10, [](tLights* l) { Lights_SetBrake(l, 1); }},
        {20, [](tLights* l) { Lights_SetBrake(l, 0); }},
        {30, [](tLights* l) { l->LowBeam = 1; }},   /* written from outside */
        {40, [](tLights* l) { l->bm = 0xff; }},
        {50, [](tLights* l) { Lights_SetMainLight(l, 2); }},
        {60, [](tLights* l) { Lights_SetIndicator(l, 1); }},
        {70, [](tLights* l) { Lights_SetIndicator(l, 0); }},   /* blinks three periods on */
        {5000, [](tLights* l) { Lights_SetHazard(l, 1); }},
        {5100, [](tLights* l) { Lights_SetHazard(l, 0); }},
        {6000, [](tLights* l) { Lights_SetIgnition(l, 0); }},
        {6010, [](tLights* l) { Lights_SetIndicator(l, -1); }},   /* the parking light only */
        {6020, [](tLights* l) { Lights_SetIndicator(l, 0); }},
        {6030, [](tLights* l) { Lights_SetIgnition(l, 1); }},
        {6040, [](tLights* l) { Lights_SetReverse(l, 1); }},
    };
    for (bool custom : {false, true}) {
        SCOPED_TRACE(custom ? "with a custom lamp" : "without custom lamps");
        tLights* one = Lights_New("one");
        tLights* two = Lights_New("two");
        ASSERT_TRUE(one && two);
        for (tLights* l : {one, two}) {
            Lights_SetIgnition(l, 1);
            if (custom) {
                addCustom(l);
                Lights_SetCustom(l, 0, 1);
            }
        }
        size_t next = 0;
        for (int k = 0; k < 7000; k++) {
            SimCore.Time = k * 0.001;
            for (; next < std::size(changes) && changes[next].at == k; next++) {
                changes[next].set(one);
                changes[next].set(two);
            }
            Lights_Step(one);
            Lights_Calc(two);
            Lights_CalcMask(two);
            expectSame(*one, *two, k);
            if (::testing::Test::HasFailure())
                break;
        }
        EXPECT_NE(two->bm & LIGHTS_BM_Reverse, 0u);
        Lights_Delete(one);
        Lights_Delete(two);
    }
    SimCore.Time = 0;
}
