/*
 * The compiler of the real-time expressions (grammar in RTEXPR.md) and the registry of live UDFs.
 *
 * Three steps: the text is cut into tokens, a recursive-descent parser emits stack code with
 * symbolic name references, then the names are resolved (caller's resolver, built-ins,
 * dictionary) and a peephole pass fuses common pairs. Names become dictionary placeholders only
 * after everything else succeeded, so a failed compilation leaves nothing behind.
 */
#include "quantities/rtexprInt.h"
#include "base/Log.h"
#include "base/Utils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum { MAX_NESTING = 200 };   /* recursion of the parser, well below the C stack */

/* ---------------- built-in functions ---------------- */

enum tFnKind { FK_Fn1, FK_Fn2, FK_First, FK_ManFirst, FK_ManJump };

struct tFnDef {
    const char* Name;
    int         nArgs;
    tFnKind     Kind;
    tRTFn1      Fn1;
    tRTFn2      Fn2;
};

double fnSign(double x)
{
    return x > 0 ? 1.0 : x < 0 ? -1.0 : x;   /* 0 and NaN stay */
}

const tFnDef fnTable[] = {
    {"abs", 1, FK_Fn1, [](double x) { return std::fabs(x); }, nullptr},
    {"sqrt", 1, FK_Fn1, [](double x) { return std::sqrt(x); }, nullptr},
    {"sin", 1, FK_Fn1, [](double x) { return std::sin(x); }, nullptr},
    {"cos", 1, FK_Fn1, [](double x) { return std::cos(x); }, nullptr},
    {"tan", 1, FK_Fn1, [](double x) { return std::tan(x); }, nullptr},
    {"asin", 1, FK_Fn1, [](double x) { return std::asin(x); }, nullptr},
    {"acos", 1, FK_Fn1, [](double x) { return std::acos(x); }, nullptr},
    {"atan", 1, FK_Fn1, [](double x) { return std::atan(x); }, nullptr},
    {"exp", 1, FK_Fn1, [](double x) { return std::exp(x); }, nullptr},
    {"log", 1, FK_Fn1, [](double x) { return std::log(x); }, nullptr},
    {"log10", 1, FK_Fn1, [](double x) { return std::log10(x); }, nullptr},
    {"floor", 1, FK_Fn1, [](double x) { return std::floor(x); }, nullptr},
    {"ceil", 1, FK_Fn1, [](double x) { return std::ceil(x); }, nullptr},
    {"round", 1, FK_Fn1, [](double x) { return std::round(x); }, nullptr},
    {"sign", 1, FK_Fn1, fnSign, nullptr},
    {"atan2", 2, FK_Fn2, nullptr, [](double y, double x) { return std::atan2(y, x); }},
    {"pow", 2, FK_Fn2, nullptr, [](double x, double y) { return std::pow(x, y); }},
    {"min", 2, FK_Fn2, nullptr, [](double a, double b) { return std::fmin(a, b); }},
    {"max", 2, FK_Fn2, nullptr, [](double a, double b) { return std::fmax(a, b); }},
    {"First", 0, FK_First, nullptr, nullptr},
    {"ManFirst", 0, FK_ManFirst, nullptr, nullptr},
    {"ManJump", 1, FK_ManJump, nullptr, nullptr},
};

const tFnDef* findFn(std::string_view name)
{
    for (const tFnDef& f : fnTable)
        if (name == f.Name)
            return &f;
    return nullptr;
}

/* Built-in values, looked up after the resolver and before the dictionary. */
int builtinOp(std::string_view name)
{
    if (name == "ManNo")
        return OP_LoadManNo;
    if (name == "T")
        return OP_LoadT;
    if (name == "Dist")
        return OP_LoadDist;
    return -1;
}

