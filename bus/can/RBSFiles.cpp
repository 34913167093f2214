/*
 * Finding and reading the rest bus's parameter files, and the end-to-end protection functions
 * the composition of frames calls for CRC and counter signals.
 *
 * The program keeps its working directory, so relative candidate paths are taken from the
 * project directory (SimCore.Dir.Project), which is where a project's Data folder lives.
 */
#include "bus/can/RBSFiles.h"
#include "bus/can/rbsCanInt.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "platform/Platform.h"

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

/* 256-entry CRC-8 table, most significant bit first. */
constexpr std::array<uint8_t, 256> crc8Table(uint8_t poly)
{
    // Entry i is what remains after i has gone through eight shift steps. With 0x1D, entry 1
    // reaches 0x80 after seven steps and the eighth turns it into 0x1D; entry 2 gets there one
    // step earlier and ends as 0x3A.
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; i++) {
        uint8_t c = static_cast<uint8_t>(i);
        for (int b = 0; b < 8; b++)
            c = static_cast<uint8_t>((c & 0x80) ? (c << 1) ^ poly : c << 1);
        t[i] = c;
    }
    return t;
}

constexpr std::array<uint8_t, 256> T1D = crc8Table(0x1D);   /* SAE J1850 */
constexpr std::array<uint8_t, 256> T2F = crc8Table(0x2F);   /* CRC8H2F */

/* The protected range [first, first + n) cut to the data: n 0 when the offset lies outside. */
int protectedCount(int len, int offset, int count)
{
    // A negative count stands for len - 1 bytes, still cut at the end of the data: with len 8,
    // offset 1 gives 7 bytes and offset 3 gives 5.
    const int n = count < 0 ? len - 1 : count;
    if (offset < 0 || offset >= len || n <= 0)
        return 0;
    return n < len - offset ? n : len - offset;
}

// A checksum can be taken in pieces by passing the result on as the next crc. Start value and
// final XOR are left to the callers.
uint8_t crcOver(const std::array<uint8_t, 256>& t, uint8_t crc, const unsigned char* p, int n)
{
    for (int i = 0; i < n; i++)
        crc = t[crc ^ p[i]];
    return crc;
}

// Continues a checksum that already holds the identifier. Without parameters it starts at byte 1;
// an empty range returns the identifier's checksum unchanged.
int p1Rest(unsigned char* data, int len, const int* par, uint8_t crc)
{
    if (data == nullptr)
        return crc;
    const int offset = par ? par[1] : 1;
    const int n = protectedCount(len, offset, par ? par[2] : -1);
    return n > 0 ? crcOver(T1D, crc, data + offset, n) : crc;
}

bool accessible(const std::string& path, int mode)
{
    return !path.empty() && access(path.c_str(), mode) == 0;
}

std::string join(std::initializer_list<const char*> parts)
{
    std::string out;
    for (const char* p : parts) {
        // The joining call returns a shared buffer, so each step is copied before the next one
        // overwrites it.
        std::string next = EnvUtils_PathJoin(2, out.c_str(), p);
        out = next;
    }
    return out;
}

} // namespace

uint8_t rbsCrc8J1850(uint8_t crc, const unsigned char* p, int n)
{
    return crcOver(T1D, crc, p, n);
}

uint8_t rbsCrc8H2F(uint8_t crc, const unsigned char* p, int n)
{
    return crcOver(T2F, crc, p, n);
}

const char* RBS_FindFile(const char* name, int mode, const char* refFile)
{
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    const char* proj = SimCore.Dir.Project;
    std::string found;
    // A hit next to refFile ends the search; the candidates below are then not tried.
    if (refFile != nullptr) {
        std::string dir = EnvUtils_DirName(refFile);
        std::string cand = join({proj, dir.c_str(), name});
        if (accessible(cand, mode))
            found = cand;
    }
    if (found.empty()) {
        char host[256] = "";
        if (Plat_HostName(host, sizeof host) != 0)
            host[0] = '\0';
        // One test decides for all four Data candidates: when the project has its own Data, the
        // parent's is not searched, even if the file is missing there.
        const char* base = accessible(join({proj, "Data"}), F_OK) ? "" : "..";
        const std::string cands[] = {
            join({proj, name}),
            join({proj, "..", name}),
            join({proj, base, "Data", "Config", name}),
            join({proj, base, "Data", "Config", host, name}),
            join({proj, base, "Data", "Misc", name}),
            join({proj, base, "Data", "Misc", host, name}),
        };
        for (const std::string& c : cands)
            if (accessible(c, mode)) {
                found = c;
                break;
            }
    }
    // found is local, so the path leaves through the joining buffer and lasts only until the next
    // join.
    return found.empty() ? nullptr : EnvUtils_PathJoin(1, found.c_str());
}

