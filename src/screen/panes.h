// The receive pane ("TEXT IN", rows 4-18) and the transmit pane ("TEXT OUT",
// rows 20-24), teleprinters whose paper is the pane.
#pragma once

extern int rx_row, rx_col, tx_row, tx_col;

void rx_putc(int c);
void tx_putc(int c);
void tx_puts(const char* s);
void rx_puts(const char* s);

// Where the receive pane hands every character it is given, before it
// shows it, control codes included: the copies to the save file and the
// printer, which the layer above owns and sets here. The sink must not draw
// or wait for the operator; a failure it meets is for its owner to report
// later.
class RxSink {
 public:
  virtual void take(int c) = 0;

 protected:
  ~RxSink() = default;
};

// nullptr: no copies.
void rx_set_sink(RxSink* sink);
