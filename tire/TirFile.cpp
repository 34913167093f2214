/*
 * Magic Formula property-file reader. The file is read in pieces of at most 255 bytes (a longer
 * line is parsed piece by piece, each piece counting as a line), so no line of the file can
 * overrun a buffer; every name and value is cut to its fixed size.
 */
#include "tire/TirFile.h"

#include "base/Log.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "params/StrVec.h"
#include "platform/Platform.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kMF = "MagicFormula";
constexpr int kSectionSize = 64;    /* section and subsection: at most 63 characters */
constexpr int kNameSize = 256;      /* key or table name: at most 255 */
constexpr size_t kValueMax = 127;   /* characters of a value */

struct Alias {
    const char* section;
    const char* prefix;
};
constexpr Alias kAliases[] = {
    {"MDI_HEADER", "MDI_Header"},
    {"UNITS", "Units"},
    {"MODEL", "Model"},
    {"DIMENSION", "Dim"},
    {"OPERATING_CONDITIONS", "OperCond"},
    {"INERTIA", "Inertia"},
    {"SHAPE", "Shape"},
    {"VERTICAL", "Vertical"},
    {"STRUCTURAL", "Structur"},
    {"LONG_SLIP_RANGE", "Range"},
    {"SLIP_ANGLE_RANGE", "Range"},
    {"INCLINATION_ANGLE_RANGE", "Range"},
    {"VERTICAL_FORCE_RANGE", "Range"},
    {"INFLATION_PRESSURE_RANGE", "Range"},
    {"SCALING_COEFFICIENTS", "Scale"},
    {"LONGITUDINAL_COEFFICIENTS", "Long"},
    {"OVERTURNING_COEFFICIENTS", "OverTurn"},
    {"LATERAL_COEFFICIENTS", "Lat"},
    {"ROLLING_COEFFICIENTS", "Roll"},
    {"ALIGNING_COEFFICIENTS", "Align"},
    {"TURNSLIP_COEFFICIENTS", "Turn"},
    {"CONTACT_COEFFICIENTS", "Contact"},
};

const char* sectionPrefix(const char* section)
{
    for (const Alias& a : kAliases)
        if (std::strcmp(a.section, section) == 0)
            return a.prefix;
    return section;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

/* Blanks, tabs and line ends off both ends, in place. */
char* strip(char* s)
{
    while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n')
        s++;
    size_t n = std::strlen(s);
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r' || s[n - 1] == '\n'))
        s[--n] = '\0';
    return s;
}

bool isTableRow(const char* s)
{
    if (*s == '"' || *s == '\'' || *s == '.' || *s == '+' || *s == '-' ||
        (*s >= '0' && *s <= '9'))
        return true;
    return (std::strncmp(s, "nil", 3) == 0 || std::strncmp(s, "NIL", 3) == 0) && isBlank(s[3]);
}

/* The value behind "=": a quoted text, or the run of number characters. */
std::string valueOf(const char* s)
{
    while (isBlank(*s))
        s++;
    std::string v;
    if (*s == '\'' || *s == '"') {
        const char q = *s++;
        const char* end = std::strchr(s, q);
        v.assign(s, end ? static_cast<size_t>(end - s) : std::strlen(s));
    } else {
        v.assign(s, std::strspn(s, "+-.eE0123456789"));
    }
    if (v.size() > kValueMax)
        v.resize(kValueMax);
    return v;
}

struct TxtObjFree {
    void operator()(tTxtObj* t) const { TxtObj_Delete(t); }
};
using TablePtr = std::unique_ptr<tTxtObj, TxtObjFree>;

struct FileClose {
    void operator()(FILE* fp) const { std::fclose(fp); }
};

} // namespace

void TirFile_Token(char* out, int size, const char* text, char term)
{
    if (!out || size <= 0)
        return;
    std::string tok;
    const char* p = text ? text : "";
    bool first = true;
    for (;;) {
        while (isBlank(*p))
            p++;
        if (*p == '\0' || *p == term || *p == '$')
            break;
        if (*p == '<') {
            const char* gt = std::strchr(p, '>');
            if (!gt)
                break;
            p = gt + 1;
            continue;
        }
        if (*p == '>') {   /* a stray closing bracket separates words */
            p++;
            continue;
        }
        const char* w = p;
        while (*p && !isBlank(*p) && *p != '<' && *p != '>' && *p != '$' && *p != term)
            p++;
        if (!first)
            tok += ',';
        tok.append(w, static_cast<size_t>(p - w));
        first = false;
        if (term != '}')
            break;
    }
    const size_t n = std::min(tok.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, tok.data(), n);
    out[n] = '\0';
}

