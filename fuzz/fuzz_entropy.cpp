// Feeds arbitrary bytes to CheckEntropy and to every form of Validate, for
// the passphrase whole and fed to a Meter in pieces, and measures it with
// every counting kernel this processor has; stops at the first answer that
// differs from the literal transcription.
//
// Input layout: one byte whose value modulo 3 gives the number of options
// records, then four bytes per record (each a signed 8-bit field value, in
// the order Compress, CharDistribution, Entropy, Dictionary), then the
// passphrase: the rest of the input, whatever it holds. The passphrase's own
// bytes choose where the meter's pieces end: the byte at the start of each
// piece is its length, 0 making an empty piece before a one-byte one.
#include <phrasemeter/lib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "kernels.h"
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

  const std::int64_t literal_entropy =
      phrasemeter_reference::LiteralCheckEntropy(passphrase);
  Expect(phrasemeter::CheckEntropy(passphrase) == literal_entropy);
  // Every kernel of the build that this processor runs.
  static const std::uint32_t features =
      phrasemeter::detail::FeaturesOf(phrasemeter::detail::ReadCpuReport());
  for (const phrasemeter::detail::Kernel* kernel :
       phrasemeter::detail::BuildKernels()) {
    if ((kernel->needs & ~features) == 0) {
      Expect(phrasemeter::detail::CheckEntropyWith(*kernel, passphrase) ==
             literal_entropy);
    }
  }

  // Fed in pieces, and each piece measured apart, then joined in order.
  phrasemeter::Meter meter;
  phrasemeter::Meter joined;
  for (std::size_t start = 0; start < passphrase.size();) {
    const std::size_t chosen = static_cast<unsigned char>(passphrase[start]);
    const std::size_t length =
        chosen == 0 ? 1 : std::min(chosen, passphrase.size() - start);
    if (chosen == 0) {
      meter.Add(std::string_view{});
    }
    meter.Add(passphrase.substr(start, length));
    phrasemeter::Meter piece;
    piece.Add(passphrase.substr(start, length));
    joined.Add(piece);
    start += length;
  }
  Expect(phrasemeter::CheckEntropy(meter) == literal_entropy);
  Expect(phrasemeter::CheckEntropy(joined) == literal_entropy);

  const auto literal = phrasemeter_reference::LiteralValidate(passphrase, opts);
  ExpectSame(phrasemeter::Validate(passphrase, opts.data(), opts.size()),
             literal);
  ExpectSame(phrasemeter::Validate(meter, opts.data(), opts.size()), literal);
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
