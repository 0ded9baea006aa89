// Second stage of start-up: the main screen and both devices' starting state.
#pragma once

void init_devices();
