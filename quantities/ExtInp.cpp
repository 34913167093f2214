/*
 * External input (see ExtInp.h and EXTINP.md).
 */
#include "quantities/ExtInp.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "params/Info.h"
#include "params/InfoAccess.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Replays a recorded table of driver inputs and vehicle signals into ExtInp_IF. ExtInp_New reads
// and checks the file, keeps the samples in R and presets the outputs. ExtInp_SetRefOffset then
// fixes the time that counts as zero, and ExtInp_Step turns the cycle time or the distance into a
// reference and has ExtInp_Interpolate evaluate each active channel there. A failed load leaves
// R.n at 0, which stops ExtInp_Step even though ExtInp_File_Enabled may still be set.
tExtInpChannel ExtInp_IF[EXTINP_nCH - 1];
int ExtInp_File_Enabled = 0;
int ExtInp_File_RefCh = 0;
int ExtInp_File_ConsiderRoadSigns = 0;
int ExtInp_File_BrakePedalFromPres = 0;
// Copied into R at the end of a successful ExtInp_New, so it has to be set before that call; a
// later change has no effect on the running replay. The inverse function below is read afresh in
// each step instead.
void* Brake_HydSys_Ped2pMC = nullptr;
double (*ExtInp_Ped2pMCInverse)(void* map, double pMC) = nullptr;

namespace {

// Indexed by channel number. A null entry can be addressed only in the numbered form, such as
// "Ch11".
const char* const chNames[EXTINP_nCH] = {
    "Time", "SteerAng", "SteerTrq", "Gas", "Brake", "BrakeLever", "ParkBrake", "Clutch", "Gear", "Selector",
    "pMCPedal", nullptr, nullptr, "Velocity", "VelLimitLo", "VelLimitHi", "pBrakeFL", "pBrakeFR", "pBrakeRL",
    "pBrakeRR", "pBrakeRL2", "pBrakeRR2", "pBrakeFL2", "pBrakeFR2",
    /* 24 .. 55 have no names: "Ch24" .. */
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "DistRef", "Distance",
};

struct Replay {
    std::vector<double> Data[EXTINP_nCH];   /* samples of the file's channels */
    int    n = 0;
    // Cycle time at which the recording's time is zero; grows while a time replay is paused.
    double RefOffset = 0;
    double LastT = 0;
    int    LastState = 0;
    void*  Ped2pMC = nullptr;
};
Replay R;

/* The samples of the reference: time, or distance for a distance reference. */
const std::vector<double>& refData()
{
    // Channel 56 only selects the distance reference; its samples come from channel 57.
    return R.Data[ExtInp_File_RefCh == EXTINP_CH_DISTREF ? EXTINP_CH_DIST : EXTINP_CH_TIME];
}

// Leaves the ExtInp_File_ settings alone; the callers deal with those.
void clearAll()
{
    for (auto& d : R.Data)
        d.clear();
    R = Replay{};
    for (auto& c : ExtInp_IF)
        c = tExtInpChannel{};
}

} // namespace

int ExtInp_ChannelFromName(const char* name)
{
    if (!name)
        return -1;
    for (int i = 0; i < EXTINP_nCH; i++)
        if (chNames[i] && strcmp(chNames[i], name) == 0)
            return i;
    int n;
    char tail;
    // The extra %c detects trailing characters: "Ch12" converts one item and is accepted, "Ch12x"
    // converts two and is refused. Named channels can be given by number too, so "Ch1" is
    // SteerAng.
    if (sscanf(name, "Ch%d%c", &n, &tail) == 1 && n >= 0 && n < EXTINP_nCH)
        return n;
    return -1;
}

