/*
 * Direct variable access: write jobs that overwrite or change a quantity at its access point of
 * the cycle (the quantity's DVA place). The front end, manoeuvre commands, outside tools and
 * the FMU coupling post jobs; the application frame applies them at the places 1 to 6.
 *
 * Job modes: 0 Abs (the value), 1 Off (model value + offset), 2 Fac (model value * factor),
 * 3 FacOff (model value * factor + offset); 4 to 7 are the same with a ramp: the written value
 * moves linearly from the model value to the target within the ramp time. The model value is
 * what a model wrote into the quantity this cycle, or, where no model writes it, the value found
 * when the job started: a job never works on its own output. A job may take its value from an
 * expression instead (mode Abs with the expression's value).
 *
 * Timing: a job starts at its first application and lasts its duration in seconds of the cycle
 * clock (TimeGlobal), end excluded: d/DeltaT cycles, at least one; a negative duration is
 * endless. A new job for a quantity replaces its old one.
 *
 * Threads: jobs are posted and applied in the main thread (and by the start thread while the
 * main thread waits in StartWait).
 */
#ifndef KS_QUANTITIES_DVA_H
#define KS_QUANTITIES_DVA_H

struct tDDictEntry;

enum tDVAMode {
    DVAMode_Abs = 0,
    DVAMode_Off,
    DVAMode_Fac,
    DVAMode_FacOff,
    DVAMode_AbsRamp,
    DVAMode_OffRamp,
    DVAMode_FacRamp,
    DVAMode_FacOffRamp,
    DVAMode_nModes
};

/* Adds or replaces the write job of a quantity. expr: an expression giving the value, or NULL.
 * 0, or -1 with a warning for an unknown or read-only quantity, one of the place None (not
 * writable by direct variable access), a bad mode or an expression that does not compile. */
int WriteRequest_helper(const char* name, int mode, double duration, double ramp, double factor,
                        double offsetOrValue, const char* expr);
/* Ends the job of a quantity (0; -1 when it has none). */
int DVA_ReleaseQuant(const char* name);
/* One cycle's value for a quantity, written at its place (a one-shot job of mode Abs); refused
 * like a write request. */
int DVA_WriteQuantValue(tDDictEntry* e, double value);
/* The number of jobs; inline: the tire step asks it for every tire each cycle. */
extern int DVA_JobCount;
inline int DVA_nJobs(void) { return DVA_JobCount; }
/* DVA_ApplyAtPlace and DVA_ApplyToValue where there are jobs. */
void DVA_ApplyJobsAtPlace(int place);
double DVA_ApplyJobToValue(tDDictEntry* e, double value);
/* Applies the jobs of a place (1 to 6); place 0 (None) is never written, 7 (Private) only
 * through DVA_ApplyToValue. Inline, like DVA_ApplyToValue: most runs have no job, and the
 * places and values are asked several times a cycle. */
inline void DVA_ApplyAtPlace(int place)
{
    if (DVA_JobCount != 0)
        DVA_ApplyJobsAtPlace(place);
}
/* The value as the quantity's active job changes it (for Private quantities). A value handed
 * in that equals the job's last result counts as that result, not as a new model value. */
inline double DVA_ApplyToValue(tDDictEntry* e, double value)
{
    return DVA_JobCount != 0 ? DVA_ApplyJobToValue(e, value) : value;
}
void DVA_ReleaseAll(void);    /* at every test-run end and program end */

#endif
