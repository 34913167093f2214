/*
 * Traffic furniture items of the segment-based road description: traffic signs and lights on
 * mounts, traffic barriers and road markings, one object per lane word of the item's lane list.
 *
 * Each reader takes the rest of the current line behind its kind word. Wrong parameters give one
 * warning and leave the item out; objects already added for earlier lane words stay.
 */
#include "road/files/roadSegDef.h"
#include "road/files/roadParTxtRec.h"
#include "road/files/roadSegDefSlots.h"

#include "road/core/roadSensObj.h"
#include "road/files/roadFiles.h"
#include "road/files/roadFilesInt.h"
#include "road/files/roadRename.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace {

using roadsegdef::named;
using roadsegdef::num;
using roadsegdef::warnWrong;

constexpr double Eps = 1e-9;

/* A value read with its NamedValue, freed with the reader's clear. */
struct tVal {
    tRoadSegDefValue v = {};
    tVal() = default;
    ~tVal() { roadSegDefValueClear(&v); }
    tVal(const tVal&) = delete;
    tVal& operator=(const tVal&) = delete;
    const char* name() const { return v.Name; }
    const char* text() const { return v.Text != nullptr ? v.Text : ""; }
    double value() const { return v.Value; }
};

/* A string value with its NamedValue: the value part and whether a name was given. */
std::string stringValue(const std::string& word, bool* hasName)
{
    std::string copy = word;
    char* name = nullptr;
    char* value = nullptr;
    roadNamedValueParse(copy.data(), &name, &value, RVK_String, nullptr);
    *hasName = name != nullptr;
    std::string out = value != nullptr ? value : word;
    free(name);
    free(value);
    return out;
}

/* The type word and the visibility flag of a barrier or marking: neither can keep a NamedValue
 * (the type is looked up by its text, the flag is stored inverted), so each name given warns
 * with its own text. The type's text, and the record's slot 13 set from the flag. */
std::string typeAndVisibility(tRoad* road, tRoadParTxtRec& r, const std::string& typeWord,
                              const char* typeMsg, const tVal& vis, const char* visMsg)
{
    bool typeNamed = false;
    std::string type = stringValue(typeWord, &typeNamed);
    if (typeNamed)
        roadMsgAdd(road, -2, ROAD_MSG_WARN, typeMsg, typeWord.c_str());
    if (vis.name() != nullptr)
        roadMsgAdd(road, -2, ROAD_MSG_WARN, visMsg, vis.text());
    r.set(13, std::fabs(vis.value()) >= 1 ? "0" : "1");   /* as an integer: not 0 */
    return type;
}

/* The number of a text with its NamedValue (0 when it is none). */
double textNumber(const std::string& text)
{
    std::string copy = text;
    double v = 0;
    if (roadNamedValueParse(copy.data(), nullptr, &v, RVK_Double, nullptr) != 0)
        return 0;
    return v;
}

bool namedNum(tVal& x, const char* def) { return roadSegDefNamedNum(&x.v, def) == 0; }

/* A required word ("- " does not count). */
bool reqWord(std::string* out)
{
    char* w = nullptr;
    const int rc = roadSegDefWord(&w);
    const roadsegdef::tStr hold(w);
    if (rc != 0 || w == nullptr)
        return false;
    *out = w;
    return true;
}

/* A word with a default for "- " and an empty word; fails once the line has ended. */
bool defWord(std::string* out, const char* def)
{
    char* w = nullptr;
    const int rc = roadSegDefWordDef(&w, def);
    const roadsegdef::tStr hold(w);
    if (rc != 0 || w == nullptr)
        return false;
    *out = w;
    return true;
}

/* A word that may be "- " (given: false); fails only when the line has ended. */
bool optWord(std::string* out, bool* given)
{
    char* w = nullptr;
    const int rc = roadSegDefWord(&w);
    const roadsegdef::tStr hold(w);
    if (rc < 0)
        return false;
    *given = rc == 0 && w != nullptr && w[0] != '\0';
    *out = *given ? w : "";
    return true;
}

