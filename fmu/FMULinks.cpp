/*
 * FMU links: per instance, where each value comes from that the coupling writes into the FMU's
 * inputs before a step and into the class's IF variables and dictionary quantities after it. A
 * source is an IF variable, an FMU variable, a quantity, a constant or an expression; the four
 * pluginfo keys "<table>.<destination>.Link/.Rel/.Factor/.Offset" configure one link. The OSMP
 * pointer triples travel through the same tables as 32-bit cells.
 *
 * Set up once in the instance's New (every error reported, then the creation fails); evaluated
 * every step without allocation, except that a String FMU input takes a new copy when its text
 * changed.
 */
#include "fmu/fmuInt.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/Log.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "params/StrVec.h"
#include "quantities/DDict.h"
#include "quantities/DVA.h"
#include "quantities/RTExpr.h"

namespace {

// Indexed by dstClass in FMU_ApplyLinks to name the failing link in messages, so the order has to
// match the FMU_LD_ constants.
const char* const WordOf[] = {"FMUIn", "IFVar", "DDict", "OSMP"};

bool startsWith(const char* s, const char* p)
{
    return std::strncmp(s, p, std::strlen(p)) == 0;
}
bool endsWith(const char* s, const char* e)
{
    const size_t n = std::strlen(s), m = std::strlen(e);
    return n >= m && std::strcmp(s + n - m, e) == 0;
}

// Linear search over the variable groups in order, with an exact, case-sensitive match; the first
// hit wins. The result points into the instance's slot array, and links keep it, so these arrays
// must stay in place as long as the links are used.
tFMU_VarSlot* findSlot(tFMU_Inst* fi, const char* name)
{
    for (int g = 0; g < FMUVar_nGroups; g++)
        for (int i = 0; i < fi->nSlot[g]; i++)
            if (std::strcmp(fi->Slot[g][i].Var->Name, name) == 0)
                return &fi->Slot[g][i];
    return nullptr;
}

// Decides by address: a slot is an input if its pointer lies inside the input group's array. This
// works because findSlot returns pointers into the arrays themselves, not copies.
bool isInputSlot(const tFMU_Inst* fi, const tFMU_VarSlot* s)
{
    return s >= fi->Slot[FMUVar_Input] && s < fi->Slot[FMUVar_Input] + fi->nSlot[FMUVar_Input];
}

/* Reference kinds by dictionary type: absolute, frame-relative. Int and unsigned int given by
 * address resolve like long (the same 32 bits). */
constexpr int AbsKind[DDT_nTypes] = {2, 3, 40, 40, 5, 5, 5, 5, 6, 6, 7, 7};
// Parallel to AbsKind: both are indexed by the variable's DDT_ type, so a new dictionary type
// needs an entry in each at the same position.
constexpr int RelKind[DDT_nTypes] = {22, 23, 24, 28, 25, 29, 25, 29, 26, 30, 27, 31};

// Looks up an IF variable for the expression compiler and returns its reference kind. A variable
// with an address fills only *addr, one without fills only *offset, and the kind tells the
// compiler which of the two to use.
int resolveIF(tFMU_Inst* fi, const char* name, int assigned, void** addr, long* offset)
{
    tFMU_IFVar* v = FMU_FindIFVar(fi->IFVar, name, FMU_IFVAR_IN | FMU_IFVAR_OUT | FMU_IFVAR_PARAM);
    if (!v)
        return RTEXPR_REF_Unresolved;
    // An expression may assign only to output variables; inputs and parameters can be read but not
    // written.
    if (assigned && !(v->Flags & FMU_IFVAR_OUT))
        return -2;
    // Keeps the type from indexing past the end of the two kind tables.
    if (v->Type >= DDT_nTypes)
        return RTEXPR_REF_Unresolved;
    if (v->Addr) {
        *addr = v->Addr;
        return AbsKind[v->Type];
    }
    *offset = v->Offset;
    return RelKind[v->Type];
}

// The FMU counterpart of resolveIF. Slots are always referred to by absolute address, and only
// Real, Integer and Boolean can be used in expressions; a String variable stays unresolved.
int resolveFMU(tFMU_Inst* fi, const char* name, int assigned, void** addr)
{
    tFMU_VarSlot* s = findSlot(fi, name);
    if (!s)
        return RTEXPR_REF_Unresolved;
    // Only FMU inputs may be assigned, since they are the variables the coupling writes; other
    // groups are read-only to expressions.
    if (assigned && !isInputSlot(fi, s))
        return -2;
    switch (s->Var->Type) {
    case FMUT_Real: *addr = s->Addr; return 2;
    case FMUT_Integer: *addr = s->Addr; return 5;
    case FMUT_Boolean: *addr = s->Addr; return 7;
    default: return RTEXPR_REF_Unresolved;
    }
}

// State shared by the linkSetup calls of one FMU_LinksSetup run.
struct Setup {
    tFMU_Inst* fi;
    std::vector<std::string> exprs;   /* of the table being built */
};

/* One link: 0, or 1 after its error. */
int linkSetup(tFMU_Link& l, Setup& su, const char* word, const char* scope, const char* dst)
{
    tFMU_Inst* fi = su.fi;
    tInfo* pi = fi->Entry->PlugInfo;
    l.Inst = fi;
    l.DstName = dst;
    char key[1024];
    std::snprintf(key, sizeof key, "%s.%s.Link", word, dst);
    const char* val = nullptr;
    // A missing key counts as no link, the same as an empty value. Whether that is an error is
    // left to the caller: inputs must be connected, IF variables and quantities need not be.
    l.Kind = InfoGetString(&val, pi, key) != 0 ? FMU_LK_None : FMU_LinkKind(val);
    const char* rel = nullptr;
    // The range test relies on the numbering of the FMU_LK_ constants: each kind that uses rel in
    // the switch below must lie between FMU_LK_Expr and FMU_LK_Value, or rel would still be null
    // there.
    if (l.Kind >= FMU_LK_Expr && l.Kind <= FMU_LK_Value) {
        std::snprintf(key, sizeof key, "%s.%s.Rel", word, dst);
        if (InfoGetString(&rel, pi, key) != 0) {
            LogErrF(EC_Init, "FMU '%s': Missing .pluginfo entry '%s'", fi->Name, key);
            return 1;
        }
    }
    // Defaults of 1 and 0 leave the value unchanged. Both are read for expression links too, but
    // FMU_ApplyLinks does not use them there.
    std::snprintf(key, sizeof key, "%s.%s.Factor", word, dst);
    l.Factor = iGetDoubleDef(pi, key, 1);
    std::snprintf(key, sizeof key, "%s.%s.Offset", word, dst);
    l.Offset = iGetDoubleDef(pi, key, 0);
    switch (l.Kind) {
    case FMU_LK_Invalid: LogErrF(EC_Init, "FMU '%s', %s.%s: Invalid linktype", fi->Name, word, dst); return 1;
    case FMU_LK_None: return 0;
    case FMU_LK_Expr: {
        char* text = FMU_LinkExprText(scope, dst, rel);
        su.exprs.emplace_back(text);
        const char* lines[] = {text, nullptr};
        char name[1100];
        std::snprintf(name, sizeof name, "FMU '%s', %s.%s.Rel", fi->Name, word, dst);
        UDF* u = nullptr;
        // A trial compile of this one expression, so that a message names the link it belongs to.
        // The result is thrown away; the text kept in su.exprs is compiled again later together
        // with the others of its table.
        const int rv = UDF_CompileWithResolver(&u, lines, name, FMU_Resolve, fi);
        UDF_Delete(u);
        free(text);
        return rv < 0 ? 1 : 0;
    }
    case FMU_LK_IF:
        l.SrcIF = FMU_FindIFVar(fi->IFVar, rel, FMU_IFVAR_IN | FMU_IFVAR_OUT | FMU_IFVAR_PARAM);
        if (!l.SrcIF) {
            LogErrF(EC_Init, "FMU '%s', %s.%s: Invalid IFVar '%s'", fi->Name, word, dst, rel);
            return 1;
        }
        return 0;
    case FMU_LK_FMU:
        l.SrcSlot = findSlot(fi, rel);
        if (!l.SrcSlot) {
            LogErrF(EC_Init, "FMU '%s', %s.%s: Invalid FMUVar '%s'", fi->Name, word, dst, rel);
            return 1;
        }
        return 0;
    // The quantity need not exist yet: a placeholder is accepted here, and FMU_ApplyLinks checks
    // at run time whether it has become a real one.
    case FMU_LK_DDict: l.SrcQ = DDictGetOrPlaceholder(rel); return l.SrcQ ? 0 : 1;
    case FMU_LK_Value:
        // The constant is kept in both forms: "2.5" reaches a String input as that text and any
        // other destination as the number 2.5. The copy belongs to the link and is released by
        // freeTable or FMU_FreeLinks.
        l.SrcText = strdup(rel);
        l.SrcNum = std::strtod(rel, nullptr);
        return 0;
    default: return 1;
    }
}

// Copies the links bytewise, so ownership of each SrcText passes to the array. The vector must not
// go through freeTable afterwards, or the texts would be freed twice.
tFMU_Link* toArray(const std::vector<tFMU_Link>& v)
{
    if (v.empty())
        return nullptr;
    auto* a = static_cast<tFMU_Link*>(calloc(v.size(), sizeof(tFMU_Link)));
    if (a)
        std::memcpy(a, v.data(), v.size() * sizeof(tFMU_Link));
    return a;
}

void freeTable(std::vector<tFMU_Link>& v)
{
    for (tFMU_Link& l : v)
        free(l.SrcText);
    v.clear();
}

/* Compiles a list of expression texts into one UDF: 0, or 1 after the compiler's message. */
int compileList(tFMU_Inst* fi, const std::vector<std::string>& exprs, const char* what, UDF** out)
{
    // Without expressions *out is left as it is, so the instance simply has no UDF for this
    // direction.
    if (exprs.empty())
        return 0;
    std::vector<const char*> lines;
    // The lines borrow the strings' memory, so exprs must not change before the compile call
    // returns.
    for (const std::string& s : exprs)
        lines.push_back(s.c_str());
    lines.push_back(nullptr);
    char name[1100];
    std::snprintf(name, sizeof name, "FMU '%s', %s", fi->Name, what);
    // A compile that reports success but delivers no UDF is treated as a failure too.
    if (UDF_CompileWithResolver(out, lines.data(), name, FMU_Resolve, fi) < 0 || !*out)
        return 1;
    return 0;
}

/* The slot index of an OSMP name: the number in "[...]" minus 1 (0 without one or below 1). */
unsigned osmpIndex(const char* name)
{
    const char* b = std::strchr(name, '[');
    if (!b)
        return 0;
    // Parsing stops at the closing bracket: "OSMPSensorDataIn[2].size" gives n = 2 and so index 1.
    const long n = std::strtol(b + 1, nullptr, 10);
    return n >= 1 ? (unsigned)(n - 1) : 0;
}

/* The 32-bit cell of a pointer part of an OSMP record: low half, high half or size. */
int32_t* osmpCell(void** ptr, int32_t* size, const char* name)
{
    // The pointer is viewed as two 32-bit halves, with the low one first. This assumes 64-bit
    // pointers in little-endian order.
    if (endsWith(name, ".base.lo"))
        return reinterpret_cast<int32_t*>(ptr);
    if (endsWith(name, ".base.hi"))
        return reinterpret_cast<int32_t*>(ptr) + 1;
    if (endsWith(name, ".size"))
        return size;
    return nullptr;
}

// A fixed address takes precedence over the offset into io. With neither an address nor a record,
// *ok becomes false and 0 is returned, so the caller must test *ok before using the value.
double readIF(const tFMU_IFVar* v, void* io, bool* ok)
{
    const void* a = v->Addr ? v->Addr : io ? static_cast<char*>(io) + v->Offset : nullptr;
    *ok = a != nullptr;
    return a ? v->Read(a) : 0;
}

}  // namespace

