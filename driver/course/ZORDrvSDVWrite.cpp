/*
 * The course and speed-profile files (see ZORDrvSDV.h): ASCII tables with a plotting-tool record
 * description (".gdl", its German header line kept as the tool expects it) and a key-value
 * description (".info"). Names, columns, formats and units are fixed by the tools that read
 * them.
 *
 * Every file is written under a temporary name and renamed when it is complete, so an
 * interrupted run never leaves a torn file under the real name. A file that cannot be opened,
 * written or renamed, or whose name does not fit, is reported with its message and code and ends
 * that writer.
 *
 * Runs in the thread that builds the course or the profile (a job's worker or the start thread).
 */
#include "driver/course/sdcInt.h"
#include "driver/course/sdvInt.h"

#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvNum.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

struct Column {
    const char* name;
    const char* unit;
};

constexpr Column kSdc[] = {{"s", "m"},     {"x", "m"},    {"y", "m"},    {"z", "m"},    {"dz", "-"},
                           {"ddz", "-"},   {"k", "1/m"},  {"w", "m"},    {"trlx", "m"}, {"trly", "m"},
                           {"trmx", "m"},  {"trmy", "m"}, {"trrx", "m"}, {"trry", "m"}};
constexpr Column kSdv[] = {{"s", "m"}, {"v", "m/s"}, {"ax", "m/s^2"}, {"ay", "m/s^2"}, {"k", "1/m"}, {"t", "s"}};

/* One output file: written under a temporary name of its own, renamed over the name by
 * commit(). Test runs started side by side in one project write the same course files at once:
 * a name made at random and created exclusively keeps each run's file its own. */
class OutFile {
public:
    OutFile(const char* name, const char* mode) : name_(name)
    {
        const std::string excl = std::string(mode) + "x";
        std::random_device rnd;
        for (int tries = 0; tries < 8 && fp_ == nullptr; ++tries) {
            tmp_ = name_ + ".tmp" + std::to_string(rnd());
            errno = 0;
            fp_ = std::fopen(tmp_.c_str(), excl.c_str());
            if (fp_ == nullptr && errno != EEXIST)
                break;
        }
    }
    ~OutFile()
    {
        if (fp_ != nullptr) {
            std::fclose(fp_);
            std::remove(tmp_.c_str());
        }
    }
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;
    bool open() const { return fp_ != nullptr; }
    FILE* fp() const { return fp_; }
    /* true when every byte reached the file and it carries its name */
    bool commit()
    {
        const bool ok = std::ferror(fp_) == 0 && std::fflush(fp_) == 0;
        const bool closed = std::fclose(fp_) == 0;
        fp_ = nullptr;
        if (ok && closed && std::rename(tmp_.c_str(), name_.c_str()) == 0)
            return true;
        std::remove(tmp_.c_str());
        return false;
    }

private:
    std::string name_, tmp_;
    FILE* fp_ = nullptr;
};

struct FileSpec {
    const char* suffix;
    const char* mode;
    const char* msg;    /* format with the full name */
    int code;
};

void report(tZORDrvInst* inst, const FileSpec& f, const char* name, const char* func, bool raise)
{
    ZORDrv_Log(f.code, f.msg, name);
    ZORDrv_Log(10, "Function: %s", func);
    if (raise)
        ZORDrv_ErrRaise(inst, f.code);
}

void writeGdl(FILE* fp, const char* record, const Column* cols, int n)
{
    std::fputs("# Dateibeschreibung fuer ZOR-GRAPH\n", fp);
    std::fprintf(fp, "file %s {\n    \"\" formatted array of record {\n", record);
    for (int i = 0; i < n; ++i)
        std::fprintf(fp, "\t%s :\tfloat\t# %s\n", cols[i].name, cols[i].unit);
    std::fputs("    }\n}\n", fp);
}

void writeInfo(FILE* fp, const Column* cols, int n)
{
    std::fputs("# Description file\n\n", fp);
    std::fputs("File.Format =\t\tASCII\n", fp);
    for (int k = 1; k <= n; ++k) {
        std::fprintf(fp, "File.At.%d.Name =\t%s\n", k, cols[k - 1].name);
        std::fprintf(fp, "File.At.%d.Type =\tFloat\n", k);
        std::fprintf(fp, "Quantity.%s.Unit = \t%s\n", cols[k - 1].name, cols[k - 1].unit);
    }
}

/* One table row built in a buffer and written with one call. The numbers are spelled as printf's
 * "%f" and "%<w>.<p>f" spell them (std::to_chars with a precision gives the same digits, both
 * rounding the exact binary value), without printf's format parsing, which was most of the
 * start's cost of these files. */
