// The game executable: the program on the SDL back end.
#include "program/program_main.h"

int main(int argc, char **argv) {
    return program_main(argc, argv);
}
