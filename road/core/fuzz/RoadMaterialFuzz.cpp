/* Material texts come from road files: any text must give a colour, a texture or a clean -1, and
 * the message formatter must cut what does not fit. */
#include "road/core/roadInt.h"

#include <cstdarg>
#include <cstdint>
#include <string>

namespace {

int formatText(tRoad* road, char* out, const char* text, ...)
{
    va_list ap;
    va_start(ap, text);
    int rv = roadMsgFormat(road, out, "%s - %f", ap);
    va_end(ap);
    return rv;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();   /* up to the first NUL, as a C text would be */
    tRoad* road = RoadNew();
    if (road == nullptr)
        return 0;

    tRoadMaterialParam param{};
    param.Text = text.data();
    param.SizeModeU = size > 0 ? data[0] % 4 : 0;
    tRoadMaterial* mat = nullptr;
    roadMaterialSet(road, &param, &mat);
    float u = 0, v = 0;
    roadMaterialTexCoord(mat, 3, 2, 1, 1, &u, &v, 0, 1);
    roadMaterialDelete(road, &mat);
    roadMaterialSetStr(road, &mat, text.c_str(), 1, 2, size > 1 ? data[1] % 5 : 0);
    roadMaterialDelete(road, &mat);

    char* field = nullptr;
    roadStrSet(text.c_str(), &field, 3);
    roadStrSet(text.c_str(), &field, 3);
    free(field);

    char out[1024] = {};
    formatText(road, out, nullptr, text.c_str(), 1.5);
    roadMsgAdd(road, -1, 1, "%s", text.c_str());
    RoadDelete(road);
    return 0;
}