class Row {
public:
    explicit Row(FILE* fp) : fp_(fp) {}
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;
    Row& text(const char* s)
    {
        const size_t len = std::strlen(s);
        room(len);
        std::memcpy(buf_ + n_, s, len);
        n_ += len;
        return *this;
    }
    /* v with prec decimals, right-aligned in width characters */
    Row& fixed(double v, int prec, int width = 0)
    {
        char num[kNumMax];
        const auto r = std::to_chars(num, num + sizeof num, v, std::chars_format::fixed, prec);
        const size_t len = r.ec == std::errc() ? (size_t)(r.ptr - num) : 0;
        const size_t pad = (size_t)width > len ? (size_t)width - len : 0;
        room(pad + len);
        std::memset(buf_ + n_, ' ', pad);
        std::memcpy(buf_ + n_ + pad, num, len);
        n_ += pad + len;
        return *this;
    }
    /* float v as "%f" */
    Row& f6(double v) { return fixed((double)(float)v, 6); }
    /* writes the row out and starts the next */
    void end()
    {
        text("\n");
        flush();
    }

private:
    /* the longest "%f" of a double: 309 integer digits, sign, point and the decimals */
    static constexpr size_t kNumMax = 400;
    void room(size_t len)
    {
        if (n_ + len > sizeof buf_)
            flush();
    }
    void flush()
    {
        std::fwrite(buf_, 1, n_, fp_);
        n_ = 0;
    }
    FILE* fp_;
    char buf_[2 * kNumMax];
    size_t n_ = 0;
};

/* Writes one file of a writer; false (reported) when it failed. */
template <class Body>
bool writeFile(tZORDrvInst* inst, const FileSpec& f, const char* func, bool raise, Body body)
{
    char name[ZORDrv_TextLen];
    if (!ZORDrv_SDVFileName(inst->DrvFName, f.suffix, name, (int)sizeof name)) {
        /* the name as far as it goes */
        std::snprintf(name, sizeof name, "%s%s", inst->DrvFName, f.suffix);
        report(inst, f, name, func, raise);
        return false;
    }
    OutFile out(name, f.mode);
    if (!out.open()) {
        report(inst, f, name, func, raise);
        return false;
    }
    body(out.fp());
    if (!out.commit()) {
        report(inst, f, name, func, raise);
        return false;
    }
    return true;
}

}  // namespace

bool ZORDrv_SDVFileName(const char* drvFName, const char* suffix, char* buf, int size)
{
    const char* cut = std::strstr(drvFName, ".input");
    const size_t base = cut != nullptr ? (size_t)(cut - drvFName) : std::strlen(drvFName);
    const size_t need = base + std::strlen(suffix) + 1;
    if (size <= 0 || need > (size_t)size)
        return false;
    std::memcpy(buf, drvFName, base);
    std::strcpy(buf + base, suffix);
    return true;
}

void ZORDrv_SDCWrite(tZORDrvInst* inst)
{
    using namespace zordrv_sdc;
    constexpr char kFunc[] = "ZORDrv_SDCWrite";
    const FileSpec gdl{".sdc.gdl", "w", "Write static desired course '%s' (.sdc.gdl)\n", 320};
    const FileSpec info{".sdc.info", "w", "Write static desired course '%s' (.info)\n", 320};
    const FileSpec tab{".sdc", "wb", "Write static desired course '%s' (.sdc)\n", 320};
    constexpr int nCol = (int)(sizeof kSdc / sizeof kSdc[0]);
    if (!writeFile(inst, gdl, kFunc, true, [](FILE* fp) { writeGdl(fp, "sdcfile", kSdc, nCol); }))
        return;
    if (!writeFile(inst, info, kFunc, true, [](FILE* fp) { writeInfo(fp, kSdc, nCol); }))
        return;
    /* the course being built: the job's record while the GenSDC job runs */
    const tZORDrvSDC& c = inst->SDCJob.Ready ? inst->SDCJob.SDC : inst->SDC;
    writeFile(inst, tab, kFunc, true, [&](FILE* fp) {
        int hint = 0, cHint = 0, zHint = 0;
        const double h = inst->VhclWidth / 2;
        for (int i = 0; i < c.n; ++i) {
            const double s = c.s[i];
            double x, y, nx, ny, z, dz, ddz;
            pos(inst, c, s, &hint, &x, &y, &nx, &ny, 2);
            ZORDrv_GetDevof3Points(inst, c.ZPos.s, c.ZPos.v, c.ZPos.n, &zHint, s, &z, &dz, &ddz);
            const double k = curv(inst, c, &cHint, s, 2);
            const double xi = c.x[i], yi = c.y[i];
            const double wl = c.WidthLeft[i] - h, wr = c.WidthRight[i] - h;
            const double v[] = {s,  x,  y,  z,  dz, ddz, k, c.Weight[i], xi + nx * wl, yi + ny * wl,
                                xi, yi, xi - nx * wr, yi - ny * wr};
            /* one blank before the first number and before ddz, two elsewhere */
            Row row(fp);
            for (int j = 0; j < (int)(sizeof v / sizeof v[0]); ++j)
                row.text(j == 0 || j == 5 ? " " : "  ").f6(v[j]);
            row.end();
        }
    });
}

