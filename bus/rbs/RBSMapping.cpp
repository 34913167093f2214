/*
 * Signal mappings (TxMap, RxMap, GwMap), send triggers and the function keys of the rest-bus
 * parameter file. Mapping words and trigger kinds compare exactly. Every problem of a line is a
 * warning that skips the line; reading goes on.
 *
 * A signal value function is owned by the simulation's mapping list; the signals it matched
 * only point at it (their funcs arrays). A trigger is shared by the PDUs or frames it matched
 * and counts them in nUsers.
 */
#include "bus/can/RBSCanIf.h"
#include "bus/can/RBSFiles.h"
#include "bus/rbs/RBS.h"
#include "bus/rbs/rbsInt.h"
#include "base/Log.h"
#include "params/InfoAccess.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace rbsw;

namespace {

// Keeps a NULL pointer away from the %s of the log formats.
const char* orNull(const char* s)
{
    return s ? s : "(null)";
}

/* The text after the first n words (leading separators removed). */
std::string_view afterWords(std::string_view line, int n)
{
    // The result is a view into the line and lives only as long as the line does. For "Frame.Sig
    // CRC J1850 1" and n = 2 it is "J1850 1".
    Words w{line};
    for (int i = 0; i < n; i++)
        w.next();
    std::string_view r = w.rest;
    while (!r.empty() && isSep(r.front()))
        r.remove_prefix(1);
    return r;
}


template <typename T>
int countNT(T* const* list)
{
    // A NULL list counts as empty, so callers can test a failed search and one without matches in
    // the same way.
    int n = 0;
    while (list && list[n])
        n++;
    return n;
}

/* A trimmed list back to the capacity rbsAppend expects. */
template <typename T>
bool regrow(T**& arr, int n)
{
    // At a multiple of the step the array is already full to a step boundary and needs no change.
    // With one element more than a step, the new capacity is two steps.
    if (n == 0 || n % RBS_ARRAY_STEP == 0)
        return true;
    auto* a = static_cast<T**>(realloc(arr, (n / RBS_ARRAY_STEP + 1) * RBS_ARRAY_STEP * sizeof(T*)));
    // A failed realloc leaves the old array intact, so the list stays usable with its old content.
    if (a == nullptr)
        return false;
    arr = a;
    return true;
}

template <typename T>
void trim(T**& arr, int n)
{
    // The empty case is freed by hand, since realloc with size 0 gives no dependable result. If
    // shrinking fails, the larger block simply stays in use.
    if (n == 0) {
        free(arr);
        arr = nullptr;
    } else if (auto* a = static_cast<T**>(realloc(arr, n * sizeof(T*)))) {
        arr = a;
    }
}

// Takes the function out of every signal it was appended to. This must happen before the function
// is deleted, or the signals would keep pointers to freed memory that the cycle follows.
void detach(tRBSSignalFunc* sf)
{
    for (int i = 0; sf->signals && sf->signals[i]; i++) {
        tRBSSignal* s = sf->signals[i];
        for (int k = 0; k < s->nFuncs; k++)
            if (s->funcs[k] == sf) {
                // The later functions move up by one, so their order is kept. One entry is removed
                // per listed signal, which mirrors the one append per listed signal in newFunc.
                memmove(&s->funcs[k], &s->funcs[k + 1], (s->nFuncs - k - 1) * sizeof(tRBSSignalFunc*));
                s->nFuncs--;
                break;
            }
    }
}

/* A new function for the matched signals, appended to each of them. */
tRBSSignalFunc* newFunc(std::string_view key, tRBSSignal** signals)
{
    // The zeroed record matters: the parser sets presence bits by OR, keeps a text only while none
    // is there, and leaves argument slots the line does not fill at 0. The signal list belongs to
    // the function from here on, or is freed if there is none.
    auto* sf = static_cast<tRBSSignalFunc*>(calloc(1, sizeof(tRBSSignalFunc)));
    if (sf == nullptr) {
        free(signals);
        return nullptr;
    }
    sf->key = dupView(key);
    sf->signals = signals;
    for (int i = 0; signals[i]; i++)
        rbsAppend(signals[i]->funcs, signals[i]->nFuncs, sf);
    return sf;
}

tRBSTrigger* parseTrigger(std::string_view ref, std::string_view rest)
{
    auto* t = static_cast<tRBSTrigger*>(calloc(1, sizeof(tRBSTrigger)));
    if (t == nullptr)
        return nullptr;
    t->name = dupView(ref);
    // The parser wants a terminated string, which a view does not promise.
    const std::string r(rest);
    if (RBS_Trigger_Parse(t, r.c_str()) != 0) {
        t->nUsers = 0;
        RBS_Trigger_Release(t);
        return nullptr;
    }
    return t;
}

/* Points every target at the trigger (a target's earlier trigger loses that user). */
template <typename T>
void attach(tRBSTrigger* t, T** targets)
{
    // The trigger keeps the target list, so the caller must not free it afterwards.
    t->targets = reinterpret_cast<void**>(targets);
    // The count is set before the loop, because the loop may release this same trigger: a target
    // listed twice already points at it the second time, and then gives up one of its two uses.
    t->nUsers = countNT(targets);
    for (int i = 0; targets[i]; i++) {
        RBS_Trigger_Release(targets[i]->trigger);
        targets[i]->trigger = t;
    }
}

/* A reference without a signal: only "Trigger", whose trigger all targets share. The
 * targets list is taken over (freed when refused). */
template <typename T>
void triggerLine(T** targets, const std::string& ref, const std::string& word, const std::string& rest,
                 const char* unknownFmt, const char* parseFmt, int nr, const char* ecu, const std::string& owner)
{
    // The two formats take different arguments: unknownFmt gets number, ECU, word and owner,
    // parseFmt gets number, ECU and owner. New callers have to keep to that order.
    if (word != "Trigger") {
        LogWarnF(EC_General, unknownFmt, nr, ecu, word.c_str(), owner.c_str());
        free(targets);
        return;
    }
    tRBSTrigger* t = parseTrigger(ref, rest);
    if (t == nullptr) {
        LogWarnF(EC_General, parseFmt, nr, ecu, owner.c_str());
        free(targets);
        return;
    }
    attach(t, targets);
}

/* A reference with a signal: the function of the matched signals (the list is taken over), or
 * NULL when none matched or the mapping does not parse. */
tRBSSignalFunc* signalLine(tRBSSignal** sigs, const std::string& sig, const std::string& owner, const std::string& word,
                           const std::string& rest, int isPDU, int nr, const char* ecu, const char* missingFmt)
{
    // Also covers a NULL list from a failed search, as both countNT and free accept it.
    if (countNT(sigs) == 0) {
        LogWarnF(EC_General, missingFmt, nr, ecu, sig.c_str());
        free(sigs);
        return nullptr;
    }
    // The function is attached to the signals before its text is parsed, which is why a parse
    // error below has to detach it again. The list must not be freed here any more.
    tRBSSignalFunc* sf = newFunc(sig, sigs);
    if (sf && RBS_SignalFunc_ParseOpt(sf, owner.c_str(), word.c_str(), rest.c_str(), isPDU) != 0) {
        LogWarnF(EC_General, "RBS %d: ECU %s - Failed to parse mapping for Signal %s\n", nr, ecu, sig.c_str());
        detach(sf);
        RBS_SignalFunc_Delete(&sf);
    }
    return sf;
}

/* The frame name of a quantity-style frame reference: "_A", "_B" or "_AB" off the end, then
 * repetition (up to 64), base cycle (up to 63) and slot (1 to 2047) while they fit. */
std::string stripFrameIdSuffix(std::string f)
{
    // At most one channel suffix is removed, and a name that consists of nothing else is left as
    // it is.
    for (const char* ch : {"_AB", "_A", "_B"}) {
        const size_t n = strlen(ch);
        if (f.size() > n && f.compare(f.size() - n, n, ch) == 0) {
            f.erase(f.size() - n);
            break;
        }
    }
    // Read from the end of the name: "Frame_12_0_1_A" first loses "_A", then 1 as repetition, 0 as
    // base cycle and 12 as slot, which leaves "Frame". The first number out of range ends it, so
    // "Speed_2000" stays whole, as 2000 exceeds 64.
    const int lo[3] = {0, 0, 1}, hi[3] = {64, 63, 2047};
    for (int k = 0; k < 3; k++) {
        const size_t us = f.rfind('_');
        int v;
        // An underscore at the very start is never cut, so the name cannot become empty. A signed
        // number is refused although toInt might read it, since such a part belongs to the name.
        if (us == std::string::npos || us == 0 || !toInt(std::string_view(f).substr(us + 1), &v) || v < lo[k] ||
            v > hi[k] || f[us + 1] == '-' || f[us + 1] == '+')
            break;
        f.erase(us);
    }
    return f;
}

// A function the parser knows without registration. n is the number of integers it takes from the
// mapping line; the defaults stand in for those the line leaves out.
struct BuiltIn {
    const char* name;
    tRBSMapFunc func;
    int         n;
    int         defaults[4];
};

// Found by exact name before the registry is asked, so a registered CRC function with one of these
// names is not reached from a mapping line.
constexpr BuiltIn kCRCs[] = {
    {"E2E_P1", RBS_GetCRC_E2E_P1A, 3, {0, 1, -1}},
    {"BMW_J1850", RBS_GetCRC_E2E_P1A, 3, {0, 1, -1}},
    {"E2E_P1C", RBS_GetCRC_E2E_P1C, 3, {0, 1, -1}},
    {"J1850", RBS_GetCRC_J1850, 2, {1, -1}},
};

} // namespace

