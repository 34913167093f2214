/*
 * The operation state machine: the class PTControlOSM (key "PowerTrain.ControlOSM", default
 * "Generic 1") and its kind Generic, which turns the ignition key or the start-stop button,
 * brake, clutch and selector into the operation state and the functions the control kind
 * carries out. A requested function is followed up one cycle later, when the control kind's
 * answer (FuncReturn) has arrived.
 */
#include "powertrain/control/PTControl.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "params/InfoAccess.h"
#include "powertrain/frame/ptFrameInt.h"

#include <new>
#include <string>

namespace {

constexpr const char* kName = "PowerTrain.ControlOSM Generic";

/* What follows the queued requests. */
enum { Then_Enter = 0, Then_StartSeq };

// Holds what must last from one cycle to the next, since osmCalc builds a new OSM object in each
// call. It starts zeroed.
struct tPTControlOSM_Generic {
    double Timer;
    int    Step;
    int    GBKind;
    int    StartEngineWithSST;
    int    Func_used[OSMFunc_Count];
    double vStand, Clutch_lim, Brake_lim;
    struct {
        double tOff2Acc, tAcc2On, tAcc2Off, tOn2Off, tOn2Acc;
        double tDrive2Off_Stand, tDrive2Off_Drive, tDrive2Acc_Stand, tDrive2Acc_Drive;
    } Key;
    struct {
        double tOff2Acc, tAcc2On, tOn2Off, tOff2Drive, tAcc2Drive, tOn2Drive;
        double tDrive2Off_Stand, tDrive2Off_Drive;
    } SST;
    /* the sequence being run: requests in order, then entering a state or the start */
    int Watch;                  /* which hold condition Timer times; 0 none */
    int nPend, iPend, Waiting;
    // The lists passed to queue() here hold two entries at most; one longer than four would run
    // past the end.
    int Pend[4];
    // With Then_StartSeq, ThenState is the state the start was asked from, to which an
    // unsuccessful start returns.
    int Then, ThenState;
    int InStart;                /* the start sequence from ThenState runs */
};

// Outside these simulation states a hold time shrinks to 0.002 s: a configured 3.0 s is then due
// after two cycles of 0.001 s.
double T(double t)
{
    const int s = SimCore.State;
    return s >= SCState_StartSim && s <= SCState_EndIdleGet ? t : 0.002;
}

int funcOfState(int s)
{
    switch (s) {
    case PTOperState_PowerOff: return OSMFunc_PowerOff;
    case PTOperState_PowerAcc: return OSMFunc_PowerAcc;
    case PTOperState_PowerOn: return OSMFunc_PowerOn;
    default: return OSMFunc_None;
    }
}

class OSM {
public:
    OSM(tPTControlOSM_Generic& g, tPTControlOSMIF& io, double dt) : g_(g), io_(io), dt_(dt) {}

    void step()
    {
        // The queue goes before the start sequence: when a start is given up, InStart stays set
        // while the way back is queued, and only enter() clears it. In the other order startSeq()
        // would run again in the middle of that queue.
        if (g_.nPend > 0 || g_.Waiting) {
            runQueue();
            return;
        }
        if (g_.InStart) {
            startSeq();
            return;
        }
        switch (io_.OperationState) {
        case PTOperState_Absent: absent(); break;
        case PTOperState_PowerOff: button() ? offButton() : offKey(); break;
        case PTOperState_PowerAcc: button() ? accButton() : accKey(); break;
        case PTOperState_PowerOn: button() ? onButton() : onKey(); break;
        case PTOperState_Drive: drive(); break;
        default: break;   /* unknown states are left alone */
        }
    }

private:
    bool button() const { return g_.StartEngineWithSST == 1; }
    bool used(int f) const { return f > 0 && f < OSMFunc_Count && g_.Func_used[f]; }

    // With the default limits a manual gearbox is ready at brake 0.3, clutch 0.9 and target gear
    // 0; at clutch 0.8 it is not. A gearbox kind not listed is never ready.
    bool startReady() const
    {
        if (io_.Brake < g_.Brake_lim)
            return false;
        switch (g_.GBKind) {
        case GBKind_Manual: return io_.GearNoTrg == 0 && io_.Clutch >= g_.Clutch_lim;
        case GBKind_NoGearBox: return true;
        case GBKind_AutoWithManual:
        case GBKind_AutoNoManual: return io_.SelectorCtrl == 0 || io_.SelectorCtrl == -9;
        default: return false;
        }
    }

