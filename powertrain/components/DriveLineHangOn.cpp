/*
 * The drive-line kinds "Gen2p2Front", "Gen2p2Rear" and "GenAxle" of the class PTDriveLine, for
 * two-axle vehicles (wheels 0 FL, 1 FR, 2 RL, 3 RR), on the generic toolkit and MyDLGeneric.
 *
 * Gen2p2Front / Gen2p2Rear: drive source 0 drives the primary axle's differential (front or
 * rear); a hang-on coupling between the primary differential's input, reduced by the hang-on
 * ratio h (hang-on input speed = primary speed / h), and the secondary differential's input
 * drives the other axle on demand. The coupling sees the primary side one sub-step late (the
 * hang-on input speed is the one at the end of the previous sub-step). It is opened above
 * "rotv_open" only while the secondary side turns faster. With rigid shafts a coupling that
 * cannot lock follows its kind's torque by 10 % of the gap per sub-step.
 *
 * GenAxle: each axle on its own, by "FAxle.DrvSrc" / "RAxle.DrvSrc": "Diff s" (source s through
 * the differential), "Wheel a b" (sources a and b on the wheels directly), "Shaft a b" (through
 * half shafts, no differential) or not driven. A source drives one place at most. In mode Wheel
 * a source reports the wheel's angle and speed from before the sub-step's integration.
 *
 * Threads: New, DeclQuants and Delete in the test-run start and end threads (they write
 * MyDLGeneric and the watched-state lists), Calc and the start conditions in the main thread.
 */
#include "powertrain/components/DriveLineGen.h"
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "params/InfoAccess.h"
#include "quantities/ModelCheck.h"
#include "records/PowerBalanceRecord.h"
#include "records/VehicleRecord.h"

#include <cstdio>
#include <string>

