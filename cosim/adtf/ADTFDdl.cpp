/*
 * ADTF DDL descriptions: reads the DDL file with Mini-XML and builds for every configured stream
 * a tree of nodes down to its elements (leaves), the two layouts derived from it, the fragment
 * split and the element list. Dynamic arrays are resized here when their count element changes.
 *
 * Two layouts of one tree:
 *   in memory (the stream buffer): members in document order, each further member moved up to
 *     the next multiple of its alignment inside its parent; the root's members are not aligned.
 *   serialized (the wire): each member at the larger of the running end and its bytepos.
 * Every leaf keeps its offset of both (Data, SerOff), so sending and receiving a fixed stream
 * walk only the element list.
 *
 * Main thread only (set-up and the cycle phases' resizing).
 */
#include "cosim/adtf/adtfInt.h"

#include "core/Core.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "platform/Platform.h"

#include <mxml.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Shared by all levels of the recursion: each level gets the length of its own prefix and cuts the
// buffer back to it before it appends a member name.
std::string nameBuf;   /* the element name being built */
/* The structs being parsed, outermost first: a struct met again inside itself would recurse
 * without end, a deep chain would exhaust the stack. */
std::vector<std::string> structChain;
constexpr size_t kMaxStructDepth = 32;
/* Nodes built for the stream being parsed: nested arrays multiply, so a few lines could ask
 * for more nodes than memory holds long before the stream's size is known. */
uint32_t nNodes = 0;

// Type holds the tDDictType number that ends up in tDDLElem::ElemType. Size is only the default,
// as the DDL file can give another one for the same type name.
struct tBaseType {
    const char* Name;
    uint32_t    Size;
    int         Type;   /* -1: not supported */
};
constexpr tBaseType baseTypes[] = {
    {"tBool", 1, 10},   {"tBit", 0, -1},     {"tChar", 1, 10},    {"tInt8", 1, 10},   {"tUInt8", 1, 11},
    {"tInt16", 2, 8},   {"tUInt16", 2, 9},   {"tInt32", 4, 6},    {"tUInt32", 4, 7},  {"tFloat32", 4, 1},
    {"tInt64", 8, 2},   {"tUInt64", 8, 3},   {"tFloat64", 8, 0},
};

// Compares only the length of the table name, so "tInt16_t" is found as tInt16. The order of the
// table doesn't matter as long as no name in it is the beginning of another.
const tBaseType* findBaseType(const char* type)
{
    for (const tBaseType& b : baseTypes)
        if (strncmp(type, b.Name, strlen(b.Name)) == 0)
            return &b;
    return nullptr;
}

// The codes of tUInt8, tUInt16, tUInt32 and tUInt64 in the table above. Only such leaves may serve
// as the count of a dynamic array.
bool isUnsigned(uint32_t t)
{
    return t == 11 || t == 9 || t == 7 || t == 3;
}

mxml_node_t* findNamed(mxml_node_t* doc, const char* tag, const char* name)
{
    return mxmlFindElement(doc, doc, tag, "name", name, MXML_DESCEND);
}

/* The element children of a node, comments skipped. */
template <class F> void forElements(mxml_node_t* n, F f)
{
    // The callback returns false to end the loop early. That result isn't passed on, so callers
    // record a failure in a variable of their own.
    for (mxml_node_t* c = mxmlGetFirstChild(n); c; c = mxmlGetNextSibling(c)) {
        if (mxmlGetType(c) != MXML_ELEMENT)
            continue;
        const char* tag = mxmlGetElement(c);
        // Mini-XML can present a comment as an element whose name begins with "!--"; without this
        // test a comment would be reported as a member without a name.
        if (!tag || strncmp(tag, "!--", 3) == 0)
            continue;
        if (!f(c))
            return;
    }
}

bool hasChildNodes(mxml_node_t* n)
{
    return mxmlGetFirstChild(n) != nullptr;
}

// A leading number is enough, and a missing attribute counts as not readable. parseStruct uses
// this to tell a fixed arraysize such as "4" from the name of a count element.
bool readInt(const char* s, int* v)
{
    return s && sscanf(s, "%d", v) == 1;
}

/* The bytepos rule between a member and its previous sibling; dynSeen: a dynamic array came
 * earlier. */
bool bytePosOk(const tDDLNode* node, const tDDLNode* prev, bool dynSeen, const char* elem, const char* strct)
{
    if (!prev)
        return true;
    // Behind a dynamic array no fixed position can be given, so -1 (directly after the previous
    // member) is the only value accepted.
    if (dynSeen) {
        if (node->BytePos != -1) {
            LogErrF(EC_Init, "ADTF: '%s' within '%s' has invalid bytepos %d (must be -1)", elem, strct, node->BytePos);
            return false;
        }
        return true;
    }
    // A member may leave a gap but may not reach into its predecessor: after a 4-byte member at
    // bytepos 4, position 8 or more is accepted and 6 is refused.
    const unsigned short min = (unsigned short)((prev->BytePos + (int64_t)DDL_SerializedSize(prev)) % 65536);
    if (node->BytePos < (int)min) {
        LogErrF(EC_Init, "ADTF: '%s' within '%s' has invalid bytepos %d (should be at least %hu)", elem, strct,
                node->BytePos, min);
        return false;
    }
    return true;
}

