/*
 * Real-time expressions: short programs over quantities ("Car.v > 10 ? ManJump(3) : 0",
 * "UserOut_00 = Time*2") compiled once into a UDF and evaluated every cycle. The language is
 * described in quantities/RTEXPR.md.
 *
 * Names bind at compile time to dictionary entries (a name not declared yet binds to a placeholder
 * that becomes the quantity when it is declared), to built-ins, or to what a caller's resolver
 * answers. Evaluation reads and writes through the entry every time, so redefinitions and
 * parking on dummy variables are followed.
 *
 * Threads: compile and delete from any thread (a lock guards the registry of live UDFs);
 * evaluation takes no lock and does not allocate. A UDF must be deleted before DDict_Cleanup.
 */
#ifndef KS_QUANTITIES_RTEXPR_H
#define KS_QUANTITIES_RTEXPR_H

typedef struct tUDF UDF;

/* Reference kinds a resolver answers. */
enum {
    RTEXPR_REF_NotWritable = -2,  /* the name is known but must not be assigned */
    RTEXPR_REF_Double = 2,        /* absolute: the address holds the value */
    RTEXPR_REF_Float = 3,
    RTEXPR_REF_Int32 = 5,
    RTEXPR_REF_Int16 = 6,
    RTEXPR_REF_Int8 = 7,
    RTEXPR_REF_FrameDouble = 22,  /* frame-relative: the value is at frame base + offset */
    RTEXPR_REF_FrameFloat = 23,
    RTEXPR_REF_FrameInt64 = 24,
    RTEXPR_REF_FrameInt32 = 25,
    RTEXPR_REF_FrameInt16 = 26,
    RTEXPR_REF_FrameInt8 = 27,
    RTEXPR_REF_FrameUInt64 = 28,
    RTEXPR_REF_FrameUInt32 = 29,
    RTEXPR_REF_FrameUInt16 = 30,
    RTEXPR_REF_FrameUInt8 = 31,
    RTEXPR_REF_Unresolved = 40    /* not resolved here: built-ins and the dictionary follow */
};

/* Asked first for every name of the expression (ud, the name as a C string and its length,
 * 1 when the name is assigned to); answers a reference kind and sets *addr (absolute kinds) or
 * *offset (frame-relative kinds). Both start as NULL and 0. */
typedef int (*tUDFResolver)(void* ud, const char* name, int nameLen, int assigned, void** addr, long* offset);

/* Compile: 0 with the UDF in *out, or negative with *out NULL and the error logged (EC_Init)
 * under the name (the text when the name is NULL) with line and column. A NULL or blank text
 * gives 0 and NULL. Lines: NULL-terminated, blank and '#' lines skipped, each line ends a
 * statement. */
int UDF_Compile(UDF** out, const char* text, const char* name);
int UDF_CompileLines(UDF** out, const char* const* lines, const char* name);
int UDF_CompileWithResolver(UDF** out, const char* const* lines, const char* name, tUDFResolver resolver,
                            void* ud);

/* Evaluate: 0 with the value of the last statement in *out (NULL allowed); -1 for a NULL UDF or
 * a UDF with frame-relative references evaluated without a frame base. */
int  UDF_Eval(UDF* u, double* out);
int  UDF_EvalFrame(UDF* u, double* out, void* base);
void UDF_Delete(UDF* u);

/* Once per cycle: the values behind ManNo, T and Dist; a new manoeuvre number re-arms ManFirst(). */
void RTExpr_SetCycleState(int manNo, double t, double dist);
/* Start of a test run: ManNo -1, T and Dist 0, every First() and ManFirst() armed again. */
void RTExpr_ResetTestRun(void);

/* ManJump(number) calls toMan, ManJump("text") calls toTarget (DrivMan_JumpToMan and
 * DrivMan_Jump once the manoeuvres exist); a missing hook gives -2. */
typedef int (*tRTExprJumpToManFunc)(int no);
typedef int (*tRTExprJumpFunc)(const char* target);
void RTExpr_SetManJumpHook(tRTExprJumpToManFunc toMan, tRTExprJumpFunc toTarget);

/* Warns (EC_Init) once per live UDF and quantity still a placeholder, naming both; the number of
 * warnings. Called when the dictionary is published. */
int RTExpr_CheckPlaceholders(void);

#endif
