// Where the program's icons come from: the desktop's icon theme by freedesktop name, with Breeze
// installed beside it as the fallback, so that no icon depends on what the desktop has.
#pragma once

inline constexpr const char* kFallbackIconTheme = "breeze";

// Adds the XDG icon folders to the search path, makes Breeze the fallback theme and the theme itself
// when the desktop names none. Call once the QApplication exists.
void SetUpIconTheme();