// Splits the text into the kind word and a condition that runs to the end of the line. "RisingEdge
// Qu > 3" gives kind 1 and the condition "Qu > 3". An unknown kind leaves 0 and returns -1.
int RBS_Trigger_Parse(tRBSTrigger* trg, const char* rest)
{
    if (trg == nullptr)
        return -1;
    Words w{rest ? rest : ""};
    const std::string kind(w.next());
    static const char* const kinds[] = {"RisingEdge", "FallingEdge", "LevelHigh", "LevelLow"};
    trg->kind = 0;
    for (int i = 0; i < 4; i++)
        if (kind == kinds[i])
            trg->kind = i + 1;
    if (trg->kind == 0) {
        LogWarnF(EC_General, "RBS: Unknown Trigger type %s", kind.c_str());
        return -1;
    }
    std::string_view cond = w.rest;
    if (!cond.empty() && isSep(cond.front()))
        cond.remove_prefix(1);
    // An earlier condition is released, so the same trigger can be parsed again.
    free(trg->condition);
    // A trigger without a condition gets the text "0", so after a successful parse the condition
    // is never NULL.
    trg->condition = dupView(cond.empty() ? std::string_view("0") : cond);
    return trg->condition ? 0 : -1;
}

// The mapping word selects the kind: Const 2, CRC 3, RollCnt 4, E2E_P2 5, and any other word 1.
// The kind in turn decides which members of u1, u2 and args are in use, so the evaluation must
// read exactly those written here. The function must come in zeroed. A return of -1 means that the
// mapping is dropped.
int RBS_SignalFunc_Parse(tRBSSignalFunc* sf, const char* owner, const char* word, const char* rest, int ownerIsPDU)
{
    if (sf == nullptr || word == nullptr)
        return -1;
    const std::string_view mw = word;
    Words w{rest ? rest : ""};
    // The first text wins; a later word does not replace it.
    auto keepText = [&](std::string_view t) {
        if (!t.empty() && sf->text == nullptr)
            sf->text = dupView(t);
    };
    if (mw == "Const") {
        sf->kind = 2;
        double d = 0;
        std::string_view v = w.next();
        // An unreadable or missing number counts as 0 and is no error.
        sf->u2.constant = toDouble(v, &d) ? d : 0;
        keepText(w.next());
        return 0;
    }
    if (mw == "CRC" || mw == "RollCnt") {
        const bool crc = mw == "CRC";
        sf->kind = crc ? 3 : 4;
        const std::string fname(w.next());
        if (fname.empty())
            return -1;
        // CRC arguments start at slot 0, as their number is kept in u2.nArgs. A counter uses slot
        // 0 for the number of its arguments, and slot 1 for the counter itself, which the receive
        // check fills before each call.
        int* out = crc ? sf->args.iargs : sf->args.iargs + 1;
        const BuiltIn* b = nullptr;
        BuiltIn roll{};
        if (crc) {
            for (const BuiltIn& c : kCRCs)
                if (fname == c.name)
                    b = &c;
        } else if (fname == "BMW_4Bit" || fname == "E2E_P1") {
            // These names have a fixed range and read nothing more from the line: slots 0 to 4
            // become 4, 0, 0, 14, 1, so the counter runs from 0 to 14.
            sf->u1.func = RBS_CalcRollCnt_Std;
            sf->args.iargs[0] = 4;
            const int fixed[4] = {0, 0, 14, 1};   /* counter, minimum, maximum, step */
            memcpy(out, fixed, sizeof fixed);
            return 0;
        } else if (fname == "Std") {
            /* The counter starts at 0; minimum, maximum, step and a fourth integer are read. */
            roll = {"Std", RBS_CalcRollCnt_Std, 4, {0, 2147483647, 1, 0}};
            b = &roll;
            // Starts one slot further on, so the line cannot set the counter. "Std 0 15" gives the
            // slots 4, 0, 0, 15, 1, 0, where the count of 4 covers counter, minimum, maximum and
            // step but not the last integer.
            out = sf->args.iargs + 2;
            sf->args.iargs[0] = 4;
        }
        if (b != nullptr) {
            sf->u1.func = b->func;
            if (crc)
                sf->u2.nArgs = b->n;
            // Defaults go in first and are then overwritten one by one, so a short line is
            // complete at any point: "J1850 7" yields 7 and -1.
            memcpy(out, b->defaults, b->n * sizeof(int));
            for (int i = 0; i < b->n; i++) {
                std::string_view a = w.next();
                int v;
                if (a.empty())
                    return 0;
                if (!toInt(a, &v))
                    break;
                out[i] = v;
            }
            keepText(w.next());
            return 0;
        }
        // The registry stores every function under one pointer type. The cast back relies on the
        // kind used for the lookup being the one it was registered with.
        sf->u1.func = reinterpret_cast<tRBSMapFunc>(RBS_MapFunc_Find(fname.c_str(), crc ? RBS_MK_CRC : RBS_MK_RollCnt));
        if (sf->u1.func == nullptr) {
            LogWarnF(EC_General, crc ? "RBS: CRC function %s for signal %s in %s %s not registered"
                                     : "RBS: Rolling Counter function %s for signal %s in %s %s not registered",
                     fname.c_str(), orNull(sf->key), ownerIsPDU ? "PDU" : "frame", orNull(owner));
            // An unregistered function is no parse error. The mapping stays with a NULL function,
            // and the receive checks then treat its signals as valid.
            return 0;
        }
        // Both limits end at slot 5: six integers from slot 0 for a CRC, five from slot 1 for a
        // counter.
        const int maxN = crc ? 6 : 5;
        int n = 0;
        for (; n < maxN; n++) {
            std::string_view a = w.next();
            int v;
            if (a.empty())
                break;
            if (!toInt(a, &v)) {
                // The first word that is no integer ends the arguments and is kept as the text:
                // "MyCRC 1 2 Qu" gives two arguments and the text "Qu".
                keepText(a);
                break;
            }
            out[n] = v;
        }
        if (crc)
            sf->u2.nArgs = n;
        else
            sf->args.iargs[0] = n;
        return 0;
    }
    if (mw == "E2E_P2") {
        sf->kind = 5;
        const std::string_view v = w.next();
        if (v.empty())
            return -1;
        if (v == "CRC") {
            sf->u1.isCRC = 1;
            sf->u2.func = RBS_GetCRC_E2E_P2;
            // The count is in integers, not bytes: four integers hold the 16 identifier bytes that
            // follow. p2Count and p2Ids read this same layout.
            const int four = 4;
            memcpy(sf->args.bytes, &four, sizeof four);
            // Reading stops at the first missing or unreadable number, and the remaining bytes
            // stay zero. Each number keeps its low eight bits, so 300 is stored as 44.
            for (int i = 0; i < 16; i++) {
                long long b;
                if (!toLong(w.next(), &b))
                    break;
                sf->args.bytes[4 + i] = static_cast<unsigned char>(b);
            }
        } else if (v == "Counter") {
            // No function is needed here, as the receive check computes the next value of this
            // counter itself.
            sf->u1.isCRC = 0;
        } else {
            keepText(v);
        }
        return 0;
    }
    // A word that is no keyword is itself the text of the mapping, followed by up to four numbers.
    sf->kind = 1;
    free(sf->text);
    sf->text = dupView(mw);
    double* cells[4] = {&sf->u2.factor, &sf->args.lim[0], &sf->args.lim[1], &sf->args.lim[2]};
    for (int i = 0; i < 4; i++) {
        double d;
        if (!toDouble(w.next(), &d))
            break;
        *cells[i] = d;
        // Reading stops at the first gap, so the bits are set without holes from bit 0: "Qu 0.5
        // 10" sets factor and first limit, presence 3. Later numbers cannot be given without the
        // earlier ones.
        sf->u1.presence |= 1u << i;
    }
    return sf->text ? 0 : -1;
}

