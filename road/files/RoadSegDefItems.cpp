/*
 * Items of the segment-based road description that shape the surface: the bumps Beam, Cone and
 * Wave, the height grid Mesh, CRG surfaces (a bump, or a file piece of the reference line), and
 * the lateral profiles Curbs and Roadside. Each line becomes a text record of its object.
 */
#include "road/files/roadSegDef.h"
#include "road/files/roadParTxtRec.h"
#include "road/files/roadSegDefSlots.h"

#include "road/files/roadFiles.h"
#include "road/files/roadFilesInt.h"
#include "road/geometry/roadLink.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using roadsegdef::num;
using roadsegdef::opt;
using roadsegdef::req;
using roadsegdef::textValue;
using roadsegdef::tStr;
using roadsegdef::warnWrong;

/* Plain mode: the start slot becomes offset plus its value. */
void addOffset(tRoadParTxtRec& r, int slot, double offset)
{
    // A zero offset leaves the slot untouched, so a named value in it keeps its name. Any other
    // offset replaces the text by the plain sum: offset 100 and a start of 5 give 105.
    if (offset != 0 && r.text(slot) != nullptr)
        r.set(slot, num(offset + textValue(r.text(slot))).c_str());
}

/* An optional last word: the texture, or empty. */
std::string trailingWord()
{
    // The word is copied so that the buffer can be freed here in every case. A failed read gives
    // an empty string, for which roadSegDefMaterial adds no material.
    char* w = nullptr;
    std::string out;
    if (roadSegDefWord(&w) == 0 && w != nullptr)
        out = w;
    free(w);
    return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

/* The words of a chunk (separated by blanks); a "$name=value" word gives its value. */
std::vector<std::string> chunkWords(std::string_view c)
{
    // "$h=0.2" gives "0.2", while "h=0.2" and a "$h" without '=' stay whole. Runs of blanks give
    // no empty words.
    std::vector<std::string> out;
    size_t i = 0;
    while (i < c.size()) {
        while (i < c.size() && isBlank(c[i]))
            ++i;
        const size_t b = i;
        while (i < c.size() && !isBlank(c[i]))
            ++i;
        if (i > b) {
            std::string w(c.substr(b, i - b));
            if (w[0] == '$')
                if (const size_t eq = w.find('='); eq != std::string::npos)
                    w = w.substr(eq + 1);
            out.push_back(std::move(w));
        }
    }
    return out;
}

/* The rest of the line split at semicolons; a chunk longer than `maxLen` ends the list. The
 * reading position moves to the line end. A leading separator behind the last word is skipped. */
std::vector<std::string_view> restChunks(size_t maxLen, std::string& hold)
{
    // The returned views point into `hold`, so the caller must keep it alive and unchanged while
    // it uses the chunks. The text is copied before the reading position moves on.
    hold = roadSegDefRest();
    roadSegDefSkipRest();
    std::string_view rest = hold;
    while (!rest.empty() && isBlank(rest.front()))
        rest.remove_prefix(1);
    // Just one separator is dropped here; a second one directly behind it gives an empty first
    // chunk.
    if (!rest.empty() && rest.front() == ';')
        rest.remove_prefix(1);
    std::vector<std::string_view> out;
    // The loop stops once only blanks are left, so a semicolon at the line end adds no empty
    // chunk: " ; 1 2; 3 4;" gives " 1 2" and " 3 4".
    while (!trim(rest).empty()) {
        const size_t semi = rest.find(';');
        std::string_view c = rest.substr(0, semi);
        // The chunks in front of the long one are kept; it and everything behind it are dropped.
        if (c.size() > maxLen)
            break;
        out.push_back(c);
        if (semi == std::string_view::npos)
            break;
        rest.remove_prefix(semi + 1);
    }
    return out;
}

/* "name value" or "name=value" of a chunk when its first word is one of `names`. */
bool optionOf(std::string_view chunk, std::initializer_list<const char*> names, std::string* name,
              std::string* value)
{
    auto sep = [](char c) { return c == ' ' || c == '=' || c == '\t' || c == ';' || c == '\r' ||
                                   c == '\n'; };
    size_t i = 0;
    while (i < chunk.size() && sep(chunk[i]))
        ++i;
    const size_t b = i;
    while (i < chunk.size() && !sep(chunk[i]))
        ++i;
    const std::string_view first = chunk.substr(b, i - b);
    for (const char* n : names) {
        if (first == n) {
            // Blanks and '=' may be mixed, so "uScale = 2" gives "2". The value ends at the next
            // separator and further words of the chunk are ignored. It is empty when nothing
            // follows the name, and the result is still true.
            while (i < chunk.size() && (chunk[i] == ' ' || chunk[i] == '='))
                ++i;
            size_t e = i;
            while (e < chunk.size() && !sep(chunk[e]))
                ++e;
            *name = n;
            *value = std::string(chunk.substr(i, e - i));
            return true;
        }
    }
    return false;
}

// The whole text must be a number: "1.5x" and "" are refused. On refusal *v keeps its value, so
// callers can preset a default.
bool strictDouble(const std::string& s, double* v)
{
    char* end = nullptr;
    const double x = strtod(s.c_str(), &end);
    if (s.empty() || end == s.c_str() || *end != '\0')
        return false;
    *v = x;
    return true;
}

// Same contract as strictDouble, for base 10. The range test comes before the cast because long
// can be wider than int.
bool strictInt(const std::string& s, int* v)
{
    char* end = nullptr;
    const long x = strtol(s.c_str(), &end, 10);
    if (s.empty() || end == s.c_str() || *end != '\0' || x < INT32_MIN || x > INT32_MAX)
        return false;
    *v = static_cast<int>(x);
    return true;
}

// The array has one entry more than `v`, left null by calloc as an end mark. The array and its
// strings are heap copies that pass to the caller.
char** strArray(const std::vector<std::string>& v)
{
    auto** a = static_cast<char**>(calloc(v.size() + 1, sizeof(char*)));
    if (a == nullptr)
        return nullptr;
    for (size_t i = 0; i < v.size(); ++i)
        a[i] = strdup(v[i].c_str());
    return a;
}

/* The file segments of CRG items, waiting for the end of the reading. */
struct tPending {
    // Owned by the list from the moment it is queued; roadSegDefPendingInsert or
    // roadSegDefPendingClear deletes it.
    tRoadParTxt* Rec;
    double s;
};
// One list for the whole process that does not record which road an item belongs to. It has to be
// emptied by inserting or clearing before another road is read, or its segments would end up
// there.
std::vector<tPending> Pending;

} // namespace

