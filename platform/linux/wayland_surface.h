// SDL's Wayland window, drawn and paced through libwayland-client on SDL's own wl_surface: two
// wl_shm buffers, each drawn again once the compositor has released it, damaged only where the
// picture changed, and the compositor's frame callbacks (with wp_presentation's times where it
// has them) as the vertical blank. SDL's Wayland driver has no software framebuffer.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "backend.h"

// Binds what the picture needs on SDL's connection, on an event queue of its own, so that SDL's
// event pump and this never take each other's events; false with `error` set when it cannot.
bool OpenWaylandSurface(SDL_Window* window, std::string& error);
// Lets go of the buffers and the rest; SDL's surface stays SDL's.
void CloseWaylandSurface();
// Whether the surface is open: SDL's window is a Wayland one.
bool WaylandSurfaceOpen();
// After SDL_ShowWindow: a window whose least and largest size are its size is floated at that
// size; SDL sends neither for a window that cannot be resized.
void FixWaylandWindowSize(SDL_Window* window);
// Copies `boxes` of the back surface into a free buffer and commits it, damaged over them.
void ShowWaylandBoxes(const Box* boxes, int count);
// "Wayland frame callbacks", or nullptr once the compositor has shown it sends none.
const char* WaylandVblankSource();
// Waits for the compositor's next frame callback, at most until `deadline_ns`.
Vblank WaitForWaylandFrame(std::int64_t deadline_ns);
// After SDL's event pump, which reads the socket: takes the frame events that came, and judges
// the silence of the callbacks while the window has the keyboard focus (`focused`).
void PumpWaylandFrames(bool focused);
// Callbacks stopped while the window had the focus: it is not shown, until one comes again.
bool WaylandSurfaceHidden();