// "None" succeeds with kind 0. The function stays in the list and at its signals, but the
// evaluation has no action for that kind in either direction.
int RBS_SignalFunc_ParseOpt(tRBSSignalFunc* sf, const char* owner, const char* word, const char* rest, int ownerIsPDU)
{
    if (word != nullptr && strcmp(word, "None") == 0) {
        sf->kind = 0;
        return 0;
    }
    return RBS_SignalFunc_Parse(sf, owner, word, rest, ownerIsPDU);
}

// Reads the lines under one key into the list chosen by dir: 1 sending, 0 receiving, any other
// value gateway, which the searches below expect as 2. The result is -1 if the key or the rest bus
// is missing, and otherwise 0, even if single lines were skipped.
int RBS_ReadSignalMapping(tInfo* par, const char* key, const char* ecuName, tRBS* rbs, int dir)
{
    const char** lines = iGetTextOpt(par, key);
    if (lines == nullptr || rbs == nullptr) {
        free(lines);
        return -1;
    }
    // References to the members themselves, so each append changes the array and count of the rest
    // bus directly.
    tRBSSignalFunc**& list = dir == 1 ? rbs->TxMap : dir == 0 ? rbs->RxMap : rbs->GwMap;
    int& nList = dir == 1 ? rbs->nTxMap : dir == 0 ? rbs->nRxMap : rbs->nGwMap;
    // The list may hold functions from an earlier key and was trimmed to its exact size then, so
    // it needs its spare room back before anything is appended.
    if (!regrow(list, nList)) {
        free(lines);
        return 0;
    }
    const int nr = rbs->nr;
    const char* ecu = orNull(ecuName);
    for (int li = 0; lines[li] != nullptr; li++) {
        const char* line = lines[li];
        Words w{line};
        const std::string ref(w.next());
        const std::string word(w.next());
        if (word.empty()) {
            LogWarnF(EC_General, "RBS %d: Invalid signal mapping for key %s\n\t\t%s", nr, key, line);
            continue;
        }
        const std::string rest(afterWords(line, 2));
        const size_t dot = ref.find('.');
        // Only the first dot separates. Without one, the owner is the whole reference and the line
        // can only be a trigger.
        const std::string owner = ref.substr(0, dot);
        const std::string sig = dot == std::string::npos ? std::string() : ref.substr(dot + 1);
        tRBSSignalFunc* sf = nullptr;

        if (rbs->flags & RBS_F_PDUMode) {
            tRBSECU* e = ecuName ? static_cast<tRBSECU*>(RBS_FindByName(reinterpret_cast<void* const*>(rbs->ECUs),
                                                                         rbs->nECUs, ecuName))
                                 : nullptr;
            // PDUs are found through their ECU, so in this mode a line without a known ECU cannot
            // be resolved.
            if (e == nullptr) {
                LogWarnF(EC_General, "RBS %d: ECU %s not available", nr, ecu);
                continue;
            }
            tRBSPDU** pdus = RBS_FindPDUs(&e, 1, ecuName, owner.c_str(), dir == 2);
            const int nPdus = countNT(pdus);
            if (nPdus == 0) {
                LogWarnF(EC_General, "RBS %d: ECU %s - PDU %s not available", nr, ecu, owner.c_str());
                free(pdus);
                continue;
            }
            if (dot == std::string::npos) {
                triggerLine(pdus, ref, word, rest, "RBS %d: ECU %s - Unknown Mapping %s for PDU %s",
                            "RBS %d: ECU %s - Parse Error on Trigger for PDU %s", nr, ecu, owner);
                // The PDU list has passed to triggerLine and must not be freed here, unlike in the
                // signal case below, where it served only for the search.
                continue;
            }
            tRBSSignal** sigs = RBS_FindSignalsInPDUs(pdus, nPdus, owner.c_str(), sig.c_str());
            free(pdus);
            sf = signalLine(sigs, sig, owner, word, rest, 1, nr, ecu, "RBS %d: ECU %s - Signal %s not available");
        } else {
            // Gateway mappings search the received frames as well, but in their gwItems.
            const int tx = dir == 1;
            /* A channel word in front of the frame, or the identifier suffixes of quantity names. */
            int               chMask = 0;
            std::string       fref = ref;
            // The first part is tried as a channel only if a dot follows it. If it is one, the
            // reference is split again behind it: with a channel word Ch, "Ch.Frame.Sig" gives the
            // frame "Frame" and the signal "Sig". With mask 0 all channels match.
            const std::string first = ref.substr(0, dot);
            if (!(rbs->flags & RBS_F_DictDefPrefixFrameId) && dot != std::string::npos &&
                (chMask = FR_If_ChannelFromName(first.c_str()) & 3) != 0)
                fref = ref.substr(dot + 1);
            const size_t fdot = fref.find('.');
            // These names hide the outer ones on purpose of the new split: from here on owner, sig
            // and dot refer to the reference without its channel word.
            std::string  owner = fref.substr(0, fdot);
            const std::string sig = fdot == std::string::npos ? std::string() : fref.substr(fdot + 1);
            if (rbs->flags & RBS_F_DictDefPrefixFrameId)
                owner = stripFrameIdSuffix(owner);
            const size_t dot = fdot;
            // Refuses references such as "Frame." or ".Sig", where one side of the dot is empty.
            if (dot != std::string::npos && (owner.empty() || sig.empty())) {
                if (ecuName)
                    LogWarnF(EC_General, "RBS %d: ECU %s - Parse Error on Signal %s", nr, ecu, ref.c_str());
                else
                    LogWarnF(EC_General, "RBS %d: Parse Error on Signal %s", nr, ref.c_str());
                continue;
            }
            if (dot == std::string::npos) {
                // The ECU name acts as the sender filter here, so frames that name no sender match
                // too.
                tRBSFrame** frames = RBS_FindFramesDir(rbs, ecuName, chMask, owner.c_str(), tx);
                if (countNT(frames) == 0) {
                    LogWarnF(EC_General, "RBS %d: ECU %s - Frame %s not available", nr, ecu, owner.c_str());
                    free(frames);
                    continue;
                }
                triggerLine(frames, ref, word, rest, "RBS %d:  ECU %s - Unknown Mapping %s for Frame %s",
                            "RBS %d:  ECU %s - Parse Error on Trigger for Frame %s", nr, ecu, owner);
                continue;
            }
            tRBSFrame* const* arr = tx ? rbs->TxFrames : rbs->RxFrames;
            const int n = tx ? rbs->nTxFrames : rbs->nRxFrames;
            tRBSSignal** sigs = RBS_FindSignalsInFrames(arr, n, ecuName, chMask, owner.c_str(), sig.c_str(), dir == 2);
            sf = signalLine(sigs, sig, owner, word, rest, 0, nr, ecu, "RBS %d:  ECU %s - Signal %s not available");
        }
        // If the list cannot grow, nobody would own the function, so it is taken off its signals
        // and deleted, in that order.
        if (sf != nullptr && rbsAppend(list, nList, sf) != 0) {
            detach(sf);
            RBS_SignalFunc_Delete(&sf);
        }
    }
    // Frees the array of line pointers only, not the lines one by one.
    free(lines);
    trim(list, nList);
    return 0;
}