/* A number stored as a small integer: its lowest 8 bits, signed. */
int numByte()
{
    double v = 0;
    roadSegDefNumDef(&v, 0);
    const double t = std::trunc(v);
    const long long x = std::isfinite(t) && std::fabs(t) < 9e18 ? static_cast<long long>(t) : 0;
    return static_cast<signed char>(static_cast<unsigned char>(x & 0xff));
}

/* Moves the shared reading position n characters on: the rest behind them becomes the line. */
void advanceBy(size_t n)
{
    const std::string rest(roadSegDefRest() + n);
    roadSegDefSetLine(rest.c_str());
}

/* The options behind an item's words: names separated by blanks, equals signs, tabs, semicolons
 * and line ends; a value is the next word after blanks and equals signs. */
class tOptions {
public:
    tOptions() : s_(roadSegDefRest()) { roadSegDefSkipRest(); }

    static bool sep(char c)
    {
        return c == ' ' || c == '=' || c == '\t' || c == ';' || c == '\r' || c == '\n';
    }
    /* The next name; false at the end. *at: where it begins. */
    bool next(std::string* word, size_t* at)
    {
        while (pos_ < s_.size() && sep(s_[pos_]))
            ++pos_;
        if (pos_ >= s_.size())
            return false;
        *at = pos_;
        while (pos_ < s_.size() && !sep(s_[pos_]))
            ++pos_;
        *word = s_.substr(*at, pos_ - *at);
        return true;
    }
    std::string value()
    {
        skipValueSep();
        const size_t b = pos_;
        while (pos_ < s_.size() && !sep(s_[pos_]))
            ++pos_;
        return s_.substr(b, pos_ - b);
    }
    /* Everything behind the name (after blanks and equals signs); ends the options. */
    std::string rest()
    {
        skipValueSep();
        std::string r = s_.substr(pos_);
        pos_ = s_.size();
        return r;
    }
    /* From `at` to the line end; ends the options. */
    std::string_view from(size_t at)
    {
        pos_ = s_.size();
        return std::string_view(s_).substr(at);
    }

private:
    void skipValueSep()
    {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '='))
            ++pos_;
    }
    std::string s_;
    size_t pos_ = 0;
};

/* A point list: pairs of number texts from `text` to the line end, (0, 0) first, repeated pairs
 * dropped. The pair count. */
int roadSegDefPointList(std::string_view text, std::vector<std::string>* out)
{
    out->clear();
    std::vector<std::string> words;
    size_t i = 0;
    auto sep = [](char c) {
        return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '\r' || c == '\n';
    };
    while (i < text.size()) {
        while (i < text.size() && sep(text[i]))
            ++i;
        const size_t b = i;
        while (i < text.size() && !sep(text[i]))
            ++i;
        if (i > b)
            words.emplace_back(text.substr(b, i - b));
    }
    double last[2] = {0, 0};
    bool first = true;
    for (size_t k = 0; k + 1 < words.size(); k += 2) {
        const double p[2] = {textNumber(words[k]), textNumber(words[k + 1])};
        const bool zero = std::fabs(p[0]) < Eps && std::fabs(p[1]) < Eps;
        if (first && !zero) {
            out->push_back("0");
            out->push_back("0");
        } else if (!first && std::fabs(p[0] - last[0]) < Eps && std::fabs(p[1] - last[1]) < Eps) {
            continue;
        }
        first = false;
        out->push_back(words[k]);
        out->push_back(words[k + 1]);
        last[0] = p[0];
        last[1] = p[1];
    }
    return static_cast<int>(out->size() / 2);
}

/* An option's value into a slot; an option without value changes nothing. */
void setOption(tRoadParTxtRec& r, int slot, const std::string& value)
{
    if (!value.empty())
        r.set(slot, value.c_str());
}

/* The pairs into a count slot and the array slot behind it. */
bool setPairs(tRoadParTxtRec& r, int countSlot, const std::vector<std::string>& pairs)
{
    auto** a = static_cast<char**>(calloc(pairs.size() + 1, sizeof(char*)));
    if (a == nullptr)
        return false;
    for (size_t i = 0; i < pairs.size(); ++i)
        a[i] = strdup(pairs[i].c_str());
    r.set(countSlot, std::to_string(pairs.size() / 2).c_str());
    r.get()[countSlot + 1].Arr = a;
    return true;
}

