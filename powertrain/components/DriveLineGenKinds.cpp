/*
 * The drive-line kinds Dummy, GenFront, GenRear (also "Gen4x2") and Gen4WD (also "Gen4x4") of
 * the class PTDriveLine, for two-axle vehicles (wheels 0 FL, 1 FR, 2 RL, 3 RR).
 *
 * GenFront drives the front axle through FDiff from source 0, GenRear the rear axle through RDiff
 * (with flexible shafts through a rear drive shaft); either may drive the other axle's
 * differential from source 1 ("TrqExt2DiffOn") or its two wheels from sources 1 and 2
 * ("TrqExt2WheelOn"). Gen4WD splits source 0 in a centre differential CDiff, whose coupling may
 * lock or bias the split, to FDiff and RDiff (with flexible shafts through a drive shaft each).
 *
 * The generic kinds share MyDLGeneric: New clears it, reads the parts, runs the stability search
 * with the setup flag set (the Calc then keeps its accelerations in any state and integrates no
 * wheel) and returns it as the instance; Delete frees the couplings (DriveLine_Gen_Delete).
 */
#include "powertrain/components/DriveLineGen.h"
#include "powertrain/components/dlGenStepInt.h"
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/ModelCheck.h"
#include "records/PowerBalanceRecord.h"
#include "records/VehicleRecord.h"

#include <cstring>
#include <string>

