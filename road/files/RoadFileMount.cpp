/*
 * Mounts (600) with their traffic signs (601) and traffic lights (602) in road files: the mount
 * in the section value "<S>", each item in "<S>.<m>" with the item kind as its first token.
 *
 * Lights of files before 8.99 carried their own control (name, texts and phase times) and a
 * stop flag: reading turns them into traffic-light controls, shared by name, and into driver
 * stop markers in front of the mount.
 */
#include "road/files/roadFileTrfScene.h"

#include "road/core/roadSensObj.h"
#include "road/files/roadParTxtRec.h"
#include "road/geometry/roadQuery.h"
#include "road/roadLib.h"
#include "params/Info.h"
#include "params/StrVec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

using namespace roadtrfscene;

namespace {

/* Token orders: the record slot of each token of the value. */
constexpr int MountOrderHead[4] = {0, 7, 1, 8};   /* then the item count */
constexpr int MountOrderTail[6] = {9, 4, 5, 6, 2, 3};
constexpr int Sign6Order[27] = {21, 22, 23, 24, 25, 26, 19, 18, 20, 0, 2, 1, 4, 5,
                                3,  6,  8,  7,  10, 11, 9,  12, 14, 13, 16, 17, 15};
constexpr int Sign5Order[24] = {22, 21, 24, 19, 18, 20, 0, 2, 1, 4, 5, 3,
                                6,  8,  7,  10, 11, 9,  12, 14, 13, 16, 17, 15};
constexpr int LightOrder[10] = {0, 4, 5, 6, 7, 8, 9, 2, 3, 1};
constexpr int OldLightPos6[6] = {4, 5, 6, 7, 8, 9};
constexpr int OldLightPos5[3] = {5, 4, 7};
constexpr int OldLightRef[3] = {2, 3, 1};
constexpr int CtrlNumbers[5] = {2, 3, 4, 5, 6};

/* Up to this count the items of a mount are probed one by one; above it only up to the highest
 * item key present (a count such as 2147483647 would otherwise probe for ever). */
constexpr int ProbeLimit = 1024;

/* The plate texts of a sign (type name, value, second text of the three plates) may be "-". */
unsigned long long signDashMask(const int* order, int n)
{
    unsigned long long mask = 0;
    for (int i = 0; i < n; ++i) {
        const int f = order[i];
        if (f == 0 || f == 1 || f == 2 || f == 6 || f == 7 || f == 8 || f == 12 || f == 13 ||
            f == 14)
            mask |= 1ull << i;
    }
    return mask;
}

int intOf(const char* text, int def)
{
    int v = def;
    if (text == nullptr || roadValueParse(text, &v, RVK_Int) != 0)
        return def;
    return v;
}

bool isEmpty(const char* t) { return t == nullptr || t[0] == '\0'; }

/* The highest item number present below each mount section of one parent key, found by one
 * pass over the keys when a mount announces more items than are worth probing. */
class tItemBound {
public:
    tItemBound(tInfo* info, std::string_view key) : info_(info), base_(key, ".Mount") {}
    int limit(int k, int n)
    {
        if (n <= ProbeLimit)
            return n;
        if (!built_)
            build();
        const auto it = highest_.find(k);
        return it == highest_.end() ? 0 : std::min(n, it->second + 1);
    }

private:
    /* A run of decimal digits as a number within int range; -1 otherwise. */
    static int number(const char*& p)
    {
        long v = 0;
        const char* start = p;
        while (*p >= '0' && *p <= '9' && v <= 2147483647L) {
            v = v * 10 + (*p - '0');
            ++p;
        }
        return p == start || v > 2147483647L ? -1 : static_cast<int>(v);
    }
    void build()
    {
        built_ = true;
        char** keys = InfoGetKeyList(info_, base_.c_str(), INFO_KEYLIST_ALL);
        for (char** k = keys; k != nullptr && *k != nullptr; ++k) {
            const char* p = *k + base_.view().size();
            if (*p++ != '.')
                continue;
            const int mount = number(p);
            if (mount < 0 || *p++ != '.')
                continue;
            const int item = number(p);
            if (item < 0 || (*p != '\0' && *p != '.'))
                continue;
            int& h = highest_.try_emplace(mount, -1).first->second;
            h = std::max(h, item);
        }
        StrVec_Free(keys);
    }

