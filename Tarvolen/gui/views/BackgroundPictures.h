// The two pictures behind the 3D view's scene (light and dark theme), carried
// in the program as PNG data and decoded once per process.
#pragma once

class wxImage;

// The decoded picture of a theme; null when it cannot be decoded. Valid for
// the life of the program. GUI thread only.
const wxImage* BackgroundPicture(bool dark);
