// phrasemeter._native: the library's measure and verdicts for CPython.
//
// Written against the stable ABI of CPython 3.8, so that one abi3 build
// serves 3.8 and every later version. That ABI has no PyObject_GetBuffer and
// no PyUnicode_AsUTF8AndSize, so only bytes and bytearray are read in place;
// text and other buffers are copied, a bounded piece at a time, into a meter,
// which measures exactly what the whole would.
#define Py_LIMITED_API 0x03080000
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <phrasemeter/lib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace {

// Text and buffers other than bytes and bytearray are copied in pieces of
// this size, so that memory stays bounded whatever their length.
constexpr Py_ssize_t kPieceBytes = Py_ssize_t{1} << 20;
// A code point takes at most four bytes in UTF-8, so a piece of text this
// long encodes to at most kPieceBytes.
constexpr Py_ssize_t kPieceCharacters = kPieceBytes / 4;
// Bytes counted in one go from this many on are counted with the GIL
// released, so that other threads run meanwhile; for fewer, releasing and
// taking it back would cost more than the count.
constexpr std::size_t kReleaseGilFrom = std::size_t{64} << 10;

// An owned reference, released when it goes out of scope.
class Ref {
 public:
  Ref() = default;
  explicit Ref(PyObject* owned) : object_(owned) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Ref() { Py_XDECREF(object_); }

  [[nodiscard]] PyObject* get() const { return object_; }
  PyObject* release() { return std::exchange(object_, nullptr); }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  PyObject* object_ = nullptr;
};

// The classes written in Python (phrasemeter._types) that this module
// returns and raises, and its own Meter type; set once, at import.
PyObject* options_class = nullptr;
PyObject* result_class = nullptr;
PyObject* lone_surrogate_class = nullptr;
PyTypeObject* meter_type = nullptr;

// Raises TypeError naming what was expected and the type that was given;
// only the type's name is shown, never the value, which may be a secret.
void RaiseWrongType(const char* expected, PyObject* given) {
  const Ref name(PyObject_GetAttrString(
      reinterpret_cast<PyObject*>(Py_TYPE(given)), "__name__"));
  if (name) {
    PyErr_Format(PyExc_TypeError, "phrasemeter: %s, not %U", expected,
                 name.get());
  }
}

// The contents of a bytes object, read in place.
std::string_view BytesView(PyObject* bytes) {
  char* data = nullptr;
  Py_ssize_t size = 0;
  PyBytes_AsStringAndSize(bytes, &data, &size);
  return {data, static_cast<std::size_t>(size)};
}

// Runs `work`, with the GIL released when it counts `size` bytes or more.
// `work` must touch no Python object, nor any state that another thread
// reaches while holding the GIL.
template <typename Work>
void CountLettingOthersRun(std::size_t size, Work&& work) {
  if (size < kReleaseGilFrom) {
    work();
    return;
  }
  PyThreadState* const state = PyEval_SaveThread();
  work();
  PyEval_RestoreThread(state);
}

// The UTF-8 of `text`, a piece that starts at index `offset` of the whole.
// A lone surrogate is refused by its index and code point alone: the
// encoder's own error holds the text, so it is dropped.
Ref EncodeUtf8(PyObject* text, Py_ssize_t offset) {
  Ref encoded(PyUnicode_AsUTF8String(text));
  if (encoded || PyErr_ExceptionMatches(PyExc_UnicodeEncodeError) == 0) {
    return encoded;
  }
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  const Ref owned_type(type);
  const Ref owned_value(value);
  const Ref owned_traceback(traceback);
  Py_ssize_t start = 0;
  if (PyUnicodeEncodeError_GetStart(value, &start) != 0) {
    return {};
  }
  const Ref error(PyObject_CallFunction(
      lone_surrogate_class, "nk", offset + start,
      static_cast<unsigned long>(PyUnicode_ReadChar(text, start))));
  if (error) {
    PyErr_SetObject(lone_surrogate_class, error.get());
  }
  return {};
}

// The bytes of a `data` argument: a bytes object or a bytearray as they
// are, a str as its UTF-8, any other object with the buffer protocol as
// bytes(memoryview(data)) would have them. Opening checks the type and reads
// nothing; the bytes are read when fed to a meter or measured.
class Source {
 public:
  // False, with TypeError raised, when `data` is none of those types;
  // `expected` describes what is accepted, for that message.
  bool Open(PyObject* data, const char* expected) {
    data_ = data;
    if (PyBytes_Check(data)) {
      kind_ = Kind::kBytes;
    } else if (PyByteArray_Check(data)) {
      kind_ = Kind::kByteArray;
    } else if (PyUnicode_Check(data)) {
      kind_ = Kind::kText;
    } else {
      kind_ = Kind::kBuffer;
      view_ = Ref(PyMemoryView_FromObject(data));
      if (!view_) {
        if (PyErr_ExceptionMatches(PyExc_TypeError) != 0) {
          PyErr_Clear();
          RaiseWrongType(expected, data);
        }
        return false;
      }
    }
    return true;
  }

  // Calls `use` with the bytes, as a std::string_view when they lie in one
  // block, else as a meter fed with them piece by piece (every operation of
  // the library takes either). A large block is used with the GIL released.
  template <typename Use>
  bool Apply(Use&& use) {
    std::optional<std::string_view> block;
    if (!ReadBlock(block)) {
      return false;
    }
    if (block) {
      CountLettingOthersRun(block->size(), [&] { use(*block); });
      return true;
    }
    phrasemeter::Meter meter;
    if (!FeedPieces(meter)) {
      return false;
    }
    use(std::as_const(meter));
    return true;
  }

  // Adds the bytes to `own`, a meter that no other thread can reach.
  bool FeedTo(phrasemeter::Meter& own) {
    std::optional<std::string_view> block;
    if (!ReadBlock(block)) {
      return false;
    }
    if (block) {
      CountLettingOthersRun(block->size(), [&] { own.Add(*block); });
      return true;
    }
    return FeedPieces(own);
  }

  // Adds the bytes to `shared`, the meter of a Meter object, which is only
  // ever touched while holding the GIL: large inputs are counted into a meter
  // of their own with the GIL released, then joined. Either every byte is
  // added, or, when reading fails, none.
  bool AddTo(phrasemeter::Meter& shared) {
    std::optional<std::string_view> block;
    if (!ReadBlock(block)) {
      return false;
    }
    if (block && block->size() < kReleaseGilFrom) {
      shared.Add(*block);
      return true;
    }
    phrasemeter::Meter later;
    if (block) {
      CountLettingOthersRun(block->size(), [&] { later.Add(*block); });
    } else if (!FeedPieces(later)) {
      return false;
    }
    shared.Add(later);
    return true;
  }

 private:
  enum class Kind { kBytes, kByteArray, kText, kBuffer };

  // Sets `block` to the bytes when they lie in one block: bytes and
  // bytearray always, text and other buffers when they fit in one piece.
  // Leaves it empty for larger ones, which FeedPieces reads.
  bool ReadBlock(std::optional<std::string_view>& block) {
    switch (kind_) {
      case Kind::kBytes:
        block = BytesView(data_);
        return true;
      case Kind::kByteArray:
        return ReadByteArray(block);
      case Kind::kText:
        if (PyUnicode_GetLength(data_) > kPieceCharacters) {
          return true;
        }
        copy_ = EncodeUtf8(data_, 0);
        break;
      case Kind::kBuffer: {
        const Ref size(PyObject_GetAttrString(view_.get(), "nbytes"));
        if (!size) {
          return false;
        }
        buffer_size_ = PyLong_AsSsize_t(size.get());
        if (buffer_size_ < 0) {
          return false;
        }
        if (buffer_size_ > kPieceBytes) {
          return true;
        }
        copy_ = Ref(PyObject_CallMethod(view_.get(), "tobytes", nullptr));
        break;
      }
    }
    if (!copy_) {
      return false;
    }
    block = BytesView(copy_.get());
    return true;
  }

  // A bytearray is read in place. Another thread could resize it, and so
  // move its bytes, while a large one is counted with the GIL released: a
  // memoryview held meanwhile makes such a resize fail instead.
  bool ReadByteArray(std::optional<std::string_view>& block) {
    if (static_cast<std::size_t>(PyByteArray_Size(data_)) >= kReleaseGilFrom) {
      view_ = Ref(PyMemoryView_FromObject(data_));
      if (!view_) {
        return false;
      }
    }
    block = std::string_view(PyByteArray_AsString(data_),
                             static_cast<std::size_t>(PyByteArray_Size(data_)));
    return true;
  }

  // Feeds text or a buffer too large for one piece to `meter`, a piece at a
  // time, each counted with the GIL released.
  bool FeedPieces(phrasemeter::Meter& meter) {
    return ForEachPiece([&meter](std::string_view piece) {
      CountLettingOthersRun(piece.size(), [&] { meter.Add(piece); });
    });
  }

  template <typename Piece>
  bool ForEachPiece(Piece&& piece) {
    return kind_ == Kind::kText ? ForEachTextPiece(piece)
                                : ForEachBufferPiece(piece);
  }

  // Text is cut between code points, so that the pieces' UTF-8, end to end,
  // is the UTF-8 of the whole.
  template <typename Piece>
  bool ForEachTextPiece(Piece& piece) {
    const Py_ssize_t length = PyUnicode_GetLength(data_);
    for (Py_ssize_t start = 0; start < length; start += kPieceCharacters) {
      const Ref part(PyUnicode_Substring(
          data_, start, std::min(start + kPieceCharacters, length)));
      if (!part) {
        return false;
      }
      const Ref encoded = EncodeUtf8(part.get(), start);
      if (!encoded) {
        return false;
      }
      piece(BytesView(encoded.get()));
    }
    return true;
  }

  // A C-contiguous buffer is cast to its bytes and sliced into pieces of
  // kPieceBytes. Other layouts cannot be cast, so they are sliced along
  // their first dimension, as many rows a piece as fit (one at least), and
  // tobytes() gives each slice's bytes in the order bytes() would.
  template <typename Piece>
  bool ForEachBufferPiece(Piece& piece) {
    const Ref contiguous(PyObject_GetAttrString(view_.get(), "c_contiguous"));
    if (!contiguous) {
      return false;
    }
    const int is_contiguous = PyObject_IsTrue(contiguous.get());
    if (is_contiguous < 0) {
      return false;
    }
    Ref rows;
    if (is_contiguous != 0) {
      rows = Ref(PyObject_CallMethod(view_.get(), "cast", "s", "B"));
    } else {
      Py_INCREF(view_.get());
      rows = Ref(view_.get());
    }
    if (!rows) {
      return false;
    }
    const Py_ssize_t row_count = PyObject_Size(rows.get());
    if (row_count < 0) {
      return false;
    }
    const Py_ssize_t rows_per_piece =
        std::max<Py_ssize_t>(1, kPieceBytes / (buffer_size_ / row_count));
    for (Py_ssize_t first = 0; first < row_count; first += rows_per_piece) {
      const Ref slice(PySequence_GetSlice(
          rows.get(), first, std::min(first + rows_per_piece, row_count)));
      if (!slice) {
        return false;
      }
      const Ref copy(PyObject_CallMethod(slice.get(), "tobytes", nullptr));
      if (!copy) {
        return false;
      }
      piece(BytesView(copy.get()));
    }
    return true;
  }

  PyObject* data_ = nullptr;  // borrowed: the caller holds it
  Kind kind_ = Kind::kBytes;
  // memoryview(data) for a buffer; for a large bytearray, the view that
  // keeps it from being resized.
  Ref view_;
  Py_ssize_t buffer_size_ = 0;
  // The encoded text or the copied buffer, when it fits in one piece.
  Ref copy_;
};

constexpr const char* kDataTypes = "data must be bytes, a buffer or str";

// Reads an `entropy` argument into the options in force: the library's
// defaults when it was not given, else a record with that minimum.
bool ReadOptions(PyObject* entropy, phrasemeter::Options& options) {
  if (entropy == nullptr) {
    options = phrasemeter::DefaultOptions;
    return true;
  }
  // bool is an int subclass, but True as a minimum is surely a mistake.
  if (PyBool_Check(entropy) || !PyLong_Check(entropy)) {
    RaiseWrongType("entropy must be an int", entropy);
    return false;
  }
  int overflow = 0;
  const long long minimum = PyLong_AsLongLongAndOverflow(entropy, &overflow);
  if (overflow != 0) {
    PyErr_SetString(PyExc_OverflowError,
                    "phrasemeter: entropy must lie between -2**63 and "
                    "2**63 - 1, as the library's options do");
    return false;
  }
  options = phrasemeter::Options{};
  options.Entropy = minimum;
  return true;
}

Ref CallWithKeywords(PyObject* callable, PyObject* keywords) {
  if (keywords == nullptr) {
    return {};
  }
  const Ref no_arguments(PyTuple_New(0));
  if (!no_arguments) {
    return {};
  }
  return Ref(PyObject_Call(callable, no_arguments.get(), keywords));
}

Ref NewOptions(const phrasemeter::Options& options) {
  const Ref fields(Py_BuildValue(
      "{s:L,s:L,s:L,s:L}", "entropy", static_cast<long long>(options.Entropy),
      "compress", static_cast<long long>(options.Compress), "char_distribution",
      static_cast<long long>(options.CharDistribution), "dictionary",
      static_cast<long long>(options.Dictionary)));
  return CallWithKeywords(options_class, fields.get());
}

PyObject* NewResult(const phrasemeter::Result& result,
                    const phrasemeter::Options& options) {
  Ref used = NewOptions(options);
  if (!used) {
    return nullptr;
  }
  const Ref fields(Py_BuildValue(
      "{s:N,s:L,s:L,s:L,s:L,s:N}", "ok", PyBool_FromLong(result.Ok ? 1 : 0),
      "entropy", static_cast<long long>(result.Entropy), "compress",
      static_cast<long long>(result.Compress), "char_distribution",
      static_cast<long long>(result.CharDistribution), "dictionary",
      static_cast<long long>(result.Dictionary), "options", used.release()));
  return CallWithKeywords(result_class, fields.get()).release();
}

PyObject* CheckEntropyFunction(PyObject* /*module*/, PyObject* data) {
  Source source;
  if (!source.Open(data, kDataTypes)) {
    return nullptr;
  }
  std::int64_t measure = 0;
  if (!source.Apply([&measure](const auto& passphrase) {
        measure = phrasemeter::CheckEntropy(passphrase);
      })) {
    return nullptr;
  }
  return PyLong_FromLongLong(measure);
}

PyObject* ValidateFunction(PyObject* /*module*/, PyObject* args,
                           PyObject* kwargs) {
  static std::array<const char*, 3> keywords = {"", "entropy", nullptr};
  PyObject* data = nullptr;
  PyObject* entropy = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|O:validate",
                                   const_cast<char**>(keywords.data()), &data,
                                   &entropy)) {
    return nullptr;
  }
  phrasemeter::Options options;
  if (!ReadOptions(entropy, options)) {
    return nullptr;
  }
  Source source;
  if (!source.Open(data, kDataTypes)) {
    return nullptr;
  }
  phrasemeter::Result result{};
  if (options.Entropy <= 0) {
    // The check is off: the library takes no measure, so the data need not
    // be read either (any passphrase gets the same verdict).
    result = phrasemeter::Validate(std::string_view{}, options).first;
  } else if (!source.Apply([&](const auto& passphrase) {
               result = phrasemeter::Validate(passphrase, options).first;
             })) {
    return nullptr;
  }
  return NewResult(result, options);
}