// Returns 0 also when no file is named or the replay is disabled, and -1 when a wanted file cannot
// be used.
int ExtInp_New(tInfo* tr)
{
    clearAll();
    ExtInp_File_Enabled = 0;
    const char* fname = tr ? iGetStringDef(tr, "ExtInp.FName", "") : "";
    if (!fname || !*fname)
        return 0;
    ExtInp_File_Enabled = iGetBoolDef(tr, "ExtInp.Enabled", 1);
    ExtInp_File_RefCh = iGetIntDef(tr, "ExtInp.RefCh", 0) == EXTINP_CH_DISTREF ? EXTINP_CH_DISTREF : 0;
    ExtInp_File_ConsiderRoadSigns = iGetBoolDef(tr, "ExtInp.ConsiderRoadSigns", 0);
    ExtInp_File_BrakePedalFromPres = iGetBoolDef(tr, "ExtInp.BrakePedalFromPres", 0);
    if (!ExtInp_File_Enabled)
        return 0;

    char* path = InfoFindFile(fname, 0);
    if (!path) {
        LogErrF(EC_Init, "ExtInp: file '%s' not found", fname);
        return -1;
    }
    // From here on errors clear ok instead of returning, so that inf and path are released in one
    // place below.
    tInfo* inf = InfoCreate();
    const tInfoMsgList* msgs = nullptr;
    int rv = InfoRead(&msgs, inf, path);
    const char* ident = rv == 0 ? iGetStringDef(inf, "FileIdent", "") : "";
    int ok = rv == 0 && strcmp(ident, "Kestrion-ExtInput 1") == 0;
    if (!ok) {
        if (rv > 0)
            iPrintErrors(msgs);
        LogErrF(EC_Init, "ExtInp: '%s' is no external-input file ('Kestrion-ExtInput 1')", path);
    }
    std::vector<int> cols;
    if (ok) {
        const char* chans = iGetStringDef(inf, "Channels", "");
        const char *ws, *we;
        for (const char* s = chans; Str_NextWord(s, &ws, &we); s = we) {
            std::string w(ws, we);
            int ch = ExtInp_ChannelFromName(w.c_str());
            // Each channel has one sample vector, so a repeated column would overwrite the earlier
            // one.
            if (ch < 0 || std::find(cols.begin(), cols.end(), ch) != cols.end()) {
                LogErrF(EC_Init, "ExtInp '%s': %s channel '%s'", path, ch < 0 ? "unknown" : "repeated", w.c_str());
                ok = 0;
            }
            cols.push_back(ch);
        }
        if (cols.empty()) {
            LogErrF(EC_Init, "ExtInp '%s': no channels", path);
            ok = 0;
        }
    }
    if (ok) {
        /* The table reader takes the rows as one list: a short row would shift every later
         * column, so each row of a plain table must hold one value per channel. */
        const char** lines = InfoGetKeyKind(inf, "Data") == INFO_KEY_TEXT ? iGetTextOpt(inf, "Data") : nullptr;
        // A first line starting with '#' switches this check off for the whole table.
        for (int i = 0; ok && lines && lines[i] && lines[0][0] != '#'; i++) {
            int n = 0;
            const char *ws, *we;
            for (const char* s = lines[i]; Str_NextWord(s, &ws, &we); s = we)
                n++;
            if (n != (int)cols.size()) {
                LogErrF(EC_Init, "ExtInp '%s': row %d of 'Data' holds %d values, %d channels expected", path, i + 1,
                        n, (int)cols.size());
                ok = 0;
            }
        }
        free(lines);
    }
    if (ok) {
        int rows = 0;
        double* tab = iGetTable(inf, "Data", (int)cols.size(), &rows);
        if (!tab || rows < 1) {
            LogErrF(EC_Init, "ExtInp '%s': no data table of %d columns", path, (int)cols.size());
            ok = 0;
        } else {
            // The table is stored column after column: with 3 rows, column 1 is elements 3 to 5.
            for (size_t c = 0; c < cols.size(); c++)
                R.Data[cols[c]].assign(tab + c * rows, tab + (c + 1) * rows);
            R.n = rows;
            /* NaN would pass the order check of the reference and reach the models. */
            for (int r = 0; ok && r < rows; r++)
                for (size_t c = 0; ok && c < cols.size(); c++)
                    if (!std::isfinite(tab[c * rows + r])) {
                        LogErrF(EC_Init, "ExtInp '%s': row %d of 'Data': column %d is %g, not a finite number", path,
                                r + 1, (int)c + 1, tab[c * rows + r]);
                        ok = 0;
                    }
        }
        free(tab);
    }
    if (ok) {
        const std::vector<double>& ref = refData();
        if (ref.empty()) {
            LogErrF(EC_Init, "ExtInp '%s': the reference channel '%s' is missing", path,
                    chNames[ExtInp_File_RefCh == 0 ? EXTINP_CH_TIME : EXTINP_CH_DIST]);
            ok = 0;
        }
        // Equal neighbours are allowed; they describe a jump in the signals at one reference
        // value.
        for (size_t i = 1; ok && i < ref.size(); i++)
            if (!(ref[i] >= ref[i - 1])) {
                LogErrF(EC_Init, "ExtInp '%s': the reference decreases at sample %d", path, (int)i);
                ok = 0;
            }
    }
    InfoDestroy(inf);
    free(path);
    if (!ok) {
        clearAll();
        return -1;
    }
    // The distance channels serve as the axis, not as inputs, so they never become active here.
    // Time has no slot in ExtInp_IF at all.
    for (int ch = 1; ch < EXTINP_nCH; ch++)
        ExtInp_IF[ch - 1].Active = !R.Data[ch].empty() && ch != EXTINP_CH_DIST && ch != EXTINP_CH_DISTREF;
    R.Ped2pMC = Brake_HydSys_Ped2pMC;
    double v0 = 0;
    // Presets the outputs from the start of the recording, so they hold usable values before the
    // first replaying step.
    for (int ch = 1; ch < EXTINP_nCH; ch++)
        if (ExtInp_IF[ch - 1].Active && ExtInp_Interpolate(refData()[0], ch, &v0, nullptr) >= 0)
            ExtInp_IF[ch - 1].Value = v0;
    Log("ExtInp: %d samples of %d channels from '%s'\n", R.n, (int)cols.size(), fname);
    return 0;
}

