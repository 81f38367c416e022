/*
 * Hands the arguments to dumptab::Main, whose result becomes the exit status.
 */
#include "dumptab/dumptab.h"

int main(int argc, char** argv) { return dumptab::Main(argc, argv); }
