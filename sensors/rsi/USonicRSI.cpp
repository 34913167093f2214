/* The ultrasonic raw-signal sensor (see sensors/rsi/USonicRSI.h). */
#include "sensors/rsi/USonicRSI.h"

#include "core/Log.h"
#include "core/SimCore.h"
#include "sensors/gpu/GPUSensor.h"
#include "sensors/rsi/RSI.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

tUSonicRSI* USonicRSI = nullptr;
int USonicRSICount = 0, USonicRSICountMax = 0;

namespace {

const char* const Kind = "USonicRSI";
enum { ResultHead = 12, EchoBytes = 20, CrossPart = 4091, LobePart = 4084, LobeHead = 44, CrossHead = 16 };

struct Sensor {
    std::string Name;
    int nEchoesMax = 0;
    tGPUSensor* Instance = nullptr;
    double RangeMax = 0;
    std::vector<tUSonicRSIEcho> Echo;
};

std::vector<tUSonicRSI> pub;
std::vector<Sensor> sens;
uint16_t msgCount = 0;

void insertEcho(tUSonicRSI& r, int nMax, const tUSonicRSIEcho& e)
{
    const double at = e.TimeFired + e.TimeOF;
    int pos = 0;
    while (pos < r.nEchoes && r.Echo[pos].TimeFired + r.Echo[pos].TimeOF <= at)
        pos++;
    if (pos >= nMax)
        return;
    const int last = r.nEchoes < nMax ? r.nEchoes : nMax - 1;
    for (int k = last; k > pos; k--)
        r.Echo[k] = r.Echo[k - 1];
    r.Echo[pos] = e;
    if (r.nEchoes < nMax)
        r.nEchoes++;
}

} // namespace

int USonicRSI_Init(void)
{
    pub.assign(8, tUSonicRSI{});
    sens.assign(8, Sensor{});
    USonicRSI = pub.data();
    USonicRSICount = 0;
    USonicRSICountMax = 8;
    return 0;
}

int USonicRSI_Cleanup(void)
{
    pub.clear();
    sens.clear();
    USonicRSI = nullptr;
    USonicRSICount = USonicRSICountMax = 0;
    return 0;
}

int USonicRSI_SetUp(const tUSonicRSISetup* s, int n)
{
    if (n < 0 || (n > 0 && s == nullptr))
        return -1;
    int cap = USonicRSICountMax > 0 ? USonicRSICountMax : 8;
    while (cap < n)
        cap *= 2;
    sens.assign(static_cast<size_t>(cap), Sensor{});
    pub.assign(static_cast<size_t>(cap), tUSonicRSI{});
    for (int i = 0; i < n; i++) {
        Sensor& x = sens[i];
        x.Name = s[i].Name ? s[i].Name : "";
        x.nEchoesMax = s[i].nEchoesMax > 0 ? s[i].nEchoesMax : 1;
        x.Instance = s[i].Instance;
        x.RangeMax = s[i].RangeMax;
        x.Echo.assign(static_cast<size_t>(x.nEchoesMax), tUSonicRSIEcho{});
        pub[i].Echo = x.Echo.data();
    }
    USonicRSI = pub.data();
    USonicRSICountMax = cap;
    USonicRSICount = n;
    return 0;
}

int USonicRSI_FindByName(const char* name)
{
    for (int i = 0; name && i < USonicRSICount; i++)
        if (sens[i].Name == name)
            return i;
    return -1;
}

tUSonicRSI* USonicRSI_GetByIdx(int i)
{
    return i >= 0 && i < USonicRSICount ? &pub[i] : nullptr;
}

