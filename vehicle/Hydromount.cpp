/*
 * Hydromount force element (see Mount.h): reading and checking its characteristics, the step
 * with its spectral amplitude estimate and fluid sub-steps, and the analysis tables shared by
 * all hydromounts.
 *
 * Shared tables: built for the step size of the first creation and kept while any hydromount
 * lives (counted by liveCount); the deletion of the last one releases them and forgets the
 * sub-step rate, so the next test run reads the rate again and builds for its own step size.
 * A failed creation releases them only when no other hydromount lives. Only the start and end
 * threads write them; the steps read them without locks.
 */
#include "vehicle/HydromountInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "numerics/LinMap.h"
#include "params/InfoAccess.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

using cplx = std::complex<double>;
constexpr double Pi = 3.141592653589793;
constexpr int NFft = 128;
constexpr int NTwiddle = 520;
constexpr int MaxShortBin = NFft / 2 - 1;   /* the last stage's halves hold bins up to 63 */

struct tShared {
    int OSRate = 0;                 /* sub-steps per call; 0 until read */
    bool built = false;
    tHydromountSizes sz{};
    std::vector<double> hannShort2; /* twice the Hann window of N2 points */
    std::vector<double> hannLong2;  /* of N1 points */
    std::array<int, NFft> inMap{};  /* buffer entry -> short-window sample */
    std::array<cplx, NTwiddle> twiddle{};
    std::vector<double> longCos;    /* the long-spectrum table, (binHi + 1) rows of N1 entries, */
    std::vector<double> longSin;    /* real and imaginary parts apart so the sums vectorize */
};

tShared shared;
int liveCount = 0;

int ceilInt(double x)
{
    return (int)std::ceil(x);
}

void releaseShared(void)
{
    shared = tShared{};
}

void buildShared(double dt)
{
    tHydromountSizes& s = shared.sz;
    s.D1 = ceilInt(0.05 / dt);
    s.T1 = s.D1 * dt;
    s.N1 = ceilInt(2 / s.T1) + 1;
    s.L = s.D1 * (s.N1 - 1) + 1;
    s.D2 = ceilInt(0.0078125 / dt);
    s.T2 = s.D2 * dt;
    s.N2 = ceilInt(0.25 / s.T2) + 1;
    s.nShort = ceilInt(50 * 128 * s.T2);
    s.bin4 = (int)(4 * 128 * s.T2);
    s.binLo = ceilInt(0.3 * 64 * s.T1);
    s.binHi = ceilInt(5 * 64 * s.T1);
    s.M = 1 << ceilInt(std::log2((double)s.N2));
    s.P = NFft / s.M;

    auto hann2 = [](int n) {
        std::vector<double> w(n);
        for (int j = 0; j < n; j++)
            w[j] = 2 * 0.5 * (1 - std::cos(2 * Pi * j / n));
        return w;
    };
    shared.hannShort2 = hann2(s.N2);
    shared.hannLong2 = hann2(s.N1);

    std::vector<int> rev(s.M);
    for (int i = 0; i < s.M; i++)
        rev[i] = i;
    for (int i = 0, j = 0; i < s.M - 1; i++) {
        if (i < j)
            std::swap(rev[i], rev[j]);
        int k = s.M >> 1;
        while (k <= j) {
            j -= k;
            k >>= 1;
        }
        j += k;
    }
    for (int p = 0; p < NFft; p++)
        shared.inMap[p] = rev[p / s.P];

    for (int st = 1, h = 1; st <= 7; st++, h <<= 1) {
        const cplx step = std::polar(1.0, -Pi / h);
        cplx t = 1.0;
        for (int k = 0; k < h; k++, t *= step)
            shared.twiddle[st * h + k] = t;
    }

    /* exp(-i pi / 32) to the power r k, reduced to one turn first. */
    shared.longCos.assign((size_t)(s.binHi + 1) * s.N1, 0.0);
    shared.longSin.assign((size_t)(s.binHi + 1) * s.N1, 0.0);
    for (int r = 0; r <= s.binHi; r++)
        for (int k = 0; k < s.N1; k++) {
            const cplx e = std::polar(1.0, -Pi * ((r * k) % 64) / 32);
            shared.longCos[(size_t)r * s.N1 + k] = e.real();
            shared.longSin[(size_t)r * s.N1 + k] = e.imag();
        }
    shared.built = true;
}

