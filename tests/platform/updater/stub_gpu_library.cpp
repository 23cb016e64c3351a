// Stands in for the GPU library in a broken update package: it loads, but holds none of the
// library's functions.
extern "C" int velto_stub_gpu_library() { return 0; }
