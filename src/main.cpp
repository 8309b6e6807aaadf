// quillard: the program itself, and the admin commands for the people who look after a data folder.

#include <cstdio>

int main() {
  std::puts("quillard: the program is not built yet; only its foundations and tests exist so far.");
  return 0;
}
