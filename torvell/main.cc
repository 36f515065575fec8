#include "torvell/torvell.h"

int main(int argc, char** argv) { return TORVELL_MAIN(argc, argv); }