struct MeterObject {
  PyObject ob_base;  // what PyObject_HEAD declares
  phrasemeter::Meter meter;
};

static_assert(std::is_trivially_destructible_v<phrasemeter::Meter>,
              "a Meter is freed without running a destructor");

phrasemeter::Meter& MeterOf(PyObject* self) {
  return reinterpret_cast<MeterObject*>(self)->meter;
}

PyObject* AllocateMeter(PyTypeObject* type, const phrasemeter::Meter& value) {
  const auto allocate =
      reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
  PyObject* const self = allocate(type, 0);
  if (self != nullptr) {
    new (&MeterOf(self)) phrasemeter::Meter(value);
  }
  return self;
}

PyObject* NewMeter(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static std::array<const char*, 1> keywords = {nullptr};
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, ":Meter",
                                   const_cast<char**>(keywords.data()))) {
    return nullptr;
  }
  return AllocateMeter(type, phrasemeter::Meter{});
}

void DeallocMeter(PyObject* self) {
  PyTypeObject* const type = Py_TYPE(self);
  const auto release =
      reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
  release(self);
  // Instances of a heap type hold a reference to it.
  Py_DECREF(reinterpret_cast<PyObject*>(type));
}

PyObject* MeterAdd(PyObject* self, PyObject* data) {
  phrasemeter::Meter& meter = MeterOf(self);
  if (PyObject_TypeCheck(data, meter_type)) {
    meter.Add(MeterOf(data));
    Py_RETURN_NONE;
  }
  Source source;
  if (!source.Open(data, "data must be bytes, a buffer, str or a Meter") ||
      !source.AddTo(meter)) {
    return nullptr;
  }
  Py_RETURN_NONE;
}