/* A texture with its u- and v-scale texts (empty: not given). */
struct tTexture {
    std::string File;
    std::string UText, VText;
    double U = 0, V = 0;
};

/* "u:v" into the scales of a texture; false without a colon. */
bool scalesFrom(const std::string& value, tTexture* t)
{
    const size_t colon = value.find(':');
    if (colon == std::string::npos)
        return false;
    t->UText = value.substr(0, colon);
    t->VText = value.substr(colon + 1);
    t->U = textNumber(t->UText);
    t->V = textNumber(t->VText);
    return true;
}

/* The texture as material `which` of the object (nothing for an empty file). */
void setMaterial(tRoad* road, int id, int which, const tTexture& t)
{
    if (t.File.empty())
        return;
    const bool u = !t.UText.empty() && t.U != 0, v = !t.VText.empty() && t.V != 0;
    const char* texts[ROAD_MATERIAL_PARTXT_N] = {t.File.c_str(),
                                                 "0",
                                                 "0",
                                                 u ? "1" : "0",
                                                 v ? "1" : "0",
                                                 "0",
                                                 "0",
                                                 u ? t.UText.c_str() : "1",
                                                 v ? t.VText.c_str() : "1",
                                                 "0",
                                                 "0",
                                                 "0"};
    tRoadMaterialParTxt m = {};
    for (int i = 0; i < ROAD_MATERIAL_PARTXT_N; ++i)
        m.Texts[i] = strdup(texts[i]);
    roadSetMaterialParTxt(road, id, which, &m);
    roadMaterialParTxtClear(&m);
}

/* The lane words of a list (separated by commas). */
std::vector<std::string> laneWords(const std::string& list)
{
    std::vector<std::string> out;
    size_t b = 0;
    while (b <= list.size()) {
        size_t e = list.find(',', b);
        if (e == std::string::npos)
            e = list.size();
        if (e > b)
            out.push_back(list.substr(b, e - b));
        b = e + 1;
    }
    return out;
}

/* Barriers and markings: "b" both road edges, "C" the centre (one object when t is 0, else one
 * per side of it). */
std::vector<std::string> lineLaneWords(const std::string& list, double t)
{
    if (list == "b")
        return {"l", "r"};
    if (list == "C")
        return std::fabs(t) < Eps ? std::vector<std::string>{"c"}
                                  : std::vector<std::string>{"cl", "cr"};
    return laneWords(list);
}

/* What a sign or light on a mount gets from the mount as added: its lateral slot text and the
 * heading on it. */
/* Start and length of a furniture item as texts, with the end reference and the to-the-end
 * flag; "<what> ignored: wrong parameters" when they cannot be read. */
struct tStartLen {
    roadsegdef::tStr start, end;
    int endRef = 0, toEnd = 0;
};
bool startLen(tRoad* road, const char* objWord, const char* what, int nv, double offset,
              tStartLen* sl)
{
    char *s0 = nullptr, *s1 = nullptr;
    const int rc =
        roadSegDefStartLen(road, objWord, nv, offset, &s0, &s1, &sl->endRef, &sl->toEnd);
    sl->start.reset(s0);
    sl->end.reset(s1);
    if (rc != 0)
        warnWrong(road, what);
    return rc == 0;
}

struct tOnMount {
    std::string Lateral;
    std::string Heading;
};

tOnMount onMount(tRoad* road, int mountId, int code, const std::string& tText, double h)
{
    int type = 0;
    const auto* m = static_cast<const tRoadMount*>(roadObjGetData(road, mountId, &type));
    const int kind = m != nullptr && type == OT_Mount ? m->P.kind : 0;
    const double mountDeg = m != nullptr && type == OT_Mount
                                ? m->Heading * (180.0 / std::numbers::pi)
                                : 0;
    const bool edge = code == -1 || code == 1;
    tOnMount out;
    out.Lateral = edge || code == 0 || (kind >= 0 && kind <= 3) || kind == 5 ? "0" : tText;
    out.Heading = (kind == 6 || kind == 7) && !edge ? "0" : num(std::fmod(h - mountDeg, 360.0) + 0.0);
    return out;
}

