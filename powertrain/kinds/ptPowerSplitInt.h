/*
 * The planetary set of the power-split kind: the engine on the carrier (cage), the ISG on the
 * sun, the ring on drive-line input 0 with traction motor 0. c is the ring-to-sun tooth ratio,
 * so the carrier turns at w_c = (c w_r + w_s) / (1 + c). The efficiency is applied by the
 * direction of the power flow: Eta_inv when the sun overruns the carrier, Eta when it lags,
 * blended linearly within 0.1 rad/s so that the step has no jump. Pure functions, any thread.
 */
#ifndef KS_POWERTRAIN_KINDS_PTPOWERSPLITINT_H
#define KS_POWERTRAIN_KINDS_PTPOWERSPLITINT_H

#include <algorithm>

namespace ptpsplit {

struct tPlanetGear {
    double Ratio;           /* c, ring to sun teeth */
    double Eta, Eta_inv;    /* 0.001..1 and its inverse */
    double I_ring, I_sun, I_cage;   /* kgm2 */
    double Trq_CageInert;   /* Nm, engine and carrier inertia torque of the last sub-step */
    double RingRotv;        /* rad/s, ring speed at the last planetary step */
    int    RingKnown;       /* RingRotv holds a speed (not before the first step) */
};

/* The record of the current instance (for the tests). */
const tPlanetGear& state(void);

/* Eta limited to 0.001..1 with its inverse. */
inline void setEta(tPlanetGear& pg, double eta)
{
    pg.Eta = std::clamp(eta, 0.001, 1.0);
    pg.Eta_inv = 1.0 / pg.Eta;
}

/* Efficiency factor for the sun's speed minus the carrier's, dw in rad/s. */
inline double etaFactor(const tPlanetGear& pg, double dw)
{
    if (dw >= 0.1)
        return pg.Eta_inv;
    if (dw <= -0.1)
        return pg.Eta;
    return pg.Eta + (dw + 0.1) * (pg.Eta_inv - pg.Eta) / 0.2;
}

inline double carrierSpeed(double c, double wRing, double wSun)
{
    return (c * wRing + wSun) / (1.0 + c);
}

/* Shares of the carrier's input torque at the ring and at the sun with factor f. */
inline double ringShare(double c, double f)
{
    return f * c / (1.0 + f * c);
}
inline double sunShare(double c, double f)
{
    return 1.0 / (1.0 + f * c);
}

} // namespace ptpsplit

#endif
