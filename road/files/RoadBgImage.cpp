/*
 * Background images (type 1300): pictures a display client shows with the road network, kept
 * as registry objects with their placement values, checked in the first phase of every builder
 * update, and read from and written to road files.
 *
 * The road's image table has holes: a deleted image empties its slot and the next image takes
 * the first empty one. Nothing in the road geometry depends on an image; an image whose values
 * do not hold is kept, invalid, until a later change makes it valid.
 */
#include "road/files/roadBgImage.h"
#include "road/core/roadUpd.h"
#include "road/files/roadFilesInt.h"
#include "road/roadLib.h"
#include "params/Info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Record behind one registered image. Both the object registry and a slot of the road's table
// point to it, so freeImage has to undo both links before the memory goes. Slot and ObjId are the
// way back to those two places.
struct tRoadBgImage {
    int32_t Slot;
    int32_t ObjId;
    char*   FName;
    double  Val[2];
    int32_t AnchorMode;
    // Anchor modes 0 to 4 overwrite this pair on every update that runs; mode 5 alone keeps what
    // the caller gave.
    double  Anchor[2];   /* pixels */
    double  Val3;
    double  Scale;
    double  DspValue;
    int32_t DspFlag;
    int32_t Width, Height;   /* pixels, from the display hook */
    int32_t DspList;
    unsigned char DspData[56];
};

namespace {

// Tolerance of the anchor limits and, at the same time, the largest scale still refused.
constexpr double Eps = 1e-9;

// Gives null for an unknown id as well as for an object of another type. The public functions run
// roadObjCheck first and then use the result without a test of their own.
tRoadBgImage* imageOf(tRoad* road, int id)
{
    const tRoadObj* e = roadObjEntry(road, id);
    return e != nullptr && e->Type == OT_BgImage ? static_cast<tRoadBgImage*>(e->Record) : nullptr;
}

/* Takes the file name and values and asks the display side for the picture's size. */
void takeParam(tRoadBgImage* img, const tRoadBgImageParam* p)
{
    roadStrSet(p->FName, &img->FName, ROAD_STR_REPLACE);
    img->Val[0] = p->Val[0];
    img->Val[1] = p->Val[1];
    img->AnchorMode = p->AnchorMode;
    img->Anchor[0] = p->Anchor[0];
    img->Anchor[1] = p->Anchor[1];
    img->Val3 = p->Val3;
    img->Scale = p->Scale;
    img->DspValue = p->DspValue;
    img->DspFlag = p->DspFlag;
    // Has to come last: the hook is handed the name and display values just stored. The width and
    // height it fills in are what roadBgImageUpdate later computes the anchor from.
    img->DspList = RoadGetBgImageDspList(img->FName, img->DspValue, img->DspFlag, img->DspData,
                                         &img->Width, &img->Height);
}

// A null record, a null name and an empty name all count as no file.
bool hasFile(const tRoadBgImageParam* p) { return p != nullptr && p->FName != nullptr && p->FName[0] != '\0'; }

} // namespace

// Returns the new object's id or -1. A record without a file still creates an object, with a
// warning; its fields stay zero, so the update finds scale 0 and keeps it invalid.
int RoadAddBgImage(tRoad* road, const tRoadBgImageParam* param, int wantedId)
{
    if (road == nullptr) {
        roadMsgAdd(nullptr, -5, ROAD_MSG_ERR, "Adding background image - invalid road handle (%p)",
                   static_cast<void*>(road));
        return -1;
    }
    if (roadCheckBusy(road) != 0)
        return -1;
    tRoadTable<tRoadBgImage>& t = road->BgImages;
    // n counts images, not used length, so the table grows only when it has no hole left: 0, 2, 4,
    // 8 slots and so on. The search below relies on the added slots being null.
    if (t.n + 1 > t.nSlots) {
        const int n = t.nSlots > 0 ? 2 * t.nSlots : 2;
        void* p = roadReallocZero(t.Slots, t.nSlots, n, sizeof(tRoadBgImage*));
        if (p == nullptr) {
            roadMsgAdd(road, -4, ROAD_MSG_ERR, "Adding background image - memory allocation failed");
            return -1;
        }
        t.Slots = static_cast<tRoadBgImage**>(p);
        t.nSlots = n;
    }
    // With slots A, empty, C, empty this stops at 1. Since n is now below nSlots there is an empty
    // slot to find.
    int slot = 0;
    while (slot < t.nSlots && t.Slots[slot] != nullptr)
        ++slot;
    auto* img = static_cast<tRoadBgImage*>(roadCalloc(1, sizeof(tRoadBgImage)));
    if (img == nullptr) {
        roadMsgAdd(road, -4, ROAD_MSG_ERR, "Adding background image - memory allocation failed");
        return -1;
    }
    const int id = roadObjAdd(road, -1, OT_BgImage, img, wantedId);
    if (id < 0) {
        // The record has no name yet, so freeing the struct alone is enough.
        free(img);
        roadMsgAdd(road, -7, ROAD_MSG_ERR, "Adding background image - creating object failed");
        return -1;
    }
    img->Slot = slot;
    img->ObjId = id;
    if (hasFile(param))
        takeParam(img, param);
    else
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "Adding/setting background image - no image file defined");
    // The slot is filled only after the last step that can fail, which keeps n equal to the number
    // of filled slots.
    t.Slots[slot] = img;
    ++t.n;
    // Nothing has been validated so far; the mark makes the next update do it.
    roadUpdMarkObj(road, id);
    return id;
}

