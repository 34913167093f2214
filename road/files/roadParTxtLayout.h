/*
 * roadParTxtLayout.h: the slot layout of every object type's text record, shared by the record
 * operations and the conversions.
 */
#ifndef KS_ROAD_FILES_ROADPARTXTLAYOUT_H
#define KS_ROAD_FILES_ROADPARTXTLAYOUT_H

#include <cstdint>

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

} // namespace roadpartxt

#endif
