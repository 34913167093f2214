/*
 * The SecOC section of the rest-bus parameters and a PDU's SecOC keys come from outside: any
 * file gives a configuration (or none) whose keys have lengths 0 to 64, and records whose
 * fields lie inside their PDU's bytes; deleting it frees everything.
 */
#include "bus/rbs/RBS.h"
#include "bus/secoc/SecOC.h"
#include "base/Log.h"
#include "params/Params.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

/* A big-endian field of n bits from start bit s stays inside len bytes. */
bool insideBE(int s, int n, int len)
{
    if (n == 0)
        return true;
    const int first = s % 8 + 1;
    const int last = n <= first ? s / 8 : s / 8 + (n - first + 7) / 8;
    return s >= 0 && last < len;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        Log_SetHook([](int, const char*) { return 1; });
        char tmpl[] = "/tmp/ks_fuzz_secoc_XXXXXX";
        const int fd = mkstemp(tmpl);
        if (fd >= 0)
            close(fd);
        return std::string(tmpl);
    }();
    FILE* fp = fopen(path.c_str(), "wb");
    if (fp == nullptr)
        return 0;
    fputs("#QUORVANT1 - Do not remove this line!\n", fp);
    fwrite(data, 1, size, fp);
    fclose(fp);
    tInfo* inf = InfoCreate();
    if (iReadFile(nullptr, inf, path.c_str(), "fuzz") >= 0) {
        if (tSecOC* s = iRead_SecOCParameters(inf, "RBS.0.")) {
            for (int i = 0; i < s->nKeys; i++)
                if (s->keys[i]->length < 0 || s->keys[i]->length > SECOC_MAX_KEY)
                    abort();
            for (const char* name : {"A", "B", "A"}) {
                tRBSPDU pdu{};
                pdu.name = const_cast<char*>(name);
                pdu.length = 8;
                if (tSecOCPDU* r = iRead_SecOCPDUNew(s, inf, &pdu, nullptr)) {
                    if (r->authLen > SECOC_MAX_MAC_BITS || r->fvLen > SECOC_MAX_FV_BITS ||
                        !insideBE(r->authPos, r->authLen, 8) || !insideBE(r->truncFVPos, r->truncFVLen, 8))
                        abort();
                    r->pdu = nullptr;
                }
            }
            SecOC_LinkPDUs(s);
            SecOC_Delete(s);
        }
    }
    InfoDestroy(inf);
    if (tSecOCCSM* b = SecOC_CSM_Find("KS_CMAC_AES128"))
        SecOC_CMAC_Cleanup(b, nullptr);
    unlink(path.c_str());
    return 0;
}