PyObject* MeterCheckEntropy(PyObject* self, PyObject* /*unused*/) {
  return PyLong_FromLongLong(phrasemeter::CheckEntropy(MeterOf(self)));
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): CPython's convention
PyObject* MeterValidate(PyObject* self, PyObject* args, PyObject* kwargs) {
  static std::array<const char*, 2> keywords = {"entropy", nullptr};
  PyObject* entropy = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O:validate",
                                   const_cast<char**>(keywords.data()),
                                   &entropy)) {
    return nullptr;
  }
  phrasemeter::Options options;
  if (!ReadOptions(entropy, options)) {
    return nullptr;
  }
  return NewResult(phrasemeter::Validate(MeterOf(self), options).first,
                   options);
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): CPython's convention
PyObject* MeterMeasure(PyObject* self, PyObject* file) {
  const Ref read(PyObject_GetAttrString(file, "read"));
  if (!read) {
    if (PyErr_ExceptionMatches(PyExc_AttributeError) != 0) {
      PyErr_Clear();
      RaiseWrongType("file must be a file object with a read method", file);
    }
    return nullptr;
  }
  // The file is measured apart and joined at its end, so that a read that
  // fails halfway leaves this meter as it was.
  phrasemeter::Meter whole;
  for (;;) {
    const Ref chunk(PyObject_CallFunction(read.get(), "n", kPieceBytes));
    if (!chunk) {
      return nullptr;
    }
    // Only a file in non-blocking mode answers None, and read() gives no
    // way to wait for it.
    if (chunk.get() == Py_None) {
      PyErr_SetString(PyExc_BlockingIOError,
                      "phrasemeter: the file has no data ready (it is in "
                      "non-blocking mode), so it cannot be measured");
      return nullptr;
    }
    Source source;
    if (!source.Open(chunk.get(),
                     "file.read() must return bytes, a buffer or str")) {
      return nullptr;
    }
    const Py_ssize_t length = PyObject_Size(chunk.get());
    if (length < 0) {
      return nullptr;
    }
    if (length == 0) {
      break;
    }
    if (!source.FeedTo(whole)) {
      return nullptr;
    }
  }
  MeterOf(self).Add(whole);
  Py_INCREF(self);
  return self;
}

