// The native half of the Python module: the tool's own conversions behind
// a few plain functions. The Python half (ambimint/__init__.py) gives them
// their shapes (scalars, sequences, NumPy arrays, pandas Series) and words
// the errors. A loop over many amounts collects their texts first and then
// runs without the interpreter's lock, touching no Python object.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch.h"
#include "options/csv_options.h"
#include "options/options.h"
#include "cli/output_target.h"
#include "cli/platform.h"
#include "core/float80.h"
#include "core/legal.h"
#include "core/rates.h"
#include "ledger/ledger.h"
#include "ledger/record_conversion.h"

namespace py = pybind11;

namespace {

using namespace ambimint;

// What an amount was given as: a number (int, finite Decimal) can only fail
// by its magnitude, a text by its spelling too.
enum class Kind : uint8_t { Text, Number, Missing };

// All texts lie in one buffer, and `ends` and `kinds` have one entry per amount. "1.5" and "20"
// give the bytes "1.520" and the ends {3, 5}, so At(1) is bytes 3 to 5. A missing amount has an
// entry with no bytes, which keeps positions equal to those of the caller's values.
struct Amounts {
    std::string bytes;         // every amount's text, one after another
    std::vector<size_t> ends;  // where each one ends in `bytes`
    std::vector<Kind> kinds;

