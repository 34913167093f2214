/*
 * The "VhclStartCond." settings of a test-run start and the snapshot of the car's state at its
 * end. The snapshot writes keys of the same form, so a later run can start from that state.
 */
#include "vehicle/startcond/VhclStartCond.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/DrivManRecord.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "tire/Tire.h"
#include "vehicle/Car.h"
#include "vehicle/Mount.h"
#include "vehicle/Vehicle.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reads the start settings into car.vhclStartCond and carries the car's end state back out as
// keys. VhclStartCond_Read looks keys up through a tLookup, has VhclStartCond_ParseNumbers turn
// text into numbers, leaves the wheel corners to readCorner and copies the substitute springs to
// car.StartSpring. VhclStartCond_Save fills the static snapshot buffer from the car, and
// VhclStartCond_Write formats that buffer. Read clears the buffer, so the order is Read, run,
// Save, Write. Angles are radians in memory and degrees in the keys.
const char* const Module = "Start Conditions";
constexpr double DegToRad = 0.017453292;
constexpr double RadToDeg = 57.29577951;
constexpr double DefaultTireRadius = 0.3;   /* m, a wheel without a tire model */

/* The car's state taken at the end of a run, for the writer. */
struct tSnapshot {
    double Fr1_t_0[3], Fr1_r_zyx[3], Fr1_v_0[3], Fr1B_r[3];
    struct {
        int    On;
        double t[3], r_xy[2];
    } Body[MOUNT_N];
    // Count taken by Save. Write loops over this one instead of asking Vehicle again, so both
    // handle the same corners.
    int nCorners;
    struct {
        // Elements 0, 3 and 6 of the corner's own q array, packed side by side.
        double q[3];
        double SpringFrc, Spring_l, Spring_l0;
        double Frc_W[3], Radius, Rim_rotv;
        int    Twin;
        double TwinFrc_W[3], TwinRadius;
    } Corner[CAR_NWHEELS];
};

// One buffer shared by Read, Save and Write. A Write with no Save since the last Read puts out
// zeros for the body and, as nCorners and the On flags are 0 too, no corner or mount keys.
tSnapshot snapshot;

// Clamps the vehicle's wheel count to 0..CAR_NWHEELS, because the loops that use it index the
// snapshot's corners without a further check.
int nCorners(void)
{
    const int n = Vehicle.nWheels;
    return n < 0 ? 0 : n > CAR_NWHEELS ? CAR_NWHEELS : n;
}

// Corners 2 and 3 follow TwinTiresOn[0], corners 4 and 5 follow TwinTiresOn[1]; the others count
// as single.
bool twinCorner(int i)
{
    return ((i == 2 || i == 3) && car.TwinTiresOn[0]) || ((i == 4 || i == 5) && car.TwinTiresOn[1]);
}

// fmt must hold exactly one %s. A key longer than 255 characters is cut short.
std::string keyOf(const char* fmt, const char* name)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, name);
    return buf;
}

/* The objects a key is looked up in, in order, NULL-terminated. */
struct tLookup {
    // One slot more than the three candidates, all NULL at first, so the list stays terminated
    // even when every candidate is present.
    tInfo* list[4] = {};
    int    n = 0;

    explicit tLookup(tInfo* inf)
    {
        for (tInfo* p : {inf, SimCore.TestRunInf, SimCore.VehicleInf})
            if (p != nullptr)
                list[n++] = p;
    }
    /* The key's text, "" when no object sets it. */
    const char* text(const char* key) const
    {
        if (n == 0)
            return "";
        // Callers test the first character of the result without a NULL check, so a NULL from the
        // lookup becomes "" as well.
        const char* s = iListGetStringDef(list, key, "");
        return s ? s : "";
    }
    /* The object that sets the key, else the last one; NULL without objects. */
    tInfo* holder(const char* key) const { return n == 0 ? nullptr : iListFindKey(list, key, nullptr); }
};

