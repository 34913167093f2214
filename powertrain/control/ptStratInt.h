/*
 * What the strategy library's files share: the keys of one block below its prefix, and the
 * allocation of a block's record with its message. Set-up only (start thread).
 */
#ifndef KS_POWERTRAIN_CONTROL_PTSTRATINT_H
#define KS_POWERTRAIN_CONTROL_PTSTRATINT_H

#include "base/Log.h"
#include "params/InfoAccess.h"

#include <new>
#include <string>
#include <utility>

namespace ptstrat {

/* Keys below a prefix ("<prefix><mode>." for a mode's block). */
class Keys {
public:
    Keys(tInfo* inf, std::string prefix) : inf_(inf), p_(std::move(prefix)) {}
    Keys(tInfo* inf, const char* prefix, const char* mode) : Keys(inf, std::string(prefix) + mode + ".") {}
    double d(const char* key, double def) const { return iGetDoubleDef(inf_, (p_ + key).c_str(), def); }
    int i(const char* key, int def) const { return iGetIntDef(inf_, (p_ + key).c_str(), def); }
    const std::string& prefix() const { return p_; }

private:
    tInfo* inf_;
    std::string p_;
};

/* A zeroed record handed to the library's C-style owner, or NULL after the message. */
template <class T>
T* alloc(const char* name)
{
    T* b = new (std::nothrow) T{};
    if (!b)
        LogErrF(EC_Init, "%s: Out of memory.", name);
    return b;
}

} // namespace ptstrat

#endif
