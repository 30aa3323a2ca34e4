/*
 * Provides the window's per-frame input call, whose body is empty.
 */
#include "Wexel/Input.h"

void Input::Think(bool, int) {}
