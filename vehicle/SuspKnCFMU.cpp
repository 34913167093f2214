/*
 * FMU proxy of the kinematics-and-compliance class. The FMU computes both corners of an axle, so
 * the adapter hands it a record with copies of both interface records (tSuspKnCFMUIO) and copies
 * the results back. An optional auxiliary kind of the same class ("FMU.AuxiliaryModel" of the
 * catalogue entry) runs before the FMU step (code 42 in the first int of its instance) and, when
 * it asks for it by returning 2, once more after it (code 43).
 */
#include "vehicle/VhclFMU.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "fmu/FMU.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "vehicle/SuspKnC.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace {

constexpr int C = ModelClass_SuspKnC;

/* The blocks the adapter copies: inputs from Cfg to qppSteer, outputs from Kin to FrcSecSpring. */
constexpr size_t InBegin = offsetof(tSuspKnCIF, Cfg);
// The block is a byte range, so whatever members lie between Cfg and the end of qppSteer are
// handed over too. Moving a member across these bounds changes what is copied without a compile
// error.
constexpr size_t InSize = offsetof(tSuspKnCIF, qppSteer) + sizeof(double) - InBegin;
constexpr size_t OutBegin = offsetof(tSuspKnCIF, Kin);
// The same holds for the results: members outside this range keep the caller's values after an FMU
// step.
constexpr size_t OutSize = offsetof(tSuspKnCIF, FrcSecSpring) + sizeof(double) - OutBegin;

using tAuxNew = std::remove_pointer_t<tSuspKnCNewFunc>;
using tAuxCalc = std::remove_pointer_t<tSuspKnCCalcFunc>;
using tAuxDelete = std::remove_pointer_t<tSuspKnCDeleteFunc>;

enum { AUX_CODE_BEFORE = 42, AUX_CODE_AFTER = 43 };

// The position is the coordinate index, which declareSide turns into an array offset, so a
// reordering would attach names to the wrong values.
constexpr const char* KinNames[SUSP_NKIN] = {"tx", "ty", "tz", "rx", "ry", "rz", "Spring", "Damp", "Buf", "Stabi"};

/* The body names of the configuration and the matching records of an I/O record. */
void bodyTable(tSuspKnCFMUBody t[7], tSuspKnCFMUIO* io)
{
    // With a null io the table carries names alone, which is enough to declare parameters; with a
    // record it also gives the addresses. The caller's array needs seven entries, because the last
    // one, without a name, ends the loop of the reader.
    const char* names[6] = {"WheelBdy", "TwinWheelBdy", "WCBdy", "WheelBdyOpp", "TwinWheelBdyOpp", "WCBdyOpp"};
    tMassBody* bodies[6] = {};
    if (io) {
        tMassBody* b[6] = {&io->WheelBdy, &io->TwinWheelBdy, &io->WCBdy, &io->WheelBdyOpp, &io->TwinWheelBdyOpp,
                           &io->WCBdyOpp};
        std::memcpy(bodies, b, sizeof bodies);
    }
    for (int i = 0; i < 6; i++)
        t[i] = {names[i], bodies[i]};
    t[6] = {nullptr, nullptr};
}

// Byte offset from the start of tSuspKnCFMUIO to element i of a double array; i = 2 adds 16 bytes
// to the start of the field.
int at(size_t side, size_t field, int i = 0)
{
    return static_cast<int>(side + field + sizeof(double) * static_cast<size_t>(i));
}