/* The offset of one lane word: t, with its sign changed when `flip`; a name is kept and warned
 * about with `warning` (a format taking the value text). */
std::string laneOffset(tRoad* road, const tVal& t, bool flip, const char* warning)
{
    if (!flip)
        return named(t.name(), t.value());
    if (t.name() != nullptr)
        roadMsgAdd(road, -2, ROAD_MSG_WARN, warning, t.text());
    return named(t.name(), -t.value());
}

constexpr const char* SignFlipped = "Converting traffic sign - NamedValue '%s' for lateral offset "
                                    "of mount changed sign - please check your test series";
constexpr const char* LightFlipped = "Converting traffic light - NamedValue '%s' for lateral "
                                     "offset of mount changed sign - please check your test series";
constexpr const char* BarrierFlipped = "Converting traffic barrier - NamedValue '%s' for lateral "
                                       "offset changed sign - please check your test series";
constexpr const char* MarkingFlipped = "Converting road marking - NamedValue '%s' for lateral "
                                       "offset changed sign - please check your test series";

/* A sign or light hung on a mount: its record, type and the slots of its lane code, lateral
 * position and heading on the mount, and the warning of a mirrored NamedValue offset. */
struct tMountedItem {
    tRoadParTxtRec* rec;
    int type;
    int laneSlot, lateralSlot, headingSlot;
    const char* flipped;
};

/* One mount with its item per lane word of the list (no list: the right edge); the offset is
 * mirrored for the right edge. Stops at the first object that cannot be added. */
void mountPerLane(tRoad* road, int parentId, const char* start, tRoadParTxtRec& mount,
                  const tMountedItem& item, const std::string& lanes, const tVal& t, const tVal& h)
{
    mount.set(0, start);
    mount.set(7, "0");
    mount.set(6, h.text());
    mount.set(2, "-1");
    mount.set(3, "-1");
    std::vector<std::string> list = laneWords(lanes);
    if (list.empty())
        list.emplace_back("r");
    for (const std::string& lw : list) {
        const int code = roadSegDefLaneCode(lw.c_str());
        if (code == -99)
            continue;
        mount.set(1, laneOffset(road, t, code == -1, item.flipped).c_str());
        mount.set(8, std::to_string(code).c_str());
        const int mountId = roadAddObjectParTxtAuto(road, parentId, -1, OT_Mount, mount.get(), -1);
        if (mountId < 0)
            break;
        const tOnMount on = onMount(road, mountId, code, t.text(), h.value());
        item.rec->set(item.laneSlot, std::to_string(code).c_str());
        item.rec->set(item.lateralSlot, on.Lateral.c_str());
        item.rec->set(item.headingSlot, on.Heading.c_str());
        if (roadAddObjectParTxtAuto(road, mountId, -1, item.type, item.rec->get(), -1) < 0)
            break;
    }
}

} // namespace

int roadSegDefLaneCode(const char* word)
{
    if (word == nullptr)
        return -99;
    const std::string_view w = word;
    if (w == "r")
        return -1;
    if (w == "l")
        return 1;
    if (w == "c" || w == "cr" || w == "cl" || w == "rl")
        return 0;
    if (w.size() == 2 && (w[0] == 'r' || w[0] == 'l') && w[1] >= '0' && w[1] <= '5') {
        const int n = w[1] - '0' + 2;
        return w[0] == 'r' ? -n : n;
    }
    return -99;
}

int roadSegDefLightKind(const char* word)
{
    if (word == nullptr || word[0] == '\0' || word[1] != '\0')
        return 0;
    switch (word[0]) {
    case 'p': return 1;
    case 'd': return 2;
    case 'f': return 3;
    case 'r': return 4;
    case 'b': return 6;
    case 'h': return 7;
    default: return 0;
    }
}

