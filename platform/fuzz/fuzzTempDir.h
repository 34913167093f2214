/*
 * fuzzTempDir.h: a folder of its own for a fuzz target whose reader takes file names: made once
 * per process below the system's temporary folder and removed with everything in it when the
 * process ends, so repeated fuzz runs leave nothing behind.
 */
#ifndef KS_PLATFORM_FUZZ_FUZZTEMPDIR_H
#define KS_PLATFORM_FUZZ_FUZZTEMPDIR_H

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

/* The folder's path; name tells the targets' folders apart. Aborts when no folder can be made:
 * a target that cannot write its input explores nothing. */
inline const std::string& ksFuzzTempDir(const char* name)
{
    static const std::string dir = [name] {
        std::string tmpl = (std::filesystem::temp_directory_path() / name).string() + "_XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr)
            std::abort();
        return tmpl;
    }();
    static const bool cleanup = [] {
        return std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }) == 0;
    }();
    (void)cleanup;
    return dir;
}

/* Writes n bytes as the file path (an input the reader is to open); a file that cannot be
 * written leaves the reader its missing-file path to explore. */
inline void ksFuzzWriteFile(const std::string& path, const void* d, size_t n)
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(d, 1, n, f);
        std::fclose(f);
    }
}

#endif
