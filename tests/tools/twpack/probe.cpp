// A shared library standing in for the plug-in that twpack copies.
extern "C" __attribute__((visibility("default"))) int twpack_probe() { return 42; }
