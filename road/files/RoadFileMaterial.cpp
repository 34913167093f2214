/*
 * Materials in road files: "<key>.Material.<n>" holds the 12 texts of a material record as 12
 * tokens. The file order is not the record order: the third and fourth tokens are record texts
 * 5 and 6, the fifth and sixth texts 3 and 4.
 */
#include "road/files/roadFiles.h"
#include "road/files/roadFileObjSec.h"
#include "params/Info.h"

#include <cstdlib>
#include <string>

namespace {

/* Record text of each token position of the value. */
constexpr int FileOrder[ROAD_MATERIAL_PARTXT_N] = {0, 1, 2, 5, 6, 3, 4, 7, 8, 9, 10, 11};

std::string materialKey(const char* key, int n)
{
    return std::string(key) + ".Material." + std::to_string(n);
}

void skipEqBlanks(const char** cur)
{
    while (**cur == ' ' || **cur == '\t' || **cur == '=')
        ++*cur;
}

} // namespace

void roadReadMaterial(tRoad* road, tInfo* info, int objectId, const char* key, int n)
{
    if (road == nullptr || info == nullptr || key == nullptr ||
        !roadReadMayHold(road, key, "Material"))
        return;
    const std::string k = materialKey(key, n);
    const char* v = nullptr;
    if (InfoGetString(&v, info, k.c_str()) != 0 || v == nullptr)
        return;
    /* The parameter library's text may change under the calls below: work on a copy. */
    const std::string value = v;
    const char* cur = value.c_str();

    tRoadMaterialParTxt rec = {};
    bool ok = !value.empty();
    for (int i = 0; ok && i < ROAD_MATERIAL_PARTXT_N; ++i) {
        char* tok = nullptr;
        int r = 0;
        if (i < 2) {
            skipEqBlanks(&cur);
            r = roadTokenNext(&tok, &cur);
        } else {
            r = roadTokenNextAfterEq(&tok, &cur);
        }
        /* A missing token or "-" leaves the material incomplete: keep the old one. */
        if (r != 0) {
            free(tok);
            ok = false;
            break;
        }
        rec.Texts[FileOrder[i]] = tok;
    }
    if (!ok) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "Reading '%s' - invalid parameters ignored",
                   k.c_str());
    } else {
        roadSetMaterialParTxt(road, objectId, n, &rec);
    }
    roadMaterialParTxtClear(&rec);
}

int roadWriteMaterialN(tRoad* road, tInfo* info, const char* key, int objectId,
                       const tRoadMaterial* material, int /*mode*/, int n)
{
    if (road == nullptr || info == nullptr || key == nullptr || material == nullptr)
        return 0;
    tRoadMaterialParTxt rec = {};
    int rc = 0;
    if (roadGetMaterialParTxt(road, objectId, n, &rec) == 0 && rec.Texts[0] != nullptr &&
        rec.Texts[0][0] != '\0') {
        const char* t[ROAD_MATERIAL_PARTXT_N];
        for (int i = 0; i < ROAD_MATERIAL_PARTXT_N; ++i)
            t[i] = rec.Texts[FileOrder[i]];
        rc = roadInfoSetFmt(info, key, ("Material." + std::to_string(n)).c_str(),
                            "%s %s %s %s %s %s %s %s %s %s %s %s", t[0], t[1], t[2], t[3], t[4],
                            t[5], t[6], t[7], t[8], t[9], t[10], t[11]);
    }
    roadMaterialParTxtClear(&rec);
    return rc;
}

int roadWriteMaterial0(tRoad* road, tInfo* info, const char* key, int objectId,
                       const tRoadMaterial* material)
{
    return roadWriteMaterialN(road, info, key, objectId, material, 0, 0);
}
