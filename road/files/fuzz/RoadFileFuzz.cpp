/* Road files come from outside: any parameter-file text must go through the road-file frame
 * (identity, counting, reading, writing back), the value
 * tokenizer and the text-record conversion of a link, a segment and a lane without a crash or
 * an access beyond its data. */
#include "road/files/roadFiles.h"
#include "road/geometry/roadLink.h"
#include "params/Info.h"
#include "params/infoInt.h"
#include "params/StrVec.h"
#include "base/Log.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

/* Fills a record's slots from the words of a value (counts and arrays as the text gives them). */
void fillRecord(tRoad* road, int type, const char* value)
{
    tRoadParTxt* rec = nullptr;
    if (roadParTxtNew(type, &rec) != 0 || rec == nullptr)
        return;
    const int n = roadParTxtCount(type);
    const char* cur = value;
    for (int k = 0; k < n; ++k) {
        char* tok = nullptr;
        if (roadTokenNextAfterEq(&tok, &cur) < 0)
            break;
        rec[k].Text = tok;
    }
    /* Sub-arrays behind the count slots, of the size the count claims but at most 64. */
    const auto arr = [&](int countSlot, int slot, int per) {
        int c = roadParTxtSlotCount(rec, countSlot);
        if (c > 64) {
            free(rec[countSlot].Text);
            rec[countSlot].Text = strdup("64");
            c = 64;
        }
        free(rec[slot].Text);
        rec[slot].Arr = nullptr;
        if (c <= 0)
            return;
        rec[slot].Arr = static_cast<char**>(calloc(static_cast<size_t>(c * per), sizeof(char*)));
        for (int i = 0; i < c * per; ++i) {
            char* tok = nullptr;
            if (roadTokenNextAfterEq(&tok, &cur) < 0)
                break;
            rec[slot].Arr[i] = tok;
        }
    };
    if (type == OT_Segment)
        arr(29, 30, 3);
    else if (type == OT_Lane)
        arr(7, 8, ROAD_NODE_PARTXT_N);
    tRoadParTxt* copy = nullptr;
    if (roadParTxtNew(type, &copy) == 0 && copy != nullptr && roadParTxtDup(rec, copy, type) == 0) {
        void* param = nullptr;
        tRoadNode1DList* nodes = nullptr;
        if (roadParamNew(type, &param) == 0 && param != nullptr)
            roadParTxtToParam(road, nullptr, copy, param, &nodes, type);
        roadNode1DListFree(&nodes);
        roadParamDelete(road, type, &param);
    }
    roadParTxtDelete(&copy, type);
    roadAddObjectParTxtAuto(road, -1, -1, type, rec, -1);
    roadParTxtDelete(&rec, type);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        Log_SetHook([](int, const char*) { return 1; });
        return true;
    }();
    (void)quiet;

    tInfo* info = InfoCreate();
    if (info == nullptr)
        return 0;
    infoReadBuffer(info, "/nonexistent-ks-fuzz/road.rd", reinterpret_cast<const char*>(data), size);

    /* An empty handle: the frame runs through, the builder stops early on the empty road. */
    tRoad* road = RoadNew();
    RoadReadInfo(road, info);

    /* Every value through the tokenizer; the first three also as text records. */
    char** keys = InfoGetKeyList(info, nullptr, INFO_KEYLIST_ALL);
    for (int i = 0; keys != nullptr && keys[i] != nullptr; ++i) {
        const char* v = nullptr;
        if (InfoGetString(&v, info, keys[i]) != 0 || v == nullptr)
            continue;
        const std::string value = v;
        const char* cur = value.c_str();
        for (int n = 0; n < 256; ++n) {
            char* tok = nullptr;
            const int rc = roadTokenNextAfterEq(&tok, &cur);
            free(tok);
            if (rc < 0)
                break;
        }
        if (i < 3) {
            const int types[3] = {OT_Link, OT_Segment, OT_Lane};
            fillRecord(road, types[i], value.c_str());
        }
    }
    StrVec_Free(keys);

    for (int major : {5, 6, 9})
        roadFileCountObjs(major, info, nullptr, "Link");
    tInfo* out = InfoCreate();
    RoadWriteInfo(road, out, nullptr);
    InfoDestroy(out);
    RoadDelete(road);
    InfoDestroy(info);
    return 0;
}