/* In-memory layout: the node's size; with buf, places its leaves at buf + base. */
uint32_t memLayout(tDDLNode* n, unsigned char* buf, uint32_t base, bool isRoot)
{
    // With a null buf this only measures, and the tree stays unchanged; that is what lets
    // DDL_MemSize cast the const away.
    if (n->Leaf) {
        if (buf)
            n->Leaf->Data = buf + base;
        return n->Leaf->Size;
    }
    uint32_t off = 0;
    for (size_t i = 0; i < n->Children.size(); i++) {
        tDDLNode* c = n->Children[i].get();
        // Rounds up to the next multiple: behind a 1-byte member, a member with alignment 4 goes
        // to (1 + 3) / 4 * 4 = 4. The offset counts from the start of the parent, not of the
        // buffer, and no padding follows the last member, so leaves needn't be aligned in memory.
        if (i > 0 && !isRoot && c->Alignment > 1)
            off = (off + c->Alignment - 1) / c->Alignment * c->Alignment;
        off += memLayout(c, buf, base + off, false);
    }
    return off;
}

/* Serialized layout: the node's size; with setOff, stores every leaf's offset. */
uint32_t serLayout(tDDLNode* n, uint32_t base, bool setOff)
{
    // Storing SerOff is optional because the same walk also measures parts of a tree, where base 0
    // would overwrite the right offsets with wrong ones.
    if (n->Leaf) {
        if (setOff)
            n->Leaf->SerOff = base;
        return n->Leaf->Size;
    }
    uint32_t end = 0;
    for (auto& c : n->Children) {
        // A bytepos can only push a member back, never over its predecessor: with the end at 6,
        // bytepos 8 starts at 8 and leaves a gap of 2, while -1 or 0 starts at 6. Positions count
        // from the start of the parent.
        const uint32_t start = std::max<uint32_t>(end, c->BytePos > 0 ? (uint32_t)c->BytePos : 0u);
        end = start + serLayout(c.get(), base + start, setOff);
    }
    return end;
}

// Depth-first search that leaves the child indices from root to target in path. A branch without
// success takes its index off again, so path is unchanged when the result is false, and empty when
// root is the target itself.
bool pathTo(const tDDLNode* root, const tDDLNode* target, std::vector<size_t>& path)
{
    if (root == target)
        return true;
    for (size_t i = 0; i < root->Children.size(); i++) {
        path.push_back(i);
        if (pathTo(root->Children[i].get(), target, path))
            return true;
        path.pop_back();
    }
    return false;
}

void copyInto(const tDDLNode* src, tDDLNode* dst)
{
    DDL_CopyNode(src, dst);
    // Each child is hung into its new parent before it is copied, and in the original order:
    // DDL_CopyNode finds the count element of a dynamic array among the siblings already there,
    // and the count stands before its array.
    for (auto& c : src->Children) {
        tDDLNode* nc = DDL_NewChild(dst);
        copyInto(c.get(), nc);
    }
}

// Reads the count from the stream buffer, so it has the value last received or filled in. A leaf
// that isn't placed yet counts as 0. memcpy is used because the leaf may lie at an unaligned
// address.
uint32_t countOf(const tDDLNode* cnt)
{
    const tDDLElem* e = cnt->Leaf.get();
    if (!e || !e->Data)
        return 0;
    if (e->Size == 1)
        return e->Data[0];
    if (e->Size == 2) {
        uint16_t v;
        memcpy(&v, e->Data, 2);
        return v;
    }
    uint32_t v;
    memcpy(&v, e->Data, 4);
    return v;
}

/* The arrays of a dynamic stream are resized in serialized order as the walk meets them. */
struct tDynWalk {
    // K is the fragment's index, kept to read its size again after a resize. Done ends the walk at
    // all levels as soon as a leaf reaches beyond End.
    tADTFStream*         S;
    const unsigned char* Payload;
    uint32_t             Start, End;   /* the fragment's serialized bytes */
    uint32_t             PayloadLen;
    int                  K;
    bool                 Done = false;
};