    void Add(std::string_view text, Kind kind)
    {
        bytes.append(text);
        ends.push_back(bytes.size());
        kinds.push_back(kind);
    }
    std::string_view At(size_t i) const
    {
        const size_t start = i == 0 ? 0 : ends[i - 1];
        return std::string_view(bytes).substr(start, ends[i] - start);
    }
};

// The failure codes the Python half words; they match its _FAILURES.
enum class Outcome : uint8_t { Done, Missing, Invalid, Overflow };

// The same layout as Amounts, with an outcome for each entry. `failedAt` has a meaning only when
// `failure` is not Done; the entries after that position were then not converted.
struct Results {
    std::string bytes;
    std::vector<size_t> ends;
    std::vector<Outcome> outcomes;
    size_t failedAt = 0;
    Outcome failure = Outcome::Done;
};

// The numbers are part of the interface: Python passes them as a plain int, which Convert casts.
enum class Want { Rounded = 0, Value = 1, Text = 2 };

// Plain C++ values throughout, so ConvertAll can read them without the interpreter's lock.
struct Request {
    int source = 0;
    int target = 0;
    std::optional<LegalOptions> legal;
    Want want = Want::Rounded;
    char symbol = '.';
    bool coerce = false;
};

// Compared with the error text a conversion returns, so the two have to agree to the letter;
// otherwise an overflow would be reported as an invalid amount.
const std::string kOverflowText = "Floating point overflow.";

// Runs without the lock: nothing here may touch a Python object.
void ConvertAll(const Amounts& in, const Request& request, Results& out)
{
    // Comes before any arithmetic and on the thread that does it.
    EstablishFloatEnvironment();
    std::unique_ptr<RecordConversion> conversion;
    if (request.legal)
        conversion = std::make_unique<LegalConversion>(*request.legal);
    else
        conversion = std::make_unique<FastConversion>();
    // Convert takes a list of targets and fills one TargetTexts for each; here both lists have one
    // element.
    const int targets[1] = {request.target};
    TargetTexts texts[1];
    std::string error;
    const size_t n = in.kinds.size();
    // Missing is the starting value, so neither a missing amount nor an invalid one under `coerce`
    // has to be marked below; both end as None.
    out.outcomes.assign(n, Outcome::Missing);
    out.ends.assign(n, 0);
    out.bytes.reserve(n * 16);
    for (size_t i = 0; i < n; ++i) {
        if (in.kinds[i] != Kind::Missing) {
            if (conversion->Convert(in.At(i), request.source, targets, request.symbol, texts, error)) {
                // Rounded and Text take the same text here. They part later, when Convert makes a
                // Decimal of the one and a str of the other.
                const std::string_view text = request.want == Want::Value ? texts[0].value : texts[0].rounded;
                // Marks where this result begins, so that the replacement of the symbol leaves the
                // earlier results alone.
                const size_t start = out.bytes.size();
                out.bytes.append(text);
                // A Decimal is read with a point, whatever the texts use.
                if (request.want != Want::Text && request.symbol != '.')
                    for (size_t c = start; c < out.bytes.size(); ++c)
                        if (out.bytes[c] == request.symbol) out.bytes[c] = '.';
                out.outcomes[i] = Outcome::Done;
            } else {
                const Outcome failure = error == kOverflowText ? Outcome::Overflow : Outcome::Invalid;
                // `coerce` forgives only an invalid amount; an overflow ends the run in either
                // case. The first such failure is the one reported.
                if (failure == Outcome::Overflow || !request.coerce) {
                    out.failure = failure;
                    out.failedAt = i;
                    return;
                }
            }
        }
        // Set for entries without a result too, because the next one starts where this one ends.
        // "12.50", a missing amount and "3.00" give the ends 5, 5 and 9, so the third result is
        // bytes 5 to 9.
        out.ends[i] = out.bytes.size();
    }
}

PyObject* DecimalType()
{
    // Imported once. release() gives up the owning handle without dropping the reference, so the
    // type stays alive until the process ends. The first call needs the interpreter's lock.
    static PyObject* type = py::object(py::module_::import("decimal").attr("Decimal")).release().ptr();
    return type;
}

// One element of an object array or a sequence into `amounts`; a type that
// is no amount is a TypeError naming its position.
void AddObject(PyObject* item, size_t position, char symbol, const py::tuple& missing, Amounts& amounts)
{
    if (item == Py_None) return amounts.Add({}, Kind::Missing);
    // The markers are compared by identity, so no __eq__ of the item runs and only the very
    // objects in `missing` count.
    for (const py::handle m : missing)
        if (item == m.ptr()) return amounts.Add({}, Kind::Missing);
    // Throws in every case, so control does not come back to the code after a call.
    auto typeError = [&](const char* why) {
        throw py::type_error("amount at position " + std::to_string(position) + " is " +
                             std::string(Py_TYPE(item)->tp_name) + why);
    };
    if (PyUnicode_Check(item)) {
        Py_ssize_t length = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(item, &length);
        if (!utf8) {
            // Lone surrogates: no amount either way.
            PyErr_Clear();
            // The byte 0xFF occurs in no UTF-8 text. The entry keeps its position and fails later
            // as an invalid amount, which `coerce` can turn into None, where an exception here
            // would end the whole call.
            return amounts.Add("\xFF", Kind::Text);
        }
        return amounts.Add(std::string_view(utf8, static_cast<size_t>(length)), Kind::Text);
    }
    if (PyBytes_Check(item))
        return amounts.Add(std::string_view(PyBytes_AS_STRING(item), static_cast<size_t>(PyBytes_GET_SIZE(item))),
                           Kind::Text);
    // Has to come before the integer test, because bool is a subclass of int and True would pass
    // for 1.
    if (PyBool_Check(item)) typeError(", not an amount");
    if (PyFloat_Check(item)) {
        // NaN is how pandas and NumPy mark a missing value; any other float
        // has lost the amount's decimal digits already.
        if (std::isnan(PyFloat_AS_DOUBLE(item))) return amounts.Add({}, Kind::Missing);
        typeError(": a binary float cannot hold a decimal amount exactly; pass it as str or decimal.Decimal");
    }
    // The answer has three values: -1 means that the check itself raised, and that exception is
    // passed on.
    const int isDecimal = PyObject_IsInstance(item, DecimalType());
    if (isDecimal < 0) throw py::error_already_set();
    if (isDecimal || PyLong_Check(item) || PyIndex_Check(item)) {
        py::object number = py::reinterpret_borrow<py::object>(item);
        bool finite = true;
        if (isDecimal) {
            // An infinite Decimal goes on with its spelling, but as Text, since Number stands for
            // values that can fail by their magnitude alone.
            finite = number.attr("is_finite")().cast<bool>();
            // pandas and NumPy read a NaN Decimal as missing too.
            if (number.attr("is_nan")().cast<bool>()) return amounts.Add({}, Kind::Missing);
        } else if (!PyLong_Check(item)) {
            // Reached by types that are no int but offer __index__, such as NumPy's integer
            // scalars; it yields a real int, whose spelling is plain digits.
            number = py::reinterpret_steal<py::object>(PyNumber_Index(item));
            if (!number) throw py::error_already_set();
        }
        PyObject* spelt = PyObject_Str(number.ptr());
        if (!spelt) {
            // An int of more digits than Python spells out: far beyond any amount.
            if (!PyLong_Check(item) || !PyErr_ExceptionMatches(PyExc_ValueError)) throw py::error_already_set();
            PyErr_Clear();
            return amounts.Add("\xFF", Kind::Number);
        }
        std::string text = py::reinterpret_steal<py::str>(spelt).cast<std::string>();
        // str() writes a point, but ConvertAll reads every amount with the caller's symbol: for
        // ',' the Decimal 1234.5 has to become "1234,5". Texts given as str or bytes are not
        // changed, so they must use that symbol already.
        if (symbol != '.')
            for (char& c : text)
                if (c == '.') c = symbol;
        return amounts.Add(text, finite ? Kind::Number : Kind::Text);
    }
    typeError(", not an amount: pass str, decimal.Decimal or int");
}

// UTF-32 code points (a NumPy 'U' element) as UTF-8.
void AppendUtf8(uint32_t c, std::string& out)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // The euro sign, 0x20AC, becomes E2 82 AC: the top 4 bits, then 6 and 6. A lone surrogate
        // also falls in this range and gives three bytes that are not valid UTF-8.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += '\xFF';  // no code point: no amount
    }
}