// Called once per corner with the same field offsets and a different base, so both corners expose
// identical variables, such as "Main.Frc2WC.x" and "Opp.Frc2WC.x".
void declareSide(const char* prefix, size_t side)
{
    char name[64];
    auto vec3 = [&](const char* stem, const char* unit, size_t field) {
        static const char* const xyz[] = {"x", "y", "z"};
        for (int i = 0; i < 3; i++) {
            std::snprintf(name, sizeof name, "%s%s.%s", prefix, stem, xyz[i]);
            FMU_AddInput(C, name, unit, DDT_Double, nullptr, at(side, field, i));
        }
    };
    auto scalarIn = [&](const char* stem, const char* unit, size_t field) {
        std::snprintf(name, sizeof name, "%s%s", prefix, stem);
        FMU_AddInput(C, name, unit, DDT_Double, nullptr, at(side, field));
    };
    vec3("Frc2WC", "N", offsetof(tSuspKnCIF, Frc2WC));
    vec3("Trq2WC", "Nm", offsetof(tSuspKnCIF, Trq2WC));
    scalarIn("FrcSpring", "N", offsetof(tSuspKnCIF, FrcSpring));
    scalarIn("FrcDamp", "N", offsetof(tSuspKnCIF, FrcDamp));
    scalarIn("FrcStabi", "N", offsetof(tSuspKnCIF, FrcStabi));
    scalarIn("FrcBuf", "N", offsetof(tSuspKnCIF, FrcBuf));
    scalarIn("qComp", "m", offsetof(tSuspKnCIF, qComp));
    scalarIn("qpComp", "m/s", offsetof(tSuspKnCIF, qpComp));
    scalarIn("qppComp", "m/s^2", offsetof(tSuspKnCIF, qppComp));
    scalarIn("qSteer", "m", offsetof(tSuspKnCIF, qSteer));
    scalarIn("qpSteer", "m/s", offsetof(tSuspKnCIF, qpSteer));
    scalarIn("qppSteer", "m/s^2", offsetof(tSuspKnCIF, qppSteer));

    // The flag marks derivatives with respect to a length: their translations are m/m and get an
    // empty unit, their rotations rad/m.
    const struct { const char* stem; size_t field; bool deriv; } groups[] = {
        {"Kin", offsetof(tSuspKnCIF, Kin), false},
        {"Com", offsetof(tSuspKnCIF, Com), false},
        {"dqComp", offsetof(tSuspKnCIF, dqComp), true},
        {"dqSteer", offsetof(tSuspKnCIF, dqSteer), true},
        {"dqCompOpp", offsetof(tSuspKnCIF, dqCompOpp), true},
    };
    for (const auto& g : groups)
        for (int k = 0; k < SUSP_NKIN; k++) {
            // Indices 3 to 5 are rx, ry and rz. Kin.rz is therefore declared in rad and dqComp.rz
            // in rad/m, while Kin.Spring stays in m.
            const bool rot = k >= 3 && k <= 5;
            const char* unit = g.deriv ? (rot ? "rad/m" : "") : (rot ? "rad" : "m");
            std::snprintf(name, sizeof name, "%s%s.%s", prefix, g.stem, KinNames[k]);
            FMU_AddOutput(C, name, unit, DDT_Double, nullptr, at(side, g.field, k));
        }
    std::snprintf(name, sizeof name, "%sFrcSecSpring", prefix);
    FMU_AddOutput(C, name, "N", DDT_Double, nullptr, at(side, offsetof(tSuspKnCIF, FrcSecSpring)));
}

/* "FREEZXY" 0, "FREEYZX" 1 / "Fr2" 0, "FrW" 1, "Fr1" 2: the words are compared exactly. */
int readWord(tInfo* pf, const char* key, const char* const* words, int n, int32_t* out)
{
    // A missing key returns -1 and leaves out unchanged; the message below is for a word that is
    // present but not in the list.
    const char* s = iGetString(pf, key);
    if (!s)
        return -1;
    for (int i = 0; i < n; i++)
        if (std::strcmp(s, words[i]) == 0) {
            *out = i;
            return 0;
        }
    LogErrF(EC_Init, "%s: Unexpected value '%s'", key, s);
    return -1;
}

int readSwitches(tInfo* pf, tSuspKnCCfg* cfg)
{
    const int n0 = iGetErrorCount() + Log_nError;
    cfg->DoubleSided = iGetBool(pf, "SuspKnC.DoubleSided");
    cfg->Use_qSteer = iGetBool(pf, "SuspKnC.Use_qSteer");
    cfg->Use_qCompOpp = iGetBool(pf, "SuspKnC.Use_qCompOpp");
    // The position in the array is the stored code, so entries must keep their places: "Fr1" gives
    // 2, the value the compliance kinds also write for that frame.
    static const char* const joints[] = {"FREEZXY", "FREEYZX"};
    static const char* const frames[] = {"Fr2", "FrW", "Fr1"};
    if (readWord(pf, "SuspKnC.JointType", joints, 2, &cfg->JointType) < 0
        || readWord(pf, "SuspKnC.FrcFrame", frames, 3, &cfg->FrcFrame) < 0)
        return -1;
    /* a missing switch was reported by its getter: the corner cannot be set up without it */
    return iGetErrorCount() + Log_nError != n0 ? -1 : 0;
}

