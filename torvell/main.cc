/*
 * Hands the command line to torvell_main, whose result becomes the exit status.
 */
#include "torvell/torvell.h"

int main(int argc, char** argv) { return torvell::torvell_main(argc, argv); }
