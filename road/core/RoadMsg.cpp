/*
 * The road message list: every failure of a road operation is stored as a message (type, code,
 * text) in the handle, at most 200 per handle; the caller fetches and logs them. The formatter
 * is the library's own: it knows %h for object ids, which an editing client sees as references.
 */
#include "road/core/roadInt.h"
#include "road/roadLib.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char FullText[] =
    "Maximal number of messages reached!                                    \n"
    "ATTENTION: There could be more Errors or Warnings! ! !";

constexpr int BufSize = ROAD_MSG_TEXT_MAX + 1;

/* Appends a piece to the formatter's output; false when it would pass 1023 characters. */
bool append(char* out, int& len, const char* s, size_t n)
{
    if (n > static_cast<size_t>(ROAD_MSG_TEXT_MAX - len))
        return false;
    memcpy(out + len, s, n);
    len += static_cast<int>(n);
    return true;
}

bool appendNumber(char* out, int& len, double v, int digits)
{
    char buf[64];
    if (std::fabs(v) < 1e-9) {
        buf[0] = '0';
        buf[1] = '\0';
    } else {
        snprintf(buf, sizeof buf, "%.*g", digits, v);
    }
    return append(out, len, buf, strlen(buf));
}

bool storeMsg(tRoad* road, int type, int code, const char* text)
{
    if (road->Msgs == nullptr) {
        if (road->nMsgSlots <= 0)
            road->nMsgSlots = 4;
        road->Msgs = static_cast<tRoadMsg*>(roadCalloc(road->nMsgSlots, sizeof(tRoadMsg)));
        if (road->Msgs == nullptr)
            return false;
    } else if (road->nMsgs >= road->nMsgSlots) {
        int slots = road->nMsgSlots * 2;
        void* grown = roadReallocZero(road->Msgs, road->nMsgSlots, slots, sizeof(tRoadMsg));
        if (grown == nullptr)
            return false;
        road->Msgs = static_cast<tRoadMsg*>(grown);
        road->nMsgSlots = slots;
    }
    char* copy = roadStrDup(text, nullptr);
    if (copy == nullptr)
        return false;
    tRoadMsg& msg = road->Msgs[road->nMsgs++];
    msg.Type = type;
    msg.Code = code;
    msg.Text = copy;
    return true;
}

/* Checks 1 to 8 of an add; returns true with *result set when the call ends there. */
bool addEndsEarly(tRoad* road, int code, int type, const char* format, int* result)
{
    if (road == nullptr) {
        *result = -110;
        return true;
    }
    if (road->nMsgs >= ROAD_MSG_MAX) {
        *result = -8;
        return true;
    }
    if (road->nMsgs == ROAD_MSG_MAX - 1) {
        storeMsg(road, ROAD_MSG_WARN, code, FullText);
        *result = code;
        return true;
    }
    if (type != 1 && type != 2 && type != 4 && type != 8 && type != 16) {
        *result = -1;
        return true;
    }
    if (type == ROAD_MSG_TRACE) {
        *result = 0;
        return true;
    }
    if (type == ROAD_MSG_ERR && (road->StateFlags & ROAD_SF_NO_ERRS) != 0) {
        *result = code;
        return true;
    }
    if ((type == ROAD_MSG_WARN && (road->StateFlags & ROAD_SF_NO_WARNS) != 0) ||
        (type == ROAD_MSG_INFO && (road->StateFlags & ROAD_SF_NO_INFOS) != 0)) {
        *result = -1;
        return true;
    }
    if (format == nullptr) {
        *result = -1;
        return true;
    }
    return false;
}

unsigned typeBit(int type)
{
    return type > 0 && type < 32 ? static_cast<unsigned>(type) : 0u;
}

tRoadTextList* textListOf(tRoad* road, int type)
{
    switch (type) {
    case ROAD_MSG_WARN: return &road->WarnCopies;
    case ROAD_MSG_INFO: return &road->InfoCopies;
    case ROAD_MSG_TRACE: return &road->TraceCopies;
    default: return nullptr;
    }
}

void textListFree(tRoadTextList& list)
{
    if (list.Texts != nullptr) {
        for (int i = 0; i < list.n; ++i)
            free(list.Texts[i]);
        free(list.Texts);
    }
    list.Texts = nullptr;
    list.n = 0;
}

void errCopiesFree(tRoad* road)
{
    if (road->ErrCopies != nullptr) {
        for (int i = 0; i < road->nErrCopies; ++i)
            free(road->ErrCopies[i].Text);
        free(road->ErrCopies);
    }
    road->ErrCopies = nullptr;
    road->nErrCopies = 0;
}

int countType(const tRoad* road, int type)
{
    int n = 0;
    for (int i = 0; i < road->nMsgs; ++i)
        n += road->Msgs[i].Type == type ? 1 : 0;
    return n;
}

} // namespace

