/*
 * Internal helpers of the mapping entries in parameter files, shared by the MData and the lookup
 * map readers and writers: key names, the splitting of value lines, the axis reader with the
 * bound on the grid size, and the common keys the writers set.
 */
#ifndef KS_NUMERICS_MAPPINGINT_H
#define KS_NUMERICS_MAPPINGINT_H

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct tInfo;

namespace mapping {

constexpr const char* kTag = "ZOR_MAPPING_1.0";
/* Longest part of a line or value the readers look at; the rest is cut. */
constexpr size_t kLineMax = 1023;

/* None for NULL or "", the text itself when it ends with ".", else the text and ".". */
std::string formPrefix(const char* text);

inline std::string key(const std::string& prefix, const char* word)
{
    return prefix + word;
}

/* Lines from the parameter layer: the array is the caller's, the strings the object's. */
struct FreeArray {
    void operator()(const char** a) const { free(a); }
};
using Lines = std::unique_ptr<const char*[], FreeArray>;

Lines textOpt(tInfo* inf, const std::string& key);

/* The pieces of one line (its first kLineMax characters) between runs of tabs. */
template <typename Fn>
bool forEachPiece(const char* line, Fn&& fn)
{
    std::string_view s(line);
    s = s.substr(0, std::min(s.size(), kLineMax));
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == '\t')
            i++;
        size_t j = i;
        while (j < s.size() && s[j] != '\t')
            j++;
        if (j > i && !fn(s.substr(i, j - i)))
            return false;
        i = j;
    }
    return true;
}

/* A piece as atof reads it: the longest number at its start after white space, else 0. */
double pieceValue(std::string_view piece);

/* Number of pieces in all lines: no table can hold more values than that. */
int64_t countPieces(const char* const* lines);

/* Reads the pieces of all lines as floats into out; false when there are more than want or,
 * at the end, fewer. */
bool readTable(const char* const* lines, int64_t want, std::vector<float>& out);

struct Axis {
    std::vector<double> values;   /* empty: none (count 0, or the axis failed) */
    double start = 0;
    double invStep = 0;           /* 0: listed */
    int32_t count = 0;
    bool ok = false;
};

/* The axis reader of the mapping entries (see Mapping_ReadAxes) on a formed prefix. axes[a] NULL
 * leaves out that axis. Before anything is allocated it refuses a negative vector size or count,
 * a count beyond maxCount, an equidistant axis below one point or with a step of 0 or no number,
 * and a grid of more than maxPoints values (max(count, 1) per axis times max(vector size, 1)).
 * 0 when every given axis succeeded, else 1. */
int readAxes(tInfo* inf, const std::string& prefix, int32_t* vectorSize, Axis* const axes[3],
             int64_t maxPoints, int32_t maxCount);

/* The keys every writer sets first: "MappingType" to the tag and the type word, "VectorSize",
 * "Description", the description and unit keys of nAxes axes, "VectorDescription" and
 * "VectorUnit". */
void writeHead(tInfo* inf, const std::string& prefix, const char* typeWord,
               const char* description, int nAxes, int32_t vectorSize);
/* The axis key ("x1", ...) and, for a listed axis, its values key. False when the axis is listed
 * but has no values to write. */
bool writeAxis(tInfo* inf, const std::string& prefix, int a, int32_t count, double start,
               double invStep, const std::vector<double>& values);
/* Sets a text key from lines made by Util_FltVecToLines or Util_DblVecToLines and frees them;
 * false (nothing set) for no lines. */
bool setLines(tInfo* inf, const std::string& key, char** lines);

} // namespace mapping

#endif