/* Resolver kinds and the dictionary type they stand for. */
struct tKindType {
    int Kind, Type, Frame;
};
const tKindType kindTypes[] = {
    {RTEXPR_REF_Double, DDT_Double, 0},      {RTEXPR_REF_Float, DDT_Float, 0},
    {RTEXPR_REF_Int32, DDT_Int, 0},          {RTEXPR_REF_Int16, DDT_Short, 0},
    {RTEXPR_REF_Int8, DDT_Char, 0},          {RTEXPR_REF_FrameDouble, DDT_Double, 1},
    {RTEXPR_REF_FrameFloat, DDT_Float, 1},   {RTEXPR_REF_FrameInt64, DDT_LLong, 1},
    {RTEXPR_REF_FrameInt32, DDT_Int, 1},     {RTEXPR_REF_FrameInt16, DDT_Short, 1},
    {RTEXPR_REF_FrameInt8, DDT_Char, 1},     {RTEXPR_REF_FrameUInt64, DDT_ULLong, 1},
    {RTEXPR_REF_FrameUInt32, DDT_UInt, 1},   {RTEXPR_REF_FrameUInt16, DDT_UShort, 1},
    {RTEXPR_REF_FrameUInt8, DDT_UChar, 1},
};

/* ---------------- tokens ---------------- */

enum tTokKind { TK_End, TK_Num, TK_Name, TK_Str, TK_Op };

struct tToken {
    tTokKind         Kind;
    std::string_view Text;   /* the token as written; a string without its quotes */
    size_t           Pos;    /* offset in the source */
    double           Num;
    bool             Eol;    /* a line end that ends a statement (";") */
};

struct CompileError {
    size_t      Pos;
    std::string Msg;
};

[[noreturn]] void fail(size_t pos, const char* fmt, ...) KS_PRINTF(2, 3);
void fail(size_t pos, const char* fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    throw CompileError{pos, buf};
}

/* A token as text for messages, cut to a readable length. */
std::string shown(const tToken& t)
{
    if (t.Kind == TK_End)
        return "end of expression";
    if (t.Eol)
        return "end of line";
    std::string s(t.Text.substr(0, 40));
    if (t.Text.size() > 40)
        s += "...";
    return t.Kind == TK_Str ? "\"" + s + "\"" : "'" + s + "'";
}

bool isNameStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '.';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

/* Names: a letter or '_', then letters, digits, '_' and '.', the scope separator "::" and
 * bracketed indices such as "Meas[3]" or "Map[1][2]". */
size_t scanName(std::string_view s, size_t i)
{
    i++;
    for (;;) {
        if (i < s.size() && isNameChar(s[i])) {
            i++;
        } else if (i + 2 < s.size() && s[i] == ':' && s[i + 1] == ':' && isNameStart(s[i + 2])) {
            i += 2;
        } else if (i < s.size() && s[i] == '[') {
            size_t j = i + 1;
            while (j < s.size() && isNameChar(s[j]))
                j++;
            if (j == i + 1 || j >= s.size() || s[j] != ']')
                return i;
            i = j + 1;
        } else {
            return i;
        }
    }
}

