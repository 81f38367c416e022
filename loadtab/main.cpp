/*
 * Hands the command line to loadtab::Main and returns its exit status.
 */
#include "loadtab/loadtab.h"

int main(int argc, char** argv) { return loadtab::Main(argc, argv); }
