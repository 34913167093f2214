/*
 * File identities and the parameters of model classes.
 *
 * A FileIdent value is "<product>-<kind> <version>"; a kind value is "<kind> [<version>]".
 * The checks return kind names in a per-thread buffer; Vehicle_IdentifyParams keeps them in a
 * process-wide pool, as its record outlives the next check.
 */
#include "infoInt.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"

#include "base/Log.h"
#include "base/Model.h"
#include "base/Utils.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace {

// FileIdent_CheckModelclass also compares its key argument with this name, so passing "FileIdent"
// selects the file-identity form and not a plain kind value.
constexpr const char* identKey = "FileIdent";
// Counts the terminating zero: a kind of 255 characters fits, one of 256 is refused.
constexpr size_t kindSize = 256;

thread_local char kindBuf[kindSize];

const char* fileOf(tInfo* inf)
{
    return InfoGetFileName(inf);
}

/* The words of a value: "<word> [<int>]". *hasVer is set when the int is there; false when the
 * value has more words or the second one is no integer. */
bool splitValue(const char* v, std::string& word, int& ver, bool& hasVer)
{
    // The outputs get their defaults before the first return, so a value without a version leaves
    // ver at -1 and hasVer false.
    word.clear();
    hasVer = false;
    ver = -1;
    const char *a, *b;
    const char* rest = Str_NextWord(v, &a, &b);
    if (!rest)
        return false;
    word.assign(a, (size_t)(b - a));
    if (!Str_NextWord(b, &a, &b))
        return true;
    // The word lies inside a longer text; the copy ends it, so *end below is zero exactly when the
    // whole word was a number. "3x" stops at 'x' and is refused.
    std::string num(a, (size_t)(b - a));
    char* end;
    errno = 0;
    long n = strtol(num.c_str(), &end, 10);
    // errno catches what overflows long, the two comparisons what fits long but not int.
    if (*end || errno || n < INT_MIN || n > INT_MAX)
        return false;
    ver = (int)n;
    hasVer = true;
    return Str_NextWord(b, &a, &b) == nullptr;
}

// A negative bound is open, so -1, -1 accepts every version and equal bounds in the message are
// real versions. With 9, 9 a got of 8 logs "expected 9".
bool versionOk(tInfo* inf, int got, int lo, int hi)
{
    if ((lo < 0 || got >= lo) && (hi < 0 || got <= hi))
        return true;
    if (lo == hi)
        LogErrF(EC_Init, "%s: Unsupported version (got %d, expected %d)", fileOf(inf), got, lo);
    else
        LogErrF(EC_Init, "%s: Unsupported version (got %d, expected %d..%d)", fileOf(inf), got, lo, hi);
    return false;
}

// Refuses a name that is too long instead of cutting it. This NULL comes without a message, so the
// callers test the length first and log there.
const char* toBuf(const std::string& s)
{
    if (s.size() >= kindSize)
        return nullptr;
    memcpy(kindBuf, s.c_str(), s.size() + 1);
    return kindBuf;
}

/* The ident and version of FileIdent "<ident> <version>" (version 0 when it has none); false
 * after "Missing FileIdent". */
bool readIdent(tInfo* inf, std::string& ident, int& ver)
{
    const char* v;
    if (InfoGetString(&v, inf, identKey) != 0 || infoMissingText(v)) {
        LogErrF(EC_Init, "%s: Missing FileIdent", fileOf(inf));
        return false;
    }
    const char *a, *b;
    /* A value of other white space than blanks is no word either. */
    if (!Str_NextWord(v, &a, &b)) {
        LogErrF(EC_Init, "%s: Missing FileIdent", fileOf(inf));
        return false;
    }
    ident.assign(a, (size_t)(b - a));
    ver = 0;
    if (Str_NextWord(b, &a, &b)) {
        // Laxer than splitValue: reading stops at the first character that is no digit, so "9a"
        // counts as 9 and "a" as 0, and further words are ignored.
        long n = strtol(a, nullptr, 10);
        // Clamped, as a plain cast could wrap: with a 64-bit long, 4294967305 would become 9 and
        // pass a check for version 9.
        ver = n < INT_MIN ? INT_MIN : n > INT_MAX ? INT_MAX : (int)n;
    }
    return true;
}