    // A state begins only here. Step, Watch and Timer are cleared because the new state gives them
    // its own meaning. OSMFunc is set after the reset: Drive is requested at once so that its
    // answer is there when drive() first reads FuncReturn, and absent() needs Step 0 to issue its
    // own request.
    void enter(int s)
    {
        io_.OperationState = s;
        io_.OSMFunc = OSMFunc_None;
        g_.Step = 0;
        g_.Timer = 0.0;
        g_.Watch = 0;
        g_.InStart = 0;
        if (s == PTOperState_Drive)
            io_.OSMFunc = OSMFunc_Drive;
        else if (s == PTOperState_Absent)
            absent();
    }

    /* Timer counts while condition id holds; a change of condition restarts it. */
    void hold(int id)
    {
        // The ids count only within one state, as enter() clears Watch. The cycle in which a
        // condition begins already adds dt_.
        if (g_.Watch != id) {
            g_.Watch = id;
            g_.Timer = 0.0;
        }
        g_.Timer += dt_;
    }
    void noHold()
    {
        g_.Watch = 0;
        g_.Timer = 0.0;
    }
    bool due(double t)
    {
        // After noHold() Timer is 0, so a positive time is not due; the button handlers can
        // therefore ask whether or not the button is pressed. A due timer is cleared and has to
        // run again.
        if (g_.Timer < T(t))
            return false;
        g_.Timer = 0.0;
        return true;
    }

    // Issues the first request in the same cycle. An empty list, or one without a used function,
    // runs straight on to Then, so the state may have changed on return; the callers do nothing
    // more after this call.
    void queue(std::initializer_list<int> fs, int then, int state)
    {
        g_.nPend = 0;
        for (int f : fs)
            g_.Pend[g_.nPend++] = f;
        g_.iPend = 0;
        g_.Waiting = 0;
        g_.Then = then;
        g_.ThenState = state;
        runQueue();
    }

    void runQueue()
    {
        // Any nonzero answer completes a request, a negative one too; 0 keeps it waiting without a
        // time limit.
        if (g_.Waiting) {
            if (io_.FuncReturn == 0)
                return;
            g_.Waiting = 0;
            g_.iPend++;
        }
        // With PowerAcc and PowerOn queued and only PowerOn used, iPend goes from 0 to 1 at once
        // and PowerOn is requested; its answer moves iPend to 2, the end of the list.
        while (g_.iPend < g_.nPend && !used(g_.Pend[g_.iPend]))
            g_.iPend++;
        if (g_.iPend < g_.nPend) {
            io_.OSMFunc = g_.Pend[g_.iPend];
            g_.Waiting = 1;
            return;
        }
        // Cleared before going on, because startSeq() may load a new queue from here and a
        // finished one must not look pending to step().
        g_.nPend = 0;
        g_.iPend = 0;
        if (g_.Then == Then_StartSeq) {
            g_.InStart = 1;
            g_.Step = 0;
            startSeq();
        } else {
            enter(g_.ThenState);
        }
    }

    bool startElement() const { return button() ? io_.SST != 0 : io_.Key == 4; }

    // The start element has to stay applied until the start is answered. Held at the answer, it
    // leads to Drive; released by then, to the function of state x again; released before the
    // answer, SkipStart goes first. With Start unused this is decided in the first cycle.
    void startSeq()
    {
        const int x = g_.ThenState;
        if (g_.Step == 0) {
            g_.Step = 1;
            if (used(OSMFunc_Start)) {
                io_.OSMFunc = OSMFunc_Start;
                return;
            }
        }
        const bool applied = startElement();
        const bool done = !used(OSMFunc_Start) || io_.FuncReturn != 0;
        if (done) {
            if (applied)
                enter(PTOperState_Drive);
            else
                queue({funcOfState(x)}, Then_Enter, x);
            return;
        }
        if (!applied)
            queue({OSMFunc_SkipStart, funcOfState(x)}, Then_Enter, x);
    }

