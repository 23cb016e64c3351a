/* Stands in for the GPU library in a broken update package: it loads, but holds none of the
   library's functions. */
int velto_stub_gpu_library(void) { return 0; }
