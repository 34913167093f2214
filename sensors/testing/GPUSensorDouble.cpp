/* The GPU sensor link's test double (see GPUSensorDouble.h). */
#include "sensors/testing/GPUSensorDouble.h"

#include "base/Log.h"

#include <deque>

namespace {
// A deque never moves its elements when emplace_back appends, so a pointer handed out stays usable
// as more instances are added. It lasts until the next GPUSensorDouble_Reset, whose clear destroys
// all of them.
std::deque<tGPUSensor> instances;   /* stable addresses */
}

void GPUSensorDouble_Reset(int n)
{
    instances.clear();
    for (int i = 0; i < n; i++) {
        tGPUSensor& g = instances.emplace_back();
        g.id = i;
        g.yuxId = 100 + i;
        g.name = "GPU" + std::to_string(i);
    }
}

tGPUSensor* GPUSensorDouble_Get(int i)
{
    return i >= 0 && i < static_cast<int>(instances.size()) ? &instances[i] : nullptr;
}

void GPUSensorDouble_SetResult(tGPUSensor* g, const std::vector<unsigned char>& bytes)
{
    // The whole buffer counts as received, so SimCore_GPUSensor_GetResultEnd minus
    // SimCore_GPUSensor_GetResultBuf equals bytes.size().
    g->result = bytes;
    g->received = bytes.size();
    g->state = GPUSensorState_ResultComplete;
}

tGPUSensor* SimCore_GPUSensor_Assign(int, int, int type)
{
    // The first match in index order wins, and a type sticks until the next reset. With two
    // instances, types 3, 4, 3, 5 get instance 0, instance 1, instance 0 again and null.
    for (tGPUSensor& g : instances)
        if (g.type == -1 || g.type == type) {
            g.type = type;
            // Only an instance that was never disabled moves on to Assigned. After
            // SimCore_GPUSensor_Disable it is still handed out to its type but keeps the Disabled
            // state, and a state set by a test or a job is kept too.
            if (g.state == GPUSensorState_Disabled && g.nDisabled == 0)
                g.state = GPUSensorState_Assigned;
            g.nAssigned++;
            return &g;
        }
    return nullptr;
}

int         SimCore_GPUSensor_GetState(const tGPUSensor* g) { return g ? g->state : 0; }
int         SimCore_GPUSensor_GetID(const tGPUSensor* g) { return g ? g->id : -1; }
const char* SimCore_GPUSensor_GetName(const tGPUSensor* g) { return g ? g->name.c_str() : ""; }
int         SimCore_GPUSensor_GetYuxID(const tGPUSensor* g) { return g ? g->yuxId : -1; }
size_t      SimCore_GPUSensor_GetDataSize(const tGPUSensor* g) { return g ? g->dataSize : 0; }
void        SimCore_GPUSensor_SetDataSize(tGPUSensor* g, size_t s) { if (g) g->dataSize = s; }
size_t      SimCore_GPUSensor_GetResultSize(const tGPUSensor* g) { return g ? g->resultSize : 0; }
void        SimCore_GPUSensor_SetResultSize(tGPUSensor* g, size_t s) { if (g) g->resultSize = s; }

const unsigned char* SimCore_GPUSensor_GetResultBuf(const tGPUSensor* g)
{
    return g ? g->result.data() : nullptr;
}

const unsigned char* SimCore_GPUSensor_GetResultEnd(const tGPUSensor* g)
{
    return g ? g->result.data() + g->received : nullptr;
}

void SimCore_GPUSensor_JobStart(tGPUSensor* g, int upd, int res)
{
    g->nJobs++;
    g->lastUpd = upd;
    g->lastRes = res;
    g->state = GPUSensorState_JobRunning;
}

void SimCore_GPUSensor_ResultDone(tGPUSensor* g)
{
    g->nDone++;
    // The bytes stay in result; only the end moves back, so buffer start and end coincide until
    // the next GPUSensorDouble_SetResult.
    g->received = 0;
    g->state = GPUSensorState_Ready;
}

void SimCore_GPUSensor_Disable(tGPUSensor* g, const char* text)
{
    LogErrF(EC_GPUSensor, "GPUSensor %s: %s", g->name.c_str(), text);
    g->nDisabled++;
    g->lastDisableText = text;
    g->state = GPUSensorState_Disabled;
}