/* Parses the key's text over nSlots values and converts them, unless the text is malformed. */
void readNumbers(const tLookup& L, const char* key, double* v, int nSlots, int nConv, double factor)
{
    const char* text = L.text(key);
    int n = nSlots;
    if (VhclStartCond_ParseNumbers(text, v, &n) != 0) {
        LogErrF(EC_Init, "%s: Syntax error in '%s', key '%s'", Module, text, key);
        return;
    }
    // The factor also reaches slots the text left alone, so a default set before the call must be
    // in the key's unit. The start speed meets a factor of 1 and the angles start at 0, so neither
    // is distorted.
    for (int i = 0; i < nConv; i++)
        v[i] *= factor;
}

// Expects the corner to be cleared already. An error is logged and the remaining keys are still
// read, so one start can report several bad keys.
void readCorner(const tLookup& L, int k, int kind)
{
    tVhclStartCondCorner& C = car.vhclStartCond.Corner[k];
    const char* wn = Vehicle_WheelName(k);
    const tSuspCorner* corner = car.Corner[k];

    std::string key = keyOf("VhclStartCond.Susp%s.q", wn);
    const char* text = L.text(key.c_str());
    if (*text != '\0') {
        int n = 2;
        if (VhclStartCond_ParseNumbers(text, C.q, &n) != 0)
            LogErrF(EC_Init, "%s: Syntax error in '%s', key '%s'", Module, text, key.c_str());
    }

    // The default is set first: an absent key, or a text without a number, leaves the spring's own
    // offset in place.
    C.Spring_l0 = corner != nullptr ? corner->spring.offset : 0.0;
    key = keyOf("VhclStartCond.Susp%s.Spring.l0", wn);
    text = L.text(key.c_str());
    if (*text != '\0') {
        int n = 1;
        if (VhclStartCond_ParseNumbers(text, &C.Spring_l0, &n) != 0)
            LogErrF(EC_Init, "%s: Syntax error in '%s', key '%s'", Module, text, key.c_str());
    }

    key = keyOf("VhclStartCond.W%s.rotv", wn);
    // holder gives the last object even when none sets the key, so a non-NULL result does not
    // prove that the key exists; hence the separate iKeyExists below.
    tInfo* obj = L.holder(key.c_str());
    if (kind == VSC_Value) {
        C.rotvGiven = 1;
        if (obj == nullptr || !iKeyExists(obj, key.c_str()))
            LogErrF(EC_Init, "%s: Missing entry '%s'", Module, key.c_str());
        C.rotv = obj != nullptr ? iGetDoubleDef(obj, key.c_str(), 0.0) : 0.0;
    } else {
        // Without a prescribed speed the wheel starts rolling freely at v / r: 15 m/s on the
        // default radius of 0.3 m gives 50 rad/s. A missing tire instance or a radius that is not
        // positive selects that default radius.
        const auto* tc = static_cast<const tTireCommon*>(car.TireObj[k].instance);
        const double r = tc != nullptr && tc->NomRadius > 0.0 ? tc->NomRadius : DefaultTireRadius;
        const double def = DrivMan.Init.Velocity / r;
        C.rotv = obj != nullptr ? iGetDoubleDef(obj, key.c_str(), def) : def;
    }

    if (kind != VSC_SubstModel)
        return;
    key = keyOf("VhclStartCond.Susp%s.Frc", wn);
    obj = L.holder(key.c_str());
    int rows = 0;
    double* t = obj != nullptr ? iGetTableDef(obj, key.c_str(), nullptr, 1, &rows) : nullptr;
    // The table must have exactly two rows, the unloaded length first and the stiffness second;
    // one value alone is refused like a missing key.
    if (t == nullptr || rows != 2) {
        LogErrF(EC_Init, "%s: Missing characteristic, key '%s'", Module, key.c_str());
    } else {
        C.FrcGiven = 1;
        C.Frc_l0 = t[0];
        C.Frc_c = t[1];
        if (C.Frc_c <= 0.0)
            LogErrF(EC_Init, "%s: Force characteristic c=%g <=0, key '%s'", Module, C.Frc_c, key.c_str());
    }
    // The table belongs to this function, and the call sits behind both branches so that a table
    // with the wrong row count is released too. Freeing NULL does nothing.
    std::free(t);
}

} // namespace