void roadSegDefMaterial(tRoad* road, int id, const char* texture, const char* uText, double u,
                        const char* vText, double v)
{
    if (texture == nullptr || texture[0] == '\0')
        return;
    tRoadMaterialParTxt m = {};
    const char* t[ROAD_MATERIAL_PARTXT_N] = {texture, "0", "0", "0", "0", "0",
                                             "0",     "1", "1", "0", "0", "0"};
    // The switch in entry 3 and the scale text in entry 7 change together, as do entries 4 and 8
    // for v. A null text or a zero scale leaves the pair at "0" and "1".
    if (uText != nullptr && u != 0) {
        t[3] = "1";
        t[7] = uText;
    }
    if (vText != nullptr && v != 0) {
        t[4] = "1";
        t[8] = vText;
    }
    // The table mixes literals with pointers of the caller, so the record gets its own heap
    // copies. They are released right after the material is set.
    for (int i = 0; i < ROAD_MATERIAL_PARTXT_N; ++i)
        m.Texts[i] = strdup(t[i]);
    roadSetMaterialParTxt(road, id, 0, &m);
    roadMaterialParTxtClear(&m);
}

void roadSegDefBump(tRoad* road, int type, int parentId, double offset, int nv)
{
    (void)nv;
    tRoadParTxtRec r(type);
    if (r.get() == nullptr)
        return;
    const char* what = type == OT_BumpBeam ? "Beam" : "Cone";
    bool ok = true;
    if (type == OT_BumpBeam) {
        // The slots are listed in the order of the words on the line, so reordering them would
        // assign the wrong values. After the first failure `ok` stops all further reading.
        for (int slot : {0, 1, 4, 5, 6, 7, 8, 9, 10, 15})
            ok = ok && req(r, slot);
    } else {
        for (int slot : {0, 1, 4, 5, 6})
            ok = ok && req(r, slot);
        char* w = nullptr;
        // Slot 8 falls back to the text just read into slot 6, and further down slot 9 to that of
        // slot 7. That is why each optional word is read directly after its partner.
        ok = ok && roadSegDefWordDef(&w, r.text(6)) == 0;
        if (ok)
            r.take(8, w);
        ok = ok && req(r, 7);
        w = nullptr;
        ok = ok && roadSegDefWordDef(&w, r.text(7)) == 0;
        if (ok)
            r.take(9, w);
        ok = ok && req(r, 10);
        // The line of a Cone has no word for this slot, whereas a Beam reads it.
        if (ok)
            r.set(15, "1");
    }
    if (!ok) {
        warnWrong(road, what);
        return;
    }
    r.set(2, "0");
    r.set(3, "0");
    addOffset(r, 0, offset);
    // The object is added before the texture is read, because the material is attached through the
    // new object's id. Without an object the last word stays unread.
    const int id = roadAddObjectParTxtAuto(road, parentId, -1, type, r.get(), -1);
    if (id < 0)
        return;
    const std::string tex = trailingWord();
    roadSegDefMaterial(road, id, tex.c_str(), nullptr, 0, nullptr, 0);
}