char* TirFile_KeyName(const char* section, const char* subsection, const char* key)
{
    std::string name = sectionPrefix(section ? section : "");
    if (subsection && *subsection)
        (name += '.') += subsection;
    if (key && *key)
        (name += '.') += key;
    return strdup(name.c_str());
}

int TirFile_StoreTable(tInfo* inf, const char* section, const char* subsection,
                       const char* table, const tTxtObj* rows)
{
    if (!inf || !rows)
        return -1;
    std::unique_ptr<char, decltype(&std::free)> key(TirFile_KeyName(section, subsection, table),
                                                   &std::free);
    if (!key)
        return -1;
    if (std::strcmp(key.get(), "MDI_Header.COMMENTS.comment_string") != 0)
        return iSetTextIfAbsent(inf, key.get(), rows->Lines) < 0 ? -1 : 0;

    /* The header's comment lines are the data set's description, without their quotes. */
    TablePtr desc(TxtObj_New(rows->Count));
    if (!desc)
        return -1;
    for (int i = 0; i < rows->Count; i++) {
        std::string_view row = rows->Lines[i];
        if (!row.empty() && row.front() == '\'') {
            row.remove_prefix(1);
            if (!row.empty() && row.back() == '\'')
                row.remove_suffix(1);
        }
        TxtObj_Insert(desc.get(), -1, std::string(row).c_str());
    }
    return iSetTextIfAbsent(inf, "Description", desc->Lines) < 0 ? -1 : 0;
}

namespace {

/* What parsing a file does to a parameter object, in order: a parse is recorded once and
 * played into every object that reads the same file, with the same writes and warnings as
 * parsing it again. */
struct Op {
    enum Kind { Comment, Set, Table, Warn } kind;
    std::string key, value;              /* Set */
    std::string section, subsection;     /* Table, with key the table's name */
    TablePtr rows;                       /* Table */
    int line = 0;                        /* Warn */

