/*
 * The rest-bus records' name tables, the sorted registry of declared quantity names, the
 * detaching of quantities and the delete operations of the record tree (ownership as RBS.h
 * describes it).
 */
#include "bus/rbs/RBS.h"
#include "bus/rbs/rbsInt.h"
#include "quantities/DDict.h"
#include "quantities/RTExpr.h"
#include "base/Utils.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

/* ---------------- Name tables ---------------- */

int RBS_DataTypeFromName(const char* name)
{
    // The position in this table is the value returned, so the order must follow the RBS_DT_
    // enumeration. A type added there but not here would leave a null pointer in the last slot,
    // which the search would hand to Str_CaseCmp.
    static constexpr std::array<const char*, RBS_DT_nTypes> names = {
        nullptr, "INT8", "UINT8", "INT16", "UINT16", "INT32", "UINT32", "INT64", "UINT64",
        "FLOAT32", "FLOAT64", "ASCIISTRING", "UNICODE2STRING", "BYTEFIELD", "BITFIELD"};
    if (name == nullptr)
        return RBS_DT_None;
    /* Both spellings: with and without the "A_" of the description standard. */
    const char* bare = ((name[0] == 'A' || name[0] == 'a') && name[1] == '_') ? name + 2 : name;
    // Slot 0 holds no string, hence the start at 1. "a_uint8" loses its first two characters,
    // matches "UINT8" and yields 2.
    for (int i = 1; i < RBS_DT_nTypes; i++)
        if (Str_CaseCmp(bare, names[i]) == 0)
            return i;
    return RBS_DT_None;
}

int RBS_CompuMethodFromName(const char* name)
{
    // Index and RBS_CM_ value must agree here too, but no prefix is skipped: the whole name has to
    // match.
    static constexpr std::array<const char*, RBS_CM_nMethods> names = {
        nullptr, "IDENTICAL", "LINEAR", "SCALE-LINEAR", "TEXTTABLE", "TAB-NOINTP", "FORMULA"};
    if (name == nullptr)
        return RBS_CM_None;
    for (int i = 1; i < RBS_CM_nMethods; i++)
        if (Str_CaseCmp(name, names[i]) == 0)
            return i;
    return RBS_CM_None;
}

int RBS_IsMSB(const char* name)
{
    return name != nullptr && Str_CaseCmp(name, "MSB") == 0;
}

int RBS_IsCyclic(const char* name)
{
    if (name == nullptr)
        return 0;
    for (const char* c : {"Cyclic", "TimeTriggered", "Continuous"})
        if (Str_CaseCmp(name, c) == 0)
            return 1;
    return 0;
}

const char* RBS_ByteOrderName(int byteOrder)
{
    return byteOrder == 1 ? "MSB" : "LSB";
}

/* ---------------- Name registry ---------------- */

static bool nameLess(const tRBSNameEntry* a, const tRBSNameEntry* b)
{
    return strcmp(a->name, b->name) < 0;
}

static void freeEntry(tRBSNameEntry* e)
{
    free(e->name);
    free(e->unit);
    free(e);
}

// handle is a living entry of the registry, or null to start a new registry, whose only way in is
// then the returned entry. On failure the result is null and an existing registry keeps its
// contents.
tRBSNameEntry* RBS_NameReg_Add(tRBSNameEntry* handle, const char* name, const char* unit, int type)
{
    if (name == nullptr || (handle != nullptr && handle->reg == nullptr))
        return nullptr;
    auto* e = static_cast<tRBSNameEntry*>(calloc(1, sizeof(tRBSNameEntry)));
    if (e == nullptr)
        return nullptr;
    e->name = strdup(name);
    e->unit = strdup(unit ? unit : "");
    e->type = type;
    if (e->name == nullptr || e->unit == nullptr) {
        freeEntry(e);
        return nullptr;
    }
    tRBSNameReg* reg = handle ? handle->reg : static_cast<tRBSNameReg*>(calloc(1, sizeof(tRBSNameReg)));
    if (reg == nullptr) {
        freeEntry(e);
        return nullptr;
    }
    if (reg->count == reg->capacity) {
        int cap = reg->capacity + RBS_ARRAY_STEP;
        auto* arr = static_cast<tRBSNameEntry**>(realloc(reg->sorted, cap * sizeof(tRBSNameEntry*)));
        if (arr == nullptr) {
            freeEntry(e);
            // Only a registry created in this very call is dropped; one reached through a handle
            // still holds other entries.
            if (handle == nullptr)
                free(reg);
            return nullptr;
        }
        reg->sorted = arr;
        reg->capacity = cap;
    }
    /* Inserting at the upper bound keeps the array as sorting after appending would. */
    tRBSNameEntry** end = reg->sorted + reg->count;
    tRBSNameEntry** pos = std::upper_bound(reg->sorted, end, e, nameLess);
    std::move_backward(pos, end, end + 1);
    *pos = e;
    reg->count++;
    e->reg = reg;
    // Besides the sorted array, the entries form a list in order of addition, which
    // RBS_NameReg_RemoveLast follows back from the newest.
    e->prev = reg->last;
    if (reg->last)
        reg->last->next = e;
    reg->last = e;
    return e;
}

