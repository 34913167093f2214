/*
 * FMU catalogue: turns an FMU imported into the project's "Plugins" folder into a kind of a model
 * class. An entry is made on the first lookup of its kind, revalidated on the first lookup of each
 * later test run by the times of its description and pluginfo (not of its library), and replaced
 * when either changed. The entry keeps the pluginfo, the parsed description with its classified
 * variables, the OSMP connection and, while instances live, the loaded library.
 *
 * The model description and the pluginfo come from outside: every attribute is checked before
 * use, and each refusal names the file and the variable.
 *
 * Threads: the lookups run in the test-run start thread (model New), one at a time; FMU_Cleanup
 * in the main thread at program end.
 */
#include "fmu/fmuInt.h"

#include <mxml.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/Log.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "params/StrVec.h"
#include "platform/Platform.h"

namespace {

/* The platform folder and library suffix of the FMI binaries of this platform. */
constexpr const char* FMU_PLATFORM = "linux64";
constexpr const char* FMU_LIBSUFFIX = ".so";
// Room reserved by fmucat_init, so that the first nine entries are added without the vector
// growing. It is a starting size, not a limit: a tenth entry makes the vector reallocate.
enum { CAT_CAP0 = 9 };

// Owns its entries. The vector holds pointers, so growing it or moving its slots leaves the
// entries where they are, and a tFMU_Descr* given to a caller stays valid until fmucat_get_entry
// replaces the entry or fmucat_init or fmucat_cleanup frees it. The order of the slots means
// nothing, because lookups compare class and name.
std::vector<tFMU_Descr*> catalogue;

// strdup that passes a null on, for an optional attribute such as the unit: absent stays null
// instead of crashing in strdup. The caller owns the copy.
char* dup(const char* s)
{
    return s ? strdup(s) : nullptr;
}

std::string projectPath(const std::string& rel)
{
    return EnvUtils_PathJoin(2, SimCore.Dir.Project, rel.c_str());
}

/* The number of slashes after "file:" that FMU.LocationFormat gives this FMU (3 without a line). */
int locationSlashes(const char* name)
{
    // Each line is a name, blanks or tabs, then a number; lines starting with '#' are skipped. For
    // the FMU "Car", the line "Car 1" gives 1.
    const char* const* lines = fmu_location_formats();
    if (!lines)
        return 3;
    const size_t n = std::strlen(name);
    for (; *lines; lines++) {
        const char* l = *lines;
        if (l[0] == '#')
            continue;
        size_t w = std::strcspn(l, " \t");
        // The length is compared before the text, so that "Car" does not take the line "CarX 2":
        // there w is 4 and n is 3.
        if (w != n || std::strncmp(l, name, n) != 0)
            continue;
        char* end = nullptr;
        long v = std::strtol(l + w, &end, 10);
        if (end != l + w && v >= 1 && v <= 3)
            return (int)v;
        // The first line with the FMU's name decides. If its number is missing or outside 1 to 3,
        // the default holds and later lines with the same name are not tried.
        return 3;
    }
    return 3;
}

/* What a user runs to import an FMU: named in the messages of a missing archive or folder. */
constexpr const char* ImportHint = "scripts/import-fmu <file.fmu> <project dir>";

/* The time of a file that must exist: 0 after the message. */
int64_t fileTime(const char* fmuName, const std::string& path)
{
    if (!EnvUtils_IsFile(path.c_str())) {
        LogErrF(EC_Init, "FMU '%s': File '%s' missing, please (re-)import FMU with %s", fmuName, path.c_str(),
                ImportHint);
        return 0;
    }
    // errno is cleared first so that a value left by an earlier call is not reported as the
    // reason. If the call returns 0 without setting errno, the message falls back to EIO. Since 0
    // marks failure, a file whose time really is 0 is refused too.
    errno = 0;
    int64_t t = EnvUtils_FileModTime(path.c_str());
    if (t == 0)
        LogErrF(EC_Init, "%s: %s\n", path.c_str(), strerror(errno ? errno : EIO));
    return t;
}

/* ---- model description ---- */

/* The child element of that name (direct children only). */
mxml_node_t* child(mxml_node_t* node, const char* name)
{
    return node ? mxmlFindElement(node, node, name, nullptr, nullptr, MXML_DESCEND_FIRST) : nullptr;
}

/* "a/b/c" below node, one level per part. */
mxml_node_t* path(mxml_node_t* node, const char* p)
{
    std::string s(p);
    size_t pos = 0;
    // Each round cuts one part out of the text and steps down one level. For
    // "VendorAnnotations/Tool", the first slash is at 17, so the next part starts at 18; the
    // second round finds no further slash and ends the loop. A part that is not found makes node
    // null, which ends the loop and is the result.
    while (node && pos <= s.size()) {
        size_t slash = s.find('/', pos);
        std::string part = s.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        node = child(node, part.c_str());
        if (slash == std::string::npos)
            break;
        pos = slash + 1;
    }
    return node;
}

// One row of the tables that turn an attribute's word into the number kept in tFMU_ScalarVar. The
// numbers are compared with the FMU1_ and FMU2_ constants further down, so a table and its
// constants have to change together.
struct Code {
    const char* word;
    int code;
};
constexpr Code Var1[] = {{"constant", 1}, {"parameter", 2}, {"discrete", 3}, {"continuous", 4}};
constexpr Code Caus1[] = {{"input", 1}, {"output", 2}, {"internal", 3}, {"none", 4}};
// The FMI 2.0 numbers go on where those of FMI 1.0 end, so the same word gives different codes:
// "discrete" is 3 in a 1.0 description and 8 in a 2.0 one. Code 0 is not used in any of these
// tables, which keeps it apart from a field that was not set.
constexpr Code Var2[] = {{"constant", 5}, {"fixed", 6}, {"tunable", 7}, {"discrete", 8}, {"continuous", 9}};
constexpr Code Caus2[] = {{"parameter", 5}, {"calculatedParameter", 6}, {"input", 7},
                          {"output", 8},    {"local", 9},               {"independent", 10}};
constexpr Code Init2[] = {{"exact", 1}, {"approx", 2}, {"calculated", 3}};

// Takes the table by reference so that its length N comes from the type and no end row is needed.
// The comparison is exact, case included. Codes start at 1, so -1 can't be mistaken for a word
// that was found.
template <size_t N>
int lookupCode(const Code (&tab)[N], const char* word)
{
    for (const Code& c : tab)
        if (std::strcmp(c.word, word) == 0)
            return c.code;
    return -1;
}

bool fixedOrTunable(int v)
{
    return v == FMU2_Var_Fixed || v == FMU2_Var_Tunable;
}
bool discOrCont(int v)
{
    return v == FMU2_Var_Discrete || v == FMU2_Var_Continuous;
}

// The causality and variability pairs accepted for FMI 2.0. An output may be constant, discrete or
// continuous, but not fixed or tunable; a local variable may have any variability. readVar calls
// this before it handles initial, because defaultInitial and validInitial count on a valid pair.
bool validCombination(int caus, int var)
{
    switch (caus) {
    case FMU2_Caus_Parameter:
    case FMU2_Caus_CalcParam: return fixedOrTunable(var);
    case FMU2_Caus_Input: return discOrCont(var);
    case FMU2_Caus_Output: return !fixedOrTunable(var);
    case FMU2_Caus_Independent: return var == FMU2_Var_Continuous;
    default: return true;
    }
}

/* The FMI 2.0 default of initial. */
int defaultInitial(int caus, int var)
{
    // For each pair that validCombination accepts, the value chosen here also passes validInitial,
    // so leaving out the attribute is not an error. Example: a continuous output gets calculated,
    // a fixed parameter gets exact, and an input gets none.
    const bool outLocal = caus == FMU2_Caus_Output || caus == FMU2_Caus_Local;
    if ((outLocal && var == FMU2_Var_Constant) || (caus == FMU2_Caus_Parameter && fixedOrTunable(var)))
        return FMU2_Init_Exact;
    if ((caus == FMU2_Caus_CalcParam || caus == FMU2_Caus_Local) && fixedOrTunable(var))
        return FMU2_Init_Calculated;
    if (outLocal && discOrCont(var))
        return FMU2_Init_Calculated;
    return FMU2_Init_None;
}

// Tells whether initial fits the pair of causality and variability. An input or independent
// variable must not carry the attribute at all, since each of its three words gives a code other
// than none. With a pair accepted by validCombination, one of the cases above the last return
// applies.
bool validInitial(int caus, int var, int init)
{
    const bool outLocal = caus == FMU2_Caus_Output || caus == FMU2_Caus_Local;
    if (caus == FMU2_Caus_Parameter || (outLocal && var == FMU2_Var_Constant))
        return init == FMU2_Init_Exact;
    if (caus == FMU2_Caus_CalcParam || (caus == FMU2_Caus_Local && fixedOrTunable(var)))
        return init == FMU2_Init_Approx || init == FMU2_Init_Calculated;
    if (outLocal && discOrCont(var))
        return init != FMU2_Init_None;
    if (caus == FMU2_Caus_Input || caus == FMU2_Caus_Independent)
        return init == FMU2_Init_None;
    return true;
}

// Sorts an FMI 2.0 variable into the group that says how it is used. A variable that gives neither
// variability, causality nor initial is continuous, local and calculated; it matches no case and
// ends as FMUVar_Ignored. A local discrete or continuous variable with initial exact lands in the
// same group as a fixed parameter.
unsigned group2(int caus, int var, int init)
{
    if (caus == FMU2_Caus_Local && var != FMU2_Var_Constant && init == FMU2_Init_Approx)
        return FMUVar_PreInit;
    if ((caus == FMU2_Caus_Parameter && var == FMU2_Var_Fixed && init == FMU2_Init_Exact) ||
        (caus == FMU2_Caus_Local && discOrCont(var) && init == FMU2_Init_Exact))
        return FMUVar_Fixed;
    if (caus == FMU2_Caus_Parameter && var == FMU2_Var_Tunable && init == FMU2_Init_Exact)
        return FMUVar_Tunable;
    if (caus == FMU2_Caus_CalcParam && fixedOrTunable(var) &&
        (init == FMU2_Init_Approx || init == FMU2_Init_Calculated))
        return FMUVar_CalcParam;
    if (caus == FMU2_Caus_Input && discOrCont(var))
        return FMUVar_Input;
    if (caus == FMU2_Caus_Output && (discOrCont(var) || (var == FMU2_Var_Constant && init == FMU2_Init_Exact)))
        return FMUVar_Output;
    return FMUVar_Ignored;
}

// The FMI 1.0 counterpart of group2. There is no initial in that version, so causality decides,
// and variability matters just for internal variables: an internal parameter can be set before
// initialization, the other internal ones are ignored.
unsigned group1(int caus, int var)
{
    if (caus == FMU1_Caus_Input)
        return FMUVar_Input;
    if (caus == FMU1_Caus_Output)
        return FMUVar_Output;
    if (caus == FMU1_Caus_Internal && var == FMU1_Var_Parameter)
        return FMUVar_PreInit;
    return FMUVar_Ignored;
}

// Frees the texts of the first n variables and then the array. It also serves an array that
// readVar filled in part: the array comes from calloc, so a text not reached yet is null and free
// ignores it.
void freeVars(tFMU_ScalarVar* v, int n)
{
    for (int i = 0; i < n; i++) {
        free(v[i].Name);
        free(v[i].Unit);
        free(v[i].StartText);
    }
    free(v);
}

/* One ScalarVariable into *v: 0, or -1 after the message. */
int readVar(tFMU_ScalarVar* v, mxml_node_t* sv, const char* dpath, bool fmi2)
{
    const char* name = mxmlElementGetAttr(sv, "name");
    if (!name) {
        LogErrF(EC_Init, "%s: Missing attribute '%s'", dpath, "name");
        return -1;
    }
    // The variable owns copies of its texts. On a later error they stay in *v, and the caller
    // frees them with freeVars, counting this variable in.
    v->Name = strdup(name);
    const std::string pfx = std::string(dpath) + ", ScalarVariable '" + name + "'";
    const char* vr = mxmlElementGetAttr(sv, "valueReference");
    if (!vr) {
        LogErrF(EC_Init, "%s: Missing attribute '%s'", pfx.c_str(), "valueReference");
        return -1;
    }
    /* the reference addresses the FMU's variables: a text that is no number would silently be 0 */
    char* end = nullptr;
    errno = 0;
    unsigned long ref = std::strtoul(vr, &end, 10);
    // Refuses an empty text, a rest after the number ("12a"), an overflow, a value above 32 bits
    // (4294967296) and a leading minus. The minus needs its own test because strtoul accepts it
    // and returns the negated value as a large unsigned number.
    if (end == vr || *end != '\0' || errno != 0 || ref > 0xffffffffUL || vr[0] == '-') {
        LogErrF(EC_Init, "%s: Invalid valueReference '%s'", pfx.c_str(), vr);
        return -1;
    }
    v->ValueRef = (uint32_t)ref;

    const char* var = mxmlElementGetAttr(sv, "variability");
    const char* caus = mxmlElementGetAttr(sv, "causality");
    if (fmi2) {
        // An absent attribute takes the default of its FMI version, which is not negative. A
        // negative code below therefore means that the attribute was there with an unknown word,
        // and the message can print var or caus without a null test.
        v->Variability = var ? lookupCode(Var2, var) : FMU2_Var_Continuous;
        v->Causality = caus ? lookupCode(Caus2, caus) : FMU2_Caus_Local;
    } else {
        v->Variability = var ? lookupCode(Var1, var) : FMU1_Var_Continuous;
        v->Causality = caus ? lookupCode(Caus1, caus) : FMU1_Caus_Internal;
    }
    if (v->Variability < 0) {
        LogErrF(EC_Init, "%s: Invalid variability '%s'", pfx.c_str(), var);
        return -1;
    }
    if (v->Causality < 0) {
        LogErrF(EC_Init, "%s: Invalid causality '%s'", pfx.c_str(), caus);
        return -1;
    }
    if (!fmi2) {
        v->Group = group1(v->Causality, v->Variability);
    } else {
        if (!validCombination(v->Causality, v->Variability)) {
            LogErrF(EC_Init, "ScalarVariable '%s' has invalid combination of causality and variability\n", name);
            return -1;
        }
        // An initial given in the file is looked up and then has to pass the same test as the
        // default. The test must follow the combination check above, which keeps pairs such as a
        // fixed output away from it.
        const char* init = mxmlElementGetAttr(sv, "initial");
        if (init) {
            v->Initial = lookupCode(Init2, init);
            if (v->Initial < 0) {
                LogErrF(EC_Init, "%s: Invalid initial '%s'", pfx.c_str(), init);
                return -1;
            }
        } else {
            v->Initial = defaultInitial(v->Causality, v->Variability);
        }
        if (!validInitial(v->Causality, v->Variability, v->Initial)) {
            LogErrF(EC_Init, "ScalarVariable '%s' has invalid 'initial' value\n", name);
            return -1;
        }
        v->Group = group2(v->Causality, v->Variability, v->Initial);
    }

    // The position gives v->Type: Real becomes 1 and Enumeration 5. The order therefore has to
    // follow the FMUT_ constants used in the switch below. The loop stops at the first type
    // element found.
    static constexpr const char* TypeNames[] = {"Real", "Integer", "Boolean", "String", "Enumeration"};
    mxml_node_t* te = nullptr;
    for (int t = 0; t < 5 && !te; t++) {
        te = child(sv, TypeNames[t]);
        if (te)
            v->Type = t + 1;
    }
    if (!te) {
        LogErrF(EC_Init, "%s: Unknown/missing type element", pfx.c_str());
        return -1;
    }
    // A start value goes to Start as a number, or to StartText for a String. Numbers are read
    // leniently: a text without digits gives 0. For a Boolean, "true" and "1" give 1, while
    // "false" and "0" give 0. HasStart tells a start value of 0 from none at all.
    if (const char* start = mxmlElementGetAttr(te, "start")) {
        v->HasStart = 1;
        switch (v->Type) {
        case FMUT_Real: v->Start = std::atof(start); break;
        case FMUT_Integer:
        case FMUT_Enum: v->Start = std::atoi(start); break;
        case FMUT_Boolean: v->Start = std::strstr(start, "true") ? 1 : (std::atoi(start) != 0); break;
        default: v->StartText = strdup(start); break;
        }
    }
    // FMI 2.0 demands a start value for inputs and for initial exact or approx. An FMI 1.0
    // description is not held to this, so users of its variables have to look at HasStart.
    if (fmi2 && !v->HasStart &&
        (v->Causality == FMU2_Caus_Input || v->Initial == FMU2_Init_Exact || v->Initial == FMU2_Init_Approx)) {
        LogErrF(EC_Init, "%s: Missing start value", pfx.c_str());
        return -1;
    }
    if (fmi2 && v->Type == FMUT_Real)
        v->Unit = dup(mxmlElementGetAttr(te, "unit"));
    return 0;
}

bool startsWith(const char* s, const char* p)
{
    return std::strncmp(s, p, std::strlen(p)) == 0;
}
bool endsWith(const std::string& s, const char* e)
{
    const size_t n = std::strlen(e);
    return s.size() >= n && s.compare(s.size() - n, n, e) == 0;
}

// Finds the first variable with exactly this name whose group passes inGroup, or null. A variable
// of that name in another group counts as not found. The result points into e->Var and lives as
// long as the entry.
const tFMU_ScalarVar* findVar(const tFMU_Descr* e, const std::string& name, bool (*inGroup)(unsigned))
{
    for (int i = 0; i < e->nVar; i++)
        if (name == e->Var[i].Name && inGroup(e->Var[i].Group))
            return &e->Var[i];
    return nullptr;
}

/* The OSI sensor-model packaging checks and connections: 0, or -1 after the messages. */
int osmpChecks(tFMU_Descr* e, mxml_node_t* md)
{
    mxml_node_t* tool = path(md, "VendorAnnotations/Tool");
    // Returning 0 here and in the tests on name and namespace below means that the FMU is treated
    // as one without the OSMP extension and stays usable. From the osmp:osmp element on, the FMU
    // has declared itself as OSMP, and a failed check returns -1, which makes the whole FMU
    // unusable.
    if (!tool)
        return 0;
    const char* tname = mxmlElementGetAttr(tool, "name");
    if (!tname) {
        LogErrF(EC_Init, "%s: Missing attribute '%s'", e->DescrPath, "name");
        return 0;
    }
    if (std::strcmp(tname, "net.pmsf.osmp") != 0)
        return 0;
    const char* ns = mxmlElementGetAttr(tool, "xmlns:osmp");
    if (!ns) {
        LogErrF(EC_Init, "%s: Missing attribute '%s'", e->DescrPath, "xmlns:osmp");
        return 0;
    }
    if (std::strcmp(ns, "http://xsd.pmsf.net/OSISensorModelPackaging") != 0)
        return 0;
    const char* nm = e->Name;
    mxml_node_t* osmp = child(tool, "osmp:osmp");
    if (!osmp) {
        LogErrF(EC_Init, "FMU '%s': Missing element 'fmiModelDescription/VendorAnnotations/Tool/osmp:osmp'", nm);
        return -1;
    }
    const char* ver = mxmlElementGetAttr(osmp, "version");
    if (!ver) {
        LogErrF(EC_Init, "FMU '%s': Element 'osmp:osmp': Missing attribute 'version'", nm);
        return -1;
    }
    const char* osi = mxmlElementGetAttr(osmp, "osi-version");
    if (!osi) {
        LogErrF(EC_Init, "FMU '%s': Element 'osmp:osmp': Missing attribute 'osi-version'", nm);
        return -1;
    }
    // The two versions are accepted in fixed pairs: OSMP 0.3.0 with OSI 2.2.0, and OSMP 1.0.0 with
    // OSI 3.0.0. The texts are compared exactly, so "1.0.1" is refused.
    const bool v030 = std::strcmp(ver, "0.3.0") == 0, v100 = std::strcmp(ver, "1.0.0") == 0;
    if (v030 && std::strcmp(osi, "2.2.0") != 0) {
        LogErrF(EC_Init, "FMU '%s': FMU has to be conformant to osi version 2.2.0", nm);
        return -1;
    }
    if (v100 && std::strcmp(osi, "3.0.0") != 0) {
        LogErrF(EC_Init, "FMU '%s': FMU has to be conformant to osi version 3.0.0", nm);
        return -1;
    }
    if (!v030 && !v100) {
        LogErrF(EC_Init, "FMU '%s': FMU has to be conformant to osmp version 0.3.0 or 1.0.0", nm);
        return -1;
    }

    int rv = 0;
    // These count the groups found in the description. They are compared at the end with the
    // numbers connected through the pluginfo, so that an input or config group the user forgot to
    // connect is noticed.
    int nInGroups = 0, nCfgGroups = 0;
    for (int i = 0; i < e->nVar; i++) {
        const tFMU_ScalarVar& v = e->Var[i];
        const std::string n = v.Name;
        // OSMP passes a buffer as three integer variables: the low and high half of its address
        // and its size. Looking just at the names ending in ".base.lo" visits each such group
        // once.
        if (!endsWith(n, ".base.lo"))
            continue;
        const bool ft = v.Variability == FMU2_Var_Fixed || v.Variability == FMU2_Var_Tunable;
        const bool in = v.Group == FMUVar_Input && (startsWith(v.Name, "OSMPSensorDataIn") ||
                                                    startsWith(v.Name, "OSMPSensorViewIn"));
        const bool out = v.Group == FMUVar_Output && (startsWith(v.Name, "OSMPSensorDataOut") ||
                                                      startsWith(v.Name, "OSMPSensorViewOut"));
        const bool req = v.Group == FMUVar_PreInit && startsWith(v.Name, "OSMPSensorViewInConfigRequest");
        const bool cfg = ft && startsWith(v.Name, "OSMPSensorViewInConfig");
        if (in)
            nInGroups++;
        if (cfg)
            nCfgGroups++;
        if (!(in || out || req || cfg))
            continue;
        // For "OSMPSensorViewIn[1].base.lo" the prefix is "OSMPSensorViewIn[1]". The inner loop
        // then looks for the matching ".base.hi" and ".size", which have to be in the same
        // variable group as the ".base.lo".
        const std::string prefix = n.substr(0, n.size() - std::strlen(".base.lo"));
        bool hi = false, size = false;
        for (int j = 0; j < e->nVar; j++) {
            const tFMU_ScalarVar& w = e->Var[j];
            const std::string wn = w.Name;
            if (w.Group != v.Group || wn.find(prefix) == std::string::npos)
                continue;
            hi = hi || endsWith(wn, ".base.hi");
            size = size || endsWith(wn, ".size");
        }
        if (!hi)
            LogErrF(EC_Init, "FMU '%s': missing variable %s.base.hi", nm, prefix.c_str());
        if (!size)
            LogErrF(EC_Init, "FMU '%s': missing variable %s.size", nm, prefix.c_str());
        // The failure is noted and the loop goes on, so that one run reports the missing parts of
        // each buffer and not just the first. The function returns after the loop.
        if (!hi || !size)
            rv = -1;
    }
    if (rv != 0)
        return -1;

    // For OSMP 1.0.0, each sensor view input is checked against its configuration variables. The
    // second prefix test in the loop is needed because "OSMPSensorViewInConfig..." also starts
    // with "OSMPSensorViewIn".
    if (v100) {
        for (int i = 0; i < e->nVar; i++) {
            const tFMU_ScalarVar& v = e->Var[i];
            const std::string n = v.Name;
            if (v.Group != FMUVar_Input || !startsWith(v.Name, "OSMPSensorViewIn") || !endsWith(n, ".base.lo") ||
                startsWith(v.Name, "OSMPSensorViewInConfig"))
                continue;
            // What stands between the input's name and ".base.lo", such as an index. For
            // "OSMPSensorViewIn[1].base.lo" with 27 characters, this is 27 - 16 - 8 = 3 characters
            // from position 16: "[1]". The names looked up are then
            // "OSMPSensorViewInConfig[1].base.lo" and the same with "ConfigRequest". Without an
            // index, x is empty.
            const std::string x = n.substr(std::strlen("OSMPSensorViewIn"),
                                           n.size() - std::strlen("OSMPSensorViewIn") - std::strlen(".base.lo"));
            auto params = [](unsigned g) { return g >= 1 && g <= 4; };
            const tFMU_ScalarVar* c = findVar(e, "OSMPSensorViewInConfig" + x + ".base.lo", params);
            const tFMU_ScalarVar* r = findVar(e, "OSMPSensorViewInConfigRequest" + x + ".base.lo", params);
            // The configuration is optional, so an input with neither variable is accepted. A
            // config without a request is accepted too, as long as it is a fixed or tunable
            // parameter. A request without a config is refused, as is a pair with different
            // variabilities.
            if (!c && !r)
                continue;
            if (r && r->Group != FMUVar_CalcParam) {
                LogErrF(EC_Init, "FMU '%s': OSMPSensorViewInConfigRequest%s has invalid attributes", nm, x.c_str());
                return -1;
            }
            if (r && !c) {
                LogErrF(EC_Init, "FMU '%s': missing variable OSMPSensorViewInConfig%s", nm, x.c_str());
                return -1;
            }
            if (c && r && c->Variability != r->Variability) {
                LogErrF(EC_Init,
                        "FMU '%s': OSMPSensorViewInConfig%s and OSMPSensorViewInConfigRequest%s have different "
                        "variabilities",
                        nm, x.c_str(), x.c_str());
                return -1;
            }
            if (c && c->Group != FMUVar_Fixed && c->Group != FMUVar_Tunable) {
                LogErrF(EC_Init, "FMU '%s': OSMPSensorViewInConfig%s has invalid attributes", nm, x.c_str());
                return -1;
            }
        }
    }
    if (_FMUDebug)
        Log("FMU: Recognized FMI2.0 OSI %s / OSMP %s extension for FMU '%s'\n", osi, ver, nm);

    // Each key lists variable names, one per line, and each name has its own key with the index. A
    // line "OSMPSensorViewIn" below OSMP.Inputs leads to the key "OSMPSensorViewIn.Index", whose
    // value may run from 1 to the number of variables.
    static constexpr const char* Keys[] = {"OSMP.Inputs", "OSMP.Outputs", "OSMP.Configs"};
    for (const char* key : Keys) {
        const char** lines = iGetTextOpt(e->PlugInfo, key);
        if (!lines)
            continue;
        for (const char** l = lines; *l; l++) {
            const std::string k = std::string(*l) + ".Index";
            const char* val = iGetString(e->PlugInfo, k.c_str());
            if (!val) {
                rv = -1;
                break;
            }
            char* end = nullptr;
            errno = 0;
            long idx = std::strtol(val, &end, 10);
            /* a slot per index is made: an index beyond the description's variables names none
             * of its groups (2e9 asked for a table of 16 GB) */
            if (end == val || *end != '\0' || errno != 0 || idx < 1 || idx > e->nVar) {
                LogErrF(EC_Init, "%s.pluginfo: Key '%s' has invalid value '%s'", nm, k.c_str(), val);
                rv = -1;
                break;
            }
            // Makes the connection on e->OSMP, which is passed by address because it is still null
            // before the first line. After a failure, connections made so far stay in the entry
            // and are released with it by fmu_free_entry.
            if (FMU_Connect_OSMP(&e->OSMP, *l, (int)idx) != 0) {
                rv = -1;
                break;
            }
        }
        // Freed before rv is tested, so that the list is also released when the inner loop broke
        // off. Just the array is freed here, not the lines it points to.
        free(lines);
        if (rv != 0)
            return -1;
    }
    // Still null when none of the three lists named a variable: an OSMP FMU cannot be used without
    // connections in its pluginfo.
    if (!e->OSMP) {
        LogErrF(EC_Init, "FMU '%s' is not connected.\nDon't forget to specify OSMP connections in %s.pluginfo.", nm,
                nm);
        return -1;
    }
    if ((int)e->OSMP->nIn != nInGroups) {
        LogErrF(EC_Init, "FMU '%s' inputs are not properly connected.\nDon't forget to specify OSMP.Inputs in %s.pluginfo.",
                nm, nm);
        return -1;
    }
    if ((int)e->OSMP->nCfg != nCfgGroups) {
        LogErrF(EC_Init, "FMU '%s' configs are not connected.\nDon't forget to specify OSMP.Configs in %s.pluginfo.",
                nm, nm);
        return -1;
    }
    FMU_OSMP_ParseVersion(ver, e->OSMP->Version);
    return 0;
}

// Class and name together identify an entry. The class is the one from the pluginfo, not the one a
// caller asked for when the entry was made.
bool entryMatches(const tFMU_Descr* e, int cls, const char* name)
{
    return (int)e->ModelClass == cls && std::strcmp(e->Name, name) == 0;
}

// Takes the entry out without freeing it, which is left to the caller. The last slot is copied
// over the free one and then dropped, so the order changes and iterators into the catalogue may
// become invalid. A loop over the catalogue must stop after this call.
void removeEntry(tFMU_Descr* e)
{
    auto it = std::find(catalogue.begin(), catalogue.end(), e);
    if (it == catalogue.end()) {
        if (_FMUDebug)
            Log("FMU: fmucat_remove_entry(%u, %s): entry not found!?\n", e->ModelClass, e->Name);
        return;
    }
    *it = catalogue.back();
    catalogue.pop_back();
}

/* Steps 3 to 12 of a lookup: the new entry (in the catalogue), or NULL. */
tFMU_Descr* loadEntry(int cls, const char* name, tFMU_FileInfo& fi)
{
    // Zeroed memory is part of the design: an error can strike at each step below, and
    // fmu_free_entry then meets null pointers for whatever was not set yet.
    auto* e = static_cast<tFMU_Descr*>(calloc(1, sizeof(tFMU_Descr)));
    if (!e) {
        LogErrF(EC_Init, "FMU '%s': Unable to use FMU\n", name);
        return nullptr;
    }
    e->Name = strdup(name);
    e->LocationURI = fi.LocationURI;
    e->DescrPath = fi.DescrPath;
    e->DescrTime = fi.DescrTime;
    e->PlugInfoPath = fi.PlugInfoPath;
    e->PlugInfoTime = fi.PlugInfoTime;
    // The entry has taken over the three texts of fi. Clearing fi keeps the fmu_free_fileinfo of
    // the caller from freeing them a second time. If the calloc above fails, fi is untouched and
    // the caller frees them.
    fi = tFMU_FileInfo{};
    auto fail = [&]() -> tFMU_Descr* {
        LogErrF(EC_Init, "FMU '%s': Unable to use FMU\n", name);
        fmu_free_entry(e);
        return nullptr;
    };

    e->PlugInfo = InfoCreate();
    if (!e->PlugInfo || iReadFile(nullptr, e->PlugInfo, e->PlugInfoPath, "") < 0)
        return fail();
    tInfo* pi = e->PlugInfo;
    // A pluginfo without a FileIdent is accepted; one that has it must pass the check.
    if (iKeyExists(pi, "FileIdent") && FileIdent_Check(pi, "PlugInfo", 2, 2, nullptr) != 0)
        return fail();
    const char* fmuName = iGetString(pi, "FMU.Name");
    if (!fmuName)
        return fail();
    const std::string piName = fmuName;
    const char* piGuid = iGetStringDef(pi, "FMU.GUID", nullptr);
    const std::string piGuidS = piGuid ? piGuid : "";
    // The class is looked for in "Modelclass" first, then in "FMU.Modelclass". The third read, of
    // a key already known to be absent, is there for its message.
    const char* mc = iGetStringDef(pi, "Modelclass", nullptr);
    if (!mc)
        mc = iGetStringDef(pi, "FMU.Modelclass", nullptr);
    if (!mc)
        mc = iGetString(pi, "Modelclass");   /* the "No entry" message */
    if (!mc)
        return fail();
    const int mcNo = ModelClass_FromName(mc);
    if (mcNo <= 0) {
        LogErrF(EC_Init, "%s: Invalid modelclass '%s'\n", e->PlugInfoPath, mc);
        return fail();
    }
    e->ModelClass = (unsigned)mcNo;
    e->InitParamStartValues = iGetBoolDef(pi, "FMU.InitParamStartValues", 1);
    e->ParamsEarly = iGetBoolDef(pi, "FMU.InitParamValuesEarly", 0);
    e->DebugLogging = iGetBoolDef(pi, "FMU.DebugLogging", 0);

    e->LoggingStart = FMU_LoggingStart;
    const char** extra = iGetTextOpt(pi, "FMU.Logging.ExcludeCategs");
    e->ExclCategs = fmu_make_categs(FMU_LoggingCategs, extra);
    free(extra);
    // The later of the two times wins. With a general start of 2 and 5 in the pluginfo, logging
    // starts at 5; with 5 and 2 it also starts at 5. A pluginfo can thus delay the logging but not
    // bring it forward, and a negative value is ignored.
    const double start = iGetDoubleDef(pi, "FMU.Logging.Start", 0);
    if (start >= 0 && start > e->LoggingStart)
        e->LoggingStart = start;
    if (_FMUDebug) {
        for (int i = 0; e->ExclCategs && i < e->ExclCategs->Count; i++)
            Log("FMU: FMU '%s': Exclude log category '%s'\n", name, e->ExclCategs->Lines[i]);
        if (e->LoggingStart != 0)
            Log("FMU: FMU '%s': Logging will start at Time = %g\n", name, e->LoggingStart);
    }

    if (const char* aux = iGetStringDef(pi, "FMU.AuxiliaryModel", nullptr); aux && *aux) {
        if (aux[0] != '_') {
            LogErrF(EC_Init, "FMU '%s': FMU.AuxiliaryModel: Auxiliary models must start with an underscore (_)", name);
            return fail();
        }
        if (std::strcmp(aux, name) == 0) {
            LogWarnF(EC_Init, "FMU '%s': FMU.AuxiliaryModel must not reference the FMU itself", name);
            return fail();
        }
        e->AuxModel = strdup(aux);
    }

    // Has to run after the pluginfo is read, because the OSMP connections come from there, and
    // before the steps below, which use the Guid and ModelIdentifier it sets.
    if (fmu_parse_description(e) != 0)
        return fail();

    // A mismatch gives a warning and the FMU is still used. The GUID is compared just when the
    // pluginfo names one.
    if (piName != name || (piGuid && piGuidS != e->Guid))
        LogWarnF(EC_Init, "%s: pluginfo-file from different FMU '%s' (name/GUID mismatch)", e->PlugInfoPath,
                 piName.c_str());

    char rel[1024];
    std::snprintf(rel, sizeof rel, "Plugins/%s/binaries/%s/%s%s", name, FMU_PLATFORM, e->ModelIdentifier,
                  FMU_LIBSUFFIX);
    e->LibPath = strdup(projectPath(rel).c_str());
    // The library is checked for here but not loaded. A missing binary is thus reported at the
    // lookup, while fmu_load_library opens it when it is first needed.
    if (!EnvUtils_IsFile(e->LibPath)) {
        LogErrF(EC_Init, "FMU '%s': Platform-specific binary '%s' missing, please (re-)import FMU with %s", name,
                e->LibPath, ImportHint);
        return fail();
    }
    errno = 0;
    e->LibTime = EnvUtils_FileModTime(e->LibPath);
    if (e->LibTime == 0) {
        LogErrF(EC_Init, "%s: %s\n", e->LibPath, strerror(errno ? errno : EIO));
        return fail();
    }

    e->ValidCycle = SimCore.TestRun.StartNo;
    // From here on the catalogue owns the entry, so the return below must not go through fail(),
    // which would free an entry still listed. On a class mismatch the entry stays listed under the
    // class of its pluginfo, where a lookup with that class finds it.
    catalogue.push_back(e);
    if ((int)e->ModelClass != cls) {
        if (_FMUDebug)
            Log("FMU: FMU '%s' modelclass mismatch\n", name);
        return nullptr;
    }
    return e;
}

}  // namespace

