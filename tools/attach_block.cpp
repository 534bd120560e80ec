// Placeholder until the attaching tool is written: copies the program unchanged.
#include <fstream>
int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  std::ofstream out(argv[2], std::ios::binary);
  out << in.rdbuf();
  return 0;
}
