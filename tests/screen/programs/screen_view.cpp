// A small program for the screen's terminal tests: draws the main screen and
// then, by its argument, shows the help box, every byte in the receive
// pane, or each key it reads; it ends on Alt-F10 (or Escape then a 0).
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/signals.h"
#include "screen/box.h"
#include "screen/help.h"
#include "screen/main_screen.h"
#include "screen/panes.h"
#include "screen/video.h"

namespace {

constexpr int kAltF10 = 256 + 113;

// Each key as "<code> " in the receive pane, extended keys as "X<scan> ".
void echo_keys() {
  for (;;) {
    const int key = get_key();
    if (key == kAltF10) return;
    char text[16];
    std::snprintf(text, sizeof text, key >= 256 ? "X%d " : "%d ", key >= 256 ? key - 256 : key);
    rx_puts(text);
  }
}

void all_bytes() {
  for (int c = 0; c < 256; ++c) rx_putc(c);
  rx_puts("\nDONE");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "main";
  // A termination signal ends it as it ends the station program.
  platform::on_termination_signal([](int signo) { platform::exit_by_signal(signo); });
  console_start();
  draw_screen();
  update_clock(1);
  if (mode == "help") {
    show_help();
    rx_puts("CLOSED");
  } else if (mode == "bytes") {
    all_bytes();
  }
  echo_keys();
  console_stop();
  return 0;
}
