/*
 * The vehicle's data set for the coupling of simulation instances: copies the ego vehicle's
 * state from Vehicle into the element the coupling sends to its partners, at the element's
 * fixed byte offsets (host order), followed by the body frames of the trailers the element counts
 * (the trailer elements of absent trailers keep their bytes).
 *
 * Runs in the main thread, inside the coupling's output phase.
 */
#include "cosim/SimNet.h"

#include "vehicle/Trailer.h"
#include "records/VehicleRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

enum : size_t {
    OFS_REFOFFSET = 432,   /* 3 doubles: reference-point offset in body axes */
    OFS_TRAILER1 = 460,    /* element of the first trailer */
    OFS_NTRAILER = 468,    /* int: trailers of the partner's combination */
    OFS_TRAILER2 = 616,    /* element of the second trailer */
    OFS_TR_T = 12,         /* within a trailer element: Fr1 position, angles, velocity, */
    OFS_TR_R = 36,         /* angle rates and acceleration, 3 doubles each */
    OFS_TR_V = 60,
    OFS_TR_RV = 84,
    OFS_TR_A = 108,
    OFS_POS = 784,         /* 3 doubles */
    OFS_R_ZYX = 808,
    OFS_V_0 = 832,
    OFS_RV_ZYX = 856,
    OFS_A_0 = 880,
    OFS_RA_ZYX = 904,
    OFS_OMEGA_ALPHA = 928, /* omega_0, then alpha_0 */
    OFS_STEERANG = 976,
    OFS_STEERTRQ = 984,
    OFS_V = 992,
    OFS_YAW = 1000,
    OFS_YAWRATE = 1008,
    OFS_YAWACC = 1016,
    OFS_ROLL = 1024,
    OFS_PITCH = 1032,
    OFS_SROAD = 1040,
    OFS_TROAD = 1048,
    OFS_GCS_ELEV = 1056,
    OFS_GCS_LAT = 1064,
    OFS_GCS_LONG = 1072,
    OFS_REFSWITCH = 1084   /* byte: 1 = use the reference-point offset */
};
static_assert(OFS_REFSWITCH < sizeof(tSimNet_VhclData), "the switch lies inside the element");
static_assert(OFS_GCS_LONG + sizeof(double) <= OFS_REFSWITCH, "the vehicle values end before it");
static_assert(OFS_TRAILER2 + OFS_TR_A + 3 * sizeof(double) <= OFS_POS,
              "the trailer elements end before the vehicle values");

void put(tSimNet_VhclData* el, size_t ofs, const double* v, size_t n)
{
    std::memcpy(el->Bytes + ofs, v, n * sizeof(double));
}

void put(tSimNet_VhclData* el, size_t ofs, double v)
{
    put(el, ofs, &v, 1);
}

void putTrailer(tSimNet_VhclData* el, size_t ofs, const tTrailer& t)
{
    put(el, ofs + OFS_TR_T, t.Fr1.t, 3);
    put(el, ofs + OFS_TR_R, t.Fr1.r, 3);
    put(el, ofs + OFS_TR_V, t.Fr1.v, 3);
    put(el, ofs + OFS_TR_RV, t.Fr1.rv, 3);
    put(el, ofs + OFS_TR_A, t.Fr1.a, 3);
}

} // namespace

void SimNet_DataSet_Vhcl_KS_BV(tSimNet_VhclData* el)
{
    if (!el)
        return;
    const tVehicle& v = Vehicle;
    const tBodyFrame& fr = v.Fr1;

    double pos[3] = {fr.t_0[0], fr.t_0[1], fr.t_0[2]};
    if (el->Bytes[OFS_REFSWITCH] == 1) {
        double o[3];
        std::memcpy(o, el->Bytes + OFS_REFOFFSET, sizeof o);
        const double* R = fr.Tr2Fr0;   /* row-major, body axes to Fr0 */
        for (int i = 0; i < 3; ++i)
            pos[i] += R[3 * i] * o[0] + R[3 * i + 1] * o[1] + R[3 * i + 2] * o[2];
    }
    put(el, OFS_POS, pos, 3);
    put(el, OFS_R_ZYX, fr.r_zyx, 3);
    put(el, OFS_V_0, fr.v_0, 3);
    put(el, OFS_RV_ZYX, fr.rv_zyx, 3);
    put(el, OFS_A_0, fr.a_0, 3);
    put(el, OFS_RA_ZYX, fr.ra_zyx, 3);
    put(el, OFS_OMEGA_ALPHA, fr.omega_0, 3);
    put(el, OFS_OMEGA_ALPHA + 3 * sizeof(double), fr.alpha_0, 3);
    put(el, OFS_STEERANG, v.Steer.Ang);
    put(el, OFS_STEERTRQ, v.Steer.Trq);
    put(el, OFS_V, v.v);
    put(el, OFS_YAW, v.Yaw);
    put(el, OFS_YAWRATE, v.YawRate);
    put(el, OFS_YAWACC, v.YawAcc);
    put(el, OFS_ROLL, v.Roll);
    put(el, OFS_PITCH, v.Pitch);
    put(el, OFS_SROAD, v.sRoad);
    put(el, OFS_TROAD, v.tRoad);
    put(el, OFS_GCS_ELEV, v.PoI_GCS_Elev);
    put(el, OFS_GCS_LAT, v.PoI_GCS_Lat);
    put(el, OFS_GCS_LONG, v.PoI_GCS_Long);

    int32_t nTrailer;
    std::memcpy(&nTrailer, el->Bytes + OFS_NTRAILER, sizeof nTrailer);
    if (nTrailer >= 1)
        putTrailer(el, OFS_TRAILER1, Trailer);
    if (nTrailer >= 2)
        putTrailer(el, OFS_TRAILER2, Trailer2);
}