// Parses the model description into the entry: version, GUID, identifier and variables, then the
// OSMP checks for FMI 2.0. DescrPath and Name must be set, and PlugInfo must be read. On -1 the
// message is out and the entry may be half filled; the caller releases it with fmu_free_entry.
int fmu_parse_description(tFMU_Descr* e)
{
    const char* dp = e->DescrPath;
    int err = 0;
    FILE* fp = Plat_OpenRegular(dp, PLAT_INPUT_FILE_MAX, &err);
    if (!fp) {
        LogErrF(EC_Init, "%s: %s", dp, Plat_OpenRegularWhy(err));
        return -1;
    }
    /* Read below a container of our own: loaded without one, a document that breaks off leaves
     * its first element behind (the loader frees only what hangs below a parent). */
    mxml_node_t* tree = mxmlNewElement(MXML_NO_PARENT, "document");
    if (!tree || !mxmlLoadFile(tree, fp, MXML_OPAQUE_CALLBACK)) {
        fclose(fp);
        if (tree)
            mxmlDelete(tree);
        LogErrF(EC_Init, "%s: Failed to read XML data", dp);
        return -1;
    }
    fclose(fp);
    // Skips text and other nodes before the first element. Mini-XML stores the XML declaration as
    // an element whose name begins with "?xml", so a first element with another name means that
    // the declaration is missing. This is worth a debug line but no refusal.
    mxml_node_t* first = mxmlGetFirstChild(tree);
    while (first && mxmlGetType(first) != MXML_ELEMENT)
        first = mxmlGetNextSibling(first);
    const char* top = first ? mxmlGetElement(first) : nullptr;
    if ((!top || std::strncmp(top, "?xml", 4) != 0) && _FMUDebug)
        Log("FMU: %s: modelDescription.xml lacks XML declaration (<?xml ...>)\n", dp);
    // From here the entry owns the tree, so the error returns below do not delete it.
    e->Tree = tree;
    mxml_node_t* md = mxmlFindElement(tree, tree, "fmiModelDescription", nullptr, nullptr, MXML_DESCEND);
    if (!md) {
        LogErrF(EC_Init, "%s: Missing fmiModelDescription element", dp);
        return -1;
    }
    const char* ver = mxmlElementGetAttr(md, "fmiVersion");
    if (!ver) {
        LogErrF(EC_Init, "%s: Missing attribute '%s'", dp, "fmiVersion");
        return -1;
    }
    // The CoSimulation element is kept because FMI 2.0 puts modelIdentifier there, while FMI 1.0
    // has it on the root element. It stays null for 1.0, where it is not read.
    mxml_node_t* cs = nullptr;
    const bool fmi2 = std::strcmp(ver, "2.0") == 0;
    if (std::strcmp(ver, "1.0") == 0) {
        if (!path(md, "Implementation/CoSimulation_StandAlone")) {
            LogErrF(EC_Init, "%s: Not an FMU of type 'CoSimulation_StandAlone'", dp);
            return -1;
        }
    } else if (fmi2) {
        cs = child(md, "CoSimulation");
        if (!cs) {
            LogErrF(EC_Init, "%s: Not an FMU of type 'CoSimulation'", dp);
            return -1;
        }
    } else {
        LogErrF(EC_Init, "%s: Unsupported fmiVersion '%s' (expected 1.0 or 2.0)\n", dp, ver);
        return -1;
    }
    e->FmiVersion = strdup(ver);
    const char* guid = mxmlElementGetAttr(md, "guid");
    if (!guid) {
        LogErrF(EC_Init, "%s: Missing attribute '%s'", dp, "guid");
        return -1;
    }
    e->Guid = strdup(guid);
    const char* mi = mxmlElementGetAttr(fmi2 ? cs : md, "modelIdentifier");
    if (!mi) {
        LogErrF(EC_Init, "%s: Missing attribute '%s'", dp, "modelIdentifier");
        return -1;
    }
    /* it becomes a file name and symbol names: a path part would leave the FMU's folder */
    if (!*mi || std::strpbrk(mi, "/\\") || std::strcmp(mi, "..") == 0) {
        LogErrF(EC_Init, "%s: Invalid modelIdentifier '%s'", dp, mi);
        return -1;
    }
    e->ModelIdentifier = strdup(mi);

    mxml_node_t* mv = mxmlFindElement(md, md, "ModelVariables", nullptr, nullptr, MXML_DESCEND);
    if (!mv) {
        LogErrF(EC_Init, "%s: Missing element 'ModelVariables'", dp);
        return -1;
    }
    // The nodes are gathered first so that the array can be allocated once in its final size. The
    // search goes on from the last hit and stays below ModelVariables, so the variables keep the
    // order of the file.
    std::vector<mxml_node_t*> svs;
    for (mxml_node_t* sv = mxmlFindElement(mv, mv, "ScalarVariable", nullptr, nullptr, MXML_DESCEND); sv;
         sv = mxmlFindElement(sv, mv, "ScalarVariable", nullptr, nullptr, MXML_DESCEND))
        svs.push_back(sv);
    // One element more than needed: calloc may return null for a size of zero, and a description
    // without variables would then be taken for a lack of memory.
    auto* vars = static_cast<tFMU_ScalarVar*>(calloc(svs.size() + 1, sizeof(tFMU_ScalarVar)));
    if (!vars) {
        LogErrF(EC_Init, "%s: out of memory", dp);
        return -1;
    }
    for (size_t i = 0; i < svs.size(); i++) {
        if (readVar(&vars[i], svs[i], dp, fmi2) != 0) {
            // Counts the failed variable in, since it may already own its name and other texts.
            // The array is not attached to the entry yet, so it has to be freed here, and
            // fmu_free_entry will not free it again.
            freeVars(vars, (int)i + 1);
            return -1;
        }
    }
    e->Var = vars;
    e->nVar = (int)svs.size();

    // Sorting brings equal names next to each other, so comparing neighbours finds the duplicates:
    // b, a, b becomes a, b, b. Pointers are sorted, not the variables, which keep their order in
    // e->Var. The loop runs to the end to report each duplicate before the FMU is refused.
    std::vector<const char*> names;
    for (int i = 0; i < e->nVar; i++)
        names.push_back(e->Var[i].Name);
    std::sort(names.begin(), names.end(), [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    bool dupl = false;
    for (size_t i = 1; i < names.size(); i++) {
        if (std::strcmp(names[i], names[i - 1]) == 0) {
            LogErrF(EC_Init, "FMU '%s': ScalarVariable '%s' not unique in file FMU/modelDescription.xml\n", e->Name,
                    names[i]);
            dupl = true;
        }
    }
    if (dupl)
        return -1;
    // Comes last because it searches the finished variable array and checks the indices of the
    // pluginfo against nVar. FMI 1.0 descriptions skip it.
    if (fmi2 && osmpChecks(e, md) != 0)
        return -1;
    return 0;
}

// Frees an entry with what it owns, whether complete or given up halfway by loadEntry. It does not
// touch the catalogue: a listed entry must be taken out by the caller, or the whole list cleared,
// so that no slot keeps a dangling pointer.
void fmu_free_entry(tFMU_Descr* e)
{
    if (!e)
        return;
    free(e->Name);
    free(e->LocationURI);
    free(e->DescrPath);
    free(e->LibPath);
    free(e->PlugInfoPath);
    InfoDestroy(e->PlugInfo);
    if (e->Tree)
        mxmlDelete(e->Tree);
    free(e->FmiVersion);
    free(e->ModelIdentifier);
    free(e->Guid);
    TxtObj_Delete(e->ExclCategs);
    free(e->AuxModel);
    freeVars(e->Var, e->nVar);
    FMU_OSMP_FreeConn(e->OSMP);
    free(e);
}

// Resets the struct after freeing, so a second call does no harm. fmucat_get_entry relies on this:
// it calls it after loadEntry, whether or not the texts were taken over.
void fmu_free_fileinfo(tFMU_FileInfo* fi)
{
    free(fi->LocationURI);
    free(fi->DescrPath);
    free(fi->PlugInfoPath);
    *fi = tFMU_FileInfo{};
}

// Checks that the archive, the description and the pluginfo exist, and collects their paths, the
// two times and the location URI. Returns 0 with texts that the caller owns, or -1 with *fi empty.
// The archive is opened as a test and closed again; its content is not read here.
int fmu_make_fileinfo(tFMU_FileInfo* fi, const char* name)
{
    *fi = tFMU_FileInfo{};
    const std::string fmu = projectPath(std::string("Plugins/") + name + ".fmu");
    int err = 0;
    FILE* fp = Plat_OpenRegular(fmu.c_str(), PLAT_INPUT_FILE_MAX, &err);
    if (!fp) {
        if (err == ENOENT) {
            /* A pluginfo without its archive is an FMU not imported (yet): say which file is
             * missing and how it gets there, or the user only hears of an unknown kind. */
            const std::string pinfo = projectPath(std::string("Plugins/") + name + ".pluginfo");
            if (EnvUtils_IsFile(pinfo.c_str()))
                LogErrF(EC_Init, "FMU '%s': File '%s' missing (named by '%s'), please import the FMU with %s", name,
                        fmu.c_str(), pinfo.c_str(), ImportHint);
            else if (_FMUDebug)
                Log("FMU: fmu_make_fileinfo(): Can't access '%s'\n", fmu.c_str());
        } else {
            LogErrF(EC_Init, "%s: %s\n", fmu.c_str(), Plat_OpenRegularWhy(err));
        }
        return -1;
    }
    fclose(fp);
    // Cuts off the four characters of ".fmu": "/p/Plugins/Car.fmu" gives "/p/Plugins/Car", the
    // folder of the unpacked FMU.
    const std::string folder = fmu.substr(0, fmu.size() - 4);

    /* An absolute folder (the project directory always is) is used as it stands; only a
     * relative one is put below the working directory. */
    std::string where;
    if (folder[0] == '/') {
        where = folder;
    } else {
        char cwd[4096];
        if (Plat_GetCwd(cwd, sizeof cwd) != 0)
            cwd[0] = '\0';
        // A URI separates its parts with forward slashes, so backslashes in the working directory
        // are converted.
        for (char* c = cwd; *c; c++)
            if (*c == '\\')
                *c = '/';
        where = std::string(cwd) + "/" + folder;
    }
    int slashes = locationSlashes(name);
    if (where[0] == '/')
        slashes--;
    fi->LocationURI = strdup(("file:" + std::string((size_t)std::max(slashes, 0), '/') + where).c_str());
    if (_FMUDebug)
        Log("FMU: fmu_make_fileinfo(): URI='%s'\n", fi->LocationURI);

    const std::string descr = folder + "/modelDescription.xml";
    fi->DescrTime = fileTime(name, descr);
    if (fi->DescrTime == 0) {
        fmu_free_fileinfo(fi);
        return -1;
    }
    fi->DescrPath = strdup(descr.c_str());
    const std::string pinfo = projectPath(std::string("Plugins/") + name + ".pluginfo");
    fi->PlugInfoTime = fileTime(name, pinfo);
    if (fi->PlugInfoTime == 0) {
        fmu_free_fileinfo(fi);
        return -1;
    }
    fi->PlugInfoPath = strdup(pinfo.c_str());
    return 0;
}

// Returns the entry for a class and name, ready for this test run, or null. An entry already
// validated in this run is returned at once. Otherwise the files are checked, and the entry is
// kept, replaced or newly loaded. The catalogue keeps ownership, so the caller must not free the
// result.
KS_FMU_REPLACEABLE tFMU_Descr* fmucat_get_entry(int cls, const char* name)
{
    if (!name || !*name)
        return nullptr;
    const int startNo = SimCore.TestRun.StartNo;
    /* Validated in this test run already: the files are not looked at again (every model of a
     * start asks, and the file checks cost system calls). */
    for (tFMU_Descr* e : catalogue)
        if (entryMatches(e, cls, name) && e->ValidCycle == startNo)
            return e;
    tFMU_FileInfo fi;
    if (fmu_make_fileinfo(&fi, name) != 0)
        return nullptr;
    for (tFMU_Descr* e : catalogue) {
        if (!entryMatches(e, cls, name))
            continue;
        // An entry is current when neither file is newer than the time it was made from. It is
        // then stamped with this run's number, so the next lookup takes the short way above, and
        // its address stays the same.
        if (e->ValidCycle == startNo || (e->DescrTime >= fi.DescrTime && e->PlugInfoTime >= fi.PlugInfoTime)) {
            e->ValidCycle = startNo;
            fmu_free_fileinfo(&fi);
            return e;
        }
        if (_FMUDebug)
            Log("FMU: Modification of FMU '%s' detected\n", name);
        /* instances still holding it would point into freed memory: the lookups run before the
         * New of a test run, after the Delete of the last one */
        removeEntry(e);
        fmu_free_entry(e);
        // Leaving the loop is necessary here, because removeEntry changed the vector it runs over.
        // The load below then makes the replacement from the file info already collected.
        break;
    }
    tFMU_Descr* e = loadEntry(cls, name, fi);
    fmu_free_fileinfo(&fi);
    return e;
}

// Searches the catalogue and nothing else: it does not look at the files, load an entry or renew
// ValidCycle. It can return an entry last validated in an earlier test run, and null for an FMU
// that was not looked up with fmucat_get_entry.
KS_FMU_REPLACEABLE tFMU_Descr* FMU_Find(int cls, const char* name)
{
    if (!name)
        return nullptr;
    for (tFMU_Descr* e : catalogue)
        if (entryMatches(e, cls, name))
            return e;
    return nullptr;
}

KS_FMU_REPLACEABLE const char* FMU_GetName(const tFMU_Descr* e)
{
    // Gives an empty text for a null entry, so the result can go straight into a message. The
    // getters below return null in that case.
    return e ? e->Name : "";
}

KS_FMU_REPLACEABLE tInfo* FMU_GetParamFile(const tFMU_Descr* e)
{
    return e ? e->PlugInfo : nullptr;
}

KS_FMU_REPLACEABLE const char* FMU_GetAuxModel(const tFMU_Descr* e)
{
    return e ? e->AuxModel : nullptr;
}

KS_FMU_REPLACEABLE const char* FMU_GetFMIVersion(const tFMU_Descr* e)
{
    return e ? e->FmiVersion : nullptr;
}

// The type belongs to the search because FMI value references are unique just within a type: Real
// 5 and Integer 5 are different variables. Several variables may share a reference as aliases; the
// first in file order is returned. The pointer leads into the entry and is writable, although the
// entry is passed as const.
KS_FMU_REPLACEABLE tFMU_ScalarVar* FMU_FindVarByRef(const tFMU_Descr* e, int type, uint32_t vr)
{
    if (!e)
        return nullptr;
    for (int i = 0; i < e->nVar; i++)
        if (e->Var[i].Type == type && e->Var[i].ValueRef == vr)
            return &e->Var[i];
    return nullptr;
}

namespace {

// Looks up one function of the library and stores it in out. For an identifier "Car" and FMI 2.0,
// "fmi2DoStep" is tried first and "Car_fmi2DoStep" second; FMI 1.0 has just the prefixed form
// "Car_fmiDoStep". last holds the name tried last, for the message of fmu_load_library.
template <class F>
bool sym(tFMU_Descr* e, F*& out, const char* stdName, bool fmi2, std::string& last)
{
    char buf[512];
    if (fmi2) {
        std::snprintf(buf, sizeof buf, "fmi2%s", stdName);
        last = buf;
        out = reinterpret_cast<F*>(EnvUtils_GetProcAddress(e->LibHandle, buf));
        if (out)
            return true;
        std::snprintf(buf, sizeof buf, "%s_fmi2%s", e->ModelIdentifier, stdName);
    } else {
        std::snprintf(buf, sizeof buf, "%s_fmi%s", e->ModelIdentifier, stdName);
    }
    last = buf;
    out = reinterpret_cast<F*>(EnvUtils_GetProcAddress(e->LibHandle, buf));
    return out != nullptr;
}

// The chain stops at the first function that is missing, which leaves its name in last. Each
// listed function is required, even one that the FMU might not support at run time, such as
// CancelStep.
bool resolve2(tFMU_Descr* e, std::string& last)
{
    tFMU2Funcs& f = e->F2;
    return sym(e, f.GetVersion, "GetVersion", true, last) && sym(e, f.Instantiate, "Instantiate", true, last) &&
           sym(e, f.SetupExperiment, "SetupExperiment", true, last) &&
           sym(e, f.EnterInitializationMode, "EnterInitializationMode", true, last) &&
           sym(e, f.ExitInitializationMode, "ExitInitializationMode", true, last) &&
           sym(e, f.Terminate, "Terminate", true, last) && sym(e, f.FreeInstance, "FreeInstance", true, last) &&
           sym(e, f.DoStep, "DoStep", true, last) && sym(e, f.CancelStep, "CancelStep", true, last) &&
           sym(e, f.GetReal, "GetReal", true, last) && sym(e, f.SetReal, "SetReal", true, last) &&
           sym(e, f.GetInteger, "GetInteger", true, last) && sym(e, f.SetInteger, "SetInteger", true, last) &&
           sym(e, f.GetBoolean, "GetBoolean", true, last) && sym(e, f.SetBoolean, "SetBoolean", true, last) &&
           sym(e, f.GetString, "GetString", true, last) && sym(e, f.SetString, "SetString", true, last);
}

bool resolve1(tFMU_Descr* e, std::string& last)
{
    tFMU1Funcs& f = e->F1;
    return sym(e, f.GetVersion, "GetVersion", false, last) &&
           sym(e, f.InstantiateSlave, "InstantiateSlave", false, last) &&
           sym(e, f.InitializeSlave, "InitializeSlave", false, last) &&
           sym(e, f.TerminateSlave, "TerminateSlave", false, last) &&
           sym(e, f.FreeSlaveInstance, "FreeSlaveInstance", false, last) && sym(e, f.DoStep, "DoStep", false, last) &&
           sym(e, f.CancelStep, "CancelStep", false, last) && sym(e, f.GetReal, "GetReal", false, last) &&
           sym(e, f.SetReal, "SetReal", false, last) && sym(e, f.GetInteger, "GetInteger", false, last) &&
           sym(e, f.SetInteger, "SetInteger", false, last) && sym(e, f.GetBoolean, "GetBoolean", false, last) &&
           sym(e, f.SetBoolean, "SetBoolean", false, last) && sym(e, f.GetString, "GetString", false, last) &&
           sym(e, f.SetString, "SetString", false, last);
}

}  // namespace

// Loads the library for the first user and counts the others. Each successful call needs one
// fmu_unload_library. After a failure the count is unchanged and LibHandle is null, so a later
// call tries again from the start.
int fmu_load_library(tFMU_Descr* e)
{
    if (e->LibHandle) {
        e->LibUsers++;
        return 0;
    }
    if (_FMUDebug)
        Log("FMU: load shared library %s\n", e->LibPath);
    /* by its absolute path: the library's own dependencies follow its RUNPATH, not our folder */
    e->LibHandle = EnvUtils_LoadLibrary(e->LibPath);
    if (!e->LibHandle) {
        LogErrF(EC_Init, "FMU '%s': %s\n", e->Name, EnvUtils_LoadError() ? EnvUtils_LoadError() : "");
        return -1;
    }
    std::string last;
    // fmu_parse_description accepts the versions "1.0" and "2.0" and no others, so whatever is not
    // 1.0 is resolved as 2.0.
    const bool ok = std::strcmp(e->FmiVersion, "1.0") == 0 ? resolve1(e, last) : resolve2(e, last);
    if (!ok) {
        LogErrF(EC_Init, "FMU '%s': Missing library symbol '%s'", e->ModelIdentifier, last.c_str());
        // Functions found before the missing one point into the library, so both tables are
        // cleared along with the handle. Otherwise they would lead into code that is no longer
        // loaded.
        EnvUtils_FreeLibrary(e->LibHandle);
        e->LibHandle = nullptr;
        e->F1 = tFMU1Funcs{};
        e->F2 = tFMU2Funcs{};
        return -1;
    }
    e->LibUsers = 1;
    return 0;
}

void fmu_unload_library(tFMU_Descr* e)
{
    if (e->LibUsers <= 0) {
        LogErrF(EC_Init, "FMU '%s': Internal error, library alread unloaded", e->Name);
        return;
    }
    // The library is closed with its last user. With two users, the first call lowers the count to
    // 1 and returns; the second reaches 0 and closes it. Setting the handle to null makes the next
    // fmu_load_library open it again.
    if (--e->LibUsers > 0)
        return;
    if (_FMUDebug)
        Log("FMU: unload shared library %s\n", e->LibPath);
    EnvUtils_FreeLibrary(e->LibHandle);
    e->LibHandle = nullptr;
}

// Starts with an empty catalogue and frees entries left from before, so it may be called again.
// Pointers handed out earlier are invalid afterwards.
KS_FMU_REPLACEABLE void fmucat_init(void)
{
    for (tFMU_Descr* e : catalogue)
        fmu_free_entry(e);
    catalogue.clear();
    catalogue.reserve(CAT_CAP0);
}

// Frees the entries and also gives back the vector's memory, which clear alone would keep. The
// catalogue is empty but usable afterwards, and a second call finds nothing to free.
KS_FMU_REPLACEABLE void fmucat_cleanup(void)
{
    for (tFMU_Descr* e : catalogue)
        fmu_free_entry(e);
    catalogue.clear();
    catalogue.shrink_to_fit();
}
