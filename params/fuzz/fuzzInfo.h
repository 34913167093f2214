/*
 * fuzzInfo.h: the parameter data of a fuzz input, for the fuzz targets of readers that take a
 * tInfo. The bytes go through a file of this process, since the reader works on files.
 */
#ifndef KS_PARAMS_FUZZ_FUZZINFO_H
#define KS_PARAMS_FUZZ_FUZZINFO_H

#include "params/Info.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

/* A new tInfo read from the bytes (whatever the reader makes of them); NULL when the file
 * cannot be written. `tag` keeps the files of different targets apart. */
inline tInfo* fuzzInfoFromBytes(const uint8_t* data, size_t size, const char* tag)
{
    const std::string path = std::string("/tmp/ks_fuzz_") + tag + "_" + std::to_string(getpid());
    FILE* fp = fopen(path.c_str(), "wb");
    if (fp == nullptr)
        return nullptr;
    fwrite(data, 1, size, fp);
    fclose(fp);
    tInfo* inf = InfoCreate();
    InfoRead(nullptr, inf, path.c_str());
    remove(path.c_str());
    return inf;
}

#endif
