// Entry point; the foundation work replaces this with the full start-up sequence.
int main() { return 0; }
