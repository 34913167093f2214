/*
 * Stand-in for the DAQ_EVENT block parser of a measurement's IF_DATA XCP until the XCP
 * description is read: the block is skipped whole (nested blocks counted), its event lists
 * stay empty.
 */
#include "xcp/a2l/A2L.h"
#include "xcp/a2l/a2lInt.h"

#include <cstring>

namespace {
int  depth = 0;         /* nested blocks open inside DAQ_EVENT */
bool afterEnd = false;  /* "/end" read, its name comes next */
bool afterBegin = false;
} // namespace

void a2l::daqEventReset()
{
    depth = 0;
    afterEnd = afterBegin = false;
}

int A2L_DaqEvent(tA2LProject*, int, int, const char* token)
{
    if (!token)
        return 0;
    if (afterBegin) {
        afterBegin = false;
        return 0;
    }
    if (afterEnd) {
        afterEnd = false;
        if (depth > 0) {
            depth--;
            return 0;
        }
        return strcmp(token, "DAQ_EVENT") == 0 ? 1 : -1;
    }
    if (strcmp(token, "/begin") == 0) {
        afterBegin = true;
        depth++;
    } else if (strcmp(token, "/end") == 0) {
        afterEnd = true;
    } else if (strcmp(token, "/include") == 0) {
        return 2;
    }
    return 0;
}
