// Exercises the library once on a built-in sample, as a smoke run: the
// verdict is dropped and nothing is written, so the only outcome is exit 0.
#include <phrasemeter/lib.h>

int main() {
  static_cast<void>(phrasemeter::Validate("k3vq7mzt52wh"));
  return 0;
}
