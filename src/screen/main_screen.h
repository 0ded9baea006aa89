// The framed main screen with its status line, and the clock.
#pragma once

extern int clock_min;
extern int clock_hour;
extern char date_text[10];
extern char time_text[7];
extern const char* const month_names[12];

void draw_screen();
void draw_separator(int column);
void update_clock(int force);

// Puts `text` in the bottom frame line where the banner stands (a line that
// is down, say); an empty text or nullptr brings the banner back.
void show_notice(const char* text);
