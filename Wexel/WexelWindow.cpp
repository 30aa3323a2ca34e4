#include "Wexel/WexelWindow.h"

WexelWindow::WexelWindow() : is_resolving_pings_(false) {}

WexelWindow::~WexelWindow() = default;
