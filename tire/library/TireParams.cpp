/*
 * The tyre parameter record: defaults, the one- and two-dimensional parameter sections of a
 * TYDEX file and the writer of the parameter block of a model file.
 *
 * Parameter lines are column oriented: key in columns 1-8, unit 41-50, value 51-60, factor
 * 61-70. Values become SI on reading ("deg C" becomes kelvin) and are written in SI without
 * unit, so that a written block reads back to the printed precision.
 */
#include "tire/library/tireLibInt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Binds tyre parameter keys to fields of one heap record through the Keys table, which reading and
// writing both search with findKey. A record starts in TireParamsNew with usable defaults, and
// TireParamsRead then overwrites only what the lines name. TireParamsRead2D has to come after it,
// because the contour and RadiusRatio are computed from the OverallDiam and RollRadius held at
// that moment. TireParamsWrite prints the record in the column layout that splitParamLine cuts
// apart. The record owns its texts and contour arrays, and TireParamsFree releases them with it.
enum tKeyKind { KEY_NUMBER, KEY_TEXT, KEY_SWITCH };

// One key and the way to its field. KEY_NUMBER uses num and KEY_TEXT uses text, with the other
// accessor null; KEY_SWITCH has neither, and TireParamsRead sets CorrSwitch for it directly. Kind
// and accessor must agree, since they are called without a null check.
struct tKey {
    const char* key;
    tKeyKind kind;
    double* (*num)(tTireParams&);
    char** (*text)(tTireParams&);
    const char* comment;  /* what the writer prints; null: not written */
};

// Each macro fills two initialisers, num and text, so an entry still lists key, kind, macro and
// comment. The lambdas capture nothing and therefore convert to the plain function pointers of
// tKey.
#define NUM(field) [](tTireParams& p) { return &p.field; }, nullptr
#define TXT(field) nullptr, [](tTireParams& p) { return &p.field; }

