/*
 * rbsTestUtil.h: what the rest-bus tests share: a log capture, records built in code, and the
 * reading of hex fields of the fixtures.
 */
#ifndef KS_BUS_TESTS_RBSTESTUTIL_H
#define KS_BUS_TESTS_RBSTESTUTIL_H

#include "bus/rbs/RBS.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "params/Params.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace rbstest {

/* The first line of every parameter file. */
inline constexpr const char* kHead = "#QUORVANT1 - Do not remove this line!\n";

/* Collects the finished log lines (kind 1 warnings, 2 errors) while it lives. */
struct LogCapture {
    static inline std::vector<std::pair<int, std::string>>* lines = nullptr;
    std::vector<std::pair<int, std::string>> own;
    tLogHook prev;
    /* Every warning counts here: the classes' per-interval warning limits are lifted meanwhile. */
    LogCapture() : prev(Log_SetHook(hook))
    {
        lines = &own;
        for (int ec : {EC_General, EC_Init})
            ErrClass_SetWarnLimit(ec, 0, 5.0);
    }
    ~LogCapture()
    {
        for (int ec : {EC_General, EC_Init})
            ErrClass_SetWarnLimit(ec, 3, 5.0);
        Log_SetHook(prev);
        lines = nullptr;
    }
    static int hook(int kind, const char* line)
    {
        if (lines)
            lines->emplace_back(kind, line);
        return 1;
    }
    int count(int kind, const std::string& part) const
    {
        int n = 0;
        for (auto& [k, l] : own)
            n += (k == kind && l.find(part) != std::string::npos);
        return n;
    }
};

inline std::vector<unsigned char> fromHex(const std::string& h)
{
    std::vector<unsigned char> out;
    if (h == "-")
        return out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoul(h.substr(i, 2), nullptr, 16)));
    return out;
}

/* Heap records as the description readers make them. */
inline tRBSSignal* newSignal(const char* name, int start, int size, int order, int type)
{
    auto* s = static_cast<tRBSSignal*>(calloc(1, sizeof(tRBSSignal)));
    s->name = strdup(name);
    s->unit = strdup("");
    s->startBit = start;
    s->bitSize = size;
    s->byteOrder = order;
    s->dataType = type;
    s->updateBit = -1;
    s->muxValue = -1;
    return s;
}

inline tRBSPDU* newPDU(const char* name, int kind = RBS_PDU_Signal)
{
    auto* p = static_cast<tRBSPDU*>(calloc(1, sizeof(tRBSPDU)));
    p->name = strdup(name);
    p->kind = kind;
    p->updateBit = -1;
    return p;
}

template <typename T>
void** toArray(const std::vector<T*>& v)
{
    auto** a = static_cast<void**>(calloc(v.size() + 1, sizeof(void*)));
    for (size_t i = 0; i < v.size(); i++)
        a[i] = v[i];
    return a;
}

inline tRBSECU* newECU(const char* name, const std::vector<tRBSPDU*>& pdus)
{
    auto* e = static_cast<tRBSECU*>(calloc(1, sizeof(tRBSECU)));
    e->name = strdup(name);
    e->PDUs = reinterpret_cast<tRBSPDU**>(toArray(pdus));
    e->nPDUs = static_cast<int>(pdus.size());
    return e;
}

inline tRBSFrame* newFrame(const char* name, const char* sender, const std::vector<tRBSSignal*>& sigs)
{
    auto* f = static_cast<tRBSFrame*>(calloc(1, sizeof(tRBSFrame)));
    f->name = strdup(name);
    f->sender = sender ? strdup(sender) : nullptr;
    f->items = toArray(sigs);
    f->nItems = static_cast<int>(sigs.size());
    return f;
}

/* A simulation as the parameter reader starts it. */
inline tRBS* newSim(int kind, uint32_t flags, tInfo* desc = nullptr)
{
    auto* r = static_cast<tRBS*>(calloc(1, sizeof(tRBS)));
    r->kind = kind;
    r->flags = flags;
    r->desc = desc;
    return r;
}

/* Frees what the description readers and the CAN layer made (not the description). */
void freeSim(tRBS* r);

/* A temporary project directory (SimCore.Dir.Project) with files written into it. */
struct TempProject {
    std::string dir;
    std::string out;   /* the run's output folder, where the variable listings go */
    std::string savedProj, savedOut;
    TempProject()
    {
        char tmpl[] = "/tmp/ks_rbs_proj_XXXXXX";
        const char* made = mkdtemp(tmpl);
        dir = made ? made : "";
        if (!made)
            ADD_FAILURE() << "no temporary folder";
        savedProj = SimCore.Dir.Project;
        savedOut = SimCore.Dir.Output;
        snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", dir.c_str());
        out = dir + "/SimOutput/host";
        EnvUtils_MkDirForFile((out + "/x").c_str());
        snprintf(SimCore.Dir.Output, sizeof SimCore.Dir.Output, "%s", out.c_str());
    }
    ~TempProject()
    {
        snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", savedProj.c_str());
        snprintf(SimCore.Dir.Output, sizeof SimCore.Dir.Output, "%s", savedOut.c_str());
        if (dir.empty())
            return;
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    std::string write(const std::string& rel, const std::string& text) const
    {
        const std::string path = dir + "/" + rel;
        EnvUtils_MkDirForFile(path.c_str());
        std::ofstream(path) << text;
        return path;
    }
};

/* A parameter object read from text (the header line is added). */
inline tInfo* infoFromText(const std::string& text)
{
    char tmpl[] = "/tmp/ks_rbs_info_XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd >= 0)
        close(fd);
    std::ofstream(tmpl) << kHead << text;
    tInfo* inf = InfoCreate();
    const tInfoMsgList* msgs = nullptr;
    EXPECT_GE(iReadFile(&msgs, inf, tmpl, "test"), 0);
    unlink(tmpl);
    return inf;
}

} // namespace rbstest

#endif
