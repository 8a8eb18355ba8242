// The boxes of the CD titles, through the message service.
#pragma once

#include <string>

// A string-table text, with %s or %d filled from the argument when given.
void ShowTitleMessage(unsigned id, unsigned icon);
void ShowTitleMessage(unsigned id, unsigned icon, const std::string& argument);
void ShowTitleMessage(unsigned id, unsigned icon, int argument);