int ZORDrv_SDVWrite(tZORDrvInst* inst)
{
    using namespace zordrv_sdv;
    constexpr char kFunc[] = "ZORDrv_SDVWrite";
    const FileSpec gdl{".sdv.gdl", "w", "Write static desired velocity '%s' (.sdv.gdl)\n", 320};
    const FileSpec info{".sdv.info", "w", "Write static desired velocity '%s' (.info)\n", 320};
    const FileSpec tab{".sdv", "wb", "Write static desired velocity '%s' (.sdv)", 321};
    constexpr int nCol = (int)(sizeof kSdv / sizeof kSdv[0]);
    if (!writeFile(inst, gdl, kFunc, true, [](FILE* fp) { writeGdl(fp, "sdvfile", kSdv, nCol); }))
        return -1;
    if (!writeFile(inst, info, kFunc, true, [](FILE* fp) { writeInfo(fp, kSdv, nCol); }))
        return -1;
    std::atomic_ref<int32_t>(inst->Lod.sClampOn).store(0, std::memory_order_relaxed);
    const bool learn = learning(inst);
    const tZORDrvSpline* P = inst->SDV.SpNew;
    const bool ok = writeFile(inst, tab, kFunc, true, [&](FILE* fp) {
        int cHint = 0, vHint = 0, aHint = 0;
        double t = 0;
        for (int r = 0; r < inst->SDV.iEnd; ++r) {
            const double s = r;
            const double k = ZORDrv_SDCGetCurv(inst, &cHint, s, 1);
            double v, a;
            if (learn) {
                v = taskVel(inst, s);
                if (v != 0)
                    t += 1 / v;
                a = taskAx(inst, s);
            } else {
                v = vel(inst, P, s, &vHint, 2);
                if (v < 0.2) {
                    v = 0.2;
                    t += 5;
                } else {
                    t += 1 / v;
                }
                a = ax(inst, P, s, &aHint, 2);
            }
            Row row(fp);
            row.text(" ").f6(s).text("  ").f6(v).text("  ").f6(a);
            row.text("  ").f6(v * v * k).text("  ").f6(k).text("  ").f6(t);
            row.end();
        }
    });
    if (!ok)
        return -1;
    if (inst->OperatingMode != 1006)
        return 0;

    /* the combined course-and-speed table, in the current directory */
    const FileSpec road{"", "wb", "Write static desired course '%s' (.sdcv)\n", 322};
    OutFile out(".driver.road", road.mode);
    if (!out.open()) {
        report(inst, road, ".driver.road", "ZORDrv_KnowlWriteDummy", false);
        return -1;
    }
    FILE* fp = out.fp();
    std::fputs("# x-coord   y-coord   width   lat.inc   speed   z-coord\n", fp);
    std::atomic_ref<int32_t>(inst->Lod.sClampOn).store(0, std::memory_order_relaxed);
    const tZORDrvSDC& c = inst->SDC;
    const int last = inst->LapDriving == 1 ? std::min(c.n - 1, c.iEOLap + 1) : c.n - 1;
    int vHint = 0;
    for (int i = 0; i <= last; ++i) {
        double s, x, y, z, dz, ddz, k, w, wl, wr, lx, ly, cx, cy, rx, ry;
        ZORDrv_SDCGet(inst, i, &s, &x, &y, &z, &dz, &ddz, &k, &w, &wl, &wr, &lx, &ly, &cx, &cy, &rx, &ry);
        const double v = inst->Long.Active == 1 ? ZORDrv_SDVGetVel(inst, s, &vHint, 2) : 0.0;
        const double inc = std::tan(ZORDrv_SDCGetLatIncAng(inst, s));
        Row row(fp);
        row.fixed(x, 4, 12).text("  ").fixed(y, 4, 12).text("  ").fixed(wr, 4, 12).text("   ");
        row.fixed(inc, 4, 12).text("  ").fixed(v, 4, 12).text("  ").fixed(z, 4, 12);
        row.end();
    }
    if (!out.commit()) {
        report(inst, road, ".driver.road", "ZORDrv_KnowlWriteDummy", false);
        return -1;
    }
    return 0;
}