// Does nothing without an instance, and clears the pointer so that a repeated call cannot delete
// it twice.
void deleteAux(tSuspKnCFMU* A)
{
    if (A->AuxInst)
        if (auto del = Model_SlotFunc<tAuxDelete>(&A->AuxDescr, MODEL_SLOT_DELETE))
            del(A->AuxInst);
    A->AuxInst = nullptr;
}

// Common exit for failures after the allocation. It does not touch A->Inst, so a caller that
// already has an FMU instance must delete that first.
void* failNew(tSuspKnCFMU* A)
{
    deleteAux(A);
    std::free(A);
    return nullptr;
}

}  // namespace

// One walk serves two passes: with a null inst it declares the parameters for the class, otherwise
// it binds them to an instance. Building the names in one place keeps both passes in agreement.
int SuspKnC_FMU_BodyParams(tFMU_Inst* inst, const tSuspKnCFMUBody* bodies, int cls)
{
    int rv = 0;
    char name[64];
    // Captures name by reference, so the name must be formatted just before each call.
    auto one = [&](const char* unit, double* addr) {
        if (inst)
            rv |= FMU_SetAddr(inst, name, addr);
        else
            rv |= FMU_AddParam(cls, name, unit, DDT_Double, nullptr, 0);
    };
    for (const tSuspKnCFMUBody* b = bodies; b && b->Name; b++) {
        tMassBody* m = inst ? b->Body : nullptr;
        // Bodies without a record are passed over when binding; when declaring, the record is not
        // needed.
        if (inst && !m)
            continue;
        std::snprintf(name, sizeof name, "Cfg.%s.mass", b->Name);
        one("kg", m ? &m->mass : nullptr);
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) {
                std::snprintf(name, sizeof name, "Cfg.%s.I_%d_%d", b->Name, r, c);
                one("kgm2", m ? &m->I[r][c] : nullptr);
            }
        for (int i = 0; i < 3; i++) {
            std::snprintf(name, sizeof name, "Cfg.%s.pos.%c", b->Name, "xyz"[i]);
            one("m", m ? &m->pos[i] : nullptr);
        }
        std::snprintf(name, sizeof name, "Cfg.%s.G", b->Name);
        one("N", m ? &m->weight : nullptr);
    }
    // Errors are collected rather than ending the loop, so the remaining parameters are still
    // processed.
    return rv != 0 ? -1 : 0;
}

void SuspKnC_FMU_Register(void)
{
    tModelClassDescr d {};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &SuspKnC_FMU_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &SuspKnC_FMU_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &SuspKnC_FMU_Delete);
    FMU_Register_Proxy(C, &d);

    // There is no instance yet, so the parameter is declared without an address; New binds it to
    // the copy in the I/O record.
    FMU_AddParam(C, "Cfg.SuspNo", "", DDT_Int, nullptr, 0);
    tSuspKnCFMUBody bodies[7];
    bodyTable(bodies, nullptr);
    SuspKnC_FMU_BodyParams(nullptr, bodies, C);
    // These offsets count from the start of the I/O record, the same one that Calc passes to
    // FMU_Calc.
    declareSide("Main.", offsetof(tSuspKnCFMUIO, Main));
    declareSide("Opp.", offsetof(tSuspKnCFMUIO, Opp));

    FMU_AddConfigStr(C, "SuspKnC.DoubleSided", "Declares whether both left and right suspension are calculated",
                     "by this FMU. If not true, calculation of only one side is assumed.",
                     "Mandatory parameter, boolean.", nullptr);
    FMU_AddConfigStr(C, "SuspKnC.Use_qSteer",
                     "Declares whether calculations of this FMU are in generalizedsteering coordinates. Mandatory "
                     "parameter, boolean.",
                     nullptr);
    FMU_AddConfigStr(C, "SuspKnC.Use_qCompOpp", "Declares whether calculations of this FMU are in generalized",
                     "opposite compression coordinates. Mandatory parameter, boolean.", nullptr);
    FMU_AddConfigStr(C, "SuspKnC.JointType", "Joint type. Mandatory parameter, possible values: FREEZXY, FREEYZX",
                     nullptr);
    FMU_AddConfigStr(C, "SuspKnC.FrcFrame", "Indicates in which frame the wheel carrier forces and torque",
                     "are expressed. Mandatory parameter, possible values: Fr2, FrW, Fr1", nullptr);
}

