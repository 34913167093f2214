// DDL descriptions: any document must be refused or built into a stream whose layout stays
// inside its buffer, and one fragment of any bytes must deserialize without reading past it.
#include "base/Log.h"
#include "cosim/adtf/adtfInt.h"

#include <mxml.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static int quiet(int, const char*)
{
    return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool init = false;
    if (!init) {
        Log_SetHook(quiet);
        mxmlSetErrorCallback([](const char*) {});   /* the XML library writes to stderr itself */
        ErrClass_SetWarnLimit(EC_Init, 1 << 30, 1.0);
        init = true;
    }
    /* the document up to the first NUL, the rest one received fragment */
    const uint8_t* nul = static_cast<const uint8_t*>(memchr(data, 0, size));
    const std::string xml(reinterpret_cast<const char*>(data), nul ? (size_t)(nul - data) : size);
    std::vector<uint8_t> payload(nul ? nul + 1 : data + size, data + size);
    auto s = std::make_unique<tADTFStream>();
    strcpy(s->Name, "F");
    strcpy(s->DDLName, "S");
    adtf.InStreams.push_back(std::move(s));
    tADTFStream* st = adtf.InStreams.back().get();
    if (ADTF_ReadDDLString(xml.c_str()) == 0) {
        if (st->Buf.size() != st->MemSize || st->SerSize > ADTF_STREAM_MAX)
            abort();
        for (const tDDLElem* e : st->Elems)
            if (e->Data < st->Buf.data() || e->Data + e->Size > st->Buf.data() + st->Buf.size())
                abort();
        if (st->nFrag > 0)
            ADTF_DeserializeFragment(payload.data(), (uint32_t)payload.size(), st, 0);
        std::vector<uint8_t> out(ADTF_FRAG_MAX);
        for (int k = 0; k < st->nFrag; k++)
            ADTF_SerializeFragment(out.data(), st, k);
    }
    ADTF_FreeStream(st);
    adtf.InStreams.clear();
    adtf.Parts.clear();
    return 0;
}