/* eolEnds: every line end is a ';' (the lines of UDF_CompileLines), else it is a blank. */
std::vector<tToken> tokenize(std::string_view s, bool eolEnds)
{
    static const char* const ops2[] = {"<=", ">=", "==", "!=", "&&", "||"};
    std::vector<tToken> toks;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\n' && eolEnds) {
            toks.push_back({TK_Op, ";", i, 0, true});
            i++;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            i++;
            continue;
        }
        const size_t start = i;
        if (isDigit(c) || (c == '.' && i + 1 < s.size() && isDigit(s[i + 1]))) {
            while (i < s.size() && (isDigit(s[i]) || s[i] == '.'))
                i++;
            if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
                size_t j = i + 1;
                if (j < s.size() && (s[j] == '+' || s[j] == '-'))
                    j++;
                if (j < s.size() && isDigit(s[j])) {
                    while (j < s.size() && isDigit(s[j]))
                        j++;
                    i = j;
                }
            }
            std::string_view text = s.substr(start, i - start);
            if (i < s.size() && isNameStart(s[i]))
                fail(start, "bad number '%.*s%c'", (int)text.size(), text.data(), s[i]);
            double v = 0;
            auto r = std::from_chars(text.data(), text.data() + text.size(), v);
            if (r.ec != std::errc() || r.ptr != text.data() + text.size())
                fail(start, "bad number '%.*s'", (int)text.size(), text.data());
            toks.push_back({TK_Num, text, start, v, false});
        } else if (isNameStart(c)) {
            i = scanName(s, i);
            toks.push_back({TK_Name, s.substr(start, i - start), start, 0, false});
        } else if (c == '"') {
            size_t j = i + 1;
            while (j < s.size() && s[j] != '"' && s[j] != '\n')
                j++;
            if (j >= s.size() || s[j] != '"')
                fail(start, "text without closing '\"'");
            toks.push_back({TK_Str, s.substr(i + 1, j - i - 1), start, 0, false});
            i = j + 1;
        } else {
            size_t len = 0;
            for (const char* op : ops2)
                if (s.compare(i, 2, op) == 0)
                    len = 2;
            if (!len && strchr("+-*/%()<>!=?:,;", c))
                len = 1;
            if (!len) {
                if ((unsigned char)c >= ' ' && (unsigned char)c < 127)
                    fail(start, "unexpected character '%c'", c);
                fail(start, "unexpected character 0x%02x", (unsigned char)c);
            }
            toks.push_back({TK_Op, s.substr(i, len), start, 0, false});
            i += len;
        }
    }
    toks.push_back({TK_End, {}, s.size(), 0, false});
    return toks;
}

/* ---------------- parser and code generation ---------------- */

struct tNameRef {
    int              Ins;   /* the instruction to fill in */
    std::string_view Name;
    size_t           Pos;
    bool             Assigned;
};

class Parser {
public:
    Parser(std::string_view src, bool eolEnds) : toks(tokenize(src, eolEnds)) {}

    std::vector<tRTIns>   code;
    std::vector<tNameRef> refs;
    std::string           texts;   /* ManJump targets, NUL-terminated one after the other */
    int                   nSlots = 0;
    int                   nStmts = 0;

    void program()
    {
        for (;;) {
            while (isOp(";"))
                next();
            if (tok().Kind == TK_End)
                break;
            assign();
            emit(OP_SetRes, -1);
            nStmts++;
            if (!isOp(";") && tok().Kind != TK_End)
                fail(tok().Pos, "';' expected before %s", shown(tok()).c_str());
        }
        emit(OP_End, 0);
    }

private:
    std::vector<tToken> toks;
    size_t              at = 0;
    int                 depth = 0;   /* of the machine stack at the current point */
    int                 nesting = 0;

    const tToken& tok() const { return toks[at]; }
    const tToken& peek() const { return toks[std::min(at + 1, toks.size() - 1)]; }
    void          next()
    {
        if (at + 1 < toks.size())
            at++;
    }
    bool isOp(const char* op) const { return tok().Kind == TK_Op && tok().Text == op; }
    void expect(const char* op)
    {
        if (!isOp(op))
            fail(tok().Pos, "'%s' expected before %s", op, shown(tok()).c_str());
        next();
    }

    int emit(uint16_t op, int stackEffect)
    {
        tRTIns ins{};
        ins.op = op;
        code.push_back(ins);
        depth += stackEffect;
        if (depth > RTEXPR_MAX_STACK - 1)
            fail(tok().Pos, "expression too deeply nested");
        return (int)code.size() - 1;
    }
    void emitConst(double k)
    {
        code[emit(OP_Const, 1)].k = k;
    }
    void patch(int ins)
    {
        code[ins].arg = (int)code.size();
    }

    struct Nest {
        Parser& p;
        explicit Nest(Parser& parser) : p(parser)
        {
            if (++p.nesting > MAX_NESTING)
                fail(p.tok().Pos, "expression too deeply nested");
        }
        ~Nest() { p.nesting--; }
    };

