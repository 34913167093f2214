/*
 * The per-step physics of the generic drive lines (main thread, every powertrain sub-step, no
 * allocation): wheel torque balance with the holding brake and the low-speed inertia increase,
 * wheel loss torques, centre differential (gear, split, coupling, stick logic), axle
 * differentials with couplings and half shafts, flexible drive shafts, the stick logic of the
 * hang-on coupling and the wheel integration.
 *
 * Accelerations are forced to 0 outside Simulate and EndIdleGet so that the drive line stands
 * still while the vehicle is held, except while the stability search runs a kind's Calc
 * (integrate set) and during the powertrain model check.
 */
#include "powertrain/components/DriveLineGen.h"

#include "core/SimCore.h"
#include "vehicle/Vehicle.h"

#include <algorithm>
#include <cmath>

namespace {

bool accelAllowed(int integrate)
{
    return integrate || Vehicle.PTModelCheck || SimCore.State == SCState_Simulate ||
           SimCore.State == SCState_EndIdleGet;
}

int wheelCount(const tDLGeneric* dl)
{
    return std::clamp(static_cast<int>(dl->nWheels), 0, static_cast<int>(PT_NWHEELS));
}

/* Below 0 is negative, 0 counts as positive. */
bool negative(double x)
{
    return x < 0.0;
}

/* The coupling's own torque: its Calc, then oriented along the speed difference unless the kind
 * drives it actively. 0 without a coupling. */
double couplingTorque(tDLGenCplSlot& c, double dt)
{
    auto calc = Model_SlotFunc<int(void*, tPTGenCouplingIF*, double)>(&c.Descr, MODEL_SLOT_CALC);
    if (!calc)
        return 0.0;
    calc(c.Inst, &c.IF, dt);
    if (c.CplType != CplType_FullyActive && negative(c.IF.Trq_A2B) != negative(c.IF.drotv_A2B))
        c.IF.Trq_A2B = -c.IF.Trq_A2B;
    return c.IF.Trq_A2B;
}

bool signChanged(double last, double now)
{
    return (last > 0.0 && now < 0.0) || (last < 0.0 && now > 0.0);
}

void shaftTwist(tDLGenShaft& s, double rot, double rotv)
{
    s.dq = s.q - rot;
    s.Trq_c = s.c * s.dq;
    s.dqp = s.qp - rotv;
    s.Trq_d = s.d * s.dqp;
    s.Trq_sd = s.Trq_c + s.Trq_d;
}

} // namespace

void DriveLine_Gen_WheelTorques(tPTDriveLineIF* dlIF, tDLGeneric* dl, double* wheelTrq, double dt)
{
    if (dt == 0.0)
        dt = 0.001;
    const int n = wheelCount(dl);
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
        for (int j = 0; j < n; j++)
            dl->Wheel[j].Iyy_eff = factor * dl->Wheel[j].Iyy;
        bool braking = false;
        for (int j = 0; j < n; j++)
            braking = braking || dlIF->WheelIn[j].Trq_Brake > 0.0;
        const bool idle = SimCore.State == SCState_EndIdleGet || SimCore.State == SCState_EndIdleSet;
        dl->Holding = braking && !idle;
    }

    for (int j = 0; j < n; j++) {
        auto& in = dlIF->WheelIn[j];
        auto& out = dlIF->WheelOut[j];
        out.Trq_B2W = 0.0;
        if (dl->Holding) {
            /* the holding brake opposes the wheel's torque and can at most stop it within the step */
            const double x = (dl->Wheel[j].Iyy_eff + 0.001) * (0.55 * out.rotv) / dt + in.Trq_T2W + out.Trq_Drive +
                             in.Trq_WhlBearing;
            const double sign = x < 0.0 ? -1.0 : 1.0;
            out.Trq_B2W = -sign * std::min(std::fabs(x), in.Trq_Brake);
        }
        wheelTrq[j] = in.Trq_T2W + out.Trq_B2W + in.Trq_WhlBearing;
    }
}