/* The part behind "Kestrion-<word>-" of FileIdent, the kind or variant. */
const char* identTail(tInfo* inf, const char* word, int lo, int hi, int* ver)
{
    std::string ident;
    int v;
    if (!readIdent(inf, ident, v))
        return nullptr;
    std::string pre = std::string(FILEIDENT_PRODUCT "-") + word + "-";
    // The "<=" demands at least one character behind the prefix: with word "Tire",
    // "Kestrion-Tire-" is refused and "Kestrion-Tire-X" yields "X".
    if (ident.size() <= pre.size() || ident.compare(0, pre.size(), pre) != 0 || ident.size() - pre.size() >= kindSize) {
        LogErrF(EC_Init, "%s: Unsupported file format (got '%s', expected '%s')", fileOf(inf), ident.c_str(),
                (pre + "<kind>").c_str());
        return nullptr;
    }
    // Stored before the range check, so the caller learns the version even when the result is
    // NULL.
    if (ver)
        *ver = v;
    if (!versionOk(inf, v, lo, hi))
        return nullptr;
    return toBuf(ident.substr(pre.size()));
}

/* The kind of a kind value; NULL after "Illegal value for key". */
const char* kindOfValue(tInfo* inf, const char* key, const char* value, int lo, int hi, int* ver)
{
    std::string kind;
    int v;
    bool hasVer;
    if (!splitValue(value, kind, v, hasVer) || kind.size() >= kindSize) {
        LogErrF(EC_Init, "%s: Illegal value for key '%s'", fileOf(inf), key);
        return nullptr;
    }
    if (ver)
        *ver = v;
    /* A kind named without version leaves the choice to the registry. */
    if (hasVer && !versionOk(inf, v, lo, hi))
        return nullptr;
    return toBuf(kind);
}

/* The value of a key in the required-getter sense, without a message. */
const char* valueOf(tInfo* inf, const std::string& key)
{
    const char* v;
    // The lookup behind InfoGetString marks a found key as read and may note a missing one, which
    // feeds the near-miss search. A text key, a blank value and one starting with '#' all count as
    // absent here.
    if (InfoGetString(&v, inf, key.c_str()) != 0 || infoMissingText(v))
        return nullptr;
    return v;
}

// A NULL or empty prefix gives the bare tail: "Brake" and "Kind" make "Brake.Kind", "" and "Kind"
// make "Kind".
std::string joinKey(const char* prefix, const char* tail)
{
    return prefix && *prefix ? std::string(prefix) + "." + tail : std::string(tail);
}

bool startsWith(const char* s, const char* pre)
{
    return strncmp(s, pre, strlen(pre)) == 0;
}

// Set nodes do not move when the pool grows, so a returned pointer stays valid, and equal names
// share one pointer.
const char* intern(const char* s)
{
    static std::mutex lock;
    static std::set<std::string>* pool = new std::set<std::string>;   /* lives as long as the process */
    std::lock_guard<std::mutex> g(lock);
    return pool->insert(s).first->c_str();
}

// A non-NULL result is no proof of success: after a failed kind or version check the object is
// still returned, with KindName NULL. Callers must test KindName, and destroy Info when
// SeparateFile is 1 even then.
tInfo* identify(tIdentifiedParams* ip, tInfo* inf, int cls, const char* prefix, const char* def)
{
    *ip = {nullptr, 0, -1, nullptr};
    tInfo* src = FileIdent_FindSeparateFile(inf, prefix);
    if (!src)
        return nullptr;
    ip->Info = src;
    if (src != inf) {
        ip->SeparateFile = 1;
        int v = -1;
        // Any version passes here, because the required one depends on the kind, which is known
        // only after this call.
        const char* kind = FileIdent_CheckModelclass(src, cls, identKey, -1, -1, &v);
        ip->Version = v;
        if (!kind)
            return src;
        int flags = 0;
        // Applies to kinds the registry knows as standard and not as open to any version. A file
        // without a version has v = 0 from readIdent and fails against 9.
        if (Model_LookupFlags(cls, kind, &flags) && (flags & MODEL_FLAG_STD) && !(flags & MODEL_FLAG_ANYVER) &&
            !versionOk(src, v, FILEIDENT_STD_VERSION, FILEIDENT_STD_VERSION))
            return src;
        // kind points into kindBuf, which the next check in this thread overwrites; the record
        // needs the pooled copy.
        ip->KindName = intern(kind);
        return src;
    }
    std::string kindKey = joinKey(prefix, "Kind");
    const char* value = valueOf(inf, kindKey);
    if (!value)
        value = def;
    if (!value) {
        LogErrF(EC_Init, "%s: Missing parameter '%s'", fileOf(inf), kindKey.c_str());
        return inf;
    }
    int v = -1;
    const char* kind = kindOfValue(inf, kindKey.c_str(), value, -1, -1, &v);
    ip->Version = v;
    if (kind)
        ip->KindName = intern(kind);
    return inf;
}

} // namespace