    void nameRef(const tToken& t, bool assigned)
    {
        const int ins = emit(assigned ? OP_StoreE : OP_LoadE, assigned ? 0 : 1);
        refs.push_back({ins, t.Text, t.Pos, assigned});
    }

    /* assign := name '=' assign | cond */
    void assign()
    {
        Nest n(*this);
        if (tok().Kind == TK_Name && peek().Kind == TK_Op && peek().Text == "=") {
            const tToken target = tok();
            next();
            next();
            assign();
            nameRef(target, true);
            return;
        }
        const tToken first = tok();
        cond();
        if (isOp("="))
            fail(first.Pos, "the left side of '=' must be a quantity name");
    }

    /* cond := or ['?' assign ':' assign] */
    void cond()
    {
        logic(true);
        if (!isOp("?"))
            return;
        next();
        const int jz = emit(OP_Jz, -1);
        assign();
        const int jmp = emit(OP_Jmp, 0);
        depth--;   /* the else branch starts without the then value */
        expect(":");
        patch(jz);
        assign();
        patch(jmp);
    }

    /* or := and {'||' and};  and := binary {'&&' binary}. The right operand runs only when the
     * left one does not decide. */
    void logic(bool isOr)
    {
        if (isOr)
            logic(false);
        else
            binary(0);
        while (isOp(isOr ? "||" : "&&")) {
            next();
            const int j = emit(isOr ? OP_OrJ : OP_AndJ, -1);
            if (isOr)
                logic(false);
            else
                binary(0);
            emit(OP_Bool, 0);
            patch(j);
        }
    }

    /* The left-associative binary operators, loosest first. */
    struct tBinLevel {
        const char* Ops[4];
        uint16_t    Codes[4];
    };
    static constexpr tBinLevel binLevels[] = {
        {{"==", "!="}, {OP_Eq, OP_Ne}},
        {{"<", "<=", ">", ">="}, {OP_Lt, OP_Le, OP_Gt, OP_Ge}},
        {{"+", "-"}, {OP_Add, OP_Sub}},
        {{"*", "/", "%"}, {OP_Mul, OP_Div, OP_Mod}},
    };
    static constexpr int nBinLevels = sizeof binLevels / sizeof binLevels[0];

    void binary(int level)
    {
        if (level == nBinLevels) {
            unary();
            return;
        }
        binary(level + 1);
        for (;;) {
            const tBinLevel& l = binLevels[level];
            int k = 0;
            while (k < 4 && l.Ops[k] && !isOp(l.Ops[k]))
                k++;
            if (k == 4 || !l.Ops[k])
                return;
            next();
            binary(level + 1);
            emit(l.Codes[k], -1);
        }
    }

    void unary()
    {
        Nest n(*this);
        if (isOp("-")) {
            next();
            if (tok().Kind == TK_Num) {   /* a negative number is one constant */
                emitConst(-tok().Num);
                next();
                return;
            }
            unary();
            emit(OP_Neg, 0);
        } else if (isOp("+")) {
            next();
            unary();
        } else if (isOp("!")) {
            next();
            unary();
            emit(OP_Not, 0);
        } else {
            primary();
        }
    }

    void primary()
    {
        const tToken t = tok();
        switch (t.Kind) {
        case TK_Num:
            next();
            emitConst(t.Num);
            return;
        case TK_Name:
            next();
            if (isOp("("))
                call(t);
            else
                nameRef(t, false);
            return;
        case TK_Str: fail(t.Pos, "a text is allowed only as the argument of ManJump");
        case TK_Op:
            if (t.Text == "(") {
                next();
                assign();
                expect(")");
                return;
            }
            fail(t.Pos, "unexpected %s", shown(t).c_str());
        case TK_End: fail(t.Pos, "unexpected end of expression");
        }
    }