// Copies a fragment into the tree while the tree may still change shape. The serialized order
// makes this possible: the count leaf is filled before the walk meets its array. Positions are
// worked out on the way, since a resize moves everything behind the array.
uint32_t dynWalk(tDynWalk& w, tDDLNode* n, uint32_t base)
{
    if (n->Leaf) {
        tDDLElem* e = n->Leaf.get();
        const uint32_t a = base, b = base + e->Size;
        // Copies only the overlap of leaf and fragment. For a leaf at 10 to 14 and a fragment from
        // 12 on, payload bytes 0 and 1 go to bytes 2 and 3 of the leaf; the first two belong to
        // the previous fragment.
        if (b > w.Start && a < w.End) {
            const uint32_t from = std::max(a, w.Start), to = std::min(b, w.End);
            memcpy(e->Data + (from - a), w.Payload + (from - w.Start), to - from);
        }
        if (b > w.End)
            w.Done = true;
        return e->Size;
    }
    // The resize replaces the children of this node only; the node and its ancestors stay, so the
    // loops of the outer levels remain valid. It has to come before the loop below, which would
    // otherwise run over deleted children.
    if (n->CountElem && ADTF_ResizeDynArray(w.S, n) > 0) {
        /* the fragment may have grown or shrunk: never beyond the payload received */
        w.End = std::min(w.Start + w.S->FragSize[w.K], w.Start + w.PayloadLen);
    }
    uint32_t end = 0;
    for (auto& c : n->Children) {
        if (w.Done)
            break;
        const uint32_t start = std::max<uint32_t>(end, c->BytePos > 0 ? (uint32_t)c->BytePos : 0u);
        end = start + dynWalk(w, c.get(), base + start);
    }
    return end;
}

// Sums the sizes of the fragments before k. Those are full ones, so fragment 2 starts at 2 * 64832
// = 129664.
uint32_t fragStart(const tADTFStream* s, int k)
{
    uint32_t st = 0;
    for (int i = 0; i < k; i++)
        st += s->FragSize[i];
    return st;
}

} // namespace

/* ---------------- Trees ---------------- */

std::unique_ptr<tDDLNode> DDL_NewRoot(void)
{
    return std::make_unique<tDDLNode>();
}

// The parent owns the node through a unique_ptr, so the returned pointer stays valid when the
// child list grows. It ends when the node is removed from the parent.
tDDLNode* DDL_NewChild(tDDLNode* parent)
{
    auto n = std::make_unique<tDDLNode>();
    n->Parent = parent;
    parent->Children.push_back(std::move(n));
    return parent->Children.back().get();
}

void DDL_AppendChild(tDDLNode* parent, std::unique_ptr<tDDLNode> node)
{
    node->Parent = parent;
    parent->Children.push_back(std::move(node));
}

void DDL_CopyNode(const tDDLNode* src, tDDLNode* dst)
{
    // The copied leaf still carries the Data pointer of its source. A copy must go through
    // DDL_PlaceLeaves before its values are read or written.
    if (src->Leaf)
        dst->Leaf = std::make_unique<tDDLElem>(*src->Leaf);
    dst->Alignment = src->Alignment;
    dst->BytePos = src->BytePos;
    dst->Array = src->Array;
    // The count link can't be copied, as it would lead back into the source tree and read the
    // count there. It is found again by name among the siblings in the new parent, so dst has to
    // be attached before the call; a root gets no link.
    dst->CountElem = nullptr;
    if (src->CountElem && src->CountElem->Leaf && dst->Parent) {
        for (auto& sib : dst->Parent->Children)
            if (sib->Leaf && sib->Leaf->Name == src->CountElem->Leaf->Name)
                dst->CountElem = sib.get();
    }
}

std::unique_ptr<tDDLNode> DDL_CopyTree(const tDDLNode* n)
{
    auto root = std::make_unique<tDDLNode>();
    copyInto(n, root.get());
    return root;
}

// Takes the node out of its parent, which destroys it with everything below; n must not be used
// afterwards.
void DDL_FreeSubtree(tDDLNode* n)
{
    if (!n)
        return;
    tDDLNode* p = n->Parent;
    if (!p)
        return;   /* a root is freed by its owner (DDL_Delete) */
    auto it = std::find_if(p->Children.begin(), p->Children.end(), [n](auto& c) { return c.get() == n; });
    if (it != p->Children.end())
        p->Children.erase(it);
}

void DDL_Delete(std::unique_ptr<tDDLNode>& root)
{
    root.reset();
}

uint32_t DDL_CountNodes(const tDDLNode* root)
{
    if (!root)
        return 0;
    uint32_t n = 1;
    for (auto& c : root->Children)
        n += DDL_CountNodes(c.get());
    return n;
}

static void dumpNode(const tDDLNode* n, int depth)
{
    for (auto& c : n->Children) {
        printf("%*s", depth * 2, "");
        if (c->Leaf)
            printf("* (element)\n");
        else if (c->Array)
            printf(c->CountElem ? "* (dynamic array)\n" : "* (static array)\n");
        else
            printf("* (struct)\n");
        dumpNode(c.get(), depth + 1);
    }
}

void DDL_Dump(const tDDLNode* root)
{
    if (!root)
        return;
    printf("*\n");
    dumpNode(root, 1);
}

/* ---------------- Layouts ---------------- */

uint32_t DDL_MemSize(const tDDLNode* n)
{
    return memLayout(const_cast<tDDLNode*>(n), nullptr, 0, n->Parent == nullptr);
}

uint32_t DDL_SerializedSize(const tDDLNode* n)
{
    // Measures the content of the node only. The node's own BytePos isn't included, so bytePosOk
    // adds it to get the end of the previous member.
    return serLayout(const_cast<tDDLNode*>(n), 0, false);
}