namespace {

// Axle_None is 0, so a tGenAxleCfg cleared with {} describes two undriven axles. Calc, the start
// conditions and DeclQuants rely on this for an axle whose key names no source.
enum tAxleMode { Axle_None = 0, Axle_Diff = 1, Axle_Wheel = 2, Axle_Shaft = 3 };
// The highest source index, not the number of sources: indices 0 to 3 are accepted, and the table
// of used sources in New therefore has MaxSrc + 1 entries.
constexpr int MaxSrc = 3;

/* The GenAxle layout, fixed at New. */
struct tGenAxleCfg {
    int Mode[2];                 /* front, rear */
    int DiffSrc[2];
    int WheelSrc[2][2];          /* left, right */
};
// One layout for the whole process, like MyDLGeneric, so a second GenAxle drive line cannot exist
// beside the first. New clears it before reading and again on failure; Calc reads it in each
// sub-step, so it must not change during a run.
tGenAxleCfg GenAxle;

void watchHalfShafts(tDLGenAxle& a)
{
    // The states are handed over by address. They lie inside MyDLGeneric, so the addresses stay
    // the same from one test run to the next, while beginNew empties the list before new entries
    // are added.
    DynOSRate_AddState(&MyPTGeneric, &a.HL.q, &a.HL.qp, &a.HL.qpp);
    DynOSRate_AddState(&MyPTGeneric, &a.HR.q, &a.HR.qp, &a.HR.qpp);
}

int readAxle(tInfo* inf, tDLGenAxle& a, const char* prefix, int position, int flex, int hasDiff)
{
    // The half shafts are put on the watch list even if reading failed, because the caller goes on
    // reading and decides about the failure later.
    const int rv = DriveLine_Gen_AxleNew(inf, &a, prefix, position, flex, hasDiff);
    if (flex)
        watchHalfShafts(a);
    return rv;
}

void readDriveShaft(tInfo* inf, tDLGenShaft& s, const char* prefix)
{
    DriveLine_Gen_ShaftNew(inf, &s, prefix);
    DynOSRate_AddState(&MyPTGeneric, &s.q, &s.qp, &s.qpp);
}

tDLGenAxleIO axleStep(tDLGenAxle& a, double Trq, double I, tPTDriveLineIF* IF, tDLGeneric* dl, int leftWheel,
                      const double* wheelTrq, double dt)
{
    // The per-side torques and inertias stay 0 here: with a differential the source enters through
    // Trq_in and I_in. GenAxle's mode Shaft has no common input, so it fills the left and right
    // fields itself and does not use this helper.
    tDLGenAxleIO io{};
    io.Trq_in = Trq;
    io.I_in = I;
    DriveLine_Gen_AxleCalc(&a, &io, IF, dl->Wheel, leftWheel, wheelTrq, dl->SetupFlag, dt);
    return io;
}

void finish(tDLGeneric* dl, tPTDriveLineIF* IF, double dt)
{
    // During the stability search (SetupFlag set) the wheels are not integrated, so repeated calls
    // of Calc leave their angles and speeds alone while the shafts move.
    if (!dl->SetupFlag)
        DriveLine_Gen_WheelIntegrate(dl, IF, dt);
    // Copies the support torques from the record to the interface, so a Calc must have set
    // Trq_Supp_Front and Trq_Supp_Rear before it calls finish.
    DriveLine_Gen_SuppTrqOut(dl, IF);
}

void setRatio(tPTDriveLineIF* IF, int src, int leftWheel, double r)
{
    // Callers pass half the differential's ratio times its efficiency factor, since the input
    // torque divides over two wheels. With ratio 4 and factor 1, both wheels get 2.
    IF->DriveOut[src].i_D2W[leftWheel] = IF->DriveOut[src].i_D2W[leftWheel + 1] = r;
}

double shaftPower(const tDLGenShaft& s)
{
    return s.Trq_sd * s.dqp;
}

/* One sub-step of a hang-on drive line; front: the front axle is the primary one. */
int hangOnCalc(tDLGeneric* dl, tPTDriveLineIF* IF, double dt, bool front)
{
    // The order of the step matters: coupling slip and torque first, then the lock logic, then the
    // primary and the secondary side with that torque, and last the wheel integration. The primary
    // and secondary references let one body serve both kinds; pw and sw are the left wheels of the
    // two axles.
    tDLGenHangOn& H = dl->HangOn;
    tDLGenAxle& PA = front ? dl->FDiff : dl->RDiff;     /* primary */
    tDLGenAxle& SA = front ? dl->RDiff : dl->FDiff;     /* secondary */
    tDLGenShaft& PS = front ? dl->FShaft : dl->RShaft;
    tDLGenShaft& SS = front ? dl->RShaft : dl->FShaft;
    const int pw = front ? 0 : 2, sw = front ? 2 : 0;
    const bool flex = dl->FlexShaft != 0;
    const double Tin = IF->DriveIn[0].Trq_in;

    double wheelTrq[PT_NWHEELS] = {};
    DriveLine_Gen_WheelTorques(IF, dl, wheelTrq, dt);

    // The old slip must be saved before the new one overwrites it, because
    // DriveLine_Gen_HangOnStick locks the coupling when the slip changes sign between two
    // sub-steps.
    H.drotv_Diff2o_last = H.drotv_Diff2o;
    // With flexible shafts the coupling's output is the near end of the secondary drive shaft,
    // which has its own speed; with rigid ones it is the differential's input.
    const double s = flex ? SS.qp : SA.D.rotv_in;
    const double dw = H.drotv_Diff2o = H.rotv - s;
    double win = dw;
    H.Open = 0;
    // With rotv_open 80, a secondary speed of 100 and a hang-on input speed of 95, the slip is -5
    // and the coupling model is given 0. At an input speed of 105 the slip of +5 is passed on
    // unchanged. The true slip stays in dw for the sign rule and the lock logic below.
    if (dw < 0.0 && s > H.rotv_open) {
        win = 0.0;
        H.Open = 1;
    }

    // The torque of the previous sub-step is kept before the coupling model replaces it; the 10 %
    // approach further down starts from it.
    const double prev = H.Work = H.Trq_Cpl2B;
    double T = H.Trq_Cpl2B;
    tDLGenCplSlot& C = H.Cpl;
    C.IF.Trq_Ext2Cage = 0.0;
    C.IF.drotv_A2B = win;
    // A kind without a Calc slot leaves T at the previous torque.
    if (auto calc = Model_SlotFunc<int(void*, tPTGenCouplingIF*, double)>(&C.Descr, MODEL_SLOT_CALC)) {
        calc(C.Inst, &C.IF, dt);
        T = C.IF.Trq_A2B;
    }
    // The torque must act against the slip: a model result of 30 at a slip of -5 becomes -30. A
    // fully active kind is exempt, because it may drive the faster side further. A slip of exactly
    // 0 counts as positive.
    if (C.CplType != CplType_FullyActive && (T < 0.0) != (dw < 0.0))
        T = -T;

    const double h = H.i;
    // The inertia in front of the primary differential: the source's own plus the hang-on input's,
    // which turns slower by the ratio h and so counts divided by i2. With i2 = 4, an I_in of 0.4
    // adds 0.1.
    const double g = H.I_in / H.i2 + IF->DriveIn[0].Inert_in;
    // Stored before the lock logic, which takes this value as the torque the coupling can carry
    // and may replace it with the holding torque.
    H.Trq_Cpl2B = T;
    if (C.CplType == CplType_Lockable) {
        double L;
        if (flex) {
            L = SS.Trq_sd - h * PS.Trq_sd;   /* of the previous step */
        } else {
            const tDLGenDiff& P = PA.D;
            const tDLGenDiff& S = SA.D;
            const double LP = wheelTrq[pw] + wheelTrq[pw + 1], LS = wheelTrq[sw] + wheelTrq[sw + 1];
            // Wheel and output inertias are brought to the differential's input by dividing by the
            // squared ratio: 3.2 in total at ratio 4 (i2 = 16) counts as 0.2. Ms below does the
            // same for the secondary side.
            const double Mp = (dl->Wheel[pw].Iyy_eff + dl->Wheel[pw + 1].Iyy_eff + P.I_out_L + P.I_out_R) / P.i2
                              + P.I_in_tot + g;
            const double Ms = (dl->Wheel[sw].Iyy_eff + dl->Wheel[sw + 1].Iyy_eff + S.I_out_L + S.I_out_R) / S.i2
                              + S.I_in_tot + H.I_out;
            // The negative of the torque that keeps both sides turning together: secondary load
            // minus secondary inertia times the common acceleration. With all ratios 1, Mp = Ms =
            // 1, no wheel torque and Tin = 100, L = -100 / 2 = -50, so a locked coupling without
            // slip carries 50, half of the source torque.
            L = LS / S.i - Ms * (Tin + LP / P.i + LS / (S.i * h)) / (h * (Mp + Ms / H.i2));
        }
        // Uses the new and the saved slip, and may rewrite H.Trq_Cpl2B. T must therefore be read
        // back afterwards, or the axles would be driven with the slipping torque while the record
        // shows the locked one.
        DriveLine_Gen_HangOnStick(&H, L);
        T = H.Trq_Cpl2B;
    } else if (!flex) {
        // From 100 towards a constant 200 the torque goes 110, 119, 127.1. The approach counts
        // sub-steps, not time, so a different dt changes how fast the torque builds up.
        T = H.Trq_Cpl2B = prev + 0.1 * (T - prev);
    }

    // The primary side gives up T / h, since it turns h times as fast as the coupling input. With
    // Tin = 300, h = 2 and T = 100, 250 remain; at 100 rad/s the 50 taken are 5000 W, the same as
    // 100 at 50 rad/s.
    const double Tp = Tin - T / h;
    double Tf = Tp, If = g;
    if (flex) {
        Tf = DriveLine_Gen_ShaftCalc(&PS, dl->SetupFlag, dt, Tp, g, PA.D.rot_in, PA.D.rotv_in);
        // The shaft step has already accelerated the inertia g, so the axle behind it gets only
        // the shaft's torque. Passing g on would count it twice.
        If = 0.0;
    }
    const tDLGenAxleIO p = axleStep(PA, Tf, If, IF, dl, pw, wheelTrq, dt);
    double Ts = T, Is = H.I_out;
    if (flex) {
        // The shaft step divides by this inertia, so the shaft's own value stands in when the
        // coupling's output inertia is 0.
        Ts = DriveLine_Gen_ShaftCalc(&SS, dl->SetupFlag, dt, T, H.I_out > 0.0 ? H.I_out : SS.I, SA.D.rot_in,
                                     SA.D.rotv_in);
        Is = 0.0;
    }
    const tDLGenAxleIO q = axleStep(SA, Ts, Is, IF, dl, sw, wheelTrq, dt);
    (front ? dl->Trq_Supp_Front : dl->Trq_Supp_Rear) = p.Trq_React;
    (front ? dl->Trq_Supp_Rear : dl->Trq_Supp_Front) = q.Trq_React;

    IF->DriveOut[0].rot_in = flex ? PS.q : PA.D.rot_in;
    IF->DriveOut[0].rotv_in = flex ? PS.qp : PA.D.rotv_in;
    // Kept for the next sub-step, which forms its slip from this speed. It is written after the
    // primary side has been stepped, because DriveOut holds the new value only then.
    H.rotv = IF->DriveOut[0].rotv_in / h;
    finish(dl, IF, dt);
    // Read again after the secondary side has been stepped. The difference of the two powers is
    // what slip turns into heat: T = 100 at speeds of 52 and 50 rad/s gives 200 W.
    const double s2 = flex ? SS.qp : SA.D.rotv_in;
    H.PwrI = H.rotv * T;
    H.PwrO = T * s2;
    setRatio(IF, 0, pw, 0.5 * DriveLine_Gen_EtaFac(&PA.D) * PA.D.i);

    // The sums are formed after finish, so the wheel terms use the speeds after integration.
    // PowerDelta is left alone in sub-steps that are not booked.
    if (PT_FormsPowerTerms() && PT_BooksSubStep()) {
        (front ? PowerDelta.PT.FDiff : PowerDelta.PT.RDiff) = p.PwrLoss;
        (front ? PowerDelta.PT.RDiff : PowerDelta.PT.FDiff) = q.PwrLoss;
        PowerDelta.PT.HangOn = H.PwrI - H.PwrO;
        double shafts = p.PwrShaft + q.PwrShaft, spring = p.PwrSpring + q.PwrSpring;
        double inert = p.PwrInert + q.PwrInert;
        if (flex) {
            shafts += shaftPower(PS) + shaftPower(SS);
            spring += PS.Trq_c * PS.dqp + SS.Trq_c * SS.dqp;
            inert += g * PS.qpp * PS.qp + H.I_out * SS.qpp * SS.qp;
        }
        for (int j = 0; j < 4 && j < dl->nWheels; j++)
            inert += dl->Wheel[j].Iyy_eff * dl->Wheel[j].rota * IF->WheelOut[j].rotv;
        PowerDelta.PT.Shafts = shafts;
        PowerDelta.PT.Spring_DL = spring;
        PowerDelta.PT.Inert_DL = inert;
    }
    return 0;
}

int PTDriveLine_Gen2p2Front_Calc(void* inst, tPTDriveLineIF* IF, double dt)
{
    return hangOnCalc(static_cast<tDLGeneric*>(inst), IF, dt, true);
}

int PTDriveLine_Gen2p2Rear_Calc(void* inst, tPTDriveLineIF* IF, double dt)
{
    return hangOnCalc(static_cast<tDLGeneric*>(inst), IF, dt, false);
}

int PTDriveLine_GenAxle_Calc(void* inst, tPTDriveLineIF* IF, double dt)
{
    tDLGeneric* dl = static_cast<tDLGeneric*>(inst);
    double wheelTrq[PT_NWHEELS] = {};
    DriveLine_Gen_WheelTorques(IF, dl, wheelTrq, dt);
    // Cleared first because the cases below add to them and an undriven axle adds nothing;
    // otherwise the last value would stay.
    dl->Trq_Supp_Front = dl->Trq_Supp_Rear = 0.0;
    // Source inertia sitting directly on a wheel. Only mode Wheel fills it, and the inertia power
    // at the end adds it to the wheel's own.
    double Idrv[4] = {};
    double shafts = 0.0, spring = 0.0, inert = 0.0;
    for (int ax = 0; ax < 2; ax++) {
        tDLGenAxle& A = ax == 0 ? dl->FDiff : dl->RDiff;
        double& supp = ax == 0 ? dl->Trq_Supp_Front : dl->Trq_Supp_Rear;
        const int L = 2 * ax;
        const int a = GenAxle.WheelSrc[ax][0], b = GenAxle.WheelSrc[ax][1];
        switch (GenAxle.Mode[ax]) {
        case Axle_Diff: {
            const int s = GenAxle.DiffSrc[ax];
            const tDLGenAxleIO io = axleStep(A, IF->DriveIn[s].Trq_in, IF->DriveIn[s].Inert_in, IF, dl, L, wheelTrq, dt);
            IF->DriveOut[s].rot_in = A.D.rot_in;
            IF->DriveOut[s].rotv_in = A.D.rotv_in;
            supp += io.Trq_React;
            // In mode Diff the axle's loss, shaft, inertia and spring powers are booked together
            // under its differential, so they must not be added to the three sums as well.
            if (PT_FormsPowerTerms() && PT_BooksSubStep())
                (ax == 0 ? PowerDelta.PT.FDiff : PowerDelta.PT.RDiff) =
                    io.PwrLoss + io.PwrShaft + io.PwrInert + io.PwrSpring;
            break;
        }
        case Axle_Wheel:
            for (int k = 0; k < 2; k++) {
                const int w = L + k, src = k == 0 ? a : b;
                auto& out = IF->WheelOut[w];
                out.Trq_Drive = IF->DriveIn[src].Trq_in;
                // The source's reaction goes to the wheel carrier: 200 on the wheel gives -200
                // here.
                out.Trq_Supp2WC = -IF->DriveIn[src].Trq_in;
                Idrv[w] = IF->DriveIn[src].Inert_in;
                IF->DriveOut[src].rot_in = out.rot;
                IF->DriveOut[src].rotv_in = out.rotv;
                // Source and wheel turn as one body, so both inertias share the torque. A torque
                // sum of 300 on 1.2 + 0.3 gives 200 rad/s².
                dl->Wheel[w].rota = (out.Trq_Drive + wheelTrq[w]) / (dl->Wheel[w].Iyy_eff + Idrv[w]);
            }
            break;
        case Axle_Shaft: {
            const double q0[2] = {IF->WheelOut[L].rot, IF->WheelOut[L + 1].rot};
            const double w0[2] = {IF->WheelOut[L].rotv, IF->WheelOut[L + 1].rotv};
            // Without a differential each source feeds its own side, so the per-side fields are
            // set and Trq_in stays 0.
            tDLGenAxleIO io{};
            io.Trq_L = IF->DriveIn[a].Trq_in;
            io.Trq_R = IF->DriveIn[b].Trq_in;
            io.I_L = IF->DriveIn[a].Inert_in;
            io.I_R = IF->DriveIn[b].Inert_in;
            DriveLine_Gen_AxleCalc(&A, &io, IF, dl->Wheel, L, wheelTrq, dl->SetupFlag, dt);
            // With flexible half shafts a source turns with the near end of its shaft, not with
            // the wheel. With rigid ones it reports the wheel values saved before the axle step.
            const bool flex = A.HalfShaftFlex != 0;
            IF->DriveOut[a].rot_in = flex ? A.HL.q : q0[0];
            IF->DriveOut[a].rotv_in = flex ? A.HL.qp : w0[0];
            IF->DriveOut[b].rot_in = flex ? A.HR.q : q0[1];
            IF->DriveOut[b].rotv_in = flex ? A.HR.qp : w0[1];
            supp += io.Trq_React;
            shafts += io.PwrShaft;
            inert += io.PwrInert;
            spring += io.PwrSpring;
            for (int k = 0; k < 2; k++)
                dl->Wheel[L + k].rota = (IF->WheelOut[L + k].Trq_Drive + wheelTrq[L + k]) / dl->Wheel[L + k].Iyy_eff;
            break;
        }
        default:
            for (int k = 0; k < 2; k++)
                dl->Wheel[L + k].rota = (IF->WheelOut[L + k].Trq_Drive + wheelTrq[L + k]) / dl->Wheel[L + k].Iyy_eff;
            break;
        }
    }
    // Called once after both axles, so that the accelerations of the four wheels are set before
    // one of them is integrated.
    finish(dl, IF, dt);
    for (int ax = 0; ax < 2; ax++) {
        const tDLGenAxle& A = ax == 0 ? dl->FDiff : dl->RDiff;
        const int L = 2 * ax;
        if (GenAxle.Mode[ax] == Axle_Diff) {
            setRatio(IF, GenAxle.DiffSrc[ax], L, 0.5 * DriveLine_Gen_EtaFac(&A.D) * A.D.i);
        } else if (GenAxle.Mode[ax] == Axle_Wheel || GenAxle.Mode[ax] == Axle_Shaft) {
            // Without a differential a source turns as fast as its wheel, hence ratio 1, and it
            // serves just that one wheel.
            IF->DriveOut[GenAxle.WheelSrc[ax][0]].i_D2W[L] = 1.0;
            IF->DriveOut[GenAxle.WheelSrc[ax][1]].i_D2W[L + 1] = 1.0;
        }
    }
    if (PT_FormsPowerTerms() && PT_BooksSubStep()) {
        for (int j = 0; j < 4 && j < dl->nWheels; j++)
            inert += (Idrv[j] + dl->Wheel[j].Iyy_eff) * dl->Wheel[j].rota * IF->WheelOut[j].rotv;
        PowerDelta.PT.Shafts = shafts;
        PowerDelta.PT.Spring_DL = spring;
        PowerDelta.PT.Inert_DL = inert;
    }
    return 0;
}

/* The common start of a New: MyDLGeneric cleared, the wheels and "FlexShaft" read. */
tDLGeneric* beginNew(tInfo* inf, tPTDriveLineCfgIF* cfg, const char* kind, bool axleMsg)
{
    tDLGeneric* dl = &MyDLGeneric;
    *dl = tDLGeneric{};
    dl->nWheels = cfg->nWheels;
    if (dl->nWheels > 4) {
        if (axleMsg)
            LogErrF(EC_Init, "DriveLine %s supports only 2-Axle-Vehicle", kind);
        else
            LogErrF(EC_Init, "DriveLine '%s' supports only 2-Axle-Vehicle", kind);
        return nullptr;
    }
    for (int j = 0; j < 4; j++)
        dl->Wheel[j].Iyy = cfg->Wheel_Iyy[j];
    dl->FlexShaft = iGetIntDef(inf, "PowerTrain.DL.FlexShaft", 0) != 0;
    // Drops the states watched for an earlier drive line; this must come before readAxle and
    // readDriveShaft add the new ones.
    MyPTGeneric.nStabStates = 0;
    return dl;
}

/* The stability search and the success test of every New here. */
void* endNew(tInfo* inf, tDLGeneric* dl, tPTDriveLineCalcFunc calc, int err0)
{
    // The flag makes the kind's Calc run for the search: shafts may accelerate although the
    // simulation is not running, and the wheels are not integrated. It must be back at 0 before
    // the first real step.
    dl->SetupFlag = 1;
    const int rv = DriveLine_Gen_FindOSRate(inf, dl, &MyPTGeneric.DynOSRate, calc);
    dl->SetupFlag = 0;
    // The error count is compared as well as the return value, so a message logged while reading
    // parameters also makes New fail. For this err0 has to be taken before the first read.
    if (rv < 0 || PT_ErrCount() != err0) {
        DriveLine_Gen_Delete(dl);
        return nullptr;
    }
    return dl;
}

void* hangOnNew(tInfo* inf, tPTDriveLineCfgIF* cfg, bool front)
{
    const int err0 = PT_ErrCount();
    tDLGeneric* dl = beginNew(inf, cfg, front ? "Gen2p2Front" : "Gen2p2Rear", false);
    if (!dl) {
        DriveLine_Gen_Delete(&MyDLGeneric);
        return nullptr;
    }
    const int flex = dl->FlexShaft;
    bool ok = readAxle(inf, dl->FDiff, "PowerTrain.DL.FDiff", DLGenCplPos_FDiff, flex, 1) == 0;
    if (flex)
        readDriveShaft(inf, dl->FShaft, "PowerTrain.DL.FDiff.DriveShaft");
    // The read stands before "&& ok", so the rear axle is read even after the front one failed,
    // and one start reports the errors of both. The hang-on coupling is read first in its
    // condition for the same reason.
    ok = readAxle(inf, dl->RDiff, "PowerTrain.DL.RDiff", DLGenCplPos_RDiff, flex, 1) == 0 && ok;
    if (flex)
        readDriveShaft(inf, dl->RShaft, "PowerTrain.DL.RDiff.DriveShaft");
    if (DriveLine_Gen_HangOnNew(inf, &dl->HangOn, DLGenCplPos_HangOn, "PowerTrain.DL.HangOn") < 0 || !ok) {
        DriveLine_Gen_Delete(dl);
        return nullptr;
    }
    const double h = dl->HangOn.i, iF = dl->FDiff.D.i, iR = dl->RDiff.D.i;
    cfg->DriveSourcePos[0] = DSrcPos_Center;
    // The mean of the two paths from source to wheels: the primary differential alone, and the
    // hang-on ratio times the secondary differential. For Gen2p2Front with h = 2, iF = 4 and iR =
    // 2 this is (2 * 2 + 4) / 2 = 4.
    cfg->iDiff_mean = front ? (h * iR + iF) / 2.0 : (iF * h + iR) / 2.0;
    return endNew(inf, dl, front ? &PTDriveLine_Gen2p2Front_Calc : &PTDriveLine_Gen2p2Rear_Calc, err0);
}

} // namespace

