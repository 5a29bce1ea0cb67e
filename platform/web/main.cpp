/*
 * Runs the game and passes on its result as exit status.
 */
#include "game.h"

int main() { return GameMain(); }
