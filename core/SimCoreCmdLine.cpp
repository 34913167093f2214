/*
 * The command line of the simulation program (and KS_CMDLINE, whose words replace it).
 */
#include "base/Log.h"
#include "core/SimCore.h"
#include "base/KSThread.h"
#include "base/Utils.h"
#include "params/Info.h"
#include "simCoreInt.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

/* Splits a command-line text into words; double quotes group blanks. */
std::vector<std::string> splitWords(const char* s)
{
    // An open quote at the end of the text is no error: the rest, blanks included, becomes one
    // word. There is no escape character, so a double quote can't be part of a word.
    std::vector<std::string> words;
    std::string cur;
    bool inWord = false, quoted = false;
    for (; *s; s++) {
        char c = *s;
        if (c == '"') {
            quoted = !quoted;
            // A quote starts a word even if nothing stands between the pair, so "" yields an empty
            // word. Quotes may also sit inside a word: a"b c"d gives the single word ab cd.
            inWord = true;
        } else if (!quoted && isspace((unsigned char)c)) {
            // Testing inWord rather than the length of cur keeps empty quoted words, while several
            // blanks in a row add nothing.
            if (inWord)
                words.push_back(cur);
            cur.clear();
            inWord = false;
        } else {
            cur += c;
            inWord = true;
        }
    }
    // The last word has no blank after it to push it.
    if (inWord)
        words.push_back(cur);
    return words;
}

// Returns 0 and sets *out, or returns -1 and leaves *out as it was. Null and empty text fail, so
// callers may pass a missing argument straight in.
int parseInt(const char* s, int* out)
{
    if (!s || !*s)
        return -1;
    char* end;
    // strtol sets errno on overflow but never resets it, so an old error would otherwise make a
    // good number fail.
    errno = 0;
    long v = strtol(s, &end, 10);
    // The whole text must be the number: "12x" stops at 'x' and is refused. The range test matters
    // where long is wider than 32 bits; errno covers the case where it is not.
    if (*end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX)
        return -1;
    *out = (int)v;
    return 0;
}

// An option without argument that sets an int field of the options to 1. The member pointer lets
// one loop serve the whole table, so a new switch of this kind needs just a row here.
struct Flag {
    const char* Name;
    int tSCOpts::*Field;
};

const Flag flags[] = {
    {"-screen", &tSCOpts::Screen},     {"-nhs", &tSCOpts::NoSigHandlers},
    {"-nhfe", &tSCOpts::NoFatalHandlers}, {"-sst", &tSCOpts::SingleThread},
    {"-dstore", &tSCOpts::DStore},     {"-bench", &tSCOpts::Bench},
    {"-qbench", &tSCOpts::QBench},     {"-logst", &tSCOpts::LogSt},
    {"-logmt", &tSCOpts::LogMt},       {"-dstorest", &tSCOpts::DStoreSt},
    {"-startsensors", &tSCOpts::StartSensors}, {"-noyux", &tSCOpts::NoYux},
    {"-dump-dict", &tSCOpts::DumpDict},
};

// An option whose next word is stored as text. The word is taken as it is, even if it begins with
// '-'.
struct StrOpt {
    const char* Name;
    std::string tSCOpts::*Field;
};

const StrOpt strOpts[] = {
    {"-logfile", &tSCOpts::LogFile},      {"-projectdir", &tSCOpts::ProjectDir},
    {"-data", &tSCOpts::DataDir},         {"-siminput", &tSCOpts::SimInputDir},
    {"-simoutput", &tSCOpts::SimOutputDir}, {"-logdir", &tSCOpts::LogDir},
    {"-subproject", &tSCOpts::SubProject}, {"-user", &tSCOpts::User},
    {"-id", &tSCOpts::Instance},          {"-hostdir", &tSCOpts::HostDir},
    {"-configext", &tSCOpts::ConfigExt},  {"-kshome", &tSCOpts::KsHome},
    {"-dump-plugifs", &tSCOpts::DumpPlugIfs},
};

// The position is the index into Prio and PrioSet and must match prioKinds at the end of
// SimCore_ParseCmdLine: "-logprio" is 1 here and KSTh_Logging is 1 there.
const char* const prioOpts[6] = {"-smainprio", "-logprio", "-dstoreprio", "-driverprio", "-sstartprio", "-sendprio"};