void* PTDriveLine_Gen2p2Front_New(tInfo* inf, tPTDriveLineCfgIF* cfg, const char*)
{
    return hangOnNew(inf, cfg, true);
}

void* PTDriveLine_Gen2p2Rear_New(tInfo* inf, tPTDriveLineCfgIF* cfg, const char*)
{
    return hangOnNew(inf, cfg, false);
}

void* PTDriveLine_GenAxle_New(tInfo* inf, tPTDriveLineCfgIF* cfg, const char*)
{
    const int err0 = PT_ErrCount();
    const char* label = "DriveLine GenAxle";
    GenAxle = tGenAxleCfg{};
    tDLGeneric* dl = beginNew(inf, cfg, "GenAxle", true);
    // Clears the drive line and the layout together. It names MyDLGeneric instead of dl, which is
    // null when beginNew refused the vehicle.
    auto fail = [] {
        DriveLine_Gen_Delete(&MyDLGeneric);
        GenAxle = tGenAxleCfg{};
        return nullptr;
    };
    if (!dl)
        return fail();
    const int flex = dl->FlexShaft;
    bool used[MaxSrc + 1] = {};
    bool readOk = true;
    auto inRange = [&](int s) {
        if (s >= 0 && s <= MaxSrc)
            return true;
        LogErrF(EC_Init, "%s: drive source %d must be between 0 and %d", label, s, MaxSrc);
        return false;
    };
    // Uses s as an index, so inRange must have accepted s before.
    auto unused = [&](int s) {
        if (!used[s])
            return true;
        LogErrF(EC_Init, "%s: drive source %d is used twice", label, s);
        return false;
    };
    for (int ax = 0; ax < 2; ax++) {
        const std::string key = std::string("PowerTrain.DL.") + (ax == 0 ? "F" : "R") + "Axle.DrvSrc";
        const char* v = iGetStringDef(inf, key.c_str(), "no");
        const char* prefix = ax == 0 ? "PowerTrain.DL.FDiff" : "PowerTrain.DL.RDiff";
        const int position = ax == 0 ? DLGenCplPos_FDiff : DLGenCplPos_RDiff;
        tDLGenAxle& A = ax == 0 ? dl->FDiff : dl->RDiff;
        int s = 0, a = 0, b = 0;
        if (std::sscanf(v, "Diff %d", &s) == 1) {
            if (!inRange(s))
                return fail();
            GenAxle.Mode[ax] = Axle_Diff;
            GenAxle.DiffSrc[ax] = s;
            // The axle is read before the source is tested for double use, so its parameter errors
            // are logged too.
            readOk = readAxle(inf, A, prefix, position, flex, 1) == 0 && readOk;
            if (!unused(s))
                return fail();
            used[s] = true;
            cfg->DriveSourcePos[s] = ax == 0 ? DSrcPos_Front : DSrcPos_Rear;
            if (s == 0)
                cfg->iDiff_mean = A.D.i;
        } else {
            const bool wheel = std::sscanf(v, "Wheel %d %d", &a, &b) == 2;
            const bool shaft = !wheel && std::sscanf(v, "Shaft %d %d", &a, &b) == 2;
            // Text that fits none of the three forms, like the default "no", leaves the axle
            // undriven without a message.
            if (!wheel && !shaft)
                continue;
            GenAxle.Mode[ax] = wheel ? Axle_Wheel : Axle_Shaft;
            if (shaft)
                readOk = readAxle(inf, A, prefix, position, flex, 0) == 0 && readOk;
            // Needs its own test: neither source is marked as used yet, so "Wheel 1 1" would pass
            // the unused test for both wheels.
            if (a == b) {
                LogErrF(EC_Init, "%s: drive source %d placed on both wheels", label, a);
                return fail();
            }
            // Evaluated from left to right, so both indices are known to be in range before they
            // reach the table of used sources.
            if (!inRange(a) || !inRange(b) || !unused(a) || !unused(b))
                return fail();
            used[a] = used[b] = true;
            GenAxle.WheelSrc[ax][0] = a;
            GenAxle.WheelSrc[ax][1] = b;
            cfg->DriveSourcePos[a] = ax == 0 ? DSrcPos_FL : DSrcPos_RL;
            cfg->DriveSourcePos[b] = ax == 0 ? DSrcPos_FR : DSrcPos_RR;
            if (a == 0 || b == 0)
                cfg->iDiff_mean = 1.0;
        }
    }
    // Tested after the loop, so that the read errors of both axles are logged before New gives up.
    if (!readOk)
        return fail();
    void* inst = endNew(inf, dl, &PTDriveLine_GenAxle_Calc, err0);
    // endNew has already released the drive line; just the layout is left to clear.
    if (!inst)
        GenAxle = tGenAxleCfg{};
    return inst;
}