// `values`: a one-dimensional C-contiguous NumPy array of kind U, S, O, i
// or u, or a list or tuple.
Amounts CollectAmounts(const py::object& values, char symbol, const py::tuple& missing)
{
    Amounts amounts;
    if (py::isinstance<py::array>(values)) {
        const py::array array = py::reinterpret_borrow<py::array>(values);
        const char kind = array.dtype().kind();
        const auto n = static_cast<size_t>(array.size());
        const auto itemSize = static_cast<size_t>(array.itemsize());
        // Items are found at i * itemSize, which holds only for a contiguous array; with strides
        // it would read the wrong elements.
        const char* data = static_cast<const char*>(array.data());
        amounts.ends.reserve(n);
        amounts.kinds.reserve(n);
        if (kind == 'U') {
            // One byte for each possible character, which is exact for full-width ASCII; other
            // texts make the buffer grow.
            amounts.bytes.reserve(n * itemSize / 4);
            for (size_t i = 0; i < n; ++i) {
                // An element has 4 bytes for each character: in a 'U5' array it has 20, and "1.50"
                // shrinks from 5 characters to 4 once the padding is cut. The characters are
                // copied out with memcpy, which needs no alignment.
                size_t length = itemSize / 4;
                uint32_t c = 0;
                // NumPy pads with NULs.
                while (length > 0 && (std::memcpy(&c, data + i * itemSize + (length - 1) * 4, 4), c == 0)) --length;
                for (size_t k = 0; k < length; ++k) {
                    std::memcpy(&c, data + i * itemSize + k * 4, 4);
                    AppendUtf8(c, amounts.bytes);
                }
                // AppendUtf8 has already written the bytes, so only the entry is closed here. Both
                // lists must grow together, as they do in Add.
                amounts.ends.push_back(amounts.bytes.size());
                amounts.kinds.push_back(Kind::Text);
            }
        } else if (kind == 'S') {
            for (size_t i = 0; i < n; ++i) {
                // Bytes are padded with NULs as well. Only those at the end are cut; one in the
                // middle stays part of the text.
                std::string_view item(data + i * itemSize, itemSize);
                while (!item.empty() && item.back() == '\0') item.remove_suffix(1);
                amounts.Add(item, Kind::Text);
            }
        } else if (kind == 'O') {
            // The pointers are borrowed from the array, which `array` keeps alive through the
            // loop.
            PyObject* const* items = reinterpret_cast<PyObject* const*>(data);
            for (size_t i = 0; i < n; ++i) AddObject(items[i], i, symbol, missing, amounts);
        } else {
            throw py::type_error("an array of " + py::str(array.dtype()).cast<std::string>() +
                                 " holds no exact amounts; pass strings, objects or integers");
        }
        return amounts;
    }
    const py::sequence sequence = py::reinterpret_borrow<py::sequence>(values);
    const auto n = static_cast<size_t>(py::len(sequence));
    // The temporary from sequence[i] holds its reference until the end of the statement. That is
    // long enough, because AddObject copies the text.
    for (size_t i = 0; i < n; ++i) AddObject(sequence[i].ptr(), i, symbol, missing, amounts);
    return amounts;
}

