/*
 * Traffic input from files: reads the channel file of a test run into one channel list, scaled
 * and offset per object's request, and interpolates the channels over the time channel.
 *
 * The file is outside data: the line length is not bounded (a long line grows the buffer), the
 * number of names and lines is counted before anything is sized, names over 63 characters are
 * refused, and every channel's values are checked against the sample count. Start and end
 * threads write the list; the main thread's step reads it.
 */
#include "traffic/TrafficIFF.h"
#include "traffic/TrafficInt.h"

#include "base/Log.h"
#include "base/Utils.h"
#include "numerics/NumUtil.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* Seps = " \t,;:\n\r";

struct tColumns {
    std::vector<std::string> Names;
    std::vector<std::vector<double>> Values;   /* per column: one per data line */
};

struct tIFF {
    int nSamples = 0;
    double EndTime = 0;
    std::vector<tTrafficIFFChannel> List;
    std::vector<std::vector<double>> Store;   /* the values each channel points into */
} iff;

void reset()
{
    iff.List.clear();
    iff.List.shrink_to_fit();
    iff.Store.clear();
    iff.Store.shrink_to_fit();
    iff.nSamples = 0;
    iff.EndTime = 0;
}

/* One line of any length; false at the end of the file. */
bool readLine(std::FILE* f, std::string& line)
{
    line.clear();
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n')
            return true;
        line.push_back(static_cast<char>(c));
    }
    return !line.empty();
}

std::vector<std::string> split(const char* s)
{
    std::vector<std::string> out;
    while (*s) {
        s += std::strspn(s, Seps);
        const size_t n = std::strcspn(s, Seps);
        if (n > 0)
            out.emplace_back(s, n);
        s += n;
    }
    return out;
}

bool isData(const std::string& line)
{
    return !Str_IsBlankOrComment(line.c_str());
}

/* The file name with a short last word without '.' (a format word) cut off. */
std::string fileName(const char* given)
{
    std::string s = given ? given : "";
    const size_t end = s.find_last_not_of(" \t");
    if (end == std::string::npos)
        return "";
    s.resize(end + 1);
    const size_t b = s.find_last_of(" \t");
    if (b != std::string::npos) {
        const std::string last = s.substr(b);   /* counted with the blank */
        if (last.size() < 7 && last.find('.') == std::string::npos) {
            s.resize(b);
            const size_t e2 = s.find_last_not_of(" \t");
            s.resize(e2 == std::string::npos ? 0 : e2 + 1);
        }
    }
    return s;
}

int fail(const char* fmt, const char* arg = nullptr)
{
    if (arg)
        LogErrF(EC_Init, fmt, arg);
    else
        LogErrF(EC_Init, "%s", fmt);
    return -1;
}

/* Bound of a sample's magnitude: far beyond any time, distance, speed or angle of a run. */
constexpr double SampleMax = 1e12;

/* Reads names and values: 0 or -1 after the message. */
int readFile(std::FILE* f, const char* name, tColumns& cols)
{
    std::string line;
    if (!readLine(f, line))
        return fail("Traffic IFF: can't read channels from file '%s'", name);
    const char* d = line.c_str();
    d += std::strspn(d, " \t");
    if (*d != '#')
        return fail("Traffic IFF: missing channel description in file '%s'", name);
    if (std::strncmp(d, "#Name", 5) == 0 && (d[5] == ' ' || d[5] == '\t'))
        d += 5;
    else
        d += 1;
    cols.Names = split(d);
    if (cols.Names.empty())
        return fail("Traffic IFF: missing channel description in file '%s'", name);
    for (const std::string& n : cols.Names)
        if (n.size() >= TRAFFIC_IFF_NAME_LEN) {
            LogErrF(EC_Init, "Traffic IFF: channel name '%.63s...' in file '%s' longer than %d characters", n.c_str(),
                    name, TRAFFIC_IFF_NAME_LEN - 1);
            return -1;
        }
    /* count first, then size: the counts come from the file */
    long nLines = 0;
    while (readLine(f, line))
        if (isData(line))
            nLines++;
    if (nLines < 2)
        return fail("Traffic IFF: to few values");
    if (nLines > 100000000)
        return fail("Traffic IFF: failed to allocate temporary channel list (1)");
    cols.Values.assign(cols.Names.size(), std::vector<double>(static_cast<size_t>(nLines), 0.0));
    std::rewind(f);
    readLine(f, line);
    long k = 0, lineNo = 1;
    while (k < nLines && readLine(f, line)) {
        lineNo++;
        if (!isData(line))
            continue;
        const char* s = line.c_str();
        for (size_t c = 0; c < cols.Names.size() && *s; c++) {
            s += std::strspn(s, Seps);
            if (!*s)
                break;
            char* e = nullptr;
            const double v = std::strtod(s, &e);
            /* a sample that is no number within the bound would move the object anywhere */
            if (e != s && !(std::fabs(v) <= SampleMax)) {
                const int len = static_cast<int>(std::min<size_t>(std::strcspn(s, Seps), 32));
                LogErrF(EC_Init, "Traffic IFF: file '%s' line %ld, channel '%s': '%.*s' is no number within +-%g",
                        name, lineNo, cols.Names[c].c_str(), len, s, SampleMax);
                return -1;
            }
            cols.Values[c][static_cast<size_t>(k)] = e != s ? v : 0;
            s += std::strcspn(s, Seps);
        }
        k++;
    }
    return 0;
}

