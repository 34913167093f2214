/*
 * A text record that frees itself, for the road-file sections that fill records slot by slot.
 */
#ifndef KS_ROAD_FILES_PARTXTREC_H
#define KS_ROAD_FILES_PARTXTREC_H

#include "road/files/roadFiles.h"

#include <cstdlib>
#include <cstring>

/* A text record of one object type that frees itself; the sections' readers and writers fill it
 * slot by slot. Its slots are its own (no allocation for the record itself); false for a type
 * without a record. */
class tRoadParTxtRec {
public:
    explicit tRoadParTxtRec(int type)
        : type_(type), valid_(fits(roadParTxtCount(type)))
    {
    }
    ~tRoadParTxtRec() { clear(); }
    tRoadParTxtRec(const tRoadParTxtRec&) = delete;
    tRoadParTxtRec& operator=(const tRoadParTxtRec&) = delete;
    tRoadParTxt* get() { return valid_ ? slots_ : nullptr; }
    const tRoadParTxt* get() const { return valid_ ? slots_ : nullptr; }
    explicit operator bool() const { return valid_; }
    const char* text(int k) const { return valid_ ? slots_[k].Text : nullptr; }
    /* Takes a malloc'ed text into slot k. */
    void take(int k, char* text)
    {
        free(slots_[k].Text);
        slots_[k].Text = text;
    }
    void set(int k, const char* text) { take(k, text != nullptr ? strdup(text) : nullptr); }
    void clear()
    {
        if (valid_)
            roadParTxtClear(slots_, type_);
    }

private:
    static bool fits(int nSlots) { return nSlots >= 0 && nSlots <= ROAD_PARTXT_MAX_SLOTS; }

    int type_;
    bool valid_;
    tRoadParTxt slots_[ROAD_PARTXT_MAX_SLOTS] = {};
};

#endif
