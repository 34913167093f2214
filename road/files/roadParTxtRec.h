/*
 * A text record that frees itself, for the road-file sections that fill records slot by slot.
 */
#ifndef KS_ROAD_FILES_PARTXTREC_H
#define KS_ROAD_FILES_PARTXTREC_H

#include "road/files/roadFiles.h"

#include <cstdlib>
#include <cstring>

/* Asks a record to take its texts from the thread's read buffer (roadPoolOpen). */
struct tRoadPooled {};
inline constexpr tRoadPooled RoadPooled{};

/* A text record of one object type that frees itself; the sections' readers and writers fill it
 * slot by slot. Its slots are its own (no allocation for the record itself); false for a type
 * without a record. A pooled record is a local of its reader: it opens a scope of the read
 * buffer, and its texts come from there. */
class tRoadParTxtRec {
public:
    explicit tRoadParTxtRec(int type)
        : type_(type), valid_(fits(roadParTxtCount(type)))
    {
    }
    tRoadParTxtRec(int type, tRoadPooled) : tRoadParTxtRec(type)
    {
        pooled_ = true;
        roadPoolOpen(&scope_, slots_);
    }
    ~tRoadParTxtRec()
    {
        clear();
        if (pooled_)
            roadPoolClose(&scope_, slots_);
    }
    tRoadParTxtRec(const tRoadParTxtRec&) = delete;
    tRoadParTxtRec& operator=(const tRoadParTxtRec&) = delete;
    tRoadParTxt* get() { return valid_ ? slots_ : nullptr; }
    const tRoadParTxt* get() const { return valid_ ? slots_ : nullptr; }
    explicit operator bool() const { return valid_; }
    const char* text(int k) const { return valid_ ? slots_[k].Text : nullptr; }
    /* Takes a text into slot k: malloc'ed, or made for this record (text(), roadPoolText). */
    void take(int k, char* text)
    {
        roadTextFree(slots_[k].Text);
        slots_[k].Text = text;
    }
    void set(int k, const char* text)
    {
        take(k, text != nullptr ? roadPoolText(slots_, text, strlen(text)) : nullptr);
    }
    void clear()
    {
        if (valid_)
            roadParTxtClear(slots_, type_);
        if (pooled_)
            roadPoolRelease(&scope_, slots_);
    }

private:
    static bool fits(int nSlots) { return nSlots >= 0 && nSlots <= ROAD_PARTXT_MAX_SLOTS; }

    int type_;
    bool valid_;
    bool pooled_ = false;
    tRoadPoolScope scope_ = {};
    tRoadParTxt slots_[ROAD_PARTXT_MAX_SLOTS] = {};
};

#endif
