// The engine program's entry point.
#include "program/engine_program.h"

int main(int argc, char** argv) { return kve::RunEngineProgram(argc, argv); }