void roadSegDefTrfSign(tRoad* road, int parentId, int curSeg, double offset, int nv)
{
    (void)curSeg;
    constexpr const char* What = "TrafficSign";
    tStartLen sl;
    if (!startLen(road, "traffic sign", What, nv, offset, &sl))
        return;

    /* The sign name: the next word after blanks and equals signs. */
    const char* rest = roadSegDefRest();
    size_t b = strspn(rest, " \t=");
    const size_t e = b + strcspn(rest + b, " \t;\r\n");
    const std::string name(rest + b, e - b);
    advanceBy(e);
    if (name.empty()) {
        warnWrong(road, What);
        return;
    }
    if (name.size() > 31)
        return;

    tRoadParTxtRec mount(OT_Mount), sign(OT_TrfSign);
    if (!mount || !sign)
        return;
    tVal t, h;
    std::string lanes, letter, w;
    bool given = false;
    double k = 0;
    bool ok = namedNum(t, nullptr) && reqWord(&lanes) && optWord(&letter, &given);
    struct tDef {
        int slot;
        const char* def;   /* nullptr: required, "- " allowed */
    };
    auto words = [&](std::initializer_list<tDef> list) {
        for (const tDef& d : list) {
            if (!ok)
                return;
            if (d.def != nullptr) {
                ok = defWord(&w, d.def);
                if (ok)
                    sign.set(d.slot, w.c_str());
            } else {
                ok = optWord(&w, &given);
                if (ok)
                    sign.set(d.slot, given ? w.c_str() : nullptr);
            }
        }
    };
    words({{2, "Default"}, {21, "2.6"}});
    ok = ok && roadSegDefNum(&k) == 0 && namedNum(h, "0");
    words({{4, "0"}, {5, "0"}, {6, nullptr}, {8, "Default"}, {10, "0"}, {11, "0"}, {12, nullptr},
           {14, "Default"}, {16, "0"}, {17, "0"}});
    if (!ok) {
        warnWrong(road, What);
        return;
    }
    sign.set(0, name.c_str());
    sign.set(20, "1");
    sign.set(18, k > 0 ? "-1" : "1");

    /* Options. Sizes of the sign and the two supplementary signs: width, height. */
    int g = 0;
    double size[6] = {0.666, 0.666, 0.666, 0.666, 0.666, 0.666};
    mount.set(4, "0");
    mount.set(5, "0");
    {
        tOptions opts;
        std::string o;
        size_t at = 0;
        while (opts.next(&o, &at)) {
            if (o == "GeoData") {
                const std::string v = opts.value();
                int unused = 0;
                sscanf(v.c_str(), "%d,%lf,%lf,%lf,%lf,%lf,%lf,%d", &g, &size[0], &size[1],
                       &size[2], &size[3], &size[4], &size[5], &unused);
            } else if (o == "Rx" || o == "Ry") {
                setOption(mount, o == "Rx" ? 4 : 5, opts.value());
            } else if (o == "Detectability") {
                setOption(sign, 20, opts.value());
            } else if (o == "Attr") {
                setOption(sign, 1, opts.value());
            } else if (o == "Suppl0.Attr" || o == "Suppl1.Attr") {
                const int of = o[5] == '0' ? 6 : 12;
                const std::string v = opts.value();
                if (sign.text(of) != nullptr)
                    setOption(sign, of + 1, v);
            } else if (o == "Movie") {
                setOption(sign, 29, opts.rest());
            }
        }
    }

    double height = size[1], width = size[0];
    for (int s = 0; s < 2; ++s) {
        if (sign.text(s == 0 ? 6 : 12) == nullptr)
            continue;
        height += size[3 + 2 * s] + 0.02;
        width = std::max(width, size[2 + 2 * s]);
    }
    sign.set(28, num(height).c_str());
    sign.set(27, num(width).c_str());
    sign.set(3, std::to_string(g).c_str());
    for (int slot : {9, 15, 23, 25, 26})
        sign.set(slot, "0");
    mount.set(9, std::to_string(roadSegDefLightKind(letter.c_str())).c_str());
    /* One name for every lane's sign. */
    roadUpdateSignNames(road, sign.get());
    const tMountedItem item = {&sign, OT_TrfSign, 19, 22, 24, SignFlipped};
    mountPerLane(road, parentId, sl.start.get(), mount, item, lanes, t, h);
}

