/*
 * Force inputs, rotation-order conversion and the reading helpers the compliance kinds share.
 * All of it runs in the test-run start thread except SuspKnC_ForceInput (simulation thread).
 */
#include "vehicle/SuspKnCComInt.h"

#include "base/Log.h"
#include "base/Model.h"
#include "base/Utils.h"
#include "params/InfoAccess.h"

#include <cmath>
#include <string_view>

namespace knccom {

// Mirroring negates indices 1, 3 and 5, which are the y translation and the rotations about x and
// z, and keeps the others. SignIn repeats the pattern for forces and torques, with index 6 for the
// damper force.
const int SignOut[SUSP_NKIN] = {+1, -1, +1, -1, +1, -1, +1, +1, +1, +1};
const int SignIn[SUSPKNC_NFRC] = {+1, -1, +1, -1, +1, -1, +1};

// Callers take this sum before reading and compare it afterwards, which also catches errors logged
// inside helpers whose return value they ignore.
int errorCount()
{
    return iGetErrorCount() + Log_nError;
}

std::string head(const char* kindText, int corner)
{
    return std::string(kindText) + " " + SuspCorner_CornerName(corner);
}

bool start(tInfo* inf, tSuspKnCCfg* cfg, const char* P, int fr1, const std::string& head,
           tSuspKnCSideCfg& side)
{
    cfg->FrcFrame = fr1 ? 2 : 0;
    if (SuspKnC_ReadSideCfg(inf, &side, cfg->SuspNo, P))
        return false;
    if (side.RotOrder == SUSP_ROT_REFUSED) {
        LogErrF(EC_Init, "%s: Model supports only RotOrder 'zyx' or 'zxy'", head.c_str());
        return false;
    }
    return true;
}

// The displacement kinds run this after start, replacing the signs read there. Afterwards
// Sign[k][l] no longer depends on l, and Reverse is set for l = 1, 3 and 5.
void setReflectSigns(tSuspKnCSideCfg& side)
{
    for (int k = 0; k < SUSP_NKIN; k++)
        for (int l = 0; l < SUSPKNC_NFRC; l++)
            side.Sign[k][l] = SignOut[k];
    for (int l = 0; l < SUSPKNC_NFRC; l++)
        side.Reverse[l] = SignIn[l] < 0;
}

bool readSelection(tInfo* inf, const tSuspKnCSideCfg& side, const std::string& head,
                   Selection& sel)
{
    sel = Selection {};
    // Column 0 is valid, so unselected coordinates need -1 rather than the zeros left by the
    // reset.
    for (int& c : sel.col)
        c = -1;
    const std::string key = side.Prefix + "Data.Name";
    const char* names = iGetStringDef(inf, key.c_str(), "");
    const char *ws = nullptr, *we = nullptr;
    // An unknown word selects nothing but still takes a column: if the second of three words is
    // unknown, the third reads column 2 and the tables need three columns.
    for (const char* p = names; p && Str_NextWord(p, &ws, &we); p = we) {
        const std::string word(ws, static_cast<size_t>(we - ws));
        const int k = SuspKnC_KinQuantIndex(word.c_str());
        if (k >= 0)
            sel.col[k] = sel.nWords;   /* named twice: the later column */
        sel.nWords++;
    }
    // Outputs follow the coordinate index, not the word order: naming coordinate 4 first and 1
    // second gives col[4] = 0, col[1] = 1 and out = {1, 4}.
    for (int k = 0; k < SUSP_NKIN; k++)
        if (sel.col[k] >= 0)
            sel.out[sel.nOut++] = k;
    sel.hasRot = sel.col[SUSP_RX] >= 0 || sel.col[SUSP_RY] >= 0 || sel.col[SUSP_RZ] >= 0;
    if (sel.nOut == 0) {
        LogErrF(EC_Init, "%s: No coordinate selected, key '%s'", head.c_str(), key.c_str());
        return false;
    }
    return true;
}

bool readFactors(tInfo* inf, const std::string& key, const Selection& sel, double fac[SUSP_NKIN],
                 const std::string& head, bool complain)
{
    Table t;
    t.p = iGetTableDef(inf, key.c_str(), nullptr, sel.nWords, &t.rows);
    // A missing table counts as success and leaves the factors the caller has preset.
    if (!t.p)
        return true;
    if (t.rows != 1) {
        if (complain)
            LogErrF(EC_Init, "%s: Wrong number of values, key '%s'", head.c_str(), key.c_str());
        return false;
    }
    for (int b = 0; b < sel.nOut; b++)
        fac[sel.out[b]] = t.at(0, sel.col[sel.out[b]]);
    return true;
}

int registerCom(const char* const* names, int n, tSuspKnCNewFunc fNew, tSuspKnCCalcFunc fCalc,
                tSuspKnCDeleteFunc fDelete)
{
    tModelClassDescr d {};
    d.Version = 1;
    d.CompatVersion = 1;
    Model_SetSlot(&d, MODEL_SLOT_NEW, fNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, fCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, fDelete);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    int rv = 0;
    // A refused name does not end the loop; the remaining names are still registered and the
    // result is -1.
    for (int i = 0; i < n; i++)
        if (Model_RegisterStd(ModelClass_SuspKnC_Com, names[i], &d) < 0)
            rv = -1;
    return rv;
}

} // namespace knccom

