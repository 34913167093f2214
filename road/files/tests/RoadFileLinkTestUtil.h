/* Helpers of the road-file link and lane tests: a project folder whose Data/Road the road
 * library searches, road files written from text, and write-read-write round trips. */
#ifndef KS_ROAD_FILES_TESTS_ROADFILELINKTESTUTIL_H
#define KS_ROAD_FILES_TESTS_ROADFILELINKTESTUTIL_H

#include "road/core/tests/roadTestUtil.h"
#include "road/files/roadFiles.h"
#include "road/geometry/tests/roadGeomTestUtil.h"
#include "params/Info.h"
#include "params/infoInt.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace roadfiletest {

using roadtest::InfoPtr;
using roadtest::RoadPtr;

/* A parameter set read from the text of a road file (the identity line put in front). */
inline InfoPtr infoFrom(const std::string& text)
{
    InfoPtr info(InfoCreate());
    const std::string all = "#QUORVANT1 - Do not remove this line!\n" + text;
    infoReadBuffer(info.get(), "/nonexistent/road.rd", all.data(), all.size());
    return info;
}

/* What the road library logged through its error and warning hooks while the object lives. */
inline std::vector<std::string>& loggedLines()
{
    static std::vector<std::string> l;
    return l;
}

inline void logErrHook(int errClass, const char* fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    loggedLines().push_back(std::to_string(errClass) + ":" + buf);
}

inline void logWarnHook(int errClass, const char* fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    loggedLines().push_back("w" + std::to_string(errClass) + ":" + buf);
}

class LogCapture {
public:
    LogCapture()
    {
        loggedLines().clear();
        RoadLogErr = logErrHook;
        RoadLogWarn = logWarnHook;
    }
    ~LogCapture() { RoadHooksReset(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    bool has(const std::string& text) const
    {
        for (const std::string& l : loggedLines()) {
            if (l.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    std::string all() const
    {
        std::string s;
        for (const std::string& l : loggedLines())
            s += l + "\n";
        return s;
    }
};

/* A project folder with Data/Road, searched by the road library while the fixture lives. */
class ProjectDir : public ::testing::Test {
protected:
    std::filesystem::path dir_;
    std::filesystem::path roadDir_;
    void SetUp() override
    {
        char tmpl[] = "/tmp/ks-roadlink-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        roadDir_ = dir_ / "Data" / "Road";
        std::filesystem::create_directories(roadDir_);
        const std::string d = roadDir_.string();
        const char* dirs[] = {d.c_str(), nullptr};
        RoadSetDataDirs(dirs);
    }
    void TearDown() override
    {
        const char* none[] = {"", nullptr};
        RoadSetDataDirs(none);
        std::filesystem::remove_all(dir_);
    }
    /* A road file of the version from the body's keys, below Data/Road. */
    std::string writeRoad(const std::string& name, const std::string& body,
                          const char* version = "9.0")
    {
        const std::string p = (roadDir_ / name).string();
        std::ofstream(p) << INFO_HEADER_LINE << "\nFileIdent = ZORRoad " << version << "\n"
                         << body;
        return p;
    }
    std::string path(const std::string& name) const { return (roadDir_ / name).string(); }
};

inline std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

/* The file without its creator line (it carries the time of writing). */
inline std::string withoutCreator(const std::string& text)
{
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line)) {
        if (line.rfind("FileCreator", 0) != 0)
            out += line + "\n";
    }
    return out;
}

/* Writes the road, reads it into a new handle and writes that: both texts. */
struct RoundTrip {
    std::string First, Second;
    RoadPtr Again;
};

inline RoundTrip roundTrip(tRoad* road, const std::string& dir)
{
    RoundTrip rt;
    const std::string a = dir + "/rt-a.rd", b = dir + "/rt-b.rd";
    EXPECT_EQ(RoadWriteFile(road, a.c_str(), nullptr), 0);
    rt.Again.reset(RoadNew());
    EXPECT_EQ(RoadReadFile(rt.Again.get(), a.c_str()), 0);
    EXPECT_EQ(RoadWriteFile(rt.Again.get(), b.c_str(), nullptr), 0);
    rt.First = fileText(a);
    rt.Second = fileText(b);
    return rt;
}

/* The highest id a written file names: ID keys, aligned reference points, the id column of
 * node tables, path nodes and driving paths, and the two ids leading a path key. */
inline int highestIdIn(const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    int best = -1;
    bool table = false, nodeTable = false;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        if (line[0] == '\t' || line[0] == ' ') {
            if (table && nodeTable)
                best = std::max(best, atoi(line.c_str()));
            continue;
        }
        const size_t colon = line.find(':');
        const size_t eq = line.find('=');
        table = colon != std::string::npos && (eq == std::string::npos || colon < eq);
        const std::string key = line.substr(0, std::min(colon, eq));
        const auto ends = [&key](const char* suffix) {
            const std::string s = suffix;
            return key.size() >= s.size() &&
                   key.compare(key.size() - s.size(), s.size(), s) == 0;
        };
        const auto trim = [](std::string k) {
            while (!k.empty() && (k.back() == ' ' || k.back() == '\t'))
                k.pop_back();
            return k;
        };
        nodeTable = table && (trim(key).find("Width") != std::string::npos ||
                              trim(key).find("Offset") != std::string::npos ||
                              trim(key).find("Profile") != std::string::npos ||
                              ends(".Nodes") || ends(".DrvPath"));
        if (table || eq == std::string::npos)
            continue;
        const std::string k = trim(key);
        const std::string value = line.substr(eq + 1);
        if (k.size() >= 3 && k.compare(k.size() - 3, 3, ".ID") == 0) {
            best = std::max(best, atoi(value.c_str()));
        } else if ((k.rfind("LanePath.", 0) == 0 || k.rfind("UserPath.", 0) == 0 ||
                    k.rfind("ConPath.", 0) == 0) &&
                   std::count(k.begin(), k.end(), '.') == 1) {
            /* A path key leads with its own id and its parent's. */
            std::istringstream v(value);
            int id = -1;
            for (int i = 0; i < 2 && v >> id; ++i)
                best = std::max(best, id);
        } else if (k.size() >= 4 && k.compare(k.size() - 4, 4, ".ARP") == 0) {
            std::istringstream v(value);
            int id = -1;
            while (v >> id)
                best = std::max(best, id);
        }
        (void)ends;
    }
    return best;
}

} // namespace roadfiletest

#endif