// The prefix depends on the direction and the suffix must be one of the three parts of a pointer
// triple. Other variables with the same prefix are not matched and are linked like ordinary ones.
int fmu_is_osmp_ptr(const char* name, int input)
{
    const bool pre = input ? startsWith(name, "OSMPSensorDataIn") || startsWith(name, "OSMPSensorViewIn")
                           : startsWith(name, "OSMPSensorDataOut") || startsWith(name, "OSMPSensorViewOut");
    return pre && (endsWith(name, ".base.lo") || endsWith(name, ".base.hi") || endsWith(name, ".size"));
}

// Matching is case-sensitive, and several words are aliases of one kind. An unknown word gives
// FMU_LK_Invalid rather than FMU_LK_None, so a misspelt link type is reported instead of being
// taken as no link.
int FMU_LinkKind(const char* word)
{
    if (!word || !*word)
        return FMU_LK_None;
    static const struct {
        const char* w;
        int k;
    } Words[] = {{"RTExpr", FMU_LK_Expr}, {"IF", FMU_LK_IF},       {"IFVar", FMU_LK_IF},
                 {"FMU", FMU_LK_FMU},     {"FMUVar", FMU_LK_FMU},  {"DDict", FMU_LK_DDict},
                 {"DDictVar", FMU_LK_DDict}, {"Value", FMU_LK_Value}};
    for (const auto& w : Words)
        if (std::strcmp(w.w, word) == 0)
            return w.k;
    return FMU_LK_Invalid;
}