const char* objChannels[10] = {"Vel", "sRoad", "tRoad", "YawAng", "FM_tx", "FM_ty", "FM_tz", "FM_rx", "FM_ry", "FM_rz"};

} // namespace

int TrafficIFF_AddChannel(tInfo* inf, const char* prefix, const void* columns, int nColumns)
{
    const tColumns& cols = *static_cast<const tColumns*>(columns);
    const std::string pre = prefix ? prefix : "";
    const char* nm = iGetStringDef(inf, (pre + "Name").c_str(), "");
    if (!nm || !nm[0])
        return fail("Traffic IFF: missing channel name");
    const double fac = iGetDoubleDef(inf, (pre + "Factor").c_str(), 1);
    const double off = iGetDoubleDef(inf, (pre + "Offset").c_str(), 0);
    for (size_t c = 0; c < iff.List.size(); c++) {
        const tTrafficIFFChannel& ch = iff.List[c];
        if (std::strcmp(ch.Name, nm) == 0 && std::fabs(ch.Factor - fac) <= 1e-6 && std::fabs(ch.Offset - off) <= 1e-6)
            return static_cast<int>(c);
    }
    int col = -1;
    for (int c = 0; c < nColumns && c < static_cast<int>(cols.Names.size()); c++)
        if (cols.Names[static_cast<size_t>(c)] == nm) {
            col = c;
            break;
        }
    if (col < 0 || std::strlen(nm) >= TRAFFIC_IFF_NAME_LEN) {
        LogErrF(EC_Init, "Traffic IFF: failed to find channel with name '%s' in list", nm);
        return -1;
    }
    const std::vector<double>& in = cols.Values[static_cast<size_t>(col)];
    const int n = iff.nSamples;
    if (n < 3 || in.size() + 1 != static_cast<size_t>(n))
        return fail("Traffic IFF: failed to allocate channel list (4)");
    std::vector<double> v(static_cast<size_t>(n));
    for (int k = 0; k < n - 1; k++) {
        v[static_cast<size_t>(k)] = (in[static_cast<size_t>(k)] - off) * fac;
        if (!std::isfinite(v[static_cast<size_t>(k)])) {
            LogErrF(EC_Init, "Traffic IFF: channel '%s' with factor %g and offset %g is not finite at sample %d", nm,
                    fac, off, k);
            return -1;
        }
    }
    const bool time = iff.List.empty();
    v[static_cast<size_t>(n - 1)] = v[static_cast<size_t>(n - 2)] + (time ? 0.001 : 0);
    if (time) {
        if (v[0] > 1e-6)
            return fail("Traffic IFF: time channel must start with zero");
        for (int k = 1; k < n; k++)
            if (!(v[static_cast<size_t>(k)] >= v[static_cast<size_t>(k - 1)]))
                return fail("Traffic IFF: time channel must increase monotonous");
    }
    tTrafficIFFChannel ch{};
    std::snprintf(ch.Name, sizeof ch.Name, "%s", nm);
    ch.Factor = fac;
    ch.Offset = off;
    iff.Store.push_back(std::move(v));
    iff.List.push_back(ch);
    for (size_t c = 0; c < iff.List.size(); c++)
        iff.List[c].Values = iff.Store[c].data();
    if (time)
        iff.EndTime = iff.List[0].Values[n - 2];
    return static_cast<int>(iff.List.size() - 1);
}

