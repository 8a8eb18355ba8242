// The sample files and the sample data project the pictures of the main window show.
#pragma once

#include <string>

namespace shots {

// Fills the home with sample folders and files (Desktop, Music with three songs, Pictures with the photos
// of a holiday, Projects) and writes ~/Projects/Holiday.CPJ, a data disc of the holiday's photos labelled
// HOLIDAY; every file and folder dated alike (StampFixedTime). Returns the project's path, empty (the reason
// on standard error) when a file could not be written.
std::string MakeSampleProject(const std::string& home);

}  // namespace shots