namespace {

// The values index KindName and CalcOf, so all three must keep the same order.
enum tGenKind { Gen_Front, Gen_Rear, Gen_4WD };
const char* const KindName[] = {"GenFront", "GenRear", "Gen4WD"};

/* The power terms of one Calc, booked when the power balance is on. */
struct tPwrSum {
    // Sums in W, started at zero for each Calc because the record is a local there. Shafts, Spring
    // and Inert gather the contributions of the axle steps, and book adds the wheels' share at the
    // end.
    double Shafts = 0.0, Spring = 0.0, Inert = 0.0;
    void add(const tDLGenAxleIO& io)
    {
        Shafts += io.PwrShaft;
        Spring += io.PwrSpring;
        Inert += io.PwrInert;
    }
    // Trq_sd times the twist rate is the shaft's whole power and Trq_c times the twist rate its
    // elastic part. The third term is the power that accelerates the inertia on the shaft's own
    // end: 0.2 kgm2 at 50 rad/s2 and 100 rad/s gives 1000 W.
    void addDriveShaft(const tDLGenShaft& s, double I_drive)
    {
        Shafts += s.Trq_sd * s.dqp;
        Spring += s.Trq_c * s.dqp;
        Inert += I_drive * s.qpp * s.qp;
    }
    // Adds the wheels' acceleration power to Inert, then assigns the totals, replacing those of
    // the last booking. As Inert itself grows here, call it once per Calc, and after the wheels
    // are integrated so that rota and rotv belong to the same step.
    void book(const tDLGeneric* dl, const tPTDriveLineIF* IF)
    {
        for (int j = 0; j < 4 && j < dl->nWheels; j++)
            Inert += dl->Wheel[j].Iyy_eff * dl->Wheel[j].rota * IF->WheelOut[j].rotv;
        PowerDelta.PT.Shafts = Shafts;
        PowerDelta.PT.Spring_DL = Spring;
        PowerDelta.PT.Inert_DL = Inert;
    }
};

// Hands over addresses inside MyDLGeneric, not values. The returned status can be left aside:
// genNew empties the list first, and the kinds here add at most six states (four half shafts and
// two drive shafts for Gen4WD), well below the limit of 30.
void pushHalfShafts(tDLGenAxle& a)
{
    DynOSRate_AddState(&MyPTGeneric, &a.HL.q, &a.HL.qp, &a.HL.qpp);
    DynOSRate_AddState(&MyPTGeneric, &a.HR.q, &a.HR.qp, &a.HR.qpp);
}

/* An axle with its differential and, with flexible shafts, its half shafts. */
int readAxle(tInfo* inf, tDLGenAxle& a, const char* prefix, int position, int flex)
{
    // The shaft states are listed even when the axle could not be read. That has no effect, as
    // genNew gives up on a negative result before the stability search uses the list.
    const int rv = DriveLine_Gen_AxleNew(inf, &a, prefix, position, flex, 1);
    if (flex)
        pushHalfShafts(a);
    return rv;
}

void readDriveShaft(tInfo* inf, tDLGenShaft& s, const char* prefix)
{
    DriveLine_Gen_ShaftNew(inf, &s, prefix);
    DynOSRate_AddState(&MyPTGeneric, &s.q, &s.qp, &s.qpp);
}

/* One axle step into io. Only what the step reads before it
 * writes is set first, and the power terms, which it writes only in a booking sub-step while
 * the sums add them in every one: the record is not cleared as a whole. The step's test of the
 * simulation state passes at once with the cycle's answer in dl->AccelInState. */
template <bool Rigid = false>
inline void axleStep(tDLGenAxleIO& io, tDLGenAxle& a, double Trq_in, double I_in,
                     tPTDriveLineIF* IF, tDLGeneric* dl, int leftWheel, const double* wheelTrq,
                     double dt)
{
    io.Trq_in = Trq_in;
    io.I_in = I_in;
    io.Trq_L = io.Trq_R = io.I_L = io.I_R = 0.0;
    io.PwrLoss = io.PwrShaft = io.PwrInert = io.PwrSpring = 0.0;
    dlgen::axleCalc<Rigid>(&a, &io, IF, dl->Wheel, leftWheel, wheelTrq, dl->SetupFlag || dl->AccelInState, dt);
}

/* A flexible drive shaft's step; a drive source without inertia is carried by the shaft's own
 * so that its acceleration stays finite. */
double driveShaftStep(tDLGeneric* dl, tDLGenShaft& s, double Trq, double I, const tDLGenDiff& d, double dt)
{
    return DriveLine_Gen_ShaftCalc(&s, dl->SetupFlag, dt, Trq, I > 0.0 ? I : s.I, d.rot_in, d.rotv_in);
}

/* The two wheels j, j + 1 of the axle no differential drives: by sources s, s + 1 (direct) or
 * free. */
inline void otherAxle(tDLGeneric* dl, tPTDriveLineIF* IF, const double* wheelTrq, int j, bool direct)
{
    // With direct drive, wheel j takes source 1 and wheel j + 1 source 2, and the source's inertia
    // turns with the wheel. A source torque of 100 Nm, a wheel torque sum of -40 Nm and inertias
    // of 0.5 and 1.0 kgm2 give 60 / 1.5 = 40 rad/s2. The wheel carrier gets the opposite of the
    // drive torque.
    for (int k = 0; k < 2; k++) {
        const int w = j + k;
        auto& out = IF->WheelOut[w];
        if (direct) {
            const auto& src = IF->DriveIn[1 + k];
            out.Trq_Drive = src.Trq_in;
            out.Trq_Supp2WC = -src.Trq_in;
            // The source's angle and speed are those of the wheel before this sub-step's
            // integration, since finish moves the wheels only later.
            IF->DriveOut[1 + k].rot_in = out.rot;
            IF->DriveOut[1 + k].rotv_in = out.rotv;
            dl->Wheel[w].rota = (src.Trq_in + wheelTrq[w]) / (src.Inert_in + dl->Wheel[w].Iyy_eff);
        } else {
            // Trq_Drive is not written for a free wheel, so a value already standing in the
            // interface acts on it.
            dl->Wheel[w].rota = (out.Trq_Drive + wheelTrq[w]) / dl->Wheel[w].Iyy_eff;
        }
    }
}

// Call it after the axle steps: the wheel integration needs their accelerations and the support
// torque output needs their reactions.
template <int N = 0>
inline void finish(tDLGeneric* dl, tPTDriveLineIF* IF, double dt)
{
    if (!dl->SetupFlag)
        dlgen::wheelIntegrate<N>(dl, IF, dt, dl->AccelInState != 0);
    if (PT_BooksSubStep())
        DriveLine_Gen_SuppTrqOut(dl, IF);
}

/* finish<4> of the rigid rear step: its axle step integrated the rear wheels' speeds and angles
 * already, with the accelerations the wheels keep and in the same order, so these are taken
 * instead of formed again. */
inline void finishRigidRear(tDLGeneric* dl, tPTDriveLineIF* IF, const tDLGenAxleIO& r, double dt)
{
    // Has to give the same result as dlgen::wheelIntegrate with four wheels, so a change to one
    // integration rule concerns both.
    if (!dl->SetupFlag) {
        if (!dl->AccelInState)
            for (int j = 0; j < 4; j++)
                dl->Wheel[j].rota = 0.0;
        // In this state the speeds are set to zero while the angles stay where they are.
        if (SimCore.State == SCState_EndIdleSet) {
            for (int j = 0; j < 4; j++)
                IF->WheelOut[j].rotv = 0.0;
        } else {
            // The speed is advanced first and the angle then uses the new speed. From 10 rad/s
            // with 50 rad/s2 and dt = 0.001 s the speed becomes 10.05 rad/s and the angle grows by
            // 0.01005 rad.
            for (int j = 0; j < 2; j++) {
                IF->WheelOut[j].rotv += dl->Wheel[j].rota * dt;
                IF->WheelOut[j].rot += IF->WheelOut[j].rotv * dt;
            }
            IF->WheelOut[2].rotv = r.rotv_L;
            IF->WheelOut[2].rot = r.rot_L;
            IF->WheelOut[3].rotv = r.rotv_R;
            IF->WheelOut[3].rot = r.rot_R;
        }
    }
    if (PT_BooksSubStep())
        DriveLine_Gen_SuppTrqOut(dl, IF);
}

/* The ratios are read before the next cycle only, like the support torques, which only the
 * booking sub-step takes: a Calc sets both in a booking sub-step alone. */
void setRatio(tPTDriveLineIF* IF, int src, int leftWheel, double r)
{
    // One value serves both wheels of an axle, leftWheel and its right neighbour. The callers
    // halve the axle's ratio for it: ratio 3.5 with an efficiency factor of 0.96 gives 0.5 * 0.96
    // * 3.5 = 1.68 for each wheel.
    IF->DriveOut[src].i_D2W[leftWheel] = IF->DriveOut[src].i_D2W[leftWheel + 1] = r;
}

// Runs in a fixed order: wheel torque sums, loss torques taken off them, axle step, the other
// axle, then wheel integration. The loss torques must come off before the axle step, which turns
// the sums into accelerations, and they use the wheel speeds from before this step.
int PTDriveLine_GenFront_Calc(void* inst, tPTDriveLineIF* IF, double dt)
{
    tDLGeneric* dl = static_cast<tDLGeneric*>(inst);
    double wheelTrq[PT_NWHEELS] = {};
    dlgen::wheelTorques(IF, dl, wheelTrq, dt);
    DriveLine_Gen_TrqLossCalc(&dl->WFL, IF->WheelOut[0].rotv);
    DriveLine_Gen_TrqLossCalc(&dl->WFR, IF->WheelOut[1].rotv);
    wheelTrq[0] -= dl->WFL.Trq;
    wheelTrq[1] -= dl->WFR.Trq;
    tPwrSum pwr;
    tDLGenAxleIO f;
    axleStep(f, dl->FDiff, IF->DriveIn[0].Trq_in, IF->DriveIn[0].Inert_in, IF, dl, 0, wheelTrq, dt);
    // The front differential's reaction goes to the y axis of the engine frame here, whereas
    // GenRear and Gen4WD put theirs on the body frames.
    dl->Trq_Supp_Eng[1] = f.Trq_React;
    pwr.add(f);
    // A driven rear differential takes precedence over directly driven rear wheels when both
    // switches are set. genNew assigns the drive source positions by the same precedence, so the
    // two must stay in step.
    if (dl->TrqExt2DiffOn) {
        DriveLine_Gen_TrqLossCalc(&dl->WRL, IF->WheelOut[2].rotv);
        DriveLine_Gen_TrqLossCalc(&dl->WRR, IF->WheelOut[3].rotv);
        wheelTrq[2] -= dl->WRL.Trq;
        wheelTrq[3] -= dl->WRR.Trq;
        tDLGenAxleIO r;
        axleStep(r, dl->RDiff, IF->DriveIn[1].Trq_in, IF->DriveIn[1].Inert_in, IF, dl, 2, wheelTrq, dt);
        dl->Trq_Supp_Rear = r.Trq_React;
        IF->DriveOut[1].rot_in = dl->RDiff.D.rot_in;
        IF->DriveOut[1].rotv_in = dl->RDiff.D.rotv_in;
        if (PT_BooksSubStep())
            setRatio(IF, 1, 2, 0.5 * dlgen::etaFac(&dl->RDiff.D) * dl->RDiff.D.i);
        pwr.add(r);
    } else {
        otherAxle(dl, IF, wheelTrq, 2, dl->TrqExt2WheelOn != 0);
    }
    IF->DriveOut[0].rot_in = dl->FDiff.D.rot_in;
    IF->DriveOut[0].rotv_in = dl->FDiff.D.rotv_in;
    finish(dl, IF, dt);
    if (PT_BooksSubStep())
        setRatio(IF, 0, 0, 0.5 * dlgen::etaFac(&dl->FDiff.D) * dl->FDiff.D.i);
    // Comes after finish, so the powers use the wheel speeds at the end of the sub-step.
    if (PT_FormsPowerTerms() && PT_BooksSubStep()) {
        PowerDelta.PT.FDiff = f.PwrLoss;
        pwr.Shafts += dl->WFL.Trq * IF->WheelOut[0].rotv + dl->WFR.Trq * IF->WheelOut[1].rotv;
        pwr.book(dl, IF);
    }
    return 0;
}

/* Rigid: set up as dl->RigidRear says (four wheels among it), so the configuration's branches
 * fold away. */
template <bool Rigid>
inline int genRearCalc(tDLGeneric* dl, tPTDriveLineIF* IF, double dt)
{
    // With Rigid these three are compile-time false. That is only valid because genNew sets
    // RigidRear after checking each of the switches; a new switch that alters the step must be
    // added to that check as well.
    const bool ext2Diff = !Rigid && dl->TrqExt2DiffOn;
    const bool ext2Wheel = !Rigid && dl->TrqExt2WheelOn != 0;
    const bool flexShaft = !Rigid && dl->FlexShaft;
    constexpr int nWheels = Rigid ? 4 : 0;
    double wheelTrq[PT_NWHEELS] = {};
    dlgen::wheelTorques<nWheels>(IF, dl, wheelTrq, dt);
    // J_w_rigid is renewed only when the cycle's inputs are fresh. The wheel inertias it sums hold
    // through the remaining sub-steps, so the value stays valid for them. It must be in place
    // before the axle step below.
    if (Rigid && !PT_CycleInputsInPlace())
        dlgen::rigidInertia(dl->RDiff, dl->Wheel, 2);
    tPwrSum pwr;
    if (ext2Diff) {
        tDLGenAxleIO f;
        axleStep(f, dl->FDiff, IF->DriveIn[1].Trq_in, IF->DriveIn[1].Inert_in, IF, dl, 0, wheelTrq, dt);
        dl->Trq_Supp_Front = f.Trq_React;
        IF->DriveOut[1].rot_in = dl->FDiff.D.rot_in;
        IF->DriveOut[1].rotv_in = dl->FDiff.D.rotv_in;
        if (PT_BooksSubStep())
            setRatio(IF, 1, 0, 0.5 * dlgen::etaFac(&dl->FDiff.D) * dl->FDiff.D.i);
        pwr.add(f);
    } else if (!Rigid || dl->Holding || !PT_CycleInputsInPlace()) {
        /* the rigid set-up's free front wheels keep their acceleration through a cycle without
         * the holding brake: their torques and inertias hold, and no step drives them */
        otherAxle(dl, IF, wheelTrq, 0, ext2Wheel);
    }
    double T = IF->DriveIn[0].Trq_in, I = IF->DriveIn[0].Inert_in;
    // The source's inertia already turns with the shaft's own end, so the axle gets the shaft
    // torque with zero input inertia. Passing the inertia on would count it twice.
    if (flexShaft) {
        T = driveShaftStep(dl, dl->RShaft, T, I, dl->RDiff.D, dt);
        I = 0.0;
    }
    tDLGenAxleIO r;
    axleStep<Rigid>(r, dl->RDiff, T, I, IF, dl, 2, wheelTrq, dt);
    dl->Trq_Supp_Rear = r.Trq_React;
    pwr.add(r);
    // With a flexible shaft the source is coupled to the shaft's own end, which differs from the
    // differential's input by the twist. Without one the two are the same point.
    IF->DriveOut[0].rot_in = flexShaft ? dl->RShaft.q : dl->RDiff.D.rot_in;
    IF->DriveOut[0].rotv_in = flexShaft ? dl->RShaft.qp : dl->RDiff.D.rotv_in;
    if (Rigid)
        finishRigidRear(dl, IF, r, dt);
    else
        finish<nWheels>(dl, IF, dt);
    if (PT_BooksSubStep())
        setRatio(IF, 0, 2, 0.5 * dlgen::etaFac(&dl->RDiff.D) * dl->RDiff.D.i);
    if (PT_FormsPowerTerms() && PT_BooksSubStep()) {
        PowerDelta.PT.RDiff = r.PwrLoss;
        if (flexShaft)
            pwr.addDriveShaft(dl->RShaft, IF->DriveIn[0].Inert_in);
        pwr.book(dl, IF);
    }
    return 0;
}

/* the other set-ups */
int genRearCalcAny(tDLGeneric* dl, tPTDriveLineIF* IF, double dt)
{
    return genRearCalc<false>(dl, IF, dt);
}

// RigidRear is settled once in genNew, so the choice of step never changes during a run.
int PTDriveLine_GenRear_Calc(void* inst, tPTDriveLineIF* IF, double dt)
{
    tDLGeneric* dl = static_cast<tDLGeneric*>(inst);
    return dl->RigidRear ? genRearCalc<true>(dl, IF, dt) : genRearCalcAny(dl, IF, dt);
}

// Works from the centre outwards: the split of the source torque, the coupling torque between the
// two branches, then each branch's shaft and axle. Afterwards the centre's input motion is formed
// back from the two branches.
int PTDriveLine_Gen4WD_Calc(void* inst, tPTDriveLineIF* IF, double dt)
{
    tDLGeneric* dl = static_cast<tDLGeneric*>(inst);
    tDLGenDiff& C = dl->CDiff;
    tDLGenDiff& F = dl->FDiff.D;
    tDLGenDiff& R = dl->RDiff.D;
    const bool flex = dl->FlexShaft != 0;
    // The gear is set before anything else, because the selected gear may have changed and the
    // ratio C.i enters the mean ratio, the split and the input speed below.
    DriveLine_Gen_CDiffSetGear(&C);
    const double m = C.i_front_rear;
    // This is the input speed per wheel speed when all wheels turn alike, following the same rule
    // as C.rotv_in below. With F.i = 3, R.i = 3.6, m = 0.5 and C.i = 2 it is (1.5 + 3.6) * 2 / 1.5
    // = 6.8.
    IF->iDiff_mean = (F.i * m + R.i) * C.i / (1.0 + m);
    double wheelTrq[PT_NWHEELS] = {};
    dlgen::wheelTorques(IF, dl, wheelTrq, dt);

    // Front minus rear speed at the centre's outputs. With flexible shafts these outputs are the
    // shafts' own ends, not the inputs of the axle differentials.
    const double dw = flex ? dl->FShaft.qp - dl->RShaft.qp : F.rotv_in - R.rotv_in;
    double Tf, Tr, Jf, Jr;
    // The split has to come before the coupling: dw is passed to it alone, and the coupling step
    // gets nothing but the record and dt.
    DriveLine_Gen_CDiffSplit(&C, IF->DriveIn[0].Trq_in, IF->DriveIn[0].Inert_in, dw, &Tf, &Tr, &Jf, &Jr);
    DriveLine_Gen_CDiffCplCalc(&C, dt);
    if (C.Cpl.CplType == CplType_Lockable) {
        double L;
        if (flex) {
            L = dl->FShaft.Trq_sd - dl->RShaft.Trq_sd;   /* of the previous step */
        } else {
            // Everything is referred to the axle differentials' inputs: wheel torques are divided
            // by the ratio and wheel-side inertias by its square. Two wheels of 1 kgm2 behind a
            // ratio of 4 count as 2 / 16 = 0.125 kgm2.
            const double LF = wheelTrq[0] + wheelTrq[1], LR = wheelTrq[2] + wheelTrq[3];
            const double Mf = (dl->Wheel[0].Iyy_eff + dl->Wheel[1].Iyy_eff + F.I_out_L + F.I_out_R) / F.i2 + Jf + F.I_in_tot;
            const double Mr = (dl->Wheel[2].Iyy_eff + dl->Wheel[3].Iyy_eff + R.I_out_L + R.I_out_R) / R.i2 + Jr + R.I_in_tot;
            // Half of L is the torque the front branch must gain for both branches to accelerate
            // alike. With Tf = 300, Tr = 100, no wheel torques and Mf = Mr, L = 2 * (400 * 0.5 -
            // 300) = -200 Nm: the front gives up 100 Nm, the rear gains 100 Nm and each ends at
            // 200 Nm.
            L = 2.0 * ((Tf + Tr + LF / F.i + LR / R.i) * Mf / (Mf + Mr) - (Tf + LF / F.i));
        }
        DriveLine_Gen_CDiffStick(&C, L);
    } else if (!flex) {
        // Moves the stored input torque only a tenth of the way to its new value in each sub-step:
        // from 200 Nm towards 300 Nm it reaches 210 Nm. Tf and Tr were split before this and keep
        // the full torque, but C.PwrI below uses the smoothed value.
        const double sm = C.Trq_in_tot_last + 0.1 * (C.Trq_in_tot - C.Trq_in_tot_last);
        C.Trq_in_tot = C.Trq_in_tot_last = sm;
    }
    // Read only after the stick handling above. Half is taken from the front and half added to the
    // rear, so the sum of the branch torques is unchanged and their difference shifts by Tc.
    const double Tc = C.Trq_Cpl2B;
    Tf -= Tc / 2.0;
    Tr += Tc / 2.0;

    tPwrSum pwr;
    double T = Tf, I = Jf;
    if (flex) {
        T = driveShaftStep(dl, dl->FShaft, Tf, Jf, F, dt);
        I = 0.0;
    }
    tDLGenAxleIO f;
    axleStep(f, dl->FDiff, T, I, IF, dl, 0, wheelTrq, dt);
    dl->Trq_Supp_Front = f.Trq_React;
    T = Tr;
    I = Jr;
    if (flex) {
        T = driveShaftStep(dl, dl->RShaft, Tr, Jr, R, dt);
        I = 0.0;
    }
    tDLGenAxleIO r;
    axleStep(r, dl->RDiff, T, I, IF, dl, 2, wheelTrq, dt);
    dl->Trq_Supp_Rear = r.Trq_React;
    pwr.add(f);
    pwr.add(r);

    const double wf = flex ? dl->FShaft.qp : F.rotv_in, wr = flex ? dl->RShaft.qp : R.rotv_in;
    const double qf = flex ? dl->FShaft.q : F.rot_in, qr = flex ? dl->RShaft.q : R.rot_in;
    // The input motion is computed from the two outputs rather than integrated on its own, so it
    // cannot drift away from them. With m = 1, C.i = 2 and outputs at 100 and 110 rad/s the input
    // turns at 210 rad/s.
    C.rotv_in = (m * wf + wr) * C.i / (1.0 + m);
    C.rot_in = (m * qf + qr) * C.i / (1.0 + m);
    IF->DriveOut[0].rot_in = C.rot_in;
    IF->DriveOut[0].rotv_in = C.rotv_in;
    finish(dl, IF, dt);
    C.PwrI = C.Trq_in_tot * C.rotv_in;
    // Tf and Tr already contain the coupling torque here, so the power lost in a slipping coupling
    // is part of PwrI - PwrO.
    C.PwrO = wf * Tf + wr * Tr;
    if (PT_BooksSubStep()) {
        const double etaC = dlgen::etaFac(&C);
        // The path to a wheel passes two gear stages, so the ratios and efficiency factors of the
        // centre and the axle differential multiply.
        setRatio(IF, 0, 0, 0.5 * etaC * C.i_front * dlgen::etaFac(&F) * F.i);
        setRatio(IF, 0, 2, 0.5 * etaC * C.i_rear * dlgen::etaFac(&R) * R.i);
    }
    if (PT_FormsPowerTerms() && PT_BooksSubStep()) {
        PowerDelta.PT.FDiff = f.PwrLoss;
        PowerDelta.PT.RDiff = r.PwrLoss;
        PowerDelta.PT.CDiff = C.PwrI - C.PwrO;
        if (flex) {
            pwr.addDriveShaft(dl->FShaft, Jf);
            pwr.addDriveShaft(dl->RShaft, Jr);
        }
        pwr.book(dl, IF);
    }
    return 0;
}

constexpr tPTDriveLineCalcFunc CalcOf[] = {&PTDriveLine_GenFront_Calc, &PTDriveLine_GenRear_Calc,
                                           &PTDriveLine_Gen4WD_Calc};

// Builds the drive line in MyDLGeneric and returns its address, or NULL after cleaning up.
// Clearing the record drops its coupling instances, so a previous drive line must have been
// deleted before.
void* genNew(tInfo* inf, tPTDriveLineCfgIF* cfg, tGenKind kind)
{
    // The shaft and loss torque readers return no status. The error count taken here and compared
    // at the end catches what they log.
    const int err0 = PT_ErrCount();
    tDLGeneric* dl = &MyDLGeneric;
    *dl = tDLGeneric{};
    // Works from every exit below, because the record is cleared first and couplings not yet
    // created stand as NULL.
    auto fail = [dl]() -> void* {
        DriveLine_Gen_Delete(dl);
        return nullptr;
    };
    dl->nWheels = cfg->nWheels;
    if (dl->nWheels > 4) {
        LogErrF(EC_Init, "DriveLine '%s' supports only 2-Axle-Vehicle", KindName[kind]);
        return fail();
    }
    for (int j = 0; j < 4; j++)
        dl->Wheel[j].Iyy = cfg->Wheel_Iyy[j];
    const int flex = dl->FlexShaft = iGetIntDef(inf, "PowerTrain.DL.FlexShaft", 0) != 0;
    // Must precede the readers, which append their shaft states. Otherwise states of an earlier
    // set-up would remain in the list.
    MyPTGeneric.nStabStates = 0;

    bool ok = true;
    switch (kind) {
    case Gen_Front:
        ok = readAxle(inf, dl->FDiff, "PowerTrain.DL.FDiff", DLGenCplPos_FDiff, flex) == 0;
        DriveLine_Gen_TrqLossNew(inf, &dl->WFL, "PowerTrain.DL.Trq_Loss.WFL");
        DriveLine_Gen_TrqLossNew(inf, &dl->WFR, "PowerTrain.DL.Trq_Loss.WFR");
        dl->TrqExt2DiffOn = iGetIntDef(inf, "PowerTrain.DL.TrqExt2DiffOn", 0);
        if (dl->TrqExt2DiffOn) {
            // The call stands left of ok so that the second axle is read, and its errors logged,
            // even when the first one failed.
            ok = readAxle(inf, dl->RDiff, "PowerTrain.DL.RDiff", DLGenCplPos_RDiff, flex) == 0 && ok;
            DriveLine_Gen_TrqLossNew(inf, &dl->WRL, "PowerTrain.DL.Trq_Loss.WRL");
            DriveLine_Gen_TrqLossNew(inf, &dl->WRR, "PowerTrain.DL.Trq_Loss.WRR");
        }
        dl->TrqExt2WheelOn = iGetIntDef(inf, "PowerTrain.DL.TrqExt2WheelOn", 0);
        cfg->DriveSourcePos[0] = DSrcPos_Front;
        // The entries must match the sources the Calc reads: source 1 drives the rear
        // differential, or sources 1 and 2 drive wheels 2 and 3.
        if (dl->TrqExt2DiffOn) {
            cfg->DriveSourcePos[1] = DSrcPos_Rear;
        } else if (dl->TrqExt2WheelOn) {
            cfg->DriveSourcePos[1] = DSrcPos_RL;
            cfg->DriveSourcePos[2] = DSrcPos_RR;
        }
        cfg->iDiff_mean = dl->FDiff.D.i;
        break;
    case Gen_Rear:
        ok = readAxle(inf, dl->RDiff, "PowerTrain.DL.RDiff", DLGenCplPos_RDiff, flex) == 0;
        if (flex)
            readDriveShaft(inf, dl->RShaft, "PowerTrain.DL.RDiff.DriveShaft");
        dl->TrqExt2DiffOn = iGetIntDef(inf, "PowerTrain.DL.TrqExt2DiffOn", 0);
        if (dl->TrqExt2DiffOn)
            ok = readAxle(inf, dl->FDiff, "PowerTrain.DL.FDiff", DLGenCplPos_FDiff, flex) == 0 && ok;
        dl->TrqExt2WheelOn = iGetIntDef(inf, "PowerTrain.DL.TrqExt2WheelOn", 0);
        cfg->DriveSourcePos[0] = DSrcPos_Rear;
        if (dl->TrqExt2DiffOn) {
            cfg->DriveSourcePos[1] = DSrcPos_Front;
        } else if (dl->TrqExt2WheelOn) {
            cfg->DriveSourcePos[1] = DSrcPos_FL;
            cfg->DriveSourcePos[2] = DSrcPos_FR;
        }
        cfg->iDiff_mean = dl->RDiff.D.i;
        // Evaluated last, when the axle and all the switches it depends on have been read.
        dl->RigidRear = dl->nWheels == 4 && !flex && !dl->TrqExt2DiffOn && !dl->TrqExt2WheelOn &&
                        dlgen::rigidDiffAxle(dl->RDiff);
        break;
    case Gen_4WD: {
        ok = readAxle(inf, dl->FDiff, "PowerTrain.DL.FDiff", DLGenCplPos_FDiff, flex) == 0;
        if (flex)
            readDriveShaft(inf, dl->FShaft, "PowerTrain.DL.FDiff.DriveShaft");
        ok = readAxle(inf, dl->RDiff, "PowerTrain.DL.RDiff", DLGenCplPos_RDiff, flex) == 0 && ok;
        if (flex)
            readDriveShaft(inf, dl->RShaft, "PowerTrain.DL.RDiff.DriveShaft");
        if (DriveLine_Gen_DiffNew(inf, &dl->CDiff, DLGenCplPos_CDiff, "PowerTrain.DL.CDiff") < 0)
            return fail();
        const tDLGenDiff& C = dl->CDiff;
        cfg->DriveSourcePos[0] = DSrcPos_Center;
        // Starting value only: the Calc forms the mean ratio anew in every step for the gear then
        // selected.
        cfg->iDiff_mean = C.i_front * dl->FDiff.D.i + C.i_rear * dl->RDiff.D.i;
        break;
    }
    }
    if (!ok)
        return fail();
    // The flag covers just the search and is cleared before the result is tested. Left set, it
    // would keep the Calc from integrating the wheels during the run.
    dl->SetupFlag = 1;
    const int rv = DriveLine_Gen_FindOSRate(inf, dl, &MyPTGeneric.DynOSRate, CalcOf[kind]);
    dl->SetupFlag = 0;
    if (rv < 0 || PT_ErrCount() != err0)
        return fail();
    return dl;
}

void* PTDriveLine_GenFront_New(tInfo* inf, tPTDriveLineCfgIF* cfg, const char*)
{
    return genNew(inf, cfg, Gen_Front);
}
void* PTDriveLine_GenRear_New(tInfo* inf, tPTDriveLineCfgIF* cfg, const char*)
{
    return genNew(inf, cfg, Gen_Rear);
}
void* PTDriveLine_Gen4WD_New(tInfo* inf, tPTDriveLineCfgIF* cfg, const char*)
{
    return genNew(inf, cfg, Gen_4WD);
}

void declQuants(void* inst, tGenKind kind)
{
    if (!inst)
        return;
    tDLGeneric* dl = static_cast<tDLGeneric*>(inst);
    // The main axle is always declared, the other one only when source 1 drives its differential,
    // since otherwise that differential was never read.
    const bool front = kind != Gen_Rear || dl->TrqExt2DiffOn;
    const bool rear = kind != Gen_Front || dl->TrqExt2DiffOn;
    if (front)
        DriveLine_Gen_DiffDeclQuants("PT.Gen.DL.FDiff.", &dl->FDiff.D, DLGenCplPos_FDiff);
    if (rear)
        DriveLine_Gen_DiffDeclQuants("PT.Gen.DL.RDiff.", &dl->RDiff.D, DLGenCplPos_RDiff);
    if (kind == Gen_4WD)
        DriveLine_Gen_DiffDeclQuants("PT.Gen.DL.CDiff.", &dl->CDiff, DLGenCplPos_CDiff);
    DriveLine_Gen_WheelDeclQuants(dl);
    // Only GenFront reads loss torques. Without a driven rear differential the two rear values are
    // never computed and stay at the zero of the cleared record.
    if (kind == Gen_Front && SimParam_IsAddQuant("TrqLoss")) {
        PTPrefix p("PT.Gen.DL");
        DDefDouble4(p.get(), ".TrqLoss_WFL", "Nm", &dl->WFL.Trq, DVA_None);
        DDefDouble4(p.get(), ".TrqLoss_WFR", "Nm", &dl->WFR.Trq, DVA_None);
        DDefDouble4(p.get(), ".TrqLoss_WRL", "Nm", &dl->WRL.Trq, DVA_None);
        DDefDouble4(p.get(), ".TrqLoss_WRR", "Nm", &dl->WRR.Trq, DVA_None);
    }
}

void PTDriveLine_GenFront_DeclQuants(void* inst)
{
    declQuants(inst, Gen_Front);
}
void PTDriveLine_GenRear_DeclQuants(void* inst)
{
    declQuants(inst, Gen_Rear);
}
void PTDriveLine_Gen4WD_DeclQuants(void* inst)
{
    declQuants(inst, Gen_4WD);
}

// Sets speeds only, no angles. Without flexible shafts the wheel speeds are all that is needed
// here, so it returns early.
int startCond(void* inst, const double* Wheel_rotv, tPTDriveLineIF* IF, tGenKind kind)
{
    tDLGeneric* dl = static_cast<tDLGeneric*>(inst);
    for (int j = 0; j < 4; j++)
        IF->WheelOut[j].rotv = Wheel_rotv[j];
    if (!dl->FlexShaft)
        return 0;
    // Each half shaft's own end starts at the speed of its wheel, so the shaft starts without a
    // twist rate.
    auto axle = [&](tDLGenAxle& a, int left) {
        a.HL.qp = Wheel_rotv[left];
        a.HR.qp = Wheel_rotv[left + 1];
    };
    // The drive shaft starts at the differential's input speed, the mean wheel speed times the
    // ratio: wheels at 20 and 22 rad/s with ratio 3.5 give 73.5 rad/s.
    auto shaft = [&](tDLGenShaft& s, const tDLGenAxle& a, int left) {
        s.qp = (Wheel_rotv[left] + Wheel_rotv[left + 1]) / 2.0 * a.D.i;
    };
    if (kind != Gen_Rear || dl->TrqExt2DiffOn)
        axle(dl->FDiff, 0);
    if (kind != Gen_Front || dl->TrqExt2DiffOn)
        axle(dl->RDiff, 2);
    if (kind == Gen_Rear)
        shaft(dl->RShaft, dl->RDiff, 2);
    if (kind == Gen_4WD) {
        shaft(dl->FShaft, dl->FDiff, 0);
        shaft(dl->RShaft, dl->RDiff, 2);
    }
    return 0;
}

int PTDriveLine_GenFront_StartCond(void* inst, const double* w, tPTDriveLineIF* IF)
{
    return startCond(inst, w, IF, Gen_Front);
}
int PTDriveLine_GenRear_StartCond(void* inst, const double* w, tPTDriveLineIF* IF)
{
    return startCond(inst, w, IF, Gen_Rear);
}
int PTDriveLine_Gen4WD_StartCond(void* inst, const double* w, tPTDriveLineIF* IF)
{
    return startCond(inst, w, IF, Gen_4WD);
}

int modelCheck(void* inst, tGenKind kind)
{
    FILE* f = ModelCheck_GetFile();
    if (!f || !inst)
        return -1;
    return DriveLine_Gen_ModelCheckWrite(f, static_cast<tDLGeneric*>(inst), KindName[kind]);
}

int PTDriveLine_GenFront_ModelCheckInfo(void* inst, tInfo*)
{
    return modelCheck(inst, Gen_Front);
}
int PTDriveLine_GenRear_ModelCheckInfo(void* inst, tInfo*)
{
    return modelCheck(inst, Gen_Rear);
}
int PTDriveLine_Gen4WD_ModelCheckInfo(void* inst, tInfo*)
{
    return modelCheck(inst, Gen_4WD);
}

// Prints the left output's inertia for the axle; the centre differential, whose outputs can
// differ, is written separately with both.
void writeDiff(FILE* f, const char* name, const tDLGenDiff& d)
{
    std::fprintf(f, "DriveLine.%s.I_in =    %10.7f\n", name, d.I_in_tot);
    std::fprintf(f, "DriveLine.%s.I_out =   %10.7f\n", name, d.I_out_L);
    std::fprintf(f, "DriveLine.%s.i_i2o =   %10.7f (%10.7f)\n", name, d.i, d.i2);
}

/* ---------------- Dummy ---------------- */

struct tDLDummy {
    int a, b;
};
tDLDummy DLDummy;

// The address of the static record serves as a non-NULL instance, because NULL means a failed New.
// Nothing is allocated, so Delete has nothing to do.
void* PTDriveLine_Dummy_New(tInfo*, tPTDriveLineCfgIF*, const char*)
{
    DLDummy = tDLDummy{};
    return &DLDummy;
}
// Leaves the interface as it finds it, so values written there from elsewhere stay in effect.
int PTDriveLine_Dummy_Calc(void*, tPTDriveLineIF*, double)
{
    return 0;
}
void PTDriveLine_Dummy_Delete(void*) {}
void PTDriveLine_Dummy_DeclQuants(void*) {}

// Fills the slots shared by Dummy and the generic kinds; the others stay empty from the value
// initialisation. The model check and start condition slots are added by registerGen, so Dummy has
// neither.
template <class N, class C, class D>
tModelClassDescr descr(N* fnNew, C* fnCalc, tModelDeleteFunc fnDelete, D* fnDecl)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, fnNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, fnCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, fnDelete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, fnDecl);
    Model_SetSlot(&d, PT_SLOT_PARAMSCHANGED, &ParamsChanged_IgnoreCheck);
    return d;
}

