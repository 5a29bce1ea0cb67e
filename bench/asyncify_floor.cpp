// The least a blocking loop over Emscripten's ASYNCIFY does a frame: wait for the next animation
// frame and come back, as the game's pass on the title does around its own work.
#include <emscripten/emscripten.h>

EM_ASYNC_JS(double, NextAnimationFrame, (), { return await new Promise(requestAnimationFrame); });

int main() {
  for (;;) NextAnimationFrame();
}