    void call(const tToken& name)
    {
        const tFnDef* f = findFn(name.Text);
        if (!f)
            fail(name.Pos, "unknown function '%.*s'", (int)name.Text.size(), name.Text.data());
        expect("(");
        if (f->Kind == FK_ManJump && tok().Kind == TK_Str && peek().Kind == TK_Op && peek().Text == ")") {
            const int ins = emit(OP_JumpText, 1);
            code[ins].arg = (int)texts.size();
            texts.append(tok().Text);
            texts.push_back('\0');
            next();
            next();
            return;
        }
        int n = 0;
        if (!isOp(")")) {
            for (;;) {
                assign();
                n++;
                if (!isOp(","))
                    break;
                next();
            }
        }
        if (n != f->nArgs)
            fail(name.Pos, "'%s' takes %d argument%s", f->Name, f->nArgs, f->nArgs == 1 ? "" : "s");
        expect(")");
        switch (f->Kind) {
        case FK_Fn1: code[emit(OP_Fn1, 0)].fn1 = f->Fn1; break;
        case FK_Fn2: code[emit(OP_Fn2, -1)].fn2 = f->Fn2; break;
        case FK_First: code[emit(OP_First, 1)].arg = nSlots++; break;
        case FK_ManFirst: code[emit(OP_ManFirst, 1)].arg = nSlots++; break;
        case FK_ManJump: emit(OP_JumpMan, 0); break;
        }
    }
};

/* ---------------- name resolution ---------------- */

struct tSource {
    std::string         Text;
    bool                EolEnds = false;
    std::vector<size_t> SegStart;   /* offset where each source line of the caller starts */
    std::vector<int>    SegLine;    /* its line number (1-based) */
    std::string         Shown;      /* the expression's name for messages */
    int                 WarnClass = -1;   /* >= 0: compile errors are warnings of this class */
};

void lineCol(const tSource& src, size_t pos, int* line, int* col)
{
    size_t k = std::upper_bound(src.SegStart.begin(), src.SegStart.end(), pos) - src.SegStart.begin();
    k = k ? k - 1 : 0;
    size_t lineStart = src.SegStart.empty() ? 0 : src.SegStart[k];
    int l = src.SegLine.empty() ? 1 : src.SegLine[k];
    for (size_t i = lineStart; i < pos && i < src.Text.size(); i++)
        if (src.Text[i] == '\n') {
            l++;
            lineStart = i + 1;
        }
    *line = l;
    *col = (int)(pos - lineStart) + 1;
}

void resolve(Parser& p, tUDFResolver resolver, void* ud, int* needsFrame)
{
    /* in the order of the text: an assignment's target was emitted after its right side */
    std::stable_sort(p.refs.begin(), p.refs.end(), [](const tNameRef& x, const tNameRef& y) { return x.Pos < y.Pos; });
    std::vector<int> fromDict;
    for (int i = 0; i < (int)p.refs.size(); i++) {
        const tNameRef& r = p.refs[i];
        tRTIns& ins = p.code[r.Ins];
        const std::string name(r.Name);
        const int nameLen = (int)name.size();
        if (resolver) {
            void* addr = nullptr;
            long off = 0;
            const int kind = resolver(ud, name.c_str(), nameLen, r.Assigned ? 1 : 0, &addr, &off);
            if (kind == RTEXPR_REF_NotWritable)
                fail(r.Pos, "'%s' is not writable", name.c_str());
            if (kind != RTEXPR_REF_Unresolved) {
                const tKindType* kt = nullptr;
                for (const tKindType& x : kindTypes)
                    if (x.Kind == kind)
                        kt = &x;
                if (!kt)
                    fail(r.Pos, "'%s': unknown reference kind %d from the name resolver", name.c_str(), kind);
                if (!kt->Frame && !addr)
                    fail(r.Pos, "'%s': no address from the name resolver", name.c_str());
                ins.type = (uint16_t)kt->Type;
                if (kt->Frame) {
                    ins.op = r.Assigned ? OP_StoreF : OP_LoadF;
                    ins.off = off;
                    *needsFrame = 1;
                } else {
                    ins.op = r.Assigned ? OP_StoreA : OP_LoadA;
                    ins.addr = addr;
                }
                continue;
            }
        }
        const int b = builtinOp(r.Name);
        if (b >= 0) {
            if (r.Assigned)
                fail(r.Pos, "'%s' is not writable", name.c_str());
            ins.op = (uint16_t)b;
            continue;
        }
        const tDDictEntry* e = DDictFind(name.c_str());
        if (r.Assigned && e && (e->Flags & DDICT_FLAG_RDONLY))
            fail(r.Pos, "quantity '%s' is read-only", name.c_str());
        fromDict.push_back(i);
    }
    /* Placeholders only once the whole expression is known to be good. */
    for (int i : fromDict) {
        const tNameRef& r = p.refs[i];
        const std::string name(r.Name);
        tDDictEntry* e = DDictGetOrPlaceholder(name.c_str());
        if (!e)
            fail(r.Pos, "no data dictionary for '%s'", name.c_str());
        p.code[r.Ins].e = e;
    }
}

