/*
 * The manoeuvre command language: compiling the command lines of a manoeuvre into tDrivManCmd
 * records, carrying them out in the step, the jump operations, the front-end messages "DMjmp"
 * and "DMsmc", and the debug topics.
 *
 * A command runs once per entry of its manoeuvre (Done), when its condition holds or its time or
 * distance trigger is reached; an Eval/Exec block is the exception and runs every cycle until
 * its evaluation fails. Commands are compiled in the start thread, or in the main thread by
 * "DMsmc" between two steps; the step runs them in the main thread. Checking commands that are
 * not due allocates nothing and formats nothing.
 */
#include "maneuver/DrivMan.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "quantities/DStore.h"
#include "quantities/DVA.h"
#include "quantities/ExtInp.h"
#include "quantities/RTExpr.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The kind tells runCmd how to read a record's Text. CK_Expr records carry no Text: their work is
// the evaluation of Cond in DrivMan_CmdsCalc.
enum tCmdKind {
    CK_Expr = 1,
    CK_Log = 2,
    CK_Jump = 3,
    CK_ExtInp = 4,
    CK_DVA = 5,
    CK_DStore = 6,
    CK_Switch = 8
};

// A longer command line is cut to this length without a message, so a closing quote or bracket
// beyond it is lost.
constexpr size_t MaxLineLen = 4095;
// DrivMan_ExecDVACmd reads the name back with "%200s" into a buffer of this size plus one, so the
// constant and that format must change together.
constexpr size_t MaxDVAName = 200;   /* a written quantity's name */
constexpr size_t MaxRelName = 255;   /* a released quantity's name */
/* Time triggers are compared with a time summed up cycle by cycle. */
constexpr double TriggerEps = 1e-9;

// substr stops at the end of s, so a text shorter than the prefix simply compares unequal.
bool startsWith(std::string_view s, std::string_view p)
{
    return s.substr(0, p.size()) == p;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The words are views into the text passed in, which must outlive them. Runs of blanks give no
// empty words, so w[i][0] exists for each word.
std::vector<std::string_view> splitWords(std::string_view s)
{
    std::vector<std::string_view> w;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isBlank(s[i]))
            i++;
        size_t b = i;
        while (i < s.size() && !isBlank(s[i]))
            i++;
        if (i > b)
            w.push_back(s.substr(b, i - b));
    }
    return w;
}

std::string_view skipBlanks(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && isBlank(s[i]))
        i++;
    return s.substr(i);
}

// The copy comes from malloc because tCmdList::freeAll and DrivMan_FreeCmds release Text with
// free. The caller owns it and must expect null.
char* heapText(std::string_view s)
{
    char* t = static_cast<char*>(std::malloc(s.size() + 1));
    if (!t)
        return nullptr;
    std::memcpy(t, s.data(), s.size());
    t[s.size()] = '\0';
    return t;
}

/* A number that must fill the whole word; hex integers only where allowed. */
bool parseNumber(std::string_view w, double* v, bool hexOk)
{
    std::string s(w);
    char* end = nullptr;
    if (hexOk && s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        long long n = std::strtoll(s.c_str(), &end, 0);
        *v = static_cast<double>(n);
    } else {
        *v = std::strtod(s.c_str(), &end);
    }
    return end && end != s.c_str() && *end == '\0';
}

bool inSimulate()
{
    return SimCore.State == SCState_Simulate;
}

/* Clamps a manoeuvre index to the records; -1 when there are none. */
int clampIndex(long long idx)
{
    // The index arrives as long long so that a manoeuvre number plus List.First can be formed
    // before it is limited. With 5 records, 9 gives 4 and -3 gives 0.
    const int n = drivMan.List.nMan;
    if (n <= 0)
        return -1;
    if (idx < 0)
        return 0;
    if (idx > n - 1)
        return n - 1;
    return static_cast<int>(idx);
}

// The comparison is exact, case included, and the first of several equal labels wins. The result
// points into drivMan.Use and is not the caller's to free.
const tDrivManLabel* findLabel(std::string_view name)
{
    for (int i = 0; i < drivMan.Use.nLabel; i++)
        if (name == drivMan.Use.Label[i].Name)
            return &drivMan.Use.Label[i];
    return nullptr;
}

/* Operator state words of the "VhclOp" command; -1 keep, -2 not a state word. */
int operatorStateCode(std::string_view w)
{
    static constexpr struct {
        const char* word;
        int code;
    } words[] = {{"absent", 0}, {"poweroff", 1}, {"poweracc", 2}, {"poweron", 3}, {"drive", 4}, {"keep", -1}};
    for (const auto& e : words)
        if (w == e.word)
            return e.code;
    // The digit follows the fixed states directly: "user0" gives 5 and "user9" gives 14. Two
    // digits fail the length test.
    if (w.size() == 5 && startsWith(w, "user") && std::isdigit(static_cast<unsigned char>(w[4])))
        return 5 + (w[4] - '0');
    return -2;
}

// "keep" has code -1 and counts as a valid word, so the test must be against -2 and not for a
// negative code.
bool isVhclOpWord(std::string_view w)
{
    return w == "enable" || w == "disable" || operatorStateCode(w) != -2;
}

// A word's position in the table is its code, which runSwitch writes to DrivMan.Key. Reordering
// the table would change the key positions, and Kl15 and Kl50 use the same codes as plain numbers.
int keyCode(std::string_view w)
{
    static constexpr const char* words[] = {"out", "off", "acc", "on", "starter"};
    for (int i = 0; i < 5; i++)
        if (w == words[i])
            return i;
    return -1;
}