void roadSegDefTrfLight(tRoad* road, int parentId, int curSeg, double offset, int nv)
{
    (void)curSeg;
    constexpr const char* What = "TrafficLight";
    tStartLen sl;
    if (!startLen(road, "traffic light", What, nv, offset, &sl))
        return;
    tRoadParTxtRec mount(OT_Mount), light(OT_TrfLight), ctrl(OT_Control);
    if (!mount || !light || !ctrl)
        return;
    tVal t, h;
    std::string lanes, letter, ctrlName, w;
    bool given = false;
    const int a = numByte();
    bool ok = namedNum(t, nullptr) && reqWord(&lanes) && optWord(&letter, &given);
    /* The control name is required; a quoted empty word asks for a name of the reading. */
    if (ok) {
        char* cw = nullptr;
        const int rc = roadSegDefWord(&cw);
        const roadsegdef::tStr hold(cw);
        ok = rc == 0 && cw != nullptr;
        if (ok)
            ctrlName = cw;
    }
    ok = ok && defWord(&w, "2.6");
    if (ok)
        light.set(4, w.c_str());
    const int bByte = ok ? numByte() : 0;
    ok = ok && namedNum(h, nullptr);
    int c = 0;
    if (ok) {
        numByte();
        c = numByte();
    }
    for (int slot : {5, 6, 3, 4, 2, 7}) {
        ok = ok && reqWord(&w);
        if (ok)
            ctrl.set(slot, w.c_str());
    }
    if (!ok) {
        warnWrong(road, What);
        return;
    }
    light.set(1, std::to_string(a).c_str());
    light.set(3, bByte < 1 ? "1" : "-1");
    ctrl.set(1, std::to_string(c).c_str());
    {
        tOptions opts;
        std::string o;
        size_t at = 0;
        while (opts.next(&o, &at))
            if (o == "Rx" || o == "Ry")
                setOption(mount, o == "Rx" ? 4 : 5, opts.value());
    }
    mount.set(9, std::to_string(roadSegDefLightKind(letter.c_str())).c_str());

    if (ctrlName.empty()) {
        char def[32];
        snprintf(def, sizeof def, "TL%03d", roadSegDefState()->TrfLightCount++);
        ctrlName = def;
    }
    ctrl.set(0, ctrlName.c_str());
    const int ctrlId = roadAddObjectParTxtAuto(road, -1, -1, OT_Control, ctrl.get(), -1);
    if (ctrlId < 0)
        return;
    light.set(0, std::to_string(ctrlId).c_str());

    const tMountedItem item = {&light, OT_TrfLight, 2, 5, 7, LightFlipped};
    mountPerLane(road, parentId, sl.start.get(), mount, item, lanes, t, h);
}

namespace {

/* The barrier types: slot 10 number, the height of a barrier given none, the texture default. */
struct tBarrierType {
    const char* Name;
    int Kind;
    double Height;
    const char* Texture;
};
constexpr tBarrierType BarrierTypes[] = {
    {"GuardRail", 1, 1, "Textures/Infrastructure/GuardRail_1.jpg"},
    {"GuardRail2", 2, 1, "Textures/Infrastructure/GuardRail_1.jpg"},
    {"GuardRail3", 3, 1, "Textures/Infrastructure/GuardRail_1.jpg"},
    {"JerseyBarrier", 4, 3, "Textures/Infrastructure/Concrete_1.jpg"},
    {"JerseyBarrier2", 5, 3, "Textures/Infrastructure/Concrete_1.jpg"},
    {"Wall1", 6, 5, "white"},
    {"Wall2", 7, 5, "white"},
};

const char* const MarkingTypes[] = {"Line",           "BrokenLine",     "DottedLine",
                                    "DblLine",        "BrokenDblLine",  "DottedDblLine",
                                    "BrokenDblLineL", "BrokenDblLineR", "DottedDblLineL",
                                    "DottedDblLineR"};

bool pointListStart(char c, bool dollar)
{
    return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9') || (dollar && c == '$');
}

} // namespace