// The damper words give 7, while the sign tables and SuspKnC_ForceInput use 6, so callers convert
// before indexing.
int SuspKnC_ForceIndex(const char* word, int* opposite)
{
    static const std::string_view Own[] = {"Frc.x", "Frc.y", "Frc.z", "Trq.x", "Trq.y", "Trq.z"};
    static const std::string_view Opp[] = {"FrcOpp.x", "FrcOpp.y", "FrcOpp.z",
                                           "TrqOpp.x", "TrqOpp.y", "TrqOpp.z"};
    if (opposite)
        *opposite = 0;
    if (!word)
        return -1;
    const std::string_view w(word);
    for (int i = 0; i < 6; i++) {
        if (w == Own[i])
            return i;
        if (w == Opp[i]) {
            if (opposite)
                *opposite = 1;
            return i;
        }
    }
    if (w == "FrcDamp")
        return 7;
    if (w == "FrcDampOpp") {
        if (opposite)
            *opposite = 1;
        return 7;
    }
    return -1;
}

const double* SuspKnC_ForceInput(const tSuspKnCIF* r, int index)
{
    if (index >= 0 && index < 3)
        return &r->Frc2WC[index];
    if (index >= 3 && index < 6)
        return &r->Trq2WC[index - 3];
    if (index == 6)
        return &r->FrcDamp;
    return nullptr;
}

// Works in place on radians. For example, (90, 90, 0) degrees becomes (0, 90, -90), the same
// matrix in the other order.
void SuspKnC_RotZyxToZxy(double r[3])
{
    const double sa = std::sin(r[0]), ca = std::cos(r[0]);
    const double sb = std::sin(r[1]), cb = std::cos(r[1]);
    const double sc = std::sin(r[2]), cc = std::cos(r[2]);
    /* M = Rz(c) Ry(b) Rx(a) */
    const double M00 = cc * cb, M01 = cc * sb * sa - sc * ca, M02 = cc * sb * ca + sc * sa;
    const double M10 = sc * cb, M11 = sc * sb * sa + cc * ca, M12 = sc * sb * ca - cc * sa;
    const double M20 = -sb, M21 = cb * sa, M22 = cb * ca;
    /* the same M as Rz(rz') Rx(rx') Ry(ry') */
    const double rz = std::atan2(-M01, M11);
    const double crz = std::cos(rz), srz = std::sin(rz);
    // In this order M01 = -sin(rz) cos(rx) and M11 = cos(rz) cos(rx), so the second argument
    // reduces to cos(rx). The choice of rz keeps it from going negative, hence rx stays within -90
    // to 90 degrees.
    const double rx = std::atan2(M21, M11 * crz - M01 * srz);
    const double crx = std::cos(rx), srx = std::sin(rx);
    const double ry = std::atan2(-M20 * crx + srx * (M10 * crz - M00 * srz),
                                 M22 * crx + srx * (M02 * srz - M12 * crz));
    r[0] = rx;
    r[1] = ry;
    r[2] = rz;
}
