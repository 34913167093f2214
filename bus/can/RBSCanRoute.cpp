/*
 * Gateway routing of CAN simulations: the routing table (text key GwRoute of the rest-bus
 * parameters) and the forwarding of received frames that no receive frame takes; the routing
 * table of FlexRay simulations (read only: no FlexRay card forwards in this system). Also the
 * release of mapping lists.
 *
 * Routing lines come from outside: words are checked, and a bad line or word is skipped with a
 * warning. A routed frame is handed over in the message its destination takes: CAN FD slots
 * (module 1) get a CAN FD message; classic slots take frames of at most 8 bytes only.
 */
#include "bus/can/RBSCanIf.h"
#include "bus/rbs/rbsInt.h"
#include "base/Log.h"
#include "base/Utils.h"
#include "params/InfoAccess.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace rbsw;

namespace {

// Names are matched exactly, and the first of at most four slots wins. The result points into
// rbs->CCs.can itself; CAN_If_Route compares sources by that address, so a table holds only for
// the tRBS it was read for.
tRBSIfSlot* slotByName(tRBS* rbs, std::string_view w)
{
    for (int i = 0; i < rbs->nCCs && i < 4; i++)
        if (rbs->CCs.can[i].name && w == rbs->CCs.can[i].name)
            return &rbs->CCs.can[i];
    return nullptr;
}

/* Sends one routed frame on destination d; false when it could not be handed over. */
bool sendTo(const tRBSIfSlot& d, uint32_t id, int ide, int edl, int brs, const unsigned char* data, int len)
{
    if (d.module == 1) {
        if (d.sendFD == nullptr || len > 64)
            return false;
        tCANFDMsg m{};
        const int dlc = CANIf_Len2DLC(len);
        // A frame longer than 8 bytes is sent as FD even when edl is 0, and the bit-rate switch is
        // kept only on an FD frame: len 12 with edl 0 and brs 1 gets both flags, len 8 with edl 0
        // and brs 1 gets neither.
        const bool fd = edl || len > 8;
        m.id = (id & CANIF_ID_MASK) | (ide ? CANIF_ID_EXT : 0);
        m.flags = static_cast<uint8_t>(dlc | (fd ? CANIF_FD_EDL : 0) | ((fd && brs) ? CANIF_FD_BRS : 0));
        memcpy(m.data, data, len);
        if (CAN_If_TraceTx)
            CAN_If_Trace("\nTx[%d/%d] 0x%03x", SysGetTime(), m.data, CANIf_DLC2Len(dlc), d.slot, d.channel, id);
        return d.sendFD(d.slot, d.channel, &m) >= 0;
    }
    // An FD frame of up to 8 bytes does pass to a classic slot; its edl and brs are dropped on the
    // way.
    if (d.send == nullptr || len > 8)
        return false;
    tCANMsg m{};
    m.id = id;
    // Bit 0 marks an extended identifier and the length starts at bit 2: 8 bytes with ide set give
    // 1 | 32 = 33.
    m.flags = static_cast<uint8_t>((ide ? 1 : 0) | ((len & 0x0F) << 2));
    memcpy(m.data, data, len);
    if (CAN_If_TraceTx)
        CAN_If_Trace("\nTx[%d/%d] 0x%03x", SysGetTime(), m.data, len, d.slot, d.channel, id);
    return d.send(d.slot, d.channel, &m) >= 0;
}

// A failure is only logged, so a destination that refuses the frame does not keep it from the
// remaining ones.
void routeTo(const tRBSIfSlot& from, const tRBSIfSlot& d, uint32_t id, int ide, int edl, int brs,
             const unsigned char* data, int len)
{
    if (!sendTo(d, id, ide, edl, brs, data, len))
        Log("CAN: Failed to route frame %d from Cfrom Slot %d Channel %d to Slot %d Channel %d \n", static_cast<int>(id),
            from.slot, from.channel, d.slot, d.channel);
}

/* A flag word: every word but "1" sets the flag (as the table format defines). */
bool flagWord(std::string_view w)
{
    return w != "1";
}

/* Moves the routes read into the simulation's table (the earlier one is freed by `release`). */
template <typename R, typename F>
void storeRoutes(std::vector<R>& routes, R*& table, int& n, F release)
{
    // The old table goes first, so an empty read or a failed allocation leaves the simulation
    // without routes, not with the earlier ones.
    release(table, n);
    table = nullptr;
    n = 0;
    if (routes.empty())
        return;
    table = static_cast<R*>(malloc(routes.size() * sizeof(R)));
    if (table == nullptr) {
        // Each route still owns its dest array at this point; with no table to take them over,
        // they must be freed here.
        for (R& r : routes)
            free(r.dest);
        return;
    }
    // The bytewise copy hands the dest pointers to the table, which owns them from now on; the
    // vector frees only its own storage.
    memcpy(table, routes.data(), routes.size() * sizeof(R));
    n = static_cast<int>(routes.size());
}

void freeCanRoutes(tRBSRoute* table, int n)
{
    for (int i = 0; table && i < n; i++)
        free(table[i].dest);
    free(table);
}

} // namespace

