// For tests that read the window back: the layer puts the picture on a connection of its own
// without waiting, so syncing SDL's connection does not show that the X server has drawn it.
#pragma once

// Returns once the X server has carried out every put of the picture sent so far.
void WaitUntilWindowDrawn();