/* The word after "Key" or "VhclOp", which must be followed by "=" or a blank; empty when not. */
bool switchArg(std::string_view cmd, std::string_view word, std::string_view* arg)
{
    // Exactly one separator is removed. "Key=on" gives "on", but "Key= on" gives " on", which
    // matches no key word. The argument is a view into cmd.
    if (!startsWith(cmd, word) || cmd.size() == word.size())
        return false;
    char c = cmd[word.size()];
    if (c != '=' && !isBlank(c))
        return false;
    *arg = cmd.substr(word.size() + 1);
    return true;
}

/* ---- compilation ---- */

struct tCmdList {
    // The records own Cond and Text through plain pointers, and the vector's destructor frees
    // neither. They must end either in freeAll or in the manoeuvre's Cmds array, never in both.
    std::vector<tDrivManCmd> cmds;

    void freeAll()
    {
        for (tDrivManCmd& c : cmds) {
            UDF_Delete(c.Cond);
            std::free(c.Text);
        }
        cmds.clear();
    }
};

// LR_Fail discards all commands of the manoeuvre, while LR_Stop keeps those compiled so far and
// skips the remaining lines. LR_Ok also covers a line that adds no record.
enum tLineResult { LR_Ok, LR_Fail, LR_Stop };

/* One command line (no Eval/Exec): adds at most one command. */
tLineResult compileLine(tDrivManManeuver* man, int lineIdx, std::string_view raw, tCmdList& list)
{
    const int no = man->No;
    std::string line(raw);
    // Both ends are trimmed before the prefix tests below, which look for their words at the very
    // first character.
    while (!line.empty() && (isBlank(line.back()) || line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    size_t b = 0;
    while (b < line.size() && (isBlank(line[b]) || line[b] == '\n' || line[b] == '\r'))
        b++;
    line.erase(0, b);
    if (line.size() > MaxLineLen)
        line.resize(MaxLineLen);

    // Value initialisation leaves Cond and Text null and Done 0. A trigger of -1 means not set,
    // since 0 is a valid trigger that is due on entry.
    tDrivManCmd c{};
    c.TTrigger = -1;
    c.STrigger = -1;
    std::string_view rest(line);
    char name[64];
    std::snprintf(name, sizeof name, "Man %d, cmd line %d", no, lineIdx);

    // A bracketed condition takes the place of the triggers, which both stay -1. It ends at the
    // first ']', so the expression itself cannot contain one. "[a>1] Jump 3" gives the condition
    // "a>1" and the command "Jump 3".
    if (startsWith(rest, "[")) {
        size_t e = rest.find(']');
        if (e == std::string_view::npos) {
            LogErrF(EC_Init, "Man %d: command syntax error '%s'", no, line.c_str());
            return LR_Fail;
        }
        std::string cond(rest.substr(1, e - 1));
        if (UDF_Compile(&c.Cond, cond.c_str(), name) < 0)
            return LR_Fail;
        rest = rest.substr(e + 1);
    } else {
        // Time must stand before Dist when both are given. "Time=2 Dist=50 Jump 3" sets both
        // triggers, and the one reached first fires the command. A doubled sign as in "Time==2" is
        // accepted too.
        if (startsWith(rest, "Time=")) {
            rest.remove_prefix(5);
            if (startsWith(rest, "="))
                rest.remove_prefix(1);
            std::string num(rest);
            char* end = nullptr;
            c.TTrigger = std::strtod(num.c_str(), &end);
            if (end == num.c_str()) {
                LogErrF(EC_Init, "Man %d: command syntax error '%s'", no, line.c_str());
                return LR_Fail;
            }
            // num is a copy of rest, so the length that strtod consumed in it is also the number
            // of characters to drop from rest.
            rest.remove_prefix(static_cast<size_t>(end - num.c_str()));
            rest = skipBlanks(rest);
        }
        if (startsWith(rest, "Dist=")) {
            rest.remove_prefix(5);
            std::string num(rest);
            char* end = nullptr;
            c.STrigger = std::strtod(num.c_str(), &end);
            if (end == num.c_str()) {
                LogErrF(EC_Init, "Man %d: command syntax error '%s'", no, line.c_str());
                return LR_Fail;
            }
            rest.remove_prefix(static_cast<size_t>(end - num.c_str()));
        }
        // Without a usable trigger the command is due at time 0. Since startManeuver sets Time to
        // 0 and maneuverStep checks the commands in the same cycle, it runs in the cycle of entry.
        // "Time=-3" without Dist ends up here as well.
        if (c.TTrigger < 0 && c.STrigger < 0)
            c.TTrigger = 0;
    }
    rest = skipBlanks(rest);
    std::string cmd(rest);
    // A condition or trigger without a command adds no record, so the condition compiled above has
    // to be released here.
    if (cmd.empty()) {
        UDF_Delete(c.Cond);
        return LR_Ok;
    }

    // Pushing the record hands Cond and Text over to the list. After this the line's code must not
    // delete c.Cond, because freeAll or DrivMan_FreeCmds will.
    auto store = [&](int kind, std::string_view text) {
        c.Kind = kind;
        c.Text = heapText(text);
        list.cmds.push_back(c);
        return LR_Ok;
    };
    // c is not in the list yet, so freeAll would not find its condition.
    auto fail = [&]() {
        UDF_Delete(c.Cond);
        return LR_Fail;
    };
    // Takes the result of the DrivMan_Parse functions: negative is an error, 0 means the command
    // has nothing to do and is dropped, and 1 means that out holds a heap text which the record
    // now owns.
    auto parsed = [&](int kind, int r, char* out) {
        if (r < 0)
            return fail();
        if (r == 0) {
            UDF_Delete(c.Cond);
            return LR_Ok;
        }
        c.Kind = kind;
        c.Text = out;
        list.cmds.push_back(c);
        return LR_Ok;
    };
    std::string_view arg;

    if (startsWith(cmd, "Log")) {
        char* out = nullptr;
        const int r = DrivMan_ParseLogCmd(no, cmd.c_str(), &out);
        return parsed(CK_Log, r, out);
    }
    if (startsWith(cmd, "DMjmp") || startsWith(cmd, "Jump")) {
        auto w = splitWords(cmd);
        if (w.size() < 2) {
            LogErrF(EC_Init, "Man %d: command syntax error '%s'", no, cmd.c_str());
            return fail();
        }
        // Just the target word is stored. A label is looked up when the jump runs, so an undefined
        // one does not fail the compilation.
        return store(CK_Jump, w[1]);
    }
    if (startsWith(cmd, "ExtInp")) {
        // The prefix test guarantees at least one word. The exact comparison that follows rejects
        // longer words such as "ExtInpX".
        auto w = splitWords(cmd);
        if (w[0] != "ExtInp") {
            LogErrF(EC_Init, "Man %d: Unknown command '%s'", no, cmd.c_str());
            return fail();
        }
        if (w.size() < 2 || w[1] != "file") {
            LogErrF(EC_Init, "Man %d: Bad/missing argument for '%s'", no, cmd.c_str());
            return fail();
        }
        int action = 0;
        // The words map to the numbers that runCmd reads back, and 0 marks an unknown word.
        // "enable" gives 3, "disable" 4 and "restart" 5.
        if (w.size() >= 3)
            action = w[2] == "wait" ? 2 : w[2] == "enable" ? 3 : w[2] == "disable" ? 4 : w[2] == "restart" ? 5 : 0;
        if (action == 0) {
            LogErrF(EC_Init, "Man %d: Incomplete command '%s'", no, cmd.c_str());
            return fail();
        }
        if (ExtInp_File_RefCh == 56) {
            LogErrF(EC_Init, "Man %d: Command '%s' not supported for IFF distance based", no, cmd.c_str());
            return fail();
        }
        // This is set while compiling, not when the command fires. startManeuver reacts to the
        // modes 2 and 3, so with 1 the entry leaves ExtInpState alone and the commands change it.
        man->ExtInpMode = 1;
        char text[16];
        // "ExtInp file enable" is stored as "f 3", and runCmd expects the number at offset 2.
        std::snprintf(text, sizeof text, "f %d", action);
        return store(CK_ExtInp, text);
    }
    if (startsWith(cmd, "DVA")) {
        char* out = nullptr;
        const int r = DrivMan_ParseDVACmd(no, cmd.c_str(), &out);
        return parsed(CK_DVA, r, out);
    }
    if (startsWith(cmd, "DStor")) {
        char* out = nullptr;
        const int r = DrivMan_ParseDStoreCmd(no, cmd.c_str(), &out);
        return parsed(CK_DStore, r, out);
    }
    // FST commands are accepted but leave no record, so such a line neither fails nor ends the
    // compilation.
    if (startsWith(cmd, "FST")) {
        UDF_Delete(c.Cond);
        return LR_Ok;
    }
    for (const char* sw : {"Kl15=", "Kl50=", "Engine=", "SST="}) {
        if (!startsWith(cmd, sw))
            continue;
        // eq is the position of the '='. What counts is the first character after it: "Kl15=0" is
        // stored as "Kl15 0", and anything else, even an empty value, as "Kl15 1".
        size_t eq = std::strlen(sw) - 1;
        int on = cmd.size() > eq + 1 && cmd[eq + 1] == '0' ? 0 : 1;
        return store(CK_Switch, std::string(cmd, 0, eq) + " " + std::to_string(on));
    }
    // The argument is checked here so that a misspelt key position falls through to the unknown
    // command message instead of being ignored at run time.
    if (switchArg(cmd, "Key", &arg) && keyCode(arg) >= 0)
        return store(CK_Switch, cmd);
    if (switchArg(cmd, "VhclOp", &arg) && isVhclOpWord(arg)) {
        /* an operator switched in at the very start of the run must not be switched on first */
        if (no == 0 && c.TTrigger < 1e-10 && c.STrigger < 1e-10 && !c.Cond)
            DrivMan.Init.OperatorActive = 0;
        return store(CK_Switch, cmd);
    }
    if (startsWith(cmd, "SelectorCtrl=")) {
        // 13 is the length of "SelectorCtrl=". A value without digits gives 0, and a negative one
        // is kept: "SelectorCtrl=-1" becomes "SCtrl -1".
        long n = std::strtol(cmd.c_str() + 13, nullptr, 10);
        return store(CK_Switch, "SCtrl " + std::to_string(n));
    }
    if (startsWith(cmd, "Debug")) {
        // In manoeuvre 0 the topics take effect while compiling, so that later parse steps that
        // look at DebugMask, such as DrivMan_ParseDStoreCmd, already log. The command is stored
        // all the same and sets the topics again when it runs.
        std::string_view topics = std::string_view(cmd).substr(5);
        if (no == 0 && topics.size() > 1)
            DrivMan_SetDebug(std::string(topics.substr(1)).c_str());
        return store(CK_Switch, cmd);
    }
    // An unknown command ends the list but does not discard it: the commands before this line stay
    // in force.
    LogErrF(EC_Init, "Man %d: Unknown command '%s'", no, line.c_str());
    UDF_Delete(c.Cond);
    return LR_Stop;
}

/* ---- execution ---- */

void runSwitch(const char* t)
{
    // The texts have the form compileLine gave them, so the fixed offsets 5 and 6 point just
    // behind "Kl15 ", "Kl50 " and "SCtrl ". A change of a stored form must be made in both places.
    tDrivMan& d = DrivMan;
    std::string_view s(t), arg;
    if (startsWith(s, "Kl15 ")) {
        const bool on = s[5] != '0';
        // With the operator active, the ignition is requested as an operation state, 3 ("poweron")
        // or 1 ("poweroff"). Otherwise the key is turned directly, to 3 ("on") or 1 ("off").
        if (d.OperatorActive)
            d.OperationState_trg = on ? 3 : 1;
        else
            d.Key = on ? 3 : 1;
    } else if (startsWith(s, "Kl50 ")) {
        // Switching the starter off returns the key to 3 ("on") and not to "off".
        d.Key = s[5] != '0' ? 4 : 3;
    } else if (startsWith(s, "Engine ") || startsWith(s, "SST ")) {
        // Engine and SST act on the same field. The stored text ends in 0 or 1, so the last
        // character decides for both spellings.
        d.SST = s.back() != '0' ? 1 : 0;
    } else if (startsWith(s, "SCtrl ")) {
        d.SelectorCtrl = std::atoi(t + 6);
    } else if (switchArg(s, "Key", &arg)) {
        int k = keyCode(arg);
        if (k >= 0)
            d.Key = static_cast<uint32_t>(k);
    } else if (switchArg(s, "VhclOp", &arg)) {
        // "enable" and "disable" leave the target state alone, whereas a state word also switches
        // the operator on.
        if (arg == "enable") {
            d.OperatorActive = 1;
        } else if (arg == "disable") {
            d.OperatorActive = 0;
        } else {
            d.OperatorActive = 1;
            /* "keep" leaves the target as it is: -1 would be a target no operator reaches */
            int code = operatorStateCode(arg);
            if (code >= 0)
                d.OperationState_trg = static_cast<uint32_t>(code);
        }
    } else if (startsWith(s, "Debug") && s.size() > 6) {
        DrivMan_SetDebug(t + 6);
    }
}

// Carries out one command whatever its trigger. Done is left to DrivMan_CmdsCalc. A CK_Expr record
// reaches the default case, because its evaluation was already the work.
void runCmd(const tDrivManManeuver* man, const tDrivManCmd& c)
{
    const uint32_t dbg = drivMan.List.DebugMask;
    switch (c.Kind) {
    case CK_Log:
        if (!c.Text)
            break;
        // The first character is the severity letter from DrivMan_ParseLogCmd. The rest goes
        // through "%s", so a percent sign in the user's text is printed as it is.
        if (c.Text[0] == 'W')
            LogWarnF(EC_General, "%s", c.Text + 1);
        else if (c.Text[0] == 'E')
            LogErrF(EC_General, "%s", c.Text + 1);
        else
            Log("%s\n", c.Text + 1);
        break;
    case CK_Jump: {
        const char* target = c.Text ? c.Text : "";
        if (dbg & DMDebug_Man)
            Log("%02d Cmd DMjmp %s\n", man->No, target);
        // The jump is just noted in List.iJump, so the remaining commands of this manoeuvre still
        // run in this cycle. An undefined label and a call outside Simulate both give a negative
        // result.
        if (DrivMan_Jump(target) < 0)
            LogErrF(EC_Sim, "Man %d: bad jump to %s", man->No, target);
        break;
    }
    case CK_ExtInp: {
        const int action = c.Text ? std::atoi(c.Text + 2) : 0;
        if (dbg & DMDebug_Cmd)
            Log("%02d Cmd ExtInp: mode=%d\n", man->No, action);
        // 2 enables the replay and 3 disables it. While a steering channel is active,
        // externalInput makes the driver's lateral part passive for 2 and gives it back for 3.
        if (action == 3) {
            DrivMan.ExtInpState = 2;
        } else if (action == 4) {
            DrivMan.ExtInpState = 3;
        } else if (action == 5) {
            DrivMan.ExtInpState = 2;
            ExtInp_SetRefOffset(SimCore.Time);
        }
        break;
    }
    case CK_DVA:
        if (c.Text)
            DrivMan_ExecDVACmd(c.Text, man->No);
        break;
    case CK_DStore:
        if (c.Text)
            DrivMan_ExecDStoreCmd(c.Text);
        break;
    case CK_Switch:
        if (c.Text)
            runSwitch(c.Text);
        break;
    default: break;
    }
}

/* Milliseconds of a storage time in s, within [lo, INT_MAX]; NaN gives lo. */
int32_t storeMs(double s, int32_t lo)
{
    // Rounds to the nearest millisecond: 2.5 s gives 2500. Both limits are tested before the cast,
    // since converting a double that int32_t cannot hold is undefined.
    double ms = std::floor(1000.0 * s + 0.5);
    if (!(ms >= lo))
        return lo;
    if (ms >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    return static_cast<int32_t>(ms);
}

} // namespace

/* ---- compilation ---- */

int DrivMan_CompileCmds(tDrivManManeuver* man, char** lines)
{
    // Everything is collected here first, and man's record array is replaced at the very end
    // without being freed. A caller that recompiles must call DrivMan_FreeCmds before, as
    // DrivMan_HandleMsg does. On a compile error before that point, man's Cmds and nCmds are
    // untouched.
    tCmdList list;
    // Successive Eval/Exec lines gather here and become a single expression. Blank lines and lines
    // starting with '#' between them do not split the block.
    std::vector<std::string> block;
    const int no = man->No;
    int idx = 0;
    bool stop = false;

    auto failAll = [&]() {
        list.freeAll();
        return -1;
    };
    /* compiles the open Eval/Exec block; false on a compile error */
    auto closeBlock = [&](int lineIdx) {
        if (block.empty())
            return true;
        // The pointers refer to the strings in block, so block may be cleared after the
        // compilation but not before it.
        std::vector<const char*> ptrs;
        for (const std::string& l : block)
            ptrs.push_back(l.c_str());
        ptrs.push_back(nullptr);
        char name[64];
        std::snprintf(name, sizeof name, "Man %d, cmd line %d", no, lineIdx);
        UDF* u = nullptr;
        const int r = UDF_CompileLines(&u, ptrs.data(), name);
        block.clear();
        if (r < 0)
            return false;
        if (!u)
            return true;   /* nothing but blank lines */
        // The block is already compiled at this point and not yet in the list, so it has to be
        // deleted here. Returning true with stop set keeps the commands up to the limit, whereas
        // false would discard them all.
        if (static_cast<int>(list.cmds.size()) >= DRIVMAN_MAX_CMDS) {
            UDF_Delete(u);
            LogErrF(EC_Init, "Man %d: Too many commands", no);
            stop = true;
            return true;
        }
        // A block has no triggers and no Text. DrivMan_CmdsCalc looks at Cond first and so
        // evaluates it in each cycle.
        tDrivManCmd c{};
        c.Kind = CK_Expr;
        c.Cond = u;
        c.TTrigger = -1;
        c.STrigger = -1;
        list.cmds.push_back(c);
        return true;
    };

    for (; lines && lines[idx] && !stop; idx++) {
        std::string_view l(lines[idx]);
        size_t b = 0;
        // The cast matters: where char is signed, bytes above 127 would be negative and would be
        // skipped as if they were blanks.
        while (b < l.size() && static_cast<unsigned char>(l[b]) <= ' ')
            b++;
        l.remove_prefix(b);
        if (l.empty() || l[0] == '#')
            continue;
        if (startsWith(l, "Eval ") || startsWith(l, "Exec ")) {
            if (static_cast<int>(block.size()) >= DRIVMAN_MAX_EXPR_LINES) {
                LogErrF(EC_Init, "Man %d: Too many (>= %d) Eval/Exec commands", no, DRIVMAN_MAX_EXPR_LINES + 1);
                return failAll();
            }
            // Both prefixes are 5 characters long including the blank, so "Eval a=1" adds "a=1" to
            // the block.
            block.emplace_back(l.substr(5));
            continue;
        }
        // The open block must be added before the command on this line, because records run in
        // list order and a command may rely on what the expressions above it set.
        if (!closeBlock(idx))
            return failAll();
        // closeBlock also returns true when it met the limit, so stop needs its own test.
        if (stop)
            break;
        if (static_cast<int>(list.cmds.size()) >= DRIVMAN_MAX_CMDS) {
            LogErrF(EC_Init, "Man %d: Too many commands", no);
            break;
        }
        const tLineResult r = compileLine(man, idx, l, list);
        if (r == LR_Fail)
            return failAll();
        if (r == LR_Stop)
            stop = true;
    }
    // A block that reaches down to the last line has had no following command to close it.
    if (!stop && !closeBlock(idx))
        return failAll();

    man->nCmds = 0;
    man->Cmds = nullptr;
    if (list.cmds.empty())
        return 0;
    man->Cmds = static_cast<tDrivManCmd*>(std::calloc(list.cmds.size(), sizeof(tDrivManCmd)));
    if (!man->Cmds) {
        LogErrF(EC_Init, "DrivMan: Out of memory.");
        return failAll();
    }
    // The copy moves the ownership of Cond and Text to man. freeAll must not be called after this,
    // and the list may go out of scope because its destructor leaves the pointers alone.
    for (size_t i = 0; i < list.cmds.size(); i++)
        man->Cmds[i] = list.cmds[i];
    man->nCmds = static_cast<int32_t>(list.cmds.size());
    return 0;
}

void DrivMan_FreeCmds(tDrivManManeuver* man)
{
    // Tolerates a manoeuvre without commands. The pointer and the count are reset afterwards, so a
    // second call finds nothing to free.
    for (int i = 0; man->Cmds && i < man->nCmds; i++) {
        UDF_Delete(man->Cmds[i].Cond);
        std::free(man->Cmds[i].Text);
    }
    std::free(man->Cmds);
    man->Cmds = nullptr;
    man->nCmds = 0;
}

// Stores the severity letter followed directly by the text: LogWrnStr "hot" becomes "Whot". A new
// letter needs a branch in runCmd as well.
int DrivMan_ParseLogCmd(int manNo, const char* cmd, char** out)
{
    *out = nullptr;
    std::string_view s(cmd);
    std::string_view after = startsWith(s, "Log") ? s.substr(3) : std::string_view("?");
    char letter;
    if (after.empty() || isBlank(after[0]))
        letter = 'L';
    else if (startsWith(after, "WrnS"))
        letter = 'W';
    else if (startsWith(after, "ErrS"))
        letter = 'E';
    else {
        LogErrF(EC_Init, "Man %d: Unknown Log command '%s'", manNo, cmd);
        return -1;
    }
    // The text runs from the first to the last quote, so quotes inside it are kept. With a single
    // quote both searches find the same position, which is an error.
    size_t q0 = s.find('"'), q1 = s.rfind('"');
    if (q0 == std::string_view::npos || q1 == q0) {
        LogErrF(EC_Init, "Man %d: Log cmd syntax error", manNo);
        return -1;
    }
    std::string text(1, letter);
    text.append(s.substr(q0 + 1, q1 - q0 - 1));
    *out = heapText(text);
    return *out ? 1 : -1;
}

int DrivMan_ParseDVACmd(int manNo, const char* cmd, char** out)
{
    *out = nullptr;
    auto w = splitWords(cmd);
    auto incomplete = [&]() {
        LogErrF(EC_Init, "Man %d: Incomplete DVA command '%s'", manNo, cmd);
        return -1;
    };
    // Any word that starts with "DVArel" is a release. The leading "c" and "w" of the stored text
    // tell DrivMan_ExecDVACmd which of the two forms to read.
    if (!w.empty() && startsWith(w[0], "DVArel")) {
        if (w.size() < 2)
            return incomplete();
        if (w[1].size() > MaxRelName) {
            LogErrF(EC_Init, "Man %d: Quantity name too long in DVA command '%s'", manNo, cmd);
            return -1;
        }
        *out = heapText("c " + std::string(w[1]));
        return *out ? 1 : -1;
    }
    if (w.empty() || w[0] != "DVAwr") {
        LogErrF(EC_Init, "Man %d: Unknown DVA command '%s'", manNo, cmd);
        return -1;
    }
    if (w.size() < 2)
        return incomplete();
    /* the name is read back with a bounded conversion: a longer one would name another quantity */
    if (w[1].size() > MaxDVAName) {
        LogErrF(EC_Init, "Man %d: Quantity name too long in DVA command '%s'", manNo, cmd);
        return -1;
    }
    // A name's position is the mode number that is stored and later passed to WriteRequest_helper.
    // This table and nValues must both follow the order of the DVAMode constants.
    static constexpr const char* modes[DVAMode_nModes] = {"Abs",     "Off",     "Fac",     "FacOff",
                                                           "AbsRamp", "OffRamp", "FacRamp", "FacOffRamp"};
    size_t i = 2;
    int mode = DVAMode_Abs;
    // The mode may be left out: a third word that starts with a digit, sign or point is taken as
    // the duration, and the mode stays Abs.
    if (i < w.size() && std::isalpha(static_cast<unsigned char>(w[i][0]))) {
        mode = -1;
        for (int m = 0; m < DVAMode_nModes; m++)
            if (w[i] == modes[m])
                mode = m;
        if (mode < 0) {
            LogErrF(EC_Init, "Man %d: Bad DVA mode '%.*s'", manNo, static_cast<int>(w[i].size()), w[i].data());
            return -1;
        }
        i++;
    }
    if (i < w.size() && std::isalpha(static_cast<unsigned char>(w[i][0])))
        i++;   /* a word in the place of the duration is skipped */
    double dur = 0;
    if (i >= w.size() || !parseNumber(w[i], &dur, false))
        return incomplete();
    i++;
    static constexpr int nValues[DVAMode_nModes] = {1, 1, 1, 2, 2, 2, 2, 3};
    double v[3] = {};
    // The mode fixes how many values must follow, for example two for AbsRamp and three for
    // FacOffRamp. A missing or malformed one rejects the command.
    for (int k = 0; k < nValues[mode]; k++, i++) {
        const bool hexOk = k == 0 && mode != DVAMode_Fac && mode != DVAMode_FacRamp;
        if (i >= w.size() || !parseNumber(w[i], &v[k], hexOk))
            return incomplete();
    }
    // A word that starts with '#' begins a trailing comment, and what follows it is ignored.
    if (i < w.size() && w[i][0] != '#') {
        LogErrF(EC_Init, "Man %d: Too many arguments for DVA command '%s'", manNo, cmd);
        return -1;
    }
    // Sorts the values into fixed places. "DVAwr Gas AbsRamp 2000 0.5 100" takes 0.5 as the value
    // and 100 as the ramp, leaves the factor 0, and is stored as "w Gas 4 2000 0 0.5 100".
    double fac = 0, val = 0, ramp = 0;
    switch (mode) {
    case DVAMode_Abs:
    case DVAMode_Off: fac = 1; val = v[0]; break;
    case DVAMode_Fac: fac = v[0]; break;
    case DVAMode_FacOff: fac = v[0]; val = v[1]; break;
    case DVAMode_AbsRamp:
    case DVAMode_OffRamp: val = v[0]; ramp = v[1]; break;
    case DVAMode_FacRamp: fac = v[0]; ramp = v[1]; break;
    case DVAMode_FacOffRamp: fac = v[0]; val = v[1]; ramp = v[2]; break;
    default: break;
    }
    // Each "%.15g" needs at most 22 characters, so the 160 bytes beyond the longest name hold the
    // mode and the four numbers without cutting.
    char text[MaxDVAName + 160];
    std::snprintf(text, sizeof text, "w %.*s %d %.15g %.15g %.15g %.15g", static_cast<int>(w[1].size()), w[1].data(),
                  mode, dur, fac, val, ramp);
    *out = heapText(text);
    return *out ? 1 : -1;
}

int DrivMan_ParseDStoreCmd(int manNo, const char* cmd, char** out)
{
    *out = nullptr;
    std::string_view s(cmd);
    // The first six characters are skipped and the sixth is not checked, so "DStoreSave" and
    // "DStore"-like spellings with another sixth character both give "Save".
    std::string_view word = s.size() > 6 ? s.substr(6) : std::string_view();
    word = word.substr(0, word.find_first_of(" \t"));
    if (drivMan.List.DebugMask & DMDebug_Cmd)
        Log("%02d Cmd: '%s'\n", manNo, cmd);
    if (word == "Save") {
        double hist = 0, follow = 1000000;
        // The numbers start behind the ten characters up to "Save". A missing one keeps its
        // default: plain "DStoreSave" is stored as "Save 0 1e+06".
        std::sscanf(cmd + 10, "%lg %lg", &hist, &follow);
        // Nothing before and nothing after means there is nothing to save. The 0 makes compileLine
        // drop the command without an error.
        if (hist == 0 && follow == 0)
            return 0;
        // The flag is raised when the command is parsed, so it is set even if the command never
        // becomes due.
        SimCore.DStore.SaveCmdUsed = 1;
        char text[96];
        std::snprintf(text, sizeof text, "Save %g %g", hist, follow);
        *out = heapText(text);
    } else if (word == "Stop" || word == "Abort") {
        *out = heapText(word);
    } else {
        LogErrF(EC_Init, "Man %d: Unknown command '%s'", manNo, cmd);
        return -1;
    }
    return *out ? 1 : -1;
}

int DrivMan_ExecDVACmd(const char* text, int manNo)
{
    if (drivMan.List.DebugMask & DMDebug_Cmd)
        Log("%02d Cmd DVA: '%s'\n", manNo, text);
    if (text[0] == 'w') {
        char name[MaxDVAName + 1] = {};   /* "%200s" stores up to 200 characters and the NUL */
        int mode = 0;
        double dur = 0, fac = 0, val = 0, ramp = 0;
        // All six fields must be read back, otherwise no request is made.
        if (std::sscanf(text + 1, "%200s %d %lg %lg %lg %lg", name, &mode, &dur, &fac, &val, &ramp) != 6)
            return -1;
        // The helper takes the ramp before factor and value, while the text holds it last, so the
        // order here differs from that of the conversion above.
        return WriteRequest_helper(name, mode, dur, ramp, fac, val, nullptr);
    }
    if (text[0] == 'c') {
        // The release text may hold several names separated by line feeds: "c Gas\nBrake" releases
        // both. A name that fails sets the result to -1, but the others are still released.
        std::string_view names(text + 1);
        int rv = 0;
        while (!names.empty()) {
            size_t e = names.find('\n');
            std::string one(skipBlanks(names.substr(0, e)));
            names = e == std::string_view::npos ? std::string_view() : names.substr(e + 1);
            while (!one.empty() && (isBlank(one.back()) || one.back() == '\r'))
                one.pop_back();
            if (one.empty() || one.size() > MaxRelName)
                continue;
            if (DVA_ReleaseQuant(one.c_str()) < 0)
                rv = -1;
        }
        return rv;
    }
    return -1;
}

int DrivMan_ExecDStoreCmd(const char* text)
{
    tDStoreFile* f = SimCore.DStore.File;
    std::string_view s(text);
    if (startsWith(s, "Save")) {
        double a = 0, b = 0;
        // The lower limit of the follow time is -1 and not 0, so a negative value reaches
        // DStoreSaveBegin as -1, while a negative history becomes 0.
        std::sscanf(text + 4, "%lg %lg", &a, &b);
        /* more than 2147483 s do not fit the milliseconds: the longest time that does is taken */
        const int32_t histMs = storeMs(a, 0), followMs = storeMs(b, -1);
        return f ? DStoreSaveBegin(f, histMs, followMs) : -1;
    }
    if (!f)
        return -1;
    if (s == "Stop")
        return DStoreSaveEnd(f, 0);
    if (s == "Abort")
        return DStoreSaveEnd(f, 1);
    return -1;
}

/* ---- execution ---- */

void DrivMan_CmdsCalc(tDrivManManeuver* man)
{
    // Records are checked in the order of their lines, so several commands that are due in one
    // cycle run in that order.
    for (int i = 0; i < man->nCmds; i++) {
        tDrivManCmd& c = man->Cmds[i];
        if (c.Done)
            continue;
        if (c.Cond) {
            double v = 0;
            if (UDF_Eval(c.Cond, &v) != 0) {
                /* a failing expression block runs no more */
                runCmd(man, c);
                c.Done = 1;
                continue;
            }
            if (v == 0)
                continue;
            runCmd(man, c);
            // A condition command is finished after its first run, while an expression block keeps
            // Done at 0 and is evaluated again in the next cycle.
            if (c.Kind != CK_Expr)
                c.Done = 1;
            continue;
        }
        // Either trigger is enough, and the tests against 0 exclude one that is not set. Summing
        // 0.001 s a hundred times can end just below 0.1; the tolerance keeps a "Time=0.1" command
        // from firing a cycle late.
        const bool due = (c.TTrigger >= 0 && man->Time + TriggerEps >= c.TTrigger) ||
                         (c.STrigger >= 0 && man->Dist >= c.STrigger);
        if (!due)
            continue;
        runCmd(man, c);
        c.Done = 1;
    }
}

/* ---- jumps ---- */

int DrivMan_Jump(const char* target)
{
    if (!target)
        target = "";
    long long idx;
    if (std::isdigit(static_cast<unsigned char>(target[0]))) {
        // A number is a manoeuvre number, and List.First turns it into a record index. With First
        // at 1, "3" means record 4.
        idx = std::strtoll(target, nullptr, 10) + drivMan.List.First;
    } else if (target[0] == '+' || target[0] == '-') {
        long long d = std::strtoll(target, nullptr, 10);
        /* far beyond the list in either direction is the end of the list */
        if (d > INT_MAX)
            d = INT_MAX;
        if (d < INT_MIN)
            d = INT_MIN;
        // A signed target counts from the current record: from record 3, "+2" gives 5, which
        // clampIndex then limits to the list.
        idx = drivMan.List.iMan + d;
    } else {
        const tDrivManLabel* l = findLabel(target);
        if (!l) {
            LogErrF(EC_Sim, "Jump to undefined label '%s'", target);
            return -1;
        }
        idx = static_cast<long long>(l->ManNo) + drivMan.List.First;
    }
    // The state is tested after the target is resolved, so an undefined label is logged and gives
    // -1 outside Simulate too.
    if (!inSimulate())
        return -2;
    const int i = clampIndex(idx);
    // This is a request that maneuverStep takes up at the start of its next call. A second jump in
    // the same cycle replaces the first, and with no records nothing is requested.
    if (i >= 0)
        drivMan.List.iJump = i;
    return 0;
}

int DrivMan_JumpToMan(int no)
{
    if (!inSimulate())
        return -2;
    const int i = clampIndex(static_cast<long long>(no) + drivMan.List.First);
    if (i >= 0)
        drivMan.List.iJump = i;
    return 0;
}

/* ---- front-end messages ---- */

int DrivMan_HandleMsg(const char* msg, int len)
{
    // The length test comes first because the comparisons below read the bytes 0 to 4. -1 means
    // the message is not meant for this handler, while 0 means it was handled or dropped.
    if (!msg || len < 5 || msg[0] != 'D' || msg[1] != 'M')
        return -1;
    const bool jmp = std::memcmp(msg + 2, "jmp", 3) == 0;
    const bool smc = std::memcmp(msg + 2, "smc", 3) == 0;
    // The name must end after five characters, so a longer one that starts with "DMjmp" is
    // refused.
    if ((!jmp && !smc) || (len > 5 && msg[5] != '\0'))
        return -1;
    if (!inSimulate() || len <= 5) {
        LogWarnF(EC_General, "YUX msg '%.6s': Ignored, not in state 'Simulate'", jmp ? "DMjmp" : "DMsmc");
        return 0;
    }
    /* The sender's buffer is read only: the texts are terminated in a copy. */
    std::string copy(msg, static_cast<size_t>(len));
    if (jmp) {
        // The target begins at byte 8. Read from the copy, it is terminated even if the sender
        // left out the NUL.
        if (len > 8)
            DrivMan_Jump(copy.c_str() + 8);
        return 0;
    }
    if (len < 16)
        return 0;
    // Byte 8 of "DMsmc" says whether to jump to the manoeuvre as well. The manoeuvre's number or
    // label starts at byte 16, followed by the command lines, each ended by a NUL.
    const bool jump = copy[8] != '\0';
    const char* ref = copy.c_str() + 16;
    long long no;
    if (std::isdigit(static_cast<unsigned char>(ref[0]))) {
        no = std::strtoll(ref, nullptr, 10);
    } else {
        const tDrivManLabel* l = findLabel(ref);
        if (!l) {
            LogErrF(EC_Sim, "DrivMan: Label '%s' doesn't exist", ref);
            return 0;
        }
        no = l->ManNo;
    }
    const long long idx = no + drivMan.List.First;
    // A manoeuvre outside the list is ignored here and not moved to the nearest one as for a jump,
    // since that would replace another manoeuvre's commands.
    if (idx < 0 || idx >= drivMan.List.nMan)
        return 0;

    std::vector<char*> lines;
    // The lines start behind the reference and its NUL: with the reference "3" the first one is at
    // byte 18.
    size_t at = 16 + std::strlen(ref) + 1;
    while (at < copy.size()) {
        // The collected pointers lead into copy, which must not change size until
        // DrivMan_CompileCmds has read them.
        char* s = copy.data() + at;
        at += std::strlen(s) + 1;
        while (*s == ' ' || *s == '\t')
            s++;
        if (*s == '\0' || *s == '#')
            continue;
        if (static_cast<int>(lines.size()) >= DRIVMAN_MAX_MSG_CMDS) {
            LogWarnF(EC_General, "YUX msg 'DMsmc': Too many commands");
            break;
        }
        lines.push_back(s);
    }
    lines.push_back(nullptr);
    tDrivManManeuver* man = &drivMan.List.Man[idx];
    // The old records are freed first because DrivMan_CompileCmds overwrites the pointer. If the
    // new lines fail to compile, the manoeuvre is left without commands. New records have Done 0,
    // so in a manoeuvre already running for 8 s a "Time=5" command fires in the next cycle.
    DrivMan_FreeCmds(man);
    DrivMan_CompileCmds(man, lines.data());
    // The state and the index were checked above, so the request is set directly. It is made even
    // if the compilation failed.
    if (jump)
        drivMan.List.iJump = static_cast<int32_t>(idx);
    return 0;
}

/* ---- debug topics ---- */

void DrivMan_SetDebug(const char* topics)
{
    // The topics replace the old mask and are not added to it, so an empty text turns all
    // debugging off. Words that match no topic are ignored.
    const uint32_t old = drivMan.List.DebugMask;
    uint32_t mask = 0;
    for (std::string_view w : splitWords(topics ? topics : "")) {
        // Base 0 accepts decimal, octal and hex, and the bits are added to those of the other
        // words: "Man 0x10" sets both.
        if (std::isdigit(static_cast<unsigned char>(w[0])))
            mask |= static_cast<uint32_t>(std::strtoul(std::string(w).c_str(), nullptr, 0));
        else if (w == "Man")
            mask |= DMDebug_Man;
        else if (w == "Cmd")
            mask |= DMDebug_Cmd;
        else if (w == "RoadMarker")
            mask |= DMDebug_RoadMarker;
        else if (w == "ExtInp")
            mask |= DMDebug_ExtInp;
        else if (w[0] == '*')
            mask = 0xffff;
    }
    drivMan.List.DebugMask = mask;
    // The old mask is included so that switching off is logged too. Nothing is written when
    // debugging was off and stays off.
    if (old || mask)
        Log("DebugMode 0x%x\n", mask);
}
