/* Road files carry marker formats and values texts with NamedValue names: any text must parse,
 * define, copy, format and free cleanly. An input starting with "F:" registers its first line as
 * a format first. */
#include "road/eval/roadEvalInt.h"
#include "road/files/roadFilesInt.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();
    tRoad* road = RoadNew();
    if (road == nullptr)
        return 0;
    if (text.rfind("F:", 0) == 0) {
        size_t eol = text.find('\n');
        std::string format = text.substr(2, eol == std::string::npos ? std::string::npos : eol - 2);
        RoadAddUserMarkerType(road, "Fuzz", format.c_str());
        text = eol == std::string::npos ? "" : text.substr(eol + 1);
    }

    std::string copy = text;
    char* name = nullptr;
    double d = 0;
    int len = 0;
    roadNamedValueParse(copy.data(), &name, &d, RVK_Double, &len);
    free(name);
    char* slot = strdup(text.c_str());
    char* s = nullptr;
    roadParTxtTakeStr(&slot, &s);
    free(slot);
    char* out = nullptr;
    roadNamedValueFormat(7, "n", s != nullptr ? s : "", RVK_String, &out);
    free(out);
    free(s);

    char** names = nullptr;
    void* block = nullptr;
    if (roadUserMarkerDefine(road, &names, "Fuzz", text.c_str(), &block) == 0) {
        int kind = RoadFindUserMarkerTypeIdx(road, "Fuzz");
        char* formatted = nullptr;
        road->StateFlags = static_cast<unsigned>(size & 1) * 0x10000u;
        roadUserMarkerFormatParams(road, names, "Fuzz", block, &formatted);
        free(formatted);
        roadUserMarkerFreeValues(road, kind, &block);
        roadUserMarkerFreeParams(road, kind, &names);
    }
    RoadDelete(road);
    return 0;
}
