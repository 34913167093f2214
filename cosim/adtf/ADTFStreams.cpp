/*
 * ADTF streams: element-to-quantity maps, the showDDict quantities that point into a stream
 * buffer, and program variables bound to stream parts (runs of consecutive elements).
 *
 * The part records live in adtf.Parts; receive and send parts own their cell, pointer bindings
 * use the caller's pointer variable as cell. ADTF_BindParts and the element links run in the
 * test-run start thread (the main thread delivers nothing meanwhile, see ADTF.h), the rest in
 * the main thread.
 */
#include "cosim/adtf/adtfInt.h"

#include "core/Core.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/DVA.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Withdrawn quantities of whatever type share this storage, so their dictionary entries keep a
// valid address while their values mean nothing.
unsigned char dummyVar[8];   /* takes the withdrawn stream quantities */

const char* dirName(int dir)
{
    return dir == 1 ? "Recv" : dir == 2 ? "Send" : "Recv & Send";
}

bool startsWith(const std::string& s, const char* p, size_t n)
{
    return s.size() >= n && memcmp(s.data(), p, n) == 0;
}

// Plain prefix match against the full element names, without a stop at a dot. The first hit and
// the matching elements directly behind it form the part. The size runs from the start of the
// first to the end of the last, so gaps count: elements at offset 4 (4 bytes) and 12 (2 bytes)
// give 14 - 4 = 10. This relies on Elems being in memory order.
tDDLElem* findIn(const std::vector<std::unique_ptr<tADTFStream>>& list, const char* name, uint32_t* size,
                 tADTFStream** stream)
{
    const size_t n = strlen(name);
    for (auto& s : list) {
        for (size_t i = 0; i < s->Elems.size(); i++) {
            if (!startsWith(s->Elems[i]->Name, name, n))
                continue;
            size_t j = i;
            while (j + 1 < s->Elems.size() && startsWith(s->Elems[j + 1]->Name, name, n))
                j++;
            tDDLElem* first = s->Elems[i];
            tDDLElem* last = s->Elems[j];
            *size = (uint32_t)(last->Data + last->Size - first->Data);
            *stream = s.get();
            return first;
        }
    }
    return nullptr;
}

// A null Cell marks a free slot, so unbound records are passed over here.
tADTFPart* partByName(const char* name)
{
    for (auto& p : adtf.Parts)
        if (p.Cell && strcmp(p.Name, name) == 0)
            return &p;
    return nullptr;
}

// Reuses a freed slot before growing, which keeps the indices handed out by ADTF_BindVar compact
// and unchanged. The slot still counts as free until the caller sets Cell. Growth can move the
// records, so don't hold a tADTFPart pointer across this call.
tADTFPart* newPart(void)
{
    for (auto& p : adtf.Parts)
        if (!p.Cell)
            return &p;
    if (adtf.Parts.size() == adtf.Parts.capacity())
        adtf.Parts.reserve(adtf.Parts.capacity() + 10);
    adtf.Parts.emplace_back();
    return &adtf.Parts.back();
}

void setName(tADTFPart* p, const char* name)
{
    // strncpy writes no terminator when the name fills the buffer; the zero fill and the copy
    // limit of one byte less guarantee one.
    memset(p->Name, 0, sizeof p->Name);
    strncpy(p->Name, name, sizeof p->Name - 1);
}

void declare(tADTFStream* s, bool withdraw)
{
    for (tDDLElem* e : s->Elems) {
        if (withdraw)
            DDefAny(nullptr, e->Name.c_str(), "", (int)e->ElemType, dummyVar, DVA_None, 0, 0, 0);
        else
            DDefAny(nullptr, e->Name.c_str(), "", (int)e->ElemType, e->Data, s->Input ? DVA_IO_In : DVA_IO_Out, 0,
                    0, 0);
    }
}

/* The names a stream's quantities were last declared with, for moving them to the dummy when
 * a resize drops their elements. */
struct tDeclared {
    // Serves purely as a lookup key and is never dereferenced.
    const tADTFStream* S;
    // Copies of name and type, since the elements themselves may be gone by the time the names are
    // withdrawn.
    std::vector<std::pair<std::string, int>> Names;
};
std::vector<tDeclared> declared;

tDeclared& declaredOf(const tADTFStream* s)
{
    for (auto& d : declared)
        if (d.S == s)
            return d;
    declared.push_back({s, {}});
    return declared.back();
}

