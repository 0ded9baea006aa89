// veska-sim: a simulated PK-232 or TS-440 behind a pseudo-terminal.
int main() { return 1; }