namespace {

void wave(tRoad* road, int parentId, double offset, int nv)
{
    tRoadParTxtRec r(OT_BumpWave);
    if (r.get() == nullptr)
        return;
    tRoadSegDefValue start = {}, len = {};
    // The start is read as a value with a name rather than straight into the record, since the
    // offset has to be added without losing the name. The length is read apart because the record
    // stores an end, not a length.
    bool ok = roadSegDefNamedNum(&start, nullptr) == 0;
    for (int slot : {2, 6, 7, 8})
        ok = ok && req(r, slot);
    ok = ok && roadSegDefNamedNum(&len, "0") == 0;
    for (int slot : {9, 10, 11, 13})
        ok = ok && req(r, slot);
    if (ok) {
        // One word of the line serves two slots: 11 also fills 12, and 13 also fills 14.
        r.set(12, r.text(11));
        r.set(14, r.text(13));
        for (int slot : {3, 4, 5})
            r.set(slot, "0");
        // With nv set the start stays as written, otherwise the offset is added. Start 20, length
        // 30 and offset 100 give 120 to 150 in plain mode and 20 to 50 with nv.
        const double s0 = start.Value + (nv ? 0 : offset);
        char* out = nullptr;
        roadNamedValueFormat(0, start.Name, &s0, RVK_Double, &out);
        r.take(0, out);
        // The end is a computed sum, so a name on the length cannot survive. The message quotes
        // the part behind '=' as the value that is kept.
        if (len.Name != nullptr) {
            const char* eq = strchr(len.Text, '=');
            roadMsgAdd(road, -2, ROAD_MSG_WARN, "%s",
                       ("Converting wave bump - unable to keep NamedValue '" + std::string(len.Text) +
                        "' - keep '" + std::string(eq != nullptr ? eq + 1 : len.Text) + "'")
                           .c_str());
        }
        // The end is built from the shifted start, so it must be set after s0 is known.
        r.set(1, num(s0 + len.Value).c_str());
        roadAddObjectParTxtAuto(road, parentId, -1, OT_BumpWave, r.get(), -1);
    } else {
        warnWrong(road, "Wave");
    }
    roadSegDefValueClear(&start);
    roadSegDefValueClear(&len);
}

} // namespace

