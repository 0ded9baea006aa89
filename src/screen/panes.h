// The receive pane ("TEXT IN", rows 4-18) and the transmit pane ("TEXT OUT",
// rows 20-24), teleprinters whose paper is the pane.
#pragma once

extern int rx_row, rx_col, tx_row, tx_col;

void rx_putc(int c);
void tx_putc(int c);
void tx_puts(const char* s);
void rx_puts(const char* s);
