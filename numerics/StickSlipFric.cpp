/*
 * Stick-slip friction element record: creation and deletion. The step function belongs to the
 * vehicle model frame, which alone reads and writes the state fields.
 */
#include "numerics/NumUtil.h"

#include <memory>
#include <new>

StickSlipFric* StickSlipFric_New(double muSlip, double muStick, double gain)
{
    auto fric = new (std::nothrow) StickSlipFric{};   /* sticking, all state 0 */
    if (fric == nullptr)
        return nullptr;
    fric->muSlip = muSlip;
    fric->muStick = muStick;
    fric->muSum = muSlip + muStick;
    fric->Gain = gain;
    return fric;
}

void StickSlipFric_Delete(StickSlipFric* fric)
{
    std::unique_ptr<StickSlipFric> owned(fric);
}
