/*
 * Dynamic stiffness test of the engine mount (see Mount.h): one element driven alone through
 * its own force law with a sine deflection, evaluated by a discrete Fourier transform over the
 * last periods, one model-check file per component and amplitude.
 *
 * Runs in the model check, in the test-run start thread, before the start conditions; the
 * files go through the output-quantity writer, which completes each under its name only when
 * it is whole.
 */
#include "vehicle/Mount.h"

#include "base/Log.h"
#include "quantities/ModelCheck.h"
#include "quantities/OutQuant.h"
#include "vehicle/Car.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr double TwoPi = 6.283185307179586;
constexpr double Pi = 3.141592653589793;
constexpr double RadToDeg = 57.29577951;
const char* const CompStr[3] = {"x", "y", "z"};

/* Phase (rad) of the bin of largest magnitude among bins 0 .. K/2; cs and sn hold
 * cos and sin of 2 pi j / K. */
double peakPhase(const double* s, int K, const std::vector<double>& cs, const std::vector<double>& sn)
{
    double bestMag = 0, bestPhase = 0;
    for (int m = 0; m <= K / 2; m++) {
        double re = 0, im = 0;
        for (int k = 0, j = 0; k < K; k++) {
            re += s[k] * cs[j];
            im -= s[k] * sn[j];
            j += m;
            if (j >= K)
                j -= K;
        }
        const double mag = std::hypot(re, im);
        if (mag > bestMag) {
            bestMag = mag;
            bestPhase = std::atan2(im, re);
        }
    }
    return bestPhase;
}

struct tRow {
    double Frequency;     /* Hz */
    double DynStiff;      /* N/mm */
    double PhaseAngle;    /* deg */
};

/* One frequency on el; -1 when the arrays can't be had. */
int runFrequency(tMountFrcEl* el, double f, double A, double dt, int nSim, int nEval, tRow* out,
                 const char* testName)
{
    if (el->Kind == MountFrcEl_Hydromount)
        Hydromount_Reset(el->Hydromount);
    const double T = 1.0 / f;
    const double omega = TwoPi * f;
    const long N = (long)std::ceil(nSim * T / dt) + 1;
    const long K = (long)std::ceil(nEval * T / dt) + 1;

    std::unique_ptr<double[]> defl(new (std::nothrow) double[K]);
    std::unique_ptr<double[]> frc(new (std::nothrow) double[K]);
    std::vector<double> cs, sn;
    try {
        cs.resize(K);
        sn.resize(K);
    } catch (const std::bad_alloc&) {
        defl.reset();
    }
    if (!defl || !frc) {
        LogErrF(EC_Init, "%s: Memory allocation failed", testName);
        return -1;
    }
    for (long j = 0; j < K; j++) {
        cs[j] = std::cos(TwoPi * j / K);
        sn[j] = std::sin(TwoPi * j / K);
    }

    double sumL = 0, sumF = 0, maxF = -1e15, minF = 1e15;
    for (long n = 0; n < N; n++) {
        const double t = n * dt;
        el->l = A * std::sin(omega * t);
        el->v = A * omega * std::cos(omega * t);
        Mount_FrcElCalc(el, el->l, el->v, dt);
        const long k = n - (N - K);
        if (k < 0)
            continue;
        defl[k] = el->l;
        frc[k] = -el->Frc;
        sumL += defl[k];
        sumF += frc[k];
        maxF = std::max(maxF, el->Frc);
        minF = std::min(minF, el->Frc);
    }
    for (long k = 0; k < K; k++) {
        defl[k] -= sumL / K;
        frc[k] -= sumF / K;
    }

    double phX = peakPhase(defl.get(), (int)K, cs, sn);
    double phY = peakPhase(frc.get(), (int)K, cs, sn);
    if (phX < 0)
        phX += 2 * Pi;
    if (phY < 0)
        phY += 2 * Pi;
    double d = phY - phX;
    if (phY < phX)
        d += 2 * Pi;
    out->Frequency = f;
    out->PhaseAngle = d >= Pi ? (d - 2 * Pi) * RadToDeg : d * RadToDeg;
    out->DynStiff = (maxF - minF) * 0.5 / A * 0.001;
    return 0;
}

