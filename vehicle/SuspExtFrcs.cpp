/*
 * The external suspension-force class, its kinds "Dummy" and "SuspComponent", and the car's
 * per-cycle glue (SuspExtFrcs_In, SuspExtFrcs_CalcCar).
 */
#include "vehicle/SuspExtFrcs.h"

#include "base/Log.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "vehicle/Car.h"

#include <cstring>
#include <memory>

namespace {

// Lets an exchangeable model, looked up by name, add forces to the car's springs, dampers, buffers
// and stabilisers. The register functions enter two kinds; SuspExtFrcs_New, which must come later,
// copies the chosen kind's operations into a new handle and creates the instance through them. In
// a cycle SuspExtFrcs_In has to fill the handle's interface from the corners before
// SuspExtFrcs_CalcCar runs the model and writes the forces back. The kind "SuspComponent" repeats
// this pattern one level down, with one block of operations, instance and interface for each of
// its four components.
constexpr const char* NoModel = "__NO_MODEL__";
constexpr const char* NotUsed = "NotUsed";

// The model later calls through this copy and not through the descriptor, so creating, calculating
// and deleting need just the one lookup.
void copyOps(tSuspExtFrcsOps& ops, const tModelClassDescr* D)
{
    ops.Version = D->Version;
    ops.CompatVersion = D->CompatVersion;
    for (int s = 0; s < SUSPEXTFRCS_NOPS; s++)
        ops.Slot[s] = D->Slot[s];
}

tSuspExtFrcsNewFunc opsNew(const tSuspExtFrcsOps& ops)
{
    // Slots are numbered from 1 but stored from index 0, hence the - 1 here and in the three
    // functions below. The cast must name exactly the type the function was registered with, since
    // calling through a different one is undefined.
    return reinterpret_cast<tSuspExtFrcsNewFunc>(ops.Slot[MODEL_SLOT_NEW - 1].Func);
}
tModelCalcFunc opsCalc(const tSuspExtFrcsOps& ops)
{
    return reinterpret_cast<tModelCalcFunc>(ops.Slot[MODEL_SLOT_CALC - 1].Func);
}
tModelDeleteFunc opsDelete(const tSuspExtFrcsOps& ops)
{
    return reinterpret_cast<tModelDeleteFunc>(ops.Slot[MODEL_SLOT_DELETE - 1].Func);
}
tModelDeclQuantsFunc opsDeclQuants(const tSuspExtFrcsOps& ops)
{
    return reinterpret_cast<tModelDeclQuantsFunc>(ops.Slot[MODEL_SLOT_DECLQUANTS - 1].Func);
}

/* The parameter-file id of a vehicle's class parameters. */
int classFileId(int vehicleClassId)
{
    // Class 4 and class 5 have ids of their own; every other value falls through to the car's id.
    return vehicleClassId == 4   ? InfoParamId_TrSuspExtFrcs
           : vehicleClassId == 5 ? InfoParamId_Tr2SuspExtFrcs
                                 : InfoParamId_SuspExtFrcs;
}

void releaseHandle(tSuspExtFrcs** handle)
{
    // Frees the record alone. The instance is a plain void* without a destructor, so the kind's
    // Delete must have run before.
    std::unique_ptr<tSuspExtFrcs> gone(*handle);
    *handle = nullptr;
}

/* ---- kind Dummy ---- */

void* dummyNew(tInfo*, const tSuspExtFrcsCfg*, const char*)
{
    // The kind has no state, but SuspExtFrcs_New takes a null instance for a failure, so one small
    // allocation serves as a non-null token.
    return std::make_unique<uint64_t>(0).release();
}

int dummyCalc(void*, void*, double)
{
    // Writes no force: the zeros SuspExtFrcs_In has put into the interface are the result.
    return 0;
}

void dummyDelete(void* inst)
{
    std::unique_ptr<uint64_t>(static_cast<uint64_t*>(inst));
}

void dummyDeclQuants(void*)
{
}

/* ---- kind SuspComponent ---- */

/* The four components in reading and calling order: spring, damper, buffer, stabiliser. */
struct tComponentInfo {
    int         cls;
    const char* key;        /* parameter prefix, also the name in messages */
    const char* kindKey;    /* the key a component's New reads its kind from */
    int         fileId[3];  /* car, first trailer, second trailer */
};
// The row number k also selects the block in block() and the id in componentFileId, so a change of
// order here has to be made there too.
const tComponentInfo Components[4] = {
    {ModelClass_SuspEF_Spring, "SuspExtFrcs.Spring", "SuspExtFrcs.Spring.Kind",
     {InfoParamId_SuspEF_Spring, InfoParamId_TrSuspEF_Spring, InfoParamId_Tr2SuspEF_Spring}},
    {ModelClass_SuspEF_Damper, "SuspExtFrcs.Damper", "SuspExtFrcs.Damper.Kind",
     {InfoParamId_SuspEF_Damper, InfoParamId_TrSuspEF_Damper, InfoParamId_Tr2SuspEF_Damper}},
    {ModelClass_SuspEF_Buffer, "SuspExtFrcs.Buffer", "SuspExtFrcs.Buffer.Kind",
     {InfoParamId_SuspEF_Buffer, InfoParamId_TrSuspEF_Buffer, InfoParamId_Tr2SuspEF_Buffer}},
    {ModelClass_SuspEF_Stabi, "SuspExtFrcs.Stabi", "SuspExtFrcs.Stabi.Kind",
     {InfoParamId_SuspEF_Stabi, InfoParamId_TrSuspEF_Stabi, InfoParamId_Tr2SuspEF_Stabi}},
};

/* Block of component k (order of Components) in the record. */
tSuspComponentBlock& block(tSuspComponent& sc, int k)
{
    // The record stores the stabiliser before the buffer, unlike Components, so k cannot be used
    // as an offset into it: k = 2 is Buffer, k = 3 is Stabi.
    switch (k) {
    case 0: return sc.Spring;
    case 1: return sc.Damper;
    case 2: return sc.Buffer;
    default: return sc.Stabi;
    }
}

int componentFileId(int k, int vehicleClassId)
{
    // Example: the damper (k = 1) of a vehicle of class 5 takes entry 2 of its row,
    // InfoParamId_Tr2SuspEF_Damper.
    return Components[k].fileId[vehicleClassId == 4 ? 1 : vehicleClassId == 5 ? 2 : 0];
}

// Also takes a half-built record from componentNew: a block that was never filled is all zero, has
// no Delete and is passed over.
void componentDelete(void* inst)
{
    std::unique_ptr<tSuspComponent> sc(static_cast<tSuspComponent*>(inst));
    if (!sc)
        return;
    /* spring, damper, stabiliser, buffer */
    for (tSuspComponentBlock* b : {&sc->Spring, &sc->Damper, &sc->Stabi, &sc->Buffer})
        if (tModelDeleteFunc del = opsDelete(b->Ops); del && b->instance)
            del(b->instance);
}

// Works in two passes: first all four parameter sets are identified, then the components are made
// one by one. It returns either a complete record or null, with everything made so far deleted
// again.
void* componentNew(tInfo* inf, const tSuspExtFrcsCfg* cfg, const char*)
{
    const int vcId = cfg ? cfg->VehicleClassId : 1;
    auto sc = std::make_unique<tSuspComponent>();
    // A zeroed block is the mark of an unused component: componentCalc skips it for its missing
    // Calc, componentDelete for its missing Delete.
    std::memset(sc.get(), 0, sizeof *sc);

    /* Every set is identified before any component is made. Kind names live in the identify
     * pool for the whole run, so they need no copies here. */
    tIdentifiedParams ip[4];
    // The loop runs on after a failure, because markSeparate reads all four entries of ip.
    bool ok = true;
    for (int k = 0; k < 4; k++) {
        Vehicle_IdentifyParams(&ip[k], inf, Components[k].cls, Components[k].key, NotUsed);
        if (!ip[k].Info || !ip[k].KindName)
            ok = false;
    }
    // Binds and marks the separate files of the components the main loop has not reached, so that
    // an early return does not leave them out. If the damper (k = 1) fails, its own file is
    // already marked and markSeparate(2) covers buffer and stabiliser.
    auto markSeparate = [&](int from) {
        for (int k = from; k < 4; k++)
            if (ip[k].Info && ip[k].SeparateFile) {
                InfoParam_Bind(componentFileId(k, vcId), ip[k].Info);
                InfoParam_MarkForDeletion(componentFileId(k, vcId));
            }
    };
    if (!ok) {
        markSeparate(0);
        return nullptr;
    }

    for (int k = 0; k < 4; k++) {
        const tComponentInfo& ci = Components[k];
        const int id = componentFileId(k, vcId);
        tSuspComponentBlock& b = block(*sc, k);
        InfoParam_Bind(id, ip[k].Info);
        bool failed = false;
        // "NotUsed" is no failure: the block stays zero and the loop goes on to the next
        // component.
        if (std::strcmp(ip[k].KindName, NotUsed) != 0) {
            const tModelClassDescr* D = Model_Lookup(ci.cls, ip[k].KindName);
            if (!D) {
                LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", ci.key, ip[k].KindName,
                        ip[k].Version);
                failed = true;
            } else {
                copyOps(b.Ops, D);
                tSuspExtFrcsNewFunc fNew = opsNew(b.Ops);
                // New, Calc and Delete are compulsory for a component kind; DeclQuants is optional
                // and tested below.
                if (!fNew || !opsCalc(b.Ops) || !opsDelete(b.Ops)) {
                    failed = true;
                } else {
                    b.instance = fNew(ip[k].Info, cfg, ip[k].SeparateFile ? "FileIdent" : ci.kindKey);
                    if (!b.instance) {
                        failed = true;
                    } else {
                        InfoParam_GetModelDescr(id, D, b.instance);
                        if (tModelDeclQuantsFunc dq = opsDeclQuants(b.Ops))
                            dq(b.instance);
                    }
                }
            }
        }
        if (ip[k].SeparateFile)
            InfoParam_MarkForDeletion(id);
        if (failed) {
            /* what was made so far goes at once: nobody else holds it */
            markSeparate(k + 1);
            // The record leaves the smart pointer because componentDelete takes ownership. If the
            // buffer's New returned null, this deletes the spring and damper instances and skips
            // the buffer, whose instance is null.
            componentDelete(sc.release());
            return nullptr;
        }
    }
    return sc.release();
}