// Collects the routes in a vector and replaces the table once at the end. A missing key or
// simulation returns -1 and leaves the table as it was; a text with only bad lines returns 0 and
// leaves it empty. The words of a line are identifier, three flag words, source and any
// destinations.
int CAN_If_ReadRoutes(tInfo* par, const char* key, tRBS* rbs)
{
    const char** lines = iGetTextOpt(par, key);
    if (lines == nullptr || rbs == nullptr) {
        free(lines);
        return -1;
    }
    std::vector<tRBSRoute> routes;
    for (int li = 0; lines[li] != nullptr; li++) {
        const char* line = lines[li];
        std::vector<std::string_view> w;
        Words ws{line};
        for (std::string_view s = ws.next(); !s.empty(); s = ws.next())
            w.push_back(s);
        long long id = 0;
        if (w.size() < 5 || !toLong(w[0], &id) || id < 0 || id > 0xFFFFFFFFll) {
            LogWarnF(EC_General, "RBS %d: Invalid Route definition in routing table %s:\n\t\t%s", rbs->nr, key, line);
            continue;
        }
        tRBSRoute r{};
        // An identifier above 0x7FFFFFFF turns negative in the int field; CAN_If_Route casts it
        // back to uint32_t before comparing, so it still matches.
        r.id = static_cast<int>(id);
        // The bits must agree with those CAN_If_Route builds from ide, edl and brs. As "1" leaves
        // a bit clear, the words 0 1 1 give flags 1: extended identifier, no FD, no bit-rate
        // switch.
        r.flags = static_cast<uint8_t>((flagWord(w[1]) ? 1 : 0) | (flagWord(w[2]) ? 2 : 0) | (flagWord(w[3]) ? 4 : 0));
        const std::string src(w[4]);
        r.source = slotByName(rbs, w[4]);
        if (r.source == nullptr) {
            LogWarnF(EC_General, "RBS %d: Invalid Source CANIf %s in routing table %s:\n\t\t%s", rbs->nr, src.c_str(),
                     key, line);
            continue;
        }
        std::vector<tRBSIfSlot*> dest;
        for (size_t i = 5; i < w.size(); i++) {
            tRBSIfSlot* d = slotByName(rbs, w[i]);
            if (d == nullptr)
                LogWarnF(EC_General, "RBS %d: Invalid Destination CANIf %s in routing table %s:\n\t\t%s", rbs->nr,
                         std::string(w[i]).c_str(), key, line);
            else
                dest.push_back(d);
        }
        // If none of the named destinations is known, the line is dropped; stored without
        // destinations, it would swallow its frames.
        if (w.size() > 5 && dest.empty()) {
            LogWarnF(EC_General, "RBS %d: Invalid Destination CANif definition %s in routing table %s:\n\t\t%s", rbs->nr,
                     src.c_str(), key, line);
            continue;
        }
        // Naming no destination means every other slot of the simulation. With a single slot dest
        // stays empty and the route is stored with nDest 0, so a matching frame is forwarded
        // nowhere.
        if (w.size() == 5)
            for (int i = 0; i < rbs->nCCs && i < 4; i++)
                if (&rbs->CCs.can[i] != r.source)
                    dest.push_back(&rbs->CCs.can[i]);
        if (!dest.empty()) {
            r.dest = static_cast<tRBSIfSlot**>(malloc(dest.size() * sizeof(tRBSIfSlot*)));
            if (r.dest == nullptr)
                continue;
            memcpy(r.dest, dest.data(), dest.size() * sizeof(tRBSIfSlot*));
        }
        r.nDest = static_cast<int>(dest.size());
        routes.push_back(r);
    }
    free(lines);
    storeRoutes(routes, rbs->routes, rbs->nRoutes, freeCanRoutes);
    return 0;
}

