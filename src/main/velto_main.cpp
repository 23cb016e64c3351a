// The program's entry: hands the main thread to the program's run. It keeps no state of its own.

#include "main/run_program.h"

int main(int argc, char** argv) { return velto::run_program(argc, argv); }
