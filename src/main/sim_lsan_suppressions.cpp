// Leaks the leak checker must not report in the Linux programs (the
// installer on the simulated machine and the test program), which draw text.
//
// Fontconfig (under Pango, for the simulated machine's text) keeps its font
// patterns for the life of the process and refers to parts of them through
// offsets rather than pointers, so the checker sees them as lost.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