// Each pass of the loop uses up one slot. "1 x 3" with three slots sets the first to 1, lets 'x'
// skip the second and sets the third to 3. Every skipped character costs its own slot, so "ab 5"
// reaches the third slot with its 5. On success *n becomes the number of slots passed, skipped
// ones included. On -1 it is unchanged, and numbers ahead of the bad one are already stored.
int VhclStartCond_ParseNumbers(const char* text, double* values, int* n)
{
    const char* p = text != nullptr ? text : "";
    int i = 0;
    for (; i < *n; i++) {
        if (*p == '\0')
            break;
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            p++;
        if (*p == '#' || *p == '\0')
            break;
        if (*p == '+' || *p == '-' || *p == '.' || std::isdigit(static_cast<unsigned char>(*p))) {
            char* end = nullptr;
            const double v = std::strtod(p, &end);
            /* a sign or point without a number, or a start value that is no finite number */
            if (end == p || !std::isfinite(v))
                return -1;
            values[i] = v;
            p = end;
        } else {
            p++;
        }
    }
    *n = i;
    return 0;
}

int VhclStartCond_Read(tInfo* inf)
{
    // Errors are counted in two places, so the sum is taken before and after; a rise in either one
    // makes the result -1.
    const int sum0 = iGetErrorCount() + Log_nError;
    tVhclStartCond& S = car.vhclStartCond;
    S = tVhclStartCond{};
    snapshot = tSnapshot{};
    // Clears all corners, also those beyond the current wheel count, which the loop at the end
    // does not touch.
    for (tCarSpringSubst& s : car.StartSpring)
        s = tCarSpringSubst{};
    const tLookup L(inf);

    const char* kind = L.n > 0 ? iListGetStringDef(L.list, "VhclStartCond.Kind", "default") : "default";
    kind = kind != nullptr ? kind : "default";
    // The position in this list is the VSC_ value, so its order must match the enum. The
    // comparison is case-sensitive: "Default" is refused.
    static const char* const kinds[] = {"default", "substmodel", "value", "KinCfg"};
    S.Kind = -1;
    for (int k = 0; k < 4; k++)
        if (std::strcmp(kind, kinds[k]) == 0)
            S.Kind = k;
    if (S.Kind < 0) {
        LogErrF(EC_Init, "%s: Unsupported mode, '%s'", Module, kind);
        S.Kind = VSC_Default;
    }

    // Set before the key is read, so a run without Fr1.v_0 starts at the manoeuvre's speed along
    // the first axis.
    S.Fr1_v_0[0] = DrivMan.Init.Velocity;
    readNumbers(L, "VhclStartCond.Fr1.t_0", S.Fr1_t_0, 3, 3, 1.0);
    readNumbers(L, "VhclStartCond.Fr1.v_0", S.Fr1_v_0, 3, 3, 1.0);
    readNumbers(L, "VhclStartCond.Fr1.r_zyx", S.Fr1_r_zyx, 3, 3, DegToRad);
    // Two slots are parsed although three are converted: a third number in the text is ignored and
    // that angle stays 0.
    readNumbers(L, "VhclStartCond.Fr1B.r_xyz", S.Fr1B_r, 2, 3, DegToRad);
    for (int b = 0; b < MOUNT_N; b++) {
        const char* name = Mount_ShortName(b);
        readNumbers(L, keyOf("VhclStartCond.Fr%s.t", name).c_str(), S.Body[b].t, 3, 3, 1.0);
        readNumbers(L, keyOf("VhclStartCond.Fr%s.r_xy", name).c_str(), S.Body[b].r_xy, 2, 2, DegToRad);
    }

    for (int k = 0, n = nCorners(); k < n; k++) {
        readCorner(L, k, S.Kind);
        const tVhclStartCondCorner& C = S.Corner[k];
        // FrcGiven is set only for the substitute model; with the other kinds this copies a
        // cleared entry.
        car.StartSpring[k] = {C.FrcGiven, C.Frc_l0, C.Frc_c};
    }
    return iGetErrorCount() + Log_nError != sum0 ? -1 : 0;
}

