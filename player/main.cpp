// queltaplay's entry point.
#include "player/driver.h"

int main(int argc, char** argv) { return queltaplayMain(argc, argv); }
