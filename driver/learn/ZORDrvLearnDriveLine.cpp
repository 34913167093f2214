/*
 * Engine torque and power of the full-throttle run, net of the drive line.
 *
 * At full throttle in gear g the drive force at the wheels, M k with k = i_gear i_diff / r_wheel,
 * accelerates the car and the rotating parts and overcomes the driving resistance:
 *
 *     M k = (m + J k^2) ax + F0 + F2 v^2
 *
 * M is the engine torque net of the drive line's losses, J the rotating inertia seen at the engine
 * (engine, clutch and gearbox input, the efficiency in it), F0 the rolling and F2 v^2 the air
 * resistance. ax m / k alone, the torque the recorded maxima take, leaves out both: about a tenth
 * of the torque in second gear and most of it near the top speed.
 *
 * The driver knows m, the ratios and the wheel radius, not J, F0 and F2. They come from the gears
 * themselves: the engine gives the same M at the same engine speed in every gear, so the samples
 * of two gears in one engine-speed cell differ only by the terms J, F0 and F2 act through. With
 * the cell's unknown M taken out (each cell's values less their mean over its gears) the three
 * follow from one linear least-squares fit, none of them negative. The inertias of the wheels and
 * of the drive line behind the gearbox act like mass and cannot be told apart from it; they stay
 * out (about 2 % of the torque of a car).
 *
 * Samples are summed per gear and cell during the run (no allocation); the fit runs once, when
 * the top gear is finished.
 */
#include "driver/learn/ZORDrvLearn.h"

#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvLog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr double kCell = 10.0;       /* rad/s, width of an engine-speed cell */
constexpr int kMinSamples = 5;       /* a cell's gear counts from this many samples */

/* k = i_gear i_diff / r_wheel of gear g, 0 when a ratio or the radius is missing. */
double gearK(const tZORDrvInst* inst, int g)
{
    const auto& L = inst->Lod;
    if (g < 0 || g >= ZORDrv_nGearW || L.rWheelW <= 0)
        return 0;
    const double k = L.iFGearW[g] * L.iDiffW / L.rWheelW;
    return k > 0 ? k : 0;
}

struct Mean {
    double ax, vx, nEng;
};

bool cellMean(const tZORDrvLearn& B, int g, int c, Mean* out)
{
    const int n = B.DriveCells.n[g][c];
    if (n < kMinSamples)
        return false;
    out->ax = B.DriveCells.ax[g][c] / n;
    out->vx = B.DriveCells.vx[g][c] / n;
    out->nEng = B.DriveCells.nEng[g][c] / n;
    return true;
}

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

/* Solves the normal equations of the chosen unknowns (mask bit i = unknown i) by elimination
 * with pivoting on the diagonally scaled matrix; false when they are singular. */
bool solveSubset(const Mat3& A, const Vec3& b, unsigned mask, Vec3* x)
{
    int idx[3], m = 0;
    for (int i = 0; i < 3; ++i)
        if (mask & (1u << i)) {
            if (A[i][i] <= 0)
                return false;
            idx[m++] = i;
        }
    double M[3][4] = {};
    double s[3];
    for (int r = 0; r < m; ++r)
        s[r] = 1 / std::sqrt(A[idx[r]][idx[r]]);
    for (int r = 0; r < m; ++r) {
        for (int c = 0; c < m; ++c)
            M[r][c] = A[idx[r]][idx[c]] * s[r] * s[c];
        M[r][m] = b[idx[r]] * s[r];
    }
    for (int c = 0; c < m; ++c) {
        int p = c;
        for (int r = c + 1; r < m; ++r)
            if (std::fabs(M[r][c]) > std::fabs(M[p][c]))
                p = r;
        if (std::fabs(M[p][c]) < 1e-10)
            return false;
        std::swap(M[p], M[c]);
        for (int r = 0; r < m; ++r) {
            if (r == c)
                continue;
            const double f = M[r][c] / M[c][c];
            for (int k = c; k <= m; ++k)
                M[r][k] -= f * M[c][k];
        }
    }
    *x = Vec3{};
    for (int r = 0; r < m; ++r)
        (*x)[idx[r]] = M[r][m] / M[r][r] * s[r];
    return true;
}

} // namespace

void ZORDrv_LearnDriveReset(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    std::memset(&B.DriveCells, 0, sizeof B.DriveCells);
    B.DriveJ = B.DriveF0 = B.DriveF2 = 0;
}

