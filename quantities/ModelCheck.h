/*
 * Model-check helpers: the selection file and its progress weight, the report
 * "ModelCheck.txt", the model-check data files (through the output quantities) and the progress
 * shown to the front end.
 *
 * A vehicle model check runs in the test-run start thread: ModelCheck_Begin, the checks (they
 * write into ModelCheck_GetFile, open data files with ModelCheck_OpenData and count their
 * share with ModelCheck_AddProgress), ModelCheck_Close. The selection object lives in
 * SimCore.ModelCheckInf and the output directory in SimCore.Dir.ModelCheck while a check runs.
 */
#ifndef KS_QUANTITIES_MODELCHECK_H
#define KS_QUANTITIES_MODELCHECK_H

#include <cstddef>
#include <cstdio>

struct tInfo;

/* Reads the selection file (simulation parameter "ModelCheck.FName", default "ModelCheck", in
 * the project folder "Misc") and sums the weight of the selected checks. The weight, or -1 when
 * the file cannot be read. */
int   ModelCheck_ReadSelection(void);
/* Reads the selection unless a weight was counted, makes the output directory (the selection's
 * "OutputDir", default "ModelCheck", below the output folder) and creates the report. 0 or -1. */
int   ModelCheck_Begin(void);
/* The output directory the selection sel names ("OutputDir", default "ModelCheck") into buf:
 * 0, or -1 after the message when it would leave the run's output folder (a ".." part, an
 * absolute path outside the project folder, a symbolic link out). */
int   ModelCheck_DirOf(tInfo* sel, char* buf, size_t size);
/* Completes the report and forgets the selection. */
void  ModelCheck_Close(void);
/* The report's stream, NULL when no model check runs. */
FILE* ModelCheck_GetFile(void);
/* Opens "<output directory>/<name>.dat" (format "ascii" or none) or ".erg" (any other format:
 * "ModelCheck.Format" of the simulation parameters, else "Format" of the selection) through
 * OutQuant_OpenFile with the columns registered so far. 0 or -1. */
int   ModelCheck_OpenData(const char* name);
/* The common ".info" lines of a model-check data file (OutQuant_AddInfoLine). */
void  ModelCheck_WriteHeader(void);
/* Adds to the progress and asks for an immediate status message. */
void  ModelCheck_AddProgress(int weight);
/* The progress in percent of the selected checks' weight, -1 when none is counted. */
int   ModelCheck_Progress(void);
/* 1 once after each ModelCheck_AddProgress: the status sender's cue. */
int   ModelCheck_TakeStatusRequest(void);

#endif
