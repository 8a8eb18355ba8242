// Our own drawings of the project type images and of the Editor button's images: no standard icon name
// tells a bootable disc from a hybrid one or a track image from an audio project, so each type image is a
// disc in its category's colour with a sign of its own. History entries carry a corner page on the image
// of their type: a page with a disc for a disc image file, a page with lines for a project file.
#pragma once

#include <QIcon>

// Type image indexes come in threes (the type, its History image file, its History project file).
inline constexpr int kTypeImageCount = 51;
// The image of "any other" type code, shown for an index outside the type images.
inline constexpr int kOtherTypeImage = 39;

// The drawn icon of a type image index (GetProjectTypeImage).
QIcon DrawnTypeIcon(int index);

// The Editor button's image by its index in the editor-button images (10: no project type).
QIcon EditorButtonIcon(int editorImage);