    explicit Op(Kind k) : kind(k) {}
};

std::vector<Op> parseOps(FILE* fp)
{
    std::vector<Op> ops;
    char section[kSectionSize] = "";
    char subsection[kSectionSize] = "";
    char name[kNameSize] = "";
    TablePtr table;
    int lineNo = 0;

    const auto closeTable = [&] {
        if (table) {
            Op& op = ops.emplace_back(Op::Table);
            op.key = name;
            op.section = section;
            op.subsection = subsection;
            op.rows = std::move(table);
        }
        table.reset();
    };

    char buf[256];
    while (std::fgets(buf, sizeof buf, fp)) {
        lineNo++;
        char* line = strip(buf);
        if (table && *line && isTableRow(line)) {
            TxtObj_Insert(table.get(), -1, line);
            continue;
        }
        closeTable();
        if (*line == '\0' || std::strchr("!$#&>", *line))
            continue;

        if (*line == '[') {
            TirFile_Token(section, sizeof section, line + 1, ']');
            subsection[0] = name[0] = '\0';
            ops.emplace_back(Op::Comment);
        } else if (*line == '(') {
            TirFile_Token(subsection, sizeof subsection, line + 1, ')');
            name[0] = '\0';
        } else if (*line == '{') {
            TirFile_Token(name, sizeof name, line + 1, '}');
            table.reset(TxtObj_New(0));
        } else if (const char* eq = std::strchr(line, '=')) {
            TirFile_Token(name, sizeof name, line, '=');
            std::unique_ptr<char, decltype(&std::free)> key(
                TirFile_KeyName(section, subsection, name), &std::free);
            if (key) {
                Op& op = ops.emplace_back(Op::Set);
                op.key = key.get();
                op.value = valueOf(eq + 1);
            }
        } else {
            ops.emplace_back(Op::Warn).line = lineNo;
        }
    }
    closeTable();
    return ops;
}

void applyOps(tInfo* inf, const std::vector<Op>& ops, const char* fname)
{
    /* A run of keys goes into the object in one call, as key by key; the other ops keep their
     * place between the runs. */
    std::vector<const char*> keys, values;
    keys.reserve(ops.size());
    values.reserve(ops.size());
    const auto setRun = [&] {
        InfoSetStringsIfAbsent(inf, keys.data(), values.data(), static_cast<int>(keys.size()));
        /* the keys the property file gave, named with it when nothing reads one (a misspelt
         * coefficient); those of the data set stay its own */
        for (const char* k : keys)
            InfoSetKeySource(inf, k, fname);
        keys.clear();
        values.clear();
    };
    for (const Op& op : ops) {
        if (op.kind == Op::Set) {
            keys.push_back(op.key.c_str());
            values.push_back(op.value.c_str());
            continue;
        }
        setRun();
        switch (op.kind) {
        case Op::Comment:
            InfoAddCommentAfter(inf, nullptr, nullptr);
            break;
        case Op::Set:
            break;
        case Op::Table:
            TirFile_StoreTable(inf, op.section.c_str(), op.subsection.c_str(), op.key.c_str(),
                               op.rows.get());
            break;
        case Op::Warn:
            LogWarnF(EC_General, "Tire %s: File %s: Syntax error in line %d", kMF, fname,
                     op.line);
            break;
        }
    }
    setRun();
    InfoSetStringF(inf, "FileIdent", "Kestrion-%s-%s\t%d", "Tire", kMF, 2);
}

/* The parses shared by the reads of one test-run start (the four wheels naming one file),
 * each under the identity of the file it came from. Only the start thread fills it, but
 * the lock keeps another thread's shared read safe too. */
struct Shared {
    std::string path;
    dev_t dev;
    ino_t ino;
    off_t size;
    timespec mtime;
    std::vector<Op> ops;
};
std::mutex sharedLock;
std::vector<Shared>& shared()
{
    static std::vector<Shared> s;
    return s;
}
thread_local int shareReads = 0;

bool sameFile(const Shared& e, const std::string& path, const struct stat& st)
{
    return e.path == path && e.dev == st.st_dev && e.ino == st.st_ino && e.size == st.st_size &&
           e.mtime.tv_sec == st.st_mtim.tv_sec && e.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

} // namespace

int TirFile_Parse(tInfo* inf, FILE* fp, const char* path)
{
    if (!inf || !fp)
        return 0;
    applyOps(inf, parseOps(fp), path ? path : "");
    return 0;
}

void TirFile_ShareReads(int on)
{
    shareReads = on ? 1 : 0;
}

void TirFile_ForgetShared(void)
{
    const std::lock_guard<std::mutex> lock(sharedLock);
    shared().clear();
}

int TirFile_Read(tInfo* inf, const char* path)
{
    const char* fname = path ? path : "";
    int err = 0;
    std::unique_ptr<FILE, FileClose> fp(Plat_OpenRegular(fname, PLAT_INPUT_FILE_MAX, &err));
    if (!fp) {
        LogErrF(EC_General, "Tire %s: File %s: %s", kMF, fname, Plat_OpenRegularWhy(err));
        return -1;
    }
    struct stat st {};
    if (!shareReads || fstat(fileno(fp.get()), &st) != 0) {
        TirFile_Parse(inf, fp.get(), fname);
    } else {
        const std::lock_guard<std::mutex> lock(sharedLock);
        std::vector<Shared>& all = shared();
        const std::string key = fname;
        auto it = std::find_if(all.begin(), all.end(),
                               [&](const Shared& e) { return sameFile(e, key, st); });
        if (it == all.end()) {
            all.push_back(Shared{key, st.st_dev, st.st_ino, st.st_size, st.st_mtim,
                                 parseOps(fp.get())});
            it = all.end() - 1;
        }
        applyOps(inf, it->ops, fname);
    }

    const char* type = iGetStringDef(inf, "MDI_Header.FILE_TYPE", "");
    if (std::strcmp(type, "tir") != 0) {
        LogErrF(EC_General, "Tire %s: Unsupported FILE_TYPE '%s', file '%s'", kMF, type, fname);
        return -1;
    }
    const char* version = iGetStringDef(inf, "MDI_Header.FILE_VERSION", "");
    const double v = std::strtod(version, nullptr);
    if (!(v >= 2 && v < 4)) {   /* the integer part must be 2 or 3 */
        LogErrF(EC_General, "Tire %s: Unsupported FILE_VERSION '%s', file '%s'", kMF, version, fname);
        return -1;
    }
    const char* format = iGetStringDef(inf, "MDI_Header.FILE_FORMAT", "");
    if (std::strcmp(format, "ASCII") != 0) {
        LogErrF(EC_General, "Tire %s: Unsupported FILE_FORMAT '%s', file '%s'", kMF, format, fname);
        return -1;
    }
    return 0;
}