// Builds the keys from prefix, optional ECU and PDU name, for example "Prefix.ECU.PDU.CRCFunc". A
// key that is absent leaves the function cell as it was.
void RBS_BindPDUFuncs(tInfo* par, tRBS* rbs, const char* prefix, const char* ecuName, tRBSPDU* pdu, int dir)
{
    if (pdu == nullptr)
        return;
    std::string base = prefix ? prefix : "";
    if (ecuName)
        base += std::string(".") + ecuName;
    base += std::string(".") + pdu->name;
    if (dir == 1)
        RBS_Func_BindParam(par, rbs, base.c_str(), "CRCFunc", RBS_REG_Hook, RBS_HK_CRCFunc, &pdu->pduFunc.func,
                           &pdu->pduFunc.bind, pdu, nullptr);
    else
        RBS_Func_BindParam(par, rbs, base.c_str(), "PDUFunc", RBS_REG_Hook, RBS_HK_PDUFunc, &pdu->pduFunc.func,
                           &pdu->pduFunc.bind, pdu, nullptr);
    // Only PDUs of these two kinds have signals as items, which the cast below depends on.
    if (pdu->kind != RBS_PDU_Signal && pdu->kind != RBS_PDU_Secured)
        return;
    for (int i = 0; i < pdu->nItems; i++) {
        auto* s = static_cast<tRBSSignal*>(pdu->items[i]);
        const std::string sk = base + "." + s->name;
        RBS_Func_BindParam(par, rbs, sk.c_str(), "HookFunc", RBS_REG_Hook, RBS_HK_HookFunc, &s->hookFunc.func,
                           &s->hookFunc.bind, s, pdu);
        // Writes the same cell as the CRCFunc key of the PDU above. A key at a signal therefore
        // replaces that of the PDU and passes the signal as second owner; among several signals,
        // the last in item order wins.
        if (dir == 1)
            RBS_Func_BindParam(par, rbs, sk.c_str(), "CRCFunc", RBS_REG_Hook, RBS_HK_CRCFunc, &pdu->pduFunc.func,
                               &pdu->pduFunc.bind, pdu, s);
    }
}