void printVersion(int detailed)
{
    printf("Kestrion %s (%s)\n", SimCoreInfo.Version, SimCoreInfo.Platform);
    if (detailed)
        printf("Version number %d, architecture %s, built %s\n", SimCoreInfo.VersionNum, SimCoreInfo.Arch,
               SimCoreInfo.BuildStamp);
}

/* The plain argument: a start-up file, "+testrun", or a test run for batch mode. The last one
 * counts; one before it is named, so that it is not dropped without a word. */
bool takePlainArg(tSCOpts& o, const char* a)
{
    // Plus is tested too because a lone "+" leaves StartArg empty but still counts as an earlier
    // argument.
    if (!o.StartArg.empty() || o.Plus)
        LogWarnNoteF(EC_General, "Two test runs (or start-up files) given, '%s%s' and '%s': the last one, '%s', is taken",
                 o.Plus ? "+" : "", o.StartArg.c_str(), a, a);
    o.StartArg = a;
    // Plus is set anew each time, so a later name without '+' clears it. "+Foo" ends as StartArg
    // "Foo" with Plus 1.
    o.Plus = a[0] == '+';
    if (o.Plus)
        o.StartArg.erase(0, 1);
    return true;
}

} // namespace

void SimCore_PrintUsage(const char* prog)
{
    printf("Usage: %s [options] [testrun]\n", prog);
    // This text is itself the printf format, so a percent sign added to it must be doubled.
    printf("Options:\n"
           "  -h                   this help\n"
           "  -version, -V, -VD    version (with details)\n"
           "  -arch                processor architecture\n"
           "  -v [n]               verbose log\n"
           "  -screen              echo the log to the screen\n"
           "  -projectdir <dir>    project folder (else searched from here upwards)\n"
           "  -data <dir>          data folder, relative to the project folder (default Data)\n"
           "  -siminput <dir>, -simoutput <dir>, -logdir <dir>\n"
           "                       folders, relative to the project folder (default SimInput,\n"
           "                       SimOutput, SimOutput/<host>/Log); -siminput must exist\n"
           "  -logfile <file>      log file, relative to the project folder\n"
           "  -subproject <name>, -hostdir <name>  one folder name below SimOutput\n"
           "  -sst                 single thread\n"
           "  -logst, -logmt       log writer in the caller / in its own thread\n"
           "  -dstore, -dstorest   storage writer in the thread \"dstore\" / in the storing call\n"
           "  -dstorebufsize <bytes> storage buffer per channel\n"
           "  -taccel <f>          time acceleration when the simulation parameters give no\n"
           "                       SimParam.TAccel (0.001 to 1000); 0.01 or less starts runs paused;\n"
           "                       a batch run refuses such a value and any invalid one with exit 1\n"
           "  -tstop <s>           end of every test run (above 0)\n"
           "  -dt <s>              cycle time (above 0; limited to 1e-8 .. 1)\n"
           "  -user <name>, -testrun <name>, -id <instance>\n"
           "  -trfn <file>         the file of the test run named (below Data/TestRun)\n"
           "  -nv <name=value>     named value, -kv <key=value> key-value override\n"
           "  -mc, -mcbefore, -mcafter  vehicle model check before and after / before / after the\n"
           "                       start conditions (the selection Data/Misc/ModelCheck)\n"
           "  -snapshot            write the start state as a snapshot\n"
           "  -c                   trace lines of the start conditions, trailers and multibody axles\n"
           "  -nhs, -nhfe          no signal handlers\n"
           "  -noyux               no communication\n"
           "  -kshome <dir>        installation folder (where -startsensors finds the render process)\n"
           "  -configext <ext>     configuration files Data/Config/<name>.<ext> where they exist\n"
           "                       (at least one must)\n"
           "  -smainprio, -logprio, -dstoreprio, -driverprio, -sstartprio, -sendprio <n>\n"
           "  -SimNet <n>          run as SimNet application n (with Data/Config/SimNetParameters)\n"
           "  -startsensors        start the GPU sensor render processes of the start-up file\n"
           "  -ngpu <n>            GPU sensor render processes to wait for at a test-run start\n"
           "  -dump-dict           write the data dictionary to SimOutput/<host>/DataDict and end\n"
           "  -dump-plugifs <file> write the plug-in interfaces to the file and end\n"
           "  -bench, -qbench, -prec <n>, -KS91, -KS100, -KS10\n"
           "                       accepted for compatibility: they do nothing\n"
           "  testrun              run this test run in batch mode ('+testrun': with SimEnd file)\n");
}