void declareTracked(tADTFStream* s)
{
    tDeclared& d = declaredOf(s);
    // Old names go to the dummy before the current ones are declared. In the reverse order, a name
    // that survived the resize would end up on the dummy instead of in the buffer.
    for (auto& [name, type] : d.Names)
        DDefAny(nullptr, name.c_str(), "", type, dummyVar, DVA_None, 0, 0, 0);
    d.Names.clear();
    declare(s, false);
    for (tDDLElem* e : s->Elems)
        d.Names.emplace_back(e->Name, (int)e->ElemType);
}

} // namespace

// Each map line reads "element quantity [factor]", with the element given without its stream name.
// In stream Veh, the line "Speed Car.v 3.6" links Veh.Speed to Car.v: a received 10 is delivered
// as 36, and a quantity of 36 is sent as 10. Without the key, the elements stay as they are.
void ADTF_ReadStreamMap(tInfo* inf, tADTFStream* s)
{
    char key[200];
    snprintf(key, sizeof key, "ADTF.%s.StreamMap", s->Name);
    const char** lines = iGetTextOpt(inf, key);
    if (!lines)
        return;
    for (tDDLElem* e : s->Elems) {
        for (const char** l = lines; *l; l++) {
            char el[128], q[128];
            float f = 0;
            const int n = sscanf(*l, "%127s %127s %f", el, q, &f);
            // Blank lines and lines with a single word are ignored.
            if (n < 2)
                continue;
            std::string full = std::string(s->Name) + "." + el;
            if (full != e->Name)
                continue;
            e->QuantName = q;
            // A missing or zero factor becomes 1, because ADTF_FillStream divides by it.
            e->Factor = n >= 3 && f != 0.0f ? f : 1.0f;
            // The first matching line wins; later duplicates have no effect.
            break;
        }
    }
    free(lines);
}

void ADTF_DeclStreamQuantsOf(tADTFStream* s)
{
    declareTracked(s);
}

void ADTF_DeclStreamQuants(void)
{
    for (auto* list : {&adtf.InStreams, &adtf.OutStreams})
        for (auto& s : *list)
            if (s->ShowDDict)
                declareTracked(s.get());
}

void ADTF_UndeclQuants(void)
{
    for (auto* list : {&adtf.InStreams, &adtf.OutStreams})
        for (auto& s : *list) {
            if (s->ShowDDict) {
                // Names remembered from the last declaration are withdrawn first, then those of
                // the present elements, which may differ.
                for (auto& [name, type] : declaredOf(s.get()).Names)
                    DDefAny(nullptr, name.c_str(), "", type, dummyVar, DVA_None, 0, 0, 0);
                declare(s.get(), true);
            }
            // A null QuantVar makes ADTF_DeliverStream and ADTF_FillStream skip the element until
            // ADTF_LinkQuants runs again.
            for (tDDLElem* e : s->Elems)
                e->QuantVar = nullptr;
        }
    declared.clear();
}

void ADTF_LinkQuants(void)
{
    for (auto* list : {&adtf.InStreams, &adtf.OutStreams})
        for (auto& s : *list)
            for (tDDLElem* e : s->Elems) {
                // The lookup result is kept in QuantEntry, but address and type are taken from it
                // anew on each call. An element whose quantity isn't found keeps a null QuantVar
                // and takes no part in the exchange.
                e->QuantVar = nullptr;
                if (!e->QuantEntry && !e->QuantName.empty())
                    e->QuantEntry = DDictFind(e->QuantName.c_str());
                if (e->QuantEntry) {
                    e->QuantVar = e->QuantEntry->Addr;
                    e->QuantType = (uint32_t)e->QuantEntry->Type;
                }
            }
}

// dir is 1 for receive, 2 for send and 0 for both. With 0 the input streams are searched first, so
// a name present on both sides resolves to the input. On failure size is set to 0, but stream is
// left untouched.
tDDLElem* ADTF_FindStreamPart(const char* name, uint32_t* size, int dir, tADTFStream** stream)
{
    tDDLElem* e = nullptr;
    if (dir == 1 || dir == 0)
        e = findIn(adtf.InStreams, name, size, stream);
    if (!e && (dir == 2 || dir == 0))
        e = findIn(adtf.OutStreams, name, size, stream);
    if (!e) {
        *size = 0;
        LogWarnF(EC_Init, "ADTF: Can't find ADTF stream part '%s' (%s)", name, dirName(dir));
    }
    return e;
}