void roadSegDefTrfBarrier(tRoad* road, int parentId, int curSeg, double offset, int nv)
{
    constexpr const char* What = "TrafficBarrier";
    tStartLen sl;
    if (!startLen(road, "traffic barrier", What, nv, offset, &sl))
        return;
    tRoadParTxtRec r(OT_TrfBarrier);
    if (!r)
        return;
    tVal t, height, v1, v2, vis;
    std::string lanes, typeWord, slot6;
    bool given = false;
    const bool ok = namedNum(t, "0.0") && reqWord(&lanes) && reqWord(&typeWord) &&
                    namedNum(height, "3.0") && namedNum(v1, "-1") && namedNum(v2, "-1") &&
                    namedNum(vis, "0") && optWord(&slot6, &given);
    if (!ok) {
        warnWrong(road, What);
        return;
    }
    const std::string type = typeAndVisibility(
        road, r, typeWord,
        "Converting traffic barrier - mapping of NamedValue for guard rail type not possible (%s) "
        "- please check your test series",
        vis,
        "Converting traffic barrier - mapping of NamedValue for invisible flag not possible (%s) - "
        "please check your test series");

    tTexture tex[2];
    std::vector<std::string> pairs;
    {
        tOptions opts;
        std::string o;
        size_t at = 0;
        while (opts.next(&o, &at)) {
            if (o == "MatAXY" || o == "MatBXY") {
                if (!scalesFrom(opts.value(), &tex[o[3] == 'A' ? 0 : 1]))
                    return;
            } else if (o == "MatA" || o == "MatB") {
                tex[o[3] == 'A' ? 0 : 1].File = opts.value();
            } else if (pointListStart(o[0], false)) {
                roadSegDefPointList(opts.from(at), &pairs);
            }
        }
    }

    const tBarrierType* bt = nullptr;
    for (const tBarrierType& x : BarrierTypes)
        if (type == x.Name)
            bt = &x;
    double hv = height.value();
    if (bt != nullptr) {
        if (hv <= 0.1)
            hv = bt->Height;
        if (bt->Kind == 1 || bt->Kind == 3) {
            for (tTexture& x : tex)
                if (x.File.empty())
                    x.File = bt->Texture;
        } else if (bt->Kind == 2) {
            if (tex[0].File.empty())
                r.set(18, bt->Texture);
            if (tex[1].File.empty())
                r.set(21, bt->Texture);
        } else if (tex[0].File.empty()) {
            if (!tex[1].File.empty())
                tex[0] = tex[1];
            else
                tex[0].File = bt->Texture;
        }
    }
    r.set(0, sl.start.get());
    r.set(1, sl.end.get());
    r.set(7, "0");
    r.set(8, std::to_string(sl.endRef).c_str());
    r.set(6, given ? slot6.c_str() : nullptr);
    r.set(10, std::to_string(bt != nullptr ? bt->Kind : 0).c_str());
    r.set(11, "2");
    r.set(12, "0");
    if (!pairs.empty()) {
        if (!setPairs(r, 24, pairs))
            return;
        r.set(12, "2");
    }
    r.set(3, named(v1.name(), v1.value()).c_str());
    r.set(4, named(v2.name(), v2.value()).c_str());
    r.set(5, named(height.name(), hv).c_str());

    /* Once for all lane words: the start becomes relative to the segment only once. */
    const int parent = roadSegDefRangeParent(road, r.get(), 0, sl.toEnd, parentId, curSeg, nv);
    for (const std::string& lw : lineLaneWords(lanes, t.value())) {
        const int code = roadSegDefLaneCode(lw.c_str());
        if (code < -1 || code > 1)
            continue;
        r.set(9, std::to_string(code).c_str());
        r.set(2, laneOffset(road, t, lw == "cr" || lw == "r", BarrierFlipped).c_str());
        const int id = roadAddObjectParTxtAuto(road, parent, -1, OT_TrfBarrier, r.get(), -1);
        if (id < 0)
            break;
        setMaterial(road, id, 0, tex[0]);
        setMaterial(road, id, 1, tex[1]);
    }
}

