/*
 * Scene-object sections of a road file: bridges, tunnels, guide posts, geometry objects, road
 * paintings, sign plates, road surfaces and tree strips, each "<parent key>.<Kind>.<k>" whose
 * value holds the object's parameters in file order, with ID, Material.0, Options and Tag below
 * it. Road markings, traffic barriers and mounts follow in their own files.
 */
#include "road/files/roadFileObjSec.h"
#include "road/files/roadParTxtRec.h"
#include "road/core/roadSensObj.h"
#include "road/geometry/roadQuery.h"
#include "params/Info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Position in each table is the token's place in the file value, and the entry is the record slot
// that token fills or is written from. In BridgeOrder the second token belongs to slot 7. Reading
// and writing share the tables, so changing an entry changes the file format both ways.
constexpr int BridgeOrder[] = {0, 7, 1, 8, 4, 2, 3, 5, 6, 9, 12, 10, 11};
constexpr int TunnelOrder[] = {0, 2, 1, 3, 9, 7, 8, 4, 5, 6, 10};
constexpr int GuidePostOrder[] = {0, 4, 1, 5, 2, 6, 3};
constexpr int GeoOrder[] = {0, 19, 1, 20, 2, 21, 3, 22, 9, 10, 11, 5, 6, 7, 8, 23};
// The flag slot 12 comes first, then minimum and maximum alternate for each axis: 13 with 16, 14
// with 17, 15 with 18. GeoOrder leaves these slots out because the box has its own SensorBBox key.
constexpr int GeoBoxOrder[] = {12, 13, 16, 14, 17, 15, 18};
constexpr int PaintingOrder[] = {0, 5, 1, 6, 3, 4, 2, 7};
constexpr int SignPlateOrder[] = {0, 7, 1, 8, 4, 3, 2, 5, 6, 9};
constexpr int SurfaceOrder[] = {0, 3, 1, 4, 2, 5, 7, 8, 6, 11, 10};
constexpr int TreeStripOrder[] = {0, 9, 1, 10, 2, 11, 4, 3, 6, 5, 8, 7};

/* One of the simple kinds: section word, object type, value order, where "-" may stand (bit per
 * token), options slot, material count, and the refusal message. */
struct tKind {
    const char* Word;
    int Type;
    const int* Order;
    // Must equal the length of the Order table, since the pointer carries no size.
    int n;
    // Bits count token positions, not slots: GeoObject sets bit 15 for its sixteenth token, which
    // lands in slot 23, the file name.
    unsigned DashOk;
    // Record slot that receives the Options text; it lies outside the Order table. Bridges and
    // tunnels hold -1, which is never used as an index because readKind handles them before it
    // reaches the options step.
    int OptSlot;
    int nMaterials;
    // Expects the parent key and then the element number. It is null for bridges and tunnels,
    // whose failures end the loop without a message.
    const char* FailMsg;
    int ListKind;
    // Derived from Word, which must stay declared before it. Being last with a default lets the
    // kind tables below leave it out.
    uint64_t WordBits = roadKeyNameBits(Word);
};

const tKind GuidePost = {"GuidePost", OT_GuidePost, GuidePostOrder, 7, 0, 7, 0,
                         "Reading %s.GuidePost.%d - failed", OLK_GuidePost};
const tKind GeoObject = {"GeoObject", OT_Geometry, GeoOrder, 16, 1u << 15, 24, 0,
                         "Reading %s.GeoObject.%d - failed", OLK_Geometry};
const tKind Painting = {"RoadPainting", OT_RoadPainting, PaintingOrder, 8, 1u << 7, 8, 1,
                        "Reading %s.RoadPainting.%d - failed", OLK_RoadPainting};
const tKind SignPlate = {"SignPlate", OT_SignPlate, SignPlateOrder, 10, 0, 10, 1,
                         "Reading %s.SignPlate.%d - failed", OLK_SignPlate};
const tKind Surface = {"RoadSurface", OT_RoadSurface, SurfaceOrder, 11, 0, 9, 1,
                       "Reading %s.RoadSurface.%d - failed\n", OLK_RoadSurface};