    void beginStart(int x, std::initializer_list<int> before)
    {
        queue(before, Then_StartSeq, x);
    }

    void absent()
    {
        // Step 0 asks for the function, 1 waits for the answer, 2 watches the key. Without the
        // function all three fall through in one cycle.
        switch (g_.Step) {
        case 0:
            g_.Step = 1;
            if (used(OSMFunc_Absent)) {
                io_.OSMFunc = OSMFunc_Absent;
                return;
            }
            [[fallthrough]];
        case 1:
            if (used(OSMFunc_Absent) && io_.FuncReturn == 0)
                return;
            io_.OSMFunc = OSMFunc_None;
            g_.Step = 2;
            [[fallthrough]];
        default:
            if (io_.Key != 0)
                queue({OSMFunc_PowerOff}, Then_Enter, PTOperState_PowerOff);
            break;
        }
    }

    void offKey()
    {
        if (io_.Key == 0) {
            enter(PTOperState_Absent);
            return;
        }
        if (io_.Key >= 2) {
            hold(1);
            if (due(g_.Key.tOff2Acc))
                queue({OSMFunc_PowerAcc}, Then_Enter, PTOperState_PowerAcc);
        } else {
            noHold();
        }
    }

    void offButton()
    {
        if (io_.Key == 0) {
            enter(PTOperState_Absent);
            return;
        }
        // One watch serves both ways, so pressing the brake does not restart the time. With the
        // defaults, start conditions met after 0.2 s leave 0.6 s to the start at 0.8 s; without
        // them Acc comes at 0.3 s.
        io_.SST ? hold(1) : noHold();
        if (startReady()) {
            // The start passes the functions of Acc and On but not their states: OperationState
            // stays Off until Drive is entered.
            if (due(g_.SST.tOff2Drive))
                beginStart(PTOperState_PowerOff, {OSMFunc_PowerAcc, OSMFunc_PowerOn});
        } else if (due(g_.SST.tOff2Acc)) {
            queue({OSMFunc_PowerAcc}, Then_Enter, PTOperState_PowerAcc);
        }
    }

    void accKey()
    {
        // Up and down have different ids, so turning the key from one side to the other begins a
        // new time. Key 0 leads to Off first and from there to Absent.
        if (io_.Key >= 3) {
            hold(1);
            if (due(g_.Key.tAcc2On))
                queue({OSMFunc_PowerOn}, Then_Enter, PTOperState_PowerOn);
        } else if (io_.Key <= 1) {
            hold(2);
            if (due(g_.Key.tAcc2Off))
                queue({OSMFunc_PowerOff}, Then_Enter, PTOperState_PowerOff);
        } else {
            noHold();
        }
    }

    void accButton()
    {
        // The time begins anew in each state, so a button kept pressed without the start
        // conditions walks on: by default 0.3 s in Off, 0.3 s in Acc, 3.0 s in On, then Off again.
        io_.SST ? hold(1) : noHold();
        if (startReady()) {
            if (due(g_.SST.tAcc2Drive))
                beginStart(PTOperState_PowerAcc, {OSMFunc_PowerOn});
        } else if (due(g_.SST.tAcc2On)) {
            queue({OSMFunc_PowerOn}, Then_Enter, PTOperState_PowerOn);
        }
    }

    void onKey()
    {
        if (io_.Key == 2) {   /* the accessory watch looks at the key alone */
            hold(2);
            if (due(g_.Key.tOn2Acc))
                queue({OSMFunc_PowerAcc}, Then_Enter, PTOperState_PowerAcc);
        } else if (startReady()) {
            // Key 4 starts without a hold time; the list is empty because the state is already On.
            if (io_.Key == 4)
                beginStart(PTOperState_PowerOn, {});
        } else if (io_.Key <= 1) {
            hold(1);
            if (due(g_.Key.tOn2Off))
                queue({OSMFunc_PowerOff}, Then_Enter, PTOperState_PowerOff);
        } else {
            noHold();
        }
    }