/* ---------------- peephole ---------------- */

bool isJump(uint16_t op)
{
    return op == OP_Jmp || op == OP_Jz || op == OP_AndJ || op == OP_OrJ;
}

/* The fused form of a pair, or false. The pair's first instruction gives the entry or number;
 * the second one the operation or the second operand. */
bool fuse(const tRTIns& a, const tRTIns& b, tRTIns* x)
{
    static const uint16_t withE[] = {OP_AddE, OP_SubE, OP_MulE, OP_DivE};
    static const uint16_t withK[] = {OP_AddK, OP_SubK, OP_MulK, OP_DivK};
    static const uint16_t twoE[] = {OP_LoadEAddE, OP_LoadESubE, OP_LoadEMulE, OP_LoadEDivE};
    static const uint16_t cmpK[] = {OP_LtK, OP_LeK, OP_GtK, OP_GeK, OP_EqK, OP_NeK};
    static_assert(OP_Le == OP_Lt + 1 && OP_Gt == OP_Lt + 2 && OP_Ge == OP_Lt + 3 && OP_Eq == OP_Lt + 4 && OP_Ne == OP_Lt + 5);
    *x = a;
    if (a.op == OP_SetRes && b.op == OP_End) {
        x->op = OP_SetResEnd;                                             /* the last statement */
    } else if (a.op == OP_Const && b.op >= OP_Lt && b.op <= OP_Ne) {
        x->op = cmpK[b.op - OP_Lt];                                       /* "x cmp k" */
    } else if (b.op >= OP_Add && b.op <= OP_Div && (a.op == OP_LoadE || a.op == OP_Const)) {
        x->op = (a.op == OP_LoadE ? withE : withK)[b.op - OP_Add];   /* "x op q", "x op k" */
    } else if (a.op == OP_LoadE && (b.op == OP_MulK || b.op == OP_DivK)) {
        x->op = b.op == OP_MulK ? OP_LoadEMulK : OP_LoadEDivK;           /* "q*k", "q/k" */
        x->k2 = b.k;
    } else if ((a.op == OP_LoadEMulK || a.op == OP_LoadEDivK) && (b.op == OP_Add || b.op == OP_Sub)) {
        const bool mul = a.op == OP_LoadEMulK;                              /* "x + q*k" */
        x->op = b.op == OP_Add ? (mul ? OP_AddEMulK : OP_AddEDivK) : (mul ? OP_SubEMulK : OP_SubEDivK);
    } else if (a.op == OP_LoadE && b.op >= OP_AddE && b.op <= OP_DivE) {
        x->op = twoE[b.op - OP_AddE];                                     /* "q op q" */
        x->e2 = b.e;
    } else {
        return false;
    }
    return true;
}

/* One pass over the code: every fusable pair becomes one step. A pair whose second instruction
 * is a jump target stays as it is. */
