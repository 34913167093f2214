/*
 * What the rig measures: per wheel, per axle and for the whole rig, computed from the car after
 * each step, relative quantities from SPMM_staruh, positions from its rig origin. The result
 * files take them through the output-quantity writer, which converts each by its unit; the
 * in-memory logs the derived results are fitted to keep SI values.
 */
#include "vehicle/testrig/testrigInt.h"

#include "quantities/DDict.h"
#include "quantities/OutQuant.h"
#include "tire/Tire.h"
#include "vehicle/Car.h"
#include "vehicle/Vehicle.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double SwingArmMax = 100.0;   /* m, longest reported virtual swing arm */

const char* const WheelPrefix[SPMM_NWHEELS] = {"lf", "rf", "lr", "rr"};

// Wheels are indexed FL, FR, RL, RR, so an even index is a left wheel: 0 and 2 are left, 1 and 3
// are right.
bool isLeft(int i)
{
    return (i & 1) == 0;
}

// M is stored by rows. out must not be the same array as v, because out[0] is written while v is
// still read for the later rows.
void mulMV(const double* M, const double* v, double* out)
{
    for (int r = 0; r < 3; r++)
        out[r] = M[3 * r] * v[0] + M[3 * r + 1] * v[1] + M[3 * r + 2] * v[2];
}

// Hands the writer the addresses of the fields, so later values reach the output without a new
// call, but w must stay where it is while the quantities are declared. The names form a contract
// with the tests: prefix "lf" and "vsal" make "lfvsal", which the roll test logs and fits by that
// text.
void declWheel(tDDictPrefix* p, tSPMMWheel& w)
{
    OutQuant_DefDouble4(p, "steerangle", "deg", &w.steerangle);
    OutQuant_DefDouble4(p, "steer", "deg", &w.steer);
    OutQuant_DefDouble4(p, "cam", "deg", &w.cam);
    OutQuant_DefDouble4(p, "ry", "deg", &w.ry);
    OutQuant_DefDouble4(p, "spin", "deg", &w.spin);
    OutQuant_DefDouble4(p, "wbz", "mm", &w.wbz);
    OutQuant_DefDouble4(p, "tc", "mm", &w.tc);
    OutQuant_DefVecDouble4NoDot(p, "f", "N", w.f);
    OutQuant_DefVecDouble4NoDot(p, "m", "Nm", w.m);
    OutQuant_DefVecDouble4NoDot(p, "wcd", "mm", w.wcd);
    OutQuant_DefVecDouble4NoDot(p, "wc", "mm", w.wc);
    OutQuant_DefVecDouble4NoDot(p, "cp", "mm", w.cp);
    OutQuant_DefVecDouble4NoDot(p, "cpd", "mm", w.cpd);
    OutQuant_DefDouble4(p, "_krch", "mm", &w.krch);
    OutQuant_DefDouble4(p, "vsal", "mm", &w.vsal);
    OutQuant_DefDouble4(p, "vsaa", "deg", &w.vsaa);
    OutQuant_DefDouble4(p, "scrubradius", "mm", &w.scrubradius);
    OutQuant_DefDouble4(p, "cas", "deg", &w.cas);
    OutQuant_DefDouble4(p, "trail", "mm", &w.trail);
    OutQuant_DefDouble4(p, "kpangle", "deg", &w.kpangle);
    OutQuant_DefDouble4(p, "kpoffset", "mm", &w.kpoffset);
    OutQuant_DefVecDouble4NoDot(p, "kpgrd", "mm", w.kpgrd);
    OutQuant_DefDouble4(p, "rch", "mm", &w.rch);
    OutQuant_DefDouble4(p, "_antidive_angle", "deg", &w.antidive_angle);
    OutQuant_DefDouble4(p, "_antisquat_angle", "deg", &w.antisquat_angle);
}

void declAxle(tDDictPrefix* p, tSPMMAxle& a)
{
    OutQuant_DefDouble4(p, "track", "mm", &a.track);
    OutQuant_DefDouble4(p, "steerangle", "deg", &a.steerangle);
    OutQuant_DefDouble4(p, "steerangdiff", "deg", &a.steerangdiff);
    OutQuant_DefDouble4(p, "sroll", "deg", &a.sroll);
    OutQuant_DefDouble4(p, "mx", "Nm", &a.mx);
    OutQuant_DefDouble4(p, "_k_rcy", "mm", &a.krc[1]);
    OutQuant_DefDouble4(p, "_k_rcz", "mm", &a.krc[2]);
    OutQuant_DefDouble4(p, "_rcy", "mm", &a.rc[1]);
    OutQuant_DefDouble4(p, "_rcz", "mm", &a.rc[2]);
}

} // namespace

