// Test harness: every test program runs in its own scratch folder, with the per-user configuration,
// machine configuration and runtime folders pointed into it, so tests never touch the real settings.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Scratch root of this test process (created by the test main).
const std::string& ScratchDir();

// A fresh, empty folder below the scratch root.
std::string MakeTempDir(const std::string& hint = "t");

// Points XDG_CONFIG_HOME, XDG_CONFIG_DIRS, XDG_RUNTIME_DIR, XDG_DATA_HOME and XDG_STATE_HOME at fresh
// folders below the scratch root.
void FreshConfig();

// Gives every test of the program the fresh folders of FreshConfig when it starts, as a run of one test
// alone has them: a test repeated or run after another finds no settings of an earlier one.
void FreshConfigForEachTest();

// Folder holding the test programs (for helper processes the tests start).
std::string HelperDir();

// Writes a file (binary); returns false on failure.
bool WriteFile(const std::string& path, const std::string& bytes);
// Reads a whole file; empty when missing.
std::string ReadFile(const std::string& path);
// The names in a folder (without "." and ".."), in the order the folder gives them; empty when missing.
std::vector<std::string> FolderEntries(const std::string& folder);

}  // namespace testsupport