// Only copies values, in the car's own units; conversion and formatting wait until Write.
int VhclStartCond_Save(void)
{
    tSnapshot& s = snapshot;
    const tBodyFrame& F = car.Fr1;
    for (int k = 0; k < 3; k++) {
        s.Fr1_t_0[k] = F.t_0[k];
        s.Fr1_r_zyx[k] = F.r_zyx[k];
        s.Fr1_v_0[k] = F.v_0[k];
    }
    s.Fr1B_r[0] = car.FlexJoint.q[0];
    s.Fr1B_r[1] = car.FlexJoint.q[1];
    s.Fr1B_r[2] = 0.0;
    for (int b = 0; b < MOUNT_N; b++) {
        const tMount& m = car.Mount[b];
        s.Body[b].On = m.Active;
        for (int k = 0; k < 3; k++)
            s.Body[b].t[k] = m.t[k];
        s.Body[b].r_xy[0] = m.rx;
        s.Body[b].r_xy[1] = m.ry;
    }
    s.nCorners = nCorners();
    for (int i = 0; i < s.nCorners; i++) {
        const tSuspCorner* c = car.Corner[i];
        auto& o = s.Corner[i];
        // The corner keeps what the buffer held, which is zeros after a Read, and Write still puts
        // out its keys.
        if (c == nullptr)
            continue;
        o.q[0] = c->q[0];
        o.q[1] = c->q[3];
        o.q[2] = c->q[6];
        o.SpringFrc = c->spring.frc;
        o.Spring_l = c->tot[SUSP_LSPRING];
        o.Spring_l0 = c->spring.offset;
        const tTireIF& T = car.TireObj[i].IF;
        for (int k = 0; k < 3; k++)
            o.Frc_W[k] = T.Frc_W[k];
        o.Rim_rotv = T.Rim_rotv;
        o.Radius = c->tire.CP_dist;
        o.Twin = twinCorner(i) ? 1 : 0;
        if (o.Twin) {
            // Twin tires are stored behind the CAR_NWHEELS single ones, starting with corner 2:
            // corner 2 uses index CAR_NWHEELS, corner 5 uses CAR_NWHEELS + 3.
            const tTireIF& TT = car.TireObj[CAR_NWHEELS + i - 2].IF;
            for (int k = 0; k < 3; k++)
                o.TwinFrc_W[k] = TT.Frc_W[k];
            o.TwinRadius = c->tireTwin.CP_dist;
        }
    }
    return 0;
}

