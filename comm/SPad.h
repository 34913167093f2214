/*
 * The scratchpad: small typed records ("notes") collected during a run and sent to the front end
 * as application messages the moment each is finished. A note belongs to a note type, found by
 * name; a type fixes up to 16 field names, a number and a number format, and owns a fixed number
 * of note slots. Notes live until the next test-run start.
 *
 * Message of a note (no NUL on the wire), lines separated by '\n':
 *   "asyndata<type>", then "<time 1> <time 2> <note index>" ("%f %f %u"), then one line per value.
 * A type's definition "asyndata<type>\nDEF\n" with one line per field name goes out once, at its
 * first note, unless the type's name begins with "QuantAudit-".
 *
 * Lifecycle: SPad_Init at project start, SPad_Clear at every test-run start before the models,
 * SPad_Cleanup at program end.
 *
 * Threads: any thread may start, fill and finish notes: the type table has one lock and each
 * type its own (its note count and number format); a note itself is filled and finished by one
 * thread. Readers take types by index or name under the table lock and finished notes only.
 * SPad_Init, SPad_Clear and SPad_Cleanup run while no producer is at work (program start, the
 * test-run start thread, program end); they invalidate every type and note handed out before.
 */
#ifndef KS_DRIVER_SPAD_H
#define KS_DRIVER_SPAD_H

#include <cstdint>

#include "base/Log.h"   /* KS_PRINTF */

struct tInfo;
struct tSPadType;
struct tSPadNote;

enum {
    SPAD_NAME_MAX = 63,        /* characters of a type name */
    SPAD_FIELDNAME_MAX = 15,   /* characters of a field name */
    SPAD_MAX_FIELDS = 16,
    SPAD_NUMFMT_MAX = 15,
    SPAD_TEXT_SIZE = 512,      /* bytes of a note's text with its NUL */
    SPAD_STAMP_FIELD = 10000   /* field index of the time stamp line */
};

/* The two times of a note started "now" (the program gives the simulation time and the
 * vehicle's distance). */
typedef void (*tSPadTimeFunc)(double* t1, double* t2);

/* Project start: the message channel, the time source and "Scratchpad.MaxTypes" of the simulation
 * parameters (default 128, 10000 with the environment variable KS_BIGAUDIT). 0. */
int  SPad_Init(tInfo* simParam, int channel, tSPadTimeFunc timeFunc);
/* Deletes every type and its notes (test-run start). */
void SPad_Clear(void);
/* SPad_Clear, then the table itself (program end). */
void SPad_Cleanup(void);

/* A new note of the type (created at its first note with maxNotes slots, the number's low 16
 * bits and the NULL-terminated field names), stamped with t1 and t2. NULL when the type or its
 * slots are used up (one warning each) or the scratchpad is not set up. */
tSPadNote* SPad_StartNote(const char* type, int maxNotes, int typeNo, const char* const* fields, double t1, double t2);
tSPadNote* SPad_StartNoteNow(const char* type, int maxNotes, int typeNo, const char* const* fields);

/* Values in the order of the fields. Each ignores a NULL, finished or overflowed note; a value
 * that would bring the text beyond 510 characters, or the fields beyond 16, overflows the note,
 * which then takes no more values and is never sent. */
void SPad_AddInt(tSPadNote* note, int value);
void SPad_AddDouble(tSPadNote* note, double value);            /* in the type's number format */
void SPad_AddString(tSPadNote* note, const char* value);
void SPad_AddF(tSPadNote* note, const char* fmt, ...) KS_PRINTF(2, 3);
void SPad_AddIntVec(tSPadNote* note, const int* values, int n);    /* one field, blank-separated */
void SPad_AddFloatVec(tSPadNote* note, const float* values, int n);
void SPad_AddDoubleVec(tSPadNote* note, const double* values, int n);
/* Adds the missing fields as empty values, sends the note and makes its fields readable: 0; -1
 * when it was finished already or overflowed (then nothing is sent); NULL: 0. */
int  SPad_FinishNote(tSPadNote* note);

/* ---------------- readers ---------------- */

int         SPad_GetTypeCount(void);
tSPadType*  SPad_GetType(int idx);                       /* NULL out of range */
tSPadType*  SPad_FindType(const char* name);             /* by its first 63 characters */
const char* SPad_TypeGetName(const tSPadType* t);
int         SPad_TypeGetNo(const tSPadType* t);
int         SPad_TypeGetNFields(const tSPadType* t);
int         SPad_TypeGetMark(const tSPadType* t);
void        SPad_TypeSetMark(tSPadType* t, int mark);    /* free for the reader */
/* The NULL-terminated field names, their count in *n when given. */
const char* const* SPad_TypeGetFields(const tSPadType* t, int* n);
/* A field name; SPAD_STAMP_FIELD gives "Timestamp"; NULL out of range. */
const char* SPad_TypeGetField(const tSPadType* t, int idx);
int         SPad_TypeFieldIndex(const tSPadType* t, const char* name);   /* -1 none */
/* The number format of the double values: one floating conversion ("%" flags width .precision
 * and one of e f g E G) with plain text around it, at most 15 characters; anything else, and
 * NULL, gives "%g". */
void        SPad_TypeSetFormat(tSPadType* t, const char* fmt);
int         SPad_TypeGetNNotes(tSPadType* t);
tSPadNote*  SPad_TypeGetNote(tSPadType* t, int idx);     /* finished notes only, else NULL */
tSPadType*  SPad_NoteGetType(const tSPadNote* note);
/* The value of a field of a finished note; SPAD_STAMP_FIELD gives the stamp line. */
const char* SPad_NoteGetField(const tSPadNote* note, int idx);
/* The field values of a finished note and the type's field count in *n; NULL when unfinished. */
const char* const* SPad_NoteGetFields(const tSPadNote* note, int* n);

#endif
