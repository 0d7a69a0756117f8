// The program's entry point.
#include "platform/shell/shell.hpp"

int main(int argc, char** argv) {
  return lumora::platform::run(argc, argv);
}