// Returns 0, -7 for a bad argument or id, or -6 while the road is busy. After an update the anchor
// returned for modes 0 to 4 is the computed one, not the one passed in.
int RoadGetBgImage(tRoad* road, int id, tRoadBgImageParam* out)
{
    if (out == nullptr)
        return -7;
    if (roadObjCheck(road, "getting background image", id, OT_BgImage) != 0)
        return -7;
    if (roadCheckBusy(road) != 0)
        return -6;
    const tRoadBgImage* img = imageOf(road, id);
    *out = tRoadBgImageParam{};
    // The record was cleared just above, so a name pointer it held before the call is forgotten
    // here and not freed.
    roadStrSet(img->FName, &out->FName, ROAD_STR_UNQUOTE);
    out->Val[0] = img->Val[0];
    out->Val[1] = img->Val[1];
    out->AnchorMode = img->AnchorMode;
    out->Anchor[0] = img->Anchor[0];
    out->Anchor[1] = img->Anchor[1];
    out->Val3 = img->Val3;
    out->Scale = img->Scale;
    out->DspValue = img->DspValue;
    out->DspFlag = img->DspFlag;
    return 0;
}

int RoadSetBgImage(tRoad* road, int id, const tRoadBgImageParam* param)
{
    if (roadObjCheck(road, "setting background image", id, OT_BgImage) != 0)
        return -7;
    if (roadCheckBusy(road) != 0)
        return -6;
    // Without a file the old values all stay, yet the object is still marked and the call returns
    // 0.
    if (hasFile(param))
        takeParam(imageOf(road, id), param);
    else
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "Adding/setting background image - no image file defined");
    roadUpdMarkObj(road, id);
    return 0;
}

namespace {

// Common end of a single delete and of roadBgImagesDeleteAll. The record is still read after its
// registry entry is gone, so it must be freed last.
void freeImage(tRoad* road, tRoadBgImage* img, int id)
{
    free(img->FName);
    roadObjDel(road, id);
    // The count drops only if the slot really holds this image, so n and the filled slots cannot
    // drift apart.
    if (img->Slot >= 0 && img->Slot < road->BgImages.nSlots && road->BgImages.Slots[img->Slot] == img) {
        road->BgImages.Slots[img->Slot] = nullptr;
        --road->BgImages.n;
    }
    free(img);
}

} // namespace

void RoadDeleteBgImage(tRoad* road, int id)
{
    if (roadObjCheck(road, "deleting background image", id, OT_BgImage) != 0)
        return;
    freeImage(road, imageOf(road, id), id);
}

// Returns the number of ids, 0 for a table whose images are all deleted, and -1 when no table was
// ever allocated or memory runs out. Ids come in slot order, which is not the order of adding once
// a hole was reused. The array passes to the caller.
int RoadGetBgImageObjIds(tRoad* road, int** out)
{
    if (out != nullptr)
        *out = nullptr;
    if (road == nullptr || out == nullptr || road->BgImages.Slots == nullptr)
        return -1;
    if (road->BgImages.n <= 0)
        return 0;
    int* ids = static_cast<int*>(roadMalloc(road->BgImages.n, sizeof(int)));
    if (ids == nullptr)
        return -1;
    int n = 0;
    // The second bound keeps the writes inside the array, which has room for n ids.
    for (int i = 0; i < road->BgImages.nSlots && n < road->BgImages.n; ++i) {
        if (road->BgImages.Slots[i] != nullptr)
            ids[n++] = road->BgImages.Slots[i]->ObjId;
    }
    *out = ids;
    return n;
}

// Returns 0 when the image is valid or needed no update, -1 when its values were refused. A
// nonzero force skips the test of the mark.
int roadBgImageUpdate(tRoad* road, tRoadBgImage* img, int force)
{
    tRoadObj* e = roadObjEntry(road, img->ObjId);
    if (e == nullptr)
        return 0;
    if (force == 0 && (e->Flags & 0x1) == 0)
        return 0;
    // Cleared before the checks, so a refused image is not checked and reported again until
    // something marks it.
    e->Flags &= ~0x1u;
    roadUpdMarkDependants(road, e);
    // Every early return below leaves the image invalid; the one place that sets it valid is the
    // end.
    roadObjClearValid(road, img->ObjId);
    const double w = img->Width, h = img->Height;
    // For a picture of 200 by 100 pixels, modes 0 to 4 give (100, 50), (0, 100), (200, 100), (0,
    // 0) and (200, 0).
    switch (img->AnchorMode) {
    case 0: img->Anchor[0] = w / 2; img->Anchor[1] = h / 2; break;
    case 1: img->Anchor[0] = 0; img->Anchor[1] = h; break;
    case 2: img->Anchor[0] = w; img->Anchor[1] = h; break;
    case 3: img->Anchor[0] = 0; img->Anchor[1] = 0; break;
    case 4: img->Anchor[0] = w; img->Anchor[1] = 0; break;
    // The caller's own point must lie on the picture, edges included.
    case 5:
        if (img->Anchor[0] < -Eps || img->Anchor[0] > w + Eps || img->Anchor[1] < -Eps ||
            img->Anchor[1] > h + Eps) {
            roadMsgAdd(road, -2, ROAD_MSG_WARN, "Background image %h ignored - invalid anchor point",
                       img->ObjId);
            return -1;
        }
        break;
    default:
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "Background image %h ignored - invalid anchor mode",
                   img->ObjId);
        return -1;
    }
    if (img->Scale <= Eps) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "Background image %h ignored - invalid scaling factor",
                   img->ObjId);
        return -1;
    }
    roadObjSetValid(road, img->ObjId);
    return 0;
}