void roadSegDefRoadMarking(tRoad* road, int parentId, int curSeg, double offset, int nv)
{
    constexpr const char* What = "RoadMarking";
    tStartLen sl;
    if (!startLen(road, "road marking", What, nv, offset, &sl))
        return;
    tRoadParTxtRec r(OT_RoadMarking);
    if (!r)
        return;
    tVal t, width, dash, gap, vis;
    std::string lanes, typeWord, slot7, texture;
    double m = 0;
    const bool ok = namedNum(t, "0.0") && reqWord(&lanes) && reqWord(&typeWord) &&
                    namedNum(width, "0.15") && namedNum(dash, "3.0") && namedNum(gap, "6.0") &&
                    namedNum(vis, "0") && defWord(&slot7, "0") && roadSegDefNumDef(&m, 0) == 0 &&
                    reqWord(&texture);
    if (!ok) {
        warnWrong(road, What);
        return;
    }
    const std::string type = typeAndVisibility(
        road, r, typeWord,
        "Converting road marking - mapping of line type NamedValue not possible (%s) - please "
        "check your test series",
        vis,
        "Converting road marking - mapping of invisible flag NamedValue not possible (%s) - please "
        "check your test series");

    double wv = width.value(), dv = dash.value(), gv = gap.value();
    if (wv <= 0)
        wv = 0.15;
    if (dv <= 0)
        dv = 3.0;
    if (gv <= 0)
        gv = 6.0;
    int lineType = 0;
    for (int i = 0; i < static_cast<int>(std::size(MarkingTypes)); ++i)
        if (type == MarkingTypes[i])
            lineType = i + 1;
    if (lineType == 3 || lineType == 6 || lineType == 9 || lineType == 10)
        dv = gv = wv;

    r.set(0, sl.start.get());
    r.set(1, sl.end.get());
    r.set(8, "0");
    r.set(9, std::to_string(sl.endRef).c_str());
    r.set(7, slot7.c_str());
    r.set(11, std::to_string(lineType).c_str());
    r.set(4, "0");
    r.set(3, named(width.name(), wv).c_str());
    r.set(6, named(dash.name(), dv).c_str());
    r.set(5, named(gap.name(), gv).c_str());
    r.set(14, "4");
    r.set(15, "0");
    r.set(12, "0");

    tTexture tex;
    {
        bool parsed = false;
        std::string copy = texture;
        char* value = nullptr;
        parsed = roadNamedValueParse(copy.data(), nullptr, &value, RVK_String, nullptr) == 0 &&
                 value != nullptr;
        free(value);
        if (parsed)
            tex.File = texture;
    }
    {
        tOptions opts;
        std::string o;
        size_t at = 0;
        while (opts.next(&o, &at)) {
            if (o == "MatXY") {
                if (!scalesFrom(opts.value(), &tex))
                    return;
            } else if (o == "PolygonOffset") {
                const std::string v = opts.value();
                char* e = nullptr;
                const double x = strtod(v.c_str(), &e);
                if (!v.empty() && e != nullptr && *e == '\0' && std::fabs(x) < 1e9)
                    r.set(14, std::to_string(static_cast<int>(x) + 4).c_str());
            } else if (o == "ColorIdx") {
                setOption(r, 15, opts.value());
            } else if (pointListStart(o[0], true)) {
                std::vector<std::string> pairs;
                const int n = roadSegDefPointList(opts.from(at), &pairs);
                if (n > 1)
                    r.set(12, n < 4 || std::fabs(m) < Eps ? "1" : "2");
                if (n > 0 && !setPairs(r, 19, pairs))
                    return;
            }
        }
    }

    /* Once for all lane words: the start becomes relative to the segment only once. */
    const int parent = roadSegDefRangeParent(road, r.get(), 0, sl.toEnd, parentId, curSeg, nv);
    for (const std::string& lw : lineLaneWords(lanes, t.value())) {
        const int code = roadSegDefLaneCode(lw.c_str());
        if (code < -1 || code > 1)
            continue;
        r.set(10, std::to_string(code).c_str());
        r.set(2, laneOffset(road, t, lw == "cr" || lw == "l", MarkingFlipped).c_str());
        const int id = roadAddObjectParTxtAuto(road, parent, -1, OT_RoadMarking, r.get(), -1);
        if (id < 0)
            break;
        setMaterial(road, id, 0, tex);
    }
}
