/*
 * String lists: NULL-terminated arrays of heap strings, allocated with malloc so that C-style
 * callers free them with StrVec_Free (or the strings one by one with free()).
 */
#include "params/StrVec.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

char** newList(const std::vector<std::string_view>& parts)
{
    // One slot more than the parts, all zeroed: the list is NULL-terminated at every moment, so
    // StrVec_Free can release a half-filled one when a copy fails.
    char** list = (char**)calloc(parts.size() + 1, sizeof(char*));
    if (!list)
        return nullptr;
    for (size_t i = 0; i < parts.size(); i++) {
        // The views are not NUL-terminated at their ends, so the copy is bounded by the view's
        // length.
        list[i] = strndup(parts[i].data(), parts[i].size());
        if (!list[i]) {
            StrVec_Free(list);
            return nullptr;
        }
    }
    return list;
}

} // namespace

char** StrVec_Split(const char* s, char sep)
{
    if (!s)
        return nullptr;
    std::vector<std::string_view> parts;
    std::string_view rest(s);
    char c = sep ? sep : '\n';
    // "a,,b," split at ',' gives "a", "" and "b": after the final separator nothing is left and
    // the loop ends. An empty s gives a list with no strings, not NULL.
    while (!rest.empty()) {
        size_t at = rest.find(c);
        std::string_view p = rest.substr(0, at);
        // Only in line mode; a last line without '\n' loses its '\r' too.
        if (!sep && !p.empty() && p.back() == '\r')
            p.remove_suffix(1);
        parts.push_back(p);
        if (at == std::string_view::npos)
            break;
        rest.remove_prefix(at + 1);
    }
    return newList(parts);
}

int StrVec_Count(const char* const* list)
{
    int n = 0;
    while (list && list[n])
        n++;
    return n;
}

char** StrVec_Dup(const char* const* list)
{
    if (!list)
        return nullptr;
    std::vector<std::string_view> parts;
    for (int i = 0; list[i]; i++)
        parts.emplace_back(list[i]);
    return newList(parts);
}

void StrVec_Free(char** list)
{
    if (!list)
        return;
    for (int i = 0; list[i]; i++)
        free(list[i]);
    free(list);
}