std::vector<tRTIns> fusePairs(const std::vector<tRTIns>& in)
{
    std::vector<char> target(in.size() + 1, 0);
    for (const tRTIns& ins : in)
        if (isJump(ins.op))
            target[ins.arg] = 1;
    std::vector<int> newIdx(in.size() + 1, 0);
    std::vector<tRTIns> out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); i++) {
        newIdx[i] = (int)out.size();
        tRTIns x;
        if (i + 1 < in.size() && !target[i + 1] && fuse(in[i], in[i + 1], &x)) {
            out.push_back(x);
            newIdx[++i] = (int)out.size() - 1;
            continue;
        }
        out.push_back(in[i]);
    }
    newIdx[in.size()] = (int)out.size();
    for (tRTIns& ins : out)
        if (isJump(ins.op))
            ins.arg = newIdx[ins.arg];
    return out;
}

/* Fused steps build on each other ("q, k, *, +" becomes "q, *k, +", then "q*k, +", then "+q*k"):
 * pass until nothing changes. */
std::vector<tRTIns> peephole(std::vector<tRTIns> code)
{
    for (;;) {
        std::vector<tRTIns> next = fusePairs(code);
        if (next.size() == code.size())
            return next;
        code = std::move(next);
    }
}

/* ---------------- the UDF block and the registry ---------------- */

std::mutex registryMu;
UDF*       registryHead = nullptr;

size_t alignUp(size_t n, size_t a)
{
    return (n + a - 1) / a * a;
}

UDF* buildUDF(const std::vector<tRTIns>& code, const std::vector<tDDictEntry*>& entries, int nSlots,
              const std::string& texts, const std::string& shownName, int needsFrame)
{
    const size_t codeOff = alignUp(sizeof(tUDF), alignof(tRTIns));
    const size_t entOff = alignUp(codeOff + code.size() * sizeof(tRTIns), alignof(tDDictEntry*));
    const size_t slotOff = alignUp(entOff + entries.size() * sizeof(tDDictEntry*), alignof(uint32_t));
    const size_t nameOff = slotOff + (size_t)nSlots * sizeof(uint32_t);
    const size_t textOff = nameOff + shownName.size() + 1;
    const size_t total = textOff + texts.size() + 1;

    char* blk = static_cast<char*>(calloc(1, total));
    if (!blk)
        return nullptr;
    UDF* u = reinterpret_cast<UDF*>(blk);
    tRTIns* c = reinterpret_cast<tRTIns*>(blk + codeOff);
    char* text = blk + textOff;
    memcpy(c, code.data(), code.size() * sizeof(tRTIns));
    for (size_t i = 0; i < code.size(); i++)
        if (c[i].op == OP_JumpText)
            c[i].text = text + c[i].arg;
    if (!entries.empty())
        memcpy(blk + entOff, entries.data(), entries.size() * sizeof(tDDictEntry*));
    memcpy(blk + nameOff, shownName.c_str(), shownName.size() + 1);
    if (!texts.empty())
        memcpy(text, texts.data(), texts.size());
    u->Code = c;
    u->Entries = reinterpret_cast<tDDictEntry**>(blk + entOff);
    u->Slots = reinterpret_cast<uint32_t*>(blk + slotOff);
    u->Name = blk + nameOff;
    u->nCode = (int)code.size();
    u->nEntries = (int)entries.size();
    u->nSlots = nSlots;
    u->NeedsFrame = needsFrame;
    u->OneValue = rtOneValue(c, u->nCode);

    std::lock_guard<std::mutex> g(registryMu);
    u->Next = registryHead;
    if (registryHead)
        registryHead->Prev = u;
    registryHead = u;
    return u;
}

/* The expression's name for messages: the given name, else its text on one line. */
std::string shownName(const char* name, const std::string& text, bool eolEnds)
{
    if (name)
        return name;
    std::string s;
    for (char c : text) {
        if (s.size() >= 100) {
            s += "...";
            break;
        }
        if (c == '\n' && eolEnds)
            s += "; ";
        else
            s += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == ';'))
        s.pop_back();
    return s;
}

