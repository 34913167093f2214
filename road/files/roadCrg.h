/*
 * roadCrg.h: OpenCRG road surface files: the reader (text header, text or big-endian binary
 * data) and the conversion of what it read into a data file's reference points, centre heights
 * and surface grid.
 *
 * A read fills one tRoadCRG; the include depth, the include path and which include depth owns
 * the options and modifiers tables belong to that read, so reads never see each other's state.
 * Every failure is an error with code -11 in the road's message list.
 *
 * Threads: reading and converting write the road handle and run while the road is built (the
 * test-run start thread); nothing here is read by the main thread meanwhile.
 */
#ifndef KS_ROAD_FILES_ROADCRG_H
#define KS_ROAD_FILES_ROADCRG_H

#include "road/files/roadDataFile.h"

#include <cstdio>
#include <string>
#include <vector>

/* Format flags (the "#:" line). */
enum : int {
    CRG_FMT_BIGEND = 1, CRG_FMT_LITTLE = 2, CRG_FMT_SINGLE = 4, CRG_FMT_DOUBLE = 8,
    CRG_FMT_TEXT = 16, CRG_FMT_BINARY = 32,
};

/* Definition flags. */
enum : int {
    CRG_DEF_END_X = 1, CRG_DEF_END_Y = 2, CRG_DEF_LS_BY_POS = 4, CRG_DEF_LS_BY_NUM = 8,
    CRG_DEF_END_SLOPE = 16, CRG_DEF_END_BANK = 32, CRG_DEF_END_Z = 64, CRG_DEF_START_Z = 128,
    CRG_DEF_END_PHI = 256, CRG_DEF_START_PHI = 512,
};

/* Section states. */
enum : int {
    CRG_SEC_ROAD = 1, CRG_SEC_CT = 2, CRG_SEC_KD = 3, CRG_SEC_DATA = 4, CRG_SEC_OPTS = 5,
    CRG_SEC_MODS = 6, CRG_SEC_FILE = 7, CRG_SEC_NONE = 8,
};

/* Reference-line channels. */
enum { CRG_CH_X, CRG_CH_Y, CRG_CH_U, CRG_CH_PHI, CRG_CH_SLOPE, CRG_CH_BANK, CRG_CH_N };

/* Option and modifier ids used by the conversion. */
enum {
    CRG_OPT_BORDER_MODE_U = 1, CRG_OPT_BORDER_MODE_V = 2, CRG_OPT_REFLINE_CONT = 13,
    CRG_MOD_SCALE_Z_GRID = 21, CRG_MOD_SCALE_SLOPE = 22, CRG_MOD_SCALE_BANKING = 23,
    CRG_MOD_SCALE_LENGTH = 24, CRG_MOD_SCALE_WIDTH = 25, CRG_MOD_GRID_NAN_MODE = 27,
};

/* Deepest include, and the longest include path, a read follows. */
enum { CRG_INCLUDE_DEPTH_MAX = 16, CRG_INCLUDE_PATH_MAX = 1023 };

struct tRoadCRGParam {
    int32_t Id;
    int32_t IsReal;     /* 1 real, 0 integer */
    double  dValue;
    int32_t iValue;
    int32_t Set;        /* 1 when a value is stored */
};

struct tRoadCRGChannel {
    int32_t Defined, Present;
    int32_t Col;                 /* column in a data row */
    std::vector<double> Data;    /* one value per row */
};

struct tRoadCRGLongSec {
    double  Key;                 /* lateral position (m) or ordinal, as defined */
    double  v;                   /* lateral position, m (after the header checks) */
    int32_t Col;
    std::vector<double> Data;    /* heights, m, one per row */
};

/* One read. Value-initialise it (tRoadCRG crg{}) before roadCRGRead. */
struct tRoadCRG {
    int32_t FmtFlags;
    int32_t RecLen;              /* bytes (binary) or characters (text) per row */
    int32_t DefFlags;
    int32_t State;
    int32_t nRows, nRowsCap;
    int32_t nLongSec;
    int32_t nChannels;           /* counted "D:" lines: the values of one row */
    std::vector<double> Row;     /* the row being read */
    std::vector<unsigned char> BinRow;

    double vRight, vLeft, vInc;
    double uStart, uEnd, uInc;
    double xStart, xEnd, yStart, yEnd, zStart, zEnd;
    double phiStart, phiEnd, slopeStart, slopeEnd, bankStart, bankEnd;

    tRoadCRGChannel Ref[CRG_CH_N];
    std::vector<tRoadCRGLongSec> LongSecs;   /* ascending key */
    std::vector<double> zRef;                /* centre heights by row, filled by the conversion */

    std::vector<tRoadCRGParam> Opts, Mods;   /* indexed by id */

    /* Per read: nesting of includes, the path being collected, and the include depth at
     * which each table was last reset (-1: not reset in this read). */
    int32_t IncDepth;
    std::string IncPath;
    bool    IncPathTooLong;
    int32_t OptsOwner = -1, ModsOwner = -1;

    /* The file being read (an include while it is read) and its line, for messages. */
    std::string FileName;
    int32_t LineNo;

    /* Statistics of the reference line while the data are read. */
    double  gapMin, gapMax, gapSum;
    int32_t nGaps;
    bool    gapBad;
    int32_t nNaN;
};

int  roadCRGRead(tRoad* road, FILE* fp, tRoadCRG* crg);
/* 0, or -1 for a refused value (id or range). */
int  roadCRGParamSet(tRoadCRG* crg, int id, const char* value);
void roadCRGParamReset(std::vector<tRoadCRGParam>* table);
/* Appends one $ROAD_CRG_FILE line's path text to the read's include path; -1 when it names an
 * unset environment variable, has a "$" with no name behind it, or makes the path too long. */
int  roadCRGInclude(tRoad* road, tRoadCRG* crg, const char* text, int unused);
/* Behind the word (case-insensitive, after leading blanks, before any "!"), or NULL. */
const char* roadCRGFindWord(const char* text, const char* word);
void roadCRGDelete(tRoadCRG* crg);

/* A modifier's value when it is set and above 1e-9, else 0. */
double roadCRGModifier(const tRoadCRG* crg, int id);

/* Adds an error of the CRG code (-11) to the road's messages and returns that code. */
int  roadCRGFail(tRoad* road, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

/* The longest CRG reference line taken, m: the road's own length limit. */
constexpr double CRG_LENGTH_MAX = 1e6;

/* Reads an OpenCRG file into a zeroed data file record: points relative to the reference
 * line's start, arc-length values, the centre height channel and the surface grid. A reference
 * line longer than CRG_LENGTH_MAX and non-finite header values or reference-line data are
 * refused with the file and line. */
int  roadCRGToMesh(tRoad* road, FILE* fp, tRoadDataFile* df);

#endif