/* In the record's order; the first match of a key applies. */
const tKey Keys[] = {
    {"ITCTSCYN", KEY_SWITCH, nullptr, nullptr, nullptr},
    {"CURVTRSF", KEY_NUMBER, NUM(CorrCurvFactor), nullptr},
    {"ZETRTO", KEY_NUMBER, NUM(CorrFzMax), nullptr},
    {"CTSCOSFY", KEY_NUMBER, NUM(CorrCoeff[0]), nullptr},
    {"CTSCALFY", KEY_NUMBER, NUM(CorrCoeff[1]), nullptr},
    {"CTSCARFY", KEY_NUMBER, NUM(CorrCoeff[2]), nullptr},
    {"CTSCOSMZ", KEY_NUMBER, NUM(CorrCoeff[3]), nullptr},
    {"CTSCALMZ", KEY_NUMBER, NUM(CorrCoeff[4]), nullptr},
    {"CTSCARMZ", KEY_NUMBER, NUM(CorrCoeff[5]), nullptr},
    {"OVALLDIA", KEY_NUMBER, NUM(OverallDiam), "Tyre diameter"},
    {"KROLRAD", KEY_NUMBER, NUM(RollRadius), "Tyre rolling radius"},
    {"NOMWIDTH", KEY_NUMBER, NUM(NomWidth), "Tyre width"},
    {"ASPRATIO", KEY_NUMBER, NUM(AspectRatio), "Tyre thickness/width ratio"},
    {"ITFYVMY", KEY_NUMBER, NUM(MuFy), "FY: friction coefficient"},
    {"ITFXAVMY", KEY_NUMBER, NUM(MuFxAccel), "FX: friction coeff. (accel)"},
    {"ITFXDVMY", KEY_NUMBER, NUM(MuFxDecel), "FY: friction coeff. (decel.)"},
    {"ITMZVMY", KEY_NUMBER, NUM(MuMz), "MZ: friction coefficient"},
    {"ITVS", KEY_NUMBER, NUM(VertStiff), "Vertical tyre stiffness"},
    {"ITVD", KEY_NUMBER, NUM(VertDamp), "Vertical tyre damping"},
    {"ITRLLO", KEY_NUMBER, NUM(RelaxLenLong), "Relax. length longitudinal"},
    {"ITRLLA", KEY_NUMBER, NUM(RelaxLenLat), "Relax. length lateral"},
    {"ITSSCLO", KEY_NUMBER, NUM(SlipCoeffLong), "Lon.slip coefficient for vx=0"},
    {"ITSSCLA", KEY_NUMBER, NUM(SlipCoeffLat), "Lat.slip coefficient for vx=0"},
    {"ITRORETL", KEY_NUMBER, NUM(RollResist), "roll resistance: torque/load"},
    {"ITTIROMY", KEY_NUMBER, NUM(MuMeas), "Friction coefficient tyre/road"},
    {"ITLFYTZ", KEY_NUMBER, NUM(LeverFyMz), "Length for additional MZ=l*Fy"},
    {"ITLDCL", KEY_NUMBER, NUM(LoadScale[0]), "FX: load SplineCorr.Factor"},
    {"ITLDCS", KEY_NUMBER, NUM(LoadScale[1]), "FY: load SplineCorr.Factor"},
    {"ITLDCTZ", KEY_NUMBER, NUM(LoadScale[2]), "MZ: load SplineCorr.Factor"},
    {"ITLDCTX", KEY_NUMBER, NUM(LoadScale[3]), "MX: load SplineCorr.Factor"},
    {"ITSPCL", KEY_NUMBER, NUM(SlipScale[0]), "FX: slip SplineCorr.Factor"},
    {"ITSPCS", KEY_NUMBER, NUM(SlipScale[1]), "FY: slip SplineCorr.Factor"},
    {"ITSPCTZ", KEY_NUMBER, NUM(SlipScale[2]), "MZ: slip SplineCorr.Factor"},
    {"ITSPCTX", KEY_NUMBER, NUM(SlipScale[3]), "MX: slip SplineCorr.Factor"},
    {"ITIACL", KEY_NUMBER, NUM(ThirdScale[0]), "FX: inclangle SplineCorr.Fact."},
    {"ITIACS", KEY_NUMBER, NUM(ThirdScale[1]), "FY: inclangle SplineCorr.Fact."},
    {"ITIACTZ", KEY_NUMBER, NUM(ThirdScale[2]), "MZ: inclangle SplineCorr.Fact."},
    {"ITIACTX", KEY_NUMBER, NUM(ThirdScale[3]), "MX: inclangle SplineCorr.Fact."},
    {"ITFITFIL", KEY_TEXT, TXT(FitFileName), "Filename of generated tyre"},
    {"NOMDIAME", KEY_NUMBER, NUM(NomDiam), "nominal diameter of tyre"},
    {"RIMDIAM", KEY_NUMBER, NUM(RimDiam), "nominal rim diameter"},
    {"RIMWIDTH", KEY_NUMBER, NUM(RimWidth), "rim width"},
    {"INFLPRES", KEY_NUMBER, NUM(InflPress), "inflation pressure"},
    {"INTYTEMP", KEY_NUMBER, NUM(TyreTemp), "internal tyre air temperature"},
    {"AMBITEMP", KEY_NUMBER, NUM(AmbTemp), "ambient temperature"},
    {"IDENTITY", KEY_TEXT, TXT(Identity), "tyre identity"},
    {"PARTNUM", KEY_TEXT, TXT(PartNum), "tyre part number"},
};

#undef NUM
#undef TXT

