/*
 * Radar signal model: antenna gain, the RCS seen from the sensor (aspect average over the class
 * map, fluctuation, occlusion, group mean), the radar equation, noise and ground clutter, the
 * detection probability, the dynamic property and the existence counter. The clutter map is
 * built once per test run in the first simulated cycle.
 */
#include "sensors/radar/radarInt.h"

#include "base/Log.h"
#include "numerics/LinMap.h"
#include "sensors/Surrounding.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// (4 pi)^3 of the radar equation.
constexpr double FourPiCubed = 1984.4017075391882;

double toSquareMetres(const tRCSMap* m, double v)
{
    // A map value of 20 means 100 m^2 for type 1 and 10 m^2 for type 2.
    return m->Type == 1 ? std::pow(10.0, v / 10) : m->Type == 2 ? std::pow(10.0, v / 20) : v;
}

double clutterAt(const tRadarSensorPriv* p, double r)
{
    /* no map: no clutter (10^(C/10) = 0) */
    return p->ClutterMap ? LinMap_Eval(p->ClutterMap, r) : -HUGE_VAL;
}

} // namespace

// The radar equation in dB, with the result in dBW: the 30 turns dBm into dBW, the gain counts for
// sending and receiving, and doubling the distance costs 12 dB. dist must be above 0.
double Radar_Power(const tRadarSensor* s, const tRadarSensorPriv* p, double gain, double rcs, double dist,
                   double atmLoss)
{
    return s->TransmitPower - 30 + 10 * std::log10(p->Lambda * p->Lambda / FourPiCubed) + 2 * gain + rcs -
           s->SystemLosses - 40 * std::log10(dist) + atmLoss;
}

double Radar_ProbDetect(double threshold, double snr)
{
    // The probability is 0.5 where the root equals the threshold: for a threshold of 3 that is a
    // linear ratio of 18, or 12.6 dB.
    return 0.5 * std::erfc(threshold - std::sqrt(std::pow(10.0, snr / 10) / 2));
}

double Radar_MapToDb(const tRCSMap* m, double aspect)
{
    const double v = LinMap_Eval(m->Map, aspect);
    return m->Type == 1 ? v : m->Type == 2 ? v / 2 : 10 * std::log10(v);
}

// Samples the map from aMin to aMax in steps of the azimuth accuracy, sums the samples in m^2 per
// resolution cell and returns a median-like value of the cells in dB. The map must exist.
double Radar_AspectAvg(const tRadarSensor* s, tRadarSensorPriv* p, const tRCSMap* m, double aMin, double aMax)
{
    double b = aMax - aMin;
    double dir = 1;
    // More than half a turn means that the range crosses +-pi; the shorter arc is walked downwards
    // instead. From -3.0 to 3.0 that is 0.28 rad, not 6.
    if (b > M_PI) {
        b = 2 * M_PI - b;
        dir = -1;
    }
    const double acc = s->AccuracyAzimuth;
    const int d = static_cast<int>(b / acc) + 1;
    int n = static_cast<int>(b / s->ResolutionAzimuth) + 1;
    // Keeps at least five samples in a cell: 51 samples over 4 cells are 12 each, so n becomes 10.
    // The clamp then keeps n within AspectBuf.
    if (d / n > 5)
        n = d / 5;
    n = std::clamp(n, 1, p->nAspectBuf);
    double* cell = p->AspectBuf;
    double angle = aMin - dir * acc;
    for (int c = 0; c < n; c++) {
        // The first d % n cells take one sample more, so none is lost: 51 samples in 10 cells make
        // one cell of 6 and nine of 5.
        const int e = d / n + (c < d % n ? 1 : 0);
        double sum = 0;
        for (int j = 1; j <= e; j++) {
            angle += dir * acc;
            if (angle < -M_PI)
                angle += 2 * M_PI;
            // A raised-cosine window whose ends stay above 0: five samples weigh 0.25, 0.75, 1,
            // 0.75 and 0.25.
            const double w = (1 - std::cos(2 * M_PI * j / (e + 1))) / 2;
            sum += w * toSquareMetres(m, LinMap_Eval(m->Map, angle));
        }
        cell[c] = sum;
    }
    double v;
    if (n <= 4) {
        std::sort(cell, cell + n);
        v = n % 2 ? cell[n / 2] : (cell[n / 2 - 1] + cell[n / 2]) / 2;
    } else {
        double* q = cell + (n - 5) / 2;
        std::sort(q, q + 4);
        v = (q[1] + q[2]) / 2;
    }
    return 10 * std::log10(v);
}

