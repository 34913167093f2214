/*
 * InfoParam: bindings of parameter objects to the program's parameter-file ids (for the
 * parameters-changed checks and the "Tag:key" overrides), and the simulation parameters.
 *
 * A binding may own its object (InfoParam_MarkForDeletion): the object is then destroyed when the
 * id is bound again, unless another id holds it too, which then takes over the ownership. An
 * object destroyed elsewhere leaves every binding at once (InfoDestroy calls infoParamForget).
 */
#include "infoInt.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"

#include "base/Log.h"
#include "base/Model.h"

#include <array>
#include <cstring>
#include <mutex>

// Not counted as a binding and never an owner; infoParamForget sets it back to null when its
// object goes.
tInfo* SimParameters = nullptr;

namespace {

struct tIdRow {
    const char* Name;
    int         Class;
};

constexpr int nIds = InfoParamId_Max + 1;

// Built at compile time and indexed directly by id. An id that INFOPARAM_IDS does not list keeps a
// null Name and class 0, which is why InfoParam_Bind tests Name before adding the tag.
constexpr std::array<tIdRow, nIds> makeIdTable()
{
    std::array<tIdRow, nIds> t{};
#define INFOPARAM_ROW(name, id, cls) t[id] = {#name, cls};
    INFOPARAM_IDS(INFOPARAM_ROW)
#undef INFOPARAM_ROW
    return t;
}

constexpr std::array<tIdRow, nIds> idTable = makeIdTable();

// Several ids may hold the same object, but at most one of those bindings has Owned set; otherwise
// it would be destroyed twice. Descr is a copy, Inst just the caller's pointer.
struct tBinding {
    tInfo*           Info = nullptr;
    bool             Owned = false;
    bool             HasDescr = false;
    tModelClassDescr Descr{};
    void*            Inst = nullptr;
};

/* Recursive: destroying an owned object calls infoParamForget. */
std::recursive_mutex& bindLockRef()
{
    static std::recursive_mutex m;
    return m;
}
std::array<tBinding, nIds> bindings;

/* The slot of the parameters-changed operation, which differs between the classes. */
int paramsChangedSlot(int cls)
{
    switch (cls) {
    case ModelClass_PowerTrain:
    case ModelClass_PowerTrainXWD:
    case ModelClass_PTClutch:
    case ModelClass_PTGearBox:
    case ModelClass_PTDriveLine:
    case ModelClass_PTDriveLineXWD:
    case ModelClass_PTTransmCU:
        return 9;
    case ModelClass_Steering:
        return 10;
    default:
        return 8;
    }
}

bool validId(int id)
{
    return id >= 0 && id < nIds;
}

// The lowest other id that holds the object, or -1. The caller must hold the lock for as long as
// it relies on the answer.
int heldElsewhere(const tInfo* inf, int id)
{
    for (int i = 0; i < nIds; i++)
        if (i != id && bindings[i].Info == inf)
            return i;
    return -1;
}

} // namespace

// Clears the whole binding, model description included, so InfoParam_CheckParamsChanged then
// returns 0 for that id. It does not destroy the object.
void infoParamForget(const tInfo* inf)
{
    std::lock_guard<std::recursive_mutex> g(bindLockRef());
    for (auto& b : bindings)
        if (b.Info == inf)
            b = tBinding{};
    if (SimParameters == inf)
        SimParameters = nullptr;
}

tInfo* infoParamBound(int id)
{
    std::lock_guard<std::recursive_mutex> g(bindLockRef());
    return validId(id) ? bindings[id].Info : nullptr;
}