// The first route whose source, identifier and flags all match decides alone; later lines for the
// same frame have no effect. The result is 0 in every case, so it does not tell whether the frame
// was forwarded.
int CAN_If_Route(tRBS* rbs, int from, uint32_t id, int ide, int edl, int brs, const unsigned char* data, int len)
{
    if (rbs == nullptr || from < 0 || from >= rbs->nCCs || from >= 4 || len < 0 || (len > 0 && data == nullptr))
        return 0;
    const tRBSIfSlot& src = rbs->CCs.can[from];
    const uint8_t flags = static_cast<uint8_t>((ide ? 1 : 0) | (edl ? 2 : 0) | (brs ? 4 : 0));
    for (int i = 0; i < rbs->nRoutes; i++) {
        const tRBSRoute& r = rbs->routes[i];
        if (r.source != &src || static_cast<uint32_t>(r.id) != id || r.flags != flags)
            continue;
        for (int k = 0; k < r.nDest; k++)
            routeTo(src, *r.dest[k], id, ide, edl, brs, data, len);
        // Leaving here even when the route has no destination keeps a listed frame out of the
        // forwarding of unknown frames below.
        return 0;
    }
    if (rbs->flags & RBS_F_GwRouteUnknown)
        for (int k = 0; k < rbs->nCCs && k < 4; k++)
            if (k != from)
                routeTo(src, rbs->CCs.can[k], id, ide, edl, brs, data, len);
    return 0;
}

/* A controller word of a FlexRay routing line: a name the card knows, "card,cc" (or "card.cc"),
 * or the number of one of the simulation's controller slots. */
static tRBSCardCfg* frController(const tRBS* rbs, const std::string& w)
{
    if (tRBSCardCfg* c = FR_If_FindCCByName(w.c_str()))
        return c;
    const size_t sep = w.find_first_of(",.");
    int a, b;
    if (sep != std::string::npos) {
        if (toInt(std::string_view(w).substr(0, sep), &a) && toInt(std::string_view(w).substr(sep + 1), &b))
            return FR_If_FindCC(a, b);
        return nullptr;
    }
    if (toInt(w, &a) && a >= 0 && a < rbs->nCCs && a < 4)
        return rbs->CCs.fr[a].cfg;
    return nullptr;
}

