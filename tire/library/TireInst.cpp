/*
 * Instances of the tire library and the pool of read tyre files.
 *
 * Pool invariant: entries 0..TirePoolCount-1 each hold a name, characteristics and a reference
 * count equal to the live instances using them. TireCreateMeas reads a name not yet pooled and
 * appends it; TireDelete drops one reference and, at zero, frees the entry and moves the last
 * entry into its slot. A creation refused after reading drops its reference the same way, so a
 * refused file is read (and refused) again next time instead of living on with bad data.
 *
 * Threads: creation and deletion run in the test-run start and end threads and write the pool,
 * the callbacks and the shared peak-friction table; the main thread only evaluates instances
 * between them, so nothing here takes a lock.
 */
#include "tire/library/tireLibInt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

tTireEvalFunc TIRAEval = nullptr;
tTireInManiFunc TireTIRAInMani = nullptr;

const char* ZORTIRE_LibVersion = "9.0.2";
const char* ZORTIRE_BuiltVersion = "9.0.2";
const char* ZORTIRE_CompileBy = "kestrion";
const char* ZORTIRE_CompileSystem = "linux";
const char* ZORTIRE_CompileTime = "2026-12-17";

tTirePoolEntry TirePool[TIRE_POOL_SIZE];
int TirePoolCount = 0;

namespace {

tTirePoolEntry* poolFind(const char* name)
{
    for (int i = 0; i < TirePoolCount; i++)
        if (std::strcmp(TirePool[i].Name, name) == 0)
            return &TirePool[i];
    return nullptr;
}

/* Drops one reference of the entry holding c; the last one frees it. */
void poolRelease(const tTireChars* c)
{
    for (int i = 0; i < TirePoolCount; i++) {
        tTirePoolEntry& e = TirePool[i];
        if (e.Chars != c)
            continue;
        if (--e.RefCount > 0)
            return;
        TireCharFree(e.Chars);
        std::free(e.Name);
        TirePoolCount--;
        e = TirePool[TirePoolCount];
        TirePool[TirePoolCount] = tTirePoolEntry{};
        return;
    }
}

double maxWheelLoad(const tTireChars* c)
{
    double fzMax = 0.0;
    for (int k = TIRE_FX; k <= TIRE_MZ; k++) {
        if (c->Present[k] <= 0)
            continue;
        double m = c->RangeMax[3 * k];
        const tGridSpline* g = c->Grid[k];
        if (c->Kind == 2 && g != nullptr)
            m = g->Axis[0][g->Size[0] - 1];
        fzMax = std::max(fzMax, m);
    }
    return fzMax;
}

double lateralForce(tTireInst* ti, double alpha, double fz)
{
    tTireCtx* ctx = ti->Ctx;
    double fx, fy, mz, mx;
    const auto eval = ctx->Chars->Kind == 2 ? TireCharEvalGrid : TireCharEvalFit;
    eval(ctx->Chars, ti->TyreNo, 0, 0.0, ctx->RangeFlag, ctx->RangeTimer, 0.0, alpha,
         *ti->ThirdInput, fz, &fx, &fy, &mz, &mx);
    return fy;
}

/* Friction at the lateral force peak on one side: steps the slip angle until the force stops
 * growing in magnitude; the clamp to the range ends the walk at the latest at its edge. */
double peakMu(tTireInst* ti, double fz, double sign)
{
    constexpr int MaxSteps = 100000; /* 500 rad: only reached by a range without end */
    double prev = 0.0, f = 0.0;
    for (int i = 0; i < MaxSteps; i++) {
        f = lateralForce(ti, sign * (0.01 + 0.005 * i), fz);
        if (sign * f >= sign * prev)
            break;
        prev = f;
    }
    return fz > 0.0 ? std::fabs(f) / fz : 0.0;
}

void peakFrictionTable(tTireInst* ti, double fzMax)
{
    tTireChars* c = ti->Ctx->Chars;
    for (int i = 0; i < 10; i++) {
        const double fz = (i + 1) * fzMax / 10.0;
        c->PeakFz[i] = fz;
        c->PeakMuPos[i] = peakMu(ti, fz, 1.0);
        c->PeakMuNeg[i] = peakMu(ti, fz, -1.0);
        if (i > 0) {
            const double dFz = fz - c->PeakFz[i - 1];
            c->PeakSlopePos[i - 1] = dFz > 0.0 ? (c->PeakMuPos[i] - c->PeakMuPos[i - 1]) / dFz : 0.0;
            c->PeakSlopeNeg[i - 1] = dFz > 0.0 ? (c->PeakMuNeg[i] - c->PeakMuNeg[i - 1]) / dFz : 0.0;
        }
    }
}

void fatalCreate(tTireCtx* ctx)
{
    tireReport(TIRE_MSG_FATAL, "... fatal error in TireCreateMeas.");
    std::free(ctx);
}

void copyText(char* dst, const char* src)
{
    std::strncpy(dst, src != nullptr ? src : "", TIRE_INFO_TEXT - 1);
    dst[TIRE_INFO_TEXT - 1] = '\0';
}

} // namespace

