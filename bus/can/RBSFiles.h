/*
 * RBSFiles: finding and reading the rest bus's parameter files, and the end-to-end protection
 * functions (CRC-8 SAE J1850, the E2E profiles 1 and 2, the standard rolling counter).
 *
 * The checksum and counter functions share the mapping-function signature (data bytes, length,
 * parameter count, parameters; the count is not used). Their offsets and counts come from
 * description texts: they cover only the bytes inside the given length.
 */
#ifndef KS_BUS_CAN_RBSFILES_H
#define KS_BUS_CAN_RBSFILES_H

struct tInfo;

/* The first candidate path that passes access(mode): next to refFile (when given), the name
 * itself, below "..", then below Data/Config, Data/Config/<host>, Data/Misc and Data/Misc/<host>
 * of the project (or of its parent when the project holds no "Data"). Relative candidates start
 * in the project directory. The path lives in the path-joining buffer (copy it); NULL when none. */
const char* RBS_FindFile(const char* name, int mode, const char* refFile);
/* Reads path into inf: negative when unreadable; else the reader's result (0, or 1 with syntax
 * errors) plus 1 when kind is given and the file identity check fails. */
int RBS_ReadFile(tInfo* inf, const char* path, const char* kind, int lo, int hi, int* ver);

/* par: [0] data identifier, [1] offset, [2] count (negative: length - 1). */
int RBS_GetCRC_E2E_P1A(unsigned char* data, int len, int nPar, int* par);
/* As P1A; writes identifier bits 8-11 into the high nibble of data[offset]. */
int RBS_GetCRC_E2E_P1C(unsigned char* data, int len, int nPar, int* par);
/* par: 16 data-identifier bytes, indexed by the counter in the low nibble of data[1]. */
int RBS_GetCRC_E2E_P2(unsigned char* data, int len, int nPar, int* par);
/* par: [0] offset, [1] count (negative: length - 1). */
int RBS_GetCRC_J1850(unsigned char* data, int len, int nPar, int* par);
/* par: [0] current, [1] minimum, [2] maximum, [3] step: the next counter value. */
int RBS_CalcRollCnt_Std(unsigned char* data, int len, int nPar, int* par);

#endif
