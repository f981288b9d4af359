// queltac's entry: command line, locale check, compile sequence, output.
#pragma once

#include <string>
#include <string_view>

int queltacMain(int argc, char** argv);
// The output path used without -o: the input path less a final ".quelta", plus ".queltab".
std::string defaultOutputPath(std::string_view input);