void ExtInp_Delete(void)
{
    clearAll();
    ExtInp_File_Enabled = 0;
    ExtInp_File_RefCh = 0;   /* the next run's file says again what it refers to */
    Brake_HydSys_Ped2pMC = nullptr;
}

int ExtInp_ChannelIsActive(int ch)
{
    if (ch < 0 || ch >= EXTINP_nCH)
        return 0;
    // The axis channels are judged by their samples, since their Active flags stay 0.
    if (ch == EXTINP_CH_TIME || ch == EXTINP_CH_DIST || ch == EXTINP_CH_DISTREF)
        return !R.Data[ch == EXTINP_CH_TIME ? 0 : EXTINP_CH_DIST].empty();
    return ExtInp_IF[ch - 1].Active;
}

double* ExtInp_GetChannelData(int ch, int* n)
{
    if (n)
        *n = 0;
    if (ch < 0 || ch >= EXTINP_nCH || R.Data[ch].empty())
        return nullptr;
    size_t bytes = R.Data[ch].size() * sizeof(double);
    auto* d = static_cast<double*>(malloc(bytes));
    if (!d)
        return nullptr;
    memcpy(d, R.Data[ch].data(), bytes);
    if (n)
        *n = (int)R.Data[ch].size();
    return d;
}

void ExtInp_GetStartValues(double* v, double* swa, double* unused, double* gasMax, int* gear)
{
    auto first = [](int ch) { return R.Data[ch].empty() ? 0.0 : R.Data[ch][0]; };
    if (v)
        *v = first(EXTINP_CH_VEL);
    if (swa)
        *swa = first(EXTINP_CH_STEERANG);
    if (unused)
        *unused = 0;
    if (gasMax) {
        // Without a gas channel the maximum is 1, whereas the other missing start values are 0.
        const auto& g = R.Data[EXTINP_CH_GAS];
        *gasMax = g.empty() ? 1.0 : *std::max_element(g.begin(), g.end());
    }
    if (gear)
        *gear = (int)std::lround(first(EXTINP_CH_GEAR));
}