// buf must hold DDL_MemSize bytes. The leaves keep plain pointers into it, so the call is due
// again whenever the buffer is resized.
uint32_t DDL_PlaceLeaves(tDDLNode* root, unsigned char* buf)
{
    return memLayout(root, buf, 0, true);
}

static void collect(tDDLNode* n, std::vector<tDDLElem*>& list)
{
    // The leaves come out in document order, and serLayout never places a member before the end of
    // the previous one. The list is therefore sorted by SerOff, which the early exits in the
    // fragment functions rely on.
    if (n->Leaf)
        list.push_back(n->Leaf.get());
    for (auto& c : n->Children)
        collect(c.get(), list);
}

uint32_t DDL_CollectLeaves(tDDLNode* root, std::vector<tDDLElem*>& list)
{
    const size_t n0 = list.size();
    collect(root, list);
    return (uint32_t)(list.size() - n0);
}

int ADTF_CalcFragments(tADTFStream* s)
{
    s->MemSize = DDL_MemSize(s->Tree.get());
    // Also stores the serialized offset of each leaf, so the offsets and the fragment sizes always
    // belong to the same shape of the tree.
    s->SerSize = serLayout(s->Tree.get(), 0, true);
    uint32_t r = s->SerSize;
    int k = 0;
    // Fills fragments one by one: 150000 bytes become 64832 + 64832 + 20336, so nFrag is 3. The
    // limit of 8 fragments (518656 bytes) applies to the wire size, not to the buffer. An empty
    // stream gets no fragment.
    for (; k < ADTF_MAX_FRAGS && r != 0; k++) {
        s->FragSize[k] = std::min<uint32_t>(r, ADTF_FRAG_MAX);
        r -= s->FragSize[k];
    }
    for (int i = k; i < ADTF_MAX_FRAGS; i++)
        s->FragSize[i] = 0;
    s->nFrag = (uint8_t)k;
    if (r != 0) {
        LogErrF(EC_Init, "Maximum stream size reached (%d)", (int)ADTF_STREAM_MAX);
        return -1;
    }
    return 0;
}

// To be called after each change of a tree. The buffer is resized before the leaves are placed,
// because the resize can move it, and the element list is built anew because it may point to
// deleted leaves. All steps are done even when the size is refused, so the state stays consistent
// while -1 is returned.
int ADTF_StreamRelayout(tADTFStream* s)
{
    int rv = ADTF_CalcFragments(s);
    // Resizing keeps the leading bytes, so the elements before the changed array, its count among
    // them, keep their values.
    s->Buf.resize(s->MemSize);
    DDL_PlaceLeaves(s->Tree.get(), s->Buf.data());
    s->Elems.clear();
    s->nElem = DDL_CollectLeaves(s->Tree.get(), s->Elems);
    return rv;
}

// Brings an array to the number of members its count element shows. Returns 1 if the tree was
// rebuilt, and 0 if the size already fits or the template has no matching member. After a 1,
// earlier pointers to elements or into the buffer are void.
int ADTF_ResizeDynArray(tADTFStream* s, tDDLNode* arr)
{
    uint32_t count = countOf(arr->CountElem);
    if (count == arr->Children.size())
        return 0;
    /* the template member: the path of this array in the template tree, taking the first member
     * of every dynamic array on the way */
    std::vector<size_t> path;
    // The template is a copy of the tree from before any resize. It is needed because a live array
    // may be empty and then has no member left to copy.
    if (!s->Template || !pathTo(s->Tree.get(), arr, path))
        return 0;
    const tDDLNode* t = s->Template.get();
    for (size_t idx : path) {
        // Dynamic arrays have a single member in the template, whatever index the live tree uses.
        // If child 2 is such an array, the live path 0, 2, 5, 1 becomes 0, 2, 0, 1.
        size_t i = t->Array && t->CountElem ? 0 : idx;
        if (i >= t->Children.size())
            return 0;
        t = t->Children[i].get();
    }
    if (t->Children.empty())
        return 0;
    const tDDLNode* member = t->Children[0].get();
    /* a count from the wire never builds more than the stream limit holds */
    const uint32_t msz = DDL_SerializedSize(member);
    // The product is formed in 64 bits, since a 32-bit count could overflow it. A member of 16
    // bytes allows up to 518656 / 16 = 32416 members; members of size 0 are limited by the count
    // alone. A count above the limit empties the array.
    if (count > (uint32_t)ADTF_STREAM_MAX || (msz > 0 && (uint64_t)count * msz > (uint64_t)ADTF_STREAM_MAX)) {
        LogErrF(EC_Sim, "Maximum stream size reached (%d)", (int)ADTF_STREAM_MAX);
        count = 0;
    }
    // From here until the relayout, s->Elems still holds pointers to the deleted leaves, so
    // nothing may walk the list in between.
    arr->Children.clear();
    // Each copy has the bytepos of the first member, which is 0, so serLayout lines the members up
    // one behind the other.
    for (uint32_t i = 0; i < count; i++)
        copyInto(member, DDL_NewChild(arr));
    // The test above covers this array alone. Together with the rest the stream can still exceed
    // the limit, which only shows here.
    if (ADTF_StreamRelayout(s) < 0) {
        arr->Children.clear();   /* the stream limit holds: the array stays empty */
        ADTF_StreamRelayout(s);
    }
    // The relayout has moved the buffer and replaced elements, so bound parts need their new
    // addresses, and the quantities of a shown stream are declared anew.
    ADTF_RebindParts();
    if (s->ShowDDict)
        ADTF_DeclStreamQuantsOf(s);
    return 1;
}