    void onButton()
    {
        io_.SST ? hold(1) : noHold();
        if (startReady()) {
            if (due(g_.SST.tOn2Drive))
                beginStart(PTOperState_PowerOn, {});
        } else if (due(g_.SST.tOn2Off)) {
            queue({OSMFunc_PowerOff}, Then_Enter, PTOperState_PowerOff);
        }
    }

    void drive()
    {
        io_.OSMFunc = OSMFunc_Drive;
        // A negative answer to Drive ends driving and falls back to On, ahead of any key or button
        // hold.
        if (io_.FuncReturn < 0) {
            queue({OSMFunc_PowerOn}, Then_Enter, PTOperState_PowerOn);
            return;
        }
        const bool stand = io_.Velocity <= g_.vStand;
        if (!button()) {
            if (io_.Key <= 1) {
                hold(1);
                // Only the limit depends on speed; the time already held goes on when the car
                // passes vStand.
                if (due(stand ? g_.Key.tDrive2Off_Stand : g_.Key.tDrive2Off_Drive))
                    queue({OSMFunc_PowerOff}, Then_Enter, PTOperState_PowerOff);
            } else if (io_.Key == 2) {
                hold(2);
                if (due(stand ? g_.Key.tDrive2Acc_Stand : g_.Key.tDrive2Acc_Drive))
                    queue({OSMFunc_PowerAcc}, Then_Enter, PTOperState_PowerAcc);
            } else {
                noHold();
            }
            return;
        }
        if (!stand) {
            io_.SST ? hold(1) : noHold();
            if (due(g_.SST.tDrive2Off_Drive))
                queue({OSMFunc_PowerOff}, Then_Enter, PTOperState_PowerOff);
        } else {
            // Standing has another id than driving, so a button held while the car rolls to a stop
            // counts afresh from vStand: 4 s held before do not shorten the default 3.0 s, for
            // which startReady() must hold as well.
            io_.SST && startReady() ? hold(2) : noHold();
            if (due(g_.SST.tDrive2Off_Stand))
                queue({OSMFunc_PowerOff}, Then_Enter, PTOperState_PowerOff);
        }
    }

    tPTControlOSM_Generic& g_;
    tPTControlOSMIF& io_;
    double dt_;
};

void* osmNew(tInfo* inf, tPTControlOSMCfg* cfg, const char*)
{
    auto* g = new (std::nothrow) tPTControlOSM_Generic{};
    if (!g) {
        LogErrF(EC_Init, "%s: Out of memory.", kName);
        LogErrF(EC_Init, "%s: failed to initialize operation state machine", kName);
        return nullptr;
    }
    // These are copies, so cfg has to be complete before this call; later changes to it do not
    // reach the instance.
    g->GBKind = cfg->GBKind;
    g->StartEngineWithSST = cfg->StartEngineWithSST;
    for (int k = 0; k < OSMFunc_Count; k++)
        g->Func_used[k] = cfg->Func_used[k];
    // enter() and drive() request Drive without asking used(), so a control kind that lacks it is
    // refused here.
    if (!g->Func_used[OSMFunc_Drive]) {
        LogErrF(EC_Init, "%s: failed to initialize operation state machine", kName);
        delete g;
        return nullptr;
    }
    auto rd = [inf](const char* key, double def) {
        return iGetDoubleDef(inf, (std::string("PowerTrain.ControlOSM.") + key).c_str(), def);
    };
    g->Key.tOff2Acc = rd("Key.tOff2Acc", 0.3);
    g->Key.tAcc2On = rd("Key.tAcc2On", 0.3);
    g->Key.tAcc2Off = rd("Key.tAcc2Off", 0.3);
    g->Key.tOn2Off = rd("Key.tOn2Off", 0.3);
    g->Key.tOn2Acc = rd("Key.tOn2Acc", 0.3);
    g->Key.tDrive2Off_Stand = rd("Key.tDrive2Off_Stand", 0.3);
    g->Key.tDrive2Off_Drive = rd("Key.tDrive2Off_Drive", 0.3);
    g->Key.tDrive2Acc_Stand = rd("Key.tDrive2Acc_Stand", 0.3);
    g->Key.tDrive2Acc_Drive = rd("Key.tDrive2Acc_Drive", 0.3);
    g->SST.tOff2Acc = rd("SST.tOff2Acc", 0.3);
    g->SST.tAcc2On = rd("SST.tAcc2On", 0.3);
    g->SST.tOn2Off = rd("SST.tOn2Off", 3.0);
    g->SST.tOff2Drive = rd("SST.tOff2Drive", 0.8);
    g->SST.tAcc2Drive = rd("SST.tAcc2Drive", 0.5);
    g->SST.tOn2Drive = rd("SST.tOn2Drive", 0.2);
    g->SST.tDrive2Off_Stand = rd("SST.tDrive2Off_Stand", 3.0);
    g->SST.tDrive2Off_Drive = rd("SST.tDrive2Off_Drive", 5.0);
    g->vStand = rd("vStand", 2.0) * PT_KmhToMS;
    g->Clutch_lim = rd("Clutch_lim", 0.9);
    g->Brake_lim = rd("Brake_lim", 0.3);
    return g;
}

int osmCalc(void* inst, tPTControlOSMIF* io, double dt)
{
    OSM(*static_cast<tPTControlOSM_Generic*>(inst), *io, dt).step();
    io->OperationError = 0;
    return 0;
}

void osmDelete(void* inst)
{
    delete static_cast<tPTControlOSM_Generic*>(inst);
}

} // namespace

