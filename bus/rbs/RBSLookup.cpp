/*
 * Element lookups: the description and mapping readers resolve names of ECUs, PDUs, frames and
 * signals with these. Names compare exactly (strcmp). The list results are heap arrays ended by
 * NULL that the caller frees (not the records); no match gives a list of the terminator alone.
 */
#include "bus/rbs/RBS.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Copies the matches and adds the terminator, so two matches need room for three pointers. NULL
// comes back only when the allocation fails; callers must keep that apart from an empty list,
// which is a valid array to free.
template <typename T>
T** toList(const std::vector<T*>& found)
{
    auto** list = static_cast<T**>(malloc((found.size() + 1) * sizeof(T*)));
    if (list == nullptr)
        return nullptr;
    for (size_t i = 0; i < found.size(); i++)
        list[i] = found[i];
    list[found.size()] = nullptr;
    return list;
}

// A missing name matches nothing, not even another missing name.
bool sameName(const char* a, const char* b)
{
    return a != nullptr && b != nullptr && strcmp(a, b) == 0;
}

/* The frames of the array with that name, sender and channel, in order. */
std::vector<tRBSFrame*> framesMatching(tRBSFrame* const* frames, int n, const char* sender, int chMask,
                                       const char* frameName)
{
    std::vector<tRBSFrame*> found;
    for (int i = 0; i < n; i++) {
        tRBSFrame* f = frames[i];
        if (f == nullptr || !sameName(f->name, frameName))
            continue;
        // The sender excludes a frame only if both sides name one. A frame without a sender
        // therefore passes for any ECU asked for, and a NULL sender asks for all.
        if (sender != nullptr && f->sender != nullptr && f->sender[0] != '\0' && strcmp(f->sender, sender) != 0)
            continue;
        // Bits 25 and 26 of the identifier word are the frame's channels, and one common bit is
        // enough: a frame with 3 passes for mask 1 as well as for mask 2. Mask 0 switches the test
        // off.
        if (chMask != 0 && (((f->idWord >> 25) & 3u) & static_cast<unsigned>(chMask)) == 0)
            continue;
        found.push_back(f);
    }
    return found;
}

} // namespace

// Returns the first match only. It works on arrays of different record types because it reads
// nothing but the leading name pointer, so that member must stay first in every record passed
// here.
void* RBS_FindByName(void* const* arr, int n, const char* name)
{
    if (arr == nullptr || name == nullptr)
        return nullptr;
    for (int i = 0; i < n; i++) {
        /* Every record kind begins with its name. */
        auto* rec = static_cast<char* const*>(arr[i]);
        if (rec != nullptr && sameName(*rec, name))
            return arr[i];
    }
    return nullptr;
}

// A NULL ecuName searches all ECUs. The result is NULL for missing arguments or failed allocation,
// and otherwise a list, even when nothing matched.
tRBSPDU** RBS_FindPDUs(tRBSECU* const* ecus, int n, const char* ecuName, const char* pduName, int gw)
{
    if (ecus == nullptr || pduName == nullptr)
        return nullptr;
    std::vector<tRBSPDU*> found;
    for (int i = 0; i < n; i++) {
        const tRBSECU* ecu = ecus[i];
        if (ecu == nullptr || (ecuName != nullptr && !sameName(ecu->name, ecuName)))
            continue;
        // The gateway list runs parallel to the normal one: both are walked with the same count
        // nPDUs.
        tRBSPDU* const* list = gw ? ecu->gwPDUs : ecu->PDUs;
        if (list == nullptr)
            continue;
        /* A hole in an ECU's list ends that ECU. */
        for (int k = 0; k < ecu->nPDUs && list[k] != nullptr; k++)
            if (sameName(list[k]->name, pduName))
                found.push_back(list[k]);
    }
    return toList(found);
}

// A NULL pduName searches every PDU of the array. Duplicates are kept, so a signal reached through
// two entries appears twice.
tRBSSignal** RBS_FindSignalsInPDUs(tRBSPDU* const* pdus, int n, const char* pduName, const char* sigName)
{
    if (pdus == nullptr || sigName == nullptr)
        return nullptr;
    std::vector<tRBSSignal*> found;
    for (int i = 0; i < n; i++) {
        const tRBSPDU* p = pdus[i];
        if (p == nullptr || (pduName != nullptr && !sameName(p->name, pduName)))
            continue;
        /* A multiplexed PDU offers its selector only; a container holds PDUs, not signals. */
        if (p->kind == RBS_PDU_Mux) {
            for (int k = 0; k < p->nSelector; k++)
                if (p->selector[k] && sameName(p->selector[k]->name, sigName))
                    found.push_back(p->selector[k]);
        } else if (p->kind != RBS_PDU_Container) {
            for (int k = 0; k < p->nItems; k++) {
                // The cast from the untyped item is right only because containers and multiplexed
                // PDUs were sorted out by their kind before.
                auto* s = static_cast<tRBSSignal*>(p->items[k]);
                if (s && sameName(s->name, sigName))
                    found.push_back(s);
            }
        }
    }
    return toList(found);
}

tRBSFrame** RBS_FindFrames(tRBSFrame* const* frames, int n, const char* sender, int chMask, const char* frameName)
{
    if (frames == nullptr || frameName == nullptr)
        return nullptr;
    return toList(framesMatching(frames, n, sender, chMask, frameName));
}

tRBSFrame** RBS_FindFramesDir(const tRBS* rbs, const char* sender, int chMask, const char* frameName, int tx)
{
    if (rbs == nullptr)
        return nullptr;
    return tx ? RBS_FindFrames(rbs->TxFrames, rbs->nTxFrames, sender, chMask, frameName)
              : RBS_FindFrames(rbs->RxFrames, rbs->nRxFrames, sender, chMask, frameName);
}

// The frame filter runs first, then each remaining frame is searched for the signal, so the result
// follows frame order and then item order. The items are taken as signals without a check; the
// mapping reader calls this only outside PDU mode.
tRBSSignal** RBS_FindSignalsInFrames(tRBSFrame* const* frames, int n, const char* sender, int chMask,
                                     const char* frameName, const char* sigName, int gw)
{
    if (frames == nullptr || frameName == nullptr || sigName == nullptr)
        return nullptr;
    std::vector<tRBSSignal*> found;
    for (tRBSFrame* f : framesMatching(frames, n, sender, chMask, frameName)) {
        // As with PDUs, the gateway items share their count with the normal ones.
        void* const* items = gw ? f->gwItems : f->items;
        if (items == nullptr)
            continue;
        for (int k = 0; k < f->nItems; k++) {
            auto* s = static_cast<tRBSSignal*>(items[k]);
            if (s && sameName(s->name, sigName))
                found.push_back(s);
        }
    }
    return toList(found);
}