    tInfo* info_;
    tRoadKeyBuf base_;
    bool built_ = false;
    std::unordered_map<int, int> highest_;
};

/* What the items of one mount need of it. */
struct tMountCtx {
    const char* Key = ""; /* parent key of the sections */
    tRoadKeyBuf S;        /* "<key>.Mount.<k>" */
    int K = 0;
    int Id = -1;
    int RefObj = -1;      /* the mount's own reference object */
    std::string sText;    /* the mount's s as read (may carry a NamedValue) */
    int sRef = 0;
    int Kind = 0;
};

void itemFailed(tRoad* road, const tMountCtx& mc, int m)
{
    roadMsgAdd(road, -2, ROAD_MSG_WARN, "Reading %s.Mount.%d.%d - failed\n", mc.Key,
               mc.K, m);
}

void readSign(tRoad* road, tInfo* info, const tMountCtx& mc, int m, const tRoadKeyBuf& IS,
              tTokenFill& tok, int wantedId)
{
    tRoadParTxtRec rec(OT_TrfSign, RoadPooled);
    if (!rec)
        return;
    const bool v6 = road->FileVersionMajor >= 6;
    const int* order = v6 ? Sign6Order : Sign5Order;
    const int n = v6 ? 27 : 24;
    if (!tok.fill(rec.get(), order, n, signDashMask(order, n)))
        return;

    if (isEmpty(rec.text(2)))
        rec.set(2, "Default");
    for (int plate : {6, 12}) {
        if (isEmpty(rec.text(plate))) {
            /* No supplementary sign: no texts, no size. */
            rec.set(plate + 1, nullptr);
            rec.set(plate + 2, nullptr);
            rec.set(plate + 4, "0");
            rec.set(plate + 5, "0");
        } else if (isEmpty(rec.text(plate + 2))) {
            rec.set(plate + 2, "Default");
        }
    }
    if (road->FileVersionMajor < 9 && intOf(rec.text(18), 0) == -1)
        negateText(&rec.get()[22].Text);

    tRoadKeyBuf size;
    if (!getStr(info, tRoadSubKey(IS, "Size").c_str(), &size))
        return;
    tTokenFill sizeTok(size.c_str());
    constexpr int SizeOrder[2] = {28, 27};
    if (!sizeTok.fill(rec.get(), SizeOrder, 2, 0))
        return;
    tRoadKeyBuf options;
    if (roadKeyMayHold(road, IS, "Options") &&
        getStr(info, tRoadSubKey(IS, "Options").c_str(), &options))
        rec.set(29, options.c_str());
    if (road->FileVersionMajor < 6)
        roadUpdateSignNames(road, rec.get());
    if (road->FileVersionMajor < 7)
        roadUpdateSignNames6(road, rec.get());

    if (!roadReadFinite(road, IS.c_str(), OT_TrfSign, rec.get()))
        return;
    const int id =
        roadAddObjectParTxtGiven(road, mc.Id, 0, OT_TrfSign, rec.get(), -1, -1, wantedId);
    if (id < 0)
        itemFailed(road, mc, m);
    roadReadObjTag(road, info, id, IS.c_str());
}

/* The distance of the stop point in front of a mount of this kind. */
double stopDistance(int mountKind)
{
    switch (mountKind) {
    case 1:
    case 2: return 3.04;
    case 5:
    case 8:
    case 9: return 3.08;
    case 6:
    case 7: return 3.3;
    default: return 3.0;
    }
}

/* The driver stop marker of an older light: on the mount's reference object, d before the
 * mount in the light's facing direction. */
void addStopMarker(tRoad* road, const tMountCtx& mc, int facing, int ctrlId)
{
    std::string sCopy = mc.sText;
    char* name = nullptr;
    double s = 0;
    if (roadNamedValueParse(sCopy.data(), &name, &s, RVK_Double, nullptr) != 0) {
        free(name);
        return;
    }
    const double d = stopDistance(mc.Kind);
    const bool fromStart = mc.sRef == 0 || mc.sRef == 2;
    s += (facing == 1) == fromStart ? -d : d;

    tRoadParTxtRec rec(OT_MarkerDrvStop);
    char* sText = nullptr;
    if (!rec || roadNamedValueFormat(0, name, &s, RVK_Double, &sText) != 0) {
        free(name);
        return;
    }
    free(name);
    rec.take(0, sText);
    rec.set(2, std::to_string(mc.sRef).c_str());
    rec.set(4, std::to_string(facing).c_str());
    rec.set(5, "2");
    rec.set(6, std::to_string(ctrlId).c_str());
    rec.set(7, "0");
    roadAddObjectParTxt(road, mc.RefObj, 0, OT_MarkerDrvStop, rec.get(), -1, -1, -1);
}

/* The control named by an older light: the existing one of that name, else a new one from the
 * light's control fields; -1 when it cannot be added. */
int oldLightControl(tRoad* road, tRoadParTxtRec& ctrl)
{
    const char* name = ctrl.text(0);
    if (name != nullptr) {
        int existing = -1;
        if (roadTrfLightCtrlCheckName(road, name, -1, &existing) == -2)
            return existing;
    }
    const int id = roadAddObjectParTxt(road, -1, 0, OT_Control, ctrl.get(), -1, -1, -1);
    return id >= 0 ? id : -1;
}

void readLight(tRoad* road, tInfo* info, const tMountCtx& mc, int m, const tRoadKeyBuf& IS,
               tTokenFill& tok, int wantedId)
{
    tRoadParTxtRec rec(OT_TrfLight, RoadPooled);
    if (!rec)
        return;
    if (fileAtLeast(road, 8, 99)) {
        if (!tok.fill(rec.get(), LightOrder, 10, 0))
            return;
        if (!roadReadFinite(road, IS.c_str(), OT_TrfLight, rec.get()))
            return;
        const int id =
            roadAddObjectParTxtGiven(road, mc.Id, 0, OT_TrfLight, rec.get(), -1, -1, wantedId);
        if (id < 0)
            itemFailed(road, mc, m);
        roadReadObjTag(road, info, id, IS.c_str());
        return;
    }

    /* Older light: position, then its control, then the stop flag. */
    tRoadParTxtRec ctrl(OT_Control);
    if (!ctrl)
        return;
    const bool v6 = road->FileVersionMajor >= 6;
    bool ok = v6 ? tok.fill(rec.get(), OldLightPos6, 6, 0) : tok.fill(rec.get(), OldLightPos5, 3, 0);
    constexpr int NameSlot[1] = {0};
    constexpr int SecondSlot[1] = {7};
    constexpr int KindSlot[1] = {1};
    ok = ok && tok.fill(ctrl.get(), NameSlot, 1, 1) && tok.fill(rec.get(), OldLightRef, 3, 0) &&
         tok.fill(ctrl.get(), SecondSlot, 1, 1) && tok.fill(ctrl.get(), KindSlot, 1, 0);
    char* stop = nullptr;
    if (ok && tok.next(&stop) != 0)
        ok = false;
    const bool stopFlag = stop != nullptr && strtol(stop, nullptr, 10) == 1;
    free(stop);
    if (!ok || !tok.fill(ctrl.get(), CtrlNumbers, 5, 0))
        return;

    const int facing = intOf(rec.text(3), 0);
    if (facing == -1)
        negateText(&rec.get()[5].Text);
    const int ctrlId = oldLightControl(road, ctrl);
    rec.set(0, std::to_string(ctrlId).c_str());
    if (!roadReadFinite(road, IS.c_str(), OT_TrfLight, rec.get()))
        return;
    const int id =
        roadAddObjectParTxtGiven(road, mc.Id, 0, OT_TrfLight, rec.get(), -1, -1, wantedId);
    if (id < 0)
        itemFailed(road, mc, m);
    roadReadObjTag(road, info, id, IS.c_str());
    if (stopFlag)
        addStopMarker(road, mc, facing, ctrlId);
}

void readItem(tRoad* road, tInfo* info, const tMountCtx& mc, int m)
{
    tRoadKeyBuf IS;
    IS.setNumbered(tRoadKeyBuf(mc.S, "."), m);
    tRoadKeyBuf value;
    if (!getStr(info, IS.c_str(), &value))
        return;   /* a missing item is skipped */
    tTokenFill tok(value.c_str());
    char* kindText = nullptr;
    int kind = -1;
    const bool ok = tok.next(&kindText) == 0 && roadWholeInt(kindText, &kind);
    free(kindText);
    if (!ok || (kind != 0 && kind != 1))
        return;
    int wantedId = -1, ref = -1;
    roadObjSecReadId(road, info, IS.c_str(), mc.Id, &wantedId, &ref);
    if (kind == 0)
        readSign(road, info, mc, m, IS, tok, wantedId);
    else
        readLight(road, info, mc, m, IS, tok, wantedId);
}

/* One mount with its items; false when the section key is missing (end of the list). */
bool readMount(tRoad* road, tInfo* info, tMountCtx& mc, int parentId, tItemBound& bound)
{
    tRoadKeyBuf value;
    if (!getStr(info, mc.S.c_str(), &value))
        return false;
    int wantedId = -1;
    mc.RefObj = parentId;
    roadObjSecReadId(road, info, mc.S.c_str(), parentId, &wantedId, &mc.RefObj);

    tRoadParTxtRec rec(OT_Mount, RoadPooled);
    if (!rec)
        return true;
    tTokenFill tok(value.c_str());
    if (!tok.fill(rec.get(), MountOrderHead, 4, 0))
        return true;
    char* countText = nullptr;
    int count = 0;
    const bool countOk = tok.next(&countText, rec.get()) == 0 && roadWholeInt(countText, &count);
    roadTextFree(countText);
    if (!countOk)
        return true;   /* skipped with its items */
    const bool current = fileAtLeast(road, 8, 99);
    if (!tok.fill(rec.get(), MountOrderTail, current ? 6 : 4, 0))
        return true;
    if (!current) {
        rec.set(2, "-1");
        rec.set(3, "-1");
    }
    mc.sText = rec.text(0) != nullptr ? rec.text(0) : "";
    mc.sRef = intOf(rec.text(7), 0);
    mc.Kind = intOf(rec.text(9), 0);

    if (!roadReadFinite(road, mc.S.c_str(), OT_Mount, rec.get()))
        return true;
    /* The record goes with this add: its texts are taken, not copied. */
    mc.Id = roadAddObjectParTxtGiven(road, mc.RefObj, 0, OT_Mount, rec.get(), -1, -1, wantedId);
    if (mc.Id < 0) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "Reading %s - failed\n", mc.S.c_str());
        return true;
    }
    roadObjSecReadCommon(road, info, mc.S.c_str(), mc.Id, 0);
    const int n = bound.limit(mc.K, count);
    for (int m = 0; m < n; ++m)
        readItem(road, info, mc, m);
    return true;
}

