/* The text records of mesh bumps and lateral profiles come from road files: whatever texts their
 * slots, counts and grid hold, copying, converting, adding, reading back and clearing must go
 * without a crash, a leak or an access beyond the arrays.
 *
 * Input: the first byte picks the record (even: mesh, odd: lateral profile) and which arrays are
 * left out (bits 1 to 3); the rest is a value text whose tokens fill the slots in order, the
 * count slots included, then the arrays in the sizes the counts give (at most 64 a count). */
#include "road/files/roadFiles.h"
#include "road/core/roadUpd.h"
#include "base/Log.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int MaxCount = 64;

char* nextToken(const char** cur)
{
    char* tok = nullptr;
    return roadTokenNextAfterEq(&tok, cur) == 0 ? tok : nullptr;
}

/* The count of a slot, capped (the slot then says the cap, so the record stays consistent). */
int cappedCount(tRoadParTxt* rec, int slot)
{
    const int n = roadParTxtSlotCount(rec, slot);
    if (n <= MaxCount)
        return n;
    free(rec[slot].Text);
    rec[slot].Text = strdup("64");
    return rec[slot].Text != nullptr ? MaxCount : 0;
}

char** tokenArray(int len, const char** cur)
{
    auto** a = static_cast<char**>(calloc(static_cast<size_t>(len), sizeof(char*)));
    for (int i = 0; a != nullptr && i < len; ++i)
        a[i] = nextToken(cur);
    return a;
}

/* Slots in order from the tokens; arrays behind the count slots unless left out. */
void fillRecord(tRoadParTxt* rec, int type, unsigned omit, const char** cur)
{
    const int countSlot = type == OT_BumpMesh ? 24 : 16;
    for (int k = 0; k < countSlot; ++k)
        rec[k].Text = nextToken(cur);
    if (type == OT_BumpMesh) {
        rec[24].Text = nextToken(cur);
        rec[25].Text = nextToken(cur);
        const int nu = cappedCount(rec, 24), nv = cappedCount(rec, 25);
        if (nu > 0 && (omit & 1) == 0)
            rec[26].Arr = tokenArray(nu + 1, cur);
        if (nv > 0 && (omit & 2) == 0)
            rec[27].Arr = tokenArray(nv + 1, cur);
        /* A grid has nu rows of nv: only with both counts. */
        if (nu > 0 && nv > 0 && (omit & 4) == 0) {
            rec[28].Rows = static_cast<char***>(calloc(static_cast<size_t>(nu), sizeof(char**)));
            for (int r = 0; rec[28].Rows != nullptr && r < nu; ++r)
                rec[28].Rows[r] = tokenArray(nv, cur);
        }
    } else {
        rec[16].Text = nextToken(cur);
        const int n = cappedCount(rec, 16);
        if (n > 0 && (omit & 1) == 0)
            rec[17].Arr = tokenArray(n, cur);
        if (n > 0 && (omit & 2) == 0)
            rec[18].Arr = tokenArray(n, cur);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        Log_SetHook([](int, const char*) { return 1; });
        return true;
    }();
    (void)quiet;
    if (size == 0)
        return 0;
    const int type = (data[0] & 1) == 0 ? OT_BumpMesh : OT_BumpLatProfile;
    const unsigned omit = (data[0] >> 1) & 7u;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const char* cur = text.c_str();

    tRoadParTxt* rec = nullptr;
    if (roadParTxtNew(type, &rec) != 0 || rec == nullptr)
        return 0;
    fillRecord(rec, type, omit, &cur);

    tRoad* road = RoadNew();
    tRoadLinkParam lp = {};
    lp.Node1[0] = 100;
    lp.Friction = 1;
    lp.Junc0 = lp.Junc1 = lp.Arm0 = lp.Arm1 = -1;
    lp.SpeedType = 7;
    const int link = road != nullptr ? RoadAddLink(road, &lp) : -1;
    const int refLine = link >= 0 ? RoadGetLinkRefLineObjId(road, link) : -1;

    /* A deep and a shallow copy, the conversion of the deep one. */
    tRoadParTxt* copy = nullptr;
    if (roadParTxtNew(type, &copy) == 0 && copy != nullptr && roadParTxtDup(rec, copy, type) == 0) {
        void* param = nullptr;
        if (roadParamNew(type, &param) == 0 && param != nullptr)
            roadParTxtToParam(road, nullptr, copy, param, nullptr, type);
        roadParamDelete(road, type, &param);
    }
    roadParTxtDelete(&copy, type);
    tRoadParTxt* shallow = nullptr;
    if (roadParTxtNew(type, &shallow) == 0 && shallow != nullptr &&
        roadParTxtCopy(rec, shallow, type, 0) == 0) {
        /* The strings are the source's: free only what the copy made itself. */
        const auto dropArr = [](char** a, int n, bool deep) {
            if (deep)
                roadStrArrayFree(a, n);
            free(a);
        };
        if (type == OT_BumpMesh) {
            const int nu = roadParTxtSlotCount(shallow, 24), nv = roadParTxtSlotCount(shallow, 25);
            dropArr(shallow[26].Arr, nu + 1, false);
            dropArr(shallow[27].Arr, nv + 1, false);
            for (int r = 0; shallow[28].Rows != nullptr && r < nu; ++r)
                dropArr(shallow[28].Rows[r], nv, true);   /* grid rows are copied deeply */
            free(shallow[28].Rows);
        } else {
            dropArr(shallow[17].Arr, roadParTxtSlotCount(shallow, 16), false);
            dropArr(shallow[18].Arr, roadParTxtSlotCount(shallow, 16), false);
        }
    }
    free(shallow);

    /* Added on the link's line, built, read back in both modes and set again. */
    const int id = refLine >= 0 ? roadAddObjectParTxtAuto(road, refLine, -1, type, rec, -1) : -1;
    if (id >= 0) {
        RoadBuilderUpdate(road, MAX_PHASES);
        for (const unsigned writing : {0u, unsigned(ROAD_SF_WRITING)}) {
            tRoadParTxt* out = nullptr;
            if (roadParTxtNew(type, &out) != 0 || out == nullptr)
                break;
            road->StateFlags |= writing;
            roadGetObjectParTxt(road, id, type, out);
            road->StateFlags &= ~writing;
            roadSetObjectParTxt(road, id, type, out);
            roadParTxtDelete(&out, type);
        }
    }
    roadParTxtDelete(&rec, type);
    RoadDelete(road);
    return 0;
}
