// The DDL as a file, as a run reads it: any bytes are refused or built into a stream whose
// layout stays inside its buffer, without a crash, an endless recursion or a hang.
#include "base/Log.h"
#include "cosim/adtf/adtfInt.h"
#include "platform/fuzz/fuzzTempDir.h"

#include <mxml.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        Log_SetHook([](int, const char*) { return 1; });   /* refusals only: bounded output */
        mxmlSetErrorCallback([](const char*) {});           /* the XML library writes to stderr itself */
        ErrClass_SetWarnLimit(EC_Init, 1 << 30, 1.0);
        return ksFuzzTempDir("ks_fuzz_ddl") + "/S.description";   /* removed at the end */
    }();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    for (bool input : {true, false}) {
        auto s = std::make_unique<tADTFStream>();
        strcpy(s->Name, input ? "In" : "Out");
        strcpy(s->DDLName, "S");
        s->Input = input;
        auto& list = input ? adtf.InStreams : adtf.OutStreams;
        list.push_back(std::move(s));
    }
    if (ADTF_ReadDDLFile(path.c_str()) == 0)
        for (auto* list : {&adtf.InStreams, &adtf.OutStreams})
            for (auto& st : *list) {
                if (st->Buf.size() != st->MemSize || st->SerSize > ADTF_STREAM_MAX)
                    abort();
                for (const tDDLElem* e : st->Elems)
                    if (e->Data < st->Buf.data() || e->Data + e->Size > st->Buf.data() + st->Buf.size())
                        abort();
            }
    for (auto* list : {&adtf.InStreams, &adtf.OutStreams}) {
        for (auto& st : *list)
            ADTF_FreeStream(st.get());
        list->clear();
    }
    adtf.Parts.clear();
    return 0;
}