void roadSegDefMesh(tRoad* road, int parentId, double offset, int nv)
{
    (void)nv;
    tRoadParTxtRec r(OT_BumpMesh);
    if (r.get() == nullptr)
        return;
    bool ok = true;
    for (int slot : {0, 1, 4, 23, 18})
        ok = ok && req(r, slot);
    ok = ok && opt(r, 21);
    if (!ok) {
        warnWrong(road, "Mesh");
        return;
    }
    std::string hold;
    // From here on an incomplete grid drops the item without a warning; the warning above covers
    // the leading words alone.
    const std::vector<std::string_view> chunks = restChunks(512, hold);
    if (chunks.empty())
        return;
    addOffset(r, 0, offset);
    for (int slot : {14, 15, 16, 17})
        r.set(slot, "1");
    r.set(2, "0");
    r.set(3, "0");
    size_t k = 0;
    // Option chunks must come first. The first chunk that is no option ends the loop, and `k` then
    // points at the line of v values.
    for (std::string name, value; k < chunks.size(); ++k) {
        if (!optionOf(chunks[k], {"tType", "uScale", "vScale", "zScale"}, &name, &value))
            break;
        if (name == "tType") {
            int t = 0;
            // A type that is no whole number from 0 to 3 is ignored and slot 17 keeps its "1".
            if (strictInt(value, &t) && t >= 0 && t <= 3)
                r.set(17, std::to_string(t).c_str());
        } else {
            r.set(name == "uScale" ? 15 : name == "vScale" ? 16 : 14, value.c_str());
        }
    }
    if (k >= chunks.size())
        return;
    const std::vector<std::string> vLines = chunkWords(chunks[k]);
    if (vLines.empty() || vLines[0] == "-" || vLines.size() < 2)
        return;
    // The v values are the borders of the columns, so n + 1 of them enclose n heights per row.
    const size_t n = vLines.size() - 1;
    std::vector<std::string> uLines;
    std::vector<std::vector<std::string>> rows;
    bool closed = false;
    // Each row is a u value followed by n heights, and a chunk with a single word is the closing u
    // border. "0 1 2; 0 5 6; 10 7 8; 20" gives v borders 0, 1, 2, u borders 0, 10, 20 and the rows
    // 5 6 and 7 8. Chunks behind the closing one are ignored.
    for (++k; k < chunks.size() && !closed; ++k) {
        std::vector<std::string> w = chunkWords(chunks[k]);
        if (w.empty())
            return;
        uLines.push_back(w[0]);
        if (w.size() == 1) {
            closed = true;
        } else if (w.size() - 1 != n) {
            return;   /* a row lacking heights */
        } else {
            rows.emplace_back(w.begin() + 1, w.end());
        }
    }
    // Without the closing border the last row would have no end, so the grid is dropped.
    if (!closed || rows.empty())
        return;
    const size_t m = rows.size();
    // The counts must match the arrays below: slot 27 holds n + 1 texts, slot 26 holds m + 1, and
    // slot 28 has m rows of n heights.
    r.set(25, std::to_string(n).c_str());
    r.set(24, std::to_string(m).c_str());
    r.get()[27].Arr = strArray(vLines);
    r.get()[26].Arr = strArray(uLines);
    r.get()[28].Rows = static_cast<char***>(calloc(m, sizeof(char**)));
    if (r.get()[26].Arr == nullptr || r.get()[27].Arr == nullptr || r.get()[28].Rows == nullptr)
        return;
    for (size_t i = 0; i < m; ++i)
        r.get()[28].Rows[i] = strArray(rows[i]);
    roadAddObjectParTxtAuto(road, parentId, -1, OT_BumpMesh, r.get(), -1);
}