/* "%i" with the item kind, then the values in the current token order. */
void writeItem(tRoad* road, tInfo* info, const std::string& IS, const tRoadMountSlot& slot,
               tRoadWriteState* ws)
{
    const int id = slot.Item != nullptr ? slot.Item->ObjId : -1;
    const int type = slot.Kind == 0 ? OT_TrfSign : OT_TrfLight;
    tRoadParTxtRec rec(type);
    if (id < 0 || !rec || roadGetObjectParTxt(road, id, type, rec.get()) != 0)
        return;   /* left out; the other items keep their numbers */
    roadWriteObjId(ws, info, IS.c_str(), id, -1);
    if (type == OT_TrfLight) {
        const auto t = [&](int i) { return rec.text(LightOrder[i]); };
        roadInfoSetFmt(info, IS.c_str(), nullptr, "%i %s %s %s %s %s %s %s %s %s %s", 1, t(0),
                       t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8), t(9));
    } else {
        const auto t = [&](int i) { return rec.text(Sign6Order[i]); };
        roadInfoSetFmt(info, IS.c_str(), nullptr,
                       "%i %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s "
                       "%s %s %s %s",
                       0, t(0), t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8), t(9), t(10),
                       t(11), t(12), t(13), t(14), t(15), t(16), t(17), t(18), t(19), t(20),
                       t(21), t(22), t(23), t(24), t(25), t(26));
        roadInfoSetFmt(info, IS.c_str(), "Size", "%s %s", rec.text(28), rec.text(27));
        roadWriteOptions(info, IS.c_str(), rec.text(29));
    }
    writeTag(road, info, IS, id);
}

} // namespace

