/*
 * Inside the generic drive lines: the per-step helpers of the wheel torque balance, the axle
 * step and the wheel integration as inline functions, so that a kind's Calc in the same
 * translation unit takes them without a call and without its axle record in memory. The public
 * DriveLine_Gen_* step functions are these same bodies. Main thread, inside the sub-steps only.
 */
#ifndef KS_POWERTRAIN_COMPONENTS_DLGENSTEPINT_H
#define KS_POWERTRAIN_COMPONENTS_DLGENSTEPINT_H

#include "powertrain/components/DriveLineGen.h"
#include "powertrain/frame/ptFrameInt.h"

#include "core/SimCore.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <cmath>

namespace dlgen {

inline bool accelAllowed(int integrate)
{
    return integrate || Vehicle.PTModelCheck || SimCore.State == SCState_Simulate ||
           SimCore.State == SCState_EndIdleGet;
}

inline int wheelCount(const tDLGeneric* dl)
{
    return std::clamp(static_cast<int>(dl->nWheels), 0, static_cast<int>(PT_NWHEELS));
}

/* Below 0 is negative, 0 counts as positive. */
inline bool negative(double x)
{
    return x < 0.0;
}

/* The coupling's own torque: its Calc, then oriented along the speed difference unless the kind
 * drives it actively. 0 without a coupling. */
inline double couplingTorque(tDLGenCplSlot& c, double dt)
{
    auto calc = Model_SlotFunc<int(void*, tPTGenCouplingIF*, double)>(&c.Descr, MODEL_SLOT_CALC);
    if (!calc)
        return 0.0;
    calc(c.Inst, &c.IF, dt);
    if (c.CplType != CplType_FullyActive && negative(c.IF.Trq_A2B) != negative(c.IF.drotv_A2B))
        c.IF.Trq_A2B = -c.IF.Trq_A2B;
    return c.IF.Trq_A2B;
}

inline bool signChanged(double last, double now)
{
    return (last > 0.0 && now < 0.0) || (last < 0.0 && now > 0.0);
}

inline void shaftTwist(tDLGenShaft& s, double rot, double rotv)
{
    s.dq = s.q - rot;
    s.Trq_c = s.c * s.dq;
    s.dqp = s.qp - rotv;
    s.Trq_d = s.d * s.dqp;
    s.Trq_sd = s.Trq_c + s.Trq_d;
}

/* N: the wheel count when the caller knows it from set-up (0: dl->nWheels). */
template <int N = 0>
inline void wheelTorques(tPTDriveLineIF* dlIF, tDLGeneric* dl, double* wheelTrq, double dt)
{
    const int n = N ? N : wheelCount(dl);
    /* the effective inertias follow the vehicle's speed and the holding brake the wheels' brake
     * torques and the simulation state, which all hold through a cycle's sub-steps */
    if (!PT_CycleInputsInPlace()) {
        const double v = Vehicle.v, vmin = powerTrain.vxMin[0];
        double factor = 1.0;
        /* a limit of 0 (the default) means no increase, not a division by it */
        if ((SimCore.State == SCState_Simulate || Vehicle.PTModelCheck) && vmin > 0.0 && v < vmin) {
            const double h = v / vmin;
            factor = h > 0.1 ? 1.0 / h : 10.0;
        }
        for (int j = 0; j < n; j++) {
            dl->Wheel[j].Iyy_eff = factor * dl->Wheel[j].Iyy;
            dl->Wheel[j].Iyy_hold = dl->Wheel[j].Iyy_eff + 0.001;
        }
        bool braking = false;
        for (int j = 0; j < n; j++)
            braking = braking || dlIF->WheelIn[j].Trq_Brake > 0.0;
        const bool idle = SimCore.State == SCState_EndIdleGet || SimCore.State == SCState_EndIdleSet;
        dl->Holding = braking && !idle;
        dl->AccelInState = accelAllowed(0);
        /* without the holding brake the sum holds as well; its brake torque stays 0 through the
         * sub-steps, which write it nowhere else */
        if (!dl->Holding)
            for (int j = 0; j < n; j++) {
                const auto& in = dlIF->WheelIn[j];
                dlIF->WheelOut[j].Trq_B2W = 0.0;
                dl->Wheel[j].Trq_free = in.Trq_T2W + 0.0 + in.Trq_WhlBearing;
            }
    }

    if (!dl->Holding) {
        for (int j = 0; j < n; j++)
            wheelTrq[j] = dl->Wheel[j].Trq_free;
        return;
    }
    /* only the holding brake divides by the step */
    if (dt == 0.0)
        dt = 0.001;
    for (int j = 0; j < n; j++) {
        auto& in = dlIF->WheelIn[j];
        auto& out = dlIF->WheelOut[j];
        /* the holding brake opposes the wheel's torque and can at most stop it within the step */
        const double x = dl->Wheel[j].Iyy_hold * (0.55 * out.rotv) / dt + in.Trq_T2W + out.Trq_Drive +
                         in.Trq_WhlBearing;
        const double sign = x < 0.0 ? -1.0 : 1.0;
        out.Trq_B2W = -sign * std::min(std::fabs(x), in.Trq_Brake);
        wheelTrq[j] = in.Trq_T2W + out.Trq_B2W + in.Trq_WhlBearing;
    }
}

/* The rigid step's inertia of the axle's outputs and wheels L, L + 1 (J_w of axleCalc<true>),
 * formed when the wheels' effective inertias are (a cycle's first sub-step). */
inline void rigidInertia(tDLGenAxle& A, const tDLGenWheel* w, int L)
{
    const double J_L = A.D.I_out_L + A.HL.I;
    const double J_R = A.D.I_out_R + A.HR.I;
    const double J_d = J_L + J_R;
    A.J_w_rigid = J_d + w[L].Iyy_eff + w[L + 1].Iyy_eff;
}

inline double etaFac(const tDLGenDiff* d)
{
    return PT_EtaByPowerFlow(d->EtaAct, d->Trq_in_tot, d->rotv_in);
}

/* Rigid: the caller knows from set-up that the axle has rigid half shafts and a differential
 * without a coupling (rigidDiffAxle), so that those branches fold away. */
template <bool Rigid = false>
inline void axleCalc(tDLGenAxle* A, tDLGenAxleIO* io, tPTDriveLineIF* dlIF, tDLGenWheel* w,
                     int L, const double* wheelTrq, int integrate, double dt)
{
    const int R = L + 1;
    tDLGenDiff& D = A->D;
    tDLGenShaft& HL = A->HL;
    tDLGenShaft& HR = A->HR;
    const bool flex = !Rigid && A->HalfShaftFlex != 0;
    const bool diff = Rigid || A->HasDiff != 0;

    io->TrqWhl_L = wheelTrq[L];
    io->TrqWhl_R = wheelTrq[R];
    io->Iyy_L = w[L].Iyy_eff;
    io->Iyy_R = w[R].Iyy_eff;
    io->rot_L = dlIF->WheelOut[L].rot;
    io->rotv_L = dlIF->WheelOut[L].rotv;
    io->rot_R = dlIF->WheelOut[R].rot;
    io->rotv_R = dlIF->WheelOut[R].rotv;
    if (!flex) {
        HL.q = io->rot_L;
        HL.qp = io->rotv_L;
        HR.q = io->rot_R;
        HR.qp = io->rotv_R;
    }

    double t = 0.0, u, v;
    if (diff) {
        D.Trq_Input = io->Trq_in;
        D.drotvAB_last = D.drotvAB;
        D.Trq_in_tot = D.Trq_Input + D.Trq_in_ext;
        D.drotvAB = HL.qp - HR.qp;
        t = D.Trq_in_tot * etaFac(&D) * D.i;
        /* split by the coupling torque of the previous step */
        u = (t - D.Trq_Cpl2B) * 0.5;
        v = (t + D.Trq_Cpl2B) * 0.5;
    } else {
        u = io->Trq_L;
        v = io->Trq_R;
    }

    if (flex) {
        shaftTwist(HL, io->rot_L, io->rotv_L);
        shaftTwist(HR, io->rot_R, io->rotv_R);
    } else {
        HL.Trq_sd = u;
        HR.Trq_sd = v;
    }

    double J_L = 0.0, J_R = 0.0, J_d = 0.0, J_w = 0.0, J_in = 0.0;
    if (Rigid) {
        /* the sides' inertias only for the power terms (below) */
        J_w = A->J_w_rigid;
        J_in = D.i2 * (io->I_in + D.I_in_tot);
    } else if (diff) {
        J_L = D.I_out_L + HL.I;
        J_R = D.I_out_R + HR.I;
        J_d = J_L + J_R;
        J_w = J_d + io->Iyy_L + io->Iyy_R;
        J_in = D.i2 * (io->I_in + D.I_in_tot);
    } else {
        J_L = HL.I + io->I_L;
        J_R = HR.I + io->I_R;
    }
    const double e = flex ? -HL.Trq_sd : io->TrqWhl_L;
    const double f = flex ? -HR.Trq_sd : io->TrqWhl_R;

    double P, O, S = 0.0, Rm = 0.0;
    if (!diff) {
        P = (e + u) / (J_L + (flex ? 0.0 : io->Iyy_L));
        O = (f + v) / (J_R + (flex ? 0.0 : io->Iyy_R));
    } else {
        tDLGenCplSlot& c = D.Cpl;
        c.IF.drotv_A2B = D.MountFac * D.drotvAB;
        c.IF.Trq_Ext2Cage = D.Trq_in_tot * D.i;
        const double s = f - e;
        double V = 0.0;
        if (Rigid) {
            /* no coupling and no stick: V stays 0 */
        } else if (Model_SlotFunc<int(void*, tPTGenCouplingIF*, double)>(&c.Descr, MODEL_SLOT_CALC)) {
            V = D.MountFac * couplingTorque(c, dt);
            if (c.CplType == CplType_Lockable) {
                const double W = std::fabs(V);
                if (D.Stick) {
                    if (std::fabs(s) > W)
                        D.Stick = 0;
                    else if (D.Stick == 1)
                        V = D.k * D.drotvAB - s;
                } else if (W > 0.0 && signChanged(D.drotvAB_last, D.drotvAB)) {
                    D.Stick = 1;
                    V = D.k * D.drotvAB - s;
                }
            }
        } else if (c.CplType == CplType_Lockable && D.Stick) {
            if (std::fabs(s) > 0.0)
                D.Stick = 0;
            else if (D.Stick == 1)
                V = D.k * D.drotvAB - s;
        }
        D.Trq_Cpl2B = V;
        S = (s + V) / (flex ? J_d : J_w);
        Rm = (e + t + f) / (flex ? J_in + J_d : J_in + J_w);
        O = Rm + S;
        P = Rm - S;
    }
    if (!accelAllowed(integrate))
        P = O = 0.0;
    HL.qpp = P;
    HR.qpp = O;

    if (flex) {
        io->rota_L = (HL.Trq_sd + io->TrqWhl_L) / io->Iyy_L;
        io->rota_R = (HR.Trq_sd + io->TrqWhl_R) / io->Iyy_R;
        HL.qp += P * dt;
        HR.qp += O * dt;
        HL.q += HL.qp * dt;
        HR.q += HR.qp * dt;
    } else {
        io->rota_L = P;
        io->rota_R = O;
        io->rotv_L += P * dt;
        io->rotv_R += O * dt;
        io->rot_L += io->rotv_L * dt;
        io->rot_R += io->rotv_R * dt;
    }
    const double q_L = flex ? HL.q : io->rot_L, qp_L = flex ? HL.qp : io->rotv_L;
    const double q_R = flex ? HR.q : io->rot_R, qp_R = flex ? HR.qp : io->rotv_R;
    io->TrqShaft_L = HL.Trq_sd;
    io->TrqShaft_R = HR.Trq_sd;
    /* the power terms only feed the power balance and the "PwrI"/"PwrO" quantities: an early
     * sub-step of a Generic cycle leaves them to the last one, and the io terms, which feed the
     * balance alone, are left out too while it is not formed */
    const bool book = PT_BooksSubStep();
    const bool terms = book && PT_FormsPowerTerms();
    if (diff) {
        D.rot_in = D.i * 0.5 * (q_L + q_R);
        D.rotv_in = D.i * 0.5 * (qp_L + qp_R);
        io->rot_in = D.rot_in;
        io->rotv_in = D.rotv_in;
        io->Trq_React = -t;
        if (book) {
            D.PwrI = io->Trq_in * D.rotv_in;
            D.PwrO = v * qp_R + u * qp_L;
        }
        if (terms) {
            if (Rigid) {
                J_L = D.I_out_L + HL.I;
                J_R = D.I_out_R + HR.I;
            }
            io->PwrLoss = D.PwrI - D.PwrO;
            io->PwrInert = qp_R * S * J_R + (Rm * (J_in + J_L + J_R) * 0.5 * (qp_L + qp_R) - qp_L * S * J_L);
        }
    } else {
        io->q_L = q_L;
        io->qp_L = qp_L;
        io->q_R = q_R;
        io->qp_R = qp_R;
        io->Trq_React = -u - v;
        if (terms) {
            io->PwrLoss = 0.0;
            io->PwrInert = qp_R * O * J_R + qp_L * P * J_L;
        }
    }
    if (terms) {
        io->PwrSpring = HL.dqp * HL.Trq_c + HR.dqp * HR.Trq_c;
        io->PwrShaft = HL.dqp * io->TrqShaft_L + HR.dqp * io->TrqShaft_R;
    }
    w[L].rota = io->rota_L;
    w[R].rota = io->rota_R;
    dlIF->WheelOut[L].Trq_Drive = io->TrqShaft_L;
    dlIF->WheelOut[R].Trq_Drive = io->TrqShaft_R;
}

/* The axle's set-up allows axleCalc<true>: rigid half shafts, a differential, no coupling in it
 * and no stick state a coupling would need. */
inline bool rigidDiffAxle(const tDLGenAxle& a)
{
    return !a.HalfShaftFlex && a.HasDiff &&
           !Model_SlotFunc<int(void*, tPTGenCouplingIF*, double)>(&a.D.Cpl.Descr, MODEL_SLOT_CALC) &&
           a.D.Cpl.CplType != CplType_Lockable;
}

/* accel: accelAllowed(0), which a kind's Calc has in dl->AccelInState. */
template <int N = 0>
inline void wheelIntegrate(tDLGeneric* dl, tPTDriveLineIF* dlIF, double dt, bool accel)
{
    const int n = N ? N : wheelCount(dl);
    if (!accel)
        for (int j = 0; j < n; j++)
            dl->Wheel[j].rota = 0.0;
    if (SimCore.State == SCState_EndIdleSet) {
        for (int j = 0; j < n; j++)
            dlIF->WheelOut[j].rotv = 0.0;
        return;
    }
    for (int j = 0; j < n; j++) {
        dlIF->WheelOut[j].rotv += dl->Wheel[j].rota * dt;
        dlIF->WheelOut[j].rot += dlIF->WheelOut[j].rotv * dt;
    }
}

} // namespace dlgen

#endif
