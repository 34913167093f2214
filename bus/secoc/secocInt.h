/*
 * secocInt.h: what the SecOC files share among themselves.
 */
#ifndef KS_BUS_SECOC_SECOCINT_H
#define KS_BUS_SECOC_SECOCINT_H

#include <string>
#include <string_view>
#include <vector>

/* Empties both registries (tests start from a clean state): the built-in CMAC registration is
 * freed, users' records are left to their owners. */
void secocRegClearAll();

namespace secoc {

/* Splits at the characters of seps; empty tokens are dropped. */
std::vector<std::string> tokens(std::string_view s, std::string_view seps = " \t");
/* Whole-token conversions: false when anything is left over. */
bool toLong(const std::string& t, int base, long long* out);
bool toULong(const std::string& t, int base, unsigned long long* out);

/* Zeroes and frees a key buffer. */
void wipeFree(unsigned char* p, int len);

} // namespace secoc

#endif