// Tabulates ground clutter in dB over distance, every 0.5 m. The old map is deleted first, so a
// repeated call does not leak. Returning 0 without a map is valid: clutterAt then yields no
// clutter.
int Radar_ClutterMap(tRadarSensor* s, tRadarSensorPriv* p)
{
    LinMap_Delete(p->ClutterMap);
    p->ClutterMap = nullptr;
    const double lam = p->Lambda;
    /* below about 75 GHz the clutter model has no angle, and no range means nothing to cover:
     * both leave the sensor without clutter */
    if (lam >= 0.004 || !(s->Range_max > 0))
        return 0;
    // The check above keeps the argument below 1, where asin is defined.
    const double theta0 = std::asin(lam / 0.004);
    const double h = s->Mount.pos[2];
    const double r0 = s->Range_max < 1 ? s->Range_max / 10 : 1;
    std::vector<float> x, y;
    const size_t n = static_cast<size_t>(std::max(0.0, (s->Range_max - 1) * 2)) + 2;
    x.reserve(n);
    y.reserve(n);
    for (int k = 0;; k++) {
        const double r = r0 + 0.5 * k;
        if (r > s->Range_max)
            break;
        /* a sensor mounted higher than the distance looks straight down */
        const double psi = std::asin(std::clamp(h / r, -1.0, 1.0));
        // The ground reflects -52.5 dB at grazing incidence and approaches -17.5 dB as psi grows.
        const double sigma0 = std::pow(10.0, (-35 * std::exp(-psi * 3.506557897319982 / theta0) - 17.5) / 10);
        const double g = s->GainMap ? LinMap2D_Eval(s->GainMap, psi, 0) : 0;
        const double G = std::pow(10.0, g / 10);
        // The lit ground patch grows with r, which cancels one power of the radar equation's r^4
        // and leaves r^3.
        const double c = lam * lam * sigma0 * s->ResolutionDistance * s->ResolutionAzimuth *
                         std::pow(10.0, s->TransmitPower / 10) * G * G / std::pow(4 * M_PI * r, 3);
        x.push_back(static_cast<float>(r));
        y.push_back(static_cast<float>(10 * std::log10(c)));
    }
    if (!x.empty())
        p->ClutterMap = LinMap_NewFlt(x.data(), y.data(), static_cast<int32_t>(x.size()), 1);
    if (p->ClutterMap == nullptr) {
        const float xr = static_cast<float>(s->Range_max), yr = 0;
        p->ClutterMap = LinMap_NewFlt(&xr, &yr, 1, 1);
    }
    if (p->ClutterMap == nullptr) {
        LogErrF(EC_Init, "RadarSensor: Failed to allocate memory");
        return -1;
    }
    return 0;
}

// Gives the head the mean cross-section of its group, formed in m^2 because dB values cannot be
// averaged directly: 10 dB and 0 dB give 5.5 m^2, or 7.4 dB. Members keep their own value.
void Radar_GroupRcs(tRadarSensorPriv* p)
{
    for (int c = 0; c < p->nCand; c++) {
        tRadarObj* o = p->ObjList[c];
        if (!o->Visible || o->Meas.GroupId != o->ItemIdx || o->NextInGroup == nullptr)
            continue;
        double sum = 0;
        int n = 0;
        for (const tRadarObj* q = o; q; q = q->NextInGroup, n++)
            sum += std::pow(10.0, q->Meas.RCS / 10);
        o->Meas.RCS = 10 * std::log10(sum) - 10 * std::log10(n);
    }
}

