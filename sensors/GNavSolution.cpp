/*
 * Receiver solution of the satellite navigation sensor: dilution of precision of the channel
 * satellites and an unweighted iterated least-squares fix of position and clock from their
 * pseudo-ranges, started from the Earth's centre at every update. Called at the end of each
 * update (main thread); works on fixed-size arrays only.
 */
#include "numerics/NumSolve.h"
#include "sensors/gnavInt.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

/* (H^T H)^-1 of n rows of 4 into D. */
void NormalInverse(const double (*H)[4], int n, double D[16])
{
    // N starts at zero because the products are summed into it row by row. The result is
    // symmetric, so D can be read by rows or by columns.
    double N[16] = {};
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                N[4 * i + j] += H[k][i] * H[k][j];
    int perm[8];
    Num_InvertMat(4, N, D, perm);
}

} // namespace

void GNav_ReceiverSolution(double t0, double time)
{
    tGNavSensor& gs = GNavSensor;
    tGNavSensorPriv& gp = gnavSensor;
    // Channels 1 to n are read below, so they must be filled without gaps. With 18 satellites in
    // direct view n is 16.
    int n = gs.SatNoDirectView < GNAV_NCHANNEL ? gs.SatNoDirectView : GNAV_NCHANNEL;
    // Three coordinates and the clock are four unknowns, so fewer than four satellites skip
    // everything up to the differences at the end, and the dilution values and the last fix stay
    // as they were.
    if (n > 3) {
        double G[GNAV_NCHANNEL][4];
        for (int k = 0; k < n; ++k) {
            const tGNavSat& s = gs.Sat[gs.Channel[k + 1].PRN];
            double el = s.elev * 0.017453292, az = s.azim * 0.017453292;
            // Rows are east, north, up: elevation 0 and azimuth 90 give (1, 0, 0). Q[0], Q[5] and
            // Q[10] therefore belong to east, north and up, and Q[15] to the clock.
            G[k][0] = std::cos(el) * std::sin(az);
            G[k][1] = std::cos(el) * std::cos(az);
            G[k][2] = std::sin(el);
            G[k][3] = 1;
        }
        double Q[16];
        NormalInverse(G, n, Q);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                gs.SolMat[3 * i + j] = Q[4 * i + j];
        gs.XDOP = std::sqrt(Q[0]);
        gs.YDOP = std::sqrt(Q[5]);
        /* the x-y term is a covariance and may be negative: its root keeps the sign, so a
         * result never holds a not-a-number for a geometry that merely correlates x and y */
        gs.XYDOP = std::copysign(std::sqrt(std::fabs(Q[1])), Q[1]);
        gs.HDOP = std::sqrt(Q[0] + Q[5]);
        gs.VDOP = std::sqrt(Q[10]);
        gs.PDOP = std::sqrt(Q[0] + Q[5] + Q[10]);
        gs.TDOP = std::sqrt(Q[15]);
        gs.GDOP = std::sqrt(Q[0] + Q[5] + Q[10] + Q[15]);

        // A poor geometry still publishes its dilution values but gets no fix. A not-a-number
        // fails this comparison as well.
        if (gs.GDOP <= 20) {
            // F scales the relativistic clock term e * sqrtA * sin(Ek) and is in s/sqrt(m), about
            // -4.44e-10.
            const double c = WGS84.c, F = -2.0 * std::sqrt(WGS84.GM) / (c * c);
            double x[3] = {0, 0, 0}, b = 0;
            double D[16] = {};
            for (int pass = 0; pass < 11; ++pass) {
                double H[GNAV_NCHANNEL][4], r[GNAV_NCHANNEL];
                for (int k = 0; k < n; ++k) {
                    int p = gs.Channel[k + 1].PRN;
                    const tGNavSat& s = gs.Sat[p];
                    const tGNavEphemeris& e = gp.Slot[p].Eph;
                    double PR = s.PseudoRange;
                    double T = t0 + time + (gs.ClockError - b) / c + PR / c;
                    double tk = T - e.toe;
                    // Takes the time from ephemeris to the nearer side of the week change: T = 100
                    // and toe = 604000 give -603900, which becomes 900 s.
                    while (tk > 302400.0)
                        tk -= 604800.0;
                    while (tk < -302400.0)
                        tk += 604800.0;
                    // Mean motion from Kepler's third law: sqrtA cubed is the semi-major axis to
                    // the power 1.5. The eccentric anomaly that follows serves only the
                    // relativistic term.
                    double nm = std::sqrt(WGS84.GM) / (e.sqrtA * e.sqrtA * e.sqrtA) + e.delta_n;
                    double Ek = GNav_Kepler(e.M_0 + nm * tk, e.e, 1e-8);
                    double dtc = T - e.tocSec;
                    double S = e.a0 + e.a1 * dtc + e.a2 * dtc * dtc + F * e.e * e.sqrtA * std::sin(Ek);
                    // Adding the satellite clock offset as a length leaves range plus receiver
                    // clock error, which is what rho + b models.
                    double U = PR + c * S;
                    if (gp.IonoModelOn)
                        U -= s.ionoError;
                    if (gp.TropoModelOn)
                        U -= s.tropoError;
                    double d[3] = {s.PosECEF[0] - x[0], s.PosECEF[1] - x[1], s.PosECEF[2] - x[2]};
                    double rho = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                    r[k] = U - (rho + b);
                    // The derivative of the range by the receiver's position is the negative unit
                    // vector to the satellite. b is in metres, so its column is 1.
                    H[k][0] = -d[0] / rho;
                    H[k][1] = -d[1] / rho;
                    H[k][2] = -d[2] / rho;
                    H[k][3] = 1;
                }
                NormalInverse(H, n, D);
                double Htr[4] = {};
                for (int k = 0; k < n; ++k)
                    for (int i = 0; i < 4; ++i)
                        Htr[i] += H[k][i] * r[k];
                double dl[4] = {};
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j)
                        dl[i] += D[4 * i + j] * Htr[j];
                x[0] += dl[0];
                x[1] += dl[1];
                x[2] += dl[2];
                b += dl[3];
                // The squared step includes the clock, so the passes end below about 0.3 mm. The
                // step has already been added by then.
                if (dl[0] * dl[0] + dl[1] * dl[1] + dl[2] * dl[2] + dl[3] * dl[3] < 1e-7)
                    break;
            }
            // Here the diagonal elements themselves are squared, unlike in GDOP: 1, 1, 4, 2 give
            // 4.69, where GDOP's formula gives 2.83. D is from the last pass.
            double acc = std::sqrt(D[0] * D[0] + D[5] * D[5] + D[10] * D[10] + D[15] * D[15]);
            if (acc <= 20) {
                std::memcpy(gs.ECEF_fromPsr, x, sizeof x);
                gs.ClockError_fromPsr = b;
                const double a = WGS84.a, be = WGS84.b;
                double p = std::sqrt(x[0] * x[0] + x[1] * x[1]);
                // Closed-form conversion to geodetic latitude by way of the auxiliary angle th,
                // done once without iteration.
                double th = std::atan2(a * x[2], be * p);
                double lon = std::atan2(x[1], x[0]);
                double st = std::sin(th), ct = std::cos(th);
                double lat = std::atan2(x[2] + WGS84.ep2 * be * st * st * st,
                                        p - WGS84.e2 * a * ct * ct * ct);
                double sl = std::sin(lat);
                double N = a / std::sqrt(1.0 - WGS84.e2 * sl * sl);
                gs.LLH_fromPsr[0] = lat;
                gs.LLH_fromPsr[1] = lon;
                gs.LLH_fromPsr[2] = p / std::cos(lat) - N;
            }
        }
    }
    // Runs without a new fix too; the current true position is then compared with the last
    // accepted solution.
    for (int i = 0; i < 3; ++i) {
        gs.ECEF_Delta[i] = gs.ECEF[i] - gs.ECEF_fromPsr[i];
        gs.LLH_Delta[i] = gs.LLH[i] - gs.LLH_fromPsr[i];
    }
    gs.ClockError_Delta = gs.ClockError - gs.ClockError_fromPsr;
}
