/*
 * Evaluating the signal value functions of the mappings in the cycle: quantities and constants
 * into the signals' variables before sending, CRC and counter checks of received data, and the
 * received values into the quantities.
 *
 * Runs in the simulation thread without allocation: contained PDUs are extracted into a buffer
 * on the stack as large as a PDU's working buffer (a description gives lengths up to 255).
 */
#include "bus/rbs/RBS.h"
#include "bus/rbs/rbsInt.h"
#include "core/SimCore.h"
#include "quantities/DDict.h"

#include <atomic>
#include <cstring>

namespace {

using tScaled = int (*)(void*, const void*, int, int, double, double, double, double);

/* The scaled converter that writes a variable of data-dictionary type `type`. */
tScaled scaledFor(int type, bool txSide)
{
    // The direction matters for Long and ULong only: sending writes them through the int
    // converters, receiving through the double converter, as it does for types not listed here.
    switch (type) {
    case DDT_Float: return RBS_ConvScaledFloat;
    case DDT_LLong: return RBS_ConvScaledLLong;
    case DDT_ULLong: return RBS_ConvScaledULLong;
    case DDT_Long: return txSide ? RBS_ConvScaledInt : RBS_ConvScaledDouble;
    case DDT_ULong: return txSide ? RBS_ConvScaledUInt : RBS_ConvScaledDouble;
    case DDT_Int: return RBS_ConvScaledInt;
    case DDT_UInt: return RBS_ConvScaledUInt;
    case DDT_Short: return RBS_ConvScaledShort;
    case DDT_UShort: return RBS_ConvScaledUShort;
    case DDT_Char: return RBS_ConvScaledChar;
    case DDT_UChar: return RBS_ConvScaledUChar;
    default: return RBS_ConvScaledDouble;
    }
}

// The low four bits of presence tell the converter which numbers the mapping line gave: bit 0 the
// factor, bits 1 to 3 the three limits. A line with a factor and one limit arrives here as 3.
void applyScaled(void* dst, int dstType, const void* src, int srcType, const tRBSSignalFunc* sf, bool txSide)
{
    scaledFor(dstType, txSide)(dst, src, srcType, static_cast<int>(sf->u1.presence & 0xF), sf->u2.factor,
                               sf->args.lim[0], sf->args.lim[1], sf->args.lim[2]);
}

// Decides whether a signal belongs to the data being handled. One function can serve signals of
// several frames or PDUs, and only those whose parent is the current one may be touched. A NULL
// filter lets all of them through.
bool passes(const tRBS* rbs, const tRBSSignal* sig, const void* carrier, const void* contained)
{
    const void* filter = (rbs->flags & RBS_F_PDUMode) ? contained : carrier;
    return filter == nullptr || filter == sig->parent;
}

/* The bytes a check function runs over: a copy, so that a function that writes into its data
 * (a CRC that puts its identifier nibble there) never changes what was received. */
struct CheckData {
    unsigned char buf[RBS_PDU_DATA_SIZE];
    int           len = 0;
};

// The buffer is cleared first, so bytes behind the copied length read as zero. Without data the
// length stays 0.
void checkData(CheckData& cd, const tRBS* rbs, const void* carrier, const tRBSPDU* contained, int bitPos,
               const unsigned char* data)
{
    memset(cd.buf, 0, sizeof cd.buf);
    if (data == nullptr)
        return;
    if ((rbs->flags & RBS_F_PDUMode) && contained != nullptr) {
        cd.len = contained->length;
        RBS_Bits_Get(cd.buf, data, RBS_PDU_DATA_SIZE, bitPos, 8 * cd.len, contained->byteOrder);
        return;
    }
    // The frame length is clamped to the buffer, since it sets the size of the copy below.
    int n = carrier ? static_cast<const tRBSFrame*>(carrier)->length : 0;
    if (n < 0)
        n = 0;
    if (n > RBS_PDU_DATA_SIZE)
        n = RBS_PDU_DATA_SIZE;
    memcpy(cd.buf, data, n);
    cd.len = n;
}

// The count is stored as raw bytes at the start of args by the parser; memcpy reads it without
// relying on the type of that storage.
int p2Count(const tRBSSignalFunc* sf)
{
    int n;
    memcpy(&n, sf->args.bytes, sizeof n);
    return n;
}

// The identifiers begin right behind the four bytes of the count. The check function receives them
// as integers although the parser stored them byte by byte.
int* p2Ids(tRBSSignalFunc* sf)
{
    return reinterpret_cast<int*>(sf->args.bytes + 4);
}

} // namespace

