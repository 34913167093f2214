/*
 * Ball motion: a traffic object of motion kind "Ball" is a rigid sphere (a thin spherical shell)
 * that rolls, bounces and slides on the road under gravity, a compliant contact with friction
 * and rolling damping, and air drag. One semi-implicit Euler step per object update.
 *
 * The parameters are read at the test-run start (start thread); the step runs in the main
 * thread's traffic step and neither allocates nor logs.
 */
#include "traffic/TrafficInt.h"

#include "numerics/Vec3.h"
#include "base/Log.h"
#include "records/EnvRecord.h"
#include "params/InfoAccess.h"
#include "road/Road.h"

#include <cmath>
#include <string>

namespace {

constexpr double Gravity = 9.806;   /* m/s^2 */

using vec3::cross;
using vec3::dot;

} // namespace

int Traffic_BallParamsRead(tInfo* inf, int i, tTrafficBall* ball)
{
    tTrafficObj& o = traffic.Objs[i];
    tTrafficObjPriv& p = traffic.ObjsPriv[i];
    const std::string k = "Traffic." + std::to_string(i) + ".Ball.";
    auto dbl = [&](const char* name, double def) { return iGetDoubleDef(inf, (k + name).c_str(), def); };
    ball->c_n = dbl("c_n", 70000);
    ball->d_n = dbl("d_n", 20000);
    ball->e_n = dbl("e_n", 1.5);
    ball->mu = dbl("mu", 1);
    ball->mu_d = dbl("mu_d", 1e15);
    ball->pmax = dbl("pmax", 0.05);
    ball->d_roll = dbl("d_roll", 0.005);
    ball->r = o.Length / 2;
    // An object without a motion record gets mass 0 and is refused below.
    const double mass = p.Motion ? p.Motion->Mass : 0;
    /* both divide below */
    if (!(mass > 0) || !(ball->r > 0)) {
        LogErrF(EC_Init, "Traffic object %d: ball mass and radius must be positive", i);
        return -1;
    }
    ball->mInv = 1 / mass;
    // Inverse of the thin shell's inertia 2/3 m r^2: mass 3 kg and radius 0.5 m give 3 / (2 * 3 *
    // 0.25) = 2.
    ball->IInv = 3 / (2 * mass * ball->r * ball->r);
    // Half the air density times the cross-section pi r^2, which amounts to a drag coefficient of
    // 1.
    ball->cAir = M_PI / 2 * ball->r * ball->r * Env.AirDensity;
    p.hc = iGetDoubleDef(inf, ("Traffic." + std::to_string(i) + ".Motion.z_off").c_str(), 0) + ball->r;
    double mn[3] = {0, 0, 0}, mx[3] = {0, 0, 0};
    if (Env.Road)
        RoadGetBBox(Env.Road, mn, mx);
    // Without a road the box stays zero and the limit is -10 m; Traffic_BallMotion reports failure
    // below it.
    ball->zMin = mn[2] - 10;
    return 0;
}

void Traffic_BallStart(tTrafficObj* obj, tTrafficObjPriv* priv, tTrafficBall* ball)
{
    const tTrafficMotion* m = priv->Motion;
    for (int k = 0; k < 3; k++) {
        ball->pos[k] = m ? m->CoM[0][k] : 0;
        ball->ang[k] = obj->r[k];
        // The first row of Axes is the body x axis, so the ball starts along its heading. It
        // starts without spin, so friction has to bring it from sliding to rolling.
        ball->v[k] = obj->vInit * (m ? m->Axes[k] : 0);
        ball->omega[k] = 0;
    }
}

