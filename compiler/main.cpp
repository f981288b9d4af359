// queltac's entry point.
#include "compiler/driver.h"

int main(int argc, char** argv) { return queltacMain(argc, argv); }