PyObject* MeterCopy(PyObject* self, PyObject* /*unused*/) {
  return AllocateMeter(Py_TYPE(self), MeterOf(self));
}

PyObject* MeterDeepCopy(PyObject* self, PyObject* /*memo*/) {
  return MeterCopy(self, nullptr);
}

std::array<PyMethodDef, 8> meter_methods = {{
    {"add", MeterAdd, METH_O,
     PyDoc_STR("add($self, data, /)\n--\n\n"
               "Add data after everything added before.\n\n"
               "data is bytes, a bytearray, a memoryview or any object with\n"
               "the buffer protocol (its bytes as bytes(memoryview(data))\n"
               "has them), or a str, added as its UTF-8. Another Meter adds\n"
               "everything it was fed, after this one's; a meter may add\n"
               "itself, and its bytes then count twice. Either all of data\n"
               "is added or, when it cannot be read, nothing. Large data is\n"
               "counted with the GIL released.")},
    {"check_entropy", MeterCheckEntropy, METH_NOARGS,
     PyDoc_STR("check_entropy($self, /)\n--\n\n"
               "The entropy of everything added so far, in bits per byte:\n"
               "check_entropy() of it all, concatenated, however it was\n"
               "split.")},
    {"validate",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(MeterValidate)),
     METH_VARARGS | METH_KEYWORDS,
     PyDoc_STR("validate($self, /, entropy=80)\n--\n\n"
               "Judge everything added so far as phrasemeter.validate()\n"
               "judges data, and return a Result: ok when the measure is\n"
               "greater than entropy; entropy 0 or below switches the check\n"
               "off. The default, 80, is the library's, and nothing can\n"
               "pass it.")},
    {"measure", MeterMeasure, METH_O,
     PyDoc_STR("measure($self, file, /)\n--\n\n"
               "Add everything that file.read() gives until the end of the\n"
               "file, read a MiB at a time, and return this meter.\n\n"
               "Open the file in binary mode; a text file is added as the\n"
               "UTF-8 of what it reads. When a read fails, nothing is\n"
               "added. A file in non-blocking mode with no data ready\n"
               "raises BlockingIOError.")},
    {"copy", MeterCopy, METH_NOARGS,
     PyDoc_STR("copy($self, /)\n--\n\n"
               "A new meter holding what this one holds: a snapshot, which\n"
               "goes its own way from then on.")},
    {"__copy__", MeterCopy, METH_NOARGS,
     PyDoc_STR("__copy__($self, /)\n--\n\nThe same as copy().")},
    {"__deepcopy__", MeterDeepCopy, METH_O,
     PyDoc_STR("__deepcopy__($self, memo, /)\n--\n\nThe same as copy().")},
    {nullptr, nullptr, 0, nullptr},
}};