// Returns 0 to go on, 1 when a help or version style option has been answered, -1 after a logged
// error. A return of 1 or -1 leaves the options read so far in place but skips the thread set-up
// at the end. appParser may be null; otherwise it gets the words the core does not know.
int SimCore_ParseCmdLine(int argc, char** argv, int (*appParser)(int argc, char** argv, int i))
{
    tSCOpts& o = scPriv.Opts;
    // The pointer is kept, not a copy, so argv[0] must outlive its use through scPriv.
    scPriv.ProgPath = argc > 0 ? argv[0] : "kestrion";

    /* KS_CMDLINE replaces the arguments. */
    std::vector<std::string> words;
    const char* env = getenv("KS_CMDLINE");
    // An empty variable counts as unset. One with only blanks still replaces the arguments, by
    // none.
    if (env && *env) {
        words = splitWords(env);
    } else {
        for (int i = 1; i < argc; i++)
            words.emplace_back(argv[i]);
    }
    scPriv.Args = words;
    // An argv-style view for appParser. Its pointers lead into the local words, which must not
    // change from here on, and they end with this call: a parser that wants to keep a text has to
    // copy it.
    std::vector<char*> av;
    av.push_back(const_cast<char*>(scPriv.ProgPath));
    for (auto& w : words)
        av.push_back(w.data());
    av.push_back(nullptr);
    // The closing null is not counted: two words give four entries and ac 3.
    int ac = (int)av.size() - 1;

    for (int i = 1; i < ac; i++) {
        const char* a = av[i];
        const char* next = i + 1 < ac ? av[i + 1] : nullptr;
        // Only checks and logs; the caller steps over the argument with its own i++.
        auto needArg = [&](const char* name) {
            if (!next) {
                LogErrF(EC_General, "Option '%s' needs an argument", name);
                return false;
            }
            return true;
        };

        // A lone "-" and an empty word count as plain arguments too.
        if (a[0] != '-' || a[1] == '\0') {
            if (!takePlainArg(o, a))
                return -1;
            continue;
        }
        if (!strcmp(a, "-h") || !strcmp(a, "-help")) {
            SimCore_PrintUsage(EnvUtils_BaseName(scPriv.ProgPath));
            if (appParser)
                appParser(ac, av.data(), i);   /* the application adds its help */
            return 1;
        }
        if (!strcmp(a, "-version") || !strcmp(a, "-V") || !strcmp(a, "-VD")) {
            printVersion(!strcmp(a, "-VD"));
            return 1;
        }
        if (!strcmp(a, "-arch")) {
            printf("%s\n", SimCoreInfo.Arch);
            return 1;
        }

        bool done = false;
        for (const Flag& f : flags)
            if (!strcmp(a, f.Name)) {
                o.*f.Field = 1;
                done = true;
            }
        // The done test keeps a word already matched as a flag from being matched again.
        for (const StrOpt& s : strOpts)
            if (!done && !strcmp(a, s.Name)) {
                if (!needArg(a))
                    return -1;
                // This copies the text into a std::string, so it survives the local words.
                o.*s.Field = next;
                i++;
                done = true;
            }
        if (done)
            continue;

        for (int k = 0; k < 6 && !done; k++)
            if (!strcmp(a, prioOpts[k])) {
                // With no next word, needArg logs its own message first and the one below follows.
                // The numeric options further down work the same way.
                if (!needArg(a) || parseInt(next, &o.Prio[k]) != 0) {
                    LogErrF(EC_General, "Option '%s': a priority number is needed", a);
                    return -1;
                }
                // A separate mark is needed because any int, 0 included, can be a priority and so
                // none can mean "not given".
                o.PrioSet[k] = 1;
                i++;
                done = true;
            }
        if (done)
            continue;

        if (!strcmp(a, "-v")) {
            int v;
            // The number is optional: "-v 3 Run" sets 3, while "-v Run" sets 1 and leaves Run to
            // be read as the test run. A test run whose name is a number would be taken as the
            // level.
            if (next && parseInt(next, &v) == 0) {
                o.Verbose = v;
                i++;
            } else {
                o.Verbose = 1;
            }
        } else if (!strcmp(a, "-mc")) {
            // Bit 1 is the check before the start conditions, bit 2 the one after, so "-mcbefore
            // -mcafter" equals "-mc".
            AppStartInfo.ModelCheck |= 3;
        } else if (!strcmp(a, "-mcbefore")) {
            AppStartInfo.ModelCheck |= 1;
        } else if (!strcmp(a, "-mcafter")) {
            AppStartInfo.ModelCheck |= 2;
        } else if (!strcmp(a, "-snapshot")) {
            AppStartInfo.Snapshot |= 1;
        } else if (!strcmp(a, "-c")) {
            AppStartInfo.DiagOutput = 1;
        } else if (!strcmp(a, "-KS91") || !strcmp(a, "-KS100") || !strcmp(a, "-KS10")) {
            // Skips "-KS", so "-KS91" stores 91.
            o.Compat = atoi(a + 3);
        } else if (!strcmp(a, "-taccel") || !strcmp(a, "-tstop") || !strcmp(a, "-dt")) {
            double v;
            if (!needArg(a) || scParseDouble(next, &v) != 0) {
                LogErrF(EC_General, "Option '%s': a number is needed, not '%s'", a, next ? next : "");
                return -1;
            }
            // Written as !(v > 0) rather than v <= 0 so that a NaN is refused as well.
            if (!strcmp(a, "-tstop") && !(v > 0)) {
                LogErrF(EC_General, "Option '-tstop': a time above 0 s is needed, not '%s'", next);
                return -1;
            }
            /* a cycle time beyond 1e-8 .. 1 s is limited to it at the project's start, as from every
             * source; one of no length is none */
            if (!strcmp(a, "-dt") && !(v > 0)) {
                LogErrF(EC_General, "Option '-dt': a cycle time above 0 s is needed, not '%s'", next);
                return -1;
            }
            (!strcmp(a, "-taccel") ? o.TAccel : !strcmp(a, "-tstop") ? o.TStop : o.Dt) = v;
            if (!strcmp(a, "-dt"))
                o.DtSet = 1;
            i++;
        } else if (!strcmp(a, "-dstorebufsize") || !strcmp(a, "-prec") || !strcmp(a, "-SimNet") ||
                   !strcmp(a, "-ngpu")) {
            int v;
            if (!needArg(a) || parseInt(next, &v) != 0) {
                LogErrF(EC_General, "Option '%s': a whole number is needed", a);
                return -1;
            }
            // Only the buffer size has a range here; the other three accept any int.
            if (!strcmp(a, "-dstorebufsize") && v <= 0) {
                LogErrF(EC_General, "Option '-dstorebufsize': a size above 0 bytes is needed, not '%s'", next);
                return -1;
            }
            if (!strcmp(a, "-dstorebufsize"))
                o.DStoreBufSize = v;
            else if (!strcmp(a, "-prec"))
                o.Prec = v;
            else if (!strcmp(a, "-SimNet"))
                o.SimNetId = v;
            else
                o.NGpu = v;
            i++;
        } else if (!strcmp(a, "-testrun")) {
            // Handled like a plain argument, so a leading '+' works here too and a second name
            // brings the same warning.
            if (!needArg(a) || !takePlainArg(o, next))
                return -1;
            i++;
        } else if (!strcmp(a, "-trfn")) {
            if (!needArg(a))
                return -1;
            o.TrFName = next;
            o.SingleThread = 1;
            i++;
        } else if (!strcmp(a, "-nv") || !strcmp(a, "-kv")) {
            // Only the '=' is checked. The pair is stored unsplit, in the order given.
            if (!needArg(a) || !strchr(next, '=')) {
                LogErrF(EC_General, "Option '%s': 'name=value' is needed", a);
                return -1;
            }
            (!strcmp(a, "-nv") ? o.NamedValues : o.KeyValues).emplace_back(next);
            i++;
        } else {
            // The result counts the option itself: for an option with one argument it is 2, so i
            // moves on by 1 here and by 1 in the loop. Zero or less means the application does not
            // know it either.
            int used = appParser ? appParser(ac, av.data(), i) : 0;
            if (used <= 0) {
                LogErrF(EC_General, "Unknown option '%s'", a);
                return -1;
            }
            i += used - 1;
        }
    }

    /* Environment of the core. */
    const char* prio = getenv("SIMNETPRIO_NORMAL");
    int p;
    // "-smainprio" wins over the environment, and a value that is no number is ignored without a
    // message.
    if (prio && parseInt(prio, &p) == 0 && !o.PrioSet[0]) {
        o.Prio[0] = p;
        o.PrioSet[0] = 1;
    }
    // Being set is enough; the value is not read.
    if (getenv("SIMNETPRIO_RT"))
        o.RtPrio = 1;

    /* A plain argument that is no start-up file names a test run: batch mode. */
    if (!o.StartArg.empty()) {
        bool startup = false;
        // With a '+' the name is taken as a test run without looking for a file.
        if (!o.Plus && EnvUtils_IsFile(o.StartArg.c_str())) {
            tInfo* inf = InfoCreate();
            const char* ident = nullptr;
            // ident comes from inf, so it is examined before inf is destroyed.
            if (inf && InfoReadHead(inf, o.StartArg.c_str(), 4096) >= 0 &&
                InfoGetString(&ident, inf, "FileIdent") == 0 && strstr(ident, "Startup"))
                startup = true;
            InfoDestroy(inf);
        }
        if (!startup) {
            // For a start-up file TestRun and Batch stay untouched and the name remains in
            // StartArg.
            o.TestRun = o.StartArg;
            o.Batch = 1;
            o.SingleThread = 1;
        }
    }
    /* "-trfn" names the file of the test run to start: without a test run nothing starts, and
     * the single-thread mode it switches on would idle for ever. */
    if (!o.TrFName.empty() && !o.Batch) {
        LogErrF(EC_General, "Option '-trfn %s': no test run is given to start from that file", o.TrFName.c_str());
        return -1;
    }

    // Only the low eight bits are kept: 300 becomes 44.
    AppStartInfo.Verbose = (unsigned char)o.Verbose;
    AppStartInfo.Screen = o.Screen;
    SimCore.SimNetId = o.SimNetId;
    // A negative number means no SimNet application. 0 gives "SimNet00M: " and 3 gives "SimNet03S:
    // ".
    if (o.SimNetId >= 0)
        snprintf(AppStartInfo.StartInfo, sizeof AppStartInfo.StartInfo, "SimNet%02d%c: ", o.SimNetId,
                 o.SimNetId == 0 ? 'M' : 'S');
    if (!o.Instance.empty())
        SimCore_SetInstance(o.Instance.c_str());

    /* Thread kinds. */
    if (o.SingleThread)
        KSTh_SetSingleThread();
    if (o.LogMt && !o.SingleThread)
        KSTh_SetAttr(KSTh_Logging, KSTH_ATTR_THREADED, 1);
    // Comes after "-logmt", so "-logst" wins if both are given, whatever their order on the
    // command line.
    if (o.LogSt)
        KSTh_SetAttr(KSTh_Logging, KSTH_ATTR_THREADED, 0);
    /* "-dstore" asks for the storage writer's own thread, also in a run from the command line */
    if (o.DStore && !o.DStoreSt)
        KSTh_SetAttr(KSTh_DStore, KSTH_ATTR_THREADED, 1);
    // "-dstorest" likewise wins over "-dstore".
    if (o.DStoreSt)
        KSTh_SetAttr(KSTh_DStore, KSTH_ATTR_THREADED, 0);
    // Same order as prioOpts; a change to one needs the same change in the other.
    const int prioKinds[6] = {KSTh_Main, KSTh_Logging, KSTh_DStore, KSTh_Driver, KSTh_SimStart, KSTh_SimStop};
    for (int k = 0; k < 6; k++)
        if (o.PrioSet[k])
            KSTh_SetAttr(prioKinds[k], KSTH_ATTR_PRIO, o.Prio[k]);
    return 0;
}

// A value given by "-dstorebufsize" is above 0, as the parser refuses others; without the option
// this is the field's initial value.
int64_t SimCore_DStoreBufSize(void)
{
    return scPriv.Opts.DStoreBufSize;
}