int componentCalc(void* inst, void* vIF, double dt)
{
    auto* sc = static_cast<tSuspComponent*>(inst);
    auto* IF = static_cast<tSuspExtFrcsIF*>(vIF);
    struct {
        tSuspComponentBlock* b;
        const double* l;
        const double* v;
        double* frc;
    } const order[4] = {
        {&sc->Spring, IF->lSpring, IF->vSpring, IF->FrcSpring},
        {&sc->Damper, IF->lDamp, IF->vDamp, IF->FrcDamp},
        {&sc->Buffer, IF->lBuf, IF->vBuf, IF->FrcBuf},
        {&sc->Stabi, IF->lStabi, IF->vStabi, IF->FrcStabi},
    };
    // A component without Calc is skipped, and its forces in the handle's interface keep the zeros
    // from SuspExtFrcs_In.
    for (const auto& o : order) {
        tModelCalcFunc calc = opsCalc(o.b->Ops);
        if (!calc)
            continue;
        // Whole arrays of SUSPEXTFRCS_NWHEELS entries are copied, whatever the vehicle's wheel
        // count. The sizes are taken from the block's arrays, so both interfaces must keep the
        // same array length.
        std::memcpy(o.b->IF.l, o.l, sizeof o.b->IF.l);
        std::memcpy(o.b->IF.v, o.v, sizeof o.b->IF.v);
        (void)calc(o.b->instance, &o.b->IF, dt);
        std::memcpy(o.frc, o.b->IF.Frc, sizeof o.b->IF.Frc);
    }
    return 0;
}