// Takes the descriptor by value, so the two added slots go into its own copy, which is then
// registered under each name. Alias names therefore run exactly the same functions.
template <class M, class S>
void registerGen(std::initializer_list<const char*> names, tModelClassDescr d, M* mc, S* sc)
{
    Model_SetSlot(&d, PT_SLOT_MODELCHECK, mc);
    Model_SetSlot(&d, PT_SLOT_STARTCOND, sc);
    for (const char* n : names)
        Model_RegisterStd(ModelClass_PTDriveLine, n, &d);
}

} // namespace

int DriveLine_Gen_ModelCheckWrite(FILE* f, const tDLGeneric* dl, const char* kindName)
{
    std::fprintf(f, "\n### DriveLine.Kind = %s\n\n", kindName);
    // The kind is recognised by its main name, not by an alias, and modelCheck passes just these
    // names from KindName. Any name other than GenRear gets the front differential first.
    const bool is4WD = std::strcmp(kindName, "Gen4WD") == 0, isRear = std::strcmp(kindName, "GenRear") == 0;
    const bool both = is4WD || dl->TrqExt2DiffOn;
    if (isRear) {
        writeDiff(f, "RDiff", dl->RDiff.D);
        if (both)
            writeDiff(f, "FDiff", dl->FDiff.D);
    } else {
        writeDiff(f, "FDiff", dl->FDiff.D);
        if (both)
            writeDiff(f, "RDiff", dl->RDiff.D);
    }
    if (is4WD) {
        const tDLGenDiff& C = dl->CDiff;
        std::fprintf(f, "DriveLine.CDiff.I_in =    %10.7f\n", C.I_in_tot);
        std::fprintf(f, "DriveLine.CDiff.I_fout =  %10.7f\n", C.I_out_L);
        std::fprintf(f, "DriveLine.CDiff.I_rout =  %10.7f\n", C.I_out_R);
        std::fprintf(f, "DriveLine.CDiff.i_i2o =   %10.7f (%10.7f)\n", C.i, C.i2);
        std::fprintf(f, "DriveLine.CDiff.i_cent2front = %10.7f\n", C.i_front);
        std::fprintf(f, "DriveLine.CDiff.i_cent2rear =  %10.7f\n", C.i_rear);
        std::fprintf(f, "DriveLine.CDiff.i_front2rear = %10.7f\n", C.i_front_rear);
    }
    std::fprintf(f, "\n");
    for (int j = 0; j < dl->nWheels && j < PT_NWHEELS; j++)
        std::fprintf(f, "Wheel.%s.I =              %10.7f\n", Vehicle_WheelName(PT_VhclWheelIdx(j)), dl->Wheel[j].Iyy);
    std::fprintf(f, "\n");
    return 0;
}