int TrafficIFF_Init(tInfo* inf)
{
    reset();
    for (int i = 0; i < Traffic.nObjs; i++)
        if (tTrafficMotion* m = traffic.ObjsPriv[i].Motion)
            m->IFF = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    const std::string name = fileName(iGetStringDef(inf, "Traffic.IFF.FName", ""));
    if (name.empty())
        return 0;
    const char* tn = iGetStringDef(inf, "Traffic.IFF.Time.Name", "");
    if (!tn || !tn[0])
        return fail("Traffic IFF: name for time channel not specified");
    /* any entry: a pipe or a folder given as the file is refused as what it is, not as missing */
    char* found = InfoFindFile(EnvUtils_PathJoin(2, "SimInput", name.c_str()), INFO_FIND_ANY);
    int err = 0;
    std::FILE* f = Plat_OpenRegular(found ? found : name.c_str(), PLAT_INPUT_FILE_MAX, &err);
    std::free(found);
    if (!f) {
        LogErrF(EC_Init, "Traffic IFF: can't open file '%s': %s", name.c_str(), Plat_OpenRegularWhy(err));
        return -1;
    }
    tColumns cols;
    int rv = readFile(f, name.c_str(), cols);
    std::fclose(f);
    if (rv == 0) {
        iff.nSamples = static_cast<int>(cols.Values[0].size()) + 1;
        const int nc = static_cast<int>(cols.Names.size());
        rv = TrafficIFF_AddChannel(inf, "Traffic.IFF.Time.", &cols, nc) == 0 ? 0 : -1;
        for (int i = 0; rv == 0 && i < Traffic.nObjs; i++) {
            tTrafficMotion* m = traffic.ObjsPriv[i].Motion;
            if (!m)
                continue;
            int32_t* idx[10] = {&m->IFF.v, &m->IFF.sRoad, &m->IFF.tRoad, &m->IFF.Yaw, &m->IFF.x,
                                &m->IFF.y, &m->IFF.z,     &m->IFF.rx,    &m->IFF.ry,  &m->IFF.rz};
            for (int c = 0; c < 10 && rv == 0; c++) {
                const std::string pre = "Traffic." + std::to_string(i) + ".IFF." + objChannels[c] + ".";
                const char* cn = iGetStringDef(inf, (pre + "Name").c_str(), "");
                if (!cn || !cn[0])
                    continue;
                const int k = TrafficIFF_AddChannel(inf, pre.c_str(), &cols, nc);
                if (k < 0)
                    rv = -1;
                else
                    *idx[c] = k;
            }
        }
    }
    if (rv != 0) {
        reset();
        for (int i = 0; i < Traffic.nObjs; i++)
            if (tTrafficMotion* m = traffic.ObjsPriv[i].Motion)
                m->IFF = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        return -1;
    }
    return 0;
}

int TrafficIFF_Interp(int c, double x, double* out)
{
    if (c < 0 || c >= static_cast<int>(iff.List.size()))
        return -1;
    const int n = iff.nSamples;
    const double* v = iff.List[static_cast<size_t>(c)].Values;
    if (x >= iff.EndTime) {
        *out = v[n - 2];
        return 1;
    }
    const double* t = iff.List[0].Values;
    int i = Num_BinarySearch(t, n, x);
    if (i < 0)
        i = 0;
    if (i > n - 2)
        i = n - 2;
    const double dt = t[i + 1] - t[i];
    /* a zero-length interval (a first sample repeated) has no slope: its value */
    *out = dt > 0 ? v[i] + (x - t[i]) * (v[i + 1] - v[i]) / dt : v[i];
    return 0;
}

void TrafficIFF_Delete(void)
{
    reset();
}

int TrafficIFF_nSamples(void)
{
    return iff.nSamples;
}

int TrafficIFF_nChannels(void)
{
    return static_cast<int>(iff.List.size());
}

double TrafficIFF_EndTime(void)
{
    return iff.EndTime;
}

const tTrafficIFFChannel* TrafficIFF_GetChannel(int c)
{
    return c >= 0 && c < static_cast<int>(iff.List.size()) ? &iff.List[static_cast<size_t>(c)] : nullptr;
}