void PTDriveLine_Gen2p2Front_DeclQuants(void* inst)
{
    if (!inst)
        return;
    tDLGeneric* dl = static_cast<tDLGeneric*>(inst);
    DriveLine_Gen_DiffDeclQuants("PT.Gen.DL.FDiff.", &dl->FDiff.D, DLGenCplPos_FDiff);
    DriveLine_Gen_DiffDeclQuants("PT.Gen.DL.RDiff.", &dl->RDiff.D, DLGenCplPos_RDiff);
    DriveLine_Gen_HangOnDeclQuants("PT.Gen.DL.HangOn.", &dl->HangOn);
    DriveLine_Gen_WheelDeclQuants(dl);
}

void PTDriveLine_Gen2p2Rear_DeclQuants(void* inst)
{
    // The quantities are named by axle, not by primary and secondary, so both hang-on kinds
    // declare the same set.
    PTDriveLine_Gen2p2Front_DeclQuants(inst);
}

void PTDriveLine_GenAxle_DeclQuants(void* inst)
{
    if (!inst)
        return;
    tDLGeneric* dl = static_cast<tDLGeneric*>(inst);
    // Just an axle in mode Diff has a differential to show; in the other modes its record was not
    // read as one.
    if (GenAxle.Mode[0] == Axle_Diff)
        DriveLine_Gen_DiffDeclQuants("PT.Gen.DL.FDiff.", &dl->FDiff.D, DLGenCplPos_FDiff);
    if (GenAxle.Mode[1] == Axle_Diff)
        DriveLine_Gen_DiffDeclQuants("PT.Gen.DL.RDiff.", &dl->RDiff.D, DLGenCplPos_RDiff);
    DriveLine_Gen_WheelDeclQuants(dl);
}