int compile(UDF** out, const tSource& src, tUDFResolver resolver, void* ud)
{
    *out = nullptr;
    try {
        Parser p(src.Text, src.EolEnds);
        p.program();
        if (p.nStmts == 0)
            return 0;
        int needsFrame = 0;
        resolve(p, resolver, ud, &needsFrame);
        std::vector<tDDictEntry*> entries;
        for (const tRTIns& ins : p.code)
            if ((ins.op == OP_LoadE || ins.op == OP_StoreE) &&
                std::find(entries.begin(), entries.end(), ins.e) == entries.end())
                entries.push_back(ins.e);
        UDF* u = buildUDF(peephole(p.code), entries, p.nSlots, p.texts, src.Shown, needsFrame);
        if (!u) {
            LogErrF(EC_Init, "RTExpr '%s': out of memory", src.Shown.c_str());
            return -2;
        }
        *out = u;
        return 0;
    } catch (const CompileError& err) {
        int line, col;
        lineCol(src, err.Pos, &line, &col);
        if (src.WarnClass >= 0)
            LogWarnF(src.WarnClass, "RTExpr '%s', line %d, column %d: %s", src.Shown.c_str(), line, col,
                     err.Msg.c_str());
        else
            LogErrF(EC_Init, "RTExpr '%s', line %d, column %d: %s", src.Shown.c_str(), line, col, err.Msg.c_str());
        return -1;
    }
}

/* The lines as one text; remembers where each line starts. */
tSource joinLines(const char* const* lines, const char* name)
{
    tSource src;
    src.EolEnds = true;
    for (int i = 0; lines[i]; i++) {
        if (Str_IsBlankOrComment(lines[i]))
            continue;
        src.SegStart.push_back(src.Text.size());
        src.SegLine.push_back(i + 1);
        src.Text += lines[i];
        src.Text += '\n';
    }
    src.Shown = shownName(name, src.Text, true);
    return src;
}

} // namespace

namespace {

int compileText(UDF** out, const char* text, const char* name, int warnClass)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!text)
        return 0;
    tSource src;
    src.Text = text;
    src.SegStart.push_back(0);
    src.SegLine.push_back(1);
    src.Shown = shownName(name, src.Text, false);
    src.WarnClass = warnClass;
    return compile(out, src, nullptr, nullptr);
}

} // namespace

int UDF_Compile(UDF** out, const char* text, const char* name)
{
    return compileText(out, text, name, -1);
}

int UDF_CompileWarn(UDF** out, const char* text, const char* name, int ec)
{
    return compileText(out, text, name, ec < 0 ? EC_General : ec);
}

int UDF_CompileLines(UDF** out, const char* const* lines, const char* name)
{
    return UDF_CompileWithResolver(out, lines, name, nullptr, nullptr);
}

int UDF_CompileWithResolver(UDF** out, const char* const* lines, const char* name, tUDFResolver resolver, void* ud)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!lines)
        return 0;
    tSource src = joinLines(lines, name);
    return compile(out, src, resolver, ud);
}

void UDF_Delete(UDF* u)
{
    if (!u)
        return;
    {
        std::lock_guard<std::mutex> g(registryMu);
        if (u->Prev)
            u->Prev->Next = u->Next;
        else
            registryHead = u->Next;
        if (u->Next)
            u->Next->Prev = u->Prev;
    }
    free(u);
}

int RTExpr_CheckPlaceholders(void)
{
    int n = 0;
    std::lock_guard<std::mutex> g(registryMu);
    for (UDF* u = registryHead; u; u = u->Next)
        for (int i = 0; i < u->nEntries; i++)
            if (DDictIsPlaceholder(u->Entries[i])) {
                LogWarnF(EC_Init, "RTExpr '%s': quantity '%s' is not declared", u->Name, u->Entries[i]->Name);
                n++;
            }
    return n;
}