// Builds an assignment: scope "FMU", dst "speed" and rel "IF::v*2" give "FMU::speed=(IF::v*2)"; a
// null scope leaves out the prefix. The caller frees the result.
char* FMU_LinkExprText(const char* scope, const char* dst, const char* rel)
{
    std::string s = scope ? std::string(scope) + "::" + dst + "=(" + rel + ")" : std::string(dst) + "=(" + rel + ")";
    return strdup(s.c_str());
}

// Name lookup callback for the expression compiler, with the instance as ud. The prefixes "IF::"
// and "FMU::" restrict the search to one table; a bare name tries both.
int FMU_Resolve(void* ud, const char* name, int, int assigned, void** addr, long* offset)
{
    auto* fi = static_cast<tFMU_Inst*>(ud);
    if (startsWith(name, "IF::"))
        return resolveIF(fi, name + 4, assigned, addr, offset);
    if (startsWith(name, "FMU::"))
        return resolveFMU(fi, name + 5, assigned, addr);
    int k = resolveIF(fi, name, assigned, addr, offset);
    // Only an unresolved name goes on to the FMU variables, so an IF variable hides an FMU
    // variable of the same name unless "FMU::" is written.
    if (k != RTEXPR_REF_Unresolved)
        return k;
    return resolveFMU(fi, name, assigned, addr);
}

