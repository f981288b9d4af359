// queltaplay's entry: command line, locale check, loading, play modes.
#pragma once

int queltaplayMain(int argc, char** argv);
