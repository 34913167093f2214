/*
 * Signal, selector and coding lines come from description files: any text parses into a signal
 * or none, without a crash, a leak or an access beyond its data, and the parsed layout (any
 * start bit and size) moves bits through a small PDU inside its bounds.
 *
 * Input lines: the signal line, the selector line, the InvalidVal value, the Multiplexed value,
 * then coding lines.
 */
#include "bus/rbs/RBS.h"
#include "base/Log.h"
#include "params/Params.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        Log_SetHook([](int, const char*) { return 1; });
        return true;
    }();
    (void)quiet;
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; i++) {
        if (data[i] == '\n')
            lines.emplace_back();
        else if (data[i] != '\0')
            lines.back() += static_cast<char>(data[i]);
    }
    lines.resize(lines.size() < 4 ? 4 : lines.size());

    tInfo* inf = InfoCreate();
    if (!lines[2].empty())
        InfoSetString(inf, "S.InvalidVal", lines[2].c_str());
    if (!lines[3].empty())
        InfoSetString(inf, "S.Multiplexed", lines[3].c_str());
    std::vector<const char*> coding;
    for (size_t i = 4; i < lines.size(); i++)
        coding.push_back(lines[i].c_str());
    coding.push_back(nullptr);
    if (coding.size() > 1)
        InfoSetText(inf, "S.Coding.", coding.data());

    unsigned char pdu[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    tRBSNameEntry* var = RBS_NameReg_Add(nullptr, "v", "", 0);
    for (tRBSSignal* s : {RBS_Signal_Parse(inf, "S.", lines[0].c_str(), nullptr),
                          RBS_Selector_Parse(inf, "S.", lines[1].c_str(), nullptr)}) {
        if (s == nullptr)
            continue;
        if (s->bitSize <= 64) {
            RBS_Bits_Get(s->raw, pdu, sizeof pdu, s->startBit, s->bitSize, s->byteOrder);
            RBS_Signal_Decode(1, 2, s, var);
            RBS_Bits_Set(pdu, sizeof pdu, s->initValue, s->startBit, s->bitSize, s->byteOrder);
            RBS_Bits_Set(pdu, sizeof pdu, s->invalidValue, s->updateBit, 1, 0);
        }
        RBS_Signal_Delete(s);
    }
    RBS_NameReg_Delete(var);
    InfoDestroy(inf);
    return 0;
}