const tKind TreeStrip = {"TreeStrip", OT_TreeStrip, TreeStripOrder, 12, 0, 12, 0,
                         "Reading %s.TreeStrip.%d - failed\n", OLK_TreeStrip};
const tKind Bridge = {"RoadBridge", OT_Bridge, BridgeOrder, 13, 0, -1, 1, nullptr, OLK_Bridge};
const tKind Tunnel = {"RoadTunnel", OT_Tunnel, TunnelOrder, 11, 0, -1, 1, nullptr, OLK_Tunnel};

/* A choice token (possibly a NamedValue) as the number of its word, keeping the name. */
char* choiceText(const char* token, int (*fromWord)(const char*))
{
    // A null token is parsed as an empty string. The result is a heap string or null, which the
    // callers pass on to the record with take.
    char* copy = strdup(token != nullptr ? token : "");
    if (copy == nullptr)
        return nullptr;
    char* name = nullptr;
    char* word = nullptr;
    int len = 0;
    const int r = roadNamedValueParse(copy, &name, &word, RVK_String, &len);
    // When parsing fails the converter is given null, so its answer for a missing word becomes the
    // stored number.
    const int v = fromWord(r == 0 ? word : nullptr);
    free(copy);
    free(word);
    char* out = nullptr;
    roadNamedValueFormat(0, name, &v, RVK_Int, &out);
    free(name);
    return out;
}

/* Reads the value of a bridge or tunnel into a new object. */
int readBridgeOrTunnel(tRoad* road, tInfo* info, const char* key, int wantedId, int refObj,
                       const tKind& kind)
{
    tRoadKeyBuf v;
    if (!roadObjSecGetStr(info, key, nullptr, &v))
        return -1;
    tRoadParTxtRec rec(kind.Type, RoadPooled);
    if (!rec)
        return -1;
    tRoadObjSecTokens t(v.c_str());
    const bool bridge = kind.Type == OT_Bridge;
    // Eleven tokens are enough here. A tunnel has exactly eleven, while a bridge lists thirteen,
    // so its last two, slots 10 and 11, may be absent from the value.
    if (roadObjSecFill(t, rec.get(), kind.Order, kind.n, 11) < 0)
        return -1;
    if (bridge) {
        rec.take(9, choiceText(rec.text(9), roadNoneStdFromStr));
        // A bridge value of eleven tokens ends with slot 12, leaving slots 10 and 11 without text;
        // they then become "1". Text that is present goes through the same word-to-number step as
        // slot 9.
        for (int slot : {10, 11})
            rec.take(slot, rec.text(slot) != nullptr ? choiceText(rec.text(slot), roadStdTypeFromStr)
                                                     : strdup("1"));
    } else {
        rec.take(6, choiceText(rec.text(6), roadStandardFromStr));
    }
    // Runs after the choice words have become numbers and before the add, so a rejected record
    // creates no object.
    if (!roadReadFinite(road, key, kind.Type, rec.get()))
        return -1;
    const int id =
        roadAddObjectParTxtGiven(road, refObj, 0, kind.Type, rec.get(), -1, -1, wantedId);
    if (id < 0)
        return -1;
    // Read here rather than in readKind, so that roadReadBridge and roadReadTunnel, which call
    // this function directly, also get the tag.
    roadReadObjTag(road, info, id, key);
    return id;
}

/* The bounding box of a geometry object from its file, through the road's hook. */
void geoBoxFromFile(tRoadParTxtRec& rec)
{
    // Slot 23 must already be filled from the main value. Without a hook or a file name, or when
    // the hook returns non-zero, the box slots stay as they were.
    const char* file = rec.text(23);
    if (RoadGetObjectBB == nullptr || file == nullptr)
        return;
    double mn[3] = {0, 0, 0};
    double mx[3] = {0, 0, 0};
    int value = 0;
    if (RoadGetObjectBB(file, mn, mx, &value) != 0)
        return;
    rec.set(12, "1");
    for (int i = 0; i < 3; ++i) {
        // For i = 1 this fills slots 14 and 17, the same minimum and maximum pair that GeoBoxOrder
        // reads from a file.
        rec.take(13 + i, roadDblToStr(mn[i]));
        rec.take(16 + i, roadDblToStr(mx[i]));
    }
}