int carWheels(const tSuspExtFrcs* h)
{
    const int n = h->Cfg.nWheels;
    // Keeps loops over the interface arrays within bounds: -1 gives 0, 10 gives 8.
    return n < 0 ? 0 : n > SUSPEXTFRCS_NWHEELS ? SUSPEXTFRCS_NWHEELS : n;
}

} // namespace

// Returns 0 with a handle when a model was made, 0 with a null handle when none is named, and -1
// with a null handle on failure. Callers must therefore test the handle as well as the result.
int SuspExtFrcs_New(tInfo* inf, tSuspExtFrcs** handle, int vehicleClassId, int nWheels)
{
    const int id = classFileId(vehicleClassId);
    // A model left from an earlier start is deleted first; otherwise its handle would be
    // overwritten and its instance lost.
    SuspExtFrcs_Delete(handle);

    tIdentifiedParams ip;
    tInfo* P = Vehicle_IdentifyParams(&ip, inf, ModelClass_SuspExtFrcs, "SuspExtFrcs", NoModel);
    if (!P)
        return -1;
    InfoParam_Bind(id, P);
    /* the binding owns a separate file from here on, whatever happens next */
    if (ip.SeparateFile)
        InfoParam_MarkForDeletion(id);
    if (!ip.KindName)
        return -1;
    if (std::strcmp(ip.KindName, NoModel) == 0)
        return 0;

    // Taken before the lookup and compared after DeclQuants, so that an error logged in between
    // fails the start even if New returned an instance.
    const int nErr0 = Log_nError.load();
    /* by name alone: the newest registration of the name, whatever version the file gives */
    const tModelClassDescr* D = Model_Lookup(ModelClass_SuspExtFrcs, ip.KindName);
    if (!D) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", "SuspExtFrcs", ip.KindName,
                ip.Version);
        return -1;
    }

    auto h = std::make_unique<tSuspExtFrcs>();
    // Clears the interface too, so wheel entries beyond the vehicle's count start as zero.
    std::memset(h.get(), 0, sizeof *h);
    h->present = 1;
    copyOps(h->Ops, D);
    h->Cfg.VehicleClassId = vehicleClassId;
    h->Cfg.nWheels = nWheels;
    *handle = h.release();
    // The handle is set before the kind's New runs, so the failure path can use
    // SuspExtFrcs_Delete, and the address of Cfg given to New stays valid as long as the model
    // lives.
    tSuspExtFrcs* H = *handle;

    int rv = 0;
    // A kind without New is accepted: its instance stays null and is handed to its other
    // operations as such.
    if (tSuspExtFrcsNewFunc fNew = opsNew(H->Ops)) {
        H->instance = fNew(P, &H->Cfg, ip.SeparateFile ? "FileIdent" : "SuspExtFrcs.Kind");
        if (!H->instance)
            rv = -1;
        else
            InfoParam_GetModelDescr(id, D, H->instance);
    }
    if (rv == 0)
        if (tModelDeclQuantsFunc dq = opsDeclQuants(H->Ops))
            dq(H->instance);
    if (Log_nError.load() != nErr0)
        rv = -1;
    /* a failed start keeps nothing of the model */
    if (rv < 0)
        SuspExtFrcs_Delete(handle);
    return rv;
}