void ADTF_FreeStream(tADTFStream* s)
{
    if (!s)
        return;
    // Elems holds plain pointers into the tree and is emptied before the leaves go. The stream
    // object itself stays with the list that owns it.
    s->Elems.clear();
    s->Buf.clear();
    DDL_Delete(s->Tree);
    DDL_Delete(s->Template);
}

/* ---------------- Parsing ---------------- */

static int parseStruct(const char* name, mxml_node_t* doc, tDDLNode* parent, int nameLen);

// Entry for each struct, nested ones included: guards the recursion and leaves the work to
// parseStruct. Returns -1 on an error, 1 if the struct holds a dynamic array at some level, and 0
// otherwise.
int ADTF_ParseStruct(const char* name, mxml_node_t* doc, tDDLNode* parent, int nameLen)
{
    if (std::find(structChain.begin(), structChain.end(), name) != structChain.end()) {
        std::string chain;
        for (const auto& c : structChain)
            chain += c + " -> ";
        LogErrF(EC_Init, "ADTF: struct '%s' contains itself (%s%s)", name, chain.c_str(), name);
        return -1;
    }
    if (structChain.size() >= kMaxStructDepth) {
        LogErrF(EC_Init, "ADTF: struct '%s' nested deeper than %d structs", name, (int)kMaxStructDepth);
        return -1;
    }
    structChain.emplace_back(name);
    const int r = parseStruct(name, doc, parent, nameLen);
    structChain.pop_back();
    return r;
}

/* One more node of the stream, or false with the message when there would be too many: a
 * full stream of byte leaves and as many structs around them. */
static bool countNode(void)
{
    // Structs and leaves are counted here, array nodes are not. The limit is 2 * 518656 = 1037312
    // nodes.
    if (++nNodes > 2u * (uint32_t)ADTF_STREAM_MAX) {
        LogErrF(EC_Init, "Maximum stream size reached (%d)", (int)ADTF_STREAM_MAX);
        return false;
    }
    return true;
}

