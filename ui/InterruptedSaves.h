#pragma once

namespace vendrola {

// Puts back the photos whose saves in place a killed run left unfinished,
// and tells the user, one message for each, what was done: the photo
// restored, or where its old content is kept. Called as the program starts.
void ReportInterruptedSaves();

}  // namespace vendrola