// Order of the printed lines, which differs from Keys: here the load, slip and inclination factors
// are grouped by force. Each name must be in Keys as a number or text with a comment, because
// TireParamsWrite uses the findKey result unchecked.
constexpr const char* WriteOrder[] = {
    "OVALLDIA", "KROLRAD", "NOMWIDTH", "ASPRATIO", "ITFYVMY", "ITFXAVMY", "ITFXDVMY", "ITMZVMY",
    "ITVS", "ITVD", "ITRLLO", "ITRLLA", "ITSSCLO", "ITSSCLA", "ITRORETL", "ITTIROMY", "ITLFYTZ",
    "ITLDCL", "ITSPCL", "ITIACL", "ITLDCS", "ITSPCS", "ITIACS", "ITLDCTZ", "ITSPCTZ", "ITIACTZ",
    "ITLDCTX", "ITSPCTX", "ITIACTX", "ITFITFIL", "NOMDIAME", "RIMDIAM", "RIMWIDTH", "INFLPRES",
    "INTYTEMP", "AMBITEMP", "IDENTITY", "PARTNUM",
};

// Starts with '!', as no key does, so a ruler that gets into the line list of TireParamsRead
// matches nothing and is skipped.
const char* const Ruler = "!---------!-----------------------------!---------!---------!---------!";

const tKey* findKey(const char* key)
{
    for (const tKey& k : Keys)
        if (strCaseCmp(key, k.key) == 0)
            return &k;
    // Null is an ordinary result: TireParamsRead passes over lines whose key is unknown.
    return nullptr;
}

// Returns a malloc copy that the caller owns and releases with free. Running out of memory ends
// the program, so callers need no null check.
char* heapText(const char* s)
{
    const size_t n = std::strlen(s);
    auto* c = static_cast<char*>(std::malloc(n + 1));
    if (c == nullptr)
        std::abort();
    std::memcpy(c, s, n + 1);
    return c;
}

// Frees the old text before copying the new one, so s must not point into *field.
void setText(char** field, const char* s)
{
    std::free(*field);
    *field = heapText(s);
}

/* The fields of a parameter line; those the line does not reach are empty. */
struct tParamLine {
    char key[16];
    char unit[16];
    char value[16];
    char factor[16];
};

tParamLine splitParamLine(const char* line, int len)
{
    // Zero filling makes the fields beyond the end of the line empty strings. The length tests
    // also keep the offsets inside the line: with 55 characters, unit and value are copied and
    // factor stays empty.
    tParamLine f{};
    strFieldCopy(f.key, line, 8);
    if (len > 40)
        strFieldCopy(f.unit, line + 40, 10);
    if (len > 50)
        strFieldCopy(f.value, line + 50, 10);
    if (len > 60)
        strFieldCopy(f.factor, line + 60, 10);
    return f;
}

void freeContour(tTireParams* p)
{
    std::free(p->ContourY);
    std::free(p->ContourZ);
    std::free(p->ContourAngle);
    // Clearing the pointers and the count lets this run again on the same record, as happens when
    // a rejected contour is later replaced or the record is freed.
    p->ContourY = p->ContourZ = p->ContourAngle = nullptr;
    p->nContour = 0;
}

// Replaces a former contour by three zeroed arrays of equal length n. n must be at least 1, since
// calloc may return null for size zero and that would abort here.
void allocContour(tTireParams* p, int n)
{
    freeContour(p);
    p->ContourY = static_cast<double*>(std::calloc(static_cast<size_t>(n), sizeof(double)));
    p->ContourZ = static_cast<double*>(std::calloc(static_cast<size_t>(n), sizeof(double)));
    p->ContourAngle = static_cast<double*>(std::calloc(static_cast<size_t>(n), sizeof(double)));
    if (p->ContourY == nullptr || p->ContourZ == nullptr || p->ContourAngle == nullptr)
        std::abort();
    p->nContour = n;
}

/* First two words of a point line. */
void pointWords(const char* line, char* w1, char* w2)
{
    const int len = static_cast<int>(std::strlen(line));
    // The result serves as the offset at which the search for the second word goes on; at zero or
    // below, w2 stays empty.
    const int pos = strNextWord(w1, line, len);
    w2[0] = '\0';
    if (pos > 0)
        strNextWord(w2, line + pos, len - pos);
}

