// The data-disc build's report log printed by a tool that runs without a person.
#pragma once

// Prints every line of the log as "<program>: report log: <line>"; true when the log names anything (sources
// that could not be read, or changed while they were read): their data is not on the disc as they were.
bool PrintReportLog(const char* program);