// Returns the first of several equal names, which is the one added earliest, because insertion
// puts later duplicates behind it.
static tRBSNameEntry** findSlot(tRBSNameReg* reg, const char* name)
{
    tRBSNameEntry** end = reg->sorted + reg->count;
    tRBSNameEntry** pos = std::lower_bound(reg->sorted, end, name,
                                           [](const tRBSNameEntry* a, const char* n) { return strcmp(a->name, n) < 0; });
    return (pos != end && strcmp((*pos)->name, name) == 0) ? pos : nullptr;
}

tRBSNameEntry* RBS_NameReg_Find(tRBSNameEntry* handle, const char* name)
{
    if (handle == nullptr || handle->reg == nullptr || name == nullptr)
        return nullptr;
    tRBSNameEntry** pos = findSlot(handle->reg, name);
    return pos ? *pos : nullptr;
}

// Removes the newest entry, not the one passed in. Returns how many are left, or -1 without a
// registry. At 0 the registry is gone and the handle with it, so the handle must not be used
// again.
int RBS_NameReg_RemoveLast(tRBSNameEntry* handle)
{
    if (handle == nullptr || handle->reg == nullptr)
        return -1;
    tRBSNameReg* reg = handle->reg;
    tRBSNameEntry* e = reg->last;
    if (e == nullptr)
        return reg->count;
    /* Equal names may sit side by side: remove this very entry. */
    tRBSNameEntry** pos = findSlot(reg, e->name);
    tRBSNameEntry** end = reg->sorted + reg->count;
    while (pos && pos != end && *pos != e)
        pos++;
    if (pos && pos != end) {
        std::move(pos + 1, end, pos);
        reg->count--;
    }
    reg->last = e->prev;
    if (reg->last)
        reg->last->next = nullptr;
    freeEntry(e);
    if (reg->count == 0) {
        free(reg->sorted);
        free(reg);
        return 0;
    }
    return reg->count;
}

// The handle has to be the oldest entry: removal runs from newest to oldest and reads handle->reg
// again in each round, so a younger handle would be freed while others remain.
void RBS_NameReg_Delete(tRBSNameEntry* handle)
{
    if (handle == nullptr)
        return;
    while (RBS_NameReg_RemoveLast(handle) > 0) {
    }
}

/* ---------------- Detaching quantities ---------------- */

int RBS_QuantDetach(const char* name)
{
    /* One dummy per type; they only ever receive writes of quantities whose owner is gone. */
    static unsigned char dummies[DDT_nTypes][8];
    tDDictEntry* e = name ? DDictFind(name) : nullptr;
    if (e == nullptr)
        return -1;
    int type = (e->Type >= 0 && e->Type < DDT_nTypes) ? e->Type : DDT_ULLong;
    // Declaring the name again with the dummy's address moves the quantity off its owner's memory;
    // name, unit, type, place and flags are passed on as they were.
    DDefAny(nullptr, e->Name, e->Unit, e->Type, dummies[type], e->Place, e->Flags, 0, 0);
    return 0;
}

// The string is needed for the lookup, so it is freed only after detaching; the null keeps a
// second call from freeing it again.
static void detachAndFree(char*& name)
{
    if (name) {
        RBS_QuantDetach(name);
        free(name);
        name = nullptr;
    }
}

/* ---------------- Delete operations ---------------- */

void RBS_Coding_FreeText(tRBSCoding* c, int compuMethod)
{
    // Only under these two methods is text treated as an owned string; for the others the pointer
    // is not touched.
    if (c && (compuMethod == RBS_CM_TEXTTABLE || compuMethod == RBS_CM_FORMULA)) {
        free(c->text);
        c->text = nullptr;
    }
}

