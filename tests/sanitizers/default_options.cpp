// Run-time options of the sanitizer build, read by the sanitizers before
// main. Options given in the environment still win.

#define SUPPRESSIONS(file) "suppressions=" ORVANE_SANITIZER_DIR "/" file
#define TEXT(x) #x
#define NUMBER(x) TEXT(x)
// A report ends the process with a status of its own, never the engine's
// failure status 1, so that no test expecting a failure passes on one.
#define EXIT_CODE "exitcode=" NUMBER(ORVANE_SANITIZER_EXIT_CODE)

extern "C" {

const char* __asan_default_options() {
  return "detect_leaks=1:check_initialization_order=1:" EXIT_CODE ":" SUPPRESSIONS("asan.supp");
}

const char* __lsan_default_options() {
  return SUPPRESSIONS("lsan.supp") ":print_suppressions=0:" EXIT_CODE;
}

const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1:" EXIT_CODE; }

}  // extern "C"
