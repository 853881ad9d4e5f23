#include <cstdio>
int main() { std::puts("PAXU manga Free 5.0.0"); return 0; }
