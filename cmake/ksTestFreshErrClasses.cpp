// Linked into every test binary: each test starts with the error classes of a fresh program
// (actions, texts and the warning limits' counts). With the tests in a shuffled order the
// warnings earlier tests logged would otherwise count towards a later test's limit, which then
// sees "Too many warnings" instead of its own. A binary without the log library has no classes.
#include <gtest/gtest.h>

void ErrClass_ResetDefaults(void) __attribute__((weak));

namespace {

class KsFreshErrClasses : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        if (ErrClass_ResetDefaults)
            ErrClass_ResetDefaults();
    }
};

[[maybe_unused]] const bool ksFreshErrClassesAdded = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new KsFreshErrClasses);   // the list owns it
    return true;
}();

} // namespace