/* The tyre cross-section contour of the key line i and its n point lines. */
void readContour(const tLineList* lines, int i, int n, const tParamLine& head, tTireParams* p)
{
    // On a contour key line the columns shift their meaning: the unit column holds the unit of the
    // first coordinate, the value column that of the second, and the factor applies to the second
    // only.
    const char* unitY = head.unit;   /* UnitX */
    const char* unitZ = head.value;  /* UnitY */
    const char* factorZ = head.factor;
    std::string w1, w2;

    // A single point line does not give a point but the half width and height of an ellipse, from
    // which the contour is generated.
    if (n == 1) {
        const char* line = lines->lines[i + 1];
        // A word cannot be longer than its line, so line length plus terminator is enough for
        // either buffer.
        w1.assign(std::strlen(line) + 1, '\0');
        w2.assign(std::strlen(line) + 1, '\0');
        pointWords(line, w1.data(), w2.data());
        const double e = tydexParamValue(unitY, w1.c_str(), "");
        const double f = std::fabs(tydexParamValue(unitZ, w2.c_str(), factorZ));
        p->EllipseHalfWidth = std::fabs(e);
        p->EllipseHeight = f;
        // Written as negated comparisons so that NaN is turned away along with zero; the division
        // by e * e below needs this.
        if (!(std::fabs(e) > 0) || !(f > 0)) {
            freeContour(p);
            return;
        }
        const int np = 100;
        const double R = p->OverallDiam / 2;
        allocContour(p, np);
        for (int k = 0; k < np; k++) {
            // Equal steps in y from the centre to the edge. With e = 0.1, f = 0.05 and OverallDiam
            // 0.58, z goes from -0.29 at y = 0 to -0.24 at y = 0.1.
            const double y = k * std::fabs(e) / (np - 1);
            p->ContourY[k] = y;
            // The last point is set directly, because rounding in y could make the root's argument
            // slightly negative and yield NaN.
            p->ContourZ[k] = k == np - 1 ? -(R - f) : -(R - f + f * std::sqrt(1 - y * y / (e * e)));
            p->ContourAngle[k] =
                k == 0 ? 0 : std::atan2(p->ContourZ[k] - p->ContourZ[k - 1], y - p->ContourY[k - 1]);
        }
        return;
    }

    allocContour(p, n);
    // Zero ellipse sizes tell TireParamsWrite to print the points themselves instead of the one
    // ellipse line.
    p->EllipseHalfWidth = p->EllipseHeight = 0;
    for (int k = 0; k < n; k++) {
        const char* line = lines->lines[i + 1 + k];
        w1.assign(std::strlen(line) + 1, '\0');
        w2.assign(std::strlen(line) + 1, '\0');
        pointWords(line, w1.data(), w2.data());
        // Signs in the file do not matter: y is stored as non-negative and z as non-positive.
        const double y = std::fabs(tydexParamValue(unitY, w1.c_str(), ""));
        const double z = -std::fabs(tydexParamValue(unitZ, w2.c_str(), factorZ));
        p->ContourY[k] = y;
        p->ContourZ[k] = z;
        if (k == 0) {
            p->ContourAngle[0] = 0;
            if (y != 0) {
                tireReport(TIRE_MSG_ERROR, "Parameter '%s': first x value must be zero\n", head.key);
                freeContour(p);
                return;
            }
            continue;
        }
        // Angle of the chord from the previous point. atan2 also copes with a vertical flank,
        // where both y are equal and a quotient would divide by zero.
        p->ContourAngle[k] = std::atan2(z - p->ContourZ[k - 1], y - p->ContourY[k - 1]);
        // Each chord must be steeper than the one before, starting from 0. Points (0, 0.29),
        // (0.05, 0.288), (0.08, 0.28) give about 0.04 and 0.26 and pass; a repeated point or three
        // points in a straight line discard the whole contour.
        if (!(p->ContourAngle[k] > p->ContourAngle[k - 1])) {
            tireReport(TIRE_MSG_ERROR,
                       "Parameter '%s': gradient must be extremely monotonic increasing\n", head.key);
            freeContour(p);
            return;
        }
    }
}

} // namespace