// Binds the functions named in the parameters for one direction, first those of the PDUs in PDU
// mode, then those of the frames. dir 1 stands for sending; it also picks the key words, CRCFunc
// instead of PDUFunc or FrameFunc.
int RBS_BindFuncs(tInfo* par, const char* prefix, const char* const* ecus, tRBS* rbs, int dir)
{
    if (rbs == nullptr)
        return 0;
    const bool byEcu = (rbs->flags & RBS_F_DictDefPrefixECU) != 0;
    // No ECU list means every ECU, and so does an entry "*" anywhere in it.
    auto listed = [&](const char* name) {
        if (ecus == nullptr)
            return true;
        for (int i = 0; ecus[i]; i++)
            if (strcmp(ecus[i], "*") == 0 || (name && strcmp(ecus[i], name) == 0))
                return true;
        return false;
    };
    if (rbs->flags & RBS_F_PDUMode)
        for (int e = 0; e < rbs->nECUs; e++) {
            tRBSECU* ecu = rbs->ECUs[e];
            // The direction doubles as the value of simulated to look for: 1 takes the simulated
            // ECUs, 0 the others.
            if (ecu->simulated != dir || !listed(ecu->name))
                continue;
            for (int k = 0; k < ecu->nPDUs; k++)
                RBS_BindPDUFuncs(par, rbs, prefix, byEcu ? ecu->name : nullptr, ecu->PDUs[k], dir);
        }
    tRBSFrame** frames = dir == 1 ? rbs->TxFrames : rbs->RxFrames;
    const int nFrames = dir == 1 ? rbs->nTxFrames : rbs->nRxFrames;
    const char* fword = dir == 1 ? "CRCFunc" : "FrameFunc";
    const int fkind = dir == 1 ? RBS_HK_CRCFunc : RBS_HK_FrameFunc;
    for (int i = 0; i < nFrames; i++) {
        tRBSFrame* f = frames[i];
        // A frame can have several keys, one for each list entry that fits. The entry "*" goes
        // into the key literally, as in "Prefix.*.Frame". The keys are bound in list order, so
        // where several exist, the later one decides.
        std::vector<std::string> bases;
        if (ecus == nullptr) {
            bases.push_back(std::string(prefix ? prefix : "") + "." + f->name);
        } else {
            for (int k = 0; ecus[k]; k++)
                if (strcmp(ecus[k], "*") == 0 || (f->sender && strcmp(ecus[k], f->sender) == 0))
                    bases.push_back(std::string(prefix ? prefix : "") + "." + ecus[k] + "." + f->name);
        }
        for (const std::string& b : bases) {
            RBS_Func_BindParam(par, rbs, b.c_str(), fword, RBS_REG_Hook, fkind, &f->frameFunc.func, &f->frameFunc.bind, f,
                               nullptr);
            // In PDU mode the signals were already reached through their PDUs, and the items must
            // not be taken as signals here.
            if (rbs->flags & RBS_F_PDUMode)
                continue;
            for (int k = 0; k < f->nItems; k++) {
                auto* s = static_cast<tRBSSignal*>(f->items[k]);
                const std::string sk = b + "." + s->name;
                RBS_Func_BindParam(par, rbs, sk.c_str(), "HookFunc", RBS_REG_Hook, RBS_HK_HookFunc, &s->hookFunc.func,
                                   &s->hookFunc.bind, s, f);
                // As with PDUs, a CRCFunc key at a signal replaces the one bound for the whole
                // frame.
                if (dir == 1)
                    RBS_Func_BindParam(par, rbs, sk.c_str(), "CRCFunc", RBS_REG_Hook, RBS_HK_CRCFunc, &f->frameFunc.func,
                                       &f->frameFunc.bind, f, s);
            }
        }
    }
    return 0;
}
