/*
 * The wheel names of every vehicle class: constant tables, read from any thread.
 */
#include "records/VehicleRecord.h"

#include "core/SimCore.h"
#include "core/VhclHelpers.h"

#include <cstddef>

namespace {

// The position in the table is the wheel index, so the second rear pair (4, 5) comes before the
// second front pair (6, 7).
constexpr const char* carWheelNames[] = {"FL", "FR", "RL", "RR", "RL2", "RR2", "FL2", "FR2"};
constexpr const char* trailerWheelNames[] = {"FL", "FR", "RL", "RR", "ML", "MR"};
constexpr const char* mcycleWheelNames[] = {"F", "R"};

template <size_t N>
const char* nameAt(const char* const (&names)[N], int idx)
{
    // N is taken from the array, so the limit follows the table's length; an index outside it,
    // negative included, yields an empty string, never NULL.
    return idx >= 0 && idx < static_cast<int>(N) ? names[idx] : "";
}

} // namespace

const char* Vehicle_WheelNameByClass(int vhclClass, int idx)
{
    switch (vhclClass) {
    case VhclClass_MCycle:
        return nameAt(mcycleWheelNames, idx);
    case VhclClass_Trailer:
    case VhclClass_Trailer2:
        return nameAt(trailerWheelNames, idx);
    // Trucks, generic vehicles and unknown class values also end up here.
    default:
        return nameAt(carWheelNames, idx);
    }
}

const char* Vehicle_WheelName(int idx)
{
    return Vehicle_WheelNameByClass(SimCore.VhclClass, idx);
}

const char* Trailer_WheelName(int idx)
{
    // Independent of SimCore.VhclClass, unlike Vehicle_WheelName.
    return nameAt(trailerWheelNames, idx);
}
