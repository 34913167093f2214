// A tiny run-time library for the tests of the tire adapters' load-once rule.
extern "C" __attribute__((visibility("default"))) int kstest_tirelib_answer(void)
{
    return 42;
}
