/*
 * rbsCycleRig.h: simulations built in code for the tests of the rest-bus cycle: signals with
 * RBS variables, PDUs, frames and bindings as records the test owns (no description files).
 */
#ifndef KS_BUS_TESTS_RBSCYCLERIG_H
#define KS_BUS_TESTS_RBSCYCLERIG_H

#include "bus/rbs/RBS.h"
#include "quantities/DDict.h"

#include <array>
#include <deque>
#include <initializer_list>
#include <vector>

namespace rbstest {

// Builds a small bus simulation whose records point at each other through raw pointers. Everything
// lives in deques that only grow at the end, so those pointers stay valid as more is added; a
// copied Rig would still point into the original. Build from the inside out: signals, then the
// PDUs that hold them, then containers and frames, since each step writes back-links into the
// items it is given.
struct Rig {
    tRBS rbs{};
    std::deque<tRBSSignal>      sigs;
    std::deque<tRBSNameEntry>   vars;
    std::deque<tRBSPDU>         pdus;
    std::deque<tRBSFrame>       frames;
    std::deque<tRBSECU>         ecus;
    std::deque<tRBSSignalFunc>  funcs;
    std::deque<tRBSTrigger>     triggers;
    std::deque<std::vector<void*>> lists;
    std::deque<std::array<tRBSSignalFunc*, 8>> sigFuncs;
    std::deque<std::vector<tRBSCtrSlot>> slots;

    explicit Rig(bool pduMode)
    {
        rbs.kind = RBS_BUS_CAN;
        rbs.flags = pduMode ? RBS_F_PDUMode : 0;
        // Each signal state is coded as its own number, so tests can compare codes with the state
        // constants directly.
        for (int s = 0; s < RBS_SS_nStates; s++)
            rbs.sigStateCode[s] = static_cast<uint8_t>(s);
        rbs.state = rbs.prevState = RBS_STATE_Running;
    }
    // The terminating null is added before data() is taken, because push_back may move the array.
    // An empty list still gives a valid array holding just the null.
    void** list(std::initializer_list<void*> items)
    {
        lists.emplace_back(items);
        lists.back().push_back(nullptr);
        return lists.back().data();
    }
    tRBSSignal* sig(int start, int size, int dataType = RBS_DT_UINT8, int varType = DDT_Double, int order = 0)
    {
        tRBSSignal& s = sigs.emplace_back();
        s.startBit = start;
        s.bitSize = size;
        s.byteOrder = order;
        s.dataType = dataType;
        // Zero is a valid bit position and multiplexer value, so "none" has to be set as -1
        // explicitly.
        s.updateBit = -1;
        s.muxValue = -1;
        tRBSNameEntry& v = vars.emplace_back();
        v.type = varType;
        s.value = &v;
        s.funcs = sigFuncs.emplace_back().data();
        return &s;
    }
    tRBSPDU* pdu(int kind, int len, int start, std::initializer_list<void*> items)
    {
        tRBSPDU& p = pdus.emplace_back();
        p.kind = kind;
        p.length = static_cast<uint8_t>(len);
        p.startBit = start;
        p.updateBit = -1;
        p.selValue = -1;
        p.cycleTime = p.txTime = -1;
        p.timeout = -1;
        p.threshold = -1;
        p.ctrPos = -1;
        p.items = list(items);
        p.nItems = static_cast<int>(items.size());
        // Items of the other kinds need not be signals, so they get no parent here; for a
        // container, container() links the PDUs afterwards.
        if (kind == RBS_PDU_Signal || kind == RBS_PDU_Secured || kind == RBS_PDU_Contained)
            for (void* s : items)
                static_cast<tRBSSignal*>(s)->parent = &p;
        return &p;
    }
    void container(tRBSPDU* c, int nSlots)
    {
        slots.emplace_back(nSlots);
        c->ctrSlots = slots.back().data();
        c->nCtrSlots = nSlots;
        for (int i = 0; i < c->nItems; i++)
            static_cast<tRBSPDU*>(c->items[i])->container = c;
    }
    tRBSFrame* frame(int len, std::initializer_list<void*> items, int cycle = 0)
    {
        tRBSFrame& f = frames.emplace_back();
        f.isCAN = 1;
        f.length = len;
        f.items = list(items);
        f.nItems = static_cast<int>(items.size());
        // A cycle of 0, the default, still counts as cyclic; pass a negative value for a frame
        // without a cycle.
        f.cyclic = cycle >= 0 ? 1 : 0;
        f.cycleTime = f.txTime = cycle;
        f.ifIndex = 0;
        // The mode given to the constructor decides what the items must be: PDUs here, signals
        // otherwise. A PDU placed in a second frame gets a new list and keeps only the later
        // frame.
        if (rbs.flags & RBS_F_PDUMode) {
            for (void* i : items) {
                auto* p = static_cast<tRBSPDU*>(i);
                p->frames = reinterpret_cast<tRBSFrame**>(list({&f}));
                p->nFrames = 1;
            }
        } else {
            for (void* s : items)
                static_cast<tRBSSignal*>(s)->parent = &f;
        }
        return &f;
    }
    tRBSSignalFunc* bind(int kind, std::initializer_list<tRBSSignal*> signals)
    {
        tRBSSignalFunc& sf = funcs.emplace_back();
        sf.kind = kind;
        std::vector<void*> l(signals.begin(), signals.end());
        lists.emplace_back(l);
        lists.back().push_back(nullptr);
        sf.signals = reinterpret_cast<tRBSSignal**>(lists.back().data());
        // Links each signal back to the binding in call order: the first bind() fills funcs[0],
        // the next funcs[1]. The array from sig() has room for eight.
        for (tRBSSignal* s : signals)
            s->funcs[s->nFuncs++] = &sf;
        return &sf;
    }
    // Meant for signals whose variable has the default type DDT_Double; the reference allows both
    // reading and setting the value.
    double& d(tRBSSignal* s) { return s->value->value.d; }
};

} // namespace rbstest

#endif
