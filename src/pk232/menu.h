// The operating-mode menu (F2).
#pragma once

int mode_menu();
