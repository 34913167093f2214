/* Helpers of the parameter-file tests: a log catcher, a scratch folder, file contents. */
#ifndef KS_PARAMS_TESTS_TESTUTIL_H
#define KS_PARAMS_TESTS_TESTUTIL_H

#include "base/Log.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

/* Collects the log's error and warning lines while it lives (and keeps them off the screen). */
class LogCatcher {
public:
    LogCatcher() { lines().clear(); old = Log_SetHook(hook); }
    ~LogCatcher() { Log_SetHook(old); }
    /* All caught error lines, joined. */
    std::string errors() const
    {
        std::string s;
        for (auto& l : lines())
            if (l.rfind("ERROR", 0) == 0)
                s += l;
        return s;
    }
    std::string all() const
    {
        std::string s;
        for (auto& l : lines())
            s += l;
        return s;
    }
    int nErrors() const
    {
        int n = 0;
        for (auto& l : lines())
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
    tLogHook old;
};

/* A fresh folder below the system's temporary folder, removed at the end. */
class ScratchDir {
public:
    ScratchDir()
    {
        static int n = 0;
        path = std::filesystem::temp_directory_path() /
               ("ks_params_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchDir() { std::filesystem::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    std::string str() const { return path.string(); }
    std::filesystem::path path;
};

inline std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void writeText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string dataFile(const std::string& name)
{
    return std::string(KS_TEST_DATA_DIR) + "/" + name;
}

#endif