void roadSegDefCRG(tRoad* road, int parentId, double offset, int nv)
{
    tRoadSegDefValue start = {};
    tRoadSegDefValue ramp[2] = {};
    // Every way out behind the reading has to call this, as the values own their texts.
    auto clear = [&] {
        roadSegDefValueClear(&start);
        for (tRoadSegDefValue& x : ramp)
            roadSegDefValueClear(&x);
    };
    /* t, a (u scale), b (v scale), c (z scale); a, b and c may be "-". */
    std::string t, abc[3], fname;
    double mode = 0;
    bool ok = roadSegDefNamedNum(&start, "0") == 0;
    char* w = nullptr;
    ok = ok && roadSegDefWord(&w) == 0;
    if (ok)
        t = w;
    free(w);
    // A result above zero means that no value was given: the string stays empty and later becomes
    // a null slot. A negative result is an error and also stops the words behind it from being
    // read.
    for (std::string& x : abc) {
        w = nullptr;
        const int rc = ok ? roadSegDefWord(&w) : -1;
        ok = rc >= 0;
        if (rc == 0)
            x = w;
        free(w);
    }
    ok = ok && roadSegDefNum(&mode) == 0;
    w = nullptr;
    ok = ok && roadSegDefWord(&w) == 0 && w[0] != '\0';
    if (ok)
        fname = w;
    free(w);
    const std::string texture = ok ? trailingWord() : std::string();
    std::string rampText[4];
    std::string angle = "0", imgX = "0", imgY = "0";
    int tType = 1;
    // The ramps and options are read only behind a texture word. Without one, the ramps stay empty
    // and the presets above apply.
    if (ok && !texture.empty()) {
        ok = roadSegDefNamedNum(&ramp[0], "0") == 0 && roadSegDefNamedNum(&ramp[1], "0") == 0;
        if (ok) {
            // The order is U0, U1, V0, V1. The two ramp values of the line serve both directions
            // until an option replaces a single entry.
            rampText[0] = rampText[2] = ramp[0].Text;
            rampText[1] = rampText[3] = ramp[1].Text;
        }
        while (ok) {
            w = nullptr;
            // Only a negative result ends the loop; an empty word or one without '=' is skipped.
            if (roadSegDefWord(&w) < 0) {
                free(w);
                break;
            }
            const std::string o = w != nullptr ? w : "";
            free(w);
            const size_t eq = o.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string name = o.substr(0, eq), val = o.substr(eq + 1);
            double d = 0;
            if (name == "imgX" || name == "imgY" || name == "angle") {
                // A value that is not fully numeric leaves the preset in place.
                if (strictDouble(val, &d))
                    (name == "imgX" ? imgX : name == "imgY" ? imgY : angle) = num(d);
            } else if (name == "tType") {
                strictInt(val, &tType);
            } else if (name == "rampU0" || name == "rampU1" || name == "rampV0" ||
                       name == "rampV1") {
                // The index follows from the letters of the name: "rampV1" gives 2 + 1 = 3,
                // "rampU0" gives 0.
                const int i = (name[4] == 'V' ? 2 : 0) + (name[5] == '1' ? 1 : 0);
                rampText[i] = val;
            }
            /* uOff, uLen, reverse, uDir and imgA are accepted and not used. */
        }
    }
    if (!ok) {
        warnWrong(road, "CRG");
        clear();
        return;
    }
    const double s0 = start.Value + (nv ? 0 : offset);
    auto orNull = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
    // A nonzero mode makes the surface a bump on the parent object, added at once. Mode 0 makes it
    // a segment of the reference line, which is queued.
    if (mode != 0) {
        tRoadParTxtRec r(OT_BumpMesh);
        if (r.get() != nullptr) {
            // The original text is used when nothing has to be added, which keeps a name;
            // otherwise the slot gets the plain sum.
            if (nv || offset == 0)
                r.set(0, start.Text);
            else
                r.set(0, num(s0).c_str());
            r.set(1, t.c_str());
            r.set(2, "0");
            r.set(3, "0");
            r.set(4, angle.c_str());
            r.set(5, fname.c_str());
            for (int i = 0; i < 4; ++i)
                r.set(6 + i, orNull(rampText[i]));
            for (int i = 10; i <= 13; ++i)
                r.set(i, "1");
            r.set(14, orNull(abc[2]));
            r.set(15, orNull(abc[0]));
            r.set(16, orNull(abc[1]));
            r.set(17, std::to_string(tType).c_str());
            r.set(19, imgX.c_str());
            r.set(20, imgY.c_str());
            r.set(23, "0");
            const int id = roadAddObjectParTxtAuto(road, parentId, -1, OT_BumpMesh, r.get(), -1);
            if (id >= 0)
                roadSegDefMaterial(road, id, texture.c_str(), nullptr, 0, nullptr, 0);
        }
        clear();
        return;
    }
    // The segment's position is queued as a plain number, so there is no place for a name.
    if (start.Name != nullptr)
        roadMsgAdd(road, -2, ROAD_MSG_WARN,
                   "Converting CRG to segment - unable to keep NamedValue '%s'", start.Text);
    // A raw record is used instead of tRoadParTxtRec because it must outlive this function; the
    // list takes it over.
    tRoadParTxt* rec = nullptr;
    if (roadParTxtNew(OT_Segment, &rec) != 0 || rec == nullptr) {
        clear();
        return;
    }
    auto put = [&](int slot, const char* text) {
        rec[slot].Text = text != nullptr ? strdup(text) : nullptr;
    };
    put(0, "7");
    for (int i = 1; i <= 5; ++i)
        put(i, "0");
    // The z scale goes into two slots, here and in 18, so both must be changed together.
    put(6, orNull(abc[2]));
    put(7, "1");
    put(8, "1");
    put(9, fname.c_str());
    put(10, orNull(texture));
    put(11, imgX.c_str());
    put(12, imgY.c_str());
    for (int i = 0; i < 4; ++i)
        put(13 + i, orNull(rampText[i]));
    put(17, t.c_str());
    put(18, orNull(abc[2]));
    put(19, orNull(abc[0]));
    put(20, orNull(abc[1]));
    for (int i = 21; i <= 24; ++i)
        put(i, "1");
    put(25, std::to_string(tType).c_str());
    put(26, "0");
    put(27, "32");
    Pending.push_back({rec, offset + start.Value});
    clear();
}

