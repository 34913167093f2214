/*
 * Fuzz target of the spline map binary readers. The first byte picks the reader; the rest is the
 * stream, read map after map until a read fails. Every map read is evaluated (the readers must
 * never hand out a map that reads past its arrays) and written again, which must reproduce the
 * bytes it was read from.
 */
#include "numerics/SplineMap.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Magnitudes such as 1e300 lie far outside the range of float and of any integer index, so they
// exercise the clamping of an axis position as well as ordinary interpolation.
const double kProbe[] = {-1e300, -3.5, -1, 0, 0.25, 1, 2.5, 7, 1e9, 1e300};

// from and size delimit exactly the bytes one read consumed. A listed axis dropped at reading
// keeps inverse step 0, so the writer fills its points with the start value and the length still
// matches.
template <typename Map, typename Write>
void checkRewrite(Map* map, const uint8_t* from, size_t size, Write write)
{
    char* buf = nullptr;
    size_t len = 0;
    FILE* out = open_memstream(&buf, &len);
    if (out == nullptr)
        return;
    write(out, map);
    // Closing must come before the comparison: open_memstream only brings buf and len up to date
    // on a flush or close.
    fclose(out);
    // The length is compared first, so memcmp never runs past a shorter buffer.
    if (len != size || std::memcmp(buf, from, size) != 0)
        abort();
    free(buf);
}

template <typename Map>
void evalAll1D(const Map* map, double (*eval)(const Map*, double),
               double (*deriv)(const Map*, double), void (*evalVec)(const Map*, double, double*))
{
    // The reader accepts a huge vector size when there are no cells: 0 intervals times 2000000000
    // is 0 cells. The size is therefore capped here instead of being allocated as the header gives
    // it.
    std::vector<double> out(map->vectorSize > 0 && map->vectorSize <= 1024 ? (size_t)map->vectorSize
                                                                           : 1);
    for (double x : kProbe) {
        (void)eval(map, x);
        (void)deriv(map, x);
        // Above the cap out holds a single element, so the vector call has to be skipped.
        if (map->vectorSize <= 1024)
            evalVec(map, x, out.data());
    }
}

template <typename Map>
void evalAll2D(const Map* map, double (*eval)(const Map*, double, double),
               double (*dx1)(const Map*, double, double), double (*dx2)(const Map*, double, double),
               void (*evalVec)(const Map*, double, double, double*))
{
    std::vector<double> out(map->vectorSize > 0 && map->vectorSize <= 1024 ? (size_t)map->vectorSize
                                                                           : 1);
    for (double a : kProbe) {
        // dx1 gets the two values swapped, so that the extreme probes reach the second axis too.
        for (double b : {-2.0, 0.5, 3.0}) {
            (void)eval(map, a, b);
            (void)dx1(map, b, a);
            (void)dx2(map, a, b);
            if (map->vectorSize <= 1024)
                evalVec(map, a, b, out.data());
        }
    }
}

template <typename Map, typename Read, typename Write, typename Check, typename Del>
void run(const uint8_t* data, size_t size, Read read, Write write, Check check, Del del)
{
    std::vector<uint8_t> copy(data, data + size);
    // fmemopen wants a writable buffer, hence the copy; the added byte stays outside the stream,
    // whose length is size.
    copy.push_back(0);
    FILE* fp = fmemopen(copy.data(), size, "rb");
    if (fp == nullptr)
        return;
    long pos = 0;
    while (Map* map = read(fp)) {
        // The position after a read ends this map's slice and starts the next. A float 1-D map
        // with one equidistant interval and vector size 1 takes 56 + 16 bytes, so the slices are 0
        // to 72, then 72 to 144.
        long end = ftell(fp);
        check(map);
        checkRewrite(map, data + pos, (size_t)(end - pos), write);
        del(map);
        pos = end;
    }
    fclose(fp);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // A first byte of 6 gives 2, the float 2-D reader.
    uint8_t kind = data[0] % 4;
    data++;
    size--;
    switch (kind) {
    case 0:
        run<SplineMap>(data, size, SplineMap_ReadBin, SplineMap_WriteBin,
                       [](SplineMap* m) {
                           evalAll1D(m, SplineMap_Eval, SplineMap_EvalDeriv, SplineMap_EvalVec);
                       },
                       SplineMap_Delete);
        break;
    case 1:
        run<SplineMapDbl>(data, size, SplineMapDbl_ReadBin, SplineMapDbl_WriteBin,
                          [](SplineMapDbl* m) {
                              evalAll1D(m, SplineMapDbl_Eval, SplineMapDbl_EvalDeriv,
                                        SplineMapDbl_EvalVec);
                          },
                          SplineMapDbl_Delete);
        break;
    case 2:
        run<SplineMap2D>(data, size, SplineMap2D_ReadBin, SplineMap2D_WriteBin,
                         [](SplineMap2D* m) {
                             evalAll2D(m, SplineMap2D_Eval, SplineMap2D_EvalDX1,
                                       SplineMap2D_EvalDX2, SplineMap2D_EvalVec);
                         },
                         SplineMap2D_Delete);
        break;
    default:
        run<SplineMap2DDbl>(data, size, SplineMap2DDbl_ReadBin, SplineMap2DDbl_WriteBin,
                            [](SplineMap2DDbl* m) {
                                evalAll2D(m, SplineMap2DDbl_Eval, SplineMap2DDbl_EvalDX1,
                                          SplineMap2DDbl_EvalDX2, SplineMap2DDbl_EvalVec);
                            },
                            SplineMap2DDbl_Delete);
        break;
    }
    return 0;
}