int SuspExtFrcs_Calc(tSuspExtFrcs* h, double dt)
{
    tModelCalcFunc calc = opsCalc(h->Ops);
    if (!calc)
        return 0;
    // Reduces the result to two values: -7 becomes -1, while 0 and 3 both become 0.
    return calc(h->instance, &h->IF, dt) < 0 ? -1 : 0;
}

void SuspExtFrcs_Delete(tSuspExtFrcs** handle)
{
    if (!handle || !*handle)
        return;
    tSuspExtFrcs* h = *handle;
    // The instance goes first, because the Delete function is read from the record that
    // releaseHandle frees.
    if (tModelDeleteFunc del = opsDelete(h->Ops); del && h->instance)
        del(h->instance);
    releaseHandle(handle);
}

void SuspExtFrcs_Cleanup(tSuspExtFrcs* h)
{
    (void)h;
}

void SuspExtFrcs_Dummy_Register(void)
{
    tModelClassDescr d {};
    Model_SetSlot(&d, MODEL_SLOT_NEW, dummyNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, dummyCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, dummyDelete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, dummyDeclQuants);
    Model_SetSlot(&d, 8, ParamsChanged_IgnoreCheck);
    Model_RegisterStd(ModelClass_SuspExtFrcs, "Dummy", &d);
}