char SymbolOf(const std::string& symbol)
{
    ConversionSettings settings;
    // The problem starts with the option's name, which is cut at the first blank:
    // "--decimal-symbol cannot be a digit..." becomes "decimal_symbol: cannot be a digit...".
    if (const std::string problem = TakeDecimalSymbol(symbol, settings); !problem.empty())
        throw py::value_error("decimal_symbol: " + problem.substr(problem.find(' ') + 1));
    return settings.decimalSymbol;
}

// (a one-dimensional object array of the results, or None; the failure:
// None, or (code, position) with code 2 for no amount, 3 for an overflow).
py::tuple Convert(const py::object& values, int source, int target, bool legal, int triangulate, bool roundUp, int want,
                  const std::string& symbol, bool coerce, const py::tuple& missing)
{
    Request request;
    request.source = source;
    request.target = target;
    // Without `legal` the other two arguments have no effect, and ConvertAll takes the fast
    // conversion.
    if (legal) request.legal = LegalOptions{triangulate, roundUp};
    request.want = static_cast<Want>(want);
    request.symbol = SymbolOf(symbol);
    request.coerce = coerce;
    // Copies every text while the lock is still held; from here on the conversion does not depend
    // on the Python objects.
    const Amounts amounts = CollectAmounts(values, request.symbol, missing);
    Results results;
    {
        py::gil_scoped_release unlocked;
        ConvertAll(amounts, request, results);
    }
    // One failure gives up the whole batch, including results already made. The third part of the
    // failure tells whether the amount came as a number.
    if (results.failure != Outcome::Done) {
        const bool number = amounts.kinds[results.failedAt] == Kind::Number;
        return py::make_tuple(py::none(), py::make_tuple(static_cast<int>(results.failure), results.failedAt, number));
    }
    const size_t n = results.outcomes.size();
    const std::vector<py::ssize_t> shape = {static_cast<py::ssize_t>(n)};
    py::array out(py::dtype("O"), shape);
    // Made with NULLs or Nones, depending on NumPy: each one set here.
    PyObject** items = static_cast<PyObject**>(out.mutable_data());
    for (size_t i = 0; i < n; ++i) {
        if (results.outcomes[i] != Outcome::Done) {
            // Each slot owns a reference, so None needs one more for every slot it fills.
            // Py_XSETREF then releases the old content, whether that was NULL or None.
            Py_INCREF(Py_None);
            Py_XSETREF(items[i], Py_None);
            continue;
        }
        // The same slice as in Amounts::At: from the end of the previous entry to the end of this
        // one.
        const size_t start = i == 0 ? 0 : results.ends[i - 1];
        PyObject* text = PyUnicode_FromStringAndSize(results.bytes.data() + start,
                                                     static_cast<Py_ssize_t>(results.ends[i] - start));
        if (!text) throw py::error_already_set();
        PyObject* item = text;
        // Decimal gets the text with the point ConvertAll put in, so no digit passes through a
        // binary float. Our reference to `text` is dropped whether or not the call succeeded; the
        // one to `item` passes to the array below.
        if (request.want != Want::Text) {
            item = PyObject_CallOneArg(DecimalType(), text);
            Py_DECREF(text);
            if (!item) throw py::error_already_set();
        }
        Py_XSETREF(items[i], item);
    }
    return py::make_tuple(std::move(out), py::none());
}