int PTControlOSM_New(tInfo* vhcl)
{
    tPTClassSlot& K = ptControl.OSM;
    PT_SlotClear(&K);
    PTKindRef ref;
    const int found = ref.find(vhcl, ModelClass_PTControlOSM, "PowerTrain.ControlOSM", "Generic 1",
                               InfoParamId_PTControlOSM);
    if (found != 0)
        return -1;
    void* inst = nullptr;
    // A kind needs both a calc and a delete function. An instance refused for lack of calc is
    // deleted through its own kind before the slot is cleared.
    if (PT_KindNew(ref, &inst, &ptControl.OSMCfg) < 0 || !inst || !Model_DeleteFunc(ref.descr) ||
        !Model_CalcFunc(ref.descr)) {
        if (inst && Model_DeleteFunc(ref.descr))
            Model_DeleteFunc(ref.descr)(inst);
        PT_SlotClear(&K);
        return -1;
    }
    InfoParam_GetModelDescr(InfoParamId_PTControlOSM, ref.descr, inst);
    PT_SlotSet(&K, ref.descr, inst);
    ptControl.OSMIF.CfgIF = &ptControl.OSMCfg;
    if (auto decl = Model_DeclQuantsFunc(ref.descr))
        decl(inst);
    return 0;
}

// FuncReturn is not copied from ControlIF: it has to lie in OSMIF already, where OSMFunc also
// stays as the request. OperationState is only copied out, so the value in OSMIF is the master and
// a value written to ControlIF is replaced here.
int PTControlOSM_Calc(double dt)
{
    tPTControlIF& C = PowerTrain.ControlIF;
    tPTControlOSMIF& io = ptControl.OSMIF;
    io.Key = C.Key;
    io.SST = C.SST;
    io.SelectorCtrl = C.SelectorCtrl;
    io.GearNoTrg = C.GearNoTrg;
    io.Clutch = C.Clutch;
    io.Gas = C.Gas;
    io.Brake = C.Brake;
    io.Velocity = C.Velocity;
    for (int k = 0; k < 5; k++)
        io.UserSignal[k] = C.UserSignal[k];
    const tPTClassSlot& K = ptControl.OSM;
    auto calc = PT_Slot<int(void*, tPTControlOSMIF*, double)>(K, MODEL_SLOT_CALC);
    const int rv = calc ? calc(K.Inst, &io, dt) : 0;
    C.OperationState = io.OperationState;
    C.OperationError = io.OperationError;
    return rv;
}

void PTControlOSM_Delete(void)
{
    PT_SlotDelete(&ptControl.OSM);
}

void PTControlOSM_Generic_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &osmNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &osmCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &osmDelete);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    Model_RegisterStd(ModelClass_PTControlOSM, "Generic", &d);
}