// On success both texts are heap copies that the caller must free. On failure the result is -1 and
// both stay null.
int roadSegDefStartLen(tRoad* road, const char* objWord, int nv, double offset, char** sStart,
                       char** sEnd, int* endRef, int* toEnd)
{
    *sStart = *sEnd = nullptr;
    *endRef = 0;
    *toEnd = 0;
    tRoadSegDefValue start = {}, len = {};
    if (roadSegDefNamedNum(&start, "0") != 0 || roadSegDefNamedNum(&len, "0") != 0) {
        roadSegDefValueClear(&start);
        roadSegDefValueClear(&len);
        return -1;
    }
    // The end is written as a sum, so a named length loses its name. If the start keeps its name,
    // the two no longer move together, hence the additional message.
    if (nv && len.Name != nullptr) {
        if (start.Name != nullptr)
            roadMsgAdd(road, -2, ROAD_MSG_WARN,
                       "Converting start coordinate of %s - using NamedValue '%s' might fail",
                       objWord, start.Text);
        roadMsgAdd(road, -2, ROAD_MSG_WARN,
                   "Converting length of %s - unable to keep NamedValue '%s' - keep %f", objWord,
                   len.Text, len.Value);
    }
    const double s0 = start.Value + (nv ? 0 : offset);
    *sStart = strdup(nv || offset == 0 ? start.Text : num(s0).c_str());
    // A negative length is a code, not a distance: the end becomes "0" with endRef set, and
    // exactly -2 also sets toEnd. Otherwise start 20, length 30 and offset 100 give "120" and
    // "150" in plain mode.
    if (len.Value < 0) {
        *sEnd = strdup("0");
        *endRef = 1;
        *toEnd = len.Value == -2 ? 1 : 0;
    } else {
        *sEnd = strdup(num(s0 + len.Value).c_str());
    }
    roadSegDefValueClear(&start);
    roadSegDefValueClear(&len);
    return 0;
}