namespace {

int startCond(void* inst, const double* Wheel_rotv, tPTDriveLineIF* IF, bool hangOn)
{
    tDLGeneric* dl = static_cast<tDLGeneric*>(inst);
    for (int j = 0; j < 4; j++)
        IF->WheelOut[j].rotv = Wheel_rotv[j];
    // Rigid shafts have no speed of their own to start.
    if (!dl->FlexShaft)
        return 0;
    for (int ax = 0; ax < 2; ax++) {
        tDLGenAxle& A = ax == 0 ? dl->FDiff : dl->RDiff;
        const int L = 2 * ax;
        // The hang-on kinds do not set the GenAxle layout, so hangOn has to decide before the
        // modes are looked at. Starting the shafts at wheel speed avoids a sudden twist in the
        // first step of a rolling vehicle.
        if (hangOn || GenAxle.Mode[ax] == Axle_Diff || GenAxle.Mode[ax] == Axle_Shaft) {
            A.HL.qp = Wheel_rotv[L];
            A.HR.qp = Wheel_rotv[L + 1];
        }
        // The drive shaft starts at the differential's input speed, the mean wheel speed times the
        // ratio: wheels at 49 and 51 rad/s with ratio 4 give 200 rad/s.
        if (hangOn)
            (ax == 0 ? dl->FShaft : dl->RShaft).qp = (Wheel_rotv[L] + Wheel_rotv[L + 1]) / 2.0 * A.D.i;
    }
    return 0;
}

int modelCheck(void* inst, const char* kind)
{
    FILE* f = ModelCheck_GetFile();
    if (!f || !inst)
        return -1;
    const tDLGeneric* dl = static_cast<const tDLGeneric*>(inst);
    // GenAxle passes no kind and gets just the wheel inertias, as its axles may have no
    // differential and it has no hang-on coupling.
    if (kind) {
        std::fprintf(f, "\n### DriveLine.Kind = %s\n\n", kind);
        for (int ax = 0; ax < 2; ax++) {
            const char* name = ax == 0 ? "FDiff" : "RDiff";
            const tDLGenDiff& d = ax == 0 ? dl->FDiff.D : dl->RDiff.D;
            std::fprintf(f, "DriveLine.%s.I_in =    %10.7f\n", name, d.I_in_tot);
            std::fprintf(f, "DriveLine.%s.I_out =   %10.7f\n", name, d.I_out_L);
            std::fprintf(f, "DriveLine.%s.i_i2o =   %10.7f (%10.7f)\n", name, d.i, d.i2);
        }
        const tDLGenHangOn& H = dl->HangOn;
        std::fprintf(f, "DriveLine.HangOn.I_in =   %10.7f\n", H.I_in);
        std::fprintf(f, "DriveLine.HangOn.I_out =  %10.7f\n", H.I_out);
        std::fprintf(f, "DriveLine.HangOn.i_i2o =  %10.7f (%10.7f)\n", H.i, H.i2);
    }
    std::fprintf(f, "\n");
    for (int j = 0; j < dl->nWheels && j < PT_NWHEELS; j++)
        std::fprintf(f, "Wheel.%s.I =              %10.7f\n", Vehicle_WheelName(PT_VhclWheelIdx(j)), dl->Wheel[j].Iyy);
    std::fprintf(f, "\n");
    return 0;
}

template <class N, class C, class D, class M, class S>
void registerKind(const char* name, N* fnNew, C* fnCalc, D* fnDecl, M* fnCheck, S* fnStart)
{
    // The template parameters let each slot keep its function's own signature. The kinds share one
    // Delete because they all live in MyDLGeneric.
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, fnNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, fnCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &DriveLine_Gen_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, fnDecl);
    Model_SetSlot(&d, PT_SLOT_MODELCHECK, fnCheck);
    Model_SetSlot(&d, PT_SLOT_STARTCOND, fnStart);
    Model_SetSlot(&d, PT_SLOT_PARAMSCHANGED, &ParamsChanged_IgnoreCheck);
    Model_RegisterStd(ModelClass_PTDriveLine, name, &d);
}

} // namespace

