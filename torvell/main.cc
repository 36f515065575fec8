#include "torvell/torvell.h"

int main(int argc, char** argv) { return torvell::TORVELL_MAIN(argc, argv); }