int roadMsgFormat(tRoad* road, char* out, const char* format, va_list ap)
{
    int len = static_cast<int>(strlen(out));
    if (format == nullptr)
        return 0;
    char buf[64];
    for (const char* p = format; *p != '\0'; ++p) {
        bool ok = true;
        if (*p != '%') {
            ok = append(out, len, p, 1);
        } else if (p[1] == '\0') {
            ok = append(out, len, p, 1);
        } else {
            ++p;
            switch (*p) {
            case 'd':
            case 'l':   /* an int, whatever the letter says */
                snprintf(buf, sizeof buf, "%d", va_arg(ap, int));
                ok = append(out, len, buf, strlen(buf));
                break;
            case 'p':
                snprintf(buf, sizeof buf, "%p", va_arg(ap, void*));
                ok = append(out, len, buf, strlen(buf));
                break;
            case 's': {
                const char* s = va_arg(ap, const char*);
                if (s == nullptr || s[0] == '\0')
                    s = "\"\"";
                ok = append(out, len, s, strlen(s));
                if (!ok) {
                    /* A name too long for the text shows how it begins, marked as cut, rather
                     * than vanishing. */
                    const int room = ROAD_MSG_TEXT_MAX - len - 3;
                    if (room > 0)
                        append(out, len, s, static_cast<size_t>(room));
                    if (room >= 0)
                        append(out, len, "...", 3);
                }
                break;
            }
            case 'f':
                ok = appendNumber(out, len, va_arg(ap, double), 6);
                break;
            case 'g':
                ok = appendNumber(out, len, va_arg(ap, double), 15);
                break;
            case 'h': {
                int id = va_arg(ap, int);
                bool ref = road != nullptr && (road->StateFlags & ROAD_SF_REF_IDS) != 0 &&
                           roadObjExists(road, id) != 0;
                snprintf(buf, sizeof buf, ref ? "<ref=%d>" : "%d", id);
                ok = append(out, len, buf, strlen(buf));
                break;
            }
            case '%':
                ok = append(out, len, p, 1);
                break;
            default:
                ok = append(out, len, p - 1, 2);
                break;
            }
        }
        if (!ok)
            return -1;
    }
    return 0;
}

int roadMsgAddV(tRoad* road, int code, int type, const char* format, va_list ap)
{
    int result = 0;
    if (addEndsEarly(road, code, type, format, &result))
        return result;
    char text[BufSize] = {};
    roadMsgFormat(road, text, format, ap);
    storeMsg(road, type, code, text);
    return code;
}

int roadMsgAdd(tRoad* road, int code, int type, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    int rv = roadMsgAddV(road, code, type, format, ap);
    va_end(ap);
    return rv;
}

int roadMsgAddTyped(tRoad* road, int type, const char* format, int code, ...)
{
    va_list ap;
    va_start(ap, code);
    int rv = roadMsgAddV(road, code, type, format, ap);
    va_end(ap);
    return rv;
}

int roadMsgAddFormatted(tRoad* road, int type, int code, const char* format, ...)
{
    int result = 0;
    if (addEndsEarly(road, code, type, format, &result))
        return result;
    char text[BufSize] = {};
    va_list ap;
    va_start(ap, format);
    roadMsgFormat(road, text, format, ap);
    va_end(ap);
    storeMsg(road, type, code, text);
    return code;
}

void roadMsgClearTypes(tRoad* road, unsigned typeMask)
{
    if (road == nullptr || road->Msgs == nullptr)
        return;
    int stay = 0;
    for (int i = 0; i < road->nMsgs; ++i)
        stay += (typeBit(road->Msgs[i].Type) & typeMask) == 0 ? 1 : 0;
    if (stay == 0) {
        for (int i = 0; i < road->nMsgs; ++i)
            free(road->Msgs[i].Text);
        free(road->Msgs);
        road->Msgs = nullptr;
        road->nMsgs = 0;
        road->nMsgSlots = 4;
        return;
    }
    int slots = 4;
    while (slots <= stay)
        slots *= 2;
    auto* kept = static_cast<tRoadMsg*>(roadCalloc(slots, sizeof(tRoadMsg)));
    tRoadMsg* dst = kept != nullptr ? kept : road->Msgs;   /* without memory: compact in place */
    int n = 0;
    for (int i = 0; i < road->nMsgs; ++i) {
        tRoadMsg msg = road->Msgs[i];
        if ((typeBit(msg.Type) & typeMask) != 0)
            free(msg.Text);
        else
            dst[n++] = msg;
    }
    if (kept != nullptr) {
        free(road->Msgs);
        road->Msgs = kept;
        road->nMsgSlots = slots;
    } else {
        memset(road->Msgs + n, 0, sizeof(tRoadMsg) * static_cast<size_t>(road->nMsgs - n));
    }
    road->nMsgs = n;
}