int roadTrfLightCtrlCheckName(tRoad* road, const char* name, int wantedId, int* outId)
{
    if (road == nullptr || name == nullptr)
        return 0;
    const auto& t = road->TrfLightCtrls;
    for (int i = 0; i < t.nSlots && t.Slots != nullptr; ++i) {
        const tRoadTrfLightCtrl* c = t.Slots[i];
        if (c == nullptr || c->Name == nullptr || strcmp(c->Name, name) != 0)
            continue;
        if (outId != nullptr)
            *outId = wantedId == -1 ? c->Id : -1;
        return wantedId == -1 ? -2 : -1;
    }
    return 0;
}

void roadReadMounts(tRoad* road, tInfo* info, const char* key, int parentId)
{
    if (key != nullptr)
        roadReadMountsIn(road, info, key, parentId, tRoadKeyNames(road, key));
}

void roadReadMountsIn(tRoad* road, tInfo* info, const char* key, int parentId,
                      const tRoadKeyNames& held)
{
    if (road == nullptr || info == nullptr || key == nullptr || !held.mayHoldList("Mount"))
        return;
    tItemBound bound(info, key);
    const tRoadKeyBuf base(key, ".Mount.");
    for (int k = 0; held.mayHoldElement(k); ++k) {
        tMountCtx mc;
        mc.Key = key;
        mc.K = k;
        mc.S.setNumbered(base, k);
        if (!readMount(road, info, mc, parentId, bound))
            break;
    }
}

