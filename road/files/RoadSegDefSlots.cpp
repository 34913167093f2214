/*
 * Slot fillers of the segment-description item readers.
 */
#include "road/files/roadSegDefSlots.h"

#include "road/files/roadFiles.h"
#include "road/files/roadFilesInt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace roadsegdef {

std::string num(double v)
{
    char b[40];
    // The comparison also matches negative zero, so -0.0 is written as "0" and not "-0".
    snprintf(b, sizeof b, "%.15g", v == 0 ? 0.0 : v);
    return b;
}

double textValue(const char* t)
{
    if (t == nullptr)
        return 0;
    // A named value such as "$v=2.5" is read from behind its equals sign and gives 2.5; with no
    // equals sign, strtod stops at the dollar sign and gives 0.
    const char* eq = t[0] == '$' ? strchr(t, '=') : nullptr;
    return strtod(eq != nullptr ? eq + 1 : t, nullptr);
}

std::string named(const char* name, double v)
{
    char* out = nullptr;
    roadNamedValueFormat(0, name, &v, RVK_Double, &out);
    std::string s = out != nullptr ? out : num(v);
    free(out);
    return s;
}

// Any nonzero reader result fails here and leaves the slot untouched, including the positive one
// that opt accepts.
bool req(tRoadParTxtRec& r, int slot)
{
    char* w = nullptr;
    if (roadSegDefWord(&w) != 0) {
        free(w);
        return false;
    }
    r.take(slot, w);
    return true;
}

bool def(tRoadParTxtRec& r, int slot, const char* d)
{
    char* w = nullptr;
    if (roadSegDefWordDef(&w, d) != 0) {
        free(w);
        return false;
    }
    r.take(slot, w);
    return true;
}

bool opt(tRoadParTxtRec& r, int slot)
{
    char* w = nullptr;
    const int rc = roadSegDefWord(&w);
    if (rc < 0) {
        free(w);
        return false;
    }
    // A positive result still succeeds but stores null in the slot; only a negative one fails.
    if (rc != 0) {
        free(w);
        w = nullptr;
    }
    r.take(slot, w);
    return true;
}

void warnWrong(tRoad* road, const char* what)
{
    roadMsgAdd(road, -2, ROAD_MSG_WARN, "%s ignored: wrong parameters", what);
}

} // namespace roadsegdef