/* a b without the library's care for infinities (its call costs more than the product). */
inline cplx mul(const cplx& a, const cplx& b)
{
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

/* The amplitude (m) of the deflection history of hm, from the windows just gathered. */
double estimateAmplitude(tHydromount* hm)
{
    const tHydromountSizes& s = shared.sz;
    cplx* buf = hm->Spec.data();
    for (int p = 0; p < NFft; p++)
        buf[p] = hm->ShortWin[shared.inMap[p]];
    /* The input map already holds the stages below half-length P for zero-padded data. */
    for (int st = 1, h = 1; h <= 32; st++, h <<= 1) {
        if (h < s.P)
            continue;
        const cplx* tw = &shared.twiddle[st * h];
        for (int i = 0; i < NFft; i += 2 * h)
            for (int k = 0; k < h; k++) {
                const cplx t = mul(tw[k], buf[i + h + k]);
                buf[i + h + k] = buf[i + k] - t;
                buf[i + k] += t;
            }
    }
    const cplx* tw7 = &shared.twiddle[7 * 64];
    const int last = std::min(s.nShort, MaxShortBin);
    double best2 = 0;
    for (int i = 1; i <= last; i++) {
        const double m2 = std::norm(buf[i] + mul(tw7[i], buf[64 + i]));
        if (m2 > best2) {
            best2 = m2;
            hm->PeakBin = i;
        }
    }
    const int pk = hm->PeakBin;
    hm->PeakMag = pk >= 1 && pk <= last ? std::abs(buf[pk] + mul(tw7[pk], buf[64 + pk])) : 0.0;

    if (hm->PeakBin > s.bin4)
        return 2 * hm->PeakMag / s.N2;
    best2 = 0;
    for (int r = s.binLo; r <= s.binHi; r++) {
        const double* ec = &shared.longCos[(size_t)r * s.N1];
        const double* es = &shared.longSin[(size_t)r * s.N1];
        const double* q = hm->LongWin.data();
        /* Four partial sums each: one chain of additions would wait on itself every term. */
        double re[4] = {}, im[4] = {};
        int k = 0;
        for (; k + 4 <= s.N1; k += 4)
            for (int j = 0; j < 4; j++) {
                re[j] += q[k + j] * ec[k + j];
                im[j] += q[k + j] * es[k + j];
            }
        for (; k < s.N1; k++) {
            re[0] += q[k] * ec[k];
            im[0] += q[k] * es[k];
        }
        const double sr = (re[0] + re[1]) + (re[2] + re[3]);
        const double si = (im[0] + im[1]) + (im[2] + im[3]);
        best2 = std::max(best2, sr * sr + si * si);
    }
    return 2 * std::sqrt(best2) / s.N1;
}

struct tKindCode {
    const char* name;
    int code;
};
constexpr tKindCode KindCodes[] = {
    {"NonlinAdiguna_NoDecoupler", 101},
    {"NonlinAdiguna_Decoupler", 102},
};

void allocFailed(const char* prefix)
{
    LogErrF(EC_Init, "%s: Memory allocation failed for component %s", "Hydromount", prefix);
}

/* Checks and converts the dynamic table in place; 0, or -1 after the message of the first
 * failing row. */
int convertDynamic(tHydromount* hm, const std::string& key)
{
    const int n = hm->nDynRows;
    double* amp = hm->DynData.data();
    double* f = amp + n;
    double* K = amp + 2 * n;
    double* phi = amp + 3 * n;
    const char* k = key.c_str();
    for (int r = 0; r < n; r++) {
        amp[r] *= 0.001;
        if (amp[r] < 0) {
            LogErrF(EC_Init, "Characteristic '%s' with negative amplitude", k);
            return -1;
        }
        if (r > 0 && amp[r] < amp[r - 1] - 1e-5) {
            LogErrF(EC_Init, "Characteristic '%s' with decreasing amplitude values", k);
            return -1;
        }
        if (f[r] < 0) {
            LogErrF(EC_Init, "Characteristic '%s' with negative frequency", k);
            return -1;
        }
        if (K[r] < 0) {
            LogErrF(EC_Init, "Characteristic '%s' with negative dynamic stiffness", k);
            return -1;
        }
        if (phi[r] < 0) {
            LogErrF(EC_Init, "Characteristic '%s' with negative phase angle", k);
            return -1;
        }
        if (phi[r] > 180) {
            LogErrF(EC_Init, "Characteristic '%s' with phase angle > 180\xB0", k);
            return -1;
        }
        if (r > 0 && !(amp[r] > amp[r - 1] + 1e-5) && f[r] < f[r - 1]) {
            LogErrF(EC_Init, "Characteristic '%s' with decreasing frequency values", k);
            return -1;
        }
        K[r] *= hm->Amplify * 1000.0;
        phi[r] *= 0.017453292;
    }
    return 0;
}

/* Amplitude groups of the converted table; -1 after the message when one is too small for the
 * fits (three unknowns need at least three rows). */
int splitGroups(tHydromount* hm, const std::string& key)
{
    const double* amp = hm->DynData.data();
    for (int r = 0; r < hm->nDynRows; r++) {
        if (r == 0 || amp[r] > amp[r - 1] + 1e-5) {
            hm->GroupFirst.push_back(r);
            hm->GroupRows.push_back(0);
            hm->GroupAmp.push_back(amp[r]);
        }
        hm->GroupRows.back()++;
    }
    hm->nGroups = (int)hm->GroupFirst.size();
    for (int g = 0; g < hm->nGroups; g++)
        if (hm->GroupRows[g] < 3) {
            LogErrF(EC_Init, "Characteristic '%s' with fewer than 3 frequencies at amplitude %g mm",
                     key.c_str(), hm->GroupAmp[g] * 1000.0);
            return -1;
        }
    hm->AmpMax = *std::max_element(hm->GroupAmp.begin(), hm->GroupAmp.end());
    hm->AmpMin = *std::min_element(hm->GroupAmp.begin(), hm->GroupAmp.end());
    return 0;
}

/* The creation's steps after the record exists; 0, or -1 after the message. */
int build(tHydromount* hm, tInfo* inf, const char* prefix, double preload)
{
    const std::string pre = std::string(prefix) + ".Hydromount";

    const char* kind = iGetStringDef(inf, (pre + ".Kind").c_str(), "Quasilinear");
    for (const tKindCode& kc : KindCodes)
        if (kind != nullptr && std::strcmp(kind, kc.name) == 0)
            hm->Kind = kc.code;
    hm->Preload = iGetDoubleDef(inf, (pre + ".Static.Preload").c_str(), preload);

    if (shared.OSRate == 0) {
        shared.OSRate = iGetIntDef(inf, "Eng.Frc.Hydromount.OSRate", 1);
        if (shared.OSRate < 1) {
            shared.OSRate = 1;
            Log("Eng.Frc.Hydromount.OSRate > 0 required. Value is set to %d\n", shared.OSRate);
        }
    }
    hm->Amplify = iGetDouble(inf, (pre + ".Amplify").c_str());
    double thresholdFac = iGetDoubleDef(inf, (pre + ".thresholdFac").c_str(), 0.1);
    if (thresholdFac > 1.0 || thresholdFac < 0.0) {
        thresholdFac = 0.1;
        Log("%s: 0.0 <= thresholdFac <= 1.0 required. Value is set to %.2f\n", pre.c_str(),
            thresholdFac);
    }

    const std::string statKey = pre + ".Static.Data";
    int rows = 0;
    std::unique_ptr<float, decltype(&std::free)> st(iGetTableFloat(inf, statKey.c_str(), 2, &rows),
                                                    &std::free);
    if (!st) {
        LogErrF(EC_Init, "Missing characteristic '%s'", statKey.c_str());
        return -1;
    }
    float* force = st.get() + rows;
    for (int r = 0; r < rows; r++)
        force[r] = (float)(force[r] * hm->Amplify);
    hm->StaticMap = rows > 0 ? LinMap_NewFlt(st.get(), force, rows, 0) : nullptr;
    if (hm->StaticMap == nullptr) {
        LogErrF(EC_Init, "Can't initalize characteristic '%s'", statKey.c_str());
        return -1;
    }
    if (LinMap_EvalSlope(hm->StaticMap, 0.0) < 0.0) {
        LogErrF(EC_Init, "Characteristic '%s' with negative stiffness", statKey.c_str());
        return -1;
    }
    hm->xPre = LinMap_EvalInverse(hm->StaticMap, hm->Preload);

    const std::string dynKey = pre + ".Dynamic.Data";
    std::unique_ptr<double, decltype(&std::free)> dyn(
        iGetTableDef(inf, dynKey.c_str(), nullptr, 4, &rows), &std::free);
    /* No rows gives nothing to identify: refused like a missing table. */
    if (!dyn || rows <= 0) {
        allocFailed(prefix);
        return -1;
    }
    hm->nDynRows = rows;
    hm->DynData.assign(dyn.get(), dyn.get() + 4 * (size_t)rows);
    if (convertDynamic(hm, dynKey) != 0 || splitGroups(hm, dynKey) != 0)
        return -1;

    const int rv = Hydromount_Identify(hm, dynKey.c_str(), thresholdFac);
    if (rv == -2)
        allocFailed(prefix);
    if (rv != 0)
        return -1;

    if (!shared.built) {
        /* The analysis sizes divide by the step size. */
        if (!(SimCore.DeltaT > 0)) {
            LogErrF(EC_Init, "%s: step size %g s not usable for component %s", "Hydromount",
                    SimCore.DeltaT, prefix);
            return -1;
        }
        buildShared(SimCore.DeltaT);
    }
    hm->Hist.assign(shared.sz.L, 0.0);
    return 0;
}

} // namespace

