// The receive pane ("TEXT IN", rows 4-18) and the transmit pane ("TEXT OUT",
// rows 20-24), teleprinters whose paper is the pane.
#pragma once

extern int rx_row, rx_col, tx_row, tx_col;

void rx_putc(int c);
void tx_putc(int c);
void tx_puts(const char* s);
void rx_puts(const char* s);

// Set (to errno, or 1 when there is none) when rx_putc's write to save_fp
// fails, e.g. on a full disk; never cleared here. Whoever switches capture
// on clears it and watches it, and switches capture off when it is set.
extern int save_error;