tTireInst* TireCreateMeas(const char* fname, void* road, tTireRoadEvalFunc roadEval,
                          char* tydexRoadData, void* tydexRoadFunc, tTireMsgFunc msgFunc,
                          tTireInManiFunc inMani)
{
    ZORTIRE_ErrInd = 0;
    TireTIRAInMani = inMani;
    TireErrorHandler = msgFunc;
    TIRAEval = tira;

    auto* ctx = static_cast<tTireCtx*>(std::calloc(1, sizeof(tTireCtx)));
    if (ctx == nullptr)
        return nullptr;
    if (fname == nullptr)
        fname = "";

    if (tTirePoolEntry* e = poolFind(fname)) {
        if (e->Chars == nullptr) {
            fatalCreate(ctx);
            return nullptr;
        }
        e->RefCount++;
        ctx->Chars = e->Chars;
    } else if (TirePoolCount >= TIRE_POOL_SIZE) {
        tireReport(TIRE_MSG_FATAL, "Too much tyre measurements (more than %d)", TIRE_POOL_SIZE);
        fatalCreate(ctx);
        return nullptr;
    } else {
        tTireChars* c = TireReadChars(fname);
        char* name = c != nullptr ? strdup(fname) : nullptr;
        if (name == nullptr) {
            TireCharFree(c);
            tireReport(TIRE_MSG_FATAL, "Could not read tyre measurement %s)", fname);
            fatalCreate(ctx);
            return nullptr;
        }
        TirePool[TirePoolCount++] = tTirePoolEntry{name, c, 1};
        ctx->Chars = c;
        tireReport(TIRE_MSG_LINE, "File \"%s\" stored in tyre pool", fname);
    }

    auto* ti = static_cast<tTireInst*>(std::calloc(1, sizeof(tTireInst)));
    if (ti == nullptr) {
        poolRelease(ctx->Chars);
        std::free(ctx);
        return nullptr;
    }
    ti->Ctx = ctx;
    mat3Identity(ti->ContactFrame);

    if (roadEval != nullptr && road != nullptr) {
        ctx->RoadKind = 2;
        ctx->RoadEval = roadEval;
        ti->Road = road;
    } else if (tydexRoadFunc != nullptr && tydexRoadData != nullptr) {
        ctx->RoadKind = 1;
        ctx->TydexRoad = tydexRoadFunc;
        ti->TydexRoadData = tydexRoadData;
    } else {
        ctx->RoadKind = 0;
        if (road != nullptr || tydexRoadData != nullptr)
            tireReport(TIRE_MSG_MESSAGE, "No road or road eval function defined.");
    }

    const tTireChars* c = ctx->Chars;
    ti->ThirdInput = c->iaddparam > 0 ? &ti->AddParam : &ti->InclAngle;
    if (GetMeasKind != 0)
        return ti;

    ctx->FzMax = maxWheelLoad(c);
    peakFrictionTable(ti, ctx->FzMax);

    const tTireParams* p = c->Params;
    ti->R0 = p->OverallDiam / 2.0;
    ctx->RelaxBase = -2.0 * M_PI * p->OverallDiam / (-2.995732273553991 * 0.8646647167633873);
    ti->RollRadius = p->RollRadius;
    ti->NomWidth = p->NomWidth;
    ti->AspectRatio = p->AspectRatio;
    ti->VertStiff = p->VertStiff;
    ti->VertDamp = p->VertDamp;
    ti->DeflOffset = 0.0;
    ti->LongSlipState = ti->SlipAngleState = 0.0;
    ti->Mu = 1.0;
    ti->RoadArea = 1;
    std::fill(ctx->RangeFlag, ctx->RangeFlag + 4, 0);
    std::fill(ctx->RangeTimer, ctx->RangeTimer + 4, 999.0);

    if (ZORTIRE_ErrInd != 0) {
        TireDelete(ti);
        return nullptr;
    }
    return ti;
}