void ZORDrv_LearnDriveSample(tZORDrvInst* inst, int g)
{
    if (g < 1 || g >= ZORDrv_nPwrGear || !(inst->nEng >= 0))
        return;
    const double cell = inst->nEng / kCell;
    if (!(cell < (double)ZORDrv_nDriveCell))
        return;
    const int c = (int)cell;
    auto& D = inst->LearnBlk.DriveCells;
    ++D.n[g][c];
    D.ax[g][c] += (float)inst->ax_l;
    D.vx[g][c] += (float)inst->vx_l;
    D.nEng[g][c] += (float)inst->nEng;
}

int ZORDrv_LearnDriveFit(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    auto& Ln = inst->Learn;
    const double m = inst->Vehicle.Mass;
    const int nG = std::clamp((int)B.nGears, 0, (int)ZORDrv_nPwrGear - 1);
    if (m <= 0 || nG < 2)
        return 0;

    /* normal equations of (J, F0, F2) over the cells two or more gears share */
    Mat3 A{};
    Vec3 b{};
    double yy = 0;
    int shared = 0;
    for (int c = 0; c < ZORDrv_nDriveCell; ++c) {
        double y[ZORDrv_nPwrGear], x[ZORDrv_nPwrGear][3];
        int cnt = 0;
        for (int g = 1; g <= nG; ++g) {
            Mean s;
            const double k = gearK(inst, g);
            if (k <= 0 || !cellMean(B, g, c, &s))
                continue;
            y[cnt] = m * s.ax / k;
            x[cnt][0] = k * s.ax;
            x[cnt][1] = 1 / k;
            x[cnt][2] = s.vx * s.vx / k;
            ++cnt;
        }
        if (cnt < 2)
            continue;
        ++shared;
        double ym = 0, xm[3] = {};
        for (int i = 0; i < cnt; ++i) {
            ym += y[i] / cnt;
            for (int j = 0; j < 3; ++j)
                xm[j] += x[i][j] / cnt;
        }
        for (int i = 0; i < cnt; ++i) {
            const double yc = y[i] - ym;
            const double xc[3] = {x[i][0] - xm[0], x[i][1] - xm[1], x[i][2] - xm[2]};
            yy += yc * yc;
            for (int j = 0; j < 3; ++j) {
                b[j] -= xc[j] * yc;
                for (int l = 0; l < 3; ++l)
                    A[j][l] += xc[j] * xc[l];
            }
        }
    }
    if (shared == 0)
        return 0;

    /* the best fit with no unknown negative: every choice of unknowns held at 0 */
    Vec3 best{};
    double bestRss = yy;
    for (unsigned mask = 1; mask < 8; ++mask) {
        Vec3 t;
        if (!solveSubset(A, b, mask, &t) || t[0] < 0 || t[1] < 0 || t[2] < 0)
            continue;
        double rss = yy;
        for (int j = 0; j < 3; ++j) {
            rss -= 2 * t[j] * b[j];
            for (int l = 0; l < 3; ++l)
                rss += t[j] * A[j][l] * t[l];
        }
        if (rss < bestRss) {
            bestRss = rss;
            best = t;
        }
    }
    B.DriveJ = best[0];
    B.DriveF0 = best[1];
    B.DriveF2 = best[2];

    for (int g = 1; g <= nG; ++g) {
        const double k = gearK(inst, g);
        if (k <= 0)
            continue;
        double Mx = -1, nM = 0, Px = -1, nP = 0;
        for (int c = 0; c < ZORDrv_nDriveCell; ++c) {
            Mean s;
            if (!cellMean(B, g, c, &s))
                continue;
            const double M = ((m + B.DriveJ * k * k) * s.ax + B.DriveF0 + B.DriveF2 * s.vx * s.vx) / k;
            const double P = M * s.nEng;
            if (M > Mx) {
                Mx = M;
                nM = s.nEng;
            }
            if (P > Px) {
                Px = P;
                nP = s.nEng;
            }
        }
        if (Mx < 0)
            continue;
        Ln.Engine_TrqMax[g] = Mx;
        Ln.Engine_nTrqMax[g] = nM;
        Ln.Engine_PwrMax[g] = Px;
        Ln.Engine_nPwrMax[g] = nP;
    }
    if (inst->OperatingMode == 1001)
        ZORDrv_Log(10,
                   "LearnProc (t=%f): drive line: inertia at the engine %f kgm^2, resistance %f N + %f Ns^2/m^2 v^2 "
                   "(%d engine speeds shared by two or more gears)\n",
                   inst->Time, B.DriveJ, B.DriveF0, B.DriveF2, shared);
    return 1;
}