constexpr const char* kMeterDoc =
    "Meter()\n--\n\n"
    "A passphrase measured as it arrives, in pieces.\n\n"
    "check_entropy() and validate() are those of everything added so far,\n"
    "concatenated, however it was split. A meter holds only the counts of\n"
    "the byte values (under 7 KiB), never the bytes. Threads may share one:\n"
    "each add() applies whole, as if the calls came one after another.";

std::array<PyType_Slot, 5> meter_slots = {{
    {Py_tp_doc, const_cast<char*>(kMeterDoc)},
    {Py_tp_new, reinterpret_cast<void*>(NewMeter)},
    {Py_tp_dealloc, reinterpret_cast<void*>(DeallocMeter)},
    {Py_tp_methods, meter_methods.data()},
    {0, nullptr},
}};

PyType_Spec meter_spec = {
    "phrasemeter.Meter",
    static_cast<int>(sizeof(MeterObject)),
    0,
    Py_TPFLAGS_DEFAULT,
    meter_slots.data(),
};

std::array<PyMethodDef, 3> module_methods = {{
    {"check_entropy", CheckEntropyFunction, METH_O,
     PyDoc_STR("check_entropy($module, data, /)\n--\n\n"
               "The Shannon entropy of data's bytes, in bits per byte,\n"
               "truncated to a whole number from 0 to 8.\n\n"
               "data is bytes, a bytearray, a memoryview or any object with\n"
               "the buffer protocol, or a str, measured as its UTF-8 (a str\n"
               "with a lone surrogate raises LoneSurrogateError). Empty data\n"
               "measures 0. Large data is counted with the GIL released.")},
    {"validate",
     reinterpret_cast<PyCFunction>(
         reinterpret_cast<void (*)()>(ValidateFunction)),
     METH_VARARGS | METH_KEYWORDS,
     PyDoc_STR("validate($module, data, /, entropy=80)\n--\n\n"
               "Judge data, taken as check_entropy() takes it, against a\n"
               "minimum entropy, and return a Result.\n\n"
               "result.ok is true only when the measure, result.entropy, is\n"
               "greater than entropy: equal fails. entropy 0 or below\n"
               "switches the check off: ok is true, result.entropy is 0 and\n"
               "data is not read (its type is still checked). The default\n"
               "minimum, 80, is the library's, and nothing can pass it,\n"
               "since the measure never exceeds 8: give the minimum you\n"
               "want.")},
    {nullptr, nullptr, 0, nullptr},
}};

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    "phrasemeter._native",
    PyDoc_STR("The phrasemeter library's measure and verdicts; import them "
              "from phrasemeter."),
    -1,
    module_methods.data(),
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Adds `value` to `module` as `name`; false when either is missing.
bool AddToModule(PyObject* module, const char* name, Ref value) {
  if (!value || PyModule_AddObject(module, name, value.get()) != 0) {
    return false;
  }
  // PyModule_AddObject took the reference.
  value.release();
  return true;
}

}  // namespace

