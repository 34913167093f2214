/*
 * roadParTxtLayout.h: the slot layout of every object type's text record, shared by the record
 * operations and the conversions.
 */
#ifndef KS_ROAD_FILES_ROADPARTXTLAYOUT_H
#define KS_ROAD_FILES_ROADPARTXTLAYOUT_H

#include "road/files/roadFiles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace roadpartxt {

/* What a slot holds and how it converts. */
enum tSlotKind : uint8_t {
    SK_Dbl, SK_Flt, SK_Int, SK_Str, SK_Raw,
    SK_RST,        /* int, written as a road speed type word in write mode */
    SK_N1,         /* int, "None" / "Standard" */
    SK_N2,         /* int, "None" / "Type1" .. "Type3" */
    SK_N3,         /* int, "Standard" */
    SK_Count,      /* count of the sub-array(s) behind */
    SK_Array,      /* a sub-array */
    SK_Keep,       /* a text the conversion leaves to the caller (a node's own ids) */
    SK_Values,     /* a user-defined marker's values as one text */
    SK_Unused,     /* a slot the parameter record keeps no field for */
};

struct tSlot {
    tSlotKind Kind;
    uint16_t  Off;   /* byte offset of the field in the parameter record */
};

/* Sub-array element kinds. */
enum tSubKind : uint8_t {
    SUB_Strings,   /* count x Per strings; with a parameter field: doubles */
    SUB_Nodes,     /* count node sub-records of 9 strings, through the node-list API */
    SUB_AxisU,     /* mesh axis: count + 1 strings */
    SUB_AxisV,
    SUB_Grid,      /* mesh grid: nu rows of nv strings */
};

struct tSub {
    int8_t   CountSlot;
    int8_t   ArrSlot;
    int8_t   Per;
    tSubKind Kind;
    int16_t  CntOff;   /* parameter record's count (int32) and array pointer; -1 none */
    int16_t  PtrOff;
};

struct tLayout {
    int          Type;
    int          nSlots;
    const tSlot* Slots;   /* NULL: no parameter record to convert yet */
    int          nSubs;
    tSub         Subs[3];
};

/* Most elements a sub-array may have: a larger count is a broken record, not an array. */
constexpr int MaxElems = 1 << 24;

/* The layout of a type; NULL for a type without text record. */
const tLayout* layoutOf(int type);
/* Whether slot k of a layout holds a sub-array, or a count that sizes one (a grid's rows also
 * read the second axis's count, slot 25). */
bool isArraySlot(const tLayout& l, int slot);
bool isCountSlot(const tLayout& l, int slot);
/* Bit k set for each slot k that holds a number (a double, float or int field, or a count). */
uint32_t numberSlots(const tLayout& l);
/* Bit k set for each slot k whose text converts into a field of the parameter record (a number,
 * string, raw text or word). */
uint32_t fieldSlots(const tLayout& l);

/* A parameter record of one type for the length of one conversion: zeroed as roadParamNew
 * makes it, held in place and cleared as roadParamDelete clears it when it goes. get() is NULL
 * for a type without parameter record; ok() is false for a record larger than InPlace (none is:
 * a test holds every type's size to it). */
class tParamHold {
public:
    static constexpr size_t InPlace = 1024;

    tParamHold(tRoad* road, int type) : road_(road), type_(type)
    {
        const int size = roadParamSize(type);
        fits_ = static_cast<size_t>(std::max(size, 0)) <= InPlace;
        if (size <= 0 || !fits_)
            return;
        memset(buf_, 0, static_cast<size_t>(size));
        p_ = buf_;
    }
    ~tParamHold()
    {
        if (p_ != nullptr)
            roadParamClear(road_, type_, p_);
    }
    tParamHold(const tParamHold&) = delete;
    tParamHold& operator=(const tParamHold&) = delete;
    void* get() const { return p_; }
    bool ok() const { return fits_; }

private:
    tRoad* road_;
    int type_;
    void* p_ = nullptr;
    bool fits_ = true;
    alignas(std::max_align_t) unsigned char buf_[InPlace];
};

} // namespace roadpartxt

/* roadParTxtDup with dst's texts made for dst in the read buffer (roadPoolText): dst is the
 * innermost pooled record (tRoadParTxtRec with RoadPooled). */
int roadParTxtDupPooled(const tRoadParTxt* src, tRoadParTxt* dst, int type);

/* roadParTxtToParam with the nodes of a node sub-array into a vector (cleared first; left empty
 * without nodes or when they do not convert), so that a conversion needs no list of its own. */
int roadParTxtToParamNodes(tRoad* road, char*** umNames, tRoadParTxt* parTxt, void* param,
                           std::vector<tRoadNode1DElem>* nodes, int type);
/* The same for a parameter record that holds nothing and is zeroed, as tParamHold makes it:
 * the record is not cleared again first. */
int roadParTxtToZeroedParam(tRoad* road, char*** umNames, tRoadParTxt* parTxt, void* param,
                            std::vector<tRoadNode1DElem>* nodes, int type);

#endif
