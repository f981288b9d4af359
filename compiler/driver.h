// queltac's entry: command line, locale check, compile sequence, output.
#pragma once

int queltacMain(int argc, char** argv);