void roadMsgFreeAll(tRoad* road)
{
    RoadFreeErrors(road);
    RoadFreeMsgTexts(road, ROAD_MSG_WARN);
    RoadFreeMsgTexts(road, ROAD_MSG_INFO);
    RoadFreeMsgTexts(road, ROAD_MSG_TRACE);
    roadMsgClearTypes(road, ~0u);
    free(road->Msgs);   /* kept by a clear that ran out of memory */
    road->Msgs = nullptr;
    road->nMsgs = 0;
}

unsigned RoadSetMsgSuppress(tRoad* road, int mask)
{
    if (road == nullptr)
        return 0;
    const struct { int Bit; unsigned Flag; } Map[] = {
        {1, ROAD_SF_NO_ERRS}, {2, ROAD_SF_NO_WARNS}, {4, ROAD_SF_NO_INFOS}};
    for (const auto& m : Map) {
        if ((mask & m.Bit) != 0)
            road->StateFlags |= m.Flag;
        else
            road->StateFlags &= ~m.Flag;
    }
    return road->StateFlags;
}

int RoadGetErrors(tRoad* road, tRoadErr** out)
{
    if (out != nullptr)
        *out = nullptr;
    if (road == nullptr)
        return -110;
    int n = countType(road, ROAD_MSG_ERR);
    if (n == 0)
        return 0;
    auto* list = static_cast<tRoadErr*>(roadCalloc(n, sizeof(tRoadErr)));
    if (list == nullptr)
        return -4;
    int k = 0;
    for (int i = 0; i < road->nMsgs; ++i) {
        const tRoadMsg& msg = road->Msgs[i];
        if (msg.Type != ROAD_MSG_ERR)
            continue;
        list[k].Code = msg.Code;
        list[k].Text = roadStrDup(msg.Text, "");
        ++k;
    }
    errCopiesFree(road);
    road->ErrCopies = list;
    road->nErrCopies = n;
    if (out != nullptr)
        *out = list;
    return n;
}

void RoadFreeErrors(tRoad* road)
{
    if (road == nullptr)
        return;
    if (road->ErrCopies == nullptr) {
        road->nErrCopies = 0;
        return;
    }
    errCopiesFree(road);
    roadMsgClearTypes(road, ROAD_MSG_ERR);
}

int RoadGetMsgTexts(tRoad* road, int type, char*** out)
{
    if (out != nullptr)
        *out = nullptr;
    if (road == nullptr)
        return -110;
    tRoadTextList* kept = textListOf(road, type);
    if (kept == nullptr)
        return -1;
    int n = countType(road, type);
    if (n == 0)
        return 0;
    auto** texts = static_cast<char**>(roadCalloc(n, sizeof(char*)));
    if (texts == nullptr)
        return -4;
    int k = 0;
    for (int i = 0; i < road->nMsgs; ++i) {
        if (road->Msgs[i].Type == type)
            texts[k++] = roadStrDup(road->Msgs[i].Text, "");
    }
    textListFree(*kept);
    kept->Texts = texts;
    kept->n = n;
    if (out != nullptr)
        *out = texts;
    return n;
}

void RoadFreeMsgTexts(tRoad* road, int type)
{
    if (road == nullptr)
        return;
    tRoadTextList* kept = textListOf(road, type);
    if (kept == nullptr)
        return;
    if (kept->Texts == nullptr) {
        kept->n = 0;
        return;
    }
    textListFree(*kept);
    roadMsgClearTypes(road, typeBit(type));
}

int RoadGetMsgList(tRoad* road, unsigned typeMask, tRoadMsgList* out)
{
    if (road == nullptr)
        return -110;
    if (out == nullptr)
        return -1;
    out->Msgs = nullptr;
    out->nMsgs = 0;
    int n = 0;
    for (int i = 0; i < road->nMsgs; ++i)
        n += (typeBit(road->Msgs[i].Type) & typeMask) != 0 ? 1 : 0;
    if (n == 0)
        return 0;
    out->Msgs = static_cast<tRoadMsg*>(roadCalloc(n, sizeof(tRoadMsg)));
    if (out->Msgs == nullptr)
        return -4;
    for (int i = 0; i < road->nMsgs; ++i) {
        const tRoadMsg& msg = road->Msgs[i];
        if ((typeBit(msg.Type) & typeMask) == 0)
            continue;
        tRoadMsg& copy = out->Msgs[out->nMsgs++];
        copy.Type = msg.Type;
        copy.Code = msg.Code;
        copy.Text = roadStrDup(msg.Text, "");
    }
    return n;
}

void RoadFreeMsgList(tRoad*, tRoadMsgList* list)
{
    if (list == nullptr)
        return;
    if (list->Msgs != nullptr) {
        for (int i = 0; i < list->nMsgs; ++i)
            free(list->Msgs[i].Text);
        free(list->Msgs);
    }
    list->Msgs = nullptr;
    list->nMsgs = 0;
}