int roadBgImageObjId(const tRoadBgImage* img) { return img != nullptr ? img->ObjId : -1; }

// This is the slot, so a later image can get the same number after a delete; the object id is the
// value to keep.
int roadBgImageNo(const tRoadBgImage* img) { return img != nullptr ? img->Slot : -1; }

void roadBgImageAnchor(const tRoadBgImage* img, double xy[2])
{
    xy[0] = img->Anchor[0];
    xy[1] = img->Anchor[1];
}

void roadBgImagesDeleteAll(tRoad* road)
{
    // freeImage empties slots but leaves the array and nSlots alone, so the loop can go on over
    // it.
    for (int i = 0; i < road->BgImages.nSlots && road->BgImages.Slots != nullptr; ++i) {
        if (tRoadBgImage* img = road->BgImages.Slots[i])
            freeImage(road, img, img->ObjId);
    }
}

/* ---------------- Generic object functions ---------------- */

/* Through the generic functions a missing record is refused, not taken as an empty one. */
int roadBgImageOpAdd(tRoad* road, const tRoadObjAddArgs* a)
{
    if (a == nullptr || a->Param == nullptr)
        return -1;
    return RoadAddBgImage(road, static_cast<const tRoadBgImageParam*>(a->Param), a->WantedId);
}
int roadBgImageOpGet(tRoad* road, int id, int, void* param)
{
    if (param == nullptr)
        return -1;
    return RoadGetBgImage(road, id, static_cast<tRoadBgImageParam*>(param));
}
int roadBgImageOpSet(tRoad* road, int id, int, const void* param)
{
    if (param == nullptr)
        return -1;
    return RoadSetBgImage(road, id, static_cast<const tRoadBgImageParam*>(param));
}
int roadBgImageOpDelete(tRoad* road, int id)
{
    RoadDeleteBgImage(road, id);
    return 0;
}

/* ---------------- Road files ---------------- */

int roadReadBgImage(tRoad* road, tInfo* info, const char* key)
{
    const char* vals = nullptr;
    const char* fname = nullptr;
    if (InfoGetString(&vals, info, key) != 0 || vals == nullptr)
        return -1;
    tRoadBgImageParam p{};
    unsigned mode = 0;
    // All nine values must convert, in the order roadWriteBgImages puts them; a shorter entry is
    // refused.
    if (sscanf(vals, "%lf %lf %u %lf %lf %lf %lf %lf %d", &p.Val[0], &p.Val[1], &mode,
               &p.Anchor[0], &p.Anchor[1], &p.Val3, &p.Scale, &p.DspValue, &p.DspFlag) != 9)
        return -1;
    p.AnchorMode = static_cast<int32_t>(mode);
    const std::string k(key);
    // The result is not tested: an entry without a name is still added, as an image without a
    // file.
    InfoGetString(&fname, info, (k + ".FName").c_str());
    int id = -1;
    if (InfoGetInt(&id, info, (k + ".ID").c_str()) != 0)
        id = -1;
    p.FName = const_cast<char*>(fname);
    return RoadAddBgImage(road, &p, id) < 0 ? -1 : 0;
}

int roadWriteBgImages(tRoad* road, tInfo* info, const char* prefix, tRoadWriteState*)
{
    int k = 0;
    for (int i = 0; i < road->BgImages.nSlots && road->BgImages.Slots != nullptr; ++i) {
        const tRoadBgImage* img = road->BgImages.Slots[i];
        if (img == nullptr)
            continue;
        // The number rises only for existing images, so slots A, empty, C become entries 0 and 1.
        // Slots can change over a write and read; the object ids are stored for that reason.
        const std::string key = std::string(prefix != nullptr ? prefix : "") + "BgImage." +
                                std::to_string(k++);
        InfoSetStringF(info, key.c_str(), "%g %g %i %g %g %g %g %g %i", img->Val[0], img->Val[1],
                       img->AnchorMode, img->Anchor[0], img->Anchor[1], img->Val3, img->Scale,
                       img->DspValue, img->DspFlag);
        if (img->FName != nullptr)
            InfoSetString(info, (key + ".FName").c_str(), img->FName);
        InfoSetStringF(info, (key + ".ID").c_str(), "%d", img->ObjId);
    }
    return 0;
}