static int parseStruct(const char* name, mxml_node_t* doc, tDDLNode* parent, int nameLen)
{
    mxml_node_t* st = findNamed(doc, "struct", name);
    if (!st) {
        LogErrF(EC_Init, "ADTF: Missing definition of struct '%s'", name);
        return -1;
    }
    if (!countNode())
        return -1;
    // Exactly one node is added to the parent per call, which is why callers find the struct as
    // the last child. Its BytePos is set by the caller, as the position belongs to the place of
    // use and not to the definition.
    tDDLNode* sn = DDL_NewChild(parent);
    if (const char* al = mxmlElementGetAttr(st, "alignment")) {
        unsigned short a;
        /* 0 would divide the in-memory layout by zero */
        if (sscanf(al, "%hu", &a) != 1 || a == 0) {
            LogErrF(EC_Init, "ADTF: struct '%s' has invalid alignment", name);
            return -1;
        }
        sn->Alignment = a;
    }
    const std::string sname = name;   /* the attribute may outlive nothing we call */
    int result = 0;
    bool dynSeen = false;
    int rv = 0;
    // On an error the callback sets rv to -1 and returns false in one statement: false ends the
    // loop, and rv tells the code behind it that the end was a failure. Nodes built so far stay in
    // the tree.
    forElements(st, [&](mxml_node_t* el) {
        const char* ename = mxmlElementGetAttr(el, "name");
        const char* type = mxmlElementGetAttr(el, "type");
        const char* bp = mxmlElementGetAttr(el, "bytepos");
        const char* al = mxmlElementGetAttr(el, "alignment");
        const char* as = mxmlElementGetAttr(el, "arraysize");
        const char* t = type ? type : "";
        if (!ename) {
            LogErrF(EC_Init, "ADTF: Element tag without attribute name within struct '%s'", sname.c_str());
            return rv = -1, false;
        }
        if (!type) {
            LogErrF(EC_Init, "ADTF: Element tag without attribute type within struct '%s'", sname.c_str());
            return rv = -1, false;
        }
        int bytePos;
        if (!bp) {
            LogErrF(EC_Init, "ADTF: Element '%s' without attribute bytepos within struct '%s'", t, sname.c_str());
            return rv = -1, false;
        }
        if (!readInt(bp, &bytePos)) {
            LogErrF(EC_Init, "ADTF: Element '%s' of struct '%s' has invalid bytepos", t, sname.c_str());
            return rv = -1, false;
        }
        unsigned short align;
        if (!al) {
            LogErrF(EC_Init, "ADTF: Element '%s' without attribute alignment within struct '%s'", t, sname.c_str());
            return rv = -1, false;
        }
        if (sscanf(al, "%hu", &align) != 1 || align == 0) {
            LogErrF(EC_Init, "ADTF: Element '%s' of struct '%s' has invalid alignment", t, sname.c_str());
            return rv = -1, false;
        }
        if (!as) {
            LogErrF(EC_Init, "ADTF: Element '%s' without attribute arraysize within struct '%s'", t, sname.c_str());
            return rv = -1, false;
        }
        const std::string elemName = ename, typeName = type;
        int n = 0;
        bool dyn = false, isArray = false;
        tDDLNode* memberParent = sn;
        tDDLNode* direct = nullptr;   /* the node that is directly a member of the struct */
        if (readInt(as, &n)) {
            if (n > (int)ADTF_STREAM_MAX) {
                LogErrF(EC_Init, "Maximum stream size reached (%d)", (int)ADTF_STREAM_MAX);
                return rv = -1, false;
            }
            // Only sizes from 2 up get an array node; size 1 puts the member directly into the
            // struct. With 0 or a negative size no node is built, and the type isn't checked
            // either.
            if (n >= 2) {
                isArray = true;
                direct = memberParent = DDL_NewChild(sn);
                memberParent->Array = 1;
                memberParent->Alignment = align;
                memberParent->BytePos = bytePos;
            }
        } else {
            /* a dynamic array: its count is an unsigned leaf met earlier in this struct */
            tDDLNode* cnt = nullptr;
            // Leaf names contain the whole path, such as "Stream.n", so the arraysize text is
            // searched for within the name. If several unsigned leaves match, the last one counts.
            // Only earlier members are in the list, so the count always precedes its array.
            for (auto& c : sn->Children)
                if (c->Leaf && c->Leaf->Name.find(as) != std::string::npos && isUnsigned(c->Leaf->ElemType))
                    cnt = c.get();
            if (!cnt) {
                LogErrF(EC_Init, "ADTF: Invalid arraysize '%s' within element '%s' of struct '%s'", as,
                        elemName.c_str(), sname.c_str());
                return rv = -1, false;
            }
            dyn = isArray = true;
            // One member is built as a pattern; it goes into the template and is multiplied once
            // the real count is known.
            n = 1;
            direct = memberParent = DDL_NewChild(sn);
            memberParent->Array = 1;
            memberParent->Alignment = align;
            memberParent->BytePos = bytePos;
            memberParent->CountElem = cnt;
        }
        // A struct defined in the file has priority over a base type of the same name.
        mxml_node_t* sub = findNamed(doc, "struct", typeName.c_str());
        const tBaseType* bt = sub ? nullptr : findBaseType(typeName.c_str());
        if (!sub && n > 0) {
            if (!bt) {
                LogErrF(EC_Init, "ADTF: Undefined structure or data type '%s'", typeName.c_str());
                return rv = -1, false;
            }
            if (bt->Type < 0) {
                LogErrF(EC_Init, "ADTF: datatype '%s' is not supported!", typeName.c_str());
                return rv = -1, false;
            }
        }
        uint32_t size = bt ? bt->Size : 0;
        if (bt && n > 0) {
            // A datatypes entry for the type replaces the size from the table; the type code stays
            // as it is there.
            if (mxml_node_t* dt = findNamed(doc, "datatypes", typeName.c_str())) {
                const char* sz = mxmlElementGetAttr(dt, "size");
                int v;
                if (!sz) {
                    LogErrF(EC_Init, "ADTF: datatype '%s' defined in DDL misses attribute 'size'", typeName.c_str());
                    return rv = -1, false;
                }
                if (!readInt(sz, &v) || v < 0) {
                    LogErrF(EC_Init, "ADTF: attribute 'size' of datatype '%s' defined in DDL has invalid value",
                            typeName.c_str());
                    return rv = -1, false;
                }
                size = (uint32_t)v;
            }
        }
        for (int i = 0; i < n; i++) {
            // Cut back on each pass, as the previous member and any recursion below it have
            // lengthened the buffer. For stream "Ego" and element "pos", the member with index 2
            // is named "Ego.pos.2"; a nested struct appends its own members to that.
            nameBuf.resize((size_t)nameLen);
            char suffix[32];
            nameBuf += '.';
            nameBuf += elemName;
            if (isArray) {
                snprintf(suffix, sizeof suffix, ".%d", i);
                nameBuf += suffix;
            }
            if (sub) {
                const int r = ADTF_ParseStruct(typeName.c_str(), doc, memberParent, (int)nameBuf.size());
                if (r < 0)
                    return rv = -1, false;
                if (r == 1)
                    result = 1;
                tDDLNode* node = memberParent->Children.back().get();
                // Members of an array get positions relative to the array: with structs of 12
                // bytes, member 3 lies at 36. The bytepos from the file is kept by the array node.
                node->BytePos = isArray ? (int32_t)(i * DDL_SerializedSize(node)) : bytePos;
                if (!isArray)
                    direct = node;
            } else {
                if (!countNode())
                    return rv = -1, false;
                tDDLNode* leaf = DDL_NewChild(memberParent);
                leaf->Leaf = std::make_unique<tDDLElem>();
                leaf->Leaf->Name = nameBuf;
                leaf->Leaf->Size = size;
                leaf->Leaf->ElemType = (uint32_t)bt->Type;
                // Within an array the members are packed; the alignment from the file applies to
                // the array node as a whole.
                leaf->Alignment = isArray ? 1 : align;
                leaf->BytePos = isArray ? (int32_t)(i * size) : bytePos;
                if (!isArray)
                    direct = leaf;
            }
        }
        // Checked only after the member is built, against the sibling just before it. The search
        // starts at index 1, so the first member has no predecessor and may begin at any position.
        if (direct) {
            tDDLNode* prev = nullptr;
            for (size_t i = 1; i < sn->Children.size(); i++)
                if (sn->Children[i].get() == direct)
                    prev = sn->Children[i - 1].get();
            if (!bytePosOk(direct, prev, dynSeen, elemName.c_str(), sname.c_str()))
                return rv = -1, false;
        }
        if (dyn) {
            dynSeen = true;
            result = 1;
        }
        return true;
    });
    if (rv < 0)
        return -1;
    return dynSeen ? 1 : result;
}