// Runs in separate passes because the group mean needs the working RCS of all members, and the
// power needs the group mean. HistOf is read by list index, so this must precede the sort in
// Radar_Tracks.
void Radar_Signal(tRadarSensor* s, tRadarSensorPriv* p)
{
    const tSurrounding* a = s->Surr;
    /* Meas.RCS carries the working RCS until its average replaces it */
    for (int c = 0; c < p->nCand; c++) {
        tRadarObj* o = p->ObjList[c];
        if (!o->Visible)
            continue;
        o->Gain = s->GainMap ? LinMap2D_Eval(s->GainMap, o->Centre.El, o->Centre.Az) : 0;
        const int cls = a->Objs[o->ItemIdx].RCSClass;
        double rcs = cls < 0 ? 0 : Radar_AspectAvg(s, p, &RCSMaps[o->RcsClass], o->AspectMin, o->AspectMax);
        /* an exponential cross-section of mean 1; u of 0 would give minus infinity */
        double u;
        do
            u = Radar_Uniform();
        while (u >= 1 || u <= 0);
        rcs += 10 * std::log10(-std::log(1 - u));
        // The hidden share is the product of both directions: 0.5 and 0.5 leave 0.75, a loss of
        // 2.5 dB. The floor below keeps the logarithm finite for a fully hidden object.
        double x = 1 - o->OccAz * o->OccEl;
        if (std::fabs(x) < 1e-9)
            x = 1e-9;
        rcs += 20 * std::log10(x);
        o->Meas.RCS = rcs;
    }
    Radar_GroupRcs(p);
    for (int c = 0; c < p->nCand; c++) {
        tRadarObj* o = p->ObjList[c];
        tRadarHist* h = p->HistOf[c];
        if (!o->Visible)
            continue;
        o->AtmLoss = -s->Attenuation * o->Meas.Dist * 0.002;
        const double P = Radar_Power(s, p, o->Gain, o->Meas.RCS, o->Meas.Dist, o->AtmLoss);
        o->Meas.SignalStrength = Radar_MovAvg(&h->S[RadarSm_Signal], P, o->Meas.ObjId);
        const double C = clutterAt(p, o->TrueDist);
        // Noise and clutter add as powers, not in dB: two equal levels give 3 dB more.
        const double ntot = 10 * std::log10(std::pow(10.0, s->NoisePower / 10) + std::pow(10.0, C / 10));
        o->Meas.SNR = o->Meas.SignalStrength - ntot;
        // The rise of clutter above the noise is taken off before averaging; from here on Meas.RCS
        // is the smoothed value.
        o->Meas.RCS = Radar_MovAvg(&h->S[RadarSm_RCS], o->Meas.RCS - (ntot - s->NoisePower), o->Meas.ObjId);
    }
    for (int c = 0; c < p->nCand; c++) {
        tRadarObj* o = p->ObjList[c];
        // An object out of sight gets 0 here, so Radar_Existence can count it down.
        o->Meas.ProbDetect = o->Visible ? Radar_ProbDetect(s->DetectThreshold, o->Meas.SNR) : 0;
    }
    const double* vS = s->Mount.Vel_0;
    /* A standing sensor's velocity is numerical jitter, whose sign says nothing: below the same
       0.1 m/s that makes an object "moving", every moving object counts as oncoming. */
    const bool standing = std::sqrt(vS[0] * vS[0] + vS[1] * vS[1]) <= 0.1;
    for (int c = 0; c < p->nCand; c++) {
        tRadarObj* o = p->ObjList[c];
        if (!o->Visible)
            continue;
        const tSurroundingObj& it = a->Objs[o->ItemIdx];
        if (it.Kind == 0) {
            o->Meas.DynProp = 1;
            continue;
        }
        if (o->Meas.DynProp == 0)
            o->Meas.DynProp = 1;
        const double* v = it.Vel;
        if (std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) > 0.1)
            o->Meas.DynProp = !standing && vS[0] * v[0] + vS[1] * v[1] > 0 ? 3 : 4;
        else if (o->Meas.DynProp != 1)
            o->Meas.DynProp = 2;
    }
}

// Counts detections up to 7 and misses down to 0, where Radar_Tracks drops the object. From 7 it
// outlasts six misses and goes with the seventh. A new object, MeasStat 1, falls to 0 at its first
// miss.
void Radar_Existence(tRadarSensor* s, tRadarSensorPriv* p)
{
    for (int c = 0; c < p->nCand; c++) {
        tRadarObjOut& m = p->ObjList[c]->Meas;
        const int old = m.ProbExist;
        if (m.ProbDetect > s->ProbDetectMin) {
            m.ProbExist = old < -1 ? 0 : std::min(old + 1, 7);
        } else {
            m.ProbExist = old > 8 ? 7 : std::max(old - 1, 0);
            if (m.MeasStat == 1)
                m.ProbExist = 0;
        }
    }
}
