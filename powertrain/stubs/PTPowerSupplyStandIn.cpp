/*
 * Stand-in for the power supply's class glue (class PTPowerSupply, key
 * "PowerTrain.PowerSupply") until the battery and hybrids issue builds it and deletes this file:
 * it answers as the kind "null", that is without a power supply and with every level at 0 V,
 * but keeps the consumer lists the machines register on. The lists are fixed arrays here (room
 * for the ISG and the four traction motors on one level), so nothing is ever allocated.
 *
 * State: powerTrain.PowerSupply (slot and lists), written at New and Delete in the start and end
 * threads and by AddConsumer during the machines' New; the step writes the entries' voltage.
 */
#include "powertrain/stubs/ptStandIn.h"

#include "core/Log.h"

#include <array>

namespace {

constexpr int ConsumersPerLevel = 5;
std::array<std::array<tPTPowerElement, ConsumersPerLevel>, 3> consumerStore;

void clearLists(void)
{
    for (tPTConsumerList& l : powerTrain.PowerSupply.Consumers)
        l = tPTConsumerList{};
}

} // namespace

int PTPowerSupply_New(tInfo*)
{
    PT_SlotClear(&powerTrain.PowerSupply.K);
    clearLists();
    return 0;
}

int PTPowerSupply_Calc(double)
{
    const tPTPowerSupplyIF& IF = PowerTrain.PowerSupplyIF;
    const double voltage[3] = {IF.Voltage_LV, IF.Voltage_HV1, IF.Voltage_HV2};
    for (int lv = 0; lv < 3; lv++) {
        const tPTConsumerList& l = powerTrain.PowerSupply.Consumers[lv];
        for (int k = 0; k < l.n; k++)
            l.Elems[k].Voltage = voltage[lv];
    }
    return 0;
}

void PTPowerSupply_Delete(void)
{
    PT_SlotClear(&powerTrain.PowerSupply.K);
    clearLists();
}

tPTPowerElement* PTPowerSupply_AddConsumer(int level)
{
    if (level < 0 || level > 2)
        return nullptr;
    tPTConsumerList& l = powerTrain.PowerSupply.Consumers[level];
    if (!l.Elems) {
        l.Elems = consumerStore[level].data();
        l.cap = ConsumersPerLevel;
        l.n = 0;
    }
    if (l.n >= l.cap) {
        LogErrF(EC_Init, "%s: Out of memory.", "PowerTrain.PowerSupply");
        return nullptr;
    }
    tPTPowerElement* e = &l.Elems[l.n++];
    *e = tPTPowerElement{};
    return e;
}