// Builds everything derived from the DDL for one stream. The description has two forms: a stream
// without children names its one struct in its type attribute, while one with children lists
// several structs, each with its own type and bytepos.
int ADTF_ParseStream(mxml_node_t* doc, tADTFStream* s)
{
    s->Tree = DDL_NewRoot();
    // The name buffer, the struct chain and the node counter are shared by the parsing functions
    // and start anew for each stream; element names thus begin with the configured stream name,
    // not with the DDL name.
    nameBuf = s->Name;
    structChain.clear();
    nNodes = 0;
    mxml_node_t* se = findNamed(doc, "stream", s->DDLName);
    if (!se) {
        LogErrF(EC_Init, "ADTF: Can't find definition of '%s' in ddl file", s->DDLName);
        return -1;
    }
    const char* type = mxmlElementGetAttr(se, "type");
    if (!type) {
        LogErrF(EC_Init, "ADTF: Stream '%s' without attribute type", s->DDLName);
        return -1;
    }
    const int nameLen = (int)nameBuf.size();
    bool dyn = false;
    if (!hasChildNodes(se)) {
        const int r = ADTF_ParseStruct(type, doc, s->Tree.get(), nameLen);
        if (r < 0)
            return -1;
        dyn = r == 1;
        s->Tree->Children.back()->BytePos = 0;
    } else {
        int rv = 0;
        bool dynSeen = false;
        forElements(se, [&](mxml_node_t* el) {
            const char* st = mxmlElementGetAttr(el, "type");
            if (!st) {
                LogErrF(EC_Init, "ADTF: Struct tag without type attribute in stream '%s'", s->DDLName);
                return rv = -1, false;
            }
            const std::string stype = st;
            const int r = ADTF_ParseStruct(stype.c_str(), doc, s->Tree.get(), nameLen);
            if (r < 0)
                return rv = -1, false;
            const char* bp = mxmlElementGetAttr(el, "bytepos");
            if (!bp) {
                LogErrF(EC_Init, "ADTF: Struct tag without bytepos attribute in stream '%s'", s->DDLName);
                return rv = -1, false;
            }
            int pos;
            if (!readInt(bp, &pos)) {
                LogErrF(EC_Init, "ADTF: Struct '%s' of stream '%s' has invalid bytepos", stype.c_str(), s->DDLName);
                return rv = -1, false;
            }
            auto& ch = s->Tree->Children;
            tDDLNode* node = ch.back().get();
            // The position can only be checked after the struct is parsed, because the size of the
            // previous struct enters the check.
            node->BytePos = pos;
            tDDLNode* prev = ch.size() > 1 ? ch[ch.size() - 2].get() : nullptr;
            if (!bytePosOk(node, prev, dynSeen, stype.c_str(), s->DDLName))
                return rv = -1, false;
            if (r == 1)
                dyn = dynSeen = true;
            return true;
        });
        if (rv < 0)
            return -1;
    }
    s->Dynamic = dyn ? 1 : 0;
    if (ADTF_CalcFragments(s) < 0)
        return -1;
    // The zeroed buffer makes each count start at 0. A dynamic array still holds its pattern
    // member at this point, so the first resize with count 0 removes it.
    s->Buf.assign(s->MemSize, 0);
    DDL_PlaceLeaves(s->Tree.get(), s->Buf.data());
    s->Elems.clear();
    s->nElem = DDL_CollectLeaves(s->Tree.get(), s->Elems);
    // Has to be copied now, while each dynamic array has its single pattern member; after a resize
    // the array might be empty.
    s->Template = s->Dynamic ? DDL_CopyTree(s->Tree.get()) : nullptr;
    memset(s->FragFlags, 0, sizeof s->FragFlags);
    s->RxTStamp = 0;
    return 0;
}

