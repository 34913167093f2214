/* Helpers of the numerics tests: binary streams in memory, a log catcher, parameter objects. */
#ifndef KS_NUMERICS_TESTS_NUMTESTUTIL_H
#define KS_NUMERICS_TESTS_NUMTESTUTIL_H

#include "base/Log.h"
#include "params/Params.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using Bytes = std::vector<unsigned char>;

/* What the writer puts into a stream. */
template <typename Write>
Bytes written(Write&& write)
{
    char* buf = nullptr;
    size_t size = 0;
    FILE* fp = open_memstream(&buf, &size);
    write(fp);
    fclose(fp);
    Bytes out(buf, buf + size);
    free(buf);
    return out;
}

/* Maps read from the bytes one after another until the reader fails; *consumed (if given) is
 * the position behind the last map read. */
template <typename Ptr, typename M>
std::vector<Ptr> readAllAs(const Bytes& bytes, M* (*read)(FILE*), size_t* consumed = nullptr)
{
    std::vector<Ptr> maps;
    Bytes copy = bytes;
    copy.push_back(0);   /* fmemopen needs a non-empty buffer */
    FILE* fp = fmemopen(copy.data(), bytes.size(), "rb");
    if (fp == nullptr)
        return maps;
    while (M* m = read(fp)) {
        maps.emplace_back(m);
        if (consumed != nullptr)
            *consumed = (size_t)ftell(fp);
    }
    fclose(fp);
    return maps;
}

template <typename T>
void patch(Bytes& b, size_t offset, T value)
{
    std::memcpy(b.data() + offset, &value, sizeof(T));
}

inline Bytes head(const Bytes& b, size_t n)
{
    return Bytes(b.begin(), b.begin() + (long)n);
}

/* Collects the finished log lines while it lives (and keeps them off the screen). */
class LogCatcher {
public:
    LogCatcher() : old_(Log_SetHook(hook)) { lines().clear(); }
    ~LogCatcher() { Log_SetHook(old_); }
    LogCatcher(const LogCatcher&) = delete;
    LogCatcher& operator=(const LogCatcher&) = delete;
    std::string text() const
    {
        std::string s;
        for (const auto& l : lines())
            s += l;
        return s;
    }
    int errors() const
    {
        int n = 0;
        for (const auto& l : lines())
            n += l.rfind("ERROR", 0) == 0;
        return n;
    }
    void clear() { lines().clear(); }

private:
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> v;
        return v;
    }
    static int hook(int, const char* line)
    {
        lines().emplace_back(line);
        return 1;
    }
    tLogHook old_;
};

struct InfoDeleter {
    void operator()(tInfo* inf) const { InfoDestroy(inf); }
};
using InfoPtr = std::unique_ptr<tInfo, InfoDeleter>;

/* A file of the test's own in the temporary folder, removed at the end. */
class TempFile {
public:
    explicit TempFile(const char* tag)
        : path_((std::filesystem::temp_directory_path() /
                 (std::string("ks_numerics_") + tag + "_" + std::to_string(getpid())))
                    .string())
    {
    }
    ~TempFile() { std::filesystem::remove(path_); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const char* path() const { return path_.c_str(); }
    std::string read() const
    {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
};

/* A parameter object read from the text of a file (the header line is added). */
inline InfoPtr infoFromText(const std::string& text)
{
    TempFile f("info");
    {
        std::ofstream out(f.path(), std::ios::binary);
        out << INFO_HEADER_LINE "\n" << text;
    }
    InfoPtr inf(InfoCreate());
    InfoRead(nullptr, inf.get(), f.path());
    return inf;
}

/* The object as the writer puts it into a file, without the header line. */
inline std::string infoText(tInfo* inf)
{
    TempFile f("out");
    InfoWrite(inf, f.path());
    std::string s = f.read();
    size_t eol = s.find('\n');
    return eol == std::string::npos ? s : s.substr(eol + 1);
}

#endif