// The raw and state quantities point into this record, so they are detached before it is freed.
// The coding texts go before the array that holds them.
void RBS_Signal_Delete(tRBSSignal* sig)
{
    if (sig == nullptr)
        return;
    free(sig->name);
    detachAndFree(sig->qValue);
    detachAndFree(sig->qRaw);
    detachAndFree(sig->qState);
    free(sig->unit);
    free(sig->muxName);
    free(sig->funcs);
    for (int i = 0; i < sig->nCoding; i++)
        RBS_Coding_FreeText(&sig->coding[i], sig->compuMethod);
    free(sig->coding);
    free(sig);
}

void RBS_PDU_Delete(tRBSPDU* pdu)
{
    if (pdu == nullptr)
        return;
    switch (pdu->kind) {
    case RBS_PDU_Container:
        break;   /* its contained PDUs belong to the ECU */
    case RBS_PDU_Mux:
        // Of a multiplexer only the selector signals are deleted; the items array is freed below
        // without touching what it points to.
        for (int i = 0; i < pdu->nSelector; i++)
            RBS_Signal_Delete(pdu->selector[i]);
        break;
    default:
        for (int i = 0; i < pdu->nItems; i++)
            RBS_Signal_Delete(static_cast<tRBSSignal*>(pdu->items[i]));
        break;
    }
    free(pdu->selector);
    free(pdu->items);
    RBS_Trigger_Release(pdu->trigger);
    free(pdu->name);
    free(pdu->ecuName);
    free(pdu->ctrSlots);
    free(pdu->frames);
    free(pdu);
}

static void freeBufList(tRBSSendBuf** list)
{
    for (int i = 0; list && list[i]; i++)
        free(list[i]);
    free(list);
}

void RBS_Frame_Delete(const tRBS* rbs, tRBSFrame* frame)
{
    if (frame == nullptr)
        return;
    const bool pduMode = rbs && (rbs->flags & RBS_F_PDUMode);
    // In PDU mode the items are left alone and only the arrays are freed. Otherwise they are
    // signals, and gwItems has a slot for each index of items. A null rbs counts as neither PDU
    // mode nor CAN.
    if (!pduMode)
        for (int i = 0; i < frame->nItems; i++) {
            RBS_Signal_Delete(static_cast<tRBSSignal*>(frame->items[i]));
            if (frame->gwItems)
                RBS_Signal_Delete(static_cast<tRBSSignal*>(frame->gwItems[i]));
        }
    free(frame->items);
    free(frame->gwItems);
    free(frame->name);
    free(frame->receiver);
    free(frame->sender);
    detachAndFree(frame->quantity);
    detachAndFree(frame->quantity2);
    if (!(rbs && (rbs->kind == RBS_BUS_CAN || rbs->kind == RBS_BUS_CANFD))) {
        freeBufList(frame->RxBufs);
        freeBufList(frame->TxBufs);
    }
    RBS_Trigger_Release(frame->trigger);
    free(frame);
}

void RBS_ECUs_Delete(tRBS* rbs)
{
    if (rbs == nullptr)
        return;
    for (int i = 0; i < rbs->nECUs; i++) {
        tRBSECU* ecu = rbs->ECUs[i];
        if (ecu == nullptr)
            continue;
        // Both arrays have nPDUs slots, and a null slot is fine for RBS_PDU_Delete. Of Frames only
        // the array is freed, not the frames.
        for (int k = 0; k < ecu->nPDUs; k++) {
            if (ecu->PDUs)
                RBS_PDU_Delete(ecu->PDUs[k]);
            if (ecu->gwPDUs)
                RBS_PDU_Delete(ecu->gwPDUs[k]);
        }
        free(ecu->PDUs);
        free(ecu->gwPDUs);
        free(ecu->Frames);
        free(ecu->name);
        free(ecu);
    }
    free(rbs->ECUs);
    rbs->ECUs = nullptr;
    rbs->nECUs = 0;
}

void RBS_Trigger_Release(tRBSTrigger* trg)
{
    // Each user gives up its share here: with nUsers at 2 the first call leaves 1 and returns, the
    // second reaches 0 and frees the record.
    if (trg == nullptr || --trg->nUsers > 0)
        return;
    free(trg->name);
    free(trg->targets);
    free(trg->condition);
    if (trg->compiled)
        UDF_Delete(trg->compiled);
    detachAndFree(trg->qValue);
    detachAndFree(trg->qPrev);
    free(trg);
}