void DriveLine_Gen_TrqLossCalc(tDLGenTrqLoss* loss, double rotv)
{
    if (!loss->Active)
        return;
    const double w = std::fabs(rotv);
    if (w < loss->OmegaLim)
        loss->Trq = rotv * loss->Coeff_A / loss->OmegaLim;
    else
        loss->Trq = (rotv < 0.0 ? -1.0 : 1.0) * (loss->Coeff_A + loss->Coeff_B * w + loss->Coeff_C * rotv * rotv);
}

double DriveLine_Gen_EtaFac(const tDLGenDiff* d)
{
    return d->Trq_in_tot >= 0.0 ? d->EtaAct : 1.0 / d->EtaAct;
}

void DriveLine_Gen_CDiffSetGear(tDLGenDiff* d)
{
    if (d->nGears < 1 || (d->GearSet && d->nGears == 1))
        return;
    d->GearSet = 1;
    d->GearNo = std::clamp(static_cast<int>(d->GearNo), 1, static_cast<int>(d->nGears));
    const double r = d->i_in2cent[d->GearNo - 1];
    if (d->Symmetric) {
        d->i_front = d->i_rear = r * 0.5;
    } else {
        d->i_front = d->TrqRatio_front * r;
        d->i_rear = (1.0 - d->TrqRatio_front) * r;
    }
    d->i = d->i_front + d->i_rear;
    d->i2 = d->i * d->i;
    d->i_front_rear = d->i_front / d->i_rear;
    d->I_in_tot = d->I_in + d->I_Cage / d->i2;
    d->EtaAct = d->Eta[d->GearNo - 1];
    if (d->Mount == 1)
        d->MountFac = 1.0 / (d->i_front_rear + 1.0);
    else if (d->Mount == 2)
        d->MountFac = 1.0 / (1.0 / d->i_front_rear + 1.0);
    else
        d->MountFac = 1.0;
}

void DriveLine_Gen_CDiffSplit(tDLGenDiff* d, double Trq_in, double I_in, double drotvAB, double* TrqFront,
                              double* TrqRear, double* I_Front, double* I_Rear)
{
    d->Trq_Input = Trq_in;
    d->drotvAB_last = d->drotvAB;
    d->drotvAB = drotvAB;
    d->Trq_in_tot_last = d->Trq_in_tot;
    d->Trq_in_tot = Trq_in + d->Trq_in_ext;
    const double eta = DriveLine_Gen_EtaFac(d);
    *TrqFront = d->Trq_in_tot * eta * d->i_front;
    *TrqRear = d->Trq_in_tot * eta * d->i_rear;
    /* the input inertia of the source (I_in) and of the differential itself, to either output */
    *I_Front = (d->I_in_tot + I_in) * d->i_front * d->i_front + d->I_out_L;
    *I_Rear = (I_in + d->I_in_tot) * d->i_rear * d->i_rear + d->I_out_R;
}

void DriveLine_Gen_CDiffCplCalc(tDLGenDiff* d, double dt)
{
    d->Cpl.IF.drotv_A2B = d->MountFac * d->drotvAB;
    d->Cpl.IF.Trq_Ext2Cage = d->Trq_in_tot * d->i;
    d->Trq_Cpl2B = couplingTorque(d->Cpl, dt) * d->MountFac;
}

void DriveLine_Gen_CDiffStick(tDLGenDiff* d, double x)
{
    if (d->Stick) {
        if (std::fabs(x) > std::fabs(d->Trq_Cpl2B))
            d->Stick = 0;
        else if (d->Stick == 1)
            d->Trq_Cpl2B = d->drotvAB * d->k - x;
    } else if (std::fabs(d->Trq_Cpl2B) > 0.0 && signChanged(d->drotvAB_last, d->drotvAB)) {
        d->Stick = 1;
        d->Trq_Cpl2B = d->drotvAB * d->k - x;
    }
}