void PTDriveLine_Dummy_Register(void)
{
    tModelClassDescr d = descr(&PTDriveLine_Dummy_New, &PTDriveLine_Dummy_Calc, &PTDriveLine_Dummy_Delete,
                               &PTDriveLine_Dummy_DeclQuants);
    Model_RegisterStd(ModelClass_PTDriveLine, "Dummy", &d);
}

void PTDriveLine_GenFront_Register(void)
{
    registerGen({"GenFront"},
                descr(&PTDriveLine_GenFront_New, &PTDriveLine_GenFront_Calc, &DriveLine_Gen_Delete,
                      &PTDriveLine_GenFront_DeclQuants),
                &PTDriveLine_GenFront_ModelCheckInfo, &PTDriveLine_GenFront_StartCond);
}

void PTDriveLine_GenRear_Register(void)
{
    registerGen({"Gen4x2", "GenRear"},
                descr(&PTDriveLine_GenRear_New, &PTDriveLine_GenRear_Calc, &DriveLine_Gen_Delete,
                      &PTDriveLine_GenRear_DeclQuants),
                &PTDriveLine_GenRear_ModelCheckInfo, &PTDriveLine_GenRear_StartCond);
}

void PTDriveLine_Gen4WD_Register(void)
{
    registerGen({"Gen4x4", "Gen4WD"},
                descr(&PTDriveLine_Gen4WD_New, &PTDriveLine_Gen4WD_Calc, &DriveLine_Gen_Delete,
                      &PTDriveLine_Gen4WD_DeclQuants),
                &PTDriveLine_Gen4WD_ModelCheckInfo, &PTDriveLine_Gen4WD_StartCond);
}
