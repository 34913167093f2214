/*
 * Stick-slip friction element record: creation and deletion. The step function belongs to the
 * vehicle model frame, which alone reads and writes the state fields.
 */
#include "numerics/NumUtil.h"

#include <memory>
#include <new>

StickSlipFric* StickSlipFric_New(double muSlide, double muStatic, double gain)
{
    auto fric = new (std::nothrow) StickSlipFric{};   /* sticking, all state 0 */
    if (fric == nullptr)
        return nullptr;
    fric->muSlide = muSlide;
    fric->muStatic = muStatic;
    fric->muSum = muSlide + muStatic;
    fric->gain = gain;
    return fric;
}

void StickSlipFric_Delete(StickSlipFric* fric)
{
    std::unique_ptr<StickSlipFric> owned(fric);
}