void roadSegDefLatProfile(tRoad* road, int parentId, double offset, int nv, int curb)
{
    const char* what = curb ? "Curb" : "Roadside";
    char *s0 = nullptr, *s1 = nullptr;
    int endRef = 0, toEnd = 0;
    if (roadSegDefStartLen(road, "lateral profile bump", nv, offset, &s0, &s1, &endRef, &toEnd) !=
        0) {
        warnWrong(road, what);
        return;
    }
    // The wrappers take over the heap texts, so the returns below need no free. `sideW` is still
    // read at the end, so `side` must live as long as the function.
    tStr start(s0), end(s1);
    char* sideW = nullptr;
    const int rcSide = roadSegDefWord(&sideW);
    const tStr side(sideW);
    if (rcSide != 0) {
        warnWrong(road, what);
        return;
    }
    // The length test is needed as well, because strchr also finds the terminating zero of an
    // empty word.
    if (strlen(sideW) != 1 || strchr("lrb", sideW[0]) == nullptr)
        return;
    tRoadParTxtRec r(OT_BumpLatProfile);
    if (r.get() == nullptr)
        return;
    r.set(0, start.get());
    r.set(1, end.get());
    r.set(2, "0");
    r.set(3, "0");
    r.set(4, std::to_string(endRef).c_str());
    tRoadSegDefValue h = {}, d1 = {}, d2 = {}, uScale = {};
    auto clear = [&] {
        for (tRoadSegDefValue* v : {&h, &d1, &d2, &uScale})
            roadSegDefValueClear(v);
    };
    bool ok = true;
    if (curb) {
        // The reading order is the order on the line: a curb has its height, two widths and slots
        // 12 and 13, a roadside has slot 12 and a texture scale.
        ok = roadSegDefNamedNum(&h, nullptr) == 0 && roadSegDefNamedNum(&d1, nullptr) == 0 &&
             roadSegDefNamedNum(&d2, nullptr) == 0 && req(r, 12) && req(r, 13);
    } else {
        ok = req(r, 12) && roadSegDefNamedNum(&uScale, "1.0") == 0;
        // A zero scale would make roadSegDefMaterial leave out the u entry, so it becomes 1. The
        // text is rebuilt with the name so that it matches the number.
        if (ok && uScale.Value == 0) {
            uScale.Value = 1;
            char* out = nullptr;
            roadNamedValueFormat(0, uScale.Name, &uScale.Value, RVK_Double, &out);
            free(uScale.Text);
            uScale.Text = out;
        }
    }
    if (!ok) {
        warnWrong(road, what);
        clear();
        return;
    }
    /* The texture is a word of the options' first chunk that is no option. */
    std::string hold;
    std::vector<std::string_view> chunks = restChunks(256, hold);
    const std::initializer_list<const char*> names = {"latTType", "lonOnTType", "lonOffTType",
                                                      "lonOnRamp", "lonOffRamp"};
    std::string texture, name, value;
    // restChunks has already dropped a leading semicolon, so `hold` is checked for it: "; x" means
    // that no texture was given.
    if (!chunks.empty() && !optionOf(chunks[0], names, &name, &value) &&
        hold.find_first_not_of(" \t\r\n") != std::string::npos &&
        hold[hold.find_first_not_of(" \t\r\n")] != ';') {
        const std::vector<std::string> w = chunkWords(chunks[0]);
        // A chunk of two or more words is the first width and height pair of a roadside, not a
        // texture. A texture is removed from the list so that the options start at index 0.
        if (w.size() == 1) {
            texture = w[0];
            chunks.erase(chunks.begin());
        }
    }
    r.set(7, "1");
    r.set(10, "2");
    r.set(11, "2");
    r.set(8, "0");
    r.set(9, "0");
    size_t k = 0;
    // Stops at the first chunk that is no option. For a roadside the profile points start there; a
    // curb does not look at the rest.
    for (; k < chunks.size() && optionOf(chunks[k], names, &name, &value); ++k) {
        const int slot = name == "latTType"    ? 7
                         : name == "lonOnTType" ? 10
                         : name == "lonOffTType" ? 11
                         : name == "lonOnRamp"   ? 8
                                                 : 9;
        r.set(slot, value.c_str());
    }
    std::vector<std::string> widths, heights;
    if (curb) {
        // A curb is a profile of two points with the same height at its two widths.
        widths = {d1.Text, d2.Text};
        heights = {h.Text, h.Text};
    } else {
        if (k >= chunks.size()) {
            clear();
            return;
        }
        for (; k < chunks.size(); ++k) {
            const std::vector<std::string> w = chunkWords(chunks[k]);
            // "0.5 0.1 1 0.2" gives the widths 0.5 and 1 with the heights 0.1 and 0.2. Points may
            // be spread over several chunks, but a pair must not be split between two.
            if (w.size() < 2 || w.size() % 2 != 0) {
                clear();
                return;   /* a width without its height */
            }
            for (size_t i = 0; i < w.size(); i += 2) {
                widths.push_back(w[i]);
                heights.push_back(w[i + 1]);
            }
        }
    }
    // The count applies to both arrays, so widths and heights must have equal length.
    r.set(16, std::to_string(widths.size()).c_str());
    r.get()[17].Arr = strArray(heights);
    r.get()[18].Arr = strArray(widths);
    const char* uText = curb ? "1" : uScale.Text;
    const double u = curb ? 1 : uScale.Value;
    // 'l' excludes the second side and 'r' the first, so 'b' gives both.
    const bool sides[2] = {sideW[0] != 'r', sideW[0] != 'l'};
    for (int s = 0; s < 2; ++s) {
        if (!sides[s])
            continue;
        // The same record is added once per side with only slots 5 and 6 changed, so everything
        // else must be filled in before the loop. Each side becomes an object with its own
        // material.
        r.set(5, s == 0 ? "1" : "-1");
        r.set(6, s == 0 ? "0" : "1");
        const int id = roadAddObjectParTxtAuto(road, parentId, -1, OT_BumpLatProfile, r.get(), -1);
        if (id >= 0)
            roadSegDefMaterial(road, id, texture.c_str(), uText, u, nullptr, 0);
    }
    clear();
}

