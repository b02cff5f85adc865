#pragma once

namespace vendrola {

// Adds the picture kinds beyond the built-in ones (JPEG photos) to the
// picture holder's table and teaches the picture view to show them. Called
// once at start-up, before any window exists, with the screen's depth.
void SetUpPictureKinds(int screenBitsPerPixel);

}  // namespace vendrola