void ADTF_BindParts(void)
{
    for (auto& p : adtf.Parts) {
        // Pointer bindings have Dir 0 and got their address in ADTF_BindPointer already.
        if (!p.Cell || (p.Dir != 1 && p.Dir != 2))
            continue;
        uint32_t size = 0;
        tADTFStream* s = nullptr;
        tDDLElem* first = ADTF_FindStreamPart(p.Name, &size, p.Dir, &s);
        if (!first)
            continue;
        // A size mismatch just warns, as the copy functions limit themselves to the smaller size.
        // Dynamic streams are exempt because their part sizes change with the array counts.
        if (!s->Dynamic) {
            if (p.VarSize > size)
                LogWarnF(EC_Init, "ADTF: Requested element %s is smaller than the C-code-data (Stream = %d, C-Code = %d)\n",
                         p.Name, (int)size, (int)p.VarSize);
            else if (p.VarSize < size)
                LogWarnF(EC_Init, "ADTF: Requested element %s is bigger than the C-code-data (Stream = %d, C-Code = %d)\n",
                         p.Name, (int)size, (int)p.VarSize);
        }
        for (tDDLElem* e : s->Elems)
            if (e->Data >= first->Data && e->Data < first->Data + size && !e->QuantName.empty())
                LogWarnF(EC_Init, "ADTF: Stream element %s will be overwritten by DDict quantity %s\n", e->Name.c_str(),
                         e->QuantName.c_str());
        // Once the cell is filled below, the part is live: the copy functions and ADTF_RebindParts
        // pass over null cells.
        p.Stream = s;
        p.PartSize = size;
        *p.Cell = first->Data;
    }
}

// Looks up live parts again by name and refreshes address, size and stream. This includes pointer
// bindings, so the caller's pointer variable is rewritten here too.
void ADTF_RebindParts(void)
{
    for (auto& p : adtf.Parts) {
        if (!p.Cell || !*p.Cell)
            continue;
        uint32_t size = 0;
        tADTFStream* s = nullptr;
        if (tDDLElem* first = ADTF_FindStreamPart(p.Name, &size, p.Dir, &s)) {
            *p.Cell = first->Data;
            p.PartSize = size;
            p.Stream = s;
        }
    }
}

// Registers the variable and returns its index for ADTF_UnbindIdx, or -1 without name or variable.
// No stream is searched yet: the cell stays null, and nothing is copied, until ADTF_BindParts.
// Binding a known name again reuses its record.
int ADTF_BindVar(const char* name, void* var, uint32_t size, char dir)
{
    if (!name || !var)
        return -1;
    const int d = dir == 'R' || dir == 'r' ? 1 : dir == 'S' || dir == 's' ? 2 : 0;
    tADTFPart* p = partByName(name);
    if (!p) {
        p = newPart();
        // The cell is a heap object of its own, so Cell stays valid when the vector moves its
        // records.
        if (!p->OwnCell)
            p->OwnCell = std::make_unique<void*>(nullptr);
        p->Cell = p->OwnCell.get();
    }
    p->Dir = d;
    p->Var = var;
    p->VarSize = size;
    setName(p, name);
    *p->Cell = nullptr;
    return (int)(p - adtf.Parts.data());
}

// Resolves at once, so the stream must exist already. Returns the part size in bytes, not an
// index, so such a binding is released by name. The pointer variable must outlive the binding,
// since rebinding and unbinding write to it.
int ADTF_BindPointer(const char* name, void** ptr)
{
    if (!name || !ptr)
        return -2;
    uint32_t size = 0;
    tADTFStream* s = nullptr;
    tDDLElem* first = ADTF_FindStreamPart(name, &size, 0, &s);
    if (!first) {
        *ptr = nullptr;
        return -3;
    }
    tADTFPart* p = partByName(name);
    if (!p)
        p = newPart();
    setName(p, name);
    p->Dir = 0;
    // Without a variable the record stays out of the copy loops; the caller accesses the buffer
    // directly.
    p->Var = nullptr;
    p->VarSize = size;
    p->PartSize = size;
    p->Stream = s;
    p->Cell = ptr;
    *ptr = first->Data;
    return (int)size;
}

int ADTF_UnbindIdx(int idx)
{
    if (idx < 0 || (size_t)idx >= adtf.Parts.size())
        return -1;
    tADTFPart& p = adtf.Parts[(size_t)idx];
    if (!p.Cell)
        return -1;
    *p.Cell = nullptr;   /* the module's cell, or the caller's pointer of a pointer binding */
    // Clearing Cell frees the slot for newPart. The record stays in the vector, so the indices of
    // other parts remain valid.
    p.Cell = nullptr;
    p.Dir = 0;
    memset(p.Name, 0, sizeof p.Name);
    return 0;
}

int ADTF_UnbindVar(const char* name)
{
    tADTFPart* p = name ? partByName(name) : nullptr;
    return p ? ADTF_UnbindIdx((int)(p - adtf.Parts.data())) : -1;
}