void* SuspKnC_FMU_New(tInfo* inf, tSuspKnCCfg* cfg, const char* kindKey, const char* stem)
{
    const char* kind = FileIdent_CheckModelclass(inf, C, kindKey, -1, -1, nullptr);
    if (!kind || !cfg)
        return nullptr;
    tFMU_Descr* entry = FMU_Find(C, kind);
    if (!entry) {
        LogErrF(EC_Init, "Internal error, FMU lookup failed: %s::%s", "SuspKnC", kind);
        return nullptr;
    }
    // The switches come from the FMU's own parameter file and are written to cfg first, so the
    // auxiliary model and the copy in the I/O record both see them. Nothing is allocated yet, so a
    // plain return is enough.
    if (readSwitches(FMU_GetParamFile(entry), cfg) < 0)
        return nullptr;

    // Zeroed memory makes AuxInst null, on which failNew and Calc rely when there is no auxiliary
    // model.
    auto* A = static_cast<tSuspKnCFMU*>(std::calloc(1, sizeof(tSuspKnCFMU)));
    if (!A) {
        LogErrF(EC_Init, "SuspKnC: Out of memory.");
        return nullptr;
    }

    if (const char* aux = FMU_GetAuxModel(entry)) {
        const tModelClassDescr* d = Model_Lookup(C, aux);
        if (!d) {
            LogErrF(EC_Init, "SuspKnC: Unknown model '%s'", aux);
            return failNew(A);
        }
        // The descriptor is copied into the instance, so Calc and Delete later find the slots
        // there without another lookup.
        A->AuxDescr.Version = d->Version;
        A->AuxDescr.CompatVersion = d->CompatVersion;
        for (int s = 0; s < 8; s++)
            A->AuxDescr.Slot[s] = d->Slot[s];
        auto fNew = Model_SlotFunc<tAuxNew>(&A->AuxDescr, MODEL_SLOT_NEW);
        // A missing New slot and a New that returns null are treated alike, and both end the
        // setup.
        A->AuxInst = fNew ? fNew(inf, cfg, kindKey, stem) : nullptr;
        if (!A->AuxInst)
            return failNew(A);
    }

    A->Inst = FMU_New(entry, nullptr, "SuspKnC", inf, SimCore.DeltaT);
    if (!A->Inst)
        return failNew(A);

    auto* io = static_cast<tSuspKnCFMUIO*>(std::calloc(1, sizeof(tSuspKnCFMUIO)));
    if (!io) {
        LogErrF(EC_Init, "SuspKnC: Out of memory.");
        // failNew frees the auxiliary instance and A alone, so the FMU instance has to go first.
        FMU_Delete(A->Inst);
        return failNew(A);
    }
    // The I/O record is reached through the FMU instance from here on; Calc fetches it there and
    // Delete frees it.
    FMU_SetUserData(A->Inst, io);
    // This copies the body pointers too, which still refer to the caller's records until the loop
    // below redirects them to the copies.
    io->Cfg = *cfg;
    /* The FMU's parameters point into the copies; a corner without such a body has none. */
    const struct { tMassBody* tSuspKnCCfg::*field; tMassBody* copy; } bodies[] = {
        {&tSuspKnCCfg::WheelBdy, &io->WheelBdy},       {&tSuspKnCCfg::TwinWheelBdy, &io->TwinWheelBdy},
        {&tSuspKnCCfg::WCBdy, &io->WCBdy},             {&tSuspKnCCfg::WheelBdyOpp, &io->WheelBdyOpp},
        {&tSuspKnCCfg::TwinWheelBdyOpp, &io->TwinWheelBdyOpp}, {&tSuspKnCCfg::WCBdyOpp, &io->WCBdyOpp},
    };
    // A null body pointer stays null in io->Cfg, and its copy keeps the zeros from calloc.
    for (const auto& b : bodies)
        if (const tMassBody* src = cfg->*b.field) {
            *b.copy = *src;
            io->Cfg.*b.field = b.copy;
        }
    FMU_SetAddr(A->Inst, "Cfg.SuspNo", &io->Cfg.SuspNo);
    tSuspKnCFMUBody table[7];
    // The table holds the addresses of the six copies, so parameters of an absent body are bound
    // as well and read as zero.
    bodyTable(table, io);
    SuspKnC_FMU_BodyParams(A->Inst, table, C);
    return A;
}