void readKind(tRoad* road, tInfo* info, const char* key, int parentId, const tKind& kind,
              const tRoadKeyNames& held)
{
    const tRoadKeyBuf head(key, ".");
    const tRoadKeyBuf base(head, kind.Word);
    const tRoadKeyBuf dotted(base, ".");
    tRoadKeyBuf s;
    tRoadKeyBuf v;
    // Elements are numbered from 0 without gaps: with keys 0, 1 and 3 present, the missing 2 ends
    // the loop and 3 is never read. An element skipped by continue still uses up its number, so
    // the ones after it are read.
    for (int k = 0; held.mayHoldElement(k); ++k) {
        s.setNumbered(dotted, k);
        if (!roadObjSecGetStr(info, s.c_str(), nullptr, &v))
            break;
        // Defaults for an element without an ID entry: no particular id wanted, and the parent as
        // reference object.
        int wantedId = -1;
        int refObj = parentId;
        roadObjSecReadId(road, info, s.c_str(), parentId, &wantedId, &refObj);
        if (kind.Type == OT_Bridge || kind.Type == OT_Tunnel) {
            /* A bridge or tunnel that cannot be read ends its kind's list. */
            const int id = readBridgeOrTunnel(road, info, s.c_str(), wantedId, refObj, kind);
            if (id < 0)
                break;
            roadObjSecReadCommon(road, info, s.c_str(), id, kind.nMaterials);
            continue;
        }
        tRoadParTxtRec rec(kind.Type, RoadPooled);
        if (!rec)
            break;
        tRoadObjSecTokens t(v.c_str());
        // Every token of the simple kinds is required. A value that does not fill the record is
        // skipped without a message, and the loop goes on with the next number.
        if (roadObjSecFill(t, rec.get(), kind.Order, kind.n, kind.n, kind.DashOk) < 0)
            continue;
        if (kind.Type == OT_Geometry) {
            tRoadKeyBuf box;
            bool have = false;
            if (roadObjSecGetStr(info, s.c_str(), "SensorBBox", &box)) {
                tRoadObjSecTokens b(box.c_str());
                have = roadObjSecFill(b, rec.get(), GeoBoxOrder, 7, 7) >= 0;
            }
            // The box stored in the road file wins; the hook is asked only when SensorBBox is
            // missing or incomplete.
            if (!have)
                geoBoxFromFile(rec);
        }
        /* Paintings of files before 6.0 turn the other way: their add negates the angle. */
        tRoadKeyBuf opts;
        // The first test can rule the key out before the lookup is made. Options must enter the
        // record before the add, which receives its parameters through that record alone.
        if (roadKeyMayHold(road, s, "Options") &&
            roadObjSecGetStr(info, s.c_str(), "Options", &opts))
            rec.set(kind.OptSlot, opts.c_str());
        if (!roadReadFinite(road, s.c_str(), kind.Type, rec.get()))
            continue;
        const int id =
            roadAddObjectParTxtGiven(road, refObj, 0, kind.Type, rec.get(), -1, -1, wantedId);
        // Only a refused add is reported with FailMsg; records dropped earlier leave no message.
        if (id < 0) {
            roadMsgAdd(road, -2, ROAD_MSG_WARN, kind.FailMsg, key, k);
        } else if (kind.Type == OT_RoadSurface && roadObjSecNewMaterialKeys(road) == 0) {
            roadReadMaterial(road, info, id, s.c_str(), 0);   /* surfaces: every version */
        }
        roadObjSecReadCommon(road, info, s.c_str(), id, kind.nMaterials);
    }
}

