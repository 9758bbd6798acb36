// A shared library with the add-on extension that exports none of the
// add-on entry points.
extern "C" __attribute__((visibility("default"))) int twNotAnAddOn() { return 1; }