void SuspExtFrcs_SuspComponent_Register(void)
{
    // DeclQuants is not set for this kind: componentNew already calls that of each component it
    // makes.
    tModelClassDescr d {};
    Model_SetSlot(&d, MODEL_SLOT_NEW, componentNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, componentCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, componentDelete);
    Model_SetSlot(&d, 8, ParamsChanged_IgnoreCheck);
    Model_RegisterStd(ModelClass_SuspExtFrcs, "SuspComponent", &d);
}

// Must run before SuspExtFrcs_CalcCar in the same cycle and after the corners' lengths and rates
// are up to date. Returns 1 when the car has no model.
int SuspExtFrcs_In(void)
{
    tSuspExtFrcs* h = car.ExtFrcs;
    if (!h)
        return 1;
    tSuspExtFrcsIF& IF = h->IF;
    const int n = carWheels(h);
    for (int i = 0; i < n; i++) {
        const tSuspCorner* c = car.Corner[i];
        IF.lSpring[i] = c->tot[SUSP_LSPRING];
        IF.vSpring[i] = c->velTot[SUSP_LSPRING];
        IF.lDamp[i] = c->tot[SUSP_LDAMP];
        IF.vDamp[i] = c->velTot[SUSP_LDAMP];
        IF.lBuf[i] = c->tot[SUSP_LBUF];
        IF.vBuf[i] = c->velTot[SUSP_LBUF];
        IF.lStabi[i] = c->tot[SUSP_LSTABI];
        IF.vStabi[i] = c->velTot[SUSP_LSTABI];
        // Cleared in each cycle, so a model that leaves an entry unwritten gives no force there
        // instead of the one from the cycle before.
        IF.FrcSpring[i] = IF.FrcDamp[i] = IF.FrcBuf[i] = IF.FrcStabi[i] = 0.0;
    }
    return 0;
}

int SuspExtFrcs_CalcCar(double dt)
{
    tSuspExtFrcs* h = car.ExtFrcs;
    if (!h)
        return 1;
    const int rv = SuspExtFrcs_Calc(h, dt);
    /* copied whatever the Calc returned: a failing model still leaves defined forces */
    const tSuspExtFrcsIF& IF = h->IF;
    const int n = carWheels(h);
    for (int i = 0; i < n; i++) {
        tSuspCorner* c = car.Corner[i];
        // These are the values SuspFrcEl_Calc and CarCorner_CalcFrcElems add to the element
        // totals, so this has to run ahead of them for the forces to count in the same cycle.
        c->spring.frcExt = IF.FrcSpring[i];
        c->damp.frcExt = IF.FrcDamp[i];
        c->stabi.frcExt = IF.FrcStabi[i];
        c->buf.frcExt = IF.FrcBuf[i];
    }
    return rv;
}