void roadWriteMounts(tRoad* road, tInfo* info, const char* key, int refLineId,
                     tRoadWriteState* ws)
{
    const tRoadObj* line = road != nullptr ? roadObjEntry(road, refLineId) : nullptr;
    const tRoadObjList* list = line != nullptr ? roadRefLineFindObjList(line, OLK_Mount) : nullptr;
    if (list == nullptr || info == nullptr || key == nullptr)
        return;
    for (int k = 0; k < list->Count; ++k) {
        const auto* mount = reinterpret_cast<const tRoadMount*>(list->Items[k]);
        if (mount == nullptr)
            break;
        const int id = mount->H.Place.ObjId;
        tRoadParTxtRec rec(OT_Mount);
        if (!rec || roadGetObjectParTxt(road, id, OT_Mount, rec.get()) != 0)
            break;   /* the first mount that fails ends the mounts of this line */
        const std::string S = std::string(key) + ".Mount." + std::to_string(k);
        const int ref = roadObjListAttachId(road, OLK_Mount, &mount->H.Place);
        roadWriteObjId(ws, info, S.c_str(), id, ref >= 0 ? ref : refLineId);
        roadInfoSetFmt(info, S.c_str(), nullptr, "%s %s %s %s %i %s %s %s %s %s %s", rec.text(0),
                       rec.text(7), rec.text(1), rec.text(8), mount->nSlots, rec.text(9),
                       rec.text(4), rec.text(5), rec.text(6), rec.text(2), rec.text(3));
        roadObjSecWriteCommon(road, info, S.c_str(), id, 0, ws);
        for (int m = 0; m < mount->nSlots; ++m)
            writeItem(road, info, S + "." + std::to_string(m), mount->Slots[m], ws);
    }
}

void roadReadTrfSceneObjects(tRoad* road, tInfo* info, const char* key, int parentId)
{
    if (key != nullptr)
        roadReadTrfSceneObjectsIn(road, info, key, parentId, tRoadKeyNames(road, key));
}

void roadReadTrfSceneObjectsIn(tRoad* road, tInfo* info, const char* key, int parentId,
                               const tRoadKeyNames& held)
{
    roadReadLineSceneObjectsIn(road, info, key, parentId, held);
    roadReadMountsIn(road, info, key, parentId, held);
}

void roadWriteTrfSceneObjects(tRoad* road, tInfo* info, const char* key, int refLineId,
                              tRoadWriteState* ws)
{
    roadWriteLineSceneObjects(road, info, key, refLineId, ws);
    roadWriteMounts(road, info, key, refLineId, ws);
}
