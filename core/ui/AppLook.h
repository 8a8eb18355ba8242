// The program's look, set once the language is chosen: Qt's own texts in that language and the icon theme.
#pragma once

// Installs Qt's translation for the chosen resource language and sets up the icon theme.
void SetUpLook();