void DriveLine_Gen_HangOnStick(tDLGenHangOn* h, double x)
{
    if (h->Stick) {
        if (std::fabs(x) > std::fabs(h->Trq_Cpl2B))
            h->Stick = 0;
        else
            h->Trq_Cpl2B = h->drotv_Diff2o * h->k - x;
    } else if (std::fabs(h->Trq_Cpl2B) > 0.0 && negative(h->drotv_Diff2o) != negative(h->drotv_Diff2o_last)) {
        h->Stick = 1;
        h->Trq_Cpl2B = h->drotv_Diff2o * h->k - x;
    }
}

void DriveLine_Gen_AxleCalc(tDLGenAxle* A, tDLGenAxleIO* io, tPTDriveLineIF* dlIF, tDLGenWheel* w, int L,
                            const double* wheelTrq, int integrate, double dt)
{
    const int R = L + 1;
    tDLGenDiff& D = A->D;
    tDLGenShaft& HL = A->HL;
    tDLGenShaft& HR = A->HR;
    const bool flex = A->HalfShaftFlex != 0;
    const bool diff = A->HasDiff != 0;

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
        t = D.Trq_in_tot * DriveLine_Gen_EtaFac(&D) * D.i;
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

    double J_L, J_R, J_d = 0.0, J_w = 0.0, J_in = 0.0;
    if (diff) {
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
        if (Model_SlotFunc<int(void*, tPTGenCouplingIF*, double)>(&c.Descr, MODEL_SLOT_CALC)) {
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
     * sub-step of a Generic cycle leaves them to the last one */
    const bool book = PT_BooksSubStep();
    if (diff) {
        D.rot_in = D.i * 0.5 * (q_L + q_R);
        D.rotv_in = D.i * 0.5 * (qp_L + qp_R);
        io->rot_in = D.rot_in;
        io->rotv_in = D.rotv_in;
        io->Trq_React = -t;
        if (book) {
            D.PwrI = io->Trq_in * D.rotv_in;
            D.PwrO = v * qp_R + u * qp_L;
            io->PwrLoss = D.PwrI - D.PwrO;
            io->PwrInert = qp_R * S * J_R + (Rm * (J_in + J_L + J_R) * 0.5 * (qp_L + qp_R) - qp_L * S * J_L);
        }
    } else {
        io->q_L = q_L;
        io->qp_L = qp_L;
        io->q_R = q_R;
        io->qp_R = qp_R;
        io->Trq_React = -u - v;
        if (book) {
            io->PwrLoss = 0.0;
            io->PwrInert = qp_R * O * J_R + qp_L * P * J_L;
        }
    }
    if (book) {
        io->PwrSpring = HL.dqp * HL.Trq_c + HR.dqp * HR.Trq_c;
        io->PwrShaft = HL.dqp * io->TrqShaft_L + HR.dqp * io->TrqShaft_R;
    }
    w[L].rota = io->rota_L;
    w[R].rota = io->rota_R;
    dlIF->WheelOut[L].Trq_Drive = io->TrqShaft_L;
    dlIF->WheelOut[R].Trq_Drive = io->TrqShaft_R;
}

double DriveLine_Gen_ShaftCalc(tDLGenShaft* s, int integrate, double dt, double Trq_in, double I_in, double rot_far,
                               double rotv_far)
{
    shaftTwist(*s, rot_far, rotv_far);
    s->qpp = accelAllowed(integrate) ? (Trq_in - s->Trq_sd) / I_in : 0.0;
    s->qp += s->qpp * dt;
    s->q += s->qp * dt;
    return s->Trq_sd;
}

void DriveLine_Gen_WheelIntegrate(tDLGeneric* dl, tPTDriveLineIF* dlIF, double dt)
{
    const int n = wheelCount(dl);
    if (!accelAllowed(0))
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

void DriveLine_Gen_SuppTrqOut(tDLGeneric* dl, tPTDriveLineIF* dlIF)
{
    dlIF->Trq_Supp2Bdy1[1] = dl->Trq_Supp_Front;
    dlIF->Trq_Supp2Bdy1B[1] = dl->Trq_Supp_Rear;
    dlIF->Trq_Supp2BdyEng[0] = dl->Trq_Supp_Eng[0];
    dlIF->Trq_Supp2BdyEng[1] = dl->Trq_Supp_Eng[1];
}