int Traffic_BallMotion(tTrafficObj* obj, tTrafficObjPriv* priv, double dt)
{
    tTrafficMotion* m = priv->Motion;
    tTrafficBall& b = *m->Ball;
    const double cy = std::cos(b.ang[1]), sy = std::sin(b.ang[1]);
    const double cz = std::cos(b.ang[2]), sz = std::sin(b.ang[2]);
    // The Euler rates divide by the cosine of the pitch; the cap keeps them finite near 90
    // degrees.
    const double k = std::fabs(cy) > 1e-15 ? 1 / cy : 1e15;

    // F and a stay zero if the road evaluation fails, which leaves free flight under gravity and
    // drag.
    double F[3] = {0, 0, 0}, a[3] = {0, 0, 0};
    tRoadGeoEvalOut g{};
    if (RoadGeoEval(priv->PathSel.Handle, nullptr, b.pos, &g) == 0) {
        for (int c = 0; c < 3; c++)
            a[c] = -b.r * g.Normal[c];
        const double pc[3] = {b.pos[0] + a[0], b.pos[1] + a[1], b.pos[2] + a[2]};
        tRoadGeoEvalOut g2{};
        // The road is evaluated again under the contact point, as its height and normal can differ
        // from those below the centre.
        if (RoadGeoEval(priv->PathSel.Handle, nullptr, pc, &g2) == 0) {
            const double* n2 = g2.Normal;
            const double q[3] = {g2.x, g2.y, g2.z};
            const double diff[3] = {pc[0] - q[0], pc[1] - q[1], pc[2] - q[2]};
            // Negative d is penetration, limited to pmax: with 0.05, a depth of 0.2 m counts as
            // 0.05 m.
            const double d = std::fmax(-b.pmax, dot(diff, n2));
            if (d < 0) {
                double wxa[3];
                cross(b.omega, a, wxa);
                const double vc[3] = {b.v[0] + wxa[0], b.v[1] + wxa[1], b.v[2] + wxa[2]};
                const double vn = dot(vc, n2);
                const double vt[3] = {vc[0] - vn * n2[0], vc[1] - vn * n2[1], vc[2] - vn * n2[2]};
                // Damping raises the force while closing (vn < 0). The lower bound of 0 keeps the
                // road from pulling the ball back: with the default values the force vanishes from
                // vn = 3.5 m/s.
                const double Fn = std::fmax(0.0, (b.c_n - b.d_n * vn) * std::pow(-d, b.e_n));
                const double vtAbs = std::sqrt(dot(vt, vt));
                // Division by the slip speed makes f a factor on vt; without slip it is 0.
                const double f = vtAbs > 1e-15 ? -std::fmin(b.mu * Fn, b.mu_d * vtAbs) / vtAbs : 0;
                for (int c = 0; c < 3; c++)
                    F[c] = Fn * n2[c] + f * vt[c];
            }
        }
    }
    // Must come before drag is added to F, since only the contact force has a lever arm about the
    // centre.
    cross(a, F, b.T);
    if (F[2] > 0)
        for (int c = 0; c < 3; c++)
            b.T[c] -= b.d_roll * b.omega[c];
    // Taken before the loop changes v, so that all three components use the same speed.
    const double vAbs = std::sqrt(dot(b.v, b.v));
    for (int c = 0; c < 3; c++) {
        F[c] -= b.cAir * vAbs * b.v[c];
        b.F[c] = F[c];
        b.acc[c] = F[c] * b.mInv - (c == 2 ? Gravity : 0);
        b.alpha[c] = b.T[c] * b.IInv;
        b.omega[c] += b.alpha[c] * dt;
        b.v[c] += b.acc[c] * dt;
        b.vOut[c] = b.v[c];
    }
    // Rates of the Rz*Ry*Rx angles from the already updated global omega.
    const double wxy = b.omega[0] * cz + b.omega[1] * sz;
    b.angRate[0] = k * wxy;
    b.angRate[1] = -b.omega[0] * sz + b.omega[1] * cz;
    b.angRate[2] = b.omega[2] + k * sy * wxy;
    for (int c = 0; c < 3; c++) {
        b.ang[c] += b.angRate[c] * dt;
        b.pos[c] += b.v[c] * dt;
        m->CoM[0][c] = b.pos[c];
        obj->r[c] = b.ang[c];
    }
    priv->PathVel = std::sqrt(dot(b.v, b.v));
    Traffic_RotZYX(obj->r, obj->Tr2Fr0);
    // The origin lies one radius behind the centre along the body x axis.
    for (int c = 0; c < 3; c++)
        obj->t[c] = b.pos[c] - b.r * obj->Tr2Fr0[3 * c];
    return b.pos[2] < b.zMin ? -1 : 0;
}