// Runs through all signals of one mapping and fills those that belong to the given carrier or
// contained PDU. Signals without a variable are passed over. The result is -1 in every case.
int RBS_Map_ApplyTx(void*, tRBS* rbs, tRBSSignalFunc* sf, void* carrier, void* contained)
{
    if (rbs == nullptr || sf == nullptr || sf->signals == nullptr)
        return -1;
    for (tRBSSignal** p = sf->signals; *p; p++) {
        tRBSSignal* sig = *p;
        tRBSNameEntry* var = sig->value;
        if (var == nullptr || !passes(rbs, sig, carrier, contained))
            continue;
        switch (sf->kind) {
        case 1:
            if (sf->qAddr)
                applyScaled(&var->value, var->type, sf->qAddr, sf->qType, sf, true);
            break;
        case 2:
            // A bound quantity overwrites the parsed constant, so the number from the mapping line
            // is sent only while no quantity is bound.
            if (sf->qAddr)
                sf->u2.constant = rbsReadDouble(sf->qAddr, sf->qType);
            rbsStoreDouble(&var->value, var->type, sf->u2.constant);
            break;
        case 3:
        case 4:
            // For CRC and counter mappings the quantity sets the signal's state, not its value,
            // and only its low byte is kept. Without a bound function the state is left alone.
            if (sf->u1.func && sf->qAddr)
                sig->state = static_cast<uint8_t>(rbsReadInt(sf->qAddr, sf->qType));
            break;
        case 5:
            if (sf->qAddr)
                sig->state = static_cast<uint8_t>(rbsReadInt(sf->qAddr, sf->qType));
            break;
        default: break;
        }
    }
    return -1;
}

// One call does one phase: 5 checks CRCs, 4 checks counters, 3 writes the quantities. Phase 3
// passes on the states set by the other two, so it has to come after them for the states to
// describe the same data. The result is 0 once a counter was checked, otherwise -1.
int RBS_Map_ApplyRx(tRBS* rbs, tRBSSignalFunc* sf, void* carrier, tRBSPDU* contained, int bitPos, int phase,
                    const unsigned char* data)
{
    if (rbs == nullptr || sf == nullptr || sf->signals == nullptr)
        return -1;
    const uint8_t valid = rbs->sigStateCode[RBS_SS_Valid], invalid = rbs->sigStateCode[RBS_SS_Invalid];
    const uint32_t cycle = std::atomic_ref<uint32_t>(SimCore.CycleNo).load(std::memory_order_relaxed);
    int rv = -1;
    CheckData cd;
    bool haveData = false;
    for (tRBSSignal** p = sf->signals; *p; p++) {
        tRBSSignal* sig = *p;
        tRBSNameEntry* var = sig->value;
        if (var == nullptr || !passes(rbs, sig, carrier, contained))
            continue;
        const int32_t value = rbsReadInt(&var->value, var->type);
        // Copies the bytes on first use and keeps them for the remaining signals of this call.
        // Mappings that run no check function never pay for the copy.
        auto needData = [&]() {
            if (!haveData)
                checkData(cd, rbs, carrier, contained, bitPos, data);
            haveData = true;
        };
        if (phase == 5) {
            if (sf->kind == 3) {
                // A CRC whose function was not registered is reported as valid; the parser keeps
                // such a mapping with a NULL function.
                if (sf->u1.func == nullptr) {
                    sig->state = valid;
                } else {
                    needData();
                    sig->state = sf->u1.func(cd.buf, cd.len, sf->u2.nArgs, sf->args.iargs) == value ? valid : invalid;
                }
            } else if (sf->kind == 5 && (sf->u1.isCRC & 1) && sf->u2.func) {
                needData();
                // Only the low byte is compared, so a signed variable holding -1 matches a
                // computed 255.
                const int crc = sf->u2.func(cd.buf, cd.len, p2Count(sf), p2Ids(sf));
                sig->state = (crc & 0xFF) == (value & 0xFF) ? valid : invalid;
            }
        } else if (phase == 4) {
            if (sf->kind == 4) {
                // Later checks in the same cycle expect the value just received, because the
                // counter may advance only once per cycle. The first check of a cycle replaces
                // this with the computed successor.
                int expected = sf->counter;
                if (sf->u1.func == nullptr) {
                    expected = value;
                } else if (sf->counterPass != cycle) {
                    needData();
                    // The last received counter goes into slot 1 because the function gets its
                    // arguments from there on, with the counter first; slot 0 holds their number.
                    sf->args.iargs[1] = sf->counter;
                    expected = sf->u1.func(cd.buf, cd.len, sf->args.iargs[0], sf->args.iargs + 1);
                    sf->counterPass = cycle;
                }
                sig->state = value == expected ? valid : invalid;
                // The received value is stored even if it was wrong, so the check recovers by
                // itself. After 5, a received 7 is invalid, since 6 was expected, but a following
                // 8 is valid again.
                sf->counter = value;
                rv = 0;
            } else if (sf->kind == 5 && !(sf->u1.isCRC & 1)) {
                int expected = sf->counter;
                if (sf->counterPass != cycle) {
                    // This counter has four bits: 14 is followed by 15, and 15 by 0.
                    expected = sf->counter + 1 >= 16 ? 0 : sf->counter + 1;
                    sf->counterPass = cycle;
                }
                sig->state = value == expected ? valid : invalid;
                sf->counter = value;
                rv = 0;
            }
        } else if (phase == 3 && sf->qAddr) {
            switch (sf->kind) {
            case 1: applyScaled(sf->qAddr, sf->qType, &var->value, var->type, sf, false); break;
            case 2: rbsStoreDouble(sf->qAddr, sf->qType, sf->u2.constant); break;
            case 3:
            // Kinds 3 and 4 hand the state on as a signed byte and kind 5 as an unsigned one: the
            // code 0xFF reaches the quantity as -1 here and as 255 below.
            case 4: rbsStoreDouble(sf->qAddr, sf->qType, static_cast<int8_t>(sig->state)); break;
            case 5: rbsStoreDouble(sf->qAddr, sf->qType, static_cast<uint8_t>(sig->state)); break;
            default: break;
            }
        }
    }
    return rv;
}