int RBS_ReadFile(tInfo* inf, const char* path, const char* kind, int lo, int hi, int* ver)
{
    const tInfoMsgList* msgs = nullptr;
    int rv = path ? iReadFile(&msgs, inf, path, kind ? kind : "") : -1;
    if (rv < 0) {
        const char* why = (msgs && msgs->Count > 0 && msgs->Msg[0].Text) ? msgs->Msg[0].Text : "";
        LogErrF(EC_Init, "RBS: Could not read %s (%s): %s", kind ? kind : "", path ? path : "(null)", why);
        return rv;
    }
    if (msgs && msgs->Count > 0) {
        LogWarnF(EC_General, "%d Errors while reading %s:", rv, path);
        // The rest-bus parameters hold SecOC keys: their lines are named, never shown.
        if (kind && strcmp(kind, "RBSParameters") == 0) {
            for (int i = 0; i < msgs->Count; i++)
                Log("\tline %d: %s\n", msgs->Msg[i].Line, msgs->Msg[i].Text ? msgs->Msg[i].Text : "");
        } else {
            iPrintErrors(msgs);
        }
    }
    // Checked only after a successful read. A result of 1 can mean syntax errors or a failed
    // check; 2 means both.
    if (kind && FileIdent_Check(inf, kind, lo, hi, ver) < 0)
        rv += 1;
    return rv;
}

int RBS_GetCRC_E2E_P1A(unsigned char* data, int len, int, int* par)
{
    const int id = par ? par[0] : 0;
    // The identifier enters low byte first: 0x0123 feeds 0x23, then 0x01, and the data after that.
    uint8_t crc = T1D[0x00 ^ (id & 0xFF)];
    crc = T1D[crc ^ ((id >> 8) & 0xFF)];
    return p1Rest(data, len, par, crc);
}

int RBS_GetCRC_E2E_P1C(unsigned char* data, int len, int, int* par)
{
    const int id = par ? par[0] : 0;
    const int offset = par ? par[1] : 1;
    // The nibble must be in place before the checksum is taken, as the protected range starts at
    // this byte. Identifier 0x0A12 turns 0x35 into 0xA5 in the caller's data; the checksum itself
    // takes 0x12 and then 0 instead of the high byte.
    if (data && offset >= 0 && offset < len)
        data[offset] = static_cast<unsigned char>((data[offset] & 0x0F) | (((id >> 8) & 0x0F) << 4));
    uint8_t crc = T1D[0x00 ^ (id & 0xFF)];
    crc = T1D[crc ^ 0x00];
    return p1Rest(data, len, par, crc);
}

int RBS_GetCRC_E2E_P2(unsigned char* data, int len, int, int* par)
{
    /* Without a byte 1 there is no counter: the list's first entry. */
    const int counter = (data && len >= 2) ? (data[1] & 0x0F) : 0;
    uint8_t crc = 0xFF;
    if (data && len >= 2)
        crc = crcOver(T2F, crc, data + 1, len - 1);
    unsigned char id = 0;
    // par is read as bytes, not as ints, so it must hold 16 of them (four ints) for counter 15 to
    // stay inside. The chosen byte enters the checksum after the data.
    if (par)
        id = reinterpret_cast<const unsigned char*>(par)[counter];
    crc = T2F[crc ^ id];
    return crc ^ 0xFF;
}

int RBS_GetCRC_J1850(unsigned char* data, int len, int, int* par)
{
    // An empty range returns 0, a value that a computed checksum can have as well.
    const int n = data ? protectedCount(len, par ? par[0] : 1, par ? par[1] : -1) : 0;
    if (n <= 0)
        return 0;
    return crcOver(T1D, 0xFF, data + (par ? par[0] : 1), n) ^ 0xFF;
}

int RBS_CalcRollCnt_Std(unsigned char*, int, int, int* par)
{
    if (par == nullptr)
        return 0;
    // The 64-bit sum keeps a step beyond the int range from overflowing. A value that leaves the
    // range lands on the opposite limit, not on a remainder: with limits 0 and 14, step 3 takes 13
    // to 0 and step -1 takes 0 to 14. par is not updated.
    const int64_t v = static_cast<int64_t>(par[0]) + par[3];
    if (v > par[2])
        return par[1];
    if (v < par[1])
        return par[2];
    return static_cast<int>(v);
}