// The name is the one CPython looks for, reserved or not.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
PyMODINIT_FUNC PyInit__native() {
  const Ref types(PyImport_ImportModule("phrasemeter._types"));
  if (!types) {
    return nullptr;
  }
  options_class = PyObject_GetAttrString(types.get(), "Options");
  result_class = PyObject_GetAttrString(types.get(), "Result");
  lone_surrogate_class =
      PyObject_GetAttrString(types.get(), "LoneSurrogateError");
  meter_type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&meter_spec));
  if (options_class == nullptr || result_class == nullptr ||
      lone_surrogate_class == nullptr || meter_type == nullptr) {
    return nullptr;
  }
  Ref module(PyModule_Create(&module_definition));
  if (!module) {
    return nullptr;
  }
  Py_INCREF(reinterpret_cast<PyObject*>(meter_type));
  if (!AddToModule(module.get(), "Meter",
                   Ref(reinterpret_cast<PyObject*>(meter_type))) ||
      !AddToModule(module.get(), "DEFAULT_OPTIONS",
                   NewOptions(phrasemeter::DefaultOptions)) ||
      !AddToModule(
          module.get(), "__version__",
          Ref(PyUnicode_FromFormat("%d.%d.%d", PHRASEMETER_VERSION_MAJOR,
                                   PHRASEMETER_VERSION_MINOR,
                                   PHRASEMETER_VERSION_PATCH))) ||
      PyModule_AddIntConstant(module.get(), "LIMITED_API", Py_LIMITED_API) !=
          0) {
    return nullptr;
  }
  return module.release();
}