// Runs once per variation, after OutQuant_Init and before the data file is opened. The addresses
// point into the global SPMM, which the preparation clears in place rather than replacing it.
void SPMM_DeclQuants(void)
{
    tSPMM& S = SPMM;
    OutQuant_DefDouble4(nullptr, "time", "s", &S.time);
    OutQuant_DefDouble4(nullptr, "tbounce", "mm", &S.tbounce);
    OutQuant_DefDouble4(nullptr, "troll", "deg", &S.troll);
    OutQuant_DefDouble4(nullptr, "tpitch", "deg", &S.tpitch);
    OutQuant_DefDouble4(nullptr, "srwtc", "", &S.srwtc);
    OutQuant_DefDouble4(nullptr, "tmx", "Nm", &S.tmx);
    OutQuant_DefDouble4(nullptr, "swa", "deg", &S.swa);
    OutQuant_DefDouble4(nullptr, "swt", "Nm", &S.swt);
    OutQuant_DefDouble4(nullptr, "steeracker", "deg", &S.steeracker);
    OutQuant_DefDouble4(nullptr, "steerratio", "", &S.steerratio);
    OutQuant_DefVecDouble4NoDot(nullptr, "ctf", "N", S.ctf);
    OutQuant_DefVecDouble4NoDot(nullptr, "ctm", "Nm", S.ctm);

    tDDictPrefix* p = DDictPrefixNew("%s", "");
    for (int i = 0; i < SPMM_NWHEELS; i++) {
        DDictPrefixSet(p, "%s", WheelPrefix[i]);
        declWheel(p, S.Wheel[i]);
    }
    for (int a = 0; a < 2; a++) {
        // The prefix turns "mx" into "fmx" and "rmx", the names under which the roll test asks for
        // its logs.
        DDictPrefixSet(p, "%s", a == 0 ? "f" : "r");
        declAxle(p, S.Axle[a]);
    }
    /* the left wheelbase is held with the front axle, the right one with the rear axle */
    OutQuant_DefDouble4(nullptr, "lwbase", "mm", &S.Axle[0].wbase);
    OutQuant_DefDouble4(nullptr, "rwbase", "mm", &S.Axle[1].wbase);
    DDictPrefixDelete(p);
}

// Needs SPMM_staruh of the current variation, so it may run only after SPMM_PrepareVariation has
// taken it. SPMM_CalcRoll and SPMM_CalcSteer call it first and build on its tracks, wheel forces
// and steer angles.
void SPMM_CalcQuants(void)
{
    tSPMM& S = SPMM;
    const tSPMMState& ref = SPMM_staruh;
    const double* O = ref.origin;
    const tBodyFrame& F = car.Fr1;
    S.troll = F.r_zyx[0] - ref.roll;
    S.tpitch = F.r_zyx[1] - ref.pitch;
    S.tbounce = F.t_0[2] - ref.heave;

    // The wheel loop adds to these totals, so they must start from zero in each call.
    for (int k = 0; k < 3; k++)
        S.ctf[k] = S.ctm[k] = 0.0;
    for (int i = 0; i < SPMM_NWHEELS; i++) {
        const tSuspCorner* c = car.Corner[i];
        const tTireIF& IF = car.TireObj[i].IF;
        const auto& r = ref.Wheel[i];
        tSPMMWheel& w = S.Wheel[i];
        w.wbz = c->tot[SUSP_TZ] - r.tz;
        for (int k = 0; k < 3; k++) {
            w.wc[k] = c->frame.t_0[k] - O[k];
            w.wcd[k] = c->frame.t_0[k] - r.wc[k];
            w.cp[k] = IF.P_t_0[k] - O[k];
            w.cpd[k] = IF.P_t_0[k] - r.cp[k];
        }
        // Sign turned: a wheel centre 20 mm below its reference height gives tc = +20 mm.
        w.tc = -w.wcd[2];
        const double* M = IF.W_Tr2Fr0;
        mulMV(M, IF.Frc_W, w.f);
        mulMV(M, IF.Trq_W, w.m);
        // Mirrors camber and steer between the sides. With both wheels at a steerangle of +1 deg,
        // steer is -1 deg on the left and +1 deg on the right, so equal toe on both sides reads
        // with the same sign.
        const double side = isLeft(i) ? -1.0 : 1.0;
        w.cam = side * IF.InclinAngle;
        // M[0] and M[3] are the x and y parts of the wheel's x axis in Fr0, so this is the wheel's
        // heading about the vertical.
        w.steerangle = std::atan2(M[3], M[0]);
        w.steer = side * w.steerangle;
        w.ry = c->tot[SUSP_RY] - r.ry;
        w.spin = Vehicle.Wheel[i] ? Vehicle.Wheel[i]->rot : 0.0;
        // Steering-axis values are taken for the front wheels; the rear ones keep the zeros from
        // the preparation.
        if (i < 2) {
            w.cas = c->CastorAng;
            w.trail = c->CastorOffset;
            w.scrubradius = std::hypot(c->CastorOffset, c->KingpinOffset);
            w.kpangle = c->KingpinAng;
            w.kpoffset = c->KingpinOffset;
            for (int k = 0; k < 3; k++)
                w.kpgrd[k] = c->kingpin[3 + k] - O[k];
        }
        /* the moment of the pad forces about the rig origin plus the pad torques */
        const double* f = w.f;
        const double* p = w.cp;
        const double fxp[3] = {f[1] * p[2] - f[2] * p[1], f[2] * p[0] - f[0] * p[2],
                               f[0] * p[1] - f[1] * p[0]};
        for (int k = 0; k < 3; k++) {
            S.ctf[k] += f[k];
            S.ctm[k] += w.m[k] + fxp[k];
        }
    }

    tSPMMAxle& A = S.Axle[0];
    tSPMMAxle& B = S.Axle[1];
    const tSPMMWheel* W = S.Wheel;
    const double* cp[SPMM_NWHEELS];
    for (int i = 0; i < SPMM_NWHEELS; i++)
        cp[i] = car.TireObj[i].IF.P_t_0;
    A.trackAbs = cp[0][1] - cp[1][1];
    B.trackAbs = cp[2][1] - cp[3][1];
    A.wbaseAbs = cp[0][0] - cp[2][0];
    B.wbaseAbs = cp[1][0] - cp[3][0];
    // track and wbase are changes against the reference, while trackAbs and wbaseAbs keep the full
    // distances that the roll moments and the Ackermann angle need as lengths.
    A.track = A.trackAbs - ref.trackF;
    B.track = B.trackAbs - ref.trackR;
    A.wbase = A.wbaseAbs - ref.wbaseL;
    B.wbase = B.wbaseAbs - ref.wbaseR;
    A.steerangle = 0.5 * (W[0].steerangle + W[1].steerangle);
    B.steerangle = 0.5 * (W[2].steerangle + W[3].steerangle);
}