void writeKind(tRoad* road, tInfo* info, const std::string& rlKey, int refLineId,
               const tRoadObj* rlEntry, const tKind& kind, tRoadWriteState* ws)
{
    const tRoadObjList* list = roadRefLineFindObjList(rlEntry, kind.ListKind);
    if (list == nullptr)
        return;
    int number = 0;
    // The list index and the written number are separate. If the second of three objects cannot be
    // fetched, the other two are written as 0 and 1, which keeps the gapless numbering that
    // readKind depends on.
    for (int i = 0; i < list->Count; ++i) {
        const int id = list->Items[i] != nullptr ? list->Items[i]->ObjId : -1;
        tRoadParTxtRec rec(kind.Type);
        if (!rec || RoadGetObjectType(road, id) != kind.Type ||
            roadGetObjectParTxt(road, id, kind.Type, rec.get()) != 0)
            continue;   /* left out, and takes no number */
        const std::string s = rlKey + "." + kind.Word + "." + std::to_string(number++);
        roadWriteObjId(ws, info, s.c_str(), id, roadObjSecRefObj(road, id, refLineId));
        roadObjSecWriteTokens(info, s.c_str(), nullptr, rec.get(), kind.Order, kind.n);
        // Written for each geometry object, so reading the file back takes this box and does not
        // need the hook.
        if (kind.Type == OT_Geometry)
            roadObjSecWriteTokens(info, s.c_str(), "SensorBBox", rec.get(), GeoBoxOrder, 7);
        roadObjSecWriteCommon(road, info, s.c_str(), id, kind.nMaterials, ws);
    }
}

} // namespace

// Here key names the bridge element itself, number included, not its parent. Returns the new
// object's id, or -1 on null arguments or any failed step.
int roadReadBridge(tRoad* road, tInfo* info, const char* key, int wantedId, int refObjId)
{
    if (road == nullptr || info == nullptr || key == nullptr)
        return -1;
    return readBridgeOrTunnel(road, info, key, wantedId, refObjId, Bridge);
}

int roadReadTunnel(tRoad* road, tInfo* info, const char* key, int wantedId, int refObjId)
{
    if (road == nullptr || info == nullptr || key == nullptr)
        return -1;
    return readBridgeOrTunnel(road, info, key, wantedId, refObjId, Tunnel);
}

int roadReadSceneObjects(tRoad* road, tInfo* info, const char* key, int parentId)
{
    // Builds the key names for callers that do not have them yet; a caller that does can use
    // roadReadSceneObjectsIn directly.
    return key != nullptr
               ? roadReadSceneObjectsIn(road, info, key, parentId, tRoadKeyNames(road, key))
               : 0;
}

int roadReadSceneObjectsIn(tRoad* road, tInfo* info, const char* key, int parentId,
                           const tRoadKeyNames& held)
{
    if (road == nullptr || info == nullptr || key == nullptr)
        return 0;
    // Kinds whose word cannot occur below the key are passed over without a lookup. A wrong "may
    // hold" costs little, because readKind stops at the first missing element. Refused objects do
    // not change the result, which is 0 on every path.
    for (const tKind* k : {&Bridge, &Tunnel, &GuidePost, &GeoObject, &Painting, &SignPlate,
                           &Surface, &TreeStrip})
        if (held.mayHoldLists(k->WordBits))
            readKind(road, info, key, parentId, *k, held);
    roadReadTrfSceneObjectsIn(road, info, key, parentId, held);
    return 0;
}

void roadWriteRefLineScene(tRoad* road, tInfo* info, const char* rlKey, int refLineId,
                           const tRoadObj* rlEntry, tRoadWriteState* ws)
{
    // rlKey must not be null, since a std::string is built from it.
    const std::string k = rlKey;
    // Surfaces precede sign plates here but follow them when reading; this does not matter to the
    // reader, which finds each section by its key.
    for (const tKind* kind : {&Bridge, &Tunnel, &GuidePost, &GeoObject, &Painting, &Surface,
                              &SignPlate, &TreeStrip})
        writeKind(road, info, k, refLineId, rlEntry, *kind, ws);
    roadWriteTrfSceneObjects(road, info, rlKey, refLineId, ws);
}
