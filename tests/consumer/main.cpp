// A program outside the project that uses the library as a user would: it
// includes the installed header, tests the version at compile time and
// checks two verdicts. Exit status 0 when everything holds.
#include <phrasemeter/lib.h>

#if !defined(PHRASEMETER_VERSION_MAJOR) || \
    !defined(PHRASEMETER_VERSION_MINOR) || !defined(PHRASEMETER_VERSION_PATCH)
#error "phrasemeter's version macros are missing"
#endif

int main() {
  phrasemeter::Options opts;
  opts.Entropy = 2;
  const auto [strong, err] = phrasemeter::Validate("abcdefgh", opts);
  const auto weak = phrasemeter::Validate("abcd", opts).first;
  const bool expected = strong.Ok && strong.Entropy == 3 && !err && !weak.Ok &&
                        weak.Entropy == 2 &&
                        phrasemeter::CheckEntropy("abc") == 1;
  return expected ? 0 : 1;
}
