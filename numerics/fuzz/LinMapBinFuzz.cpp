/*
 * Fuzz target of the lookup map binary readers. The first byte picks the reader (1-D, 2-D, 3-D);
 * the rest is the stream, read map after map until a read fails. Every map read is evaluated
 * (a reader must never hand out a map that reads past its arrays) and written again; reading
 * that file must give a map that writes the same bytes once more.
 */
#include "numerics/LinMap.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const double kProbe[] = {-1e300, -3.5, -1, 0, 0.25, 1, 2.5, 7, 1e9, 1e300, NAN, INFINITY};

template <typename Map>
std::vector<unsigned char> bytesOf(const Map* map, void (*write)(FILE*, const Map*))
{
    char* buf = nullptr;
    size_t len = 0;
    FILE* out = open_memstream(&buf, &len);
    if (out == nullptr)
        abort();
    write(out, map);
    fclose(out);
    std::vector<unsigned char> b(buf, buf + len);
    free(buf);
    return b;
}

/* Written, read back and written again: the same bytes. mustRead: the reader has to take what
 * the writer wrote (the 2-D writer's float header may not hold a double read from version 3). */
template <typename Map>
void checkRewrite(const Map* map, void (*write)(FILE*, const Map*), Map* (*read)(FILE*),
                  void (*del)(Map*), bool mustRead)
{
    std::vector<unsigned char> first = bytesOf(map, write);
    first.push_back(0);
    FILE* in = fmemopen(first.data(), first.size() - 1, "rb");
    if (in == nullptr)
        abort();
    Map* again = read(in);
    fclose(in);
    first.pop_back();
    if (again == nullptr) {
        if (mustRead)
            abort();
        return;
    }
    if (bytesOf(again, write) != first)
        abort();
    del(again);
}

void eval1D(const LinMap* m)
{
    std::vector<double> out((size_t)m->vectorSize);
    for (double x : kProbe) {
        (void)LinMap_Eval(m, x);
        (void)LinMap_EvalSlope(m, x);
        (void)LinMap_EvalIntegral(m, x);
        (void)LinMap_EvalInverse(m, x);
        LinMap_EvalVec(m, x, out.data());
        LinMap_EvalSlopeVec(m, x, out.data());
    }
}

void eval2D(const LinMap2D* m)
{
    std::vector<double> out((size_t)m->vectorSize);
    for (double a : kProbe)
        for (double b : {-2.0, 0.5, 3.0, (double)NAN}) {
            if (m->vectorSize == 1)
                (void)LinMap2D_Eval(m, a, b);
            else
                LinMap2D_EvalVec(m, a, b, out.data());
        }
}

void eval3D(const LinMap3D* m)
{
    std::vector<double> out((size_t)m->vectorSize);
    for (double a : kProbe)
        for (double b : {-2.0, 0.5, 3.0, (double)NAN})
            for (double c : {-1.0, 1.5, 1e6}) {
                if (m->vectorSize == 1)
                    (void)LinMap3D_Eval(m, a, b, c);
                else
                    LinMap3D_EvalVec(m, a, b, c, out.data());
            }
}

template <typename Map>
void run(const uint8_t* data, size_t size, Map* (*read)(FILE*),
         void (*write)(FILE*, const Map*), void (*del)(Map*), void (*eval)(const Map*),
         bool mustRead)
{
    std::vector<uint8_t> copy(data, data + size);
    copy.push_back(0);
    FILE* fp = fmemopen(copy.data(), size, "rb");
    if (fp == nullptr)
        return;
    while (Map* map = read(fp)) {
        eval(map);
        checkRewrite(map, write, read, del, mustRead);
        del(map);
    }
    fclose(fp);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    uint8_t kind = data[0] % 3;
    data++;
    size--;
    switch (kind) {
    case 0:
        run<LinMap>(data, size, LinMap_ReadBin, LinMap_WriteBin, LinMap_Delete, eval1D, true);
        break;
    case 1:
        run<LinMap2D>(data, size, LinMap2D_ReadBin, LinMap2D_WriteBin, LinMap2D_Delete, eval2D,
                      false);
        break;
    default:
        run<LinMap3D>(data, size, LinMap3D_ReadBin, LinMap3D_WriteBin, LinMap3D_Delete, eval3D,
                      true);
        break;
    }
    return 0;
}