int USonicRSI_ResultIn(tGPUSensor* g)
{
    const unsigned char* buf = SimCore_GPUSensor_GetResultBuf(g);
    const unsigned char* end = SimCore_GPUSensor_GetResultEnd(g);
    const int64_t len = buf && end >= buf ? end - buf : 0;
    /* The echo count comes from the process: the arrays it announces must lie in what arrived. */
    if (len < ResultHead) {
        LogErrF(EC_GPUSensor, "%s: Result msg corrupted.", Kind);
        return -1;
    }
    const int64_t a = RSI_GetI32(buf + 4);
    const float speed = RSI_GetF32(buf + 8);
    if (a > 0 && (len < ResultHead + EchoBytes * a || !(speed > 0) || !std::isfinite(speed))) {
        LogErrF(EC_GPUSensor, "%s: Result msg corrupted.", Kind);
        return -1;
    }
    const double T = SimCore_GPUSensor_GetResultTime(g);
    const double t = SimCore.Time;
    for (int s = 0; s < USonicRSICount; s++) {
        tUSonicRSI& r = pub[s];
        const bool mine = sens[s].Instance == g;
        int k = 0;
        for (int j = 0; j < r.nEchoes; j++) {
            const tUSonicRSIEcho& e = r.Echo[j];
            const bool keep = mine ? (e.Tx != s && e.TimeFired + e.TimeOF >= T)
                                   : (speed > 0 && e.TimeFired + 4.0 * sens[s].RangeMax / speed >= t);
            if (keep)
                r.Echo[k++] = e;
        }
        for (int j = k; j < r.nEchoes; j++)
            r.Echo[j] = tUSonicRSIEcho{};
        r.nEchoes = k;
    }
    if (a < 1) {
        SimCore_GPUSensor_ResultDone(g);
        return 0;
    }
    const unsigned char* tx = buf + ResultHead;
    const unsigned char* rx = tx + 4 * a;
    const unsigned char* lof = tx + 8 * a;
    const unsigned char* spa = tx + 12 * a;
    const unsigned char* nrefl = tx + 16 * a;
    for (int64_t i = 0; i < a; i++) {
        const int32_t recv = RSI_GetI32(rx + 4 * i);
        if (recv < 0 || recv >= USonicRSICount) {
            LogErrF(EC_GPUSensor, "%s: Result msg corrupted.", Kind);
            return -1;
        }
        tUSonicRSIEcho e{};
        e.LengthOF = RSI_GetF32(lof + 4 * i);
        e.TimeOF = e.LengthOF / speed;
        e.SPA = RSI_GetF32(spa + 4 * i);
        e.SPL = 20.0 * std::log10(e.SPA * 1e6);
        e.nRefl = RSI_GetI32(nrefl + 4 * i);
        e.Tx = RSI_GetI32(tx + 4 * i);
        e.TimeFired = T;
        insertEcho(pub[recv], sens[recv].nEchoesMax, e);
    }
    SimCore_GPUSensor_ResultDone(g);
    return 0;
}

int USonicRSI_CheckConfigSize(int n)
{
    int size = n * 88 + 32;
    if (size < 120)
        size = 120;
    size += 16 * n;
    if (size > RSI_MAX_MSG) {
        LogErrF(EC_Init, "%s: maximal message size is greater than allowed \t\t(%d > %d)", Kind, size, RSI_MAX_MSG);
        return -1;
    }
    return 0;
}

int USonicRSI_SendCrossEchoes(const float* matrix, int n)
{
    const int64_t total = static_cast<int64_t>(n) * n;
    const int parts = static_cast<int>((total + CrossPart - 1) / CrossPart);
    unsigned char buf[RSI_MAX_MSG];
    for (int p = 0; p < parts; p++) {
        const int64_t first = static_cast<int64_t>(p) * CrossPart;
        const int cnt = static_cast<int>(std::min<int64_t>(CrossPart, total - first));
        const int size = CrossHead + 4 * cnt;
        RSI_PutU16(buf, 45 * 256);
        RSI_PutU16(buf + 2, ++msgCount);
        RSI_PutI32(buf + 4, size);
        RSI_PutI32(buf + 8, parts);
        RSI_PutI32(buf + 12, cnt);
        for (int i = 0; i < cnt; i++)
            RSI_PutF32(buf + CrossHead + 4 * i, matrix[first + i]);
        RSI_SendMsg(1, buf, size);
    }
    return 0;
}

int USonicRSI_SendSoundLobe(int sensor, int type, const float fov[2], const float dFov[2], float spa0Range,
                            const float* map, int nValues)
{
    const int parts = (nValues + LobePart - 1) / LobePart;
    unsigned char buf[RSI_MAX_MSG];
    for (int p = 0; p < parts; p++) {
        const int first = p * LobePart;
        const int cnt = std::min<int>(LobePart, nValues - first);
        const int size = LobeHead + 4 * cnt;
        if (size > RSI_MAX_MSG) {
            LogErrF(EC_Init, "%s: maximal message size is greater than allowed \t\t\t(%d > %d)", Kind, size,
                    RSI_MAX_MSG);
            return -1;
        }
        RSI_PutU16(buf, 45 * 256);
        RSI_PutU16(buf + 2, ++msgCount);
        RSI_PutI32(buf + 4, size);
        RSI_PutI32(buf + 8, sensor);
        RSI_PutI32(buf + 12, parts);
        RSI_PutI32(buf + 16, type);
        RSI_PutF32(buf + 20, fov[0]);
        RSI_PutF32(buf + 24, fov[1]);
        RSI_PutF32(buf + 28, dFov[0]);
        RSI_PutF32(buf + 32, dFov[1]);
        RSI_PutF32(buf + 36, type == 1 ? spa0Range : 0.0f);
        RSI_PutI32(buf + 40, cnt);
        for (int i = 0; i < cnt; i++)
            RSI_PutF32(buf + LobeHead + 4 * i, map[first + i]);
        RSI_SendMsg(1, buf, size);
    }
    return 0;
}
