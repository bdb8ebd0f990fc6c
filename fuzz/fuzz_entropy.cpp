// Feeds arbitrary bytes to CheckEntropy and to every form of Validate, and
// stops at the first answer that differs from the literal transcription.
//
// Input layout: one byte whose value modulo 3 gives the number of options
// records, then four bytes per record (each a signed 8-bit field value, in
// the order Compress, CharDistribution, Entropy, Dictionary), then the
// passphrase: the rest of the input, whatever it holds.
#include <phrasemeter/lib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "literal_reference.h"

namespace {

void Expect(bool agreed) {
  if (!agreed) {
    std::abort();
  }
}

void ExpectSame(const phrasemeter::ValidateResult& got,
                const phrasemeter::ValidateResult& literal) {
  Expect(got.first.Ok == literal.first.Ok);
  Expect(got.first.Entropy == literal.first.Entropy);
  Expect(got.first.Compress == 0 && got.first.CharDistribution == 0 &&
         got.first.Dictionary == 0);
  Expect(!got.second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::size_t at = 0;
  const std::size_t records = size > 0 ? data[at++] % 3 : 0;
  std::vector<phrasemeter::Options> opts(records);
  for (auto& record : opts) {
    std::int64_t* fields[] = {&record.Compress, &record.CharDistribution,
                              &record.Entropy, &record.Dictionary};
    for (std::int64_t* field : fields) {
      *field = at < size ? static_cast<std::int8_t>(data[at++]) : 0;
    }
  }
  const std::string_view passphrase(reinterpret_cast<const char*>(data + at),
                                    size - at);

  Expect(phrasemeter::CheckEntropy(passphrase) ==
         phrasemeter_reference::LiteralCheckEntropy(passphrase));

  const auto literal = phrasemeter_reference::LiteralValidate(passphrase, opts);
  ExpectSame(phrasemeter::Validate(passphrase, opts.data(), opts.size()),
             literal);
  switch (records) {
    case 0:
      ExpectSame(phrasemeter::Validate(passphrase), literal);
      break;
    case 1:
      ExpectSame(phrasemeter::Validate(passphrase, opts[0]), literal);
      break;
    default:
      ExpectSame(phrasemeter::Validate(passphrase, opts[0], opts[1]), literal);
      break;
  }
  return 0;
}
