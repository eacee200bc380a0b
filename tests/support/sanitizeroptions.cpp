// Built into the test programs of the sanitizer build, so that every run
// of them (ctest's listing run, a developer's direct run) gets the same
// sanitizer settings without an environment.
extern "C" {

const char *__asan_default_options()
{
  // Allocation stacks are taken the fast way, by frame pointers: the full
  // unwinder made the suite four times slower.  Stacks through libraries
  // built without frame pointers end early, so the suppressions below name
  // the library an allocation comes from; run with
  // ASAN_OPTIONS=fast_unwind_on_malloc=0 for whole stacks of a leak.
  // The read-fault library is preloaded ahead of the runtime on purpose.
  return "detect_leaks=1:abort_on_error=1:verify_asan_link_order=0";
}

const char *__ubsan_default_options()
{
  return "print_stacktrace=1:halt_on_error=1";
}

const char *__lsan_default_suppressions()
{
  // Qt 5.15's offscreen platform plugin never frees its screen objects,
  // nor fontconfig the patterns it caches for it.
  return "leak:libqoffscreen.so\nleak:libfontconfig.so\n";
}

}