// The twelve rows as the batch tool writes them; raises on the tool's ERROR.
py::list Window(const std::string& amount, int source, const std::string& symbol)
{
    const char decimalSymbol = SymbolOf(symbol);
    // Builds the line the batch converter reads: a currency code, a tab and the amount, such as
    // "DEM\t1234.56". `source` has to be a row of Rates().
    std::string line(Rates()[static_cast<size_t>(source)].code);
    line += '\t';
    line += amount;
    std::string answer;
    bool ok = false;
    // The tool's line ends where a line break is, and it drops a last
    // carriage return: neither is in any amount.
    const bool lineBreak = amount.find_first_of("\r\n") != std::string::npos;
    {
        py::gil_scoped_release unlocked;
        EstablishFloatEnvironment();
        BatchConverter converter(decimalSymbol);
        // With a line break the converter is not called at all; `answer` stays empty and the error
        // below is "invalid".
        ok = !lineBreak && converter.ConvertLine(line, answer);
    }
    if (!ok) {
        // Looked for without its full stop, so the words are found whatever follows them in the
        // answer.
        if (answer.find(kOverflowText.substr(0, kOverflowText.size() - 1)) != std::string::npos)
            throw py::value_error("overflow");  // reworded by the Python half
        throw py::value_error("invalid");
    }
    if (!answer.empty() && answer.back() == '\n') answer.pop_back();
    std::vector<std::string> texts;
    // Splits at every tab and keeps empty fields; dropping one would shift all the pairs after it.
    for (size_t start = 0;;) {
        const size_t tab = answer.find('\t', start);
        texts.push_back(answer.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    py::list rows;
    // Two texts make a row: row 3 takes texts 6 and 7 and the code of the fourth rate, so the
    // answer has to be in the order of Rates(). A last text without a partner is left out.
    for (size_t row = 0; row * 2 + 1 < texts.size(); ++row)
        rows.append(py::make_tuple(std::string(Rates()[row].code), texts[row * 2], texts[row * 2 + 1]));
    return rows;
}

py::list RateTable()
{
    // Each rate is a bare tuple without field names, so the order of its six parts is part of the
    // interface.
    py::list rates;
    for (const RateEntry& rate : Rates())
        rates.append(py::make_tuple(std::string(rate.code), std::string(rate.name), std::string(rate.rateText),
                                    std::string(rate.effective), std::string(rate.regulation), rate.roundedDecimals));
    return rates;
}

// The mode's words ("round-up", "triangulate:3") read by the tool's rules:
// (triangulate, round up).
py::tuple LegalMode(const std::vector<std::string>& words)
{
    ConversionSettings settings;
    // Comes first so that settings.legal is set even when `words` is empty; the return below
    // dereferences it.
    TakeLegal({}, settings);
    // Words apply in order, and the last "triangulate:N" wins. Its prefix has 12 characters, so
    // substr(12) leaves the number alone.
    for (const std::string& word : words) {
        std::string problem;
        if (word == "round-up")
            problem = TakeRoundUp({}, settings);
        else if (word.rfind("triangulate:", 0) == 0)
            problem = TakeTriangulate(word.substr(12), settings);
        else if (word == "legal")
            problem = {};
        else
            problem = "mode takes \"round-up\" and \"triangulate:N\" (N from " + std::to_string(kMinTriangulation) +
                      " to " + std::to_string(kMaxTriangulation) + "), not '" + word + "'";
        if (!problem.empty()) {
            // Position 13 is the blank after "--triangulate", which makes the message read
            // "triangulate:N takes a number of decimals...".
            if (problem.rfind("--triangulate ", 0) == 0) problem = "triangulate:N" + problem.substr(13);
            throw py::value_error(problem);
        }
    }
    return py::make_tuple(settings.legal->triangulate, settings.legal->roundUp);
}

// A Python file object behind a FILE*: its read or write method called with
// the lock taken, from whichever thread the ledger reads or writes on. The
// first exception it raised is kept, and raised again once the run ends.
struct PythonStream {
    py::object file;
    PyObject* errorType = nullptr;
    PyObject* errorValue = nullptr;
    PyObject* errorTrace = nullptr;

    // Must be called with the lock held and an exception set. Either way the exception is no
    // longer pending afterwards, so the thread can go on; later ones are dropped in favour of the
    // first.
    void Keep()
    {
        if (errorType) {
            PyErr_Clear();
            return;
        }
        PyErr_Fetch(&errorType, &errorValue, &errorTrace);
    }
    void RaiseKept()
    {
        if (!errorType) return;
        // PyErr_Restore takes over the three references. They are set to null so that the
        // destructor does not release them again.
        PyErr_Restore(errorType, errorValue, errorTrace);
        errorType = errorValue = errorTrace = nullptr;
        throw py::error_already_set();
    }
    ~PythonStream()
    {
        // Needs the interpreter's lock, so a stream must not be destroyed where it has been
        // released.
        Py_XDECREF(errorType);
        Py_XDECREF(errorValue);
        Py_XDECREF(errorTrace);
    }
};

ssize_t ReadPython(void* cookie, char* buffer, size_t size)
{
    auto* stream = static_cast<PythonStream*>(cookie);
    // ConvertLedgerFile has released the lock for the run, so each callback has to take it before
    // touching an object.
    py::gil_scoped_acquire locked;
    // After the first exception the file is not called again.
    if (stream->errorType) return -1;
    PyObject* piece = PyObject_CallMethod(stream->file.ptr(), "read", "n", static_cast<Py_ssize_t>(size));
    if (!piece) {
        stream->Keep();
        errno = EIO;
        return -1;
    }
    // More bytes than asked for would overrun `buffer`. Fewer are fine, and none means the end of
    // the file.
    if (!PyBytes_Check(piece) || static_cast<size_t>(PyBytes_GET_SIZE(piece)) > size) {
        // Noted before the release, after which `piece` may no longer exist.
        const bool bytes = PyBytes_Check(piece);
        Py_DECREF(piece);
        PyErr_SetString(PyExc_TypeError, bytes ? "src.read() returned more bytes than asked for"
                                               : "src must be a path or a file opened in binary mode");
        stream->Keep();
        errno = EIO;
        return -1;
    }
    const auto n = static_cast<size_t>(PyBytes_GET_SIZE(piece));
    std::memcpy(buffer, PyBytes_AS_STRING(piece), n);
    Py_DECREF(piece);
    return static_cast<ssize_t>(n);
}

ssize_t WritePython(void* cookie, const char* bytes, size_t size)
{
    auto* stream = static_cast<PythonStream*>(cookie);
    py::gil_scoped_acquire locked;
    if (stream->errorType) return -1;
    size_t done = 0;
    while (done < size) {
        // The view lends the bytes without a copy and starts at the first one not yet taken: if
        // write() took 4 of 10, the next view has the other 6.
        PyObject* view = PyMemoryView_FromMemory(const_cast<char*>(bytes + done), static_cast<Py_ssize_t>(size - done),
                                                 PyBUF_READ);
        if (!view) break;
        PyObject* written = PyObject_CallMethod(stream->file.ptr(), "write", "O", view);
        Py_DECREF(view);
        if (!written) break;
        // A raw file may take part of it; None: a non-blocking one took nothing.
        const Py_ssize_t n = written == Py_None ? 0 : PyLong_AsSsize_t(written);
        Py_DECREF(written);
        if (n < 0 && PyErr_Occurred()) break;
        // Without this a file that keeps taking nothing would hold the loop for ever.
        if (n <= 0) {
            PyErr_SetString(PyExc_OSError, "dst.write() took none of the bytes");
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (done < size) {
        // The exception is kept here and raised by RaiseKept once the run is over; the C library's
        // stream can carry only an errno.
        if (PyErr_Occurred()) stream->Keep();
        errno = EIO;
        return -1;
    }
    return static_cast<ssize_t>(size);
}

struct FileCloser {
    // unique_ptr does not call this for a null pointer, so an unused File closes nothing. The
    // result of fclose is lost, which is why the output is flushed explicitly before its result is
    // judged.
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

py::object OsError(int error, const std::string& what)
{
    // Given an errno, a text and a name, OSError picks the matching subclass, such as
    // FileNotFoundError for ENOENT. The function always throws; the return type is never used.
    PyErr_SetObject(PyExc_OSError, py::make_tuple(error, std::strerror(error), what).ptr());
    throw py::error_already_set();
}

// The CSV mode: `options` as (long name, value or None for a flag), read by
// the tool's rules; `src` and `dst` a path (str) or a binary file object.
// Returns the summary's parts; raises what the tool would stop with.
py::dict ConvertLedgerFile(const py::object& src, const py::object& dst,
                           const std::vector<std::pair<std::string, std::optional<std::string>>>& given)
{
    std::vector<NamedOption> named;
    for (const auto& [name, value] : given) named.push_back({name, value});
    // Adds the mode switch itself, so that the name "csv" is recognised; ParseCsvOptions is then
    // told to pass over it.
    std::vector<OptionShape> shapes = {{"--csv", nullptr}};
    AddCsvOptionShapes(shapes);
    std::string problem;
    const std::optional<CommandLine> line = ReadNamedOptions(named, shapes, problem);
    if (!line) throw py::value_error(problem);
    // What the tool does around a conversion is the caller's here.
    for (const GivenOption& option : line->options) {
        // These three are valid in the table and would pass ParseCsvOptions, so they have to be
        // turned away by name first.
        if (option.name == "--output")
            throw py::value_error("output does not apply here; dst is where the ledger goes");
        if (option.name == "--progress") throw py::value_error("progress does not apply here");
        if (option.name == "--propose") throw py::value_error("propose does not apply here");
    }
    CsvOptions options;
    if (problem = ParseCsvOptions(*line, {"--csv"}, options); !problem.empty()) throw py::value_error(problem);

    // Declared before `in` and `out` and so destroyed after them: closing `out` can still write
    // through WritePython, which needs outStream. Their addresses are the cookies, so the streams
    // must not be moved either.
    PythonStream inStream, outStream;
    File in, out;
    std::string inputName;
    if (py::isinstance<py::str>(src)) {
        const std::string path = src.cast<std::string>();
        inputName = "'" + path + "'";
        in.reset(std::fopen(path.c_str(), "rb"));
        if (!in) OsError(errno, path);
    } else {
        inputName = "src";
        inStream.file = src;
        // Only the read callback is set, so the stream cannot be positioned.
        cookie_io_functions_t reading{};
        reading.read = ReadPython;
        in.reset(fopencookie(&inStream, "r", reading));
        if (!in) OsError(errno, "src");
    }
    OutputFile output;
    std::string outputPath;
    if (py::isinstance<py::str>(dst)) {
        outputPath = dst.cast<std::string>();
        // Must come before Open. Equal paths are caught by their text, and IsSameFile compares the
        // opened source with a path spelt differently.
        if (py::isinstance<py::str>(src) && (outputPath == src.cast<std::string>() || IsSameFile(in.get(), outputPath)))
            throw py::value_error("dst names the src file; write to another file");
        if (!output.Open(outputPath)) {
            // Saved at once, since the calls below may change errno. It is used only when neither
            // kind of refusal explains the failure.
            const int error = errno;
            if (output.resolved().refusedLink)
                throw py::value_error("cannot write '" + outputPath + "': '" + output.resolved().refusedLinkPath +
                                      "' is a link another user put in a shared folder; it is not followed");
            if (!output.resolved().refusal.empty())
                throw py::value_error("cannot write '" + outputPath + "': " + output.resolved().refusal);
            OsError(error, outputPath);
        }
    } else {
        outStream.file = dst;
        cookie_io_functions_t writing{};
        writing.write = WritePython;
        out.reset(fopencookie(&outStream, "w", writing));
        if (!out) OsError(errno, "dst");
        // Few calls into Python, each with a large piece.
        std::setvbuf(out.get(), nullptr, _IOFBF, 1 << 20);
    }
    // A path gives the file in `output`, a file object the stream in `out`; the other of the two
    // is null.
    std::FILE* target = output.file() ? output.file() : out.get();

    LedgerSummary summary;
    {
        py::gil_scoped_release unlocked;
        EstablishFloatEnvironment();
        const std::optional<LegalOptions> legal = options.legal;
        // Holds its own copy of the options and makes a new conversion at each call, so no two
        // callers share one.
        const ConversionMaker makeConversion = [legal]() -> std::unique_ptr<RecordConversion> {
            if (legal) return std::make_unique<LegalConversion>(*legal);
            return std::make_unique<FastConversion>();
        };
        // 0 means one thread per core, up to kMaxThreads: a machine with 300 cores gets 256.
        const int threads = options.threads > 0 ? options.threads : std::min(AvailableCores(), kMaxThreads);
        summary = ConvertLedger(in.get(), target, options.ledger, makeConversion, threads);
        // Up to 1 MiB may still be in the buffer, and an error in writing it would go unnoticed at
        // fclose. An earlier output failure keeps its own errno.
        if (out && std::fflush(out.get()) != 0 && !summary.outputFailed) {
            summary.outputFailed = true;
            summary.outputErrno = errno;
        }
    }
    // An exception from the caller's file comes first: the read or write failure it caused would
    // otherwise be reported as a bare EIO. This runs with the lock taken again.
    inStream.RaiseKept();
    outStream.RaiseKept();
    if (!summary.columnProblem.empty()) throw py::value_error(summary.columnProblem);
    if (!summary.inputProblem.empty()) throw py::value_error("cannot read " + inputName + ": " + summary.inputProblem);
    if (summary.outputFailed) OsError(summary.outputErrno, output.file() ? outputPath : std::string("dst"));
    if (summary.readFailed) OsError(summary.readErrno, inputName);
    // Reached only when none of the checks above has thrown, so a run that failed as a whole is
    // not committed. Records that failed one by one do not prevent it; they are reported below.
    if (output.file() && !output.Commit()) OsError(errno, outputPath);

    py::list failures;
    // The two lists run in parallel, one reason for each failure.
    for (size_t i = 0; i < summary.firstFailures.size(); ++i)
        failures.append(py::make_tuple(summary.firstFailures[i].first, summary.firstFailures[i].second,
                                       summary.firstFailureReasons[i]));
    py::dict parts;
    parts["records"] = summary.records;
    parts["failed"] = summary.failed;
    parts["failures"] = failures;
    parts["grouped_looking"] = summary.groupedLooking;
    parts["message"] = DescribeRecordFailures(summary);
    parts["warning"] = GroupedThousandsWarning(summary, options.ledger.decimalSymbol);
    return parts;
}

}  // namespace

// Function names and argument order are what Python code calls by; the arguments have no keywords
// or defaults here, so each must be passed by position.
PYBIND11_MODULE(_ambimint, m)
{
    m.doc() = "The native half of ambimint; use the ambimint package.";
    m.def("convert", &Convert);
    m.def("window", &Window);
    m.def("rates", &RateTable);
    m.def("legal_mode", &LegalMode);
    // An unknown code gives -1 and no exception, so the caller has to test for it before using the
    // result as an index.
    m.def("find_rate", [](const std::string& code) { return FindRate(code).value_or(-1); });
    m.def("rate_code_list", [] { return std::string(RateCodeList()); });
    m.def("convert_ledger", &ConvertLedgerFile);
}