// For each wheel, the line from contact point to swing-arm pole gives the arm's length and angle,
// and its crossing with the plane y = O[1] gives the kinematic roll centre. The axle values at the
// end come from the car model instead.
void SPMM_CalcRollCentres(void)
{
    const double* O = SPMM_staruh.origin;
    for (int i = 0; i < SPMM_NWHEELS; i++) {
        const tSuspCorner* c = car.Corner[i];
        const double* P = c->kingpin;   /* the swing-arm pole in the lateral plane */
        const double* C = car.TireObj[i].IF.P_t_0;
        tSPMMWheel& w = SPMM.Wheel[i];
        // A pole x of exactly zero counts as no pole: the results are zeroed so that no value of
        // the previous step remains.
        if (P[0] == 0.0) {
            w.vsal = w.vsaa = w.krc[0] = w.krc[1] = w.krch = 0.0;
            continue;
        }
        const double d[3] = {P[0] - C[0], P[1] - C[1], P[2] - C[2]};
        const double L = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // Only the reported length is limited; the direction below still divides by the full L. A
        // pole 250 m away is reported as 100 m.
        w.vsal = std::min(L, SwingArmMax);
        const double h = std::hypot(d[0], d[1]);
        // Gives s a positive sign when the pole lies towards the other side of the car. Left
        // contact at y = 0.75 and pole at y = -1.0: d[1] = -1.75, s = h. On the right d[1] = +1.75
        // gives -h, which the next step turns to +h. The angle thus has the same meaning on both
        // sides.
        double s = d[1] < 0.0 ? h : -h;
        if (!isLeft(i))
            s = -s;
        w.vsaa = std::atan2(d[2], s);
        /* a pole on the contact point has no direction: its own point then */
        double K[3] = {P[0], P[1], P[2]};
        const double uy = L > 0.0 ? d[1] / L : 0.0;
        // With uy zero the line runs parallel to the centre plane and does not cross it; K then
        // stays at the pole, and the division is avoided.
        if (uy != 0.0) {
            // Signed distance from the pole along the line to the centre plane. Contact at y =
            // 0.75, z = 0, pole at y = -1.0, z = 0.1 and O[1] = 0: the line crosses at z = 0.1 *
            // 0.75 / 1.75, about 43 mm.
            const double t = (O[1] - P[1]) / uy;
            for (int k = 0; k < 3; k++)
                K[k] = P[k] + d[k] / L * t;
        }
        w.krc[0] = K[0] - O[0];
        w.krc[1] = K[1] - O[1];
        w.krch = K[2] - O[2];
    }
    for (int a = 0; a < 2; a++) {
        const double* RC = car.Axle[a]->RollCenter_0;
        for (int k = 0; k < 3; k++)
            SPMM.Axle[a].krc[k] = RC[k] - O[k];
    }
}