// Expects the reading position directly behind `word`, since the item functions read on from
// there. A word that matches no item does nothing.
void roadSegDefItem(tRoad* road, const char* word, int parentId, double offset, int nv)
{
    const std::string_view w = word;
    if (w == "Beam")
        roadSegDefBump(road, OT_BumpBeam, parentId, offset, nv);
    else if (w == "Cone")
        roadSegDefBump(road, OT_BumpCone, parentId, offset, nv);
    else if (w == "Wave")
        wave(road, parentId, offset, nv);
    else if (w == "Mesh")
        roadSegDefMesh(road, parentId, offset, nv);
    else if (w == "CRG")
        roadSegDefCRG(road, parentId, offset, nv);
    else if (w == "Curbs" || w == "Roadside")
        roadSegDefLatProfile(road, parentId, offset, nv, w == "Curbs");
}

int roadSegDefPendingInsert(tRoad* road)
{
    int rc = 0;
    for (tPending& p : Pending) {
        // After the first failure no further segment is inserted, but the loop goes on so that
        // every record is still deleted. Segments go in in the order in which they were queued.
        if (rc == 0 && roadLinkAddSegment(road, 0, p.Rec, p.s) < 0)
            rc = -1;
        roadParTxtDelete(&p.Rec, OT_Segment);
    }
    Pending.clear();
    return rc;
}

int roadSegDefPendingCount(void) { return static_cast<int>(Pending.size()); }

// Drops the queued segments without inserting them, for a reading whose result is not wanted.
void roadSegDefPendingClear(void)
{
    for (tPending& p : Pending)
        roadParTxtDelete(&p.Rec, OT_Segment);
    Pending.clear();
}
