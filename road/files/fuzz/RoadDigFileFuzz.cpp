/* Digitized road files come from outside in both forms: any bytes must read as a binary file
 * (or be refused) and any text must convert (or fail) without a crash, an access beyond the
 * data or an allocation sized by a count the file merely claims. */
#include "road/files/fuzz/roadFuzzDataFile.h"
#include "road/files/roadDataFile.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    roadFuzzReadDataFile(data, size, [&](tRoad* road, FILE* fp, tRoadDataFile* df) {
        roadDigFileReadBin(road, fp, df);
    });

    /* The same bytes as the text form. */
    FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    FILE* out = tmpfile();
    if (in != nullptr && out != nullptr) {
        const float widths[2] = {-1, -1};
        roadDigFileRead(in, out, -1, widths, "", "", "", "");   /* closes both */
    } else {
        if (in != nullptr)
            fclose(in);
        if (out != nullptr)
            fclose(out);
    }
    return 0;
}