int rigid(const char* testName)
{
    LogWarnF(EC_Init, "%s: Option has no effect for rigid mounting", testName);
    OutQuant_Init(0);
    ModelCheck_WriteHeader();
    const int rv = ModelCheck_OpenData("DriveUnitMount_rigid");
    return OutQuant_Cleanup() == 0 && rv == 0 ? 0 : -1;
}

} // namespace

int Mount_DynStiffSim(const double* freqs, int nFreqs, const double* amps, int nAmps, double dt,
                      int nSimPeriods, int nEvalPeriods, int pointNo, const int* comps,
                      int nComps, const char* baseName, const char* testName)
{
    tMount& eng = car.Mount[MOUNT_ENG];
    if (!eng.Active)
        return rigid(testName);

    const bool genFrc = eng.JointKind == MountJoint_GenFrc;
    /* The evaluation window is the end of the run, and the sizes divide by dt and f. */
    if (nEvalPeriods < 1 || nEvalPeriods > nSimPeriods) {
        LogErrF(EC_Init, "%s: %d evaluated periods, 1 to %d simulated periods possible", testName,
                nEvalPeriods, nSimPeriods);
        return -1;
    }
    if (!(dt > 0)) {
        LogErrF(EC_Init, "%s: Step size %g s not usable", testName, dt);
        return -1;
    }
    for (int i = 0; i < nFreqs; i++)
        if (!(freqs[i] > 0) || !std::isfinite(freqs[i])) {
            LogErrF(EC_Init, "%s: Frequency %g Hz not usable", testName, freqs[i]);
            return -1;
        }
    if (!genFrc && (pointNo < 0 || pointNo >= eng.JointKind)) {
        LogErrF(EC_Init, "%s: Force element %d not configured (0 to %d)", testName, pointNo,
                eng.JointKind - 1);
        return -1;
    }
    if (genFrc)
        pointNo = 0;

    for (int c = 0; c < nComps && c < 3; c++) {
        if (comps[c] == 0)
            continue;
        tMountFrcEl* el = genFrc ? &eng.GenFrcEl[c].El : &eng.FrcPoint[pointNo].El[c];
        for (int k = 0; k < nAmps; k++) {
            const double A = amps[k] * 0.001;
            tRow row{};
            OutQuant_Init(0);
            OutQuant_DefDouble4(nullptr, "Frequency", "Hz", &row.Frequency);
            OutQuant_DefDouble4(nullptr, "DynStiff_Sim", "N/mm", &row.DynStiff);
            OutQuant_DefDouble4(nullptr, "PhaseAngle_Sim", "", &row.PhaseAngle);
            ModelCheck_WriteHeader();
            OutQuant_AddInfoLine("Amplitude.Value    = %g", amps[k]);
            OutQuant_AddInfoLine("Amplitude.Unit     = %s", "mm");
            OutQuant_AddInfoLine("ForceElement.No = %d", pointNo + 1);
            OutQuant_AddInfoLine("ComponentStr     = %s", CompStr[c]);
            char name[4096];
            std::snprintf(name, sizeof name, "%s_COMP_%02d_AMPL_%02d", baseName, c, k);
            if (ModelCheck_OpenData(name) != 0) {
                OutQuant_Cleanup();
                return -1;
            }
            for (int i = 0; i < nFreqs; i++) {
                if (runFrequency(el, freqs[i], A, dt, nSimPeriods, nEvalPeriods, &row,
                                 testName) != 0) {
                    OutQuant_Cleanup();
                    return -1;
                }
                OutQuant_WriteSample();
            }
            if (OutQuant_Cleanup() != 0)
                return -1;
        }
    }
    return 0;
}
