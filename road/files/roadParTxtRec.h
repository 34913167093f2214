/*
 * A text record that frees itself, for the road-file sections that fill records slot by slot.
 */
#ifndef KS_ROAD_FILES_PARTXTREC_H
#define KS_ROAD_FILES_PARTXTREC_H

#include "road/files/roadFiles.h"

#include <cstdlib>
#include <cstring>

/* A text record of one object type that frees itself; the sections' readers and writers fill it
 * slot by slot. */
class tRoadParTxtRec {
public:
    explicit tRoadParTxtRec(int type) : type_(type) { roadParTxtNew(type, &rec_); }
    ~tRoadParTxtRec() { roadParTxtDelete(&rec_, type_); }
    tRoadParTxtRec(const tRoadParTxtRec&) = delete;
    tRoadParTxtRec& operator=(const tRoadParTxtRec&) = delete;
    tRoadParTxt* get() const { return rec_; }
    explicit operator bool() const { return rec_ != nullptr; }
    const char* text(int k) const { return rec_ != nullptr ? rec_[k].Text : nullptr; }
    /* Takes a malloc'ed text into slot k. */
    void take(int k, char* text)
    {
        free(rec_[k].Text);
        rec_[k].Text = text;
    }
    void set(int k, const char* text) { take(k, text != nullptr ? strdup(text) : nullptr); }
    void clear() { roadParTxtClear(rec_, type_); }

private:
    int type_;
    tRoadParTxt* rec_ = nullptr;
};

#endif