// A null inf unbinds the id. Binding also discards the model description, even for the same
// object, so InfoParam_GetModelDescr has to come after it.
int InfoParam_Bind(int id, tInfo* inf)
{
    if (id == InfoParamId_None)
        return 0;
    if (!validId(id)) {
        LogErrF(EC_Init, "InfoParam_Bind(): Invalid file id %d", id);
        return -1;
    }
    tInfo* drop = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(bindLockRef());
        tBinding& b = bindings[id];
        // Example: ids 3 and 5 hold X and 3 owns it. Binding 3 to Y makes 5 the owner and X lives
        // on; if 5 is then bound to something else, no id is left and X is destroyed.
        if (b.Info && b.Info != inf && b.Owned) {
            int other = heldElsewhere(b.Info, id);
            if (other >= 0)
                bindings[other].Owned = true;
            else
                drop = b.Info;
        }
        // Binding the same object again must not lose the ownership, or nothing here would destroy
        // it later.
        bool keep = b.Info == inf && b.Owned;
        b = tBinding{};
        b.Info = inf;
        b.Owned = keep;
    }
    // Comes after the slot holds its new object, so the infoParamForget call from InfoDestroy
    // finds no binding of the old one to clear.
    if (drop)
        InfoDestroy(drop);
    if (inf && idTable[id].Name)
        InfoAddTag(inf, idTable[id].Name);
    return 0;
}

tInfo* InfoParam_GetBound(int id)
{
    return infoParamBound(id);
}

// If another id already owns the object, that is enough and this binding stays without ownership.
// Fails with -1 when nothing is bound.
int InfoParam_MarkForDeletion(int id)
{
    if (!validId(id))
        return id == InfoParamId_None ? 0 : -1;
    std::lock_guard<std::recursive_mutex> g(bindLockRef());
    tBinding& b = bindings[id];
    if (!b.Info)
        return -1;
    for (int i = 0; i < nIds; i++)
        if (i != id && bindings[i].Info == b.Info && bindings[i].Owned)
            return 0;
    b.Owned = true;
    return 0;
}

// Stores the description for the id rather than returning one: *descr is copied, inst is kept as a
// pointer and must stay valid while checks may run. A null descr switches the check off.
int InfoParam_GetModelDescr(int id, const tModelClassDescr* descr, void* inst)
{
    if (!validId(id))
        return id == InfoParamId_None ? 0 : -1;
    std::lock_guard<std::recursive_mutex> g(bindLockRef());
    tBinding& b = bindings[id];
    b.HasDescr = descr != nullptr;
    b.Descr = descr ? *descr : tModelClassDescr{};
    b.Inst = inst;
    return 0;
}

int InfoParam_CheckParamsChanged(int id)
{
    tModelParamsChangedFunc fn = nullptr;
    // Function and instance are fetched under the lock but called after it is released, so the
    // model's code does not run with the bindings locked.
    void* inst = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(bindLockRef());
        if (!validId(id) || !bindings[id].HasDescr)
            return 0;
        int cls = idTable[id].Class;
        fn = Model_SlotFunc<int(void*)>(&bindings[id].Descr, paramsChangedSlot(cls));
        inst = bindings[id].Inst;
    }
    return fn ? fn(inst) : 0;
}

// The returned object belongs to the binding, so the caller must not destroy it as its own. If
// reading fails, the new object is destroyed and the previous binding of the id stays in place.
tInfo* InfoParam_Read(int id, const char* path, const char* label)
{
    if (!validId(id)) {
        LogErrF(EC_Init, "InfoParam_Read(): Invalid file id %d", id);
        return nullptr;
    }
    tInfo* inf = InfoCreate();
    if (!inf)
        return nullptr;
    if (iReadFile(nullptr, inf, path, label) < 0) {
        InfoDestroy(inf);
        return nullptr;
    }
    // Bind first: InfoParam_MarkForDeletion acts on whatever the id holds at that moment.
    InfoParam_Bind(id, inf);
    InfoParam_MarkForDeletion(id);
    return inf;
}

// Names are compared exactly and with case; the word "*" accepts every name. Without
// SimParameters, or if the table cannot be read, the answer is 0.
int SimParam_IsAddQuant(const char* name)
{
    if (!name || !SimParameters)
        return 0;
    std::vector<std::string_view> words;
    if (infoTableWords(SimParameters, "DataDict.AddQuants", words) != TAB_OK)
        return 0;
    for (auto w : words)
        if (w == "*" || w == name)
            return 1;
    return 0;
}
