/*
 * External data files: the road's list of loaded files, recognising a file's kind, the
 * loading sequence and the value channels of a record.
 *
 * The list is searched by the found path, exactly: the same file under two spellings ("x" and
 * "./x") gives two records. A record, once appended, stays at its index until RoadDelete. The
 * readers of the kinds live beside this file (RoadDataPoints.cpp, RoadDigFile.cpp); each fills
 * a zeroed record from an open file and reports its own failures with roadMsgAdd.
 */
#include "road/files/roadDataFile.h"
#include "road/core/RoadPSpline.h"
#include "platform/Platform.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct FileCloser {
    void operator()(FILE* fp) const { fclose(fp); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

void channelFree(tRoadDataChannel*& ch)
{
    if (ch == nullptr)
        return;
    free(ch->Nodes);
    free(ch);
    ch = nullptr;
}

/* Cuts the node array to its count; an empty channel goes. */
void channelTrim(tRoadDataChannel*& ch)
{
    if (ch == nullptr)
        return;
    if (ch->n <= 0) {
        channelFree(ch);
        return;
    }
    if (void* p = realloc(ch->Nodes, static_cast<size_t>(ch->n) * sizeof(tRoadDataNode)))
        ch->Nodes = static_cast<tRoadDataNode*>(p);
    ch->nSlots = ch->n;
}

int readerOf(tRoad* road, int kind, FILE* fp, tRoadDataFile* df)
{
    switch (kind) {
    case DF_PointsXY:
    case DF_PointsGeo: return roadDataFileReadPoints(road, fp, df);
    case DF_DigRoadBin: return roadDigFileReadBin(road, fp, df);
    case DF_KML: return roadDataFileReadKML(road, fp, df);
    case DF_CRG: return roadDataFileReadCRG(road, fp, df);
    default: return -1;
    }
}

/* Appends to the road's list (capacity 2, doubled); the index, or -4 without memory. */
int listAppend(tRoad* road, tRoadDataFile* df)
{
    tRoadTable<tRoadDataFile>& t = road->DataFiles;
    if (t.n >= t.nSlots) {
        const int n = t.nSlots > 0 ? 2 * t.nSlots : 2;
        void* p = roadReallocZero(t.Slots, t.nSlots, n, sizeof(tRoadDataFile*));
        if (p == nullptr)
            return -4;
        t.Slots = static_cast<tRoadDataFile**>(p);
        t.nSlots = n;
    }
    t.Slots[t.n] = df;
    return t.n++;
}

} // namespace

int roadDataFileKind(const char* path)
{
    if (path == nullptr)
        return DF_Unknown;
    if (const char* ext = strrchr(path, '.')) {
        static constexpr struct {
            const char* Ext;
            int Kind;
        } Exts[] = {{".kml", DF_KML}, {".crg", DF_CRG}, {".rd5", DF_RD5}, {".xodr", DF_XODR}};
        for (const auto& e : Exts) {
            if (strcmp(ext, e.Ext) == 0)
                return e.Kind;
        }
    }
    char* found = nullptr;
    if (roadFindDataFile(path, &found) == 0 || found == nullptr)
        return DF_Unknown;
    FilePtr fp(Plat_OpenRegular(found, PLAT_INPUT_FILE_MAX, nullptr));
    free(found);
    if (!fp)
        return DF_Unknown;
    unsigned char head[32];
    const size_t got = fread(head, 1, sizeof head, fp.get());
    if (got > 7 && memcmp(head, "DIGROAD", 8) == 0)
        return DF_DigRoadBin;
    int cols[DFC_N], geo = -1, nCols = 0;
    roadDataFileColumns(fp.get(), cols, &geo, &nCols);
    return geo == 1 ? DF_PointsGeo : geo == 0 ? DF_PointsXY : DF_Unknown;
}

tRoadDataFile* roadDataFileGet(const tRoad* road, int idx)
{
    if (road == nullptr || idx < 0 || idx >= road->DataFiles.n || road->DataFiles.Slots == nullptr)
        return nullptr;
    return road->DataFiles.Slots[idx];
}

