/*
 * roadEvalInt.h: what the evaluation, route, path and marker code shares.
 */
#ifndef KS_ROAD_EVAL_ROADEVALINT_H
#define KS_ROAD_EVAL_ROADEVALINT_H

#include "road/core/roadInt.h"

enum { ROAD_UMT_MAX_TYPES = 32, ROAD_UMT_MAX_MEMBERS = 32, ROAD_UMT_MAX_SIZE = 32767 };

/* One marker kind: a name and the layout of its values block. */
struct tRoadUserMarkerType {
    int   idx;
    int   size;          /* bytes of a values block */
    int   nMembers;
    char* name;
    char* format;        /* as registered, "" for none */
    struct {
        char    Letter;  /* d, f, i, s, S or another letter (never copied or formatted) */
        int16_t Offset;
    } members[ROAD_UMT_MAX_MEMBERS];
};

int  roadUserMarkerDefine(tRoad* road, char*** names, const char* typeName,
                          const char* valuesText, void** block);
/* Formats a values block; `names` are the marker's NamedValue names per member (or NULL). */
int  roadUserMarkerFormatParams(tRoad* road, char* const* names, const char* typeName,
                                const void* block, char** out);
int  roadUserMarkerCopyParams(const tRoadUserMarkerType* type, const void* block, void** copy);
void roadUserMarkerFreeParams(tRoad* road, int kind, char*** names);
/* Frees the strings of a values block of a kind and the block itself. */
void roadUserMarkerFreeValues(tRoad* road, int kind, void** block);

#endif