void ADTF_ReleaseParts(void)
{
    // Unbinding first sets the callers' pointers to null; clearing the vector alone would leave
    // them pointing into stream buffers.
    for (size_t i = 0; i < adtf.Parts.size(); i++)
        ADTF_UnbindIdx((int)i);
    adtf.Parts.clear();
    adtf.Parts.shrink_to_fit();
}

void ADTF_DeliverStream(tADTFStream* s)
{
    for (tDDLElem* e : s->Elems) {
        if (!e->QuantVar)
            continue;
        const double v = DDTypeInfo[e->ElemType].Read(e->Data) * e->Factor;
        // With DVA the value goes through the dictionary entry, otherwise straight to the
        // variable, where the type check guards the table index.
        if (adtf.UseDVA)
            DVA_WriteQuantValue(e->QuantEntry, v);
        else if (e->QuantType < DDT_nTypes)
            DDTypeInfo[e->QuantType].Write(e->QuantVar, v);
    }
    for (auto& p : adtf.Parts) {
        if (p.Dir != 1 || !p.Cell || !*p.Cell || !p.Var)
            continue;
        // A 12-byte variable on an 8-byte part gets 8 bytes copied and its last 4 zeroed; a 4-byte
        // variable gets the first 4.
        const uint32_t n = std::min(p.VarSize, p.PartSize);
        memcpy(p.Var, *p.Cell, n);
        if (p.VarSize > n)
            memset(static_cast<unsigned char*>(p.Var) + n, 0, p.VarSize - n);
    }
}

int ADTF_CopyDynSendPart(tADTFPart* p)
{
    tADTFStream* s = p->Stream;
    if (!s || !p->Cell || !*p->Cell)
        return -1;
    const std::string name = p->Name;
    // Held as an offset, so that it stays usable if a resize moves the buffer.
    const size_t off = (size_t)(static_cast<unsigned char*>(*p->Cell) - s->Buf.data());
    int rv = 0;
    /* in memory order, resizing each array as its count arrives from the variable */
    struct tWalk {
        static void run(tADTFStream* s, tDDLNode* n, const std::string& name, size_t p, const tADTFPart* part, int& rv)
        {
            if (n->Leaf) {
                tDDLElem* e = n->Leaf.get();
                const size_t o = (size_t)(e->Data - s->Buf.data());
                if (e->Name.find(name) == std::string::npos || o < p)
                    return;
                // The variable is read with the layout of the stream. With VarSize 8, a 4-byte
                // element at relative offset 4 still fits (4 + 4 = 8); one at offset 8 doesn't,
                // which sets rv to -1 while the walk goes on.
                if (o - p + e->Size <= part->VarSize)
                    memcpy(e->Data, static_cast<const unsigned char*>(part->Var) + (o - p), e->Size);
                else
                    rv = -1;
                return;
            }
            // The resize has to precede the loop, which then visits the children the new count
            // calls for.
            if (n->CountElem)
                ADTF_ResizeDynArray(s, n);
            for (size_t i = 0; i < n->Children.size(); i++)
                run(s, n->Children[i].get(), name, p, part, rv);
        }
    };
    tWalk::run(s, s->Tree.get(), name, off, p, rv);
    return rv;
}

void ADTF_CopySendParts(void)
{
    for (auto& p : adtf.Parts) {
        if (p.Dir != 2 || !p.Cell || !*p.Cell || !p.Var || !p.Stream)
            continue;
        // A flat copy would need the final layout, which isn't known until the counts have been
        // copied.
        if (p.Stream->Dynamic) {
            ADTF_CopyDynSendPart(&p);
            continue;
        }
        // Here the stream side is padded: a 4-byte variable on a 10-byte part leaves 6 zero bytes,
        // so no old data is sent.
        const uint32_t n = std::min(p.VarSize, p.PartSize);
        memcpy(*p.Cell, p.Var, n);
        if (p.PartSize > n)
            memset(static_cast<unsigned char*>(*p.Cell) + n, 0, p.PartSize - n);
    }
}

// Inverse of the delivery: quantity divided by factor, converted to the element type. Where an
// element also belongs to a send part, whichever of this and ADTF_CopySendParts runs last
// determines its value.
void ADTF_FillStream(tADTFStream* s)
{
    for (tDDLElem* e : s->Elems) {
        if (!e->QuantVar || e->QuantType >= DDT_nTypes)
            continue;
        DDTypeInfo[e->ElemType].Write(e->Data, DDTypeInfo[e->QuantType].Read(e->QuantVar) / e->Factor);
    }
}