tTireParams* TireParamsNew(const char* fname)
{
    // calloc leaves the contour pointers null and the counts zero, which freeContour and
    // TireParamsWrite rely on. Failure here returns null, whereas failure in heapText aborts.
    auto* p = static_cast<tTireParams*>(std::calloc(1, sizeof(tTireParams)));
    if (p == nullptr)
        return nullptr;
    p->CorrSwitch = 0;
    p->CorrCurvFactor = -0.526;
    p->CorrFzMax = 10000;
    const double coeff[6] = {0.08604, -0.1337, 0.5388, 0.04702, -0.02545, 0.8787};
    std::copy(coeff, coeff + 6, p->CorrCoeff);
    p->OverallDiam = 0.58;
    p->RollRadius = 0.30704;
    p->NomWidth = 0.2;
    p->AspectRatio = 0.6;
    p->MuFy = p->MuFxAccel = p->MuFxDecel = 0.9;
    p->MuMz = -0.1;
    p->VertStiff = 200000;
    p->VertDamp = 1000;
    p->RelaxLenLong = 0.05;
    p->RelaxLenLat = 0.5;
    p->SlipCoeffLong = 0.01;
    p->SlipCoeffLat = 0.2;
    p->RollResist = 0;
    p->MuMeas = 1.0;
    p->LeverFyMz = 0;
    std::fill(p->LoadScale, p->LoadScale + 4, 0.25);
    std::fill(p->SlipScale, p->SlipScale + 4, 1.0);
    std::fill(p->ThirdScale, p->ThirdScale + 4, 0.75);
    // A null fname counts as empty and gives the name ".it".
    p->FitFileName = heapText((std::string(fname != nullptr ? fname : "") + ".it").c_str());
    p->NomDiam = 0.6464;
    p->RimDiam = 0.4064;
    p->RimWidth = 0.18415;
    p->InflPress = 200000;
    p->TyreTemp = 293.15;
    p->AmbTemp = 293.15;
    p->Identity = heapText("NOTAVAIL");
    p->PartNum = heapText("NOTAVAIL");
    return p;
}

// Applies the lines in order, so a repeated key takes its last value and an absent key keeps what
// the record already holds.
void TireParamsRead(const tLineList* lines, tTireParams* p)
{
    if (lines == nullptr || p == nullptr)
        return;
    for (int i = 0; i < lines->count; i++) {
        const char* line = lines->lines[i];
        const int len = static_cast<int>(std::strlen(line));
        const tParamLine f = splitParamLine(line, len);
        const tKey* k = findKey(f.key);
        if (k == nullptr) {
            // This key has no field in the record; its value goes to rho_input, outside p.
            if (strCaseCmp(f.key, "ITSRHO") == 0)
                rho_input = tydexParamValue(f.unit, f.value, f.factor);
            continue;
        }
        switch (k->kind) {
        case KEY_SWITCH:
            // Any other value leaves the switch as it is.
            if (strCaseCmp(f.value, "YES") == 0)
                p->CorrSwitch = 1;
            break;
        case KEY_TEXT:
            // Text runs from column 51 to the end of the line, not just over the ten value
            // columns, so long file names survive. Outer blanks are dropped, and a text of blanks
            // only is stored as empty.
            if (len >= 50) {
                std::string t(line + 50);
                const size_t a = t.find_first_not_of(' ');
                const size_t b = t.find_last_not_of(' ');
                setText(k->text(*p), a == std::string::npos ? "" : t.substr(a, b - a + 1).c_str());
            }
            break;
        case KEY_NUMBER: {
            double v = tydexParamValue(f.unit, f.value, f.factor);
            // Keeps this coefficient above zero; 1e-5 is also the smallest step that the writer's
            // five decimals can show, so a 0 comes back as 0.00001.
            if (strCaseCmp(k->key, "ITTIROMY") == 0)
                v = std::max(v, 1e-5);
            *k->num(*p) = v;
            break;
        }
        }
    }
    if (lines->count < 1)
        return;
    /* Dimensions the section left out follow from the others. */
    if (p->NomDiam <= 0)
        p->NomDiam = 2 * p->AspectRatio * p->NomWidth + 0.4064;
    if (p->RimDiam <= 0)
        p->RimDiam = p->NomDiam - 2 * p->AspectRatio * p->NomWidth;
    if (p->RollRadius <= 0)
        p->RollRadius = 0.95 * 0.5 * p->NomDiam;
}

