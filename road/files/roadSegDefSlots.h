/*
 * roadSegDefSlots.h: filling text-record slots from the words of a segment-description line,
 * shared by the item readers (surface items, markers, traffic furniture).
 *
 * Threads: as the description reader (roadSegDef.h): one reading at a time.
 */
#ifndef KS_ROAD_FILES_ROADSEGDEFSLOTS_H
#define KS_ROAD_FILES_ROADSEGDEFSLOTS_H

#include "road/files/roadParTxtRec.h"
#include "road/files/roadSegDef.h"

#include <string>

namespace roadsegdef {

/* A number as the records keep it ("%.15g"; never "-0"). */
std::string num(double v);
/* The number of a slot text, also behind a NamedValue "$name=value"; 0 for no text. */
double textValue(const char* t);
/* A number text carrying the NamedValue name (or the plain number without one). */
std::string named(const char* name, double v);

/* The next word into a slot: req fails when it is missing or "- "; def takes the default for
 * "- " or an empty word; opt leaves the slot empty for "- ". def and opt fail only once the line
 * has ended. */
bool req(tRoadParTxtRec& r, int slot);
bool def(tRoadParTxtRec& r, int slot, const char* d);
bool opt(tRoadParTxtRec& r, int slot);

/* "<what> ignored: wrong parameters" (code -2). */
void warnWrong(tRoad* road, const char* what);

} // namespace roadsegdef

#endif