int PTDriveLine_Gen2p2Front_StartCond(void* inst, const double* w, tPTDriveLineIF* IF)
{
    return startCond(inst, w, IF, true);
}
int PTDriveLine_Gen2p2Rear_StartCond(void* inst, const double* w, tPTDriveLineIF* IF)
{
    return startCond(inst, w, IF, true);
}
int PTDriveLine_GenAxle_StartCond(void* inst, const double* w, tPTDriveLineIF* IF)
{
    return startCond(inst, w, IF, false);
}

int PTDriveLine_Gen2p2Front_ModelCheckInfo(void* inst, tInfo*)
{
    return modelCheck(inst, "Gen2p2Front");
}
int PTDriveLine_Gen2p2Rear_ModelCheckInfo(void* inst, tInfo*)
{
    return modelCheck(inst, "Gen2p2Rear");
}
int PTDriveLine_GenAxle_ModelCheckInfo(void* inst, tInfo*)
{
    return modelCheck(inst, nullptr);
}

void PTDriveLine_Gen2p2Front_Register(void)
{
    registerKind("Gen2p2Front", &PTDriveLine_Gen2p2Front_New, &PTDriveLine_Gen2p2Front_Calc,
                 &PTDriveLine_Gen2p2Front_DeclQuants, &PTDriveLine_Gen2p2Front_ModelCheckInfo,
                 &PTDriveLine_Gen2p2Front_StartCond);
}

void PTDriveLine_Gen2p2Rear_Register(void)
{
    registerKind("Gen2p2Rear", &PTDriveLine_Gen2p2Rear_New, &PTDriveLine_Gen2p2Rear_Calc,
                 &PTDriveLine_Gen2p2Rear_DeclQuants, &PTDriveLine_Gen2p2Rear_ModelCheckInfo,
                 &PTDriveLine_Gen2p2Rear_StartCond);
}

void PTDriveLine_GenAxle_Register(void)
{
    registerKind("GenAxle", &PTDriveLine_GenAxle_New, &PTDriveLine_GenAxle_Calc, &PTDriveLine_GenAxle_DeclQuants,
                 &PTDriveLine_GenAxle_ModelCheckInfo, &PTDriveLine_GenAxle_StartCond);
}