void TireDelete(tTireInst* ti)
{
    if (ti == nullptr)
        return;
    if (ti->Ctx != nullptr)
        poolRelease(ti->Ctx->Chars);
    std::free(ti->Ctx);
    std::free(ti);
}

void TirePoolFree(void)
{
    for (int i = 0; i < TirePoolCount; i++) {
        TireCharFree(TirePool[i].Chars);
        std::free(TirePool[i].Name);
        TirePool[i] = tTirePoolEntry{};
    }
    TirePoolCount = 0;
}

int TireGetInfo(const tTireInst* ti, tTireInfo* info)
{
    if (ti == nullptr)
        return 1;
    if (info == nullptr)
        return 2;
    *info = tTireInfo{};
    const tTireChars* c = ti->Ctx->Chars;
    const tTireParams* p = c->Params;
    info->NomDiam = p->NomDiam;
    info->RimDiam = p->RimDiam;
    info->RimWidth = p->RimWidth;
    copyText(info->Identity, p->Identity);
    copyText(info->PartNum, p->PartNum);
    info->OverallDiam = p->OverallDiam;
    info->AspectRatio = p->AspectRatio;
    info->NomWidth = p->NomWidth;
    info->InflPress = p->InflPress;
    info->TyreTemp = p->TyreTemp;
    info->AmbTemp = p->AmbTemp;
    info->RollRadius = p->RollRadius;
    info->RelaxLenLong = p->RelaxLenLong;
    info->RelaxLenLat = p->RelaxLenLat;
    info->SlipCoeffLong = p->SlipCoeffLong;
    info->SlipCoeffLat = p->SlipCoeffLat;
    info->RollResist = p->RollResist;
    info->MuMeas = p->MuMeas;
    info->VertStiff = p->VertStiff;
    info->VertDamp = p->VertDamp;
    for (int k = 0; k < 4; k++) {
        info->FzRange[2 * k] = c->RangeMin[3 * k];
        info->FzRange[2 * k + 1] = c->RangeMax[3 * k];
        info->SlipRange[2 * k] = c->RangeMin[3 * k + 1];
        info->SlipRange[2 * k + 1] = c->RangeMax[3 * k + 1];
        info->ThirdRange[2 * k] = c->RangeMin[3 * k + 2];
        info->ThirdRange[2 * k + 1] = c->RangeMax[3 * k + 2];
    }
    return 0;
}

int tira_dummy(tTireInst* ti)
{
    tireReport(TIRE_MSG_MESSAGE, "\n********* tira Dummy is used: all output = 0!!\n\n");
    ti->Frc_A[0] = ti->Frc_A[1] = 0.0;
    ti->Trq_A[0] = ti->Trq_A[2] = 0.0;
    return 1;
}

void TireBanner(void)
{
    const char* bar = "_____________________________________________________________________________";
    tireReport(TIRE_MSG_LINE, "%s", "");
    tireReport(TIRE_MSG_LINE, "%s", bar);
    tireReport(TIRE_MSG_LINE, "%s", "");
    tireReport(TIRE_MSG_LINE, "ZORTire version %s", ZORTIRE_LibVersion);
    tireReport(TIRE_MSG_LINE, "%s", "");
    tireReport(TIRE_MSG_LINE, "built %s@%s@%s  %s", ZORTIRE_BuiltVersion, ZORTIRE_CompileBy,
               ZORTIRE_CompileSystem, ZORTIRE_CompileTime);
    tireReport(TIRE_MSG_LINE, "%s", bar);
    tireReport(TIRE_MSG_LINE, "%s", "");
}