// Builds the tables in vectors first and hands them to the instance only when everything has
// succeeded. Errors are collected in bad instead of returning at once, so one run reports the
// faulty links of all tables.
int FMU_LinksSetup(tFMU_Inst* fi)
{
    Setup su{fi, {}};
    int bad = 0;
    tInfo* pi = fi->Entry->PlugInfo;

    std::vector<tFMU_Link> in;
    for (int i = 0; i < fi->nSlot[FMUVar_Input]; i++) {
        tFMU_VarSlot& s = fi->Slot[FMUVar_Input][i];
        // Pointer parts need no pluginfo entry; they get their links from the message registry
        // further down.
        if (fmu_is_osmp_ptr(s.Var->Name, 1))
            continue;
        tFMU_Link l{};
        l.DstSlot = &s;
        int r = linkSetup(l, su, "FMUIn", "FMU", s.Var->Name);
        // linkSetup returns 0 for a missing link, but an FMU input without a source is an error,
        // so it is turned into one here.
        if (l.Kind == FMU_LK_Invalid || l.Kind == FMU_LK_None) {
            LogErrF(EC_Init, "FMU '%s', input '%s' not connected", fi->Name, s.Var->Name);
            r = 1;
        }
        bad |= r;
        // Failed links are stored as well, so that freeTable finds any text they own.
        in.push_back(l);
    }
    // Input expressions get a UDF of their own. The list is moved out and cleared, so that from
    // here on su.exprs collects the expressions for IF variables and quantities, which share the
    // second UDF.
    std::vector<std::string> inExprs = std::move(su.exprs);
    su.exprs.clear();

    std::vector<tFMU_Link> ifl;
    for (int i = 0; i < fi->nIFVar; i++) {
        tFMU_IFVar& v = fi->IFVar[i];
        if (!(v.Flags & FMU_IFVAR_OUT))
            continue;
        tFMU_Link l{};
        l.DstIF = &v;
        bad |= linkSetup(l, su, "IFVar", "IF", v.Name);
        if (l.Kind != FMU_LK_None)
            ifl.push_back(l);
        else
            free(l.SrcText);
    }

    std::vector<tFMU_Link> ql;
    std::vector<std::string> qnames;
    if (char** keys = InfoGetKeyList(pi, "DDict", INFO_KEYLIST_ALL)) {
        for (char** k = keys; *k; k++) {
            const char* key = *k;
            if (!startsWith(key, "DDict.") || !endsWith(key, ".Link"))
                continue;
            const size_t n = std::strlen(key) - std::strlen("DDict.") - std::strlen(".Link");
            if (n == 0)
                continue;
            qnames.emplace_back(key + 6, n);
        }
        // The key list can go now because qnames holds copies of the names.
        StrVec_Free(keys);
    }
    for (const std::string& qn : qnames) {
        tFMU_Link l{};
        l.DstQ = DDictGetOrPlaceholder(qn.c_str());
        if (!l.DstQ) {
            bad = 1;
            continue;
        }
        // No scope is passed, so the quantity's name stands without a prefix on the left side of
        // an expression.
        bad |= linkSetup(l, su, "DDict", nullptr, qn.c_str());
        l.DstName = l.DstQ->Name;   /* the dictionary's copy outlives this list */
        if (l.Kind != FMU_LK_None)
            ql.push_back(l);
        else
            free(l.SrcText);
    }

    std::vector<tFMU_Link> ol;
    tFMU_OSMPConn* c = fi->IsFMI1 ? nullptr : fi->Entry->OSMP;
    if (c) {
        /* The variables of one direction named after the messages, each with its message's cell
         * (the registry's message of that index); an input takes the cell's value, an output
         * gives its own. */
        const auto osmp = [&](int dir, const char* data, const char* view, unsigned n, auto** msgs,
                              std::vector<tFMU_Link>& to) {
            for (int i = 0; i < fi->nSlot[dir]; i++) {
                tFMU_VarSlot& s = fi->Slot[dir][i];
                const char* nm = s.Var->Name;
                if (!startsWith(nm, data) && !startsWith(nm, view))
                    continue;
                const unsigned idx = osmpIndex(nm);
                // A variable whose index has no message in the registry gets no link, and its
                // value is left alone.
                if (idx >= n || !msgs[idx])
                    continue;
                int32_t* cell = osmpCell(&msgs[idx]->Ptr, &msgs[idx]->Size, nm);
                if (!cell)
                    continue;
                tFMU_Link l{};
                l.Inst = fi;
                // The link starts zeroed, and a zero factor would wipe out a Real source, so the
                // neutral factor has to be set by hand.
                l.Factor = 1;
                l.DstName = nm;
                if (dir == FMUVar_Input) {
                    l.Kind = FMU_LK_Cell;
                    l.DstSlot = &s;
                    // The link keeps the cell's address, not its content, so each step passes on
                    // whatever pointer or size the message holds at that time.
                    l.SrcCell = cell;
                } else {
                    l.Kind = FMU_LK_FMU;
                    l.SrcSlot = &s;
                    l.DstCell = cell;
                }
                to.push_back(l);
            }
        };
        // Input cells are appended to the ordinary input table and are applied with it; output
        // cells get a table of their own.
        osmp(FMUVar_Input, "OSMPSensorDataIn", "OSMPSensorViewIn", c->nIn, c->In, in);
        osmp(FMUVar_Output, "OSMPSensorDataOut", "OSMPSensorViewOut", c->nOut, c->Out, ol);
    }

    // The joint compile runs only if every link was set up without error, since a bad expression
    // has already been reported by its trial compile.
    if (!bad)
        bad |= compileList(fi, inExprs, "InputUDF", &fi->InExpr);
    if (!bad)
        bad |= compileList(fi, su.exprs, "OutputUDF", &fi->OutExpr);
    if (bad) {
        // The OSMP output table is not listed because its links never own a text. The instance's
        // link arrays have not been set at this point.
        freeTable(in);
        freeTable(ifl);
        freeTable(ql);
        UDF_Delete(fi->InExpr);
        UDF_Delete(fi->OutExpr);
        fi->InExpr = fi->OutExpr = nullptr;
        return -1;
    }
    fi->nInLink = (int)in.size();
    // From here the arrays own the link texts, and FMU_FreeLinks is what releases them.
    fi->InLink = toArray(in);
    fi->nIFLink = (int)ifl.size();
    fi->IFLink = toArray(ifl);
    fi->nQLink = (int)ql.size();
    fi->QLink = toArray(ql);
    fi->nOsmpLink = (int)ol.size();
    fi->OsmpLink = toArray(ol);
    return 0;
}