// Follows the same steps as CAN_If_ReadRoutes, but a line holds the frame as slot.base.rep with an
// optional channel, then the source and any destinations.
int FR_If_ReadRoutes(tInfo* par, const char* key, tRBS* rbs)
{
    const char** lines = iGetTextOpt(par, key);
    if (lines == nullptr || rbs == nullptr) {
        free(lines);
        return -1;
    }
    std::vector<tRBSFrRoute> routes;
    for (int li = 0; lines[li] != nullptr; li++) {
        const char* line = lines[li];
        std::vector<std::string> w;
        Words ws{line};
        for (std::string_view s = ws.next(); !s.empty(); s = ws.next())
            w.emplace_back(s);
        if (w.size() < 2) {
            LogWarnF(EC_General, "RBS %d: Invalid Route definition in routing table %s:\n\t\t%s", rbs->nr, key, line);
            continue;
        }
        int slot = 0, base = 0, rep = 0;
        char chan[64] = "";
        // Three converted numbers are enough, since the channel may be missing; %63s leaves room
        // for the terminator in chan.
        if (sscanf(w[0].c_str(), "%d.%d.%d.%63s", &slot, &base, &rep, chan) < 3) {
            LogWarnF(EC_General, "RBS %d: Invalid Frame definition %s in routing table %s:\n\t\t%s", rbs->nr,
                     w[0].c_str(), key, line);
            continue;
        }
        tRBSFrRoute r{};
        r.source = frController(rbs, w[1]);
        if (r.source == nullptr) {
            LogWarnF(EC_General, "RBS %d: Invalid Source CC %s in routing table %s:\n\t\t%s", rbs->nr, w[1].c_str(), key,
                     line);
            continue;
        }
        const int ch = chan[0] ? (FR_If_ChannelFromName(chan) & 3) : 0;
        // Packs slot into bits 0-11, rep into 12-18, base into 19-24 and the channel into 25-26.
        // The word 10.1.2 gives 10 + (2 << 12) + (1 << 19) = 532490. Values too large are cut by
        // the masks, not rejected: slot 4097 becomes 1.
        r.frame = static_cast<uint32_t>((slot & 0xFFF) | ((rep & 0x7F) << 12) | ((base & 0x3F) << 19) | (ch << 25));
        std::vector<tRBSFrDest> dest;
        for (size_t i = 2; i < w.size(); i++) {
            if (tRBSCardCfg* c = frController(rbs, w[i]))
                dest.push_back({c});
            else
                LogWarnF(EC_General, "RBS %d: Invalid Destination CC %s in routing table %s:\n\t\t%s", rbs->nr,
                         w[i].c_str(), key, line);
        }
        if (w.size() > 2 && dest.empty()) {
            LogWarnF(EC_General, "RBS %d: Invalid Destination CC definition %s in routing table %s:\n\t\t%s", rbs->nr,
                     w[1].c_str(), key, line);
            continue;
        }
        // Configurations are compared here, not slots, so another slot sharing the source's
        // configuration is left out too, as is a slot without one.
        if (w.size() == 2)
            for (int i = 0; i < rbs->nCCs && i < 4; i++)
                if (rbs->CCs.fr[i].cfg && rbs->CCs.fr[i].cfg != r.source)
                    dest.push_back({rbs->CCs.fr[i].cfg});
        if (!dest.empty()) {
            r.dest = static_cast<tRBSFrDest*>(malloc(dest.size() * sizeof(tRBSFrDest)));
            if (r.dest == nullptr)
                continue;
            memcpy(r.dest, dest.data(), dest.size() * sizeof(tRBSFrDest));
        }
        r.nDest = static_cast<int>(dest.size());
        routes.push_back(r);
    }
    free(lines);
    storeRoutes(routes, rbs->frRoutes, rbs->nFrRoutes, FR_If_FreeRoutes);
    return 0;
}

// Serves as the release step of storeRoutes as well. The caller's pointer and count are not reset
// here.
void FR_If_FreeRoutes(tRBSFrRoute* table, int n)
{
    for (int i = 0; table && i < n; i++)
        free(table[i].dest);
    free(table);
}

void RBS_SignalFunc_Delete(tRBSSignalFunc** f)
{
    if (f == nullptr || *f == nullptr)
        return;
    free((*f)->key);
    free((*f)->signals);
    free((*f)->text);
    free(*f);
    *f = nullptr;
}

// Null entries are passed over. The array itself is freed too, and since list is passed by value,
// the caller's pointer must not be used afterwards.
void RBS_SignalFuncList_Delete(tRBSSignalFunc** list, int n)
{
    if (list == nullptr)
        return;
    for (int i = 0; i < n; i++)
        RBS_SignalFunc_Delete(&list[i]);
    free(list);
}