void TireParamsRead2D(const tLineList* lines, tTireParams* p)
{
    if (lines == nullptr || p == nullptr)
        return;
    for (int i = 0; i < lines->count; i++) {
        const char* line = lines->lines[i];
        const tParamLine head = splitParamLine(line, static_cast<int>(std::strlen(line)));
        if (strCaseCmp(head.key, "ITCRSCYZ") != 0)
            continue;
        int n = 0;
        // Point lines are recognised by a blank in column 1; the first other line, an empty one
        // included, ends the block.
        while (i + 1 + n < lines->count && lines->lines[i + 1 + n][0] == ' ')
            n++;
        if (n == 0) {
            tireReport(TIRE_MSG_ERROR, "Parameter '%s': no points found\n", head.key);
            continue;
        }
        readContour(lines, i, n, head, p);
        // Set even if readContour discarded the points, since it depends only on the two
        // dimensions. The defaults give 0.30704 / 0.29, about 1.059.
        p->RadiusRatio = p->RollRadius / (0.5 * p->OverallDiam);
    }
}

void TireParamsWrite(FILE* fp, const tTireParams* p)
{
    std::fprintf(fp, "\n**MODELPARAMETERS\n%s\n", Ruler);
    std::fprintf(fp, "! Key     !   Comment                   !  Unit   !  value  ! factor  !\n");
    std::fprintf(fp, "%s\n", Ruler);
    // The accessors in Keys take a non-const record; the cast serves to call them, and the fields
    // are only read.
    auto& rec = const_cast<tTireParams&>(*p);
    for (const char* key : WriteOrder) {
        const tKey* k = findKey(key);
        // Key and comment fill exactly 50 columns, which puts the value at column 51. A comment of
        // more than 30 characters would run into the unit columns, which must stay blank because
        // the values are SI.
        std::fprintf(fp, "%-10s%-40s", k->key, k->comment);
        if (k->kind == KEY_TEXT) {
            const char* t = *k->text(rec);
            std::fprintf(fp, "%s \n", t != nullptr ? t : "");
        } else if (k->num(rec) == &rec.VertStiff || k->num(rec) == &rec.VertDamp
                   || k->num(rec) == &rec.InflPress) {
            // One decimal keeps large values within ten columns: 200000 with five decimals takes
            // 12 characters and would spill into the factor columns.
            std::fprintf(fp, "%10.1f\n", *k->num(rec));
        } else {
            std::fprintf(fp, "%10.5f\n", *k->num(rec));
        }
    }
    if (p->nContour == 0)
        return;
    std::fprintf(fp, "\n**MODELPARAMETERS2D\n%s\n", Ruler);
    std::fprintf(fp, "! Key     !   Comment                   !  UnitX  !  UnitY  ! factorY !\n");
    std::fprintf(fp, "%s\nITCRSCYZ   tyre cross section YZ table\n", Ruler);
    if (p->EllipseHalfWidth != 0 || p->EllipseHeight != 0) {
        // The leading blanks mark this as a point line for TireParamsRead2D. Only the two sizes
        // are written, and reading generates the contour again from them and OverallDiam.
        std::fprintf(fp, "   %10.5f  %10.5f\n", p->EllipseHalfWidth, p->EllipseHeight);
        return;
    }
    for (int k = 0; k < p->nContour; k++)
        std::fprintf(fp, "   %10.5f  %10.5f\n", p->ContourY[k], p->ContourZ[k]);
}

void TireParamsFree(tTireParams* p)
{
    if (p == nullptr)
        return;
    // The owned blocks go first, because their pointers are in the record that is freed last.
    std::free(p->FitFileName);
    std::free(p->Identity);
    std::free(p->PartNum);
    freeContour(p);
    std::free(p);
}