// Releases the tables with their texts, and both UDFs. Pointers and counts are reset together, so
// a later call finds empty tables.
void FMU_FreeLinks(tFMU_Inst* fi)
{
    tFMU_Link* tabs[] = {fi->InLink, fi->IFLink, fi->QLink, fi->OsmpLink};
    const int ns[] = {fi->nInLink, fi->nIFLink, fi->nQLink, fi->nOsmpLink};
    for (int t = 0; t < 4; t++) {
        for (int i = 0; i < ns[t]; i++)
            free(tabs[t][i].SrcText);
        free(tabs[t]);
    }
    fi->InLink = fi->IFLink = fi->QLink = fi->OsmpLink = nullptr;
    fi->nInLink = fi->nIFLink = fi->nQLink = fi->nOsmpLink = 0;
    UDF_Delete(fi->InExpr);
    UDF_Delete(fi->OutExpr);
    fi->InExpr = fi->OutExpr = nullptr;
}

// Moves one value per link from source to destination, with double as the common form. dstClass
// tells which Dst field of the links is valid, so a table must hold links of one class only. One
// failing link does not stop the others; the result is 1 if any failed in this call.
int FMU_ApplyLinks(tFMU_Link* links, int n, void* io, int dstClass)
{
    int bad = 0;
    for (int i = 0; i < n; i++) {
        tFMU_Link& l = links[i];
        // Done takes a link out for good: after an error, so the message appears once and not
        // every step, or because an expression handles it. A link skipped here no longer counts as
        // bad.
        if (l.Done)
            continue;
        tFMU_Inst* fi = l.Inst;
        double v = 0;
        const char* text = nullptr;
        bool ok = true;
        switch (l.Kind) {
        case FMU_LK_IF:
            v = readIF(l.SrcIF, io, &ok);
            // Factor and offset apply to floating-point sources only: with factor 3.6 and offset
            // 1, a double 10 becomes 37, while an integer 10 stays 10.
            if (l.SrcIF->Type == DDT_Double || l.SrcIF->Type == DDT_Float)
                v = v * l.Factor + l.Offset;
            break;
        case FMU_LK_FMU:
            if (l.SrcSlot->Var->Type == FMUT_String) {
                text = l.SrcSlot->Value.s;
                // A String source keeps its text for String inputs; other destinations get the
                // number at its start, or 0 if there is none. It is not scaled.
                v = text ? std::strtod(text, nullptr) : 0;
            } else {
                v = l.SrcSlot->Read(l.SrcSlot->Addr);
                if (l.SrcSlot->Var->Type == FMUT_Real)
                    v = v * l.Factor + l.Offset;
            }
            break;
        case FMU_LK_DDict:
            if (DDictIsPlaceholder(l.SrcQ)) {
                if (dstClass == FMU_LD_DDict)
                    LogErrF(EC_Sim, "FMU '%s', DDict.%s: No such source quantity '%s'", fi->Name, l.SrcQ->Name,
                            l.SrcQ->Name);
                else
                    LogErrF(EC_Sim, "FMU '%s', %s.%s: No such source quantity '%s'", fi->Name, WordOf[dstClass],
                            l.DstName, l.SrcQ->Name);
                // A quantity still missing at this first use is not looked for again in later
                // steps.
                l.Done = 1;
                bad = 1;
                continue;
            }
            v = l.SrcQ->Read(l.SrcQ->Addr);
            if (l.SrcQ->Type == DDT_Double || l.SrcQ->Type == DDT_Float)
                v = v * l.Factor + l.Offset;
            break;
        case FMU_LK_Value:
            v = l.SrcNum;
            text = l.SrcText;
            break;
        // A double holds every 32-bit integer exactly, so half a pointer survives the detour
        // unchanged.
        case FMU_LK_Cell: v = *l.SrcCell; break;
        default: break;
        }
        if (!ok) {
            /* an IF-relative source needs the class's I/O record: without one there is nothing
             * to read */
            LogErrF(EC_Sim, "FMU '%s', %s.%s: No I/O record for IF variable '%s'", fi->Name, WordOf[dstClass],
                    l.DstName, l.SrcIF->Name);
            l.Done = 1;
            bad = 1;
            continue;
        }
        switch (dstClass) {
        case FMU_LD_FMUIn: {
            // The value comes from the compiled input expressions. Here v is still 0, and writing
            // it would overwrite the input.
            if (l.Kind == FMU_LK_Expr)
                break;
            tFMU_VarSlot* s = l.DstSlot;
            if (s->Var->Type == FMUT_String) {
                char num[64];
                if (!text) {
                    // A numeric source is turned into text with six decimals, so 2.5 becomes
                    // "2.500000".
                    std::snprintf(num, sizeof num, "%f", v);
                    text = num;
                }
                // The copy is replaced only when the text differs, which avoids an allocation per
                // step. It also covers a link from a String input to itself: the texts are equal,
                // so the source is not freed before it is copied.
                if (!s->Value.s || std::strcmp(s->Value.s, text) != 0) {
                    free(s->Value.s);
                    s->Value.s = strdup(text);
                }
            } else if (s->Write) {
                s->Write(s->Addr, v);
            }
            break;
        }
        case FMU_LD_IF: {
            if (l.Kind == FMU_LK_Expr) {
                l.Done = 1;
                break;
            }
            tFMU_IFVar* d = l.DstIF;
            // Same address rule as in readIF: a fixed address first, otherwise the offset into the
            // I/O record.
            void* a = d->Addr ? d->Addr : io ? static_cast<char*>(io) + d->Offset : nullptr;
            if (!a) {
                LogErrF(EC_Sim, "FMU '%s', IFVar.%s: No I/O record", fi->Name, d->Name);
                l.Done = 1;
                bad = 1;
                break;
            }
            d->Write(a, v);
            break;
        }
        case FMU_LD_DDict:
            if (l.Kind == FMU_LK_Expr) {
                l.Done = 1;
                break;
            }
            // Tested at run time because setup accepts a destination that is only a placeholder;
            // such a quantity has nothing to write to yet.
            if (DDictIsPlaceholder(l.DstQ)) {
                LogErrF(EC_Sim, "FMU '%s', DDict.%s: No such destination quantity", fi->Name, l.DstQ->Name);
                l.Done = 1;
                bad = 1;
                break;
            }
            if (FMU_UseDVA)
                DVA_WriteQuantValue(l.DstQ, v);
            else
                DDTypeInfo[l.DstQ->Type].Write(l.DstQ->Addr, v);
            break;
        // The step through 64 bits keeps the bit pattern of values above the signed 32-bit range:
        // 4294967295 ends up as -1, the same 32 bits, whereas a direct conversion from double
        // would be undefined.
        case FMU_LD_OSMP: *l.DstCell = (int32_t)(int64_t)v; break;
        default: break;
        }
    }
    return bad;
}