int SuspKnC_FMU_Calc(void* model, tSuspKnCIF* IF, tSuspKnCIF* IFopp, double dt)
{
    auto* A = static_cast<tSuspKnCFMU*>(model);
    auto* io = static_cast<tSuspKnCFMUIO*>(FMU_GetUserData(A->Inst));
    auto auxCalc = A->AuxInst ? Model_SlotFunc<tAuxCalc>(&A->AuxDescr, MODEL_SLOT_CALC)
                              : nullptr;

    /* Without an auxiliary model the FMU alone computes the corners, in every cycle. */
    int r = 1;
    if (auxCalc) {
        *static_cast<int*>(A->AuxInst) = AUX_CODE_BEFORE;
        // A negative result ends the step as an error, 0 allows the FMU to be skipped, and 2 asks
        // for another call afterwards.
        r = auxCalc(A->AuxInst, IF, IFopp, dt);
        if (r < 0)
            return -1;
    }
    // While simulating, the FMU runs even if the auxiliary model returned 0; in other states a 0
    // skips it and leaves the results as the auxiliary model set them.
    if (r != 0 || SimCore.State == SCState_Simulate) {
        auto* mainIO = reinterpret_cast<char*>(&io->Main);
        auto* oppIO = reinterpret_cast<char*>(&io->Opp);
        // Copied after the auxiliary call, so inputs it has changed in the interface records reach
        // the FMU.
        std::memcpy(mainIO + InBegin, reinterpret_cast<const char*>(IF) + InBegin, InSize);
        std::memcpy(oppIO + InBegin, reinterpret_cast<const char*>(IFopp) + InBegin, InSize);
        // On failure the function leaves before copying back, so the caller's results are not
        // overwritten.
        if (FMU_Calc(A->Inst, dt, io) != 0)
            return -1;
        // Replaces the whole result block of both corners, including anything the first auxiliary
        // call wrote there.
        std::memcpy(reinterpret_cast<char*>(IF) + OutBegin, mainIO + OutBegin, OutSize);
        std::memcpy(reinterpret_cast<char*>(IFopp) + OutBegin, oppIO + OutBegin, OutSize);
    }
    // r can be 2 only if the auxiliary Calc exists, since it starts at 1, so auxCalc needs no
    // further test. This call comes after the copy back and so works on the FMU's results.
    if (r == 2) {
        *static_cast<int*>(A->AuxInst) = AUX_CODE_AFTER;
        return auxCalc(A->AuxInst, IF, IFopp, dt) < 0 ? -1 : 0;
    }
    return 0;
}

void SuspKnC_FMU_Delete(void* model)
{
    auto* A = static_cast<tSuspKnCFMU*>(model);
    if (!A)
        return;
    // The record must be freed while the FMU instance still exists, as that holds the only pointer
    // to it. The pointer is then cleared, so FMU_Delete does not see a stale address.
    std::free(FMU_GetUserData(A->Inst));
    FMU_SetUserData(A->Inst, nullptr);
    FMU_Delete(A->Inst);
    // Needs the descriptor stored in A, so it has to run before A is freed.
    deleteAux(A);
    std::free(A);
}