int roadDataFileLoad(tRoad* road, const char* path, int)
{
    if (road == nullptr)
        return -4;
    char* found = nullptr;
    if (roadFindDataFile(path, &found) == 0 || found == nullptr)
        return -30;
    for (int i = 0; i < road->DataFiles.n; ++i) {
        const tRoadDataFile* df = road->DataFiles.Slots[i];
        if (df != nullptr && df->Path != nullptr && strcmp(df->Path, found) == 0) {
            free(found);
            return i;
        }
    }
    /* Opened before its kind is looked at: a pipe or a device must be refused, never read. */
    int err = 0;
    FilePtr fp(Plat_OpenRegular(found, PLAT_INPUT_FILE_MAX, &err));
    if (!fp) {
        roadMsgAdd(road, -38, ROAD_MSG_ERR, "Can't read data file '%s': %s", found, Plat_OpenRegularWhy(err));
        free(found);
        return -38;
    }
    const int kind = roadDataFileKind(found);
    if (kind == DF_RD5 || kind == DF_XODR || kind == DF_Unknown) {
        free(found);
        return -31;
    }
    auto* df = static_cast<tRoadDataFile*>(roadCalloc(1, sizeof(tRoadDataFile)));
    if (df == nullptr) {
        free(found);
        return -4;
    }
    df->Kind = kind;
    df->Path = found;   /* the readers name the file in their messages; freed with the record */
    const int rv = readerOf(road, kind, fp.get(), df);
    fp.reset();
    if (rv < 0) {
        roadDataFileDelete(road, &df);
        return -32;
    }
    if (df->s == nullptr) {
        const double zero[2] = {0, 0};
        df->s = df->n > 0 ? roadSplineArcParams(df->n, df->Points, 0, 5, zero, zero) : nullptr;
        if (df->s == nullptr) {
            roadDataFileDelete(road, &df);
            return -11;
        }
    }
    for (tRoadDataChannel** ch : {&df->Height, &df->Slope, &df->Third, &df->WidthL, &df->WidthR})
        channelTrim(*ch);
    const int idx = listAppend(road, df);
    if (idx < 0)
        roadDataFileDelete(road, &df);
    return idx;
}

void roadDataFileDelete(tRoad* road, tRoadDataFile** slot)
{
    if (slot == nullptr || *slot == nullptr)
        return;
    tRoadDataFile* df = *slot;
    free(df->Path);
    free(df->Points);
    free(df->s);
    for (tRoadDataChannel** ch : {&df->Height, &df->Slope, &df->Third, &df->WidthL, &df->WidthR})
        channelFree(*ch);
    roadMeshDataDelete(road, &df->Mesh);
    free(df);
    *slot = nullptr;
}

int roadDataChannelAdd(tRoad*, tRoadDataChannel** channel, int idx, double value)
{
    if (channel == nullptr)
        return -4;
    tRoadDataChannel* ch = *channel;
    if (ch == nullptr) {
        ch = static_cast<tRoadDataChannel*>(roadCalloc(1, sizeof(tRoadDataChannel)));
        if (ch == nullptr)
            return -4;
        ch->Nodes = static_cast<tRoadDataNode*>(roadMalloc(16, sizeof(tRoadDataNode)));
        if (ch->Nodes == nullptr) {
            free(ch);
            return -4;
        }
        ch->nSlots = 16;
        ch->Slope[0] = ch->Slope[1] = -999;
        *channel = ch;
    }
    if (ch->n + 1 >= ch->nSlots) {
        void* p = roadRealloc(ch->Nodes, 2 * ch->nSlots, sizeof(tRoadDataNode));
        if (p == nullptr) {
            channelFree(*channel);
            return -4;
        }
        ch->Nodes = static_cast<tRoadDataNode*>(p);
        ch->nSlots *= 2;
    }
    ch->Nodes[ch->n++] = {idx, value};
    return 0;
}

int roadReadLineAlloc(FILE* fp, char** buf)
{
    if (fp == nullptr || buf == nullptr)
        return -1;
    size_t size = 0;
    if (*buf == nullptr) {
        *buf = static_cast<char*>(malloc(1024));
        if (*buf == nullptr)
            return -1;
    }
    /* The caller's buffer has at least the 1024 bytes this function gave it. */
    size = 1024;
    size_t len = 0;
    (*buf)[0] = '\0';
    for (;;) {
        if (fgets(*buf + len, static_cast<int>(size - len), fp) == nullptr)
            return len > 0 ? 0 : 1;
        len += strlen(*buf + len);
        if (len > 0 && ((*buf)[len - 1] == '\n' || (*buf)[len - 1] == '\r'))
            return 0;
        if (len + 1 < size)
            continue;   /* a NUL inside the line: keep reading behind it */
        char* p = static_cast<char*>(realloc(*buf, size + 1024));
        if (p == nullptr)
            return -1;
        *buf = p;
        size += 1024;
    }
}