// Takes over the document and deletes it on success and on failure. After the first stream that
// fails, the remaining ones aren't parsed.
static int readDoc(mxml_node_t* doc)
{
    int rv = 0;
    for (auto* list : {&adtf.InStreams, &adtf.OutStreams}) {
        for (auto& s : *list)
            if (rv == 0 && ADTF_ParseStream(doc, s.get()) < 0)
                rv = -1;
    }
    mxmlDelete(doc);
    return rv;
}

int ADTF_ReadDDLFile(const char* path)
{
    int err = 0;
    FILE* fp = Plat_OpenRegular(path, PLAT_INPUT_FILE_MAX, &err);
    if (!fp) {
        LogWarnF(EC_Init, "ADTF IF: Can't open DDL file '%s': %s", path, Plat_OpenRegularWhy(err));
        return -1;
    }
    /* one top node of our own holds everything read, also several elements side by side */
    mxml_node_t* doc = mxmlNewXML("1.0");
    mxml_node_t* got = doc ? mxmlLoadFile(doc, fp, MXML_NO_CALLBACK) : nullptr;
    fclose(fp);
    if (!got) {
        mxmlDelete(doc);
        LogWarnF(EC_Init, "ADTF IF: Can't read DDL file");
        return -1;
    }
    return readDoc(doc);
}

int ADTF_ReadDDLString(const char* xml)
{
    mxml_node_t* doc = mxmlNewXML("1.0");
    if (!doc || !mxmlLoadString(doc, xml, MXML_NO_CALLBACK)) {
        mxmlDelete(doc);
        LogWarnF(EC_Init, "ADTF IF: Can't read DDL file");
        return -1;
    }
    return readDoc(doc);
}

// Searches like the parameter file: first in the Config directory, then by the name as given.
int ADTF_ReadDDL(void)
{
    const char* name = adtf.DDLFName ? adtf.DDLFName : "";
    std::string cfg = EnvUtils_PathJoin(3, SimCore.Dir.Data, "Config", name);
    char* path = InfoFindFile(cfg.c_str(), 0);
    if (!path)
        path = InfoFindFile(name, 0);
    if (!path) {
        LogWarnF(EC_Init, "ADTF IF: Can't find DDL file '%s'", name);
        return -1;
    }
    const std::string p = path;
    free(path);
    return ADTF_ReadDDLFile(p.c_str());
}

/* ---------------- Fragments ---------------- */

void ADTF_SerializeFragment(unsigned char* payload, const tADTFStream* s, int k)
{
    if (k < 0 || k >= s->nFrag)
        return;
    const uint32_t start = fragStart(s, k), end = start + s->FragSize[k];
    // Clears the gaps that bytepos values leave between elements, so they go out as zeros. The
    // payload must have room for FragSize[k] bytes, at most 64832.
    memset(payload, 0, s->FragSize[k]);
    for (const tDDLElem* e : s->Elems) {
        const uint32_t a = e->SerOff, b = a + e->Size;
        // An element may lie across two fragments: 8 bytes at offset 64828 put their first 4 at
        // the end of fragment 0 and the other 4 at the start of fragment 1.
        if (b > start && a < end) {
            const uint32_t from = std::max(a, start), to = std::min(b, end);
            memcpy(payload + (from - start), e->Data + (from - a), to - from);
        }
        // The elements are sorted by offset, so nothing after this one can belong to the fragment.
        if (b > end)
            break;
    }
}

void ADTF_DeserializeFragment(const unsigned char* payload, uint32_t payloadLen, tADTFStream* s, int k)
{
    // For a dynamic stream nFrag follows the counts received so far, so a fragment beyond the
    // present size is dropped.
    if (k < 0 || k >= s->nFrag)
        return;
    const uint32_t start = fragStart(s, k);
    // A payload shorter than expected fills only the elements it covers; the others keep their
    // previous values.
    const uint32_t end = start + std::min(s->FragSize[k], payloadLen);
    // Offsets in the element list hold for one shape of the tree. A dynamic stream can change
    // shape in the middle of a fragment, so it is walked as a tree instead.
    if (s->Dynamic) {
        tDynWalk w{s, payload, start, end, payloadLen, k};
        dynWalk(w, s->Tree.get(), 0);
        return;
    }
    for (tDDLElem* e : s->Elems) {
        const uint32_t a = e->SerOff, b = a + e->Size;
        if (b > start && a < end) {
            const uint32_t from = std::max(a, start), to = std::min(b, end);
            memcpy(e->Data + (from - a), payload + (from - start), to - from);
        }
        if (b > end)
            break;
    }
}