int VhclStartCond_Write(void)
{
    if (SimCore.SnapshotInf == nullptr)
        SimCore.SnapshotInf = InfoCreate();
    tInfo* inf = SimCore.SnapshotInf;
    if (inf == nullptr)
        return 0;
    const tSnapshot& s = snapshot;
    const char* P = "VhclStartCond.";
    auto key = [P](const char* name) { return std::string(P) + name; };

    /* a run that found its equilibrium is repeated as it ended; a prescribed one is found anew */
    const int kind = car.vhclStartCond.Kind;
    // "default" thus becomes "value", while "value" and "KinCfg" both become "default".
    InfoSetString(inf, key("Kind").c_str(),
                  kind == VSC_Default ? "value" : kind == VSC_SubstModel ? "substmodel" : "default");
    iSetStringF(inf, key("Fr1.t_0").c_str(), "%.5f\t%.5f\t%.5f", s.Fr1_t_0[0], s.Fr1_t_0[1], s.Fr1_t_0[2]);
    // Three decimals of a degree limit the round trip: 0.1 rad is written as 5.730 and read back
    // as about 0.100007 rad. The parser takes '#' as the end of the list, so the unit note does no
    // harm.
    iSetStringF(inf, key("Fr1.r_zyx").c_str(), "%.3f\t%.3f\t%.3f  # deg", s.Fr1_r_zyx[0] * RadToDeg,
                s.Fr1_r_zyx[1] * RadToDeg, s.Fr1_r_zyx[2] * RadToDeg);
    iSetStringF(inf, key("Fr1.v_0").c_str(), "%.3f\t%.3f\t%.3f", s.Fr1_v_0[0], s.Fr1_v_0[1], s.Fr1_v_0[2]);
    iSetStringF(inf, key("Fr1B.r_xyz").c_str(), "%.3f\t%.3f\t%.3f  # deg", s.Fr1B_r[0] * RadToDeg,
                s.Fr1B_r[1] * RadToDeg, s.Fr1B_r[2] * RadToDeg);
    for (int b = 0; b < MOUNT_N; b++) {
        // An inactive mount gets no keys, so a later read finds nothing for it here and goes on to
        // the next object.
        if (!s.Body[b].On)
            continue;
        const char* name = Mount_ShortName(b);
        const auto& B = s.Body[b];
        iSetStringF(inf, (key("Fr") + name + ".t").c_str(), "%.5f\t%.5f\t%.5f", B.t[0], B.t[1], B.t[2]);
        iSetStringF(inf, (key("Fr") + name + ".r_xy").c_str(), "%.3f\t%.3f  # deg", B.r_xy[0] * RadToDeg,
                    B.r_xy[1] * RadToDeg);
    }
    for (int i = 0; i < s.nCorners; i++) {
        const auto& o = s.Corner[i];
        const char* wn = Vehicle_WheelName(i);
        char pre[128];
        // The names must match those readCorner looks up. Read takes q, Spring.l0 and the wheel's
        // rotv back; the forces, the spring length and the radii are not read there.
        std::snprintf(pre, sizeof pre, "%sSusp%s.", P, wn);
        const std::string C = pre;
        iSetStringF(inf, (C + "q").c_str(), "%.5f\t%.5f\t%.5f", o.q[0], o.q[1], o.q[2]);
        iSetStringF(inf, (C + "Spring.Frc").c_str(), "%.2f", o.SpringFrc);
        iSetStringF(inf, (C + "Spring.l").c_str(), "%.5f", o.Spring_l);
        iSetStringF(inf, (C + "Spring.l0").c_str(), "%.5f", o.Spring_l0);
        char k[256];
        std::snprintf(k, sizeof k, "%sT%s.Frc_W", P, wn);
        iSetStringF(inf, k, "%.2f\t%.2f\t%.2f", o.Frc_W[0], o.Frc_W[1], o.Frc_W[2]);
        std::snprintf(k, sizeof k, "%sT%s.Radius", P, wn);
        iSetStringF(inf, k, "%.5f", o.Radius);
        std::snprintf(k, sizeof k, "%sW%s.rotv", P, wn);
        iSetStringF(inf, k, "%.4f", o.Rim_rotv);
        if (o.Twin) {
            std::snprintf(k, sizeof k, "%sTwinT%s.Frc_W", P, wn);
            iSetStringF(inf, k, "%.2f\t%.2f\t%.2f", o.TwinFrc_W[0], o.TwinFrc_W[1], o.TwinFrc_W[2]);
            std::snprintf(k, sizeof k, "%sTwinT%s.Radius", P, wn);
            iSetStringF(inf, k, "%.5f", o.TwinRadius);
        }
    }
    return 0;
}