int FileIdent_Check(tInfo* inf, const char* kind, int lo, int hi, int* ver)
{
    std::string ident;
    int v;
    if (!kind || !readIdent(inf, ident, v))
        return -1;
    std::string want = std::string(FILEIDENT_PRODUCT "-") + kind;
    // The star stands for at least one character: "SuspKnC-*" makes an 18-character want, so the
    // 17 characters of "Kestrion-SuspKnC-" alone are too short, though they match the compared
    // part.
    bool match = !want.empty() && want.back() == '*'
                     ? ident.size() >= want.size() && ident.compare(0, want.size() - 1, want, 0, want.size() - 1) == 0
                     : ident == want;
    if (!match) {
        LogErrF(EC_Init, "%s: Unsupported file format (got '%s', expected '%s')", fileOf(inf), ident.c_str(),
                want.c_str());
        return -1;
    }
    if (ver)
        *ver = v;
    return versionOk(inf, v, lo, hi) ? 0 : -1;
}

const char* FileIdent_CheckModelclass(tInfo* inf, int cls, const char* key, int lo, int hi, int* ver)
{
    if (!key || !*key || strcmp(key, identKey) == 0)
        return identTail(inf, ModelClass_Name(cls), lo, hi, ver);
    std::string k = key;
    const char* value = valueOf(inf, k);
    // The ".Kind" key is tried when the key itself does not exist; one that exists without a
    // usable value ends in the error below. k keeps the name really read, for the messages of
    // kindOfValue.
    if (!value && !iKeyExists(inf, key)) {
        k += ".Kind";
        value = valueOf(inf, k);
    }
    if (!value) {
        LogErrF(EC_Init, "%s: Missing parameter '%s'", fileOf(inf), key);
        return nullptr;
    }
    return kindOfValue(inf, k.c_str(), value, lo, hi, ver);
}

// def is parsed and version-checked just like a value from the file, so an illegal default is
// logged under the key's name.
const char* FileIdent_CheckKind(tInfo* inf, const char* prefix, const char* def, int lo, int hi, int* ver)
{
    std::string key = joinKey(prefix, "Kind");
    const char* value = valueOf(inf, key);
    if (!value)
        value = def;
    if (!value) {
        LogErrF(EC_Init, "%s: Missing parameter '%s'", fileOf(inf), key.c_str());
        return nullptr;
    }
    return kindOfValue(inf, key.c_str(), value, lo, hi, ver);
}

// A NULL kind returns NULL without a message.
const char* FileIdent_CheckVariant(tInfo* inf, const char* kind, int lo, int hi, int* ver)
{
    return kind ? identTail(inf, kind, lo, hi, ver) : nullptr;
}

// Callers tell the cases apart by comparing the result with inf: the same pointer means no
// separate file and nothing new to destroy.
tInfo* FileIdent_FindSeparateFile(tInfo* inf, const char* prefix)
{
    if (!inf || !prefix)
        return inf;
    std::string fkey = joinKey(prefix, "FName"), kkey = joinKey(prefix, "Kind");
    const char* fname = valueOf(inf, fkey);
    if (!fname)
        return inf;
    if (valueOf(inf, kkey)) {
        LogErrF(EC_Init, "%s: It's not allowed to use keys '%s' and '%s' together", fileOf(inf), fkey.c_str(),
                kkey.c_str());
        return nullptr;
    }
    // Compared by leading characters, so "VehicleControl.0" also selects "VehicleControl". With
    // prefix "DrivMan.UserDriver", the name "a" becomes "UserDriver/a".
    const char* folder = startsWith(prefix, "VehicleControl")       ? "VehicleControl"
                         : startsWith(prefix, "DrivMan.UserDriver") ? "UserDriver"
                                                                    : "Misc";
    std::string rel = std::string(folder) + "/" + fname;
    char* found = InfoFindFile(EnvUtils_IsAbsPath(fname) ? fname : rel.c_str(), 0);
    // When the search finds nothing, the unresolved name is kept, so the read below still has a
    // path to try and to fail on. The copy is made before found is freed.
    std::string path = found ? found : EnvUtils_IsAbsPath(fname) ? fname : rel;
    free(found);
    tInfo* sep = InfoCreate();
    if (!sep)
        return nullptr;
    // The new object has no other owner yet, so a failed read must destroy it here.
    if (iReadFile(nullptr, sep, path.c_str(), prefix) < 0) {
        InfoDestroy(sep);
        return nullptr;
    }
    return sep;
}

tInfo* Vehicle_IdentifyParams(tIdentifiedParams* ip, tInfo* inf, int cls, const char* prefix, const char* def)
{
    return identify(ip, inf, cls, prefix, def);
}

tInfo* Testrun_IdentifyParams(tIdentifiedParams* ip, tInfo* inf, int cls, const char* prefix, const char* def)
{
    return identify(ip, inf, cls, prefix, def);
}
