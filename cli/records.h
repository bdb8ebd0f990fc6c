// Cuts the blocks of an input into passphrases. Each block is cut on its
// own, by whichever thread judges it: a record that straddles blocks is
// measured piece by piece as its blocks come, so memory stays that of the
// blocks however long a record is.
#ifndef PHRASEMETER_CLI_RECORDS_H
#define PHRASEMETER_CLI_RECORDS_H

#include <phrasemeter/lib.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace phrasemeter_cli {

// A block of an input cut at its delimiters. With a delimiter in it:
// `head` ends the record that the blocks before began (at the start of an
// input, a record of its own), `records` holds whole records, each followed
// by the delimiter, and `tail` begins a record that the blocks after end.
// Without one, the whole block is `head`, which neither ends nor begins a
// record, and `records` and `tail` are empty.
struct Cut {
  std::string_view head;
  std::string_view records;
  std::string_view tail;
  bool delimited = false;

  // Of the records that end in the block: `head`'s and those of `records`.
  [[nodiscard]] std::size_t Count(char delimiter) const;
};

Cut CutBlock(std::string_view block, char delimiter);

// The part of a record read so far: in the blocks before the one being cut,
// and then with that block's head. Where CRs before delimiters are dropped
// (`drops_cr`), a CR that ends what was added is held back until more
// bytes come: it may be the one before the delimiter.
struct Carry {
  phrasemeter::Meter meter;
  std::uint64_t size = 0;
  bool holds_cr = false;
  bool ends_in_cr = false;  // the last byte added, or held back, is a CR

  void Add(std::string_view piece, bool drops_cr) {
    if (piece.empty()) {
      return;
    }
    AddHeldCr();
    ends_in_cr = piece.back() == '\r';
    if (drops_cr && ends_in_cr) {
      piece.remove_suffix(1);
      holds_cr = true;
    }
    meter.Add(piece);
    size += piece.size();
  }
  // At the end of the input, with no delimiter after it, a CR held back
  // is the record's own.
  void AddHeldCr() {
    if (holds_cr) {
      meter.Add("\r");
      ++size;
      holds_cr = false;
    }
  }
};

// `record` without a CR that ends it, when `drops_cr`.
inline std::string_view WithoutEndingCr(std::string_view record,
                                        bool drops_cr) {
  if (drops_cr && !record.empty() && record.back() == '\r') {
    record.remove_suffix(1);
  }
  return record;
}

}  // namespace phrasemeter_cli

#endif  // PHRASEMETER_CLI_RECORDS_H
