/*
 * Inside the hydromount: the parameter identification of one amplitude group and the sizes of
 * the analysis tables shared by all hydromounts. For the hydromount's own files and its tests.
 */
#ifndef KS_VEHICLE_HYDROMOUNTINT_H
#define KS_VEHICLE_HYDROMOUNTINT_H

#include "vehicle/Mount.h"

/* The rows of one amplitude group, in non-decreasing frequency. */
struct tHydromountGroup {
    const double* f;      /* Hz */
    const double* K;      /* N/m, dynamic stiffness magnitude */
    const double* phi;    /* rad, phase of the force against the deflection */
    int    n;
    double K0;            /* N/m, stiffness of the first (lowest-frequency) row */
};

/* K(s) = (K0 + a1 s + a2 s^2 + a3 s^3) / (d0 + b1 s + b2 s^2); missing terms are 0, d0 is 1. */
struct tHydromountFit {
    double a3, a2, a1, K0, b2, b1, d0;
};

/* The six lumped parameters of one amplitude, held in single precision. */
struct tHydromountParams {
    float k1;   /* N/m */
    float c1;   /* N s/m */
    float I;
    float R;
    float Rd;
    float C;    /* N/m */
};

/* Row weights: a inside the rows between the stiffness minimum and maximum, outside 1 before
 * the phase minimum and b from there on (b for every outside row below 6 rows); sum 1. */
void   Hydromount_FitWeights(const tHydromountGroup* g, double a, double b, double* w);
/* Weighted five-coefficient fit (a3, a2, a1, b2, b1). 0, or -1 (out untouched) when the normal
 * equations are singular. */
int    Hydromount_FitRational(const tHydromountGroup* g, const double* w, int n,
                              tHydromountFit* out);
/* Weighted sum of squared equation errors of a coefficient set. */
double Hydromount_FitResidual(const tHydromountGroup* g, const double* w,
                              const tHydromountFit* fit);
/* Decoupler resistance that raises the summed squared equation error by 1 percent. */
double Hydromount_DecouplerRes(int withInertia, const tHydromountGroup* g,
                               const tHydromountFit* fit, const tHydromountParams* p);
/* Parameters of all groups of hm (its table and groups filled), the maps, flags and
 * inertiaThreshold. 0; -1 after an error naming dynKey; -2 when a map can't be allocated
 * (not reported). */
int    Hydromount_Identify(tHydromount* hm, const char* dynKey, double thresholdFac);

/* Sizes of the shared analysis tables, built for one step size. */
struct tHydromountSizes {
    int D1, N1, L, D2, N2, nShort, bin4, binLo, binHi, M, P;
    double T1, T2;   /* s */
};
/* The sizes of the tables in use; all zero while no hydromount exists. */
tHydromountSizes Hydromount_GetSizes(void);
/* Number of live hydromounts. */
int Hydromount_LiveCount(void);

#endif
