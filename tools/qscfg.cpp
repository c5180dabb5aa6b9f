// Placeholder until the configuration tool lands.
int main() { return 0; }
