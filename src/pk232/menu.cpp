#include "pk232/menu.h"

int mode_menu() { return 0; }
