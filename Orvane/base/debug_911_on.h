// Crash reports: the log history written to a temporary file and handed to
// the outside reporter program "data/reporter".
#pragma once

#include <string>

// Writes the dump and starts the reporter while the report flag is on; does
// nothing otherwise. Does not wait for the reporter.
void ReportCrash(const char* file, int line);

// The log history in a new temporary file, one line per entry; the file's
// path, or empty when it could not be written.
std::string WriteDebugDump();
