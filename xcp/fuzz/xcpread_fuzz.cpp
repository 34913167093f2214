/*
 * Fuzz target of the XCP data reader: any input is read into a description and freed without
 * a crash, an out-of-bounds access or a leak.
 */
#include "xcp/a2l/XCPData.h"
#include "xcp/fuzz/fuzzA2L.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzA2LInit();
    const std::string path = "/tmp/ks_fuzz_xcp_" + std::to_string(getpid()) + ".a2l";
    FILE* fp = fopen(path.c_str(), "wb");
    if (!fp)
        return 0;
    fwrite(data, 1, size, fp);
    fclose(fp);
    A2L_FreeXCPData(A2L_ReadXCPData(path.c_str()));
    unlink(path.c_str());
    return 0;
}