// Leaves value and slope untouched when it returns 1 or a negative number.
int ExtInp_Interpolate(double ref, int ch, double* value, double* slope)
{
    if (ch < 0 || ch >= EXTINP_nCH)
        return -1;
    if (!ExtInp_ChannelIsActive(ch))
        return 1;
    const std::vector<double>& x = refData();
    const std::vector<double>& y = R.Data[ch];
    // Also catches a channel that is marked active but has no samples of its own.
    if (x.size() != y.size() || x.empty() || std::isnan(ref))
        return -1;
    // Beyond the end the last sample is held. For a recording ending at 10, a reference of 10
    // returns 0 and 10.01 returns 2.
    if (ref >= x.back()) {
        if (value)
            *value = y.back();
        if (slope)
            *slope = 0;
        return ref > x.back() ? 2 : 0;
    }
    if (ref <= x.front() || x.size() == 1) {
        if (value)
            *value = y.front();
        if (slope)
            *slope = 0;
        return 0;
    }
    // The range tests above guarantee a neighbour on both sides. With references 0, 1, 1, 2 and
    // values 0, 10, 20, 30, reference 1 gives i = 3 and the value 20, so the later sample of a
    // jump wins; 1.5 gives 25.
    size_t i = (size_t)(std::upper_bound(x.begin(), x.end(), ref) - x.begin());   /* x[i-1] <= ref < x[i] */
    double dx = x[i] - x[i - 1];
    double s = dx > 0 ? (y[i] - y[i - 1]) / dx : 0;
    if (value)
        *value = y[i - 1] + s * (ref - x[i - 1]);
    if (slope)
        *slope = s;
    return 0;
}

void ExtInp_SetRefOffset(double t)
{
    R.RefOffset = t;
    // Without this, a pause in the next step would add the time since some earlier step to the
    // offset.
    R.LastT = t;
}

void ExtInp_Step(double t, double sRef, int state)
{
    if (!ExtInp_File_Enabled || R.n == 0)
        return;
    bool timeRef = ExtInp_File_RefCh == 0;
    // With offset 5 and a pause from 8 to 10, the offset grows to 7, so the reference stays at 3.
    if (state == 3 && timeRef)
        R.RefOffset += t - R.LastT;   /* a pause holds the replay where it is */
    // Updated in every state, so that only paused time enters the offset.
    R.LastT = t;
    R.LastState = state;
    // In the other states the outputs keep their last values.
    if (state != 2)
        return;
    double ref = timeRef ? t - R.RefOffset : sRef;
    for (int ch = 1; ch < EXTINP_nCH; ch++) {
        tExtInpChannel& c = ExtInp_IF[ch - 1];
        if (!c.Active)
            continue;
        double v = 0;
        if (ExtInp_Interpolate(ref, ch, &v, nullptr) >= 0)
            c.Value = v;
    }
    // Has to follow the loop: it needs this step's pressure and replaces any recorded brake value.
    // Setting Active makes the pedal available even when the file has no Brake channel; the loop's
    // interpolation then fails for it and leaves its value alone.
    tExtInpChannel& pmc = ExtInp_IF[EXTINP_CH_PMC - 1];
    if (ExtInp_File_BrakePedalFromPres && pmc.Active && R.Ped2pMC && ExtInp_Ped2pMCInverse) {
        tExtInpChannel& brake = ExtInp_IF[EXTINP_CH_BRAKE - 1];
        brake.Active = 1;
        brake.Value = ExtInp_Ped2pMCInverse(R.Ped2pMC, pmc.Value);
    }
}
