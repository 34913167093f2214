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
#include "powertrain/components/dlGenStepInt.h"

#include "core/SimCore.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <cmath>

namespace {

using dlgen::accelAllowed;
using dlgen::couplingTorque;
using dlgen::negative;
using dlgen::shaftTwist;
using dlgen::signChanged;

} // namespace

void DriveLine_Gen_WheelTorques(tPTDriveLineIF* dlIF, tDLGeneric* dl, double* wheelTrq, double dt)
{
    dlgen::wheelTorques(dlIF, dl, wheelTrq, dt);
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
    return dlgen::etaFac(d);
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
    dlgen::axleCalc(A, io, dlIF, w, L, wheelTrq, integrate, dt);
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
    dlgen::wheelIntegrate(dl, dlIF, dt, accelAllowed(0));
}

void DriveLine_Gen_SuppTrqOut(tDLGeneric* dl, tPTDriveLineIF* dlIF)
{
    dlIF->Trq_Supp2Bdy1[1] = dl->Trq_Supp_Front;
    dlIF->Trq_Supp2Bdy1B[1] = dl->Trq_Supp_Rear;
    dlIF->Trq_Supp2BdyEng[0] = dl->Trq_Supp_Eng[0];
    dlIF->Trq_Supp2BdyEng[1] = dl->Trq_Supp_Eng[1];
}