tHydromount::~tHydromount()
{
    for (LinMap* m : {StaticMap, k1Map, c1Map, IMap, RMap, RdMap, CMap})
        LinMap_Delete(m);
}

tHydromount* Hydromount_New(tInfo* inf, const char* prefix, double preload)
{
    std::unique_ptr<tHydromount> hm;
    int rv = -1;
    try {
        hm = std::make_unique<tHydromount>();
        rv = build(hm.get(), inf, prefix, preload);
    } catch (const std::bad_alloc&) {
        allocFailed(prefix);
    }
    if (rv != 0) {
        hm.reset();
        if (liveCount == 0)
            releaseShared();
        return nullptr;
    }
    liveCount++;
    return hm.release();
}

void Hydromount_Reset(tHydromount* hm)
{
    if (hm == nullptr)
        return;
    hm->z = hm->u = hm->Mean = 0;
    hm->HistIdx = 0;
    std::fill(hm->Hist.begin(), hm->Hist.end(), 0.0);
}

void Hydromount_Delete(tHydromount* hm)
{
    if (hm == nullptr)
        return;
    delete hm;
    if (--liveCount <= 0) {
        liveCount = 0;
        releaseShared();
    }
}

double Hydromount_CalcFrc(tHydromount* hm, double x, double v, double dt)
{
    const tHydromountSizes& s = shared.sz;
    double* ring = hm->Hist.data();
    const int L = s.L;
    const int w = hm->HistIdx;
    hm->Mean = hm->Mean - ring[w] / L + x / L;
    ring[w] = x;

    for (int j = 0, i = w; j < s.N2; j++) {
        hm->ShortWin[j] = (ring[i] - hm->Mean) * shared.hannShort2[j];
        i += s.D2;
        while (i >= L)
            i -= L;
    }
    for (int j = s.N2; j < s.M; j++)
        hm->ShortWin[j] = 0;
    for (int j = 0, i = w; j < s.N1; j++) {
        hm->LongWin[j] = (ring[i] - hm->Mean) * shared.hannLong2[j];
        i += s.D1;
        while (i >= L)
            i -= L;
    }
    hm->HistIdx = w > 0 ? w - 1 : L - 1;

    double a = estimateAmplitude(hm);
    a = std::min(a, hm->AmpMax);
    a = std::max(a, hm->AmpMin);
    hm->Amp = a;

    const double k1 = LinMap_Eval(hm->k1Map, a);
    const double c1 = LinMap_Eval(hm->c1Map, a);
    const double I = LinMap_Eval(hm->IMap, a);
    const double R = LinMap_Eval(hm->RMap, a);
    const double Rd = LinMap_Eval(hm->RdMap, a);
    const double C = LinMap_Eval(hm->CMap, a);

    const int n = shared.OSRate;
    const double h = n > 1 ? dt / n : dt;
    const bool quasiStatic = hm->allInertiaFree || (!hm->allWithInertia && I <= hm->inertiaThreshold);
    for (int k = 0; k < n; k++) {
        const double p = C * (x - hm->z);
        if (quasiStatic)
            hm->u = p / R;
        else
            hm->u = hm->u + h * (p - R * hm->u) / I;
        hm->z = hm->z + h * (hm->u + p / Rd);
    }

    hm->FrcStatic = LinMap_Eval(hm->StaticMap, hm->xPre - hm->Mean);
    hm->FrcDyn = C * (hm->z - x) - k1 * (x - hm->Mean) - c1 * v;
    hm->Frc = hm->FrcStatic + hm->FrcDyn;
    return hm->Frc;
}

tHydromountSizes Hydromount_GetSizes(void)
{
    return shared.sz;
}

int Hydromount_LiveCount(void)
{
    return liveCount;
}
